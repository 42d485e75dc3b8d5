// The program's own handler, headless: every menu command and function key
// sent to the main window as a message has its effect or asks for its system
// command; the handler's window messages, the menu state, the help file and
// the menus the key file's keys change.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/env.h"
#include "files/registry.h"
#include "files/save_folder.h"
#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/dialog.h"
#include "platform/exit.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/shell_open.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "save/save_file.h"
#include "save/system_command.h"
#include "shell/input.h"
#include "shell/main_window.h"
#include "shell/menu_commands.h"
#include "shell/startup.h"
#include "vm/run_control.h"

namespace {

std::vector<std::string> g_calls;
int g_full_screen = 0;
int g_status_bar_sizes = 0;
std::vector<WPARAM> g_keys_seen;

void Note(const std::string& what) { g_calls.push_back(what); }

int KeyRecorder(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_KEYDOWN) g_keys_seen.push_back(wp);
  return 0;
}

TMenuCommandHooks RecordingHooks() {
  TMenuCommandHooks h;
  h.is_full_screen = [] { return g_full_screen; };
  h.switch_screen_mode = [](int full) { Note("screen " + std::to_string(full)); };
  h.open_speed_config = [] { Note("speed"); };
  h.open_volume_config = [] { Note("volume"); };
  h.open_select_font = [] { Note("font"); };
  h.open_voice_setup = [] { Note("voices"); };
  h.open_extra_setup = [] { Note("extra"); };
  h.open_screen_option = [] { Note("screen options"); };
  h.trace_copy_to_clipboard = [] { Note("trace"); };
  h.open_editor_at_remembered_line = [] { Note("editor"); };
  h.title_show_current_line = [] { Note("title line"); };
  h.compile_dropped_file = [] {
    Note("compile");
    return 0;
  };
  h.set_source_folder = [](const char* path) { Note(std::string("source ") + path); };
  h.status_bar_size = [](WPARAM, LPARAM) { ++g_status_bar_sizes; };
  h.stop_movie = [] { Note("stop movie"); };
  h.open_debug_log = [] { Note("debug log"); };
  h.drop_files_mode = [] { return 2; };
  return h;
}

class MenuCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("ovrani_menu_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    ClockUseVirtual(5000);
    SettingsSetRoot((dir_ / "config").string());
    FreeEnvEntries();
    ResetEnvForTest();
    SetEnvFileOpener(EnvOpenAsPath);
    HeadlessResetWindows();
    ResetMainWindowState();
    ResetMenuCommandState();
    ResetRunControlForTests();
    ResetSystemCommands();
    HeadlessClearBoxes();
    HeadlessClearDialogs();
    HeadlessClearMenuLoops();
    HeadlessClearShellOpens();
    saved_folder_ = GetSaveFolderCurrent();
    SetSaveFolderCurrent(dir_.string());
    SaveState() = TSaveState{};
    g_calls.clear();
    g_keys_seen.clear();
    g_full_screen = 0;
  }
  void TearDown() override {
    // A menu kept aside (CHUABLEMENU) is not the window's: it goes by hand.
    HMENU kept = GetMainMenu();
    if (kept && IsMenu(kept) && (!w || GetMenu(w) != kept)) DestroyMenu(kept);
    HeadlessResetWindows();
    ResetMainWindowState();
    ResetMenuCommandState();
    FreeEnvEntries();
    ResetEnvForTest();
    SetEnvFileOpener(nullptr);  // back to the packs, for the runs after this test
    SetSaveFolderCurrent(saved_folder_);
    SaveState() = TSaveState{};
    SettingsSetRoot("");
    ClockUseReal();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Loads the key file, makes the main window with its menu and the handler
  // first in the chain, as start-up does.
  void Start(const std::string& keys, bool release = false) {
    std::string path = (dir_ / "ovrani.env").string();
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(keys.c_str(), f);
    fclose(f);
    LoadEnvFile(path.c_str());
    SetReleaseMode(release ? 2 : 0);
    RegisterResources();
    SetMenuCommandHooks(RecordingHooks());
    RegisterMainWindowClass(GetMainMenuName());
    AddWindowHandler(&MainMessageHandler);
    AddWindowHandler(&KeyRecorder);
    w = CreateMainWindow("t", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 10, 10, 646, 505);
    ASSERT_NE(w, nullptr);
    DragAcceptFiles(w, 1);
    ReadMenuKeys();
    if (GetEnvChuableMenu()) KeepMainMenuAside();
    ShowWindow(w, SW_SHOW);
    Drain();
  }
  void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        quit_ = true;
        continue;
      }
      DispatchMessageA(&m);
    }
  }
  // Sends the command, lets what it posted through, and answers what asked
  // for a system command (0 none).
  int Command(UINT id) {
    ResetSystemCommands();
    SendMessageA(w, WM_COMMAND, id, 0);
    Drain();
    return GetPendingSystemCommand();
  }
  int Key(int vk) {
    ResetSystemCommands();
    HeadlessKeyDown(w, vk);
    HeadlessKeyUp(w, vk);
    Drain();
    return GetPendingSystemCommand();
  }
  std::string LastBox() const {
    return HeadlessBoxes().empty() ? std::string() : SjisToUtf8(HeadlessBoxes().back().text);
  }
  std::filesystem::path dir_;
  std::string saved_folder_;
  HWND w = nullptr;
  bool quit_ = false;
};

// One row per command: what the id does, read back from the hooks, the run
// control, the settings and the system command asked for.
TEST_F(MenuCommands, EveryMenuCommandHasItsEffect) {
  Start("NOCONFIG 1\nJOYUSE 2\n");
  struct TCase {
    UINT id;
    int command;            // system command asked for
    std::string call;       // hook called ("" none)
    std::function<bool()> then = nullptr;
  };
  const std::vector<TCase> cases = {
      {40002, 0, "screen 1"},
      {40003, 0, "screen 0"},
      {40005, 0, "speed"},
      {40006, 0, "volume"},
      {40035, 0, "font"},
      {40038, 0, "voices"},
      {40050, 0, "extra"},
      {40037, 0, "debug log"},
      {40008, 0, "", [] { return g_run.skip_all == 1 && g_run.auto_flag == 0; }},
      {40013, 0, "", [] { return g_run.skip_read == 1 && g_run.skip_all == 0; }},
      {40014, 0, "", [] { return g_run.auto_flag == 1 && g_run.skip_read == 0; }},
      {40009, 3, ""},
      {40010, 1, ""},
      {40011, 4, ""},
      {40012, 2, ""},
      {40030, 99, ""},
      {40042, 98, ""},
      {40045, 6, ""},
      {40046, 5, ""},
      {40047, 97, ""},
      {40048, 96, ""},
      {40018, 0, "", [] { return GetNanido() == 0; }},
      {40022, 0, "", [] { return GetNanido() == 4; }},
      {40020, 0, "", [] { return GetNanido() == 2; }},
      {40023, 0, "", [] { return GetGameSpeed() == 0; }},
      {40026, 0, "", [] { return GetGameSpeed() == 3; }},
      {40040, 0, "", [] { return RegTableInt("MoviePlayMethod") == 0; }},
      {40052, 0, "", [] { return RegTableInt("MoviePlayMethod") == 1; }},
      {40053, 0, "", [] { return RegTableInt("MoviePlayMethod") == 2; }},
      {40039, 0, "", [] { return GetJoyUse() == 2; }},  // on with the key file's device mode
      {40039, 0, "", [] { return GetJoyUse() == 0; }},  // and off again
      {40029, 0, "", [] { return GetTopmostFlag() == 1; }},
      {40029, 0, "", [] { return GetTopmostFlag() == 0; }},
      {40099, 0, ""},  // no such command
  };
  for (const TCase& c : cases) {
    g_calls.clear();
    EXPECT_EQ(Command(c.id), c.command) << c.id;
    if (c.call.empty()) {
      EXPECT_TRUE(g_calls.empty()) << c.id;
    } else {
      EXPECT_EQ(g_calls, (std::vector<std::string>{c.call})) << c.id;
    }
    if (c.then) {
      EXPECT_TRUE(c.then()) << c.id;
    }
  }
  // Screen options, then the topmost flag applied again.
  SetTopmostFlag(1);
  g_calls.clear();
  Command(40034);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"screen options"}));
  // Loading again while the last command was the load screen asks nothing.
  ResetSystemCommands();
  RequestSystemCommand(1);
  // (The frame loop runs it; the last command is then 1.)
  SaveState().snapshot_taken = 0;
  RunSystemCommand();
  EXPECT_EQ(GetLastSystemCommand(), 1);
  SendMessageA(w, WM_COMMAND, 40010, 0);
  EXPECT_EQ(GetPendingSystemCommand(), 0);
}

TEST_F(MenuCommands, WideModeTogglesItsValueAndCheckMark) {
  Start("WIDEMODEMENU 1\n");
  EXPECT_EQ(Command(40049), 94);
  EXPECT_EQ(RegTableInt("WideMode"), 1);
  EXPECT_TRUE(MenuFindItem(GetMainMenu(), 40049)->checked);
  EXPECT_EQ(Command(40049), 94);
  EXPECT_EQ(RegTableInt("WideMode"), 0);
  EXPECT_FALSE(MenuFindItem(GetMainMenu(), 40049)->checked);
}

TEST_F(MenuCommands, PageUpIsSynthesisedForTheBacklog) {
  Start("");
  g_keys_seen.clear();
  Command(40015);
  EXPECT_EQ(g_keys_seen, (std::vector<WPARAM>{static_cast<WPARAM>(VK_PRIOR)}));
  EXPECT_FALSE(GetAsyncKeyState(VK_PRIOR) < 0);  // released again
}

TEST_F(MenuCommands, TheAboutAndSupportBoxesOpenByMode) {
  Start("");
  HeadlessQueueDialogActions({DialogUserClick(IDOK, "ABOUTDIALOG_DEBUG")});
  Command(40004);
  ASSERT_EQ(HeadlessDialogs().size(), 1u);
  EXPECT_EQ(HeadlessDialogs()[0].template_name, "ABOUTDIALOG_DEBUG");
  EXPECT_EQ(HeadlessDialogs()[0].result, IDOK);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"title line"}));
  Command(40041);
  EXPECT_EQ(HeadlessDialogs().back().template_name, "USERSUPPORT");
  EXPECT_EQ(HeadlessDialogs().back().result, IDCANCEL);  // nobody answered
}

TEST_F(MenuCommands, ReleaseModeShowsTheReleaseAboutBoxAndHasNoErrorLog) {
  Start("", true);
  Command(40004);
  ASSERT_EQ(HeadlessDialogs().size(), 1u);
  EXPECT_EQ(HeadlessDialogs()[0].template_name, "ABOUTDIALOG");
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(MenuFindItem(GetMainMenu(), 40037), nullptr);
}

TEST_F(MenuCommands, ClosingByMenuCloseBoxOrAltF4AllAskOnce) {
  Start("");
  for (int way = 0; way < 3; ++way) {
    HeadlessClearBoxes();
    HeadlessQueueBoxAnswers({IDNO});
    if (way == 0) SendMessageA(w, WM_COMMAND, 40001, 0);
    if (way == 1) HeadlessCloseBox(w);
    if (way == 2) {
      HeadlessKeyDown(w, VK_MENU);
      HeadlessKeyDown(w, VK_F4);
      HeadlessKeyUp(w, VK_F4);
      HeadlessKeyUp(w, VK_MENU);
    }
    Drain();
    ASSERT_EQ(HeadlessBoxes().size(), 1u) << way;
    EXPECT_EQ(LastBox(), "終了してよろしいですか？") << way;
    EXPECT_TRUE(IsWindow(w)) << way;  // never destroyed by the default processing
  }
  // With GUIEXITDLG the script's close screen is asked for instead.
  FreeEnvEntries();
  ResetEnvForTest();
}

TEST_F(MenuCommands, CloseGoesToTheScriptWithGuiExitDialog) {
  Start("GUIEXITDLG 1\n");
  HeadlessCloseBox(w);
  ResetSystemCommands();
  Drain();
  EXPECT_EQ(GetPendingSystemCommand(), 95);
  EXPECT_TRUE(HeadlessBoxes().empty());
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(MenuCommands, ReturnToTitleAsksFirst) {
  Start("");
  HeadlessQueueBoxAnswers({IDYES});
  Command(40017);
  EXPECT_EQ(LastBox(), "タイトルに戻ります。よろしいですか？");
  EXPECT_EQ(g_run.return_to_title, 1);
}

TEST_F(MenuCommands, FunctionKeysAndTheirRemapping) {
  struct TCase {
    const char* keys;
    int vk;
    int command;
    std::string call;
  };
  SaveState().snapshot_taken = 1;
  SaveState().save_menu_enabled = 1;
  const TCase cases[] = {
      {"", 'C', 0, "trace"},
      {"", VK_F2, 3, ""},
      {"", VK_F3, 1, ""},
      {"", VK_F9, 0, ""},  // no configuration screen without NOCONFIG
      {"NOCONFIG 1\n", VK_F9, 99, ""},
      {"", VK_F11, 0, "editor"},  // development mode: the editor at the line
      {"", VK_F12, 98, ""},
      {"", VK_F4, 0, ""},          // the screen-mode handler's key
      {"", VK_F10, 0, ""},
      // RIVMENU: F1 is the help screen, F3 the configuration screen (with
      // NOCONFIG), F4 saves, F5 loads, F9 goes back to the previous choice,
      // F10 and F12 do nothing.
      {"RIVMENU 1\n", VK_F1, 98, ""},
      {"RIVMENU 1\n", VK_F3, 0, ""},
      {"RIVMENU 1\nNOCONFIG 1\n", VK_F3, 99, ""},
      {"RIVMENU 1\n", VK_F4, 3, ""},
      {"RIVMENU 1\n", VK_F5, 1, ""},
      {"RIVMENU 1\n", VK_F9, 97, ""},
      {"RIVMENU 1\n", VK_F10, 0, ""},
      {"RIVMENU 1\n", VK_F12, 0, ""},
      {"RIVMENU 1\n", VK_F2, 0, ""},
  };
  for (const TCase& c : cases) {
    TearDown();
    SetUp();
    SaveState().snapshot_taken = 1;
    SaveState().save_menu_enabled = 1;
    Start(c.keys);
    g_calls.clear();
    EXPECT_EQ(Key(c.vk), c.command) << c.keys << " key " << c.vk;
    if (c.call.empty()) {
      EXPECT_TRUE(g_calls.empty()) << c.keys << " key " << c.vk;
    } else {
      EXPECT_EQ(g_calls, (std::vector<std::string>{c.call})) << c.keys << " key " << c.vk;
    }
  }
}

TEST_F(MenuCommands, SkipKeysFollowFnDisableWhileTheMenuStillWorks) {
  struct TCase {
    int vk;
    UINT id;
    int TRunControl::*flag;
  };
  const TCase cases[] = {{VK_F6, 40014, &TRunControl::auto_flag},
                         {VK_F7, 40013, &TRunControl::skip_read},
                         {VK_F8, 40008, &TRunControl::skip_all}};
  Start("FNDISABLE 1\n");
  for (const TCase& c : cases) {
    SetSkipMode(0);
    Key(c.vk);
    EXPECT_EQ(g_run.*c.flag, 0) << c.vk;
    Command(c.id);
    EXPECT_EQ(g_run.*c.flag, 1) << c.id;
  }
  // Without FNDISABLE the keys work.
  TearDown();
  SetUp();
  Start("");
  for (const TCase& c : cases) {
    SetSkipMode(0);
    Key(c.vk);
    EXPECT_EQ(g_run.*c.flag, 1) << c.vk;
  }
}

TEST_F(MenuCommands, F2SavesOnlyWhenSavingIsPossible) {
  Start("");
  SaveState().snapshot_taken = 0;
  EXPECT_EQ(Key(VK_F2), 0);
  SaveState().snapshot_taken = 1;
  SaveState().save_menu_enabled = 1;
  EXPECT_EQ(Key(VK_F2), 3);
}

TEST_F(MenuCommands, ReleaseModeF11AsksForTheScriptScreen) {
  Start("", true);
  EXPECT_EQ(Key(VK_F11), 91);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(MenuCommands, AltF2AndAltF3AskForSaveAndLoadByName) {
  Start("");
  ResetSystemCommands();
  HeadlessKeyDown(w, VK_MENU);
  HeadlessKeyDown(w, VK_F2);
  HeadlessKeyUp(w, VK_F2);
  Drain();
  EXPECT_EQ(GetPendingSystemCommand(), 4);
  ResetSystemCommands();
  HeadlessKeyDown(w, VK_F3);
  HeadlessKeyUp(w, VK_F3);
  HeadlessKeyUp(w, VK_MENU);
  Drain();
  EXPECT_EQ(GetPendingSystemCommand(), 2);
  TearDown();
  SetUp();
  Start("NOSAVEAS 1\n");
  ResetSystemCommands();
  SendMessageA(w, WM_SYSKEYDOWN, VK_F2, 1 << 29);
  EXPECT_EQ(GetPendingSystemCommand(), 0);
}

TEST_F(MenuCommands, TheMenuStateFollowsTheProgram) {
  Start("TOMUMENU 1\n");
  SetNanido(0);
  SetGameSpeed(0);
  HMENU m = GetMainMenu();
  auto checked = [m](UINT id) { return MenuFindItem(m, id)->checked; };
  auto greyed = [m](UINT id) { return MenuFindItem(m, id)->greyed; };
  UpdateMenuState();
  EXPECT_FALSE(checked(40002));
  EXPECT_TRUE(checked(40003));
  EXPECT_TRUE(greyed(40009));  // nothing to save yet
  EXPECT_TRUE(greyed(40011));
  EXPECT_TRUE(checked(40053));  // movies through the graph player by default
  EXPECT_TRUE(checked(40018));
  EXPECT_TRUE(checked(40023));
  g_full_screen = 1;
  SaveState().snapshot_taken = 1;
  SaveState().save_menu_enabled = 1;
  SetNanido(3);
  SetGameSpeed(2);
  SetMoviePlayMethod(1);
  SendMessageA(w, WM_INITMENU, reinterpret_cast<WPARAM>(m), 0);
  EXPECT_TRUE(checked(40002));
  EXPECT_FALSE(checked(40003));
  EXPECT_FALSE(greyed(40009));
  EXPECT_FALSE(checked(40018));
  EXPECT_TRUE(checked(40021));
  EXPECT_TRUE(checked(40025));
  EXPECT_FALSE(checked(40023));
  EXPECT_TRUE(checked(40052));
  EXPECT_FALSE(checked(40053));
  // Locked input greys saving again.
  LockInput();
  UpdateMenuState();
  EXPECT_TRUE(greyed(40009));
  UnlockInput();
}

TEST_F(MenuCommands, TheChoiceItemsFollowTheChoiceFlags) {
  Start("PEXMENU 1\n");
  HMENU m = GetMainMenu();
  UpdateMenuState();
  EXPECT_TRUE(MenuFindItem(m, 40047)->greyed);
  EXPECT_TRUE(MenuFindItem(m, 40048)->greyed);
  g_run.next_choice = 1;
  UpdateMenuState();
  EXPECT_FALSE(MenuFindItem(m, 40048)->greyed);
  EXPECT_TRUE(MenuFindItem(m, 40047)->greyed);
}

TEST_F(MenuCommands, WindowMessagesOfTheHandler) {
  Start("");
  // The hit test is claimed with the default answer.
  EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, 0), HTCLIENT);
  // The status bar hears of sizes.
  g_status_bar_sizes = 0;
  SendMessageA(w, WM_SIZE, 0, MAKELPARAM(640, 480));
  EXPECT_EQ(g_status_bar_sizes, 1);
  // Screen saver: suppressed only while auto mode is on (or the joystick).
  EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
  SetSkipMode(3);
  EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
  EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_MONITORPOWER | 2, 0), 1);
  SetSkipMode(0);
  SetJoyUse(1);
  EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
  SetJoyUse(0);
  // The debugger's quit: the state saved, tidied up, the quit message posted
  // (in a child process: the tidying up happens once a process).
  EXPECT_EXIT(
      {
        quit_ = false;
        SendMessageA(w, 0xA00B, 0, 0);
        Drain();
        ProcessExit(quit_ && ProgramRegReadInt("AbnormalTerminateFlg", 1) == 0 ? 42 : 1);
      },
      ::testing::ExitedWithCode(42), "");
}

TEST_F(MenuCommands, TheClipboardChainAndItsCounter) {
  Start("");
  WNDCLASSA c;
  static std::vector<UINT> other_seen;
  other_seen.clear();
  c.lpfnWndProc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_DRAWCLIPBOARD || msg == WM_CHANGECBCHAIN) other_seen.push_back(msg);
    return DefWindowProcA(h, msg, wp, lp);
  };
  c.lpszClassName = "VIEWER";
  RegisterClassA(&c);
  HWND other = CreateWindowExA(0, "VIEWER", "v", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  SetClipboardViewer(other);
  SetClipboardNextViewer(SetClipboardViewer(w));  // as start-up joins
  EXPECT_EQ(GetClipboardNextViewer(), other);
  TakeClipboardChangeCount();
  other_seen.clear();
  HeadlessClipboardChanged();
  HeadlessClipboardChanged();
  Drain();
  EXPECT_EQ(TakeClipboardChangeCount(), 2);
  EXPECT_EQ(TakeClipboardChangeCount(), 0);
  EXPECT_EQ(other_seen, (std::vector<UINT>{WM_DRAWCLIPBOARD, WM_DRAWCLIPBOARD}));  // passed along
  // A window leaving the chain: the next viewer leaves, its successor follows.
  SendMessageA(w, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(other), 0);
  EXPECT_EQ(GetClipboardNextViewer(), nullptr);
}

TEST_F(MenuCommands, TheLastForegroundWindowIsSampled) {
  Start("");
  WNDCLASSA c;
  c.lpfnWndProc = &DefWindowProcA;
  c.lpszClassName = "OTHERWIN";
  RegisterClassA(&c);
  HWND other = CreateWindowExA(0, "OTHERWIN", "o", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  SetTimer(w, kForegroundTimerId, 100, nullptr);
  SetForegroundWindow(other);
  ClockAdvance(150);
  Drain();
  EXPECT_EQ(GetLastForegroundWindow(), other);
  SetForegroundWindow(w);
  ClockAdvance(150);
  Drain();
  EXPECT_EQ(GetLastForegroundWindow(), other);  // the main window never counts
}

TEST_F(MenuCommands, ADroppedSourceGoesToTheCompiler) {
  Start("");
  struct TCase {
    const char* path;
    bool source;
  };
  const TCase cases[] = {{"/games/src/START.OVS", true}, {"/games/src/text.txt", true}, {"/games/src/start.ovo", false},
                         {"/games/src.ovs/readme", false}};
  for (const TCase& c : cases) {
    g_calls.clear();
    HeadlessDropFiles(w, {c.path, "/other/second.ovs"});
    Drain();
    if (c.source) {
      EXPECT_STREQ(GetDroppedPath(), c.path);
      EXPECT_EQ(g_calls, (std::vector<std::string>{"stop movie", std::string("source ") + c.path, "compile"}));
      EXPECT_EQ(IsCompilePending(), 1);
    } else {
      EXPECT_STREQ(GetDroppedPath(), "") << c.path;
      EXPECT_TRUE(g_calls.empty()) << c.path;
    }
  }
  // The compiler's replies.
  HeadlessDropFiles(w, {"/games/src/a.ovs"});
  Drain();
  SetCompileFinished(0);
  g_calls.clear();
  SendMessageA(w, WM_OVRANI_COMPILE_DONE, 0, 0);
  EXPECT_EQ(IsCompileFinished(), 1);
  EXPECT_EQ(IsCompilePending(), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"stop movie"}));  // drop mode 2: the scripts start again
  SetCompileFinished(0);
  SendMessageA(w, WM_OVRANI_COMPILE_FAILED, 0, 0);
  EXPECT_EQ(IsCompileFinished(), 1);
  EXPECT_STREQ(GetDroppedPath(), "");
}

TEST_F(MenuCommands, TheHelpFileOpensOnlyAnAddressOrAFileOfTheGame) {
  std::filesystem::create_directories(dir_ / "Manual");
  FILE* f = fopen((dir_ / "Manual" / "Index.html").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  struct TCase {
    const char* help;
    std::string opened;  // "" nothing
  };
  const TCase cases[] = {
      {"http://example.com/help", "http://example.com/help"},
      {"HTTPS://example.com/a b", "HTTPS://example.com/a b"},
      {"mailto:support@example.com", "mailto:support@example.com"},
      {"manual\\index.html", (dir_ / "Manual" / "Index.html").string()},
      {"manual\\missing.html", ""},
      {"..\\..\\etc\\passwd", ""},
      {"/etc/passwd", ""},
      {"C:\\help.chm", ""},
      {"ftp://example.com", ""},
      {"none", ""},
      {"NONE", ""},
      {"-rf", ""},
      {"out\\hostname", ""},  // a link that leads out of the game's folder
      {"manual", ""},          // a folder is no document
  };
  for (const TCase& c : cases) {
    TearDown();
    SetUp();
    std::filesystem::create_directories(dir_ / "Manual");
    FILE* g = fopen((dir_ / "Manual" / "Index.html").c_str(), "wb");
    fclose(g);
    std::filesystem::create_directory_symlink("/etc", dir_ / "out");
    Start(std::string("HELP_FILE ") + c.help + "\n");
    Key(VK_F1);
    Command(40028);
    if (c.opened.empty()) {
      EXPECT_TRUE(HeadlessShellOpens().empty()) << c.help;
    } else {
      ASSERT_EQ(HeadlessShellOpens().size(), 2u) << c.help;  // the key and the menu
      EXPECT_EQ(HeadlessShellOpens()[0], c.opened) << c.help;
    }
  }
}

TEST_F(MenuCommands, ChuableMenuShowsTheBarOnAltAndDetachesItWhenTheMenuCloses) {
  Start("CHUABLEMENU 1\n");
  HMENU kept = GetMainMenu();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(GetMenu(w), nullptr);
  bool attached_while_open = false;
  HeadlessQueueMenuActions({MenuUserCall([&] { attached_while_open = GetMenu(w) == kept; }), MenuUserChoose(40014)});
  HeadlessKeyDown(w, VK_MENU);
  HeadlessKeyUp(w, VK_MENU);
  Drain();
  EXPECT_TRUE(attached_while_open);
  EXPECT_EQ(GetMenu(w), nullptr);  // detached again once closed
  EXPECT_EQ(g_run.auto_flag, 1);   // and the command reached the handler
  // With DisableMenuPopup the key does nothing.
  ProgramRegWriteInt("DisableMenuPopup", 1);
  HeadlessClearMenuLoops();
  HeadlessKeyDown(w, VK_MENU);
  HeadlessKeyUp(w, VK_MENU);
  Drain();
  EXPECT_TRUE(HeadlessMenuLoops().empty());
}

// The demo's key file: the window shows OVRANI_MAIN_PEX (PEXMENU, for its
// quick save and quick load) with the items the keys leave, and its icon.
TEST_F(MenuCommands, TheDemoKeyFileGivesTheMainMenuAndTheIcon) {
  const char* source = getenv("OVRANI_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "OVRANI_SOURCE_DIR names the source tree";
  std::string path = std::string(source) + "/demo/ovrani.env";
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr) << path;
  std::string keys;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) keys.append(buf, n);
  fclose(f);
  Start(keys);
  EXPECT_EQ(GetClassMenuName(w), "OVRANI_MAIN_PEX");
  HMENU m = GetMenu(w);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(WindowHasMenuBar(w));
  EXPECT_EQ(GetClassIcon(w), LoadIconA(nullptr, "SYSTEM_ICON"));
  // HELP_FILE none removes help; JOYUSE 1 keeps the joystick; development
  // mode keeps the error log.
  EXPECT_EQ(MenuFindItem(m, 40028), nullptr);
  EXPECT_NE(MenuFindItem(m, 40039), nullptr);
  EXPECT_NE(MenuFindItem(m, 40037), nullptr);
  EXPECT_NE(MenuFindItem(m, 40009), nullptr);
  EXPECT_NE(MenuFindItem(m, 40045), nullptr);
  EXPECT_NE(MenuFindItem(m, 40046), nullptr);
}

}  // namespace
