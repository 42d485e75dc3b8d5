// The packs start-up mounts, in their fixed order: each family from "12"
// down to "1" and then the bare name, so a newer numbered pack (a patch)
// is found before the older ones.
#include <cstdio>

#include "files/pack.h"

namespace {

template <typename F>
void EachNumbered(const char* base, F&& f) {
  char name[kPackNameMax];
  for (int i = 12; i >= 1; --i) {
    snprintf(name, sizeof name, "%s%d", base, i);
    f(name);
  }
  f(base);
}

}  // namespace

int MountUpdatePacks() {
  int mode = -2;
  for (const char* base : {"update", "fastdata"}) {
    EachNumbered(base, [&](const char* name) {
      int r = MountPack(name, 0);
      if (r == kPackKindFolder) mode = 0;        // a folder: development
      else if (r == kPackKindArchive3) mode = 1;  // a version 3 archive: release
    });
  }
  return mode == -2 ? 1 : mode;
}

void MountGamePacks(const char* cacheFolder) {
  MountScenarioPacks();
  struct TFamily {
    const char* base;
    int sound_only;
  };
  for (TFamily f : {TFamily{"data", 0}, TFamily{"slowdata", 0}, TFamily{"stream", 1}, TFamily{"voice", 1}}) {
    EachNumbered(f.base, [&](const char* name) {
      CachePackCopy(name);
      MountPack(name, f.sound_only);
    });
  }
  // An empty CACHEFOLDER names no folder (not the start folder).
  if (cacheFolder && *cacheFolder) MountPack(cacheFolder, 0);
}
