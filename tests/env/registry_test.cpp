// The registry helpers over the store: the window state loaded at start, the
// computed getters and the value table.
#include <set>
#include <string>

#include "env_fixture.h"
#include "files/registry.h"
#include "platform/window.h"

namespace {

// Puts raw values into the store and checks what the helpers make of them. For options such as the
// game speed and the editor the tests call LoadWindowState after writing and before asking the
// getter. The full-screen size, shrink and wide getters are asked without that load and also
// depend on the key file lines given to Load or on the faked display. ResetEnvForTest lets one
// test try several key files or displays.
class RegistryTest : public EnvTest {};

TEST_F(RegistryTest, LoadedValuesAreClamped) {
  const struct {
    const char* stored;
    int nanido;
    int speed;
  } cases[] = {{"9", 4, 3}, {"-3", 0, 0}, {"2", 2, 2}, {"x", 0, 0}};
  // Numbers are pulled into 0 to 4 and 0 to 3, so "9" gives 4 and 3. Text that is no number counts
  // as 0, not as the default of 1 that a missing value gets.
  for (const auto& c : cases) {
    ProgramRegWriteString("NANIDO", c.stored);
    ProgramRegWriteString("GameSpeed", c.stored);
    TWindowPlacement rect;
    LoadWindowState(&rect, 0xCB0000, 640, 480);
    EXPECT_EQ(GetNanido(), c.nanido) << c.stored;
    EXPECT_EQ(GetGameSpeed(), c.speed) << c.stored;
  }
}

TEST_F(RegistryTest, LoadedDefaults) {
  TWindowPlacement rect;
  EXPECT_EQ(LoadWindowState(&rect, 0xCB0000, 640, 480), 0);
  EXPECT_EQ(GetNanido(), 1);
  EXPECT_EQ(GetGameSpeed(), 1);
  EXPECT_EQ(GetLogNoVoice(), 1);
  EXPECT_EQ(GetLogNoPic(), 1);
  EXPECT_EQ(GetAutoOpenErrorLine(), 1);
  EXPECT_EQ(GetReprotNoVoice(), 0);
  EXPECT_EQ(GetTopmost(), 0);
  EXPECT_STREQ(GetRegWatchList(), "");
  EXPECT_STREQ(GetRegEditor(), "none");  // released: no editor is looked for
}

TEST_F(RegistryTest, WindowStateIsWrittenWindowedAtStart) {
  ProgramRegWriteInt("WinStat", 2);
  ProgramRegWriteInt("WinPosX", 100);
  ProgramRegWriteInt("WinPosY", 50);
  TWindowPlacement rect;
  EXPECT_EQ(LoadWindowState(&rect, 0xCB0000, 640, 480), 2);
  // The saved mode is returned once and the store goes back to 0, so the next load finds 0 unless
  // WinStat is written again.
  EXPECT_EQ(ProgramRegReadInt("WinStat", -1), 0);
  EXPECT_EQ(rect.x, 100);
  EXPECT_EQ(rect.y, 50);
  // The outer size is the client size with the window layer's frame and menu bar.
  RECT frame{0, 0, 640, 480};
  AdjustWindowRect(&frame, 0xCB0000, 1);
  EXPECT_EQ(rect.width, frame.right - frame.left);
  EXPECT_EQ(rect.height, frame.bottom - frame.top);
  EXPECT_GE(rect.width, 640);
  EXPECT_GE(rect.height, 480);
}

// The limits come from the 640 by 480 client on a 1920 by 1080 screen: 4/5 of 640 is 512, 1/5 is
// 128 and 1/3 of 480 is 160. A bad x is replaced by the default position and also turns the result
// from 3 to 0. A bad y is only moved to the nearest limit, as 2000 is to 920, and the mode is
// kept.
TEST_F(RegistryTest, PositionsOffTheScreen) {
  const struct {
    int x, y;
    int expect_x, expect_y, expect_result;
  } cases[] = {
      {-9999, -9999, kRegDefaultPosition, 0, 0},  // never saved
      {-512, 10, -512, 10, 3},                    // 4/5 of the width may hang off to the left
      {-513, 10, kRegDefaultPosition, 10, 0},
      {1920 - 128, 10, 1920 - 128, 10, 3},        // 1/5 must stay on the right
      {1920 - 127, 10, kRegDefaultPosition, 10, 0},
      {10, 2000, 10, 1080 - 160, 3},              // top at most 1/3 of the height above the bottom
      {10, 1080 - 160, 10, 1080 - 160, 3},
      {2147483647, -2147483647, kRegDefaultPosition, 0, 0},  // a hand-edited file
  };
  for (const auto& c : cases) {
    // Has to be written again for each case, because the load before it set WinStat to 0.
    ProgramRegWriteInt("WinStat", 3);
    ProgramRegWriteInt("WinPosX", c.x);
    ProgramRegWriteInt("WinPosY", c.y);
    TWindowPlacement rect;
    int result = LoadWindowState(&rect, 0xCB0000, 640, 480);
    EXPECT_EQ(result, c.expect_result) << c.x << "," << c.y;
    EXPECT_EQ(rect.x, c.expect_x) << c.x << "," << c.y;
    EXPECT_EQ(rect.y, c.expect_y) << c.x << "," << c.y;
  }
}

// A client size near the int range (from the key file) must not overflow
// the placement sums.
TEST_F(RegistryTest, HugeClientSizeIsPlacedWithoutOverflow) {
  ProgramRegWriteInt("WinPosX", 100);
  ProgramRegWriteInt("WinPosY", 50);
  TWindowPlacement rect;
  // Adding the frame to the largest int would wrap to a negative size, which the checks for more
  // than 0 would catch.
  LoadWindowState(&rect, 0xCB0000, 2147483647, 2147483647);
  EXPECT_GT(rect.width, 0);
  EXPECT_GT(rect.height, 0);
}

TEST_F(RegistryTest, VirtualScreenOfTwoMonitors) {
  TDisplayFacts f;
  // The virtual screen runs from -1280 to 1920 across and from -200 to 1080 down. So x -1200 is a
  // valid place on the left monitor, while y -500 is moved to the top edge at -200.
  f.virtual_left = -1280;
  f.virtual_top = -200;
  f.virtual_width = 3200;
  f.virtual_height = 1280;
  DisplaySetFake(f);
  ProgramRegWriteInt("WinStat", 1);
  ProgramRegWriteInt("WinPosX", -1200);
  ProgramRegWriteInt("WinPosY", -500);
  TWindowPlacement rect;
  EXPECT_EQ(LoadWindowState(&rect, 0xCB0000, 640, 480), 1);
  EXPECT_EQ(rect.x, -1200);
  EXPECT_EQ(rect.y, -200);
}

// Positive sizes are held between 640 and 2560 for the width and 480 and 2560 for the height. 0
// and -1 are choices rather than sizes and pass unchanged.
TEST_F(RegistryTest, FullScreenSizeChoices) {
  const struct {
    const char* stored;
    int width, height;
  } cases[] = {{"100", 640, 480}, {"5000", 2560, 2560}, {"0", 0, 0}, {"-1", -1, -1}, {"1024", 1024, 1024}};
  for (const auto& c : cases) {
    ProgramRegWriteString("RegWidth3", c.stored);
    ProgramRegWriteString("RegHeight3", c.stored);
    EXPECT_EQ(GetRegWidth3(), c.width) << c.stored;
    EXPECT_EQ(GetRegHeight3(), c.height) << c.stored;
  }
  // With the value gone the default shows: 0 here, and -1 once the key file has USEDIRECT3D 1.
  RegDeleteValue(GetEnvRegGlobal(), GetEnvRegLocal(), "RegWidth3");
  EXPECT_EQ(GetRegWidth3(), 0);
  ResetEnvForTest();
  Load("USEDIRECT3D 1\n");
  EXPECT_EQ(GetRegWidth3(), -1);
}

// A screen narrower than the client sets a least value that the stored choice can raise but not
// lower. For a 1280 client it is 1 on a 1200 screen and 2 on 1024 or 800, so a stored "1" on 800
// becomes 2 and "3" stays 3.
TEST_F(RegistryTest, ShrinkOption) {
  const struct {
    int client_width, screen_width;
    const char* stored;
    int expect;
  } cases[] = {
      {1024, 800, "2", 0},   // small clients never shrink
      {1280, 1920, "0", 0},
      {1280, 1920, "2", 2},
      {1280, 1200, "0", 1},
      {1280, 1200, "2", 2},
      {1280, 1024, "0", 2},
      {1280, 800, "1", 2},
      {1280, 800, "3", 3},
  };
  for (const auto& c : cases) {
    FreeEnvEntries();
    ResetEnvForTest();
    Load("CLIENT_WIDTH " + std::to_string(c.client_width) + "\nCLIENT_HEIGHT 720\n");
    TDisplayFacts f;
    f.screen_width = c.screen_width;
    DisplaySetFake(f);
    ProgramRegWriteString("RegSyukusyou", c.stored);
    EXPECT_EQ(GetRegSyukusyou(), c.expect) << c.client_width << " on " << c.screen_width << ", " << c.stored;
  }
}

TEST_F(RegistryTest, WideFullScreenOption) {
  TDisplayFacts f;
  f.screen_width = 1280;
  f.screen_height = 1024;
  DisplaySetFake(f);
  ProgramRegWriteInt("FullScWide5", 2);
  EXPECT_EQ(GetFullScWide5(), 0);  // a 5:4 screen has no wide option
  // The reset leaves the store alone: the 2 written above is what the next getter returns.
  ResetEnvForTest();
  DisplaySetFake(TDisplayFacts());  // 16:9, class 2
  EXPECT_EQ(GetFullScWide5(), 2);
  RegDeleteValue(GetEnvRegGlobal(), GetEnvRegLocal(), "FullScWide5");
  EXPECT_EQ(GetFullScWide5(), 0);  // a 4:3 client defaults to wide off
  ResetEnvForTest();
  // Nothing is stored now, so the 2 is the default for a 16:9 client on a 16:9 screen.
  Load("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n");
  EXPECT_EQ(GetFullScWide5(), 2);
}

TEST_F(RegistryTest, DevelopmentOptionsAndReleaseMode) {
  ProgramRegWriteInt("FastVoicePlay", 1);
  TWindowPlacement rect;
  LoadWindowState(&rect, 0, 640, 480);
  EXPECT_EQ(GetFastVoicePlay(), 0);
  SetFastVoicePlay(0);
  EXPECT_EQ(ProgramRegReadInt("FastVoicePlay", -1), 1);  // nothing written in release mode
  // The mode is asked at the time of the call: the stored 1 shows without another load, and the
  // setter now writes.
  SetEnvReleaseModeSource([] { return 0; });
  EXPECT_EQ(GetFastVoicePlay(), 1);
  SetFastVoicePlay(0);
  EXPECT_EQ(ProgramRegReadInt("FastVoicePlay", -1), 0);
  SetLogNoPic(0);
  SetReprotNoVoice(1);
  EXPECT_EQ(GetLogNoPic(), 0);
  EXPECT_EQ(ProgramRegReadInt("LogNoPic", -1), 0);
  EXPECT_EQ(ProgramRegReadInt("ReprotNoVoice", -1), 1);
}

TEST_F(RegistryTest, EditorLookedForOnlyInDevelopmentMode) {
  SetEnvReleaseModeSource([] { return 0; });
  TWindowPlacement rect;
  LoadWindowState(&rect, 0, 640, 480);
  // "none" is emptied and replaced by the last editor found, if any.
  std::string editor = GetRegEditor();
  // The result depends on the editors installed on the machine, so both outcomes pass: nothing
  // found, or a command with the file name placeholder in quotes.
  EXPECT_TRUE(editor.empty() || editor.find(" \"%fn%\"") != std::string::npos) << editor;
  ProgramRegWriteString("Editor", "myedit %fn% %line%");
  LoadWindowState(&rect, 0, 640, 480);
  EXPECT_STREQ(GetRegEditor(), "myedit %fn% %line%");
}

TEST_F(RegistryTest, MovieAndJoystickSetters) {
  // Static, so that the hook's lambda can reach it without a capture.
  static int method = -1;
  SetRegMovieMethodHook([](int m) { method = m; });
  SetMoviePlayMethod(1);
  EXPECT_EQ(method, 1);
  EXPECT_EQ(ProgramRegReadInt("MoviePlayMethod", -1), 1);
  SetRegMovieMethodHook(nullptr);
  static std::vector<int> devices;
  // A static keeps its content if the test runs again in the same process.
  devices.clear();
  SetRegJoystickHook([](int d) { devices.push_back(d); });
  for (int mode : {0, 1, 2, 5}) SetJoyUse(mode);
  // Four modes give three hook calls, so one of them selects no device. The store keeps the mode
  // as given, here the last one, 5, not the device number.
  EXPECT_EQ(devices, (std::vector<int>{-1, 0, 2}));
  EXPECT_EQ(ProgramRegReadInt("JoyUse", -1), 5);
  SetRegJoystickHook(nullptr);
}

TEST_F(RegistryTest, MciOverrideKeepsOnlyTheProgramsCopies) {
  OverrideMciMpeg();
  char buf[16];
  // A result of 0 with an empty string means the value exists and is empty; an absent one would
  // give the default "d".
  EXPECT_EQ(ProgramRegReadString("mpg", "d", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(ProgramRegReadString("mpeg", "d", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(RegistryTest, ValueTableDefaults) {
  int count = 0;
  const TRegValueInfo* table = RegValueTable(&count);
  std::set<std::string> names;
  // insert reports false for a name already in the set, so a repeated row fails under its own
  // name.
  for (int i = 0; i < count; ++i) EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
  EXPECT_EQ(RegTableInt("SaveScreenpos"), 1);
  EXPECT_EQ(RegTableInt("WinPosX"), -9999);
  EXPECT_EQ(RegTableInt("LOADSAVEDLG_NumBase"), 101);
  EXPECT_EQ(RegTableInt("MusicVolume"), 650);  // from MUSICVOL
  EXPECT_EQ(RegTableInt("FullScreenFit"), 0);
  ResetEnvForTest();
  Load("MUSICVOL 300\nFITTOSCREEN 2\n");
  // Table names match without regard to case. MUSICVOL is passed on as it is, while FITTOSCREEN 2
  // comes out as 1.
  EXPECT_EQ(RegTableInt("musicvolume"), 300);
  EXPECT_EQ(RegTableInt("FullScreenFit"), 1);
  char buf[16];
  RegTableString("Editor", buf, sizeof buf);
  EXPECT_STREQ(buf, "none");
}

}  // namespace
