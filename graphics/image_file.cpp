#include "graphics/image_file.h"

#include <cstdint>
#include <string>
#include <utility>

#include "files/pack.h"
#include "files/sjis.h"

namespace {

struct TMemFile {
  std::string name;
  std::vector<unsigned char> bytes;
};
std::vector<TMemFile> g_mem_files;

TMemFile* FindMemFile(const char* name) {
  for (TMemFile& f : g_mem_files) {
    if (SjisStrICmp(f.name.c_str(), name) == 0) return &f;
  }
  return nullptr;
}

FILE* MemOpen(const char* name, long* size) {
  TMemFile* f = FindMemFile(name);
  if (f == nullptr) return nullptr;
  *size = static_cast<long>(f->bytes.size());
  // fmemopen refuses a zero-length buffer; an empty file reads as empty.
  static unsigned char empty_byte = 0;
  void* data = f->bytes.empty() ? &empty_byte : f->bytes.data();
  size_t n = f->bytes.empty() ? 1 : f->bytes.size();
  return fmemopen(data, n, "rb");
}

int MemExists(const char* name) { return FindMemFile(name) != nullptr ? 1 : 0; }

// The game's source: the packs, one lookup for the stream and its size. A
// name that is not there fails at once; one that is there but will not open
// gets the packs' Retry box.
FILE* PackOpen(const char* name, long* size) {
  FILE* fp = OpenPackFileSized(name, size);
  if (fp != nullptr || PackFileExists(name) == 0) return fp;
  fp = Ffopen(name, "rb");  // asks until the file opens
  *size = GetPackFileSize(name);
  return fp;
}

TImgOpenFn g_open = PackOpen;
TImgExistsFn g_exists = PackFileExists;
int g_open_count = 0;

// A short read is retried by reopening; a file that stays short is damage,
// and the loop must end.
constexpr int kReadAttempts = 3;

}  // namespace

void ImgSetFileSource(TImgOpenFn open, TImgExistsFn exists) {
  g_open = open;
  g_exists = exists;
}

void ImgUseMemoryFiles() { ImgSetFileSource(MemOpen, MemExists); }

namespace {
bool ReadFrom(const char* name, size_t limit, std::vector<unsigned char>* out) {
  out->clear();
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    long size = 0;
    FILE* fp = g_open(name, &size);
    ++g_open_count;
    if (fp == nullptr) return false;
    if (size < 0) {
      fclose(fp);
      return false;
    }
    out->resize(static_cast<size_t>(size) < limit ? static_cast<size_t>(size) : limit);
    size_t got = size == 0 ? 0 : fread(out->data(), 1, out->size(), fp);
    fclose(fp);
    if (got == out->size()) return true;
  }
  out->clear();
  return false;
}
}  // namespace

bool ImgReadFile(const char* name, std::vector<unsigned char>* out) { return ReadFrom(name, SIZE_MAX, out); }

bool ImgReadFileStart(const char* name, size_t limit, std::vector<unsigned char>* out) {
  return ReadFrom(name, limit, out);
}

int ImgFileExists(const char* name) { return g_exists(name); }

int ImgFileOpenCount() { return g_open_count; }

void ImgMemFileSet(const char* name, std::vector<unsigned char> bytes) {
  if (TMemFile* f = FindMemFile(name)) {
    f->bytes = std::move(bytes);
    return;
  }
  g_mem_files.push_back(TMemFile{name, std::move(bytes)});
}

void ImgMemFileRemove(const char* name) {
  for (size_t i = 0; i < g_mem_files.size(); ++i) {
    if (SjisStrICmp(g_mem_files[i].name.c_str(), name) == 0) {
      g_mem_files.erase(g_mem_files.begin() + static_cast<long>(i));
      return;
    }
  }
}

void ImgMemFileClear() { g_mem_files.clear(); }

void ImgUsePackFiles() { ImgSetFileSource(PackOpen, PackFileExists); }
