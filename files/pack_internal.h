// What the pack layer's own files share; not for other modules.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "files/pack.h"

// A read stream on [begin, end) of a file; positions are the file's.
FILE* OpenWindowStream(const std::string& os_path, int64_t begin, int64_t end, bool text);
// A read stream on one archive entry with the caller's mode; null for a write
// mode.
FILE* OpenArchiveEntryStream(const std::string& os_path, uint32_t offset, uint32_t size, const char* mode);

// Scans the folder `os_folder` and everything below it into `pack`'s loose
// index (the pack's path and name are set by the caller).
void ScanPackFolder(TPack* pack, const std::string& os_folder);

// Adds one file to a folder pack: the extension filter, the bracket key and
// the duplicate report.
void AddLooseFile(TPack* pack, const std::string& sjis_name, const std::string& os_name,
                  const std::shared_ptr<const TLooseFolder>& folder, const std::string& bracket_text);

// An OS path (UTF-8, "/") as Shift-JIS text with "\" separators; names that
// are not UTF-8 keep their bytes.
std::string OsPathToSjisText(const std::string& os_path);
// Copies text into a fixed buffer of `size` bytes, cutting at a character
// boundary.
void CopySjisCut(char* out, size_t size, const std::string& text);

void PackRunScanPump();

// A line in the development log.
void PackLog(const std::string& line);
// Whether the folder `path` is `root` or lies below it, every link of both
// resolved; false when either does not exist.
bool OsFolderInside(const std::string& root, const std::string& path);

// A Unix time as Windows counts file times: 100 ns units since 1601.
inline uint64_t WindowsFileTime(int64_t seconds, int64_t nanoseconds) {
  constexpr int64_t kUnixEpochIn1601 = 11644473600;
  return static_cast<uint64_t>(seconds + kUnixEpochIn1601) * 10000000u + static_cast<uint64_t>(nanoseconds / 100);
}
