// The program's own handler in the main window's chain: the main menu's
// commands, the function keys and the window messages that become actions
// of other parts (screen modes, settings dialogs, the about box, skip and
// auto modes, the game's own screens through system commands, screen
// capture, the development aids, the debugger's quit). It also keeps the
// clipboard-viewer chain and its change counter, the last foreground window,
// the file dropped on the window, and the menu's check marks and greyed
// items (UpdateMenuState). The choice flags and their built-ins belong to
// the run control and the dispatcher; the menu shows them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dialog.h"
#include "platform/win32.h"

// What the handler calls in parts built elsewhere; start-up and those parts
// fill them. A null hook does nothing (answers 0).
struct TMenuCommandHooks {
  // Screen modes: full screen now, and the switch (1 full screen, 0 window).
  int (*is_full_screen)() = nullptr;
  void (*switch_screen_mode)(int full) = nullptr;
  // The settings dialogs.
  void (*open_speed_config)() = nullptr;
  void (*open_volume_config)() = nullptr;
  void (*open_select_font)() = nullptr;
  void (*open_voice_setup)() = nullptr;
  void (*open_extra_setup)() = nullptr;
  void (*open_screen_option)() = nullptr;
  // The about and support boxes' procedures (null: one that ends with OK or
  // Cancel and does nothing else).
  DLGPROC about_dialog_proc = nullptr;
  DLGPROC support_dialog_proc = nullptr;
  // Development aids: the trace, the editor at the line remembered last, the
  // title's location, the compiler on the dropped file, its source folder,
  // the status bar.
  void (*trace_copy_to_clipboard)() = nullptr;
  void (*open_editor_at_remembered_line)() = nullptr;
  void (*title_show_current_line)() = nullptr;
  int (*compile_dropped_file)() = nullptr;
  void (*set_source_folder)(const char* dropped_path) = nullptr;
  void (*status_bar_size)(WPARAM wp, LPARAM lp) = nullptr;
  // Movies and the OS built-ins.
  void (*stop_movie)() = nullptr;
  void (*open_debug_log)() = nullptr;
  int (*drop_files_mode)() = nullptr;
};
void SetMenuCommandHooks(const TMenuCommandHooks& hooks);
TMenuCommandHooks& MenuCommandHooks();

// The handler (first in the chain).
int MainMessageHandler(HWND window, UINT msg, WPARAM wp, LPARAM lp);
// Check marks and greyed items of the main menu (the detached one while the
// bar is hidden), then the bar is drawn again.
void UpdateMenuState();
// Opens the document HELP_FILE names after the popup hook: an http, https or
// mailto address, or a file inside the game's folder that exists, handed to
// xdg-open as one argument. Nothing for "none" or anything else.
void OpenHelpFile();
// What OpenHelpFile hands to the opener for a HELP_FILE text (Shift-JIS): the
// address as UTF-8, or the absolute path of the file inside the game's folder.
// False for anything else (other schemes, control characters, absolute
// paths, "..", files that do not exist).
bool ResolveHelpTarget(const char* help_file, std::string* target);
// System command n: requested when PrepareSystemCommand(n) allows it.
void RunMenuSystemCommand(int number);

// The timer start-up sets on the main window after showing it.
constexpr uintptr_t kForegroundTimerId = 0x10002;

// --- the handler's state, for the parts that read it ---
// The window start-up got back from SetClipboardViewer (kept current by
// WM_CHANGECBCHAIN); the exit hook leaves the chain with it.
void SetClipboardNextViewer(HWND next);
HWND GetClipboardNextViewer();
// The number of clipboard changes since the last call, which resets it.
int TakeClipboardChangeCount();
// The most recent foreground window other than the main window (null: none).
HWND GetLastForegroundWindow();
// The first file of the last accepted drop (Shift-JIS, "" for none).
const char* GetDroppedPath();
void ClearDroppedPath();
int IsCompilePending();
int IsCompileFinished();
void SetCompileFinished(int value);

// The command table and the function-key table (tests, diagnostics).
struct TMenuCommand {
  UINT id;
  const char* what;
  void (*run)();
};
const TMenuCommand* MenuCommands(size_t* count);
struct TFunctionKey {
  int vk;
  const char* what;
  void (*run)();
};
const TFunctionKey* FunctionKeys(size_t* count);
// The keys RIVMENU moves before the table is read.
struct TKeyRemap {
  int from;
  int to;
};
const TKeyRemap* RivKeyRemaps(size_t* count);

// Test support: the state back to the start.
void ResetMenuCommandState();
