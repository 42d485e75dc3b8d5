// Files that must never be left half written (saves, the system file, the
// read marks): the new contents go to a temporary file beside the old one,
// are read back and compared, synced to the disk and only then renamed over
// the old file, whose folder is synced after. A failure or an interruption at
// any step leaves the old file exactly as it was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct TFilePart {
  const void* data;
  size_t size;
};

// Replaces the file at the OS path with the parts, in order. With `mtime_ns`
// (nanoseconds since 1970) the new file gets that last-write time. False when
// any step failed; the temporary file is then gone and the old file kept.
bool ReplaceFile(const std::string& os_path, const TFilePart* parts, size_t count,
                 const int64_t* mtime_ns = nullptr);
inline bool ReplaceFile(const std::string& os_path, const void* data, size_t size,
                        const int64_t* mtime_ns = nullptr) {
  TFilePart part{data, size};
  return ReplaceFile(os_path, &part, 1, mtime_ns);
}

// The whole file, or false when it cannot be opened or read or is larger
// than `limit` bytes.
bool ReadWholeOsFile(const std::string& os_path, std::string* bytes, size_t limit = size_t{1} << 31);
// At most the first `limit` bytes of the file; false when it cannot be
// opened or read.
bool ReadOsFilePrefix(const std::string& os_path, size_t limit, std::string* bytes);
// The file's last-write time in nanoseconds since 1970; false when missing.
bool OsFileWriteTime(const std::string& os_path, int64_t* mtime_ns);

// Fault injection for tests: every system call a replacement makes (open,
// each write of at most 64 KiB, the sync, the read-back, close, the time,
// rename) is one step. SetReplaceFault(n) makes the n-th step from now fail
// as the system would report it; 0 turns it off. ReplaceStepsTaken counts the
// steps since the last SetReplaceFault.
void SetReplaceFault(int step);
int ReplaceStepsTaken();
