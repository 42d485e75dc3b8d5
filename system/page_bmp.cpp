/*
 * A page handle from a script ends as a BMP file here: the name is checked and converted, the
 * target folder is chosen and made if needed, and the whole page is written.
 */
#include "system/page_bmp.h"

#include <sys/stat.h>

#include <string>

#include "files/env.h"
#include "files/pack.h"
#include "files/save_folder.h"
#include "files/script_path.h"
#include "graphics/bmp_write.h"
#include "graphics/page.h"
#include "platform/paths.h"
#include "vm/dispatch.h"

namespace {

// Answers 0 whatever the writer returned, so a script cannot tell from the answer whether the file
// was written.
int BiPageSaveBmp(TArgs& a) {
  PageWriteBmp32(a.Str(2), PageFromHandle(a.Int(1)));
  return 0;
}

const TBuiltinDef kPageBmpRows[] = {
    {"page_save_bmp", 0x6938EF0C, TBuiltinKind::Int, BiPageSaveBmp},
};

}  // namespace

int PageWriteBmp32(const char* name, TPage* page) {
  if (!page || page->is8Bit || page->bitsPerPixel != 32) return 1;
  std::string nameOs;
  if (!ScriptNameIsRelative(name) || !SjisToOsPath(name, &nameOs)) return 1;
  const char* cache = GetEnvCacheFolder();
  std::string folder = ScriptGameFolder();
  if (cache && *cache) {
    std::string cacheOs;
    if (!SjisToOsPath(cache, &cacheOs)) return 1;
    // An absolute cache folder is taken as it is; a relative one, such as "cache", is looked up
    // under the game folder.
    folder = cacheOs[0] == '/' ? cacheOs : ResolveCaseFree(cacheOs, folder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // One level is made; an existing folder is fine. Only where writing is
    // allowed at all.
    if (!OsPathIsWritable(folder)) return 1;
    mkdir(folder.c_str(), 0755);
  }
  const std::string path = ResolveCaseFree(nameOs, folder);
  if (!OsPathIsWritable(path)) return 1;
  const int r = Bmp32WriteFile(path, page, TPageRect{0, 0, page->width, page->height}, TBmpFourthByte::FromAlpha);
  // Mounted only after a good write, and by the configured name, not the resolved path.
  if (r == 0 && cache && *cache) MountPack(cache, 0);
  return r;
}

extern const TBuiltinTable kPageBmpBuiltins = {"page_bmp", kPageBmpRows, sizeof kPageBmpRows / sizeof kPageBmpRows[0]};
