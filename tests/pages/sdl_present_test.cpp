// The SDL presenter through SDL's off-screen video driver: what a paint puts
// in the window is read back from the renderer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/page.h"
#include "graphics/screen.h"
#include "platform/backend.h"
#include "platform/presenter.h"
#include "platform/sdl/sdl_link.h"

namespace {

constexpr UINT kPaint = 0x000F;

SDL_Window* g_window = nullptr;
SDL_Window* WindowOf(HWND) { return g_window; }

class SdlPresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The software renderer reads back exactly, and with no GL driver loaded
    // nothing outside the project allocates behind the leak checker's back.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no off-screen video: " << SDL_GetError();
    g_window = SDL_CreateWindow("present", 0, 0, 360, 240, SDL_WINDOW_HIDDEN);
    if (!g_window) GTEST_SKIP() << "no window: " << SDL_GetError();
    saved_ = g_sdl_window_of;
    g_sdl_window_of = WindowOf;
    PlatformSelectBackend(TBackend::Sdl);
    SetScreenPage(PageCreate32(1, 1, 0));  // so that the test's page applies afresh
  }
  void TearDown() override {
    SetScreenPage(nullptr);
    PageFreeAll();
    PresenterRelease(kWindow);
    PlatformSelectBackend(TBackend::Headless);
    if (g_window) {
      g_sdl_window_of = saved_;
      SDL_DestroyWindow(g_window);
      g_window = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  const HWND kWindow = reinterpret_cast<HWND>(uintptr_t{0x3000});
  SDL_Window* (*saved_)(HWND) = nullptr;
};

void ExpectPageAt(const std::vector<uint32_t>& frame, int fw, int fh, const TPage* page, int ox, int oy) {
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      const int px = x - ox, py = y - oy;
      uint32_t want = 0;
      if (px >= 0 && py >= 0 && px < page->width && py < page->height) {
        const uint8_t* p = PageRow(page, py) + 4 * px;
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
void DrawTestOverlay(TPresentDc* dc) {
  PresenterDrawOverlay(dc, TPresentImage{g_overlay.data(), 8, 8, 32}, g_overlay_changed, 50, 40, 64, 48);
}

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
  for (int y : {40, 63, 87})
    for (int x : {50, 81, 113}) EXPECT_EQ(at(x, y), 0x332211u) << x << "," << y;
  EXPECT_EQ(at(49, 60), 0x302010u);
  EXPECT_EQ(at(114, 60), 0x302010u);
  EXPECT_EQ(at(80, 88), 0x302010u);
  // The same image again: the kept copy is drawn.
  FillOverlay(0x55, 0x66, 0x77);
  g_overlay_changed = false;
  ScreenPaintHandler(kWindow, kPaint, 0, 0);
  ASSERT_TRUE(PresenterReadFrame(kWindow, &frame, &fw, &fh));
  EXPECT_EQ(at(81, 63), 0x332211u);
  g_overlay_changed = true;
  ScreenPaintHandler(kWindow, kPaint, 0, 0);
  ASSERT_TRUE(PresenterReadFrame(kWindow, &frame, &fw, &fh));
  EXPECT_EQ(at(81, 63), 0x776655u);
  ScreenSetMovieOverlay(nullptr);
}

}  // namespace
