/*
 * Joins bare names to one global folder path in the callbacks given to the sound readers, so a
 * later UseSoundFolder call redirects the lookups that follow.
 */
#include "tools/lib/sound_folder.h"

#include <cstdio>
#include <filesystem>

#include "media/sound_file.h"

namespace {

std::string g_folder;

std::string InFolder(const char* name) { return g_folder + "/" + name; }
FILE* OpenName(const char* name) { return fopen(InFolder(name).c_str(), "rb"); }
bool Locate(const char* name, std::string* path) {
  *path = InFolder(name);
  return std::filesystem::is_regular_file(*path);
}
int64_t Size(const char* name) {
  std::error_code ec;
  auto n = std::filesystem::file_size(InFolder(name), ec);
  // The error_code overload does not throw for a missing file; it becomes -1.
  return ec ? -1 : static_cast<int64_t>(n);
}
// Takes a full path as Locate makes it, so the folder is not added again.
FILE* OpenLocated(const std::string& path) { return fopen(path.c_str(), "rb"); }

}  // namespace

void UseSoundFolder(const std::string& folder) {
  g_folder = folder;
  SetSoundFileSource({OpenName, Locate, Size, OpenLocated});
}
