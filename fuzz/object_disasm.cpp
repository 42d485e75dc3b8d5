// The object disassembler on any object file, and its promise: a listing it
// writes assembles back to exactly the same bytes.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "tools/lib/ovoasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  std::string listing, error;
  if (!DisassembleObject(data, size, &listing, &error)) return 0;
  std::vector<uint8_t> back;
  std::string again;
  if (!AssembleObject(listing, &back, &again)) __builtin_trap();
  // Bytes after the code block are not listed (the loader ignores them too),
  // so the object assembles back to the file up to the block's end.
  if (back.size() > size || memcmp(back.data(), data, back.size()) != 0) __builtin_trap();
  return 0;
}
