// What a debugger sends over the link: the input is a run of packets, each
// a 16-bit little-endian length and that many bytes, put on the socket as a
// debugger would and served by the program's message retrieval. Frames reach
// the debugger's handler through the main window's chain, with variables,
// a string and a frame with locals to read and write; every frame the
// program sends back (replies, records) is answered by a peer thread. A
// frame that parses encodes back to the same bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "files/crc.h"
#include "fuzz/fuzz_common.h"
#include "platform/debug_link.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "system/debugger.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

int g_debugger_fd = -1;

// The debugger's side: answers every send of the program, reads the rest.
void AnswerThread() {
  TLinkEnd end;
  end.fd = g_debugger_fd;  // already checked by the program's side
  for (;;) {
    LinkEndWait(&end, 100);
    LinkEndServePending(&end);
  }
}

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterMainWindowClass(nullptr);
  CreateMainWindow("fuzz", WS_CAPTION, 0, 0, 320, 240);
  AddWindowHandler(&DebuggerMsgHook);
  TDebuggerLinks links;
  links.main_window = &GetMainWindow;
  links.pump_messages = &PumpMessages;
  links.set_handler_result = &SetHandlerResult;
  SetDebuggerLinks(links);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) abort();
  g_debugger_fd = pair[0];
  if (!DebuggerLinkDescriptor(pair[1])) abort();
  // A thread standing in a frame with two locals, and globals of each kind.
  TThread* t = NewScriptThread(0);
  SetCurrentThread(t);
  PushInt(7);
  PushString("local text");
  g_cur_frame->locals_base = 1;
  for (const char* name : {"#p@GLOBAL", "@i@GLOBAL", "@f@GLOBAL", "@s@GLOBAL", "@a@GLOBAL"}) {
    TValue key{};
    key.hash = Crc32String(name);
    key.scope = name[0] == '#' ? kScopePersistent : kScopeSaveGlobal;
    TValue* v = FindOrAddVariable(&key, nullptr);
    if (name[1] == 'f') {
      v->type = kTypeFloat;
      v->f = 1.5f;
    } else if (name[1] == 's') {
      v->type = kTypeString;
      v->s = NewStringZ("global text");
    } else if (name[1] == 'a') {
      v->type = kTypeIntArray;
      v->a = NewArray(kTypeIntArray, 1, 2, 3);
    } else {
      v->i = 42;
    }
  }
  std::thread(AnswerThread).detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  SetUpOnce();
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t n = data[at] | static_cast<size_t>(data[at + 1]) << 8;
    at += 2;
    if (n > size - at) break;
    TLinkFrame f;
    if (LinkParseFrame(data + at, n, &f)) {
      const std::string back = LinkEncodeFrame(f);
      FuzzCheck(back.size() == n && memcmp(back.data(), data + at, n) == 0);
    }
    if (send(g_debugger_fd, data + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;
    at += n;
    DebugLinkDeliverPending();
  }
  DebugLinkDeliverPending();
  FuzzCheck(GetDebuggerWindow() != 0);
  return 0;
}
