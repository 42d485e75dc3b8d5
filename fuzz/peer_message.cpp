// What another copy of the program sends over the peer socket: the reader
// takes only exactly one well-formed notice, and what it takes encodes back to
// the same bytes. A taken notice is then handed to the start-up's receiver,
// which looks through this process's windows for its title.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_common.h"
#include "platform/peers.h"
#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  TPeerMessage m;
  if (!PeerParseMessage(data, size, &m)) return 0;
  if (m.title.size() > kPeerTitleMax || m.title.find('\0') != std::string::npos) __builtin_trap();
  const std::string back = PeerEncodeMessage(m);
  if (back.size() != size || memcmp(back.data(), data, size) != 0) __builtin_trap();
  ReceivePeerNotice(m);
  return 0;
}
