// grp_zoom(2.0) through the presentation: the window, of the game's size,
// shows the middle half of the screen page twice as large.
#include "graphics/screen.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "tests/grpbuiltins/grp_fixture.h"

namespace {

class ZoomTest : public GrpTest {
 protected:
  void SetUp() override {
    GrpTest::SetUp();
    LoadKeys("CLIENT_WIDTH 64\nCLIENT_HEIGHT 48\n");
    HeadlessResetWindows();
    ResetMainWindowState();
    ASSERT_TRUE(RegisterMainWindowClass(nullptr));
    window_ = CreateMainWindow("zoom", 0, 0, 0, kW, kH);
    ASSERT_NE(window_, nullptr);
    AddWindowHandler(ScreenPaintHandler);
    HeadlessPresenterSetSize(window_, kW, kH);
  }
  void TearDown() override {
    PresenterRelease(window_);
    HeadlessResetWindows();
    ResetMainWindowState();
    GrpTest::TearDown();
  }
  HWND window_ = nullptr;
};

// 8 x 8 blocks, each of its own colour (0x00RRGGBB as the presenter reads).
uint32_t BlockColour(int bx, int by) { return static_cast<uint32_t>((bx * 30) << 16 | (by * 40) << 8 | (bx + by) * 10); }

TEST_F(ZoomTest, ZoomTwoFillsTheWindowWithTheCentralArea) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t c = BlockColour(x / 8, y / 8);
      SetPixel(screen_, x, y, static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16));
    }
  Call("grp_zoom", {F(2.0f)});
  EXPECT_TRUE(TakeErrors().empty());
  InvalidateRect(window_, nullptr, 0);
  UpdateWindow(window_);
  std::vector<uint32_t> frame;
  int32_t fw = 0, fh = 0;
  ASSERT_TRUE(PresenterReadFrame(window_, &frame, &fw, &fh));
  ASSERT_EQ(fw, kW);
  ASSERT_EQ(fh, kH);
  // Window pixel (x, y) shows page point ((x + 32) / 2, (y + 24) / 2): the
  // page's middle from (16, 12) to (48, 36). Away from the block edges the
  // bilinear filter gives the block's colour exactly.
  int checked = 0;
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      const int px = (x + kW / 2) / 2, py = (y + kH / 2) / 2;
      if (px % 8 < 2 || px % 8 > 5 || py % 8 < 2 || py % 8 > 5) continue;
      ASSERT_EQ(frame[static_cast<size_t>(y) * fw + x] & 0x00FFFFFF, BlockColour(px / 8, py / 8)) << x << "," << y;
      ++checked;
    }
  EXPECT_GE(checked, fw * fh / 4);
  // No black bars: the picture covers the whole window.
  EXPECT_NE(frame[0] & 0x00FFFFFF, 0u);
  EXPECT_NE(frame[static_cast<size_t>(fh) * fw - 1] & 0x00FFFFFF, 0u);
}

}  // namespace
