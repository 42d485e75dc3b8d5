// Whole-file reads for the image readers. Every reader decodes from memory,
// so an archive entry and a loose file take the same path, and every size in
// a header can be checked against the bytes that are really there.
#pragma once
#include <cstdio>
#include <vector>

// Where image files come from. `open` answers a stream positioned at the
// file's first byte and the file's size in bytes (for an archive entry the
// stream runs on over the rest of the archive); null when it cannot open.
// `exists` answers 1 when the name can be opened.
using TImgOpenFn = FILE* (*)(const char* name, long* size);
using TImgExistsFn = int (*)(const char* name);
// The packs are the source until another is set.
void ImgSetFileSource(TImgOpenFn open, TImgExistsFn exists);
// The in-memory source below (tests and tools); ImgUsePackFiles goes back.
void ImgUseMemoryFiles();
void ImgUsePackFiles();

// Reads the whole file. A short read reopens the file a few times before
// giving up; false when it does not open or stays short.
bool ImgReadFile(const char* name, std::vector<unsigned char>* out);
// Up to `limit` bytes from the file's start (fewer when the file is
// shorter); false when it does not open or reads short.
bool ImgReadFileStart(const char* name, size_t limit, std::vector<unsigned char>* out);
int ImgFileExists(const char* name);
// Files opened through ImgReadFile since start (tests check that the
// readers' header caches spare a reopen).
int ImgFileOpenCount();

// The in-memory file source: names are compared case-free. The project's
// tools and the tests use it; the game runs on the packs.
void ImgMemFileSet(const char* name, std::vector<unsigned char> bytes);
void ImgMemFileRemove(const char* name);
void ImgMemFileClear();
