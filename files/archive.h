// The ".arc" archive: a 28-byte head, a sorted index of name keys, then the
// file data. Offsets are absolute from the start of the file; every number is
// little-endian. docs/archives.md gives the layouts.
#pragma once
#include <cstdint>
#include <string>

#include "files/pack.h"

constexpr int kArcHeaderSize = 28;
constexpr int kArcMagicSize = 16;
// Each magic is followed by one NUL; all 16 bytes are compared.
extern const char kArcMagicV1[kArcMagicSize];
extern const char kArcMagicV2[kArcMagicSize];
extern const char kArcMagicV3[kArcMagicSize];

// The keys of an entry name (bare name with extension, no folder): lower-cased
// with SjisToLower, then hashed. Versions 1 and 2 use the 32-bit key,
// version 3 the 64-bit one.
uint32_t ArcKey32(const char* name);
uint64_t ArcKey64(const char* name);

enum class TArcRead {
  Ok,       // the index is in the record
  Missing,  // the file does not open
  Damaged,  // the file opens but is not a sound archive
};

// Reads the head and index of the archive at `os_path` into `pack` (header,
// index or index3, has_index, kind). Every count, offset and size is checked
// against the file's length in 64 bits before anything is allocated or read.
// On damage `why` (when given) says what was wrong and the record's index is
// left empty.
TArcRead ReadArchiveIndex(const std::string& os_path, TPack* pack, std::string* why);
