// ".arc" archives: the head and index of all three versions, then every
// entry read through its bounded stream in binary and text mode, with seeks
// at and past both ends. Nothing may be read outside the entry.
#include <cstring>
#include <string>
#include <vector>

#include "files/archive.h"
#include "files/pack_internal.h"
#include "fuzz/fuzz_common.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void ReadEntry(const TFuzzFile& file, uint32_t offset, uint32_t size, const uint8_t* data, const char* mode) {
  FILE* f = OpenArchiveEntryStream(file.path, offset, size, mode);
  if (!f) return;
  const bool text = strchr(mode, 'b') == nullptr;
  std::vector<char> buf(static_cast<size_t>(size) + 16);
  size_t got = fread(buf.data(), 1, buf.size(), f);
  Check(got <= size);
  if (!text) {
    Check(got == size);
    Check(memcmp(buf.data(), data + offset, got) == 0);
  }
  // SEEK_END is the entry's end; before the entry there is nothing to read.
  Check(fseek(f, 0, SEEK_END) == 0);
  char c;
  Check(fread(&c, 1, 1, f) == 0);
  Check(fseek(f, -1, SEEK_SET) != 0);
  // What lies before the entry belongs to other files: it reads as zeros.
  if (offset >= 3 && fseek(f, static_cast<long>(offset) - 3, SEEK_SET) == 0) {
    size_t n = fread(buf.data(), 1, 8, f);
    for (size_t i = 0; i < n && i < 3; ++i) Check(buf[i] == 0);
  }
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  TFuzzFile file(data, size);
  TPack pack;
  std::string why;
  TArcRead r = ReadArchiveIndex(file.path, &pack, &why);
  if (r != TArcRead::Ok) {
    Check(!pack.has_index && pack.index.empty() && pack.index3.empty() && !why.empty());
    return 0;
  }
  Check(pack.has_index);
  // Every entry lies inside the file.
  int tried = 0;
  auto entry = [&](uint32_t offset, uint32_t length) {
    Check(uint64_t{offset} + length <= size);
    if (tried++ < 16) {
      ReadEntry(file, offset, length, data, "rb");
      ReadEntry(file, offset, length, data, "rt");
    }
  };
  for (const TArcEntry& e : pack.index) entry(e.offset, e.size);
  for (const TArcEntry3& e : pack.index3) entry(e.offset, e.size);
  return 0;
}
