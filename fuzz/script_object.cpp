// Compiled script objects: the head, the function table, the code block
// (plain and scrambled) as the loader parses them, then the loader itself
// (the record, its read marks, the function lookup) on the same bytes,
// loaded twice so the second load replaces the first.
#include <string>

#include "fuzz/fuzz_common.h"
#include "vm/object.h"
#include "vm/readmark.h"

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0;
uint64_t g_time = 1;

bool Query(const char*, uint64_t* time) {
  *time = g_time;
  return true;
}
bool Read(const char*, std::vector<uint8_t>* bytes) {
  bytes->assign(g_data, g_data + g_size);
  return true;
}

}  // namespace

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
  g_data = data;
  g_size = size;
  SetObjectSource(TObjectSource{Query, Read, nullptr});
  for (int pass = 0; pass < 2; ++pass) {
    ++g_time;
    std::string why;
    TScriptObject* o = TryLoadScriptObject("FUZZ", &why);
    if (o == nullptr) continue;
    for (const TFunctionEntry& f : parsed.functions) {
      if (FindFunction(f.hash) == nullptr) __builtin_trap();
    }
  }
  FreeAllObjects();
  FreeAllReadMarks();
  return 0;
}
