// The screen options: the full-screen list (fixed rows by the start-up keys
// and the screen's aspect, then each display mode once), and what the
// dialog and the configuration page store and apply on OK, Cancel and
// reset, driven by the scripted user and by messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/env.h"
#include "files/registry.h"
#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "shell/main_window.h"
#include "shell/screen_mode.h"
#include "shell/screen_options.h"
#include "tools/lib/game_folder.h"

namespace {

// These tests are compiled as UTF-8; the engine's texts are Shift-JIS.
std::string S(const char* utf8) {
  // EXPECT and not ASSERT: an ASSERT returns without a value, which a function returning a string
  // can't do. A text that fails to convert marks the test failed and the run goes on.
  std::string out;
  EXPECT_TRUE(Utf8ToSjis(utf8, &out));
  return out;
}

// Builds the facts of a single monitor: the virtual desktop has the size of the screen. The modes
// keep the order they are given in, and the expected rows of the tests rely on it.
TDisplayFacts Screen(int w, int h, std::vector<TDisplayModeFact> modes) {
  TDisplayFacts f;
  f.screen_width = f.virtual_width = w;
  f.screen_height = f.virtual_height = h;
  f.modes = std::move(modes);
  return f;
}

// Gives each test a scratch folder for the key file and the settings, a faked display and a
// virtual clock. Keys, window state, screen mode and dialog records are global to the process, so
// they are reset both before and after a test; otherwise one test's keys would decide the next
// one's list.
class ScreenOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() / ("ovrani_screenopt_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    FreeEnvEntries();
    ResetEnvForTest();
    SettingsSetRoot((dir_ / "config").string());
    HeadlessResetWindows();
    ResetMainWindowState();
    ResetScreenModeState();
    HeadlessClearBoxes();
    HeadlessClearDialogs();
    ClockUseVirtual(5000);
    RegisterResources();
  }
  void TearDown() override {
    HeadlessClearDialogs();
    ResetScreenModeState();
    HeadlessResetWindows();
    ResetMainWindowState();
    DisplayClearFake();
    FreeEnvEntries();
    ResetEnvForTest();
    SettingsSetRoot("");
    ClockUseReal();
    // Comes last, when the settings root no longer points into the folder.
    std::filesystem::remove_all(dir_);
  }
  // The key file and the screen; the stored state is loaded as start-up does.
  void Start(const std::string& keys, const TDisplayFacts& screen) {
    // The order counts: the faked screen has to stand before any state is worked out from it, and
    // the keys have to be loaded before their client size is passed to LoadWindowState. A failed
    // ASSERT here leaves Start only, not the test that called it.
    DisplaySetFake(screen);
    ASSERT_TRUE(LoadGameKeys(dir_.string(), keys));
    TWindowPlacement rect;
    LoadWindowState(&rect, 0, GetEnvClientWidth(), GetEnvClientHeight());
  }
  static std::vector<std::string> Texts(const TResolutionList& list) {
    // Copies the first count texts alone; the rows after them are not part of the list.
    return std::vector<std::string>(list.texts, list.texts + list.count);
  }
  // The modal call returns only when the dialog has ended, so the user's actions are queued before
  // it. The result is the dialog's own: the tests see 1 after OK and 2 after a cancel.
  INT_PTR RunDialog(const std::vector<TDialogUserAction>& actions) {
    HeadlessQueueDialogActions(actions);
    return DialogBoxParamA(nullptr, "SCREENOPTION", nullptr, &ScreenOptionDialogProc, 0);
  }
  // -12345 is the answer for a name that was never stored, which tells a missing value from a
  // stored 0.
  static int Stored(const char* name) { return ProgramRegReadInt(name, -12345); }
  std::filesystem::path dir_;
};

// Runs one set of modes against several keys and screens. The repeated 640x480 32-bit 60 Hz mode
// gives one row, the 8-bit one gives none, and a rate of 0 leaves the Hz part out of the text.
// With an 800 x 600 game the modes smaller than the game drop out, so 640x480 and 320x240 are
// missing from those lists.
TEST_F(ScreenOptionsTest, TheListHoldsItsFixedRowsThenEachModeOnce) {
  const std::vector<TDisplayModeFact> modes = {
      {640, 480, 32, 60}, {640, 480, 32, 60},  // reported twice
      {640, 480, 16, 60}, {640, 480, 8, 60},  {640, 480, 32, 0},   {800, 600, 32, 60},
      {1024, 768, 32, 75}, {1680, 1050, 32, 60}, {1280, 720, 16, 0}, {320, 240, 32, 60},
  };
  const struct {
    const char* what;
    std::string keys;
    TDisplayFacts screen;
    std::vector<std::string> texts;  // UTF-8
    // Counts from 0 over the whole list, fixed rows included.
    int selected;
  } cases[] = {
      {"no wide detection: the game's size only, 15 bits or more",
       "DETECTWIDEMONITOR 0\n", Screen(1024, 768, modes),
       {"標準", "640x480 32Bit 60Hz", "640x480 16Bit 60Hz", "640x480 32Bit"}, 0},
      {"a 4:3 screen with an 800 x 600 game: no wide rows",
       "CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n", Screen(1024, 768, modes),
       {"標準(4:3優先)/高速", "800x600 32Bit 60Hz", "1024x768 32Bit 75Hz", "1680x1050 32Bit 60Hz", "1280x720 16Bit"}, 0},
      {"a 16:10 screen with an 800 x 600 game: both wide rows, the 16:10 one chosen",
       "CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n", Screen(1680, 1050, modes),
       {"標準(4:3優先)/高速", "標準(16:10優先)/高速", "標準(16:9優先)/高速", "ワイド対策 - 最適化拡大/やや高速",
        "ワイド対策 - 最適化拡大２/中速", "800x600 32Bit 60Hz", "1024x768 32Bit 75Hz", "1680x1050 32Bit 60Hz", "1280x720 16Bit"},
       1},
      {"a 16:9 screen: the first wide row only, the 16:9 row chosen",
       "CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n", Screen(1920, 1080, modes),
       {"標準(4:3優先)/高速", "標準(16:10優先)/高速", "標準(16:9優先)/高速", "ワイド対策 - 最適化拡大/やや高速",
        "800x600 32Bit 60Hz", "1024x768 32Bit 75Hz", "1680x1050 32Bit 60Hz", "1280x720 16Bit"},
       2},
      {"the accelerated presenter: the size at start first",
       "USEDIRECT3D 1\nCLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n", Screen(1024, 768, modes),
       {"起動時の解像度(推奨)", "800x600 32Bit 60Hz", "1024x768 32Bit 75Hz", "1680x1050 32Bit 60Hz", "1280x720 16Bit"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp ran once for the whole table, so the keys of the case before are dropped here; a
    // CLIENT_WIDTH left over would change which modes fit.
    FreeEnvEntries();
    ResetEnvForTest();
    Start(c.keys, c.screen);
    TResolutionList list;
    BuildResolutionList(&list);
    std::vector<std::string> want;
    // The list holds Shift-JIS bytes, so the expected UTF-8 texts are converted before the
    // comparison.
    for (const std::string& t : c.texts) want.push_back(S(t.c_str()));
    EXPECT_EQ(Texts(list), want);
    EXPECT_EQ(list.selected, c.selected);
  }
}

TEST_F(ScreenOptionsTest, RowsCarryTheirValuesAndTheStoredModeIsChosen) {
  // Stored before Start, because the window state is loaded there and the list picks its row from
  // it. The fixed row is 0 and the modes follow from 1, so 1024x768 at 75 Hz is row 2.
  ProgramRegWriteInt("FullScFreq", 75);
  ProgramRegWriteInt("FullScBits", 32);
  ProgramRegWriteInt("RegWidth3", 1024);
  ProgramRegWriteInt("RegHeight3", 768);
  Start("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n",
        Screen(1024, 768, {{800, 600, 32, 60}, {1024, 768, 32, 75}, {1280, 720, 32, 60}}));
  TResolutionList list;
  BuildResolutionList(&list);
  // Fatal on purpose: the lines below read rows 2 and 3.
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(list.fixed, 1);
  EXPECT_EQ(list.selected, 2);
  const TResolutionEntry& r = list.rows[3];
  // 1280 x 100 / 720 = 177: wide.
  EXPECT_EQ(r.rate, 60);
  EXPECT_EQ(r.depth, 32);
  EXPECT_EQ(r.wide, 1);
  EXPECT_EQ(r.width, 1280);
  EXPECT_EQ(r.height, 720);
  // 1024 x 100 / 768 = 133.3, cut to 133: not wide.
  EXPECT_EQ(list.rows[2].wide, 0);  // 133
}

TEST_F(ScreenOptionsTest, TheListStopsAt256Rows) {
  std::vector<TDisplayModeFact> modes;
  // Each mode has its own rate, so none is dropped as a duplicate and only the limit can shorten
  // the list.
  for (int i = 0; i < 300; ++i) modes.push_back({640, 480, 32, i + 1});
  Start("DETECTWIDEMONITOR 0\n", Screen(1024, 768, modes));
  TResolutionList list;
  BuildResolutionList(&list);
  EXPECT_EQ(list.count, kResolutionRowsMax);
  // Row 0 is the fixed row, so row n holds the mode of n Hz: the last row, 255, shows 255 Hz, and
  // the modes from 256 to 300 Hz are left out.
  EXPECT_EQ(list.texts[255], S("640x480 32Bit 255Hz"));
}

TEST_F(ScreenOptionsTest, OkStoresTheChosenModeAndAppliesIt) {
  Start("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\nFITTOSCREEN 1\n",
        Screen(1024, 768, {{800, 600, 32, 60}, {1024, 768, 16, 75}}));
  // Row 2 is the second mode, after the one fixed row. In this dialog 1009 is the list, 1005 the
  // topmost box and 1006 the fit box. The click on OK has to be the last action, since it ends the
  // dialog.
  EXPECT_EQ(RunDialog({DialogUserSelect(1009, 2), DialogUserCheck(1005, true), DialogUserCheck(1006, true),
                       DialogUserClick(IDOK)}),
            1);
  // A display mode was chosen and not a wide row, so the wide setting is 0.
  EXPECT_EQ(Stored("FullScWide5"), 0);
  EXPECT_EQ(Stored("RegWidth3"), 1024);
  EXPECT_EQ(Stored("RegHeight3"), 768);
  EXPECT_EQ(Stored("FullScreenFit"), 1);
  // The topmost flag is left to the menu command.
  EXPECT_EQ(GetTopmostFlag(), 1);
  // The settings store and the running state are checked apart: OK has to write the first and
  // change the second at once.
  const TScreenModeState st = ScreenModeGetState();
  EXPECT_EQ(st.fitMode, 1);
  EXPECT_EQ(st.widthSetting, 1024);
  EXPECT_EQ(st.heightSetting, 768);
  EXPECT_EQ(st.wideOption, 0);
  // The game keeps its own width from the key file; only the screen mode became 1024 wide.
  EXPECT_EQ(st.gameW, 800);

  // Cancel stores nothing.
  EXPECT_EQ(RunDialog({DialogUserSelect(1009, 1), DialogUserCheck(1006, false), DialogUserClick(IDCANCEL)}), 2);
  EXPECT_EQ(Stored("RegWidth3"), 1024);
  EXPECT_EQ(Stored("FullScreenFit"), 1);
  // A right click cancels too.
  EXPECT_EQ(RunDialog({DialogUserSelect(1009, 0), DialogUserRightClick(0)}), 2);
  // The same cancel when the click names a control, here 1005, and not 0.
  EXPECT_EQ(RunDialog({DialogUserSelect(1009, 0), DialogUserRightClick(1005)}), 2);
  EXPECT_EQ(Stored("RegWidth3"), 1024);
}

TEST_F(ScreenOptionsTest, TheStoredRowAgainLeavesTheModeSettingsButAppliesTheRest) {
  ProgramRegWriteInt("FullScFreq", 60);
  ProgramRegWriteInt("FullScBits", 32);
  ProgramRegWriteInt("RegWidth3", 800);
  ProgramRegWriteInt("RegHeight3", 600);
  Start("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\nFITTOSCREEN 1\n", Screen(1024, 768, {{800, 600, 32, 60}}));
  // A marker in the running state alone. Had OK applied the mode again, the width would be back at
  // 800; 777 surviving shows that the step was skipped.
  SetFullScreenWidthSetting(777);
  bool chosen = false;
  EXPECT_EQ(RunDialog({DialogUserCall(
                           [&](HWND d) {
                             // Read while the dialog is open, since its controls are gone once
                             // RunDialog returns. Row 1 is the stored 800x600 mode, after the
                             // fixed row.
                             chosen = SendDlgItemMessageA(d, 1009, CB_GETCURSEL, 0, 0) == 1;
                           }),
                       DialogUserCheck(1006, true), DialogUserClick(IDOK)}),
            1);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(ScreenModeGetState().widthSetting, 777);
  // Still the answer for a missing name: the mode settings were not written, while the fit below
  // was.
  EXPECT_EQ(Stored("FullScWide5"), -12345);
  EXPECT_EQ(Stored("FullScreenFit"), 1);
}

TEST_F(ScreenOptionsTest, AWideRowSetsTheFitFromTheAspect) {
  // Without any display mode the list is the five fixed rows of a 16:10 screen, of which 3 and 4
  // are the two wide ones.
  Start("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n", Screen(1680, 1050, {}));
  EXPECT_EQ(RunDialog({DialogUserSelect(1009, 3), DialogUserClick(IDOK)}), 1);
  EXPECT_EQ(Stored("FullScreenFit"), 2);  // aspect class 1, plus one
  EXPECT_EQ(Stored("FullScWide5"), 3);
  EXPECT_EQ(Stored("RegWidth3"), 1024);
  EXPECT_EQ(RunDialog({DialogUserSelect(1009, 4), DialogUserClick(IDOK)}), 1);
  // On the same screen the second wide row stores 4 where the first stored 2, so the row counts as
  // well as the aspect.
  EXPECT_EQ(Stored("FullScreenFit"), 4);
}

// With the accelerated presenter the fit box is shown checked but greyed out. Without the
// FITTOSCREEN key the dialog has no such control at all.
TEST_F(ScreenOptionsTest, TheFitBoxFollowsThePresenterAndTheFitKey) {
  Start("USEDIRECT3D 1\nFITTOSCREEN 1\n", Screen(1024, 768, {}));
  // Both start as the opposite of what is expected, so a callback that never ran fails the test.
  bool checked = false, enabled = true;
  std::string caption;
  RunDialog({DialogUserCall([&](HWND d) {
               checked = IsDlgButtonChecked(d, 1006) == BST_CHECKED;
               enabled = IsWindowEnabled(GetDlgItem(d, 1006));
               char text[128] = "";
               GetDlgItemTextA(d, 1006, text, sizeof text);
               caption = text;
             }),
             DialogUserCheck(1006, false), DialogUserClick(IDCANCEL)});
  EXPECT_TRUE(checked);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(caption, S("全画面時に拡大する"));

  FreeEnvEntries();
  ResetEnvForTest();
  Start("", Screen(1024, 768, {}));
  // Starts true for the same reason: only a look inside the dialog can make it false.
  bool present = true;
  RunDialog({DialogUserCall([&](HWND d) { present = GetDlgItem(d, 1006) != nullptr; }), DialogUserClick(IDCANCEL)});
  EXPECT_FALSE(present);
}

// The page gives some control numbers another meaning than the dialog: 1006 is the saved window
// position here and 1008 the fit box, while 1005 stays topmost and 1009 the list. The page is
// modeless, so the test sends it commands and sees its end by the window being gone, not by a
// return value.
TEST_F(ScreenOptionsTest, ThePageStoresTheWindowChoicesAndResetsOnRequest) {
  Start("FITTOSCREEN 1\n", Screen(1024, 768, {}));
  // The page lives inside the tabbed dialog (a holder that does nothing here).
  HWND holder = CreateDialogParamA(nullptr, "CONFIG_ALL", nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return 0; }, 0);
  ASSERT_NE(holder, nullptr);
  HWND page = CreateDialogParamA(nullptr, "SUB_SCREENOPTION", holder, &ScreenOptionPageProc, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(IsDlgButtonChecked(page, 1054), BST_CHECKED);  // windowed now
  EXPECT_EQ(IsDlgButtonChecked(page, 1006), BST_CHECKED);  // SaveScreenpos defaults to 1
  // The three controls are moved off their reset values first; otherwise the checks after the
  // reset would pass without it doing anything.
  CheckDlgButton(page, 1006, BST_UNCHECKED);
  CheckDlgButton(page, 1005, BST_CHECKED);
  SendDlgItemMessageA(page, 1009, CB_SETCURSEL, 1, 0);
  // Reset: the stored row, topmost off, position kept.
  SendMessageA(page, WM_COMMAND, 1000, 0);
  EXPECT_EQ(SendDlgItemMessageA(page, 1009, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(IsDlgButtonChecked(page, 1005), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(page, 1006), BST_CHECKED);
  CheckDlgButton(page, 1006, BST_UNCHECKED);
  CheckDlgButton(page, 1008, BST_CHECKED);
  // OK has three effects to check: the page destroys itself, the running flag changes, and the
  // store gets the values of boxes 1006 and 1008.
  SendMessageA(page, WM_COMMAND, IDOK, 0);
  EXPECT_FALSE(IsWindow(page));
  EXPECT_EQ(GetSaveScreenpos(), 0);
  EXPECT_EQ(Stored("SaveScreenpos"), 0);
  EXPECT_EQ(Stored("FullScreenFit"), 1);

  // Cancel only goes.
  page = CreateDialogParamA(nullptr, "SUB_SCREENOPTION", holder, &ScreenOptionPageProc, 0);
  // A new page starts from the 0 that OK stored, no longer from the default of 1.
  EXPECT_EQ(IsDlgButtonChecked(page, 1006), BST_UNCHECKED);
  CheckDlgButton(page, 1006, BST_CHECKED);
  SendMessageA(page, WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(IsWindow(page));
  EXPECT_EQ(GetSaveScreenpos(), 0);
  // The holder outlives both pages, so the test destroys it itself.
  DestroyWindow(holder);
}

}  // namespace
