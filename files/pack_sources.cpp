// The packs as the loaders' file sources.
#include <cstdio>

#include "files/pack.h"

bool PackQueryFile(const char* name, uint64_t* time) {
  if (!PackFileExists(name)) return false;
  if (time) *time = GetPackFileTime(name);
  return true;
}

bool PackReadWholeFile(const char* name, std::vector<uint8_t>* bytes) {
  long size = 0;
  FILE* f = OpenPackFileSized(name, &size);
  if (!f) return false;
  std::vector<uint8_t> data(static_cast<size_t>(size < 0 ? 0 : size));
  size_t n = data.empty() ? 0 : fread(data.data(), 1, data.size(), f);
  fclose(f);
  if (n != data.size()) return false;
  *bytes = std::move(data);
  return true;
}

FILE* OpenPackFileRead(const char* name) { return OpenPackFile(name, "rb"); }

FILE* OpenLocatedPackFile(const std::string& os_path) { return OpenOsFileStream(os_path, "rb"); }

void MountScenarioPacks() {
  char name[32];
  for (int i = 12; i >= 1; --i) {
    snprintf(name, sizeof name, "scenario%d", i);
    MountPack(name, 0);
  }
  MountPack("scenario", 0);
}

// The object loader's order when a script file is missing: the bare name
// first, then 9 down to 1.
void MountScenarioPacksForObject() {
  MountPack("scenario", 0);
  char name[32];
  for (int i = 9; i >= 1; --i) {
    snprintf(name, sizeof name, "scenario%d", i);
    MountPack(name, 0);
  }
}
