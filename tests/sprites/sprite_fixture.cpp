/*
 * Puts the process-wide state behind sprites (clock, run control, keys, image files, pages,
 * threads) into a known start before each test and clears it afterwards, since it lives outside
 * the fixture object and would leak into the next test. Tests then move time by hand and step
 * frames. The free functions build repeatable page contents and flatten pages for comparison.
 */
#include "tests/sprites/sprite_fixture.h"

#include <cstring>
#include <random>

#include "files/env.h"
#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/screen.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

void SpriteTest::SetUp() {
  ClockUseVirtual(1000);
  ResetRunControlForTests();
  FreeEnvEntries();
  ResetEnvForTest();
  SetClientSize(kW, kH);
  SpriteResetForTests();
  SetScriptErrorEcho(false);
  ClearScriptErrorLog();
  HeadlessClearBoxes();
  ImgUseMemoryFiles();
  ImgMemFileClear();
  ImgCacheSetBudget(0);
  ImgForgetFiles();
  SetCurrentThread(NewScriptThread(0));
  screen_ = PageCreate32Clear(kW, kH, 1);  // kept, as start-up makes it
  SetScreenPage(screen_);
  SpriteTargetCreateScreen(1);
  SetTime(5000);
}

void SpriteTest::TearDown() {
  SpriteResetForTests();
  // The screen pointer is dropped before all pages are freed, so it never points at a released
  // page.
  SetScreenPage(nullptr);
  PageFreeAll();
  FreeAllThreads();
  ImgForgetFiles();
  ImgMemFileClear();
  ImgUsePackFiles();
  FreeEnvEntries();
  ResetEnvForTest();
  ResetRunControlForTests();
  ClockUseReal();
}

void SpriteTest::SetTime(int32_t time) { g_run.frame_time = time; }

void SpriteTest::FrameAt(int32_t time) {
  // The time must be stored first, so that the update that follows runs with it.
  SetTime(time);
  SpriteUpdateFrame();
}

std::vector<std::string> SpriteTest::TakeErrors() {
  std::vector<std::string> e = ScriptErrorLog();
  ClearScriptErrorLog();
  return e;
}

TPage* RandomPage(int w, int h, uint32_t seed) {
  TPage* p = PageCreate32(w, h, 0);
  std::mt19937 rng(seed);
  // Covers stride times height, so padding bytes are random too. The same seed gives the same
  // page, because mt19937's sequence is fixed by the standard.
  for (int i = 0; i < p->stride * p->height; ++i) p->pixels[i] = static_cast<uint8_t>(rng());
  return p;
}

TPage* RandomAlpha(int w, int h, uint32_t seed, bool spriteLike) {
  TPage* a = PageCreate8(w, h, 0);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = PageRow(a, y);
    for (int x = 0; x < w; ++x) {
      // Cells of 7 x 5 pixels cycle through three kinds: x = 8, y = 5 gives (1 + 1) % 3 = 2, a
      // soft cell, while x = 8, y = 0 gives 1, an opaque one.
      const int band = (x / 7 + y / 5) % 3;
      row[x] = !spriteLike ? static_cast<uint8_t>(rng()) : band == 0 ? 0 : band == 1 ? 255 : static_cast<uint8_t>(rng());
    }
  }
  return a;
}

std::vector<uint8_t> PagePixels(const TPage* page) {
  const int bpp = page->bitsPerPixel / 8;
  std::vector<uint8_t> out;
  for (int y = 0; y < page->height; ++y) {
    const uint8_t* row = PageRow(page, y);
    // Copies only the visible width: a 32-bit page 3 pixels wide adds 12 bytes a row, whatever its
    // stride.
    out.insert(out.end(), row, row + static_cast<size_t>(page->width) * bpp);
  }
  return out;
}
