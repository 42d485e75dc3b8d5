// Menus in a whole headless run (RunProgram in a child process): the key file
// gives the window its menu and icon, and while the menu is open no script
// turn runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/env.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "files/registry.h"
#include "files/user_settings.h"
#include "shell/config_dialogs.h"
#include "shell/main_window.h"
#include "shell/screen_mode.h"
#include "shell/startup.h"
#include "system/system_hooks.h"
#include "tools/lib/ovoasm.h"
#include "vm/builtin_hook.h"
#include "vm/run_control.h"
#include "vm/value.h"

namespace {

constexpr uint32_t kProbe = 0x777;
int (*g_probe)() = nullptr;
int g_turns = 0;

int Probe(int) {
  ++g_turns;
  int r = g_probe ? g_probe() : 0;
  if (r == 0) PushInt(0);
  return r;
}

class MenuRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("ovrani-menurun-" + std::to_string(getpid()));
    std::filesystem::create_directories(root_ / "game" / "fastdata");
    std::filesystem::create_directories(root_ / "run");
    SettingsSetRoot((root_ / "settings").string());
    setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  }
  void TearDown() override {
    SettingsSetRoot("");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void MakeGame(const std::string& keys) {
    // The start object calls the probe each turn, waiting a frame when asked.
    std::vector<uint8_t> object;
    std::string error;
    ASSERT_TRUE(AssembleObject(".lines 4\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    builtin.drop 0x777 0\n"
                               "    jmp main\n",
                               &object, &error))
        << error;
    std::ofstream(root_ / "game" / "fastdata" / "start.ovo", std::ios::binary)
        .write(reinterpret_cast<const char*>(object.data()), static_cast<std::streamsize>(object.size()));
    std::ofstream(root_ / "game" / "fastdata" / "ovrani.env", std::ios::binary)
        << keys << "CLIENT_WIDTH 320\nCLIENT_HEIGHT 240\nSTARTUP start\nTITLEBAR MenuRun" << getpid()
        << "\nREG_GLOBAL MenuRunG\nREG_LOCAL MenuRunL\n";
  }
  [[noreturn]] void Run() {
    // A fresh start: no key read yet (an earlier test of this process may have).
    FreeEnvEntries();
    ResetEnvForTest();
    ClockUseVirtual();
    VmRegisterBuiltin(kProbe, &Probe);
    TStartupPlatform p;
    p.backend = TBackend::Headless;
    p.game_folder = (root_ / "game").string();
    p.program_folder = (root_ / "nowhere").string();
    RunProgram({"ovrani"}, p);
  }
  std::filesystem::path root_;
};

// The frame after the bar is pressed, the menu loop runs inside the pump: the
// scripted user holds the menu open half a second, then chooses auto play.
int g_turns_at_open = -1, g_turns_in_loop = -1;
uint32_t g_time_at_open = 0, g_time_in_loop = 0;

TEST_F(MenuRun, NoScriptTurnRunsWhileTheMenuIsOpen) {
  MakeGame("");
  EXPECT_EXIT(
      {
        g_probe = [] {
          if (g_turns == 3) {
            HeadlessQueueMenuActions({MenuUserCall([] {
                                        g_turns_at_open = g_turns;
                                        g_time_at_open = timeGetTime();
                                      }),
                                      MenuUserWait(500), MenuUserCall([] {
                                        g_turns_in_loop = g_turns;
                                        g_time_in_loop = timeGetTime();
                                      }),
                                      MenuUserChoose(40014)});
            HeadlessMenuClick(GetMainWindow(), 0);
          }
          if (g_turns_in_loop >= 0) {
            if (g_turns_at_open != 3 || g_turns_in_loop != 3) ProcessExit(10);
            if (g_time_in_loop - g_time_at_open < 500) ProcessExit(11);
            if (!IsAutoMode()) ProcessExit(12);  // the command came after the loop
            ProcessExit(42);
          }
          if (g_turns > 50) ProcessExit(13);
          return 1;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
}

// The demo's keys: OVRANI_MAIN with the items its keys leave, and the icon.
TEST_F(MenuRun, TheKeyFileGivesTheWindowItsMenuAndIcon) {
  MakeGame("HELP_FILE none\nJOYUSE 0\nFNDISABLE 1\n");
  EXPECT_EXIT(
      {
        g_probe = [] {
          HWND w = GetMainWindow();
          HMENU m = GetMenu(w);
          if (!m || !WindowHasMenuBar(w)) ProcessExit(10);
          if (GetClassMenuName(w) != "OVRANI_MAIN") ProcessExit(11);
          if (GetClassIcon(w) != LoadIconA(nullptr, "SYSTEM_ICON") || !GetClassIcon(w)) ProcessExit(12);
          if (MenuFindItem(m, 40028) || MenuFindItem(m, 40039) || MenuFindItem(m, 40014)) ProcessExit(13);
          if (!MenuFindItem(m, 40009) || !MenuFindItem(m, 40004)) ProcessExit(14);
          // The first refresh ran: windowed, so "window" is checked.
          if (!MenuFindItem(m, 40003)->checked) ProcessExit(15);
          ProcessExit(42);
          return 0;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
}

// What the handler keeps is what the OS built-ins read: the clipboard changes
// it heard of and the source dropped on the window.
TEST_F(MenuRun, TheOsBuiltinsReadWhatTheHandlerKept) {
  MakeGame("");
  EXPECT_EXIT(
      {
        g_probe = [] {
          HWND w = GetMainWindow();
          if (g_turns == 2) {
            if (!g_system_hooks.take_clipboard_change_count || !g_system_hooks.dropped_path) ProcessExit(10);
            g_system_hooks.take_clipboard_change_count();  // joining the chain counted once
            HeadlessClipboardChanged();
            HeadlessClipboardChanged();
            DragAcceptFiles(w, 1);
            HeadlessDropFiles(w, {"/tmp/scenes/Start.OVS"});
          }
          if (g_turns == 4) {
            if (g_system_hooks.take_clipboard_change_count() != 2) ProcessExit(11);
            if (g_system_hooks.take_clipboard_change_count() != 0) ProcessExit(12);
            if (std::string(g_system_hooks.dropped_path()) != "/tmp/scenes/Start.OVS") ProcessExit(13);
            g_system_hooks.clear_dropped_path();
            if (*g_system_hooks.dropped_path()) ProcessExit(14);
            ProcessExit(42);
          }
          return 1;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
}

// The settings dialogs from the menu of a whole run: each command opens its
// dialog over the main window and OK writes what the player set.
struct TSettingsCommand {
  UINT command;
  const char* dialog;
  int control;       // a bar moved to `position`, or a box / button clicked
  int position;
  const char* value;  // what OK stores (null: the font dialog's face, kept in memory)
  int stored;
};
const TSettingsCommand kSettingsCommands[] = {
    {40005, "SPEEDCONFIG", 1001, 1234, "EffectSpeed", 1234},
    {40006, "VOLUMECONFIG", 1003, 321, "SoundVolume", 321},
    {40038, "VOICE_SETUP", 1039, -1, "TalkFemale", 0},
    {40035, "SELFONT", 1009, -1, nullptr, 0},
    {40050, "EXTRASETUP", 1078, -1, "WindowColor", 5},
};
size_t g_command = 0;

TEST_F(MenuRun, SettingsCommandsOpenTheirDialogsAndOkWritesTheSettings) {
  MakeGame("FONTSEL 1\nVOICESEL 1\nUSEEXTRASETUP 1\n");
  EXPECT_EXIT(
      {
        g_probe = [] {
          if (g_turns == 2) {
            // The built-ins open the same dialogs.
            if (g_system_hooks.open_speed_config != &OpenSpeedConfig) ProcessExit(9);
            if (g_system_hooks.open_volume_config != &OpenVolumeConfig) ProcessExit(9);
            // The input dialogs switch the input method through the screen modes.
            if (g_system_hooks.enable_ime_input != &EnableImeInput) ProcessExit(9);
            if (g_system_hooks.disable_ime_input != &DisableImeInput) ProcessExit(9);
            if (g_system_hooks.set_shrink_option != &SetShrinkOption) ProcessExit(9);
            if (g_system_hooks.set_game_screen_size != &SetGameScreenSize) ProcessExit(9);
          }
          if (g_turns < 3 || g_turns % 3 != 0) return 1;
          if (g_command > 0) {
            const TSettingsCommand& c = kSettingsCommands[g_command - 1];
            const auto& seen = HeadlessDialogs();
            if (seen.empty() || seen.back().template_name != c.dialog) ProcessExit(20 + static_cast<int>(g_command));
            if (seen.back().result != 1 || !seen.back().owned) ProcessExit(30 + static_cast<int>(g_command));
            if (c.value && ProgramRegReadInt(c.value, -1) != c.stored) ProcessExit(40 + static_cast<int>(g_command));
            if (!c.value && UserSettingsExtra().currentFace[0] == '\0') ProcessExit(40 + static_cast<int>(g_command));
          }
          if (g_command == sizeof kSettingsCommands / sizeof kSettingsCommands[0]) ProcessExit(42);
          const TSettingsCommand& c = kSettingsCommands[g_command++];
          HeadlessQueueMenuActions({MenuUserChoose(c.command)});
          TDialogUserAction act = c.position >= 0 ? DialogUserTrack(c.control, c.position, c.dialog)
                                                  : DialogUserClick(c.control, c.dialog);
          if (!c.value) act = DialogUserSelect(c.control, 0, c.dialog);  // the first installed face
          HeadlessQueueDialogActions({act, DialogUserClick(IDOK, c.dialog)});
          HeadlessMenuClick(GetMainWindow(), 0);
          return 1;
        };
        Run();
      },
      ::testing::ExitedWithCode(42), "");
}

}  // namespace
