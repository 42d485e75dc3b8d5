// The SDL presenter through SDL's off-screen video driver: what a paint puts
// in the window is read back from the renderer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/page.h"
#include "graphics/screen.h"
#include "platform/presenter.h"
#include "tests/pages/offscreen_window.h"

namespace {

constexpr UINT kPaint = 0x000F;

// The 360 x 240 window is larger than the 300 x 200 pages of the tests, so every frame also shows
// what surrounds the picture.
class SdlPresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = OpenOffscreenWindow(360, 240);
    // An empty string means the window opened. Otherwise the skip leaves SetUp at once and the
    // test body never runs, but googletest still calls TearDown.
    if (!why.empty()) GTEST_SKIP() << why;
    SetScreenPage(PageCreate32(1, 1, 0));  // so that the test's page applies afresh
  }
  void TearDown() override {
    // The screen lets go of its page before PageFreeAll, so it never holds a pointer to freed
    // pixels.
    SetScreenPage(nullptr);
    PageFreeAll();
    PresenterRelease(kWindow);
    CloseOffscreenWindow();
  }
  const HWND kWindow = reinterpret_cast<HWND>(uintptr_t{0x3000});
};

// With ox, oy = 25, 15, frame pixel 25, 15 is compared with page pixel 0, 0. Frame x 24 gives px
// -1 and x 325 gives px 300, both outside the page, so black is wanted there.
void ExpectPageAt(const std::vector<uint32_t>& frame, int fw, int fh, const TPage* page, int ox, int oy) {
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      const int px = x - ox, py = y - oy;
      uint32_t want = 0;
      if (px >= 0 && py >= 0 && px < page->width && py < page->height) {
        const uint8_t* p = PageRow(page, py) + 4 * px;
        // Page bytes lie as blue, green, red. The fourth is left out although the test fills it
        // with random values, so it must not show in the frame.
        want = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
      }
      ASSERT_EQ(frame[static_cast<size_t>(y) * fw + x], want) << x << "," << y;
    }
}

TEST_F(SdlPresentTest, OneToOnePaintEqualsThePageWithBlackBars) {
  std::mt19937 rng(11);
  TPage* page = PageCreate32(300, 200, 0);
  for (int i = 0; i < page->stride * page->height; ++i) page->pixels[i] = static_cast<uint8_t>(rng());
  SetScreenPage(page);
  // The bars come out unequal, 25 and 35 pixels wide, 15 and 25 high, so swapped or centred
  // offsets would fail.
  ScreenSetCenterOffset(25, 15);
  PresenterSetCapture(kWindow, true);
  ScreenPaintHandler(kWindow, kPaint, 0, 0);
  std::vector<uint32_t> frame;
  int32_t fw = 0, fh = 0;
  ASSERT_TRUE(PresenterReadFrame(kWindow, &frame, &fw, &fh));
  ASSERT_EQ(fw, 360);
  ASSERT_EQ(fh, 240);
  ExpectPageAt(frame, fw, fh, page, 25, 15);

  // A change marked dirty reaches the texture by its rectangle alone.
  TPageRect r{40, 30, 17, 9};
  // With the offset added this is frame x 65 to 81, y 45 to 53. The whole frame is compared again,
  // so damage outside the rectangle shows too.
  PageFillRect(page, &r, 0x00336699);
  ScreenInvalidateRect(&r);
  ScreenPaintHandler(kWindow, kPaint, 0, 0);
  ASSERT_TRUE(PresenterReadFrame(kWindow, &frame, &fw, &fh));
  ExpectPageAt(frame, fw, fh, page, 25, 15);
}

// The movie window's overlay: drawn over the picture, stretched to its
// rectangle; the presenter keeps its copy until told the image changed.
std::vector<uint8_t> g_overlay;
bool g_overlay_changed = true;
// Each of the 8 x 8 source pixels is stretched to 8 x 6, covering x 50 to 113 and y 40 to 87.
void DrawTestOverlay(TPresentDc* dc) {
  PresenterDrawOverlay(dc, TPresentImage{g_overlay.data(), 8, 8, 32}, g_overlay_changed, 50, 40, 64, 48);
}

// The fourth byte stays 0, and the overlay must still cover the picture.
void FillOverlay(uint8_t b, uint8_t g, uint8_t r) {
  g_overlay.assign(8 * 8 * 4, 0);
  for (size_t i = 0; i < g_overlay.size(); i += 4) {
    g_overlay[i] = b;
    g_overlay[i + 1] = g;
    g_overlay[i + 2] = r;
  }
}

TEST_F(SdlPresentTest, TheMovieOverlayIsDrawnOverThePicture) {
  TPage* page = PageCreate32(300, 200, 0);
  const TPageRect all{0, 0, 300, 200};
  // The low byte of this colour is red, so it reads back from the frame as 0x302010.
  PageFillRect(page, &all, 0x00102030);
  SetScreenPage(page);
  ScreenSetMovieOverlay(DrawTestOverlay);
  PresenterSetCapture(kWindow, true);
  std::vector<uint32_t> frame;
  int32_t fw = 0, fh = 0;
  auto at = [&](int x, int y) { return frame[static_cast<size_t>(y) * fw + x]; };
  FillOverlay(0x11, 0x22, 0x33);
  g_overlay_changed = true;
  ScreenPaintHandler(kWindow, kPaint, 0, 0);
  ASSERT_TRUE(PresenterReadFrame(kWindow, &frame, &fw, &fh));
  // The first and last covered rows and columns are probed; the three checks below lie one pixel
  // outside.
  for (int y : {40, 63, 87})
    for (int x : {50, 81, 113}) EXPECT_EQ(at(x, y), 0x332211u) << x << "," << y;
  EXPECT_EQ(at(49, 60), 0x302010u);
  EXPECT_EQ(at(114, 60), 0x302010u);
  EXPECT_EQ(at(80, 88), 0x302010u);
  // The same image again: the kept copy is drawn.
  FillOverlay(0x55, 0x66, 0x77);
  // The pixels have changed but the flag denies it, so the old colour proves that the copy was
  // drawn.
  g_overlay_changed = false;
  ScreenPaintHandler(kWindow, kPaint, 0, 0);
  ASSERT_TRUE(PresenterReadFrame(kWindow, &frame, &fw, &fh));
  EXPECT_EQ(at(81, 63), 0x332211u);
  g_overlay_changed = true;
  ScreenPaintHandler(kWindow, kPaint, 0, 0);
  ASSERT_TRUE(PresenterReadFrame(kWindow, &frame, &fw, &fh));
  EXPECT_EQ(at(81, 63), 0x776655u);
  // TearDown does not remove the overlay, so the test does it.
  ScreenSetMovieOverlay(nullptr);
}

}  // namespace
