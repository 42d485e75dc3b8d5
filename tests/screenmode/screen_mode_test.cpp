// The screen modes: the fit rules of full screen, the windowed size rules,
// the toggles and what a refused or minimised full screen leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/env.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/screen_mode.h"
#include "system/dev_aids.h"

namespace {

constexpr DWORD kFixed = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// A 16:9 monitor with the usual modes of three aspect classes.
TDisplayFacts Monitor(int w, int h) {
  TDisplayFacts f;
  f.screen_width = f.virtual_width = w;
  f.screen_height = f.virtual_height = h;
  f.modes = {{w, h, 32, 60}, {1280, 720, 32, 60}, {1280, 1024, 32, 60}, {1024, 768, 32, 60},
             {800, 600, 32, 60},  {640, 480, 32, 60}, {1280, 800, 32, 60}, {1280, 720, 16, 60}};
  return f;
}

class ScreenMode : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovrani_screenmode_XXXXXX";
    dir_ = mkdtemp(tmpl);
    FreeEnvEntries();
    ResetEnvForTest();
    SettingsSetRoot(dir_ + "/config");
    HeadlessResetWindows();
    ResetMainWindowState();
    ResetScreenModeState();
    HeadlessClearBoxes();
    ClockUseVirtual(5000);
    DisplaySetFake(Monitor(1920, 1080));
  }
  void TearDown() override {
    SetScreenPage(nullptr);
    PageFreeAll();
    ResetScreenModeState();
    HeadlessResetWindows();
    ResetMainWindowState();
    DisplayClearFake();
    FreeEnvEntries();
    ResetEnvForTest();
    SettingsSetRoot("");
    ClockUseReal();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The main window with a client area of the game size at (100, 100), and
  // the screen layer set up as start-up does it.
  void Open(int gw, int gh, int stretch, DWORD style = kFixed) {
    SetStretchMode(stretch);
    ASSERT_TRUE(RegisterMainWindowClass(nullptr));
    RECT r{100, 100, 100 + gw, 100 + gh};
    AdjustWindowRect(&r, style, 0);
    w_ = CreateMainWindow("game", style, r.left, r.top, r.right - r.left, r.bottom - r.top);
    ASSERT_NE(w_, nullptr);
    ShowWindow(w_, SW_SHOWNORMAL);
    SetScreenPage(PageCreate32Clear(gw, gh, 1));
    SetGameScreenSize(gw, gh, 1);
    ReapplyScreenMode();
  }
  std::string dir_;
  HWND w_ = nullptr;
};

// Every fit rule of full screen: the display size chosen for the game on the
// monitor (by the aspect class order and the width setting), then the
// picture's presented size, scale and offset in it.
TEST_F(ScreenMode, FullScreenFitTable) {
  struct Case {
    int monW, monH, gw, gh, wide, settingW, settingH, fit;
    int fsW, fsH;          // the client area in full screen
    int pw, ph;            // presented size
    double sx, sy;
    int ox, oy;
  } cases[] = {
      // Automatic: the display mode is never changed, the picture is laid
      // out on the monitor.
      {1920, 1080, 800, 600, 0, -1, -1, 0, 1920, 1080, 800, 600, 1, 1, 560, 240},
      {1920, 1080, 800, 600, 0, -1, -1, 1, 1920, 1080, 1440, 1080, 1.8, 1.8, 240, 0},
      {1920, 1080, 1280, 800, 1, -1, -1, 1, 1920, 1080, 1728, 1080, 1.35, 1.35, 96, 0},
      // Setting 0 ("none"): the monitor's own size.
      {1920, 1080, 800, 600, 0, 0, 0, 0, 1920, 1080, 800, 600, 1, 1, 560, 240},
      {1920, 1080, 800, 600, 0, 0, 0, 1, 1920, 1080, 1440, 1080, 1.8, 1.8, 240, 0},
      {1920, 1080, 800, 600, 0, 0, 0, 3, 1920, 1080, 800, 1080, 1, 1.8, 560, 0},
      {1920, 1080, 800, 600, 0, 0, 0, 4, 1920, 1080, 800, 1080, 1.05, 1.8, 0, 0},
      {1920, 1080, 1024, 768, 0, 0, 0, 2, 1920, 1080, 1024, 998, 1, 1.3, 448, 41},
      {1920, 1080, 800, 600, 0, 0, 0, 2, 1920, 1080, 800, 720, 1, 1.2, 560, 180},
      // A size the monitor cannot take: its own size again.
      {1920, 1080, 800, 600, 0, 2560, 1440, 0, 1920, 1080, 800, 600, 1, 1, 560, 240},
      // A mode the monitor offers becomes the window's size (scaled to the
      // monitor by the window layer).
      {1920, 1080, 800, 600, 0, 800, 600, 0, 800, 600, 800, 600, 1, 1, 0, 0},
      {1920, 1080, 800, 600, 0, 1024, 768, 1, 1024, 768, 1024, 768, 1.28, 1.28, 0, 0},
      {1920, 1080, 1280, 720, 2, 1280, 720, 0, 1280, 720, 1280, 720, 1, 1, 0, 0},
      // A display narrower than the game fits by scale whatever the fit
      // mode says.
      {1920, 1080, 1280, 720, 0, 1024, 768, 0, 1024, 768, 1024, 576, 0.8, 0.8, 0, 96},
      {1024, 768, 1280, 720, 0, 0, 0, 0, 1024, 768, 1024, 576, 0.8, 0.8, 0, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gw) + "x" + std::to_string(c.gh) + " wide " + std::to_string(c.wide) +
                 " setting " + std::to_string(c.settingW) + "x" + std::to_string(c.settingH) + " fit " +
                 std::to_string(c.fit));
    TearDown();
    SetUp();
    DisplaySetFake(Monitor(c.monW, c.monH));
    SetWideOption(c.wide);
    SetFullScreenWidthSetting(c.settingW);
    SetFullScreenHeightSetting(c.settingH);
    SetFitMode(c.fit);
    Open(c.gw, c.gh, 0);
    SetFullScreen(1);
    ASSERT_EQ(IsFullScreen(), 1);
    EXPECT_TRUE(IsWindowFullScreen(w_));
    RECT client;
    GetClientRect(w_, &client);
    EXPECT_EQ(client.right, c.fsW);
    EXPECT_EQ(client.bottom, c.fsH);
    const TScreenGeometry g = ScreenGetGeometry();
    EXPECT_EQ(g.presentW, c.pw);
    EXPECT_EQ(g.presentH, c.ph);
    EXPECT_DOUBLE_EQ(g.scaleX, c.sx);
    EXPECT_DOUBLE_EQ(g.scaleY, c.sy);
    EXPECT_EQ(g.centreX, c.ox);
    EXPECT_EQ(g.centreY, c.oy);
    // Back in the window: the mode is the desktop's again, the window where
    // and as large as it was.
    SetFullScreen(0);
    EXPECT_EQ(IsFullScreen(), 0);
    EXPECT_FALSE(DisplayVirtualMode(nullptr, nullptr));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.monW);
    GetClientRect(w_, &client);
    EXPECT_EQ(client.right, c.gw);
    EXPECT_EQ(client.bottom, c.gh);
    POINT origin{0, 0};
    ClientToScreen(w_, &origin);
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 100);
  }
}

TEST_F(ScreenMode, ModesOfAnotherAspectClassGiveTheGameSizeThenTheShrinkRule) {
  TDisplayFacts f;
  f.screen_width = f.virtual_width = 1920;
  f.screen_height = f.virtual_height = 1080;
  f.modes = {{1920, 1080, 32, 60}, {1280, 720, 32, 60}};
  DisplaySetFake(f);
  struct Case {
    int shrink, w, h;
  } cases[] = {{0, 1024, 576}, {1, 1024, 576}, {2, 800, 450}, {3, 800, 600}};
  for (const Case& c : cases) {
    ResetScreenModeState();
    SetWideOption(0);
    SetShrinkOption(c.shrink);
    EXPECT_EQ(PickFullScreenWidth(800, 600), c.w) << c.shrink;
    EXPECT_EQ(PickFullScreenHeight(800, 600), c.h) << c.shrink;
    EXPECT_EQ(ScreenModeGetState().searchFound, 0);
  }
  // The wide classes first: 1280 x 720 is the smallest that holds 800 x 600.
  ResetScreenModeState();
  SetWideOption(2);
  EXPECT_EQ(PickFullScreenWidth(800, 600), 1280);
  EXPECT_EQ(PickFullScreenHeight(800, 600), 720);
  EXPECT_EQ(ScreenModeGetState().searchFound, 1);
  // Once chosen, the answer is kept.
  EXPECT_EQ(PickFullScreenWidth(640, 480), 1280);
}

TEST_F(ScreenMode, AspectClasses) {
  const struct {
    int w, h, cls;
  } cases[] = {{800, 600, 0}, {1280, 1024, 0}, {1359, 1000, 0}, {1360, 1000, 1}, {1280, 800, 1},
               {1749, 1000, 1}, {1750, 1000, 2}, {1920, 1080, 2}};
  for (const auto& c : cases) EXPECT_EQ(DisplayAspectClass(c.w, c.h), c.cls) << c.w << "x" << c.h;
}

TEST_F(ScreenMode, WindowedPresentationByStretchMode) {
  struct Case {
    int stretch, cw, ch;
    int pw, ph, ox, oy, half;
  } cases[] = {
      {0, 800, 600, 800, 600, 0, 0, 0},
      {1, 1200, 900, 1200, 900, 0, 0, 0},
      {1, 1000, 600, 800, 600, 100, 0, 0},
      // Whole or half: smaller than the game in either direction is half.
      {2, 700, 500, 400, 300, 150, 100, 1},
      {2, 1000, 700, 800, 600, 100, 50, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stretch);
    TearDown();
    SetUp();
    Open(800, 600, c.stretch, c.stretch ? WS_OVERLAPPEDWINDOW : kFixed);
    SendMessageA(w_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.cw, c.ch));
    const TScreenGeometry g = ScreenGetGeometry();
    EXPECT_EQ(g.presentW, c.pw);
    EXPECT_EQ(g.presentH, c.ph);
    EXPECT_EQ(g.centreX, c.ox);
    EXPECT_EQ(g.centreY, c.oy);
    EXPECT_EQ(g.halfScale, c.half);
  }
}

TEST_F(ScreenMode, SizableWindowSnapsBackWhenCloseAndFixedOneNeverChanges) {
  Open(800, 600, 1, WS_OVERLAPPEDWINDOW);
  RECT r;
  GetWindowRect(w_, &r);
  const int W = r.right - r.left, H = r.bottom - r.top;
  const struct {
    double fx, fy;
    bool snaps;
  } cases[] = {{1.05, 0.95, true}, {1.10, 1.10, true}, {0.995, 0.925, true}, {0.90, 1.0, false},
               {1.0, 0.90, false}, {1.2, 1.0, false}};
  for (const auto& c : cases) {
    const int cx = static_cast<int>(W * c.fx), cy = static_cast<int>(H * c.fy);
    MoveWindow(w_, r.left, r.top, cx, cy, 1);
    RECT now;
    GetWindowRect(w_, &now);
    EXPECT_EQ(now.right - now.left, c.snaps ? W : cx) << c.fx << " x " << c.fy;
    EXPECT_EQ(now.bottom - now.top, c.snaps ? H : cy) << c.fx << " x " << c.fy;
  }
  TearDown();
  SetUp();
  Open(800, 600, 0);
  GetWindowRect(w_, &r);
  MoveWindow(w_, r.left, r.top, 500, 900, 1);
  RECT now;
  GetWindowRect(w_, &now);
  EXPECT_EQ(now.right - now.left, r.right - r.left);
  EXPECT_EQ(now.bottom - now.top, r.bottom - r.top);
}

// The development status bar: its strip takes rows of its own below the
// picture in the window, and full screen has none (the window brings it
// back).
TEST_F(ScreenMode, TheStatusBarStripLiesBelowThePictureAndLeavesForFullScreen) {
  ResetDevAidsForTests();
  StatusBarCreate();
  Open(640, 480, 0);
  RECT c;
  GetClientRect(w_, &c);
  EXPECT_EQ(c.right - c.left, 640);
  EXPECT_EQ(c.bottom - c.top, 480 + kStatusBarHeight);
  SetFullScreen(1);
  EXPECT_EQ(GetStatusBar(), 0);
  SetFullScreen(0);
  EXPECT_EQ(GetStatusBar(), 1);
  GetClientRect(w_, &c);
  EXPECT_EQ(c.bottom - c.top, 480 + kStatusBarHeight);
  ResetDevAidsForTests();
}

TEST_F(ScreenMode, AGameSizeChangeRefitsTheWindow) {
  for (int stretch : {0, 1}) {
    TearDown();
    SetUp();
    Open(800, 600, stretch, stretch ? WS_OVERLAPPEDWINDOW : kFixed);
    SetGameScreenSize(1024, 768, 0);
    RECT r;
    GetWindowRect(w_, &r);
    MoveWindow(w_, r.left, r.top, 0, 0, 1);
    RECT c;
    GetClientRect(w_, &c);
    EXPECT_EQ(c.right, 1024) << stretch;
    EXPECT_EQ(c.bottom, 768) << stretch;
  }
}

TEST_F(ScreenMode, ToggleKeyTwiceWithinASecondSwitchesOnce) {
  Open(800, 600, 0);
  InstallScreenHooks();
  SendMessageA(w_, WM_KEYDOWN, VK_F4, 0);
  EXPECT_EQ(IsFullScreen(), 1);
  ClockAdvance(600);
  SendMessageA(w_, WM_KEYDOWN, VK_F4, 0);
  EXPECT_EQ(IsFullScreen(), 1);
  ClockAdvance(400);
  SendMessageA(w_, WM_KEYDOWN, VK_F4, 0);
  EXPECT_EQ(IsFullScreen(), 0);
  // Alt+Enter is the same toggle.
  ClockAdvance(1000);
  SendMessageA(w_, WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
  EXPECT_EQ(IsFullScreen(), 1);
}

TEST_F(ScreenMode, MinimisingInFullScreenLeavesItAndMaximisingEntersIt) {
  Open(800, 600, 0);
  InstallScreenHooks();
  ShowWindow(w_, SW_MAXIMIZE);
  EXPECT_EQ(IsFullScreen(), 1);
  EXPECT_FALSE(IsZoomed(w_));
  // Right after the switch: a toggle would be ignored, but minimising still
  // leaves full screen.
  ShowWindow(w_, SW_MINIMIZE);
  EXPECT_EQ(IsFullScreen(), 0);
  EXPECT_FALSE(IsWindowFullScreen(w_));
  EXPECT_FALSE(DisplayVirtualMode(nullptr, nullptr));
  EXPECT_EQ(GetWindowLongA(w_, GWL_STYLE) & WS_CAPTION, static_cast<int32_t>(WS_CAPTION));
  ShowWindow(w_, SW_RESTORE);
  RECT c;
  GetClientRect(w_, &c);
  EXPECT_EQ(c.right, 800);
  EXPECT_EQ(c.bottom, 600);
}

TEST_F(ScreenMode, ARefusedFullScreenLeavesTheWindowAsItWasAndSaysSoOnce) {
  Open(800, 600, 0);
  RECT before;
  GetWindowRect(w_, &before);
  const int32_t style = GetWindowLongA(w_, GWL_STYLE);
  HeadlessRefuseFullScreen(true);
  for (int i = 0; i < 2; ++i) {
    SetFullScreen(1);
    EXPECT_EQ(IsFullScreen(), 0);
    RECT now;
    GetWindowRect(w_, &now);
    EXPECT_EQ(now.left, before.left);
    EXPECT_EQ(now.top, before.top);
    EXPECT_EQ(now.right, before.right);
    EXPECT_EQ(now.bottom, before.bottom);
    EXPECT_EQ(GetWindowLongA(w_, GWL_STYLE), style);
    EXPECT_FALSE(DisplayVirtualMode(nullptr, nullptr));
  }
  EXPECT_EQ(HeadlessBoxes().size(), 1u);
  HeadlessRefuseFullScreen(false);
  SetFullScreen(1);
  EXPECT_EQ(IsFullScreen(), 1);
}

TEST_F(ScreenMode, ASecondMonitorIsCoveredWithoutAModeChange) {
  TDisplayFacts f = Monitor(1920, 1080);
  f.others = {RECT{1920, 0, 3200, 1024}};
  f.monitors = 2;
  f.virtual_width = 3200;
  DisplaySetFake(f);
  SetFullScreenWidthSetting(-1);
  SetFullScreenHeightSetting(-1);
  SetStretchMode(0);
  ASSERT_TRUE(RegisterMainWindowClass(nullptr));
  w_ = CreateMainWindow("game", kFixed, 2000, 100, 820, 660);
  ShowWindow(w_, SW_SHOWNORMAL);
  SetScreenPage(PageCreate32Clear(800, 600, 1));
  SetGameScreenSize(800, 600, 1);
  SetFullScreen(1);
  ASSERT_EQ(IsFullScreen(), 1);
  EXPECT_FALSE(DisplayVirtualMode(nullptr, nullptr));
  RECT r;
  GetWindowRect(w_, &r);
  EXPECT_EQ(r.left, 1920);
  EXPECT_EQ(r.right, 3200);
  EXPECT_EQ(r.bottom, 1024);
  // The settings come back for the primary monitor.
  EXPECT_EQ(ScreenModeGetState().widthSetting, -1);
}

TEST_F(ScreenMode, MenuBarZonesInFullScreen) {
  SetFullScreenWidthSetting(0);
  SetFullScreenHeightSetting(0);
  Open(800, 600, 0);
  SetFullScreen(1);
  ASSERT_EQ(FsMenuBarIsEnabled(), 1);
  const TScreenModeState s = ScreenModeGetState();
  const int c = GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION);
  EXPECT_EQ(s.triggerZone.top, -c);
  EXPECT_EQ(s.triggerZone.bottom, 2);
  EXPECT_EQ(s.stayZone.bottom, 2 * c);
  FsMenuBarTrack(500, 1);
  EXPECT_EQ(FsMenuBarIsShown(), 1);
  FsMenuBarTrack(500, 2 * c);  // the stay zone's bounds are inclusive
  EXPECT_EQ(FsMenuBarIsShown(), 1);
  FsMenuBarTrack(500, 2 * c + 1);
  EXPECT_EQ(FsMenuBarIsShown(), 0);
  FsMenuBarTrack(500, 2);  // the trigger zone's bottom is exclusive
  EXPECT_EQ(FsMenuBarIsShown(), 0);
  SetFullScreen(0);
  EXPECT_EQ(FsMenuBarIsEnabled(), 0);
}

TEST_F(ScreenMode, ImeStaysOffAndItsNotesAreClaimed) {
  Open(800, 600, 0);
  InstallScreenHooks();
  EXPECT_EQ(ScreenModeGetState().imeEnabled, 0);
  EXPECT_EQ(ImeMessageHandler(w_, WM_IME_NOTIFY, 1, 0), 1);
  EXPECT_EQ(ImeMessageHandler(w_, WM_IME_NOTIFY, 3, 0), 0);
  EnableImeInput();
  EXPECT_EQ(ScreenModeGetState().imeEnabled, 1);
  DisableImeInput();
  EXPECT_EQ(ScreenModeGetState().imeEnabled, 0);
}

}  // namespace
