// The key table: every default, the accessors with extra behaviour and the
// menu items the keys remove or grey.
#include <set>
#include <string>
#include <vector>

#include "env_fixture.h"
#include "files/registry.h"
#include "files/scramble.h"
#include "platform/menu.h"

namespace {

// Loads key files, calls the accessors and checks both the answers and what the calls do to a menu
// attached to a made-up window handle. Two stores are shared by the whole process: the entries
// read from files, cleared by FreeEnvEntries, and the values and effects kept since the first
// read, cleared by ResetEnvForTest. Repeated cases need both cleared before the next load, and a
// new menu as well when items may have been removed or greyed. The menu checks scan a fixed range
// of command ids, so an unexpected change to another item in it fails too.
HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000)); }

// A main menu of two popups holding every command the keys act on and a few
// that no key touches.
HMENU BuildMenu() {
  // The ids run without a gap from 40001 to 40050 over the two popups, which lets Removed and
  // Greyed simply walk the range.
  HMENU bar = CreateMenu();
  HMENU game = CreatePopupMenu();
  HMENU help = CreatePopupMenu();
  for (UINT id = 40001; id <= 40030; ++id) AppendMenuA(game, MF_STRING, id, "item");
  AppendMenuA(game, MF_SEPARATOR, 0, nullptr);
  for (UINT id = 40031; id <= 40050; ++id) AppendMenuA(help, MF_STRING, id, "item");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(game), "game");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(help), "help");
  return bar;
}

// An id counts as removed when the plain lookup misses it but the lookup with true still finds it.
// An id that was never in the menu is missed by both and is not reported.
std::set<UINT> Removed(HMENU bar) {
  std::set<UINT> out;
  for (UINT id = 40001; id <= 40050; ++id) {
    if (!MenuFindItem(bar, id) && MenuFindItem(bar, id, true)) out.insert(id);
  }
  return out;
}

// Uses the plain lookup, so an item that was removed is not listed as greyed, whatever its state.
std::set<UINT> Greyed(HMENU bar) {
  std::set<UINT> out;
  for (UINT id = 40001; id <= 40050; ++id) {
    const TMenuItem* it = MenuFindItem(bar, id);
    if (it && it->greyed) out.insert(id);
  }
  return out;
}

class KeysTest : public EnvTest {
 protected:
  void SetUp() override {
    // Must come first: the base SetUp sets the main window to null and would undo the fake window
    // set below.
    EnvTest::SetUp();
    bar_ = BuildMenu();
    SetMainWindow(FakeWindow());
    SetMenu(FakeWindow(), bar_);
  }
  void TearDown() override {
    // The menu is taken off the window before it is destroyed, so the window does not keep a dead
    // handle.
    SetMenu(FakeWindow(), nullptr);
    DestroyMenu(bar_);
    EnvTest::TearDown();
  }
  // A fresh start: no keys read, and a new menu bar on the window.
  void FreshKeysAndMenu() {
    FreeEnvEntries();
    // Clearing the entries is not enough: a value that was already read would be answered again
    // and its menu effect would not run on the new menu.
    ResetEnvForTest();
    SetMenu(FakeWindow(), nullptr);
    DestroyMenu(bar_);
    bar_ = BuildMenu();
    SetMenu(FakeWindow(), bar_);
  }
  HMENU bar_ = nullptr;
};

TEST_F(KeysTest, EveryDefaultFromTheTable) {
  // No key file at all: every accessor answers the table's default.
  for (int k = 0; k < kEnvKeyCount; ++k) {
    TEnvKey key = static_cast<TEnvKey>(k);
    const TEnvKeyInfo& info = EnvKeyInfo(key);
    SCOPED_TRACE(info.name);
    // The number is asked from EnvKeyDefaultInt, not taken from the table's field, because a
    // default can be computed: the wide flag depends on the client size.
    if (info.kind == TEnvKind::Int) {
      EXPECT_EQ(EnvKeyInt(key), EnvKeyDefaultInt(key));
    } else {
      std::string def = info.text_default;
      // The expected text is cut to text_size - 1 bytes, which leaves room for the closing zero.
      EXPECT_EQ(EnvKeyText(key), def.substr(0, static_cast<size_t>(info.text_size - 1)));
    }
  }
  // The computed default: 640 x 480 is at most 1.35 wide.
  EXPECT_EQ(GetEnvDefaultIsWide(), 1);
  // A few accessors by name against the values written in the table.
  EXPECT_EQ(GetEnvClientWidth(), 640);
  EXPECT_EQ(GetEnvClientHeight(), 480);
  EXPECT_EQ(GetEnvMusicVol(), 650);
  EXPECT_EQ(GetEnvQuickloadFailsafe(), 2);
  EXPECT_STREQ(GetEnvStartup(), "start");
  EXPECT_STREQ(GetEnvRegGlobal(), "OVRANI_SYSTEM");
  EXPECT_STREQ(GetEnvRegLocal(), "OVRANI_RUNTIME");
  EXPECT_STREQ(GetEnvTitleBar(), "ＯＶＲＡＮＩ　スクリプトエンジン");
  EXPECT_EQ(GetEnvAltGender(), nullptr);  // "-" means none
  EXPECT_STREQ(GetMainMenuName(), "OVRANI_MAIN");
  EXPECT_EQ(HasMenuBar(), 1);
}

TEST_F(KeysTest, TableNamesAreUniqueAndSized) {
  std::set<std::string> names, accessors;
  for (int k = 0; k < kEnvKeyCount; ++k) {
    const TEnvKeyInfo& info = EnvKeyInfo(static_cast<TEnvKey>(k));
    // insert answers false in second when the name is already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    EXPECT_TRUE(accessors.insert(info.accessor).second) << info.accessor;
    if (info.kind == TEnvKind::Text) {
      EXPECT_GT(info.text_size, 1) << info.name;
      EXPECT_LE(info.text_size, kEnvTextBuffer) << info.name;
    }
  }
}

TEST_F(KeysTest, ValuesFromTheFileAreKept) {
  Load("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\nAPPNAME " + std::string(200, 'a') +
       "\nALTGENDER other\nTATEGAKI 1\n");
  // GetTategaki does not read the key itself: it answers -1 until GetEnvTategaki has fetched the
  // value.
  EXPECT_EQ(GetTategaki(), -1);
  EXPECT_EQ(GetEnvTategaki(), 1);
  EXPECT_EQ(GetTategaki(), 1);
  EXPECT_EQ(GetEnvClientWidth(), 1280);
  EXPECT_EQ(GetEnvDefaultIsWide(), 0);  // 177 > 135
  // The 200 bytes given in the file are cut to 127.
  EXPECT_EQ(strlen(GetEnvAppName()), 127u);
  EXPECT_STREQ(GetEnvAltGender(), "other");
  // A size set by the program replaces the one from the file for later reads.
  SetClientSize(800, 600);
  EXPECT_EQ(GetEnvClientWidth(), 800);
  EXPECT_EQ(GetEnvClientHeight(), 600);
}

TEST_F(KeysTest, ClientSizeOfZeroOrLessIsTheDefault) {
  // One bad dimension discards both. In the last case the width "x" reads as 0, and the valid
  // height of 600 is dropped with it, giving 480.
  for (const char* file : {"CLIENT_WIDTH 0\n", "CLIENT_HEIGHT -5\n", "CLIENT_WIDTH x\nCLIENT_HEIGHT 600\n"}) {
    SCOPED_TRACE(file);
    FreeEnvEntries();
    ResetEnvForTest();
    Load(file);
    EXPECT_EQ(GetEnvClientWidth(), 640);
    EXPECT_EQ(GetEnvClientHeight(), 480);
    EXPECT_EQ(GetEnvDefaultIsWide(), 1);
  }
}

// Both sets are compared whole, so a case with empty sets states that the key changes nothing in
// the menu.
struct TMenuCase {
  const char* file;
  int (*read)();
  std::set<UINT> removed;
  std::set<UINT> greyed;
};

TEST_F(KeysTest, MenuEffects) {
  // A value other than 0 need not act: FNDISABLE and NOSAVEAS remove items at 1 but not at 2. An
  // absent VOICESEL removes its item, and PEXMENU 1 keeps the item that RETLASTSEL_ENABLE 0 would
  // take away.
  const std::vector<TMenuCase> cases = {
      {"FNDISABLE 1\n", GetEnvFnDisable, {40014, 40013, 40008, 40030}, {}},
      {"FNDISABLE 2\n", GetEnvFnDisable, {}, {}},
      {"NOSAVEAS 1\n", GetEnvNoSaveAs, {40011, 40012}, {}},
      {"NOSAVEAS 2\n", GetEnvNoSaveAs, {}, {}},
      {"LOADSAVEDISABLE 1\n", GetEnvLoadSaveDisable, {}, {40009, 40010, 40011, 40012}},
      {"CAPTUREDISABLE 1\n", GetEnvCaptureDisable, {}, {40007}},
      {"FONTSEL 0\n", GetEnvFontSel, {40035}, {}},
      {"FONTSEL 1\n", GetEnvFontSel, {}, {}},
      {"VOICESEL 1\n", GetEnvVoiceSel, {}, {}},
      {"", GetEnvVoiceSel, {40038}, {}},
      {"RETLASTSEL_ENABLE 0\n", GetEnvRetLastSelEnable, {40047}, {}},
      {"RETLASTSEL_ENABLE 0\nPEXMENU 1\n", GetEnvRetLastSelEnable, {}, {}},
      {"WIDEMODEMENU 0\n", GetEnvWideModeMenu, {40049}, {}},
      {"WIDEMODEMENU 1\n", GetEnvWideModeMenu, {}, {}},
      {"JOYUSE 0\n", GetEnvJoyUse, {40039}, {}},
      {"JOYUSE 1\n", GetEnvJoyUse, {}, {}},
  };
  for (const TMenuCase& c : cases) {
    SCOPED_TRACE(c.file);
    FreshKeysAndMenu();
    Load(c.file);
    // Called for its effect on the menu; the answer is not looked at here.
    c.read();
    EXPECT_EQ(Removed(bar_), c.removed);
    EXPECT_EQ(Greyed(bar_), c.greyed);
  }
}

TEST_F(KeysTest, HelpFileNoneInAnyCaseRemovesHelp) {
  // The empty file stands for the default, which removes the help items just as "none" does, one
  // from each popup.
  for (const char* file : {"", "HELP_FILE none\n", "HELP_FILE NONE\n", "HELP_FILE NoNe\n"}) {
    SCOPED_TRACE(file);
    FreshKeysAndMenu();
    Load(file);
    GetEnvHelpFile();
    EXPECT_EQ(Removed(bar_), (std::set<UINT>{40028, 40042}));
  }
  FreshKeysAndMenu();
  Load("HELP_FILE manual.html\n");
  EXPECT_STREQ(GetEnvHelpFile(), "manual.html");
  EXPECT_TRUE(Removed(bar_).empty());
}

TEST_F(KeysTest, EffectsApplyOnlyOnTheFirstRead) {
  Load("FNDISABLE 1\n");
  GetEnvFnDisable();
  // Items put back after the first read stay: later reads change nothing.
  HMENU extra = CreatePopupMenu();
  AppendMenuA(extra, MF_STRING, 40014, "auto");
  AppendMenuA(bar_, MF_POPUP, reinterpret_cast<uintptr_t>(extra), "extra");
  // If the effect ran again, it would remove the new item with id 40014 and the plain lookup below
  // would find nothing.
  EXPECT_EQ(GetEnvFnDisable(), 1);
  EXPECT_NE(MenuFindItem(bar_, 40014), nullptr);
}

TEST_F(KeysTest, WideModeCheckFollowsTheSetting) {
  // Written before the accessor is called, because the check mark is set from the setting during
  // that read.
  ProgramRegWriteInt("WideMode", 1);
  Load("WIDEMODEMENU 1\n");
  GetEnvWideModeMenu();
  EXPECT_EQ(GetMenuState(bar_, 40049, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
}

TEST_F(KeysTest, JoyUseSwitchesTheJoystickFromTheSetting) {
  // Static so that the hook, which captures nothing, can reach it; cleared because it would keep
  // its contents if the test ran again in the same process.
  static std::vector<int> devices;
  devices.clear();
  SetRegJoystickHook([](int device) { devices.push_back(device); });
  ProgramRegWriteInt("JoyUse", 1);
  Load("JOYUSE 2\n");
  EXPECT_EQ(GetEnvJoyUse(), 2);
  // One call, with the key's value 2 as the device and not the stored setting 1.
  EXPECT_EQ(devices, std::vector<int>{2});
  EXPECT_EQ(GetJoyUse(), 2);
  EXPECT_EQ(GetMenuState(bar_, 40039, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  // The hook is shared by the process and would stay in place for later tests.
  SetRegJoystickHook(nullptr);
}

TEST_F(KeysTest, MainMenuNameOrder) {
  // From the third case on, the key of the case before is set together with a stronger one. Read
  // together, the pairs give the whole order: TOMUMENU over RIVMENU, PEXMENU, 7KESTAMENU, NOCONFIG
  // and last USEEXTRASETUP.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", "OVRANI_MAIN"},
      {"USEEXTRASETUP 1\n", "OVRANI_MAIN_EXTRAMENU"},
      {"USEEXTRASETUP 1\nNOCONFIG 1\n", "OVRANI_MAIN_NOCONFIG"},
      {"NOCONFIG 1\n7KESTAMENU 1\n", "OVRANI_MAIN_7KESTA"},
      {"7KESTAMENU 1\nPEXMENU 1\n", "OVRANI_MAIN_PEX"},
      {"PEXMENU 1\nRIVMENU 1\n", "OVRANI_MAIN_RIV"},
      {"RIVMENU 1\nTOMUMENU 1\n", "OVRANI_MAIN_TOMU"},
  };
  for (const auto& [file, name] : cases) {
    FreeEnvEntries();
    ResetEnvForTest();
    Load(file);
    EXPECT_STREQ(GetMainMenuName(), name) << file;
  }
}

TEST_F(KeysTest, DevelopmentExtras) {
  EXPECT_EQ(IsDevelopmentExtras(), 0);  // released until the run control says otherwise
  SetEnvReleaseModeSource([] { return 0; });
  EXPECT_EQ(IsDevelopmentExtras(), 1);
  ResetEnvForTest();
  Load("FORCEDISTRIBUTE 1\n");
  EXPECT_EQ(IsDevelopmentExtras(), 0);
}

TEST_F(KeysTest, HideAndRestoreMenuBar) {
  HideMenuBar();
  EXPECT_EQ(GetMenu(FakeWindow()), nullptr);
  EXPECT_EQ(GetMainMenu(), bar_);
  // Menu changes while detached reach the kept menu.
  Load("FNDISABLE 1\n");
  GetEnvFnDisable();
  EXPECT_EQ(MenuFindItem(bar_, 40030), nullptr);
  // If this call stored the window's present null menu, the kept bar would be lost and
  // PopMenuBar(1) could not attach it.
  HideMenuBar();  // already detached: nothing
  EXPECT_EQ(PopMenuBar(1), 0);
  EXPECT_EQ(GetMenu(FakeWindow()), bar_);
  EXPECT_EQ(PopMenuBar(0), 0);
  EXPECT_EQ(GetMenu(FakeWindow()), nullptr);
  // The same PopMenuBar(1) that answered 0 above is now refused with -1, while RestoreMenuBar
  // works regardless of the setting.
  ProgramRegWriteInt("DisableMenuPopup", 1);
  EXPECT_EQ(PopMenuBar(1), -1);
  RestoreMenuBar();
  EXPECT_EQ(GetMenu(FakeWindow()), bar_);
  // Answers 0 although DisableMenuPopup is still 1: the refusal applies while a menu is kept
  // aside.
  EXPECT_EQ(PopMenuBar(1), 0);  // nothing kept now
}

TEST_F(KeysTest, MenuKeptAsideStaysAsideAcrossHideAndRestore) {
  KeepMainMenuAside();  // a game without a menu bar
  EXPECT_EQ(GetMenu(FakeWindow()), nullptr);
  // Hiding and restoring must not bring back a bar the game chose to do without, yet GetMainMenu
  // still has to find it for changes to its items.
  HideMenuBar();
  RestoreMenuBar();
  EXPECT_EQ(GetMenu(FakeWindow()), nullptr);
  EXPECT_EQ(GetMainMenu(), bar_);
}

TEST_F(KeysTest, MonitorAspectClass) {
  // Width by height in hundredths: 125 and 133 give class 0, 160 gives 1 and 177 gives 2. A screen
  // of 0 x 0 has no ratio and must answer 0.
  const struct {
    int w, h, expect;
  } cases[] = {{1366, 768, 2}, {1280, 1024, 0}, {1680, 1050, 1}, {1920, 1080, 2}, {800, 600, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    ResetEnvForTest();
    TDisplayFacts f;
    f.screen_width = c.w;
    f.screen_height = c.h;
    DisplaySetFake(f);
    EXPECT_EQ(GetMonitorAspectClass(), c.expect) << c.w << "x" << c.h;
    EXPECT_EQ(GetScreenWidth(), c.w);
    EXPECT_EQ(GetScreenHeight(), c.h);
  }
}

TEST_F(KeysTest, TitleWithMarkLetsCopiesRunSideBySide) {
  // The title doubles as the name of a mutex that other processes can see, so the process id and
  // the end of the folder name keep parallel test runs apart.
  std::string name = "TestGame" + std::to_string(getpid()) + dir_.substr(dir_.size() - 6);
  Load("TITLEBAR (*)" + name + "\n");
  EXPECT_EQ(GetEnvTitleBar(), name);
  EXPECT_EQ(ProgramRegReadInt("MULTIPLE_EXEC", -1), 0);
  // Another copy holds the mutex: this one keeps the mark.
  bool existed = true;
  int other = PlatformCreateNamedMutex(name.c_str(), &existed);
  ASSERT_GT(other, 0);
  EXPECT_FALSE(existed);
  // Drops the title already read but not the loaded entries, so the next call finds TITLEBAR again
  // without another load and repeats the mutex check.
  ResetEnvForTest();
  EXPECT_EQ(GetEnvTitleBar(), "(*)" + name);
  EXPECT_EQ(ProgramRegReadInt("MULTIPLE_EXEC", -1), 1);
  PlatformCloseNamedMutex(other);
}

TEST_F(KeysTest, TitleWithoutMarkWritesNothing) {
  Load("TITLEBAR plain\n");
  EXPECT_STREQ(GetEnvTitleBar(), "plain");
  // The -1 is the default passed in, so getting it back means that no value was stored.
  EXPECT_EQ(ProgramRegReadInt("MULTIPLE_EXEC", -1), -1);
}

}  // namespace

// The objects' key moved out of the code into the key file keeps its value.
TEST(EnvKeyTable, ObjectKeyDefaultIsTheFixedSeed) {
  // The table holds the default as a signed int; the cast compares the same 32 bits as an unsigned
  // value. The check needs no fixture because it reads the table alone, without a key file or a
  // menu.
  EXPECT_EQ(static_cast<uint32_t>(EnvKeyInfo(kObjectKey).int_default), kDefaultScriptObjectKey);
}
