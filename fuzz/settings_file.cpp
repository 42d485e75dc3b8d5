// The settings store's file: a damaged or hand-edited settings.ini is read,
// then one value is written (the file is merged and written back) and read
// again; every line that is not a value is still in the file, in its order.
// Mode 1 instead writes a fuzzed name and value and checks that they read
// back byte for byte. Each input is put in place as another program would
// (a new file renamed over the old), so the store sees that it changed.
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The lines of a file ("\n" ends each; a last line without one counts).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// Whether the line is a value: a name, then an "=" that is not escaped.
bool IsValueLine(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '=') {
      return i > 0;
    }
  }
  return false;
}

std::string ReadAll(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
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
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string temp = path + ".fuzz";
  FILE* f = fopen(temp.c_str(), "wb");
  Check(f != nullptr);
  Check(fwrite(input.data(), 1, input.size(), f) == input.size());
  fclose(f);
  Check(rename(temp.c_str(), path.c_str()) == 0);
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
  // Lines the store does not understand are kept, in their order.
  std::vector<std::string> kept;
  for (const std::string& line : Lines(input)) {
    if (!IsValueLine(line) || line.size() > static_cast<size_t>(kSettingsLineMax)) kept.push_back(line);
  }
  size_t next = 0;
  for (const std::string& line : Lines(ReadAll(path))) {
    if (next < kept.size() && line == kept[next]) ++next;
  }
  Check(next == kept.size());
  (void)SettingsDeleteValue("g", "l", "fuzz-new");
  (void)root;
  return 0;
}
