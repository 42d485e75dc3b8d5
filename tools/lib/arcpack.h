// The archive packer: writes ".arc" archives of version 1, 2 or 3 from files
// or from bytes in memory. Entries are keyed by their bare Shift-JIS names,
// sorted by key, and their data follows the index in that order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TArcSource {
  std::string name;     // Shift-JIS bare name with extension, no folder
  std::string os_path;  // the file to copy; empty: use `bytes`
  std::string bytes;
};

// One entry as it will be written, in index order.
struct TArcPlanned {
  uint64_t key;  // the 32-bit key for versions 1 and 2
  uint32_t offset;
  uint32_t size;
  size_t source;  // position in the sources
};

// Orders the entries and lays out the file. False (with `error`) for a bad
// version, a name the engine would never find (a folder part, ":" or ".."),
// two names with one key, an archive the
// reader would refuse (versions 2 and 3 need at least one byte after the
// head) or data beyond the 32-bit offsets.
bool PlanArchive(int version, const std::vector<TArcSource>& sources, std::vector<TArcPlanned>* plan,
                 uint64_t* total_size, std::string* error);
// The whole archive in memory.
bool BuildArchive(int version, const std::vector<TArcSource>& sources, std::string* out, std::string* error);
// Writes the archive to a temporary file beside `os_path` and renames it into
// place, so a failed run never leaves half an archive under the real name.
bool WriteArchive(int version, const std::vector<TArcSource>& sources, const std::string& os_path,
                  std::string* error);
// Adds every regular file below `os_folder` (dot-files skipped) as a source,
// by its name converted to Shift-JIS.
bool AddFolderSources(const std::string& os_folder, std::vector<TArcSource>* sources, std::string* error);
// A file's OS name as a Shift-JIS entry name: UTF-8 converted, other bytes
// kept when they are Shift-JIS already.
bool ArcNameFromOs(const std::string& os_name, std::string* sjis);
