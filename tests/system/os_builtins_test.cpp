// The OS built-ins: the clipboard between CP932 scripts and a UTF-8
// desktop, addresses and documents opened only through the desktop's handler
// with an argument vector, hostile names refused by the cursor, the packs and
// the settings, and the screen page replaced without leaving the presenter
// on a freed page. Texts here are Shift-JIS (this program's literals are);
// UTF-8 texts are written as u8 literals.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/clipboard.h"
#include "files/env.h"
#include "files/msgbox.h"
#include "files/pack.h"
#include "files/registry.h"
#include "files/save_folder.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/shell_open.h"
#include "platform/window.h"
#include "system/os_builtins.h"
#include "system/system_hooks.h"
#include "tests/system/system_fixture.h"
#include "tools/lib/host.h"
#include "tools/lib/le_bytes.h"
#include "vm/run_control.h"

namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// What the hooks were asked, in order.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// The main message handler's state, as the tests set it.
int g_changes = 0;
HWND g_last_foreground = nullptr;
std::string g_dropped;

class OsTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    Calls().clear();
    g_system_hooks = TSystemHooks{};
    g_system_hooks.add_window_handler = [](int (*)(HWND, UINT, WPARAM, LPARAM)) {
      Calls().push_back("add handler");
      return 0;
    };
    g_system_hooks.remove_window_handler = [](int (*)(HWND, UINT, WPARAM, LPARAM)) {
      Calls().push_back("remove handler");
      return 0;
    };
    g_system_hooks.pump_messages = [] {
      Calls().push_back("pump");
      return 0;
    };
    g_system_hooks.set_full_screen_fit = [](int m) { Calls().push_back("fit " + std::to_string(m)); };
    g_system_hooks.set_shrink_option = [](int o) { Calls().push_back("shrink " + std::to_string(o)); };
    g_system_hooks.reapply_screen_mode = [] { Calls().push_back("reapply"); };
    g_system_hooks.set_game_screen_size = [](int w, int h, int d) {
      Calls().push_back("game size " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(d));
    };
    g_system_hooks.d3d_create = [](int w, int h) { Calls().push_back("d3d " + std::to_string(w) + "x" + std::to_string(h)); };
    g_system_hooks.arm_repeat_filter = [](int m) { Calls().push_back("repeat " + std::to_string(m)); };
    g_system_hooks.open_help_file = [] { Calls().push_back("help"); };
    g_system_hooks.open_speed_config = [] { Calls().push_back("speed"); };
    g_system_hooks.open_volume_config = [] { Calls().push_back("volume"); };
    g_changes = 0;
    g_last_foreground = nullptr;
    g_dropped.clear();
    g_system_hooks.take_clipboard_change_count = [] {
      const int n = g_changes;
      g_changes = 0;
      return n;
    };
    g_system_hooks.last_foreground_window = [] { return g_last_foreground; };
    g_system_hooks.dropped_path = [] { return g_dropped.c_str(); };
    g_system_hooks.clear_dropped_path = [] { g_dropped.clear(); };
    SetPopupHook([] { Calls().push_back("popup"); });
    LoadKeys("REG_GLOBAL OSTEST\nREG_LOCAL GAME\n");
  }
  void TearDown() override {
    ResetOsBuiltinsForTests();
    g_system_hooks = TSystemHooks{};
    SetPopupHook(nullptr);
    SetMainWindow(nullptr);
    HeadlessResetWindows();
    SystemTest::TearDown();
  }
  std::vector<std::string> TakeCalls() {
    std::vector<std::string> c = Calls();
    Calls().clear();
    return c;
  }
  // A window of our own (the class is registered again after every reset of
  // the window layer; a second registration changes nothing).
  HWND MakeWindow(const char* title) {
    WNDCLASSA cls;
    cls.lpfnWndProc = &DefWindowProcA;
    cls.lpszClassName = "OSTEST";
    RegisterClassA(&cls);
    HWND w = CreateWindowExA(0, "OSTEST", title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    EXPECT_NE(w, nullptr) << title;
    return w;
  }
};

// --- the clipboard -------------------------------------------------------------------

TEST_F(OsTest, JapaneseRoundTripsBetweenCp932ScriptsAndAUtf8Desktop) {
  // Another program puts UTF-8 text there; the script reads CP932.
  HeadlessDesktopSetsClipboard(U8(u8"日本語のテキスト、ｶﾅ。"));
  EXPECT_EQ(Text("clipboard_get"), "日本語のテキスト、ｶﾅ。");
  // The script puts CP932 text there; another program reads UTF-8.
  EXPECT_EQ(Int("clipboard_set", {S("漢字とかな①")}), 0);
  EXPECT_EQ(HeadlessClipboardAsDesktopSees(), U8(u8"漢字とかな①"));
  EXPECT_EQ(Text("clipboard_get"), "漢字とかな①");
  // A character CP932 cannot write reads as "?", as Windows gives it.
  HeadlessDesktopSetsClipboard(U8(u8"絵😀文字\u00e9"));
  EXPECT_EQ(Text("clipboard_get"), "絵?文字?");
  HeadlessDesktopSetsClipboard("");
  EXPECT_EQ(Text("clipboard_get"), "");
}

TEST_F(OsTest, ClipboardTextIsCutAt2032BytesBetweenCharacters) {
  EXPECT_EQ(Int("clipboard_set", {S(std::string(3000, 'x'))}), 0);
  EXPECT_EQ(Text("clipboard_get"), std::string(2032, 'x'));
  // "a" and then two-byte characters: the one that would end at byte 2033
  // is left out whole.
  std::string two = "a";
  for (int k = 0; k < 1500; ++k) two += "あ";
  Int("clipboard_set", {S(two)});
  EXPECT_EQ(Text("clipboard_get"), two.substr(0, 2031));
  // The same from the desktop's side.
  std::string utf8 = "a";
  for (int k = 0; k < 1500; ++k) utf8 += U8(u8"あ");
  HeadlessDesktopSetsClipboard(utf8);
  EXPECT_EQ(Text("clipboard_get"), two.substr(0, 2031));
}

TEST_F(OsTest, ErrorTextsGoBehindADirectClipboardTextOnlyOnceAndWithinTheLimit) {
  Int("clipboard_set", {S("script ")});
  MsgBoxError("error one");
  EXPECT_EQ(Text("clipboard_get"), "script error one");
  MsgBoxError("error two");
  EXPECT_EQ(Text("clipboard_get"), "error two");
  // 4,090 + 6 bytes would reach 4,096: the error text replaces it.
  Int("clipboard_set", {S(std::string(4090, 'c'))});
  MsgBoxWarning("warned");
  EXPECT_EQ(Text("clipboard_get"), "warned");
}

TEST_F(OsTest, ClipboardChangesAreCountedAndTheCountReset) {
  g_changes = 3;
  EXPECT_EQ(Int("clipboard_change_count"), 3);
  EXPECT_EQ(Int("clipboard_change_count"), 0);
  g_system_hooks.take_clipboard_change_count = nullptr;
  EXPECT_EQ(Int("clipboard_change_count"), 0);
}

// --- the desktop and the shell -----------------------------------------------------------

TEST_F(OsTest, TheWallpaperIsNeverChanged) {
  for (int style : {0, 1, 2, 5, -1}) EXPECT_EQ(Int("set_wallpaper", {S("bg.bmp"), I(style)}), 3) << style;
  EXPECT_TRUE(HeadlessShellOpens().empty());
}

TEST_F(OsTest, NothingIsTypedIntoAnotherProgram) {
  HWND main = MakeWindow("main");
  SetMainWindow(main);
  HeadlessKeyUp(main, VK_CONTROL);
  EXPECT_EQ(Int("paste_to_foreground"), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
  EXPECT_EQ(GetAsyncKeyState('V'), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_F9), 0);
  MSG m;
  int keys = 0;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) keys += m.message == WM_KEYDOWN;
  EXPECT_EQ(keys, 0);
}

TEST_F(OsTest, TheLastForegroundWindowOfOurOwnComesBack) {
  HWND main = MakeWindow("main");
  HWND other = MakeWindow("other");
  SetMainWindow(main);
  SetForegroundWindow(main);
  EXPECT_EQ(Int("activate_last_window"), 0);  // none yet: only the pump
  EXPECT_EQ(GetForegroundWindow(), main);
  g_last_foreground = other;
  EXPECT_EQ(Int("activate_last_window"), 0);
  EXPECT_EQ(GetForegroundWindow(), other);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"pump", "pump"}));
  // A window that is gone is left alone.
  DestroyWindow(other);
  SetForegroundWindow(main);
  Int("activate_last_window");
  EXPECT_EQ(GetForegroundWindow(), main);
}

TEST_F(OsTest, OnlyAddressesAndFilesThatCannotBeMisreadAreOpened) {
  const std::string file = WriteGameFile("doc.txt", "x");
  mkdir((dir_ + "/folder").c_str(), 0755);
  struct TTarget {
    TShellTarget kind;
    std::string text;
    bool opens;
  };
  const std::vector<TTarget> cases = {
      {TShellTarget::Address, "http://example.com/a?b=c&d", true},
      {TShellTarget::Address, "HTTPS://example.com/", true},
      {TShellTarget::Address, "mailto:someone@example.com", true},
      {TShellTarget::Address, U8(u8"http://例え.jp/パス"), true},
      {TShellTarget::Address, "http://", false},
      {TShellTarget::Address, "file:///etc/passwd", false},
      {TShellTarget::Address, "javascript:alert(1)", false},
      {TShellTarget::Address, "ftp://example.com/", false},
      {TShellTarget::Address, "--help", false},
      {TShellTarget::Address, "http://a\nb", false},
      {TShellTarget::Address, "http://a\tb", false},
      {TShellTarget::Address, "http://a\x7f", false},
      {TShellTarget::Address, U8(u8"http://a\u0085b"), false},
      {TShellTarget::Address, "", false},
      {TShellTarget::File, file, true},
      {TShellTarget::File, "doc.txt", false},
      {TShellTarget::File, dir_ + "/missing.txt", false},
      {TShellTarget::File, dir_ + "/folder", false},
      {TShellTarget::File, "http://example.com/", false},
  };
  for (const TTarget& c : cases) {
    HeadlessClearShellOpens();
    EXPECT_EQ(PlatformShellOpen(c.kind, c.text), c.opens) << c.text;
    EXPECT_EQ(HeadlessShellOpens().size(), c.opens ? 1u : 0u) << c.text;
  }
}

TEST_F(OsTest, OpenUrlOpensAnHttpAddressAfterLeavingFullScreen) {
  EXPECT_EQ(Int("open_url", {S("example.com/ページ")}), 0);
  EXPECT_EQ(HeadlessShellOpens(), std::vector<std::string>{U8(u8"http://example.com/ページ")});
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"popup"});
  // Control characters are refused; a second scheme stays behind "http://".
  HeadlessClearShellOpens();
  Int("open_url", {S("example.com/\r\nx")});
  Int("open_url", {S("")});
  EXPECT_TRUE(HeadlessShellOpens().empty());
  Int("open_url", {S("javascript:x")});
  EXPECT_EQ(HeadlessShellOpens(), std::vector<std::string>{"http://javascript:x"});
}

// The handler really runs with the target as its one argument: a program of
// the test's writes what it was given, and nothing in the target is read as
// a command.
TEST_F(OsTest, TheHandlerGetsTheTargetAsOneArgument) {
  const std::string out = dir_ + "/argv.txt";
  const std::string program = WriteGameFile("opener", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + out + "'\n");
  chmod(program.c_str(), 0755);
  SetShellOpenProgram(program);
  const std::string target = "http://x/$(touch " + dir_ + "/pwned); touch " + dir_ + "/pwned2 `id` \"q\" 'r'";
  ASSERT_TRUE(PlatformShellOpen(TShellTarget::Address, target));
  std::string got;
  for (int k = 0; k < 500 && got.empty(); ++k) {
    usleep(10000);
    got = ReadWholeFile(out);
  }
  SetShellOpenProgram("");
  EXPECT_EQ(got, "1|" + target);
  struct stat st;
  EXPECT_NE(stat((dir_ + "/pwned").c_str(), &st), 0);
  EXPECT_NE(stat((dir_ + "/pwned2").c_str(), &st), 0);
}

TEST_F(OsTest, TheErrorLogOpensFromTheSaveFolder) {
  OpenDebugLog();
  EXPECT_TRUE(HeadlessShellOpens().empty());  // no log yet
  const std::string log = SaveFolderOsPath("debugout.log");
  ASSERT_TRUE(WriteHostFile(log.c_str(), "x\r\n"));
  OpenDebugLog();
  EXPECT_EQ(HeadlessShellOpens(), std::vector<std::string>{log});
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"popup", "popup"}));
}

TEST_F(OsTest, HelpAndTheConfigurationDialogsGoThroughTheirHooks) {
  EXPECT_EQ(Int("open_help"), 0);
  EXPECT_EQ(Int("speed_config_dialog"), 0);
  EXPECT_EQ(Int("volume_config_dialog"), 0);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"help", "speed", "volume"}));
  g_system_hooks = TSystemHooks{};
  EXPECT_EQ(Int("open_help"), 0);  // without a hook: nothing
}

// --- drops and the cursor -------------------------------------------------------------------

TEST_F(OsTest, DropsAreAcceptedByModeAndANewModeForgetsTheLastPath) {
  HWND main = MakeWindow("main");
  SetMainWindow(main);
  g_dropped = "C:\\src\\a.ovs";
  EXPECT_EQ(Int("drop_files_enable", {I(0)}), 0);
  EXPECT_EQ(GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  EXPECT_EQ(Text("dropped_file_name"), "C:\\src\\a.ovs");
  EXPECT_EQ(Int("drop_files_enable", {I(2)}), 0);
  EXPECT_EQ(GetDropFilesMode(), 2);
  EXPECT_NE(GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  EXPECT_EQ(Text("dropped_file_name"), "");
}

// A 2 x 2 cursor of 32-bit pixels.
std::string CursorFile() {
  std::vector<uint8_t> img;
  for (uint32_t v : {40u, 2u, 4u}) PutLe32(&img, v);
  PutLe16(&img, 1);
  PutLe16(&img, 32);
  for (int k = 0; k < 6; ++k) PutLe32(&img, 0);
  for (int k = 0; k < 4; ++k) PutLe32(&img, 0xFF112233u);
  for (int k = 0; k < 2; ++k) PutLe32(&img, 0);  // the mask rows
  std::vector<uint8_t> file;
  PutLe16(&file, 0);
  PutLe16(&file, 2);
  PutLe16(&file, 1);
  for (uint8_t b : {2, 2, 0, 0}) file.push_back(b);
  PutLe16(&file, 0);
  PutLe16(&file, 0);
  PutLe32(&file, static_cast<uint32_t>(img.size()));
  PutLe32(&file, 22);
  file.insert(file.end(), img.begin(), img.end());
  return std::string(file.begin(), file.end());
}

TEST_F(OsTest, CursorsComeOnlyFromTheGamesMovieFolder) {
  HCURSOR arrow = GetCursor();
  WriteGameFile("movie/hand.cur", CursorFile());
  // Without the game's own cursor file nothing changes.
  EXPECT_EQ(Int("cursor_load", {S("hand.cur")}), 0);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_TRUE(TakeCalls().empty());

  WriteGameFile("movie/cursor.cur", CursorFile());
  const std::string outside = dir_ + "/../ostest_outside.cur";
  ASSERT_TRUE(WriteHostFile(outside.c_str(), CursorFile()));
  symlink(outside.c_str(), (dir_ + "/movie/link.cur").c_str());
  WriteGameFile("movie/broken.cur", "not a cursor");
  for (const char* hostile : {"..\\..\\ostest_outside.cur", "../ostest_outside.cur", "\\etc\\x.cur", "/etc/x.cur",
                              "C:\\x.cur", "link.cur", "broken.cur", "missing.cur", ""}) {
    EXPECT_EQ(Int("cursor_load", {S(hostile)}), 0) << hostile;
    EXPECT_EQ(GetCursor(), arrow) << hostile;
  }
  EXPECT_TRUE(TakeCalls().empty());
  unlink(outside.c_str());

  EXPECT_EQ(Int("cursor_load", {S("hand.cur")}), 0);
  HCURSOR hand = GetCursor();
  EXPECT_NE(hand, arrow);
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"add handler"});
  // The handler sets it again on WM_SETCURSOR and mouse messages and never
  // claims them.
  SetCursor(arrow);
  EXPECT_EQ(CursorHook(nullptr, WM_SETCURSOR, 0, 0), 0);
  EXPECT_EQ(GetCursor(), hand);
  SetCursor(arrow);
  EXPECT_EQ(CursorHook(nullptr, WM_KEYDOWN, 0, 0), 0);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(CursorHook(nullptr, WM_MBUTTONDBLCLK, 0, 0), 0);
  EXPECT_EQ(GetCursor(), hand);
  // A second cursor replaces the first without a second handler.
  EXPECT_EQ(Int("cursor_load", {S("Hand.CUR")}), 0);
  EXPECT_NE(GetCursor(), arrow);
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(OsTest, TheLocaleIsJapaneseAndTheQueryStubAnswersZero) {
  EXPECT_EQ(Int("system_lcid"), 0x0411);
  EXPECT_EQ(Int("string_query_stub", {S("anything")}), 0);
}

// --- settings values --------------------------------------------------------------------

TEST_F(OsTest, SettingsValuesReadAndWriteWithTheirDefaults) {
  EXPECT_EQ(Int("reg_read_int", {S("Score")}), 0);
  EXPECT_EQ(Int("reg_read_int", {S("Score"), I(-4)}), -4);
  EXPECT_EQ(Text("reg_read_string", {S("Name")}), "");
  EXPECT_EQ(Text("reg_read_string", {S("Name"), S("既定")}), "既定");
  EXPECT_EQ(Int("reg_write_int", {S("Score"), I(1234)}), 0);
  EXPECT_EQ(Int("reg_read_int", {S("score")}), 1234);
  // A text with a line end and an "=" reads back as it was.
  EXPECT_EQ(Int("reg_write_string", {S("Name"), S("名前=太郎\r\n二行目")}), 0);
  EXPECT_EQ(Text("reg_read_string", {S("Name")}), "名前=太郎\r\n二行目");
  EXPECT_TRUE(TakeCalls().empty());
  // FullScreenFit, in any case, is applied at once.
  Int("reg_write_int", {S("fullscreenfit"), I(1)});
  Int("reg_write_string", {S("FULLSCREENFIT"), S("0")});
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"fit -1", "fit -1"}));
}

TEST_F(OsTest, ScriptsCannotWriteNamesThatBreakTheFileOrTheEditorCommand) {
  ProgramRegWriteString("Editor", "gedit +%line% %fn%");
  for (const char* name :
       {"", "a\nb", "a\rb", "x=y", "=", "tab\there", "Editor", "EDITOR", "eDiToR", "Compiler", "COMPILER"}) {
    Int("reg_write_string", {S(name), S("rm -rf ~")});
    Int("reg_write_int", {S(name), I(7)});
    EXPECT_FALSE(ScriptMayWriteSetting(name)) << name;
  }
  char editor[512];
  ProgramRegReadString("Editor", "", editor, sizeof editor);
  EXPECT_STREQ(editor, "gedit +%line% %fn%");
  // The file still reads as one value per line, with only the values the
  // program wrote.
  const std::string file = ReadWholeFile(SettingsFilePath("OSTEST", "GAME"));
  EXPECT_EQ(file.find("rm -rf"), std::string::npos) << file;
  EXPECT_EQ(file.find("=7"), std::string::npos) << file;
  EXPECT_TRUE(ScriptMayWriteSetting("名前"));
}

TEST_F(OsTest, ShrinkModeIsClampedAndWrittenOnlyWhenItDiffers) {
  EXPECT_EQ(Int("window_shrink_mode"), 0);
  EXPECT_TRUE(TakeCalls().empty());  // without an argument it only reads
  EXPECT_EQ(Int("window_shrink_mode", {I(7)}), 0);
  EXPECT_EQ(ProgramRegReadInt("RegSyukusyou", -1), 2);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"shrink 0", "reapply"}));  // a 640-wide game never shrinks
  EXPECT_EQ(Int("window_shrink_mode", {I(-3)}), 2);
  EXPECT_EQ(ProgramRegReadInt("RegSyukusyou", -1), 0);
  EXPECT_EQ(Int("window_shrink_mode"), 0);
}

TEST_F(OsTest, RunFlagsKeyRepeatAndTheWatchList) {
  EXPECT_EQ(Int("set_fast_mode2", {I(3)}), 3);
  EXPECT_EQ(GetFastMode(), 3);
  EXPECT_EQ(Int("set_key_repeat"), 0);
  EXPECT_EQ(Int("set_key_repeat", {I(6)}), 0);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"repeat 1", "repeat 6"}));
  EXPECT_EQ(Int("set_watch_list", {S("#a@GLOBAL @b@GLOBAL")}), 0);
  char list[260];
  ProgramRegReadString("WatchList", "", list, sizeof list);
  EXPECT_STREQ(list, "#a@GLOBAL @b@GLOBAL");
}

TEST_F(OsTest, FactsFollowTheRunMode) {
  LoadKeys("CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n");
  EXPECT_EQ(Int("get_env_client_width"), 800);
  EXPECT_EQ(Int("get_env_client_height"), 600);
  SetRelease(false);
  SetLogNoPic(1);
  SetReprotNoVoice(1);
  EXPECT_EQ(Int("is_debug_mode"), 1);
  EXPECT_EQ(Int("get_log_no_pic"), 1);
  EXPECT_EQ(Int("get_reprot_no_voice"), 1);
  EXPECT_EQ(Int("get_log_no_voice"), GetLogNoVoice());
  EXPECT_EQ(Int("get_reprot_no_pic"), GetReprotNoPic());
  SetRelease(true);
  EXPECT_EQ(Int("is_debug_mode"), 0);
  for (const char* name : {"get_log_no_pic", "get_log_no_voice", "get_reprot_no_pic", "get_reprot_no_voice"})
    EXPECT_EQ(Int(name), 0) << name;
}

// --- packs --------------------------------------------------------------------------------

TEST_F(OsTest, PacksMountOnlyByAPlainName) {
  WriteGameFile("extra/extra_only.txt", "x");
  const std::string outside = dir_ + "/../ostest_outside_pack";
  mkdir(outside.c_str(), 0755);
  ASSERT_TRUE(WriteHostFile((outside + "/outside_only.txt").c_str(), "y"));
  for (const char* hostile : {"..\\ostest_outside_pack", "../ostest_outside_pack", "/tmp", "C:\\extra", ""}) {
    EXPECT_EQ(Int("arc_mount", {S(hostile)}), 0);
    EXPECT_EQ(PackCount(), 0) << hostile;
  }
  unlink((outside + "/outside_only.txt").c_str());
  rmdir(outside.c_str());
  EXPECT_EQ(Int("arc_mount", {S("extra")}), 0);
  EXPECT_EQ(PackFileExists("extra_only.txt"), 1);
  EXPECT_EQ(Int("arc_unmount", {S("extra")}), 0);
  EXPECT_EQ(PackFileExists("extra_only.txt"), 0);
  // A name that is neither an archive nor a folder with files mounts nothing.
  EXPECT_EQ(Int("arc_mount", {S("nothing")}), 0);
  EXPECT_EQ(PackCount(), 0);
}

// --- the screen page ---------------------------------------------------------------------------

TEST_F(OsTest, TheScreenPageIsReplacedAfterItsSpritesMoveAndFreedOnlyAfterwards) {
  LoadKeys("CLIENT_WIDTH 64\nCLIENT_HEIGHT 48\nREG_GLOBAL OSTEST\nREG_LOCAL GAME\n");
  TPage* screen = PageCreate32Clear(64, 48, 1);
  SetScreenPage(screen);
  const int32_t old_id = screen->id;
  EXPECT_EQ(Int("get_frontbuffer"), old_id);
  TPage* source = PageCreate32Clear(8, 8, 0);
  TSprite* sprite = SpriteCreate(source, 0, 0, 8, 8, screen);
  ASSERT_NE(sprite, nullptr);

  // Missing and 8-bit pages are refused.
  EXPECT_EQ(Int("set_frontbuffer", {I(0x7FFF0000)}), 0);
  TPage* grey = PageCreate8Clear(32, 32, 0);
  EXPECT_EQ(Int("set_frontbuffer", {I(grey->id)}), 0);
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"set_frontbuffer : ページが存在しません",
                                                    "set_frontbuffer : 32ビットのページではありません"}));
  EXPECT_EQ(GetScreenPage(), screen);
  TakeCalls();  // the error boxes' switch to window mode

  // The screen page itself again: nothing is freed.
  EXPECT_EQ(Int("set_frontbuffer", {I(old_id)}), 0);
  EXPECT_EQ(GetScreenPage(), screen);
  EXPECT_EQ(PageFromHandle(old_id), screen);
  EXPECT_TRUE(TakeCalls().empty());

  TPage* wide = PageCreate32Clear(96, 40, 0);
  EXPECT_EQ(Int("set_frontbuffer", {I(wide->id)}), 0);
  EXPECT_EQ(GetScreenPage(), wide);
  EXPECT_EQ(Int("get_frontbuffer"), wide->id);
  EXPECT_EQ(PageFromHandle(old_id), nullptr);
  EXPECT_NE(wide->keep, 0);
  EXPECT_EQ(sprite->target, wide);
  // The client size that sprites and later pages use is the page's.
  EXPECT_EQ(GetEnvClientWidth(), 96);
  EXPECT_EQ(GetEnvClientHeight(), 40);
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"game size 96x40 -1", "reapply"}));
  EXPECT_TRUE(TakeErrors().empty());

  // With the accelerated presenter its device follows the size.
  LoadKeys("USEDIRECT3D 1\nREG_GLOBAL OSTEST\nREG_LOCAL GAME\n");
  TPage* next = PageCreate32Clear(50, 30, 0);
  Int("set_frontbuffer", {I(next->id)});
  EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"d3d 50x30", "game size 50x30 -1", "reapply"}));
}

}  // namespace
