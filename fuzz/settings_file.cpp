// The settings store's file: a damaged or hand-edited settings.ini is read,
// then one value is written (the file is merged and written back) and read
// again. Mode 1 instead writes a fuzzed name and value and checks that they
// read back byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_common.h"
#include "platform/settings.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const std::string& Root() {
  static std::string root;
  if (root.empty()) {
    root = std::string(FuzzPrivateFolder()) + "/store";
    SettingsSetRoot(root);
    // The path is created by the first write.
    Check(SettingsWrite("g", "l", "seed", "1", false));
  }
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  const std::string& root = Root();
  SettingsForgetDeleted();
  const std::string path = SettingsFilePath("g", "l");
  if (data[0] & 1) {
    // name \0 value: any Shift-JIS bytes must survive the trip.
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t nul = rest.find('\0');
    if (nul == std::string::npos || nul == 0) return 0;
    std::string name = rest.substr(0, nul);
    std::string value = rest.substr(nul + 1);
    if (value.find('\0') != std::string::npos) return 0;
    unlink(path.c_str());
    Check(SettingsWrite("g", "l", name.c_str(), value.c_str(), false));
    Check(SettingsWrite("g", "l", "other", "x", false));
    std::string back;
    Check(SettingsRead("g", "l", name.c_str(), &back));
    if (strcasecmp(name.c_str(), "other") != 0 && back != value) __builtin_trap();
    return 0;
  }
  FILE* f = fopen(path.c_str(), "wb");
  Check(f != nullptr);
  Check(fwrite(data + 1, 1, size - 1, f) == size - 1);
  fclose(f);
  std::string value;
  (void)SettingsRead("g", "l", "WideMode", &value);
  (void)SettingsRead("g", "l", "", &value);
  std::string before;
  const bool had = SettingsRead("g", "l", "a", &before);
  Check(SettingsWrite("g", "l", "fuzz-new", "v\\x", false));
  std::string back;
  Check(SettingsRead("g", "l", "fuzz-new", &back) && back == "v\\x");
  // What the file held under another name is still there after the write.
  std::string after;
  Check(SettingsRead("g", "l", "a", &after) == had);
  Check(after == before);
  (void)SettingsDeleteValue("g", "l", "fuzz-new");
  (void)root;
  return 0;
}
