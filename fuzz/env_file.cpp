// The start-up key file: lines, comments, macros, "#chain" (every chained
// name opens the same bytes, so a chain runs until the line limit) and a
// stated size that may be shorter or longer than the bytes there. Then every
// key of the table is read through its accessor (values cut to their
// buffers).
#include <cstring>
#include <string>

#include "files/env.h"
#include "fuzz/fuzz_common.h"

namespace {

const uint8_t* g_data = nullptr;
size_t g_size = 0;
int g_size_mode = 0;
const TFuzzFile* g_file = nullptr;

FILE* OpenMemory(const char* name, long* size) {
  if (!name) __builtin_trap();
  switch (g_size_mode) {
    case 0: *size = -1; break;
    case 1: *size = static_cast<long>(g_size); break;
    case 2: *size = static_cast<long>(g_size / 2); break;
    default: *size = static_cast<long>(g_size) + 100; break;
  }
  return g_file->Open();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  g_size_mode = data[0] & 3;
  g_data = data + 1;
  g_size = size - 1;
  TFuzzFile file(g_data, g_size);
  g_file = &file;
  SetEnvFileOpener(OpenMemory);
  ResetEnvForTest();
  FreeEnvEntries();
  int lines = LoadEnvFile("ovrani.env");
  if (lines > kEnvMaxLines) __builtin_trap();
  for (int k = 0; k < kEnvKeyCount; ++k) {
    const TEnvKeyInfo& info = EnvKeyInfo(static_cast<TEnvKey>(k));
    // A "(*)" title takes a named mutex: a lock file per title, which a
    // fuzzer would leave by the thousand.
    if (k == kTitleBar) continue;
    if (info.kind == TEnvKind::Int) {
      (void)EnvKeyInt(static_cast<TEnvKey>(k));
    } else {
      const char* text = EnvKeyText(static_cast<TEnvKey>(k));
      if (strlen(text) >= static_cast<size_t>(info.text_size)) __builtin_trap();
    }
  }
  char small[4];
  GetEnvString("TITLEBAR", small, sizeof small, "default");
  FreeEnvEntries();
  ResetEnvForTest();
  SetEnvFileOpener(nullptr);
  return 0;
}
