#include "media/sound_file.h"

#include <sys/stat.h>

#include "platform/paths.h"

namespace {

bool PlainPath(const char* name, std::string* path) {
  std::string os;
  if (!SjisToOsPath(name, &os)) return false;
  *path = ResolveCaseFree(os);
  struct stat st;
  return stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FILE* PlainOpen(const char* name) {
  std::string path;
  if (!PlainPath(name, &path)) return nullptr;
  return fopen(path.c_str(), "rb");
}

int64_t PlainSize(const char* name) {
  std::string path;
  struct stat st;
  if (!PlainPath(name, &path) || stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

FILE* PlainOpenLocated(const std::string& path) { return fopen(path.c_str(), "rb"); }

TSoundFileSource g_source = {PlainOpen, PlainPath, PlainSize, PlainOpenLocated};

}  // namespace

void SetSoundFileSource(const TSoundFileSource& source) { g_source = source; }
const TSoundFileSource& GetSoundFileSource() { return g_source; }
