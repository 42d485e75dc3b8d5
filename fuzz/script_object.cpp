// Compiled script objects: the head, the function table, the code block
// (plain and scrambled) as the loader parses them.
#include <string>

#include "fuzz/fuzz_common.h"
#include "vm/object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  TParsedObject parsed;
  std::string error;
  if (ParseScriptObject(data, size, &parsed, &error)) {
    for (const TFunctionEntry& f : parsed.functions) {
      if (f.offset >= parsed.code.size()) __builtin_trap();
    }
    if (parsed.entry != -1 && static_cast<size_t>(parsed.entry) >= parsed.code.size()) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
