/*
 * Puts the graphics state back to a known start around each test and supplies the helpers that
 * build and read pages. SetUp switches image loading to files held in memory and installs a fresh
 * screen page; TearDown empties the image cache before the base class cleans up, then returns to
 * pack files. The pixel helpers share one layout, four bytes in the order blue, green, red,
 * fourth. RunPython depends on PillowPython to find an interpreter.
 */
#include "tests/grpbuiltins/grp_fixture.h"

#include <unistd.h>

#include "graphics/capture.h"
#include "graphics/grp_builtins.h"
#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "tools/lib/host.h"

TBiArg Table(int n, int32_t (*f)(int)) {
  std::vector<int32_t> v(n);
  for (int k = 0; k < n; ++k) v[k] = f(k);
  return A(v);
}

void GrpTest::SetUp() {
  ScriptFolderTest::SetUp();
  ImgUseMemoryFiles();
  ImgMemFileClear();
  ImgCacheSetBudget(0);
  ImgForgetFiles();
  GraphicsResetForTests();
  CaptureResetForTests();
  SpriteResetForTests();
  // A throwaway page first, so that the screen's geometry starts afresh.
  SetScreenPage(PageCreate32(1, 1, 0));
  screen_ = PageCreate32Clear(kW, kH, 1);  // kept, as start-up makes it
  SetScreenPage(screen_);
}

void GrpTest::TearDown() {
  // The cache's pages go with the cache, before every other page.
  ImgCacheSetBudget(0);
  ImgForgetFiles();
  ScriptFolderTest::TearDown();
  ImgMemFileClear();
  ImgUsePackFiles();
}

// Packs a pixel as 0x00BBGGRR and drops the fourth byte. The page must be 32-bit and contain (x,
// y).
uint32_t PixelColour(const TPage* p, int x, int y) {
  const uint8_t* px = PageRow(p, y) + 4 * x;
  return uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
}

void SetPixel(TPage* p, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t fourth) {
  uint8_t* px = PageRow(p, y) + 4 * x;
  px[0] = b;
  px[1] = g;
  px[2] = r;
  px[3] = fourth;
}

// Blue follows the column, green the row and red their sum, so neighbours differ. Pixel (0, 0) is
// black.
TPage* GradientPage(int w, int h) {
  TPage* p = PageCreate32(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(p, x, y, static_cast<uint8_t>(x * 3), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x + y), 7);
  return p;
}

std::vector<uint8_t> Pixels(const TPage* p) {
  const int bpp = p->bitsPerPixel / 8;
  std::vector<uint8_t> out;
  for (int y = 0; y < p->height; ++y) {
    const uint8_t* row = PageRow(p, y);
    // Copies the visible width only, leaving out padding up to the stride.
    out.insert(out.end(), row, row + static_cast<size_t>(p->width) * bpp);
  }
  return out;
}

// Returns false without touching *out when no interpreter is found; a failing script still fills
// it.
bool RunPython(const std::string& script, const std::vector<std::string>& args, std::string* out) {
  if (PillowPython().empty()) return false;
  char tmpl[] = "/tmp/ovrani_grp_py_XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) return false;
  close(fd);
  std::vector<std::string> argv = {PillowPython(), "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  const int rc = RunHostProgram(argv, tmpl);
  *out = ReadWholeFile(tmpl);
  unlink(tmpl);
  return rc == 0;
}

const std::string& PillowPython() {
  // The static makes the search run once per process.
  static const std::string found = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      char tmpl[] = "/tmp/ovrani_grp_py_XXXXXX";
      const int fd = mkstemp(tmpl);
      if (fd < 0) continue;
      close(fd);
      const int rc = RunHostProgram({candidate, "-c", "import PIL.Image; print('ok')"}, tmpl);
      const std::string out = ReadWholeFile(tmpl);
      unlink(tmpl);
      if (rc == 0 && out.rfind("ok", 0) == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return found;
}
