// Shared by the fuzzers: the headless backend, message boxes that answer at
// once, and memory files for the readers that take a FILE* or a path.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Headless backend; boxes answer Retry, so an error report goes on as a
// developer's would (nothing in the fuzzed paths asks again in a loop).
// Settings and lock files go to a private folder (removed at exit). Called
// on every input: later calls forget the boxes the last input showed.
void FuzzSetUp();
// A property every input must keep: a broken one stops the run here, so
// libFuzzer saves the input.
inline void FuzzCheck(bool ok) {
  if (!ok) __builtin_trap();
}
const char* FuzzPrivateFolder();
// Saves, the system file and the debug log of script errors go to the
// private folder from the first call on (the save folder is the current
// folder otherwise, where a long run's debug log would grow without end).
void FuzzSavesToPrivateFolder();
// Removes everything in the private folder, the folder itself staying.
void FuzzEmptyPrivateFolder();

// A file that lives in memory only and is reachable by a path
// (/proc/self/fd/N). Holds a copy of the bytes; removed with the object.
struct TFuzzFile {
  TFuzzFile(const uint8_t* data, size_t size);
  ~TFuzzFile();
  TFuzzFile(const TFuzzFile&) = delete;
  TFuzzFile& operator=(const TFuzzFile&) = delete;
  // A fresh read stream at the first byte, or null.
  FILE* Open() const;
  int fd = -1;
  std::string path;
  size_t size = 0;
};

// Decodes one image file through the loaders by name, as a game would: the
// file is put in the in-memory image source under `name`,
// measured, loaded through ImgLoad and then through `load_direct` (the
// reader's other form, may be null); every page is freed again.
struct TPage;
void FuzzImageFile(const char* name, const uint8_t* data, size_t size, TPage* (*load_direct)(const char*));
