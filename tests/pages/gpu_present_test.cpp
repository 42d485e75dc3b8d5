// The accelerated presenter through SDL's off-screen video driver and its
// software renderer: what a paint shows is read back and compared with what
// the software presenter shows for the same page and geometry.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/gpu_present.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "platform/presenter.h"
#include "tests/pages/offscreen_window.h"
#include "shell/main_window.h"

namespace {

constexpr UINT kPaint = 0x000F;
constexpr int kClientW = 360, kClientH = 240;

class GpuPresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = OpenOffscreenWindow(kClientW, kClientH);
    if (!why.empty()) GTEST_SKIP() << why;
    SetMainWindow(kWindow);
    SetScreenPage(PageCreate32(1, 1, 0));  // so that the test's page applies afresh
    D3dSetVSync(0);
  }
  void TearDown() override {
    D3dRelease();
    SetScreenPage(nullptr);
    PageFreeAll();
    PresenterRelease(kWindow);
    SetMainWindow(nullptr);
    CloseOffscreenWindow();
  }
  std::vector<uint32_t> Paint() {
    PresenterSetCapture(kWindow, true);
    ScreenPaintHandler(kWindow, kPaint, 0, 0);
    std::vector<uint32_t> frame;
    int32_t fw = 0, fh = 0;
    EXPECT_TRUE(PresenterReadFrame(kWindow, &frame, &fw, &fh));
    EXPECT_EQ(fw, kClientW);
    EXPECT_EQ(fh, kClientH);
    return frame;
  }
  TPage* RandomPage(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    TPage* page = PageCreate32(w, h, 0);
    for (int i = 0; i < page->stride * page->height; ++i) page->pixels[i] = static_cast<uint8_t>(rng());
    return page;
  }
  // The geometry as the screen modes hand it over: presented size and scale,
  // then the centring offset.
  void Geometry(int pw, int ph, double s, int ox, int oy) {
    ScreenSetPresentSize(kClientW, kClientH, pw, ph, s, s);
    ScreenSetCenterOffset(ox, oy);
  }
  const HWND kWindow = reinterpret_cast<HWND>(uintptr_t{0x3100});
};

int MaxChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, size_t* where) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
      if (d > worst) {
        worst = d;
        *where = i;
      }
    }
  }
  return worst;
}

TEST_F(GpuPresentTest, OneToOneEqualsTheSoftwarePresenter) {
  TPage* page = RandomPage(300, 200, 3);
  SetScreenPage(page);
  Geometry(300, 200, 1.0, 25, 15);
  const std::vector<uint32_t> software = Paint();
  ASSERT_EQ(D3dCreate(300, 200), 0);
  ASSERT_EQ(D3dIsActive(), 1);
  Geometry(300, 200, 1.0, 25, 15);
  const std::vector<uint32_t> gpu = Paint();
  EXPECT_EQ(gpu, software);
  // Only marked cells reach the surface: a change that nobody marked stays
  // unseen, and marking it brings it.
  TPageRect r{40, 30, 17, 9};
  PageFillRect(page, &r, 0x00336699);
  EXPECT_EQ(Paint(), gpu);
  ScreenInvalidateRect(&r);
  EXPECT_FALSE(ScreenCellDirty(0, 0));
  const std::vector<uint32_t> changed = Paint();
  const uint8_t* p = PageRow(page, 30) + 4 * 40;
  EXPECT_EQ(changed[static_cast<size_t>(15 + 30) * kClientW + 25 + 40],
            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0]);
  EXPECT_FALSE(ScreenCellDirty(1, 2));
}

// The movie window is drawn over the picture by either presenter.
std::vector<uint8_t> g_movie(8 * 8 * 4, 0x5A);
void DrawMovie(TPresentDc* dc) { PresenterDrawOverlay(dc, TPresentImage{g_movie.data(), 8, 8, 32}, true, 60, 50, 64, 48); }

TEST_F(GpuPresentTest, TheMovieWindowIsDrawnOverTheSurface) {
  TPage* page = RandomPage(300, 200, 5);
  SetScreenPage(page);
  Geometry(300, 200, 1.0, 25, 15);
  ScreenSetMovieOverlay(DrawMovie);
  const std::vector<uint32_t> software = Paint();
  ASSERT_EQ(D3dCreate(300, 200), 0);
  Geometry(300, 200, 1.0, 25, 15);
  const std::vector<uint32_t> gpu = Paint();
  ScreenSetMovieOverlay(nullptr);
  EXPECT_EQ(gpu[static_cast<size_t>(70) * kClientW + 90], 0x5A5A5Au);
  EXPECT_EQ(gpu[static_cast<size_t>(97) * kClientW + 123], 0x5A5A5Au);
  EXPECT_EQ(gpu, software);
  // Without it, the picture shows there again.
  EXPECT_NE(Paint()[static_cast<size_t>(70) * kClientW + 90], 0x5A5A5Au);
}

TEST_F(GpuPresentTest, ScaledByOneAndAHalfIsWithinOneOfTheSoftwarePresenter) {
  // A smooth picture: the two filters may round apart, but by no more than 1.
  TPage* page = PageCreate32(200, 120, 0);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      uint8_t* p = PageRow(page, y) + 4 * x;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(2 * y);
      p[2] = static_cast<uint8_t>((x + y) / 2);
    }
  SetScreenPage(page);
  Geometry(300, 180, 1.5, 30, 30);
  const std::vector<uint32_t> software = Paint();
  ASSERT_EQ(D3dCreate(200, 120), 0);
  Geometry(300, 180, 1.5, 30, 30);
  const std::vector<uint32_t> gpu = Paint();
  // The software scaler leaves out the picture's outermost columns and rows
  // (their samples would need a neighbour past the page's edge), which the
  // device clamps to the edge instead: everything else agrees within 1.
  int worst = 0;
  int wx = 0, wy = 0;
  for (int y = 0; y < kClientH; ++y)
    for (int x = 0; x < kClientW; ++x) {
      const bool border = (x >= 30 && x < 32) || (x >= 30 + 298 && x < 30 + 300) || (y >= 30 && y < 32) ||
                          (y >= 30 + 178 && y < 30 + 180);
      if (border) continue;
      const size_t i = static_cast<size_t>(y) * kClientW + x;
      size_t unused = 0;
      const int d = MaxChannelDifference({gpu[i]}, {software[i]}, &unused);
      if (d > worst) {
        worst = d;
        wx = x;
        wy = y;
      }
    }
  EXPECT_LE(worst, 1) << "at " << wx << "," << wy;
  // Outside the picture both are black.
  EXPECT_EQ(gpu[static_cast<size_t>(10) * kClientW + 10], 0u);
  EXPECT_EQ(gpu[static_cast<size_t>(230) * kClientW + 350], 0u);
}

TEST_F(GpuPresentTest, ALostDeviceRecoversWithTheNextFrameWhole) {
  TPage* page = RandomPage(300, 200, 5);
  SetScreenPage(page);
  Geometry(300, 200, 1.0, 25, 15);
  const std::vector<uint32_t> software = Paint();
  ASSERT_EQ(D3dCreate(300, 200), 0);
  Geometry(300, 200, 1.0, 25, 15);
  Paint();
  PresenterInjectDeviceLoss(kWindow);
  PresenterSetCapture(kWindow, true);
  ScreenPaintHandler(kWindow, kPaint, 0, 0);  // lost: nothing shown
  EXPECT_EQ(D3dIsActive(), 0);
  EXPECT_FALSE(PresenterSurfaceExists(kWindow));
  // The software presenter draws the whole page, not just what changed.
  EXPECT_EQ(Paint(), software);
}

TEST_F(GpuPresentTest, CellsOfAWidthNotAMultipleOfSixteenReachTheSurface) {
  // 1000 / 16 leaves a remainder: a pixel marked in column 14's span (x 935
  // lies in [875, 937)) is copied although a cell of 62 pixels would put it
  // in column 15.
  TPage* page = RandomPage(1000, 600, 9);
  SetScreenPage(page);
  ASSERT_EQ(D3dCreate(1000, 600), 0);
  Geometry(kClientW, 216, 0.36, 0, 12);
  Paint();
  TPageRect r{935, 0, 1, 600};
  PageFillRect(page, &r, 0x00FFFFFF);
  ScreenInvalidateRect(&r);
  EXPECT_TRUE(ScreenCellDirty(0, 14));
  EXPECT_FALSE(ScreenCellDirty(0, 15));
  Paint();
  EXPECT_FALSE(ScreenCellDirty(0, 14));
  // Back at 1:1 in the window, the column is white from top to bottom.
  SetScreenPage(nullptr);
  TPage* small = RandomPage(300, 200, 10);
  SetScreenPage(small);
  ASSERT_EQ(D3dCreate(300, 200), 0);
  Geometry(300, 200, 1.0, 0, 0);
  TPageRect c{299, 0, 1, 200};
  PageFillRect(small, &c, 0x00FFFFFF);
  ScreenInvalidateRect(&c);
  const std::vector<uint32_t> frame = Paint();
  for (int y = 0; y < 200; ++y) ASSERT_EQ(frame[static_cast<size_t>(y) * kClientW + 299], 0x00FFFFFFu) << y;
}

}  // namespace
