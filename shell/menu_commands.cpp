/*
 * Turns window messages into actions through lookups and hooks. MainMessageHandler is the entry:
 * it returns 1 for a message it claims, after setting the result, and 0 to let it pass on. Menu
 * ids and virtual keys are searched in constant tables whose entries run small functions, many of
 * which end in RunMenuSystemCommand or in a hook. The hooks are read when an entry runs, so they
 * may be filled after the tables exist. The state in g links separate messages, for example a drop
 * and the later end of its compilation.
 */
#include "shell/menu_commands.h"


#include <climits>
#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/env.h"
#include "files/msgbox.h"
#include "files/registry.h"
#include "files/save_folder.h"
#include "files/script_path.h"
#include "files/sjis.h"
#include "graphics/capture.h"
#include "platform/codec.h"
#include "platform/menu.h"
#include "platform/paths.h"
#include "platform/shell_open.h"
#include "platform/window.h"
#include "save/system_command.h"
#include "shell/input.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "vm/run_control.h"

namespace {

// In bytes, with the ending zero. DropFiles copies a whole local buffer into TState::dropped, so
// both must keep this same size.
constexpr size_t kDroppedPathSize = 260;

struct TState {
  HWND next_viewer = nullptr;
  int clipboard_changes = 0;
  HWND last_foreground = nullptr;
  char dropped[kDroppedPathSize] = {};
  int compile_pending = 0;
  int compile_finished = 0;
};
TState g;
TMenuCommandHooks g_hooks;

bool Release() { return GetReleaseMode() == 1; }
bool FullScreen() { return g_hooks.is_full_screen && g_hooks.is_full_screen() != 0; }

void Sc(int n) { RunMenuSystemCommand(n); }

void SkipMode(int mode) {
  TapSkipInput();
  SetSkipMode(mode);
}

// A box that ends with OK (1) or Cancel (2), Escape or the right button: the
// about and support boxes until their own procedures are given.
INT_PTR PlainBoxProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      CenterWindow(dialog, GetParent(dialog));
      return 1;
    // Other command ids are claimed but do nothing, so the box stays open.
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(dialog, LOWORD(wp));
      return 1;
    case WM_RBUTTONDOWN:
    // A right press on a child control doesn't reach the dialog itself; the dialog gets
    // WM_PARENTNOTIFY with the press in the low word. Both ways post Cancel, so the box closes
    // through the WM_COMMAND case above.
    case WM_PARENTNOTIFY:
      if (msg == WM_RBUTTONDOWN || LOWORD(wp) == WM_RBUTTONDOWN) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      return 1;
    default:
      return 0;
  }
}

void OpenAboutBox() {
  const char* name = "ABOUTDIALOG";
  // Outside release mode the title hook runs before the modal box opens, and another template is
  // used.
  if (!Release()) {
    if (g_hooks.title_show_current_line) g_hooks.title_show_current_line();
    name = "ABOUTDIALOG_DEBUG";
  }
  DialogBoxParamA(nullptr, name, GetActiveWindow(), g_hooks.about_dialog_proc ? g_hooks.about_dialog_proc : &PlainBoxProc, 0);
}

void OpenSupportBox() {
  DialogBoxParamA(nullptr, "USERSUPPORT", GetActiveWindow(),
                  g_hooks.support_dialog_proc ? g_hooks.support_dialog_proc : &PlainBoxProc, 0);
}

// For hooks that take and return nothing. Those with arguments or a result are tested for null
// where they are used.
void Call(void (*hook)()) {
  if (hook) hook();
}

// Only the F5 key goes through this test; menu command 40007 calls CaptureScreen directly.
void CaptureUnlessDisabled() {
  if (GetEnvCaptureDisable() != 1) CaptureScreen();
}

void ToggleJoystick() {
  if (GetJoyUse() != 0) {
    SetJoyUse(0);
  } else {
    // Switching on restores the configured value rather than 1, so when that value is 0 the
    // joystick stays off.
    SetJoyUse(GetEnvJoyUse());
  }
}

void ToggleWideMode() {
  // Flips a stored 0 or 1: 1 - 0 gives 1, and 1 - 1 gives 0. The new value is written before
  // system command 94 is asked for. The check mark is set here because UpdateMenuState doesn't
  // touch item 40049.
  int mode = 1 - RegTableInt("WideMode");
  ProgramRegWriteInt("WideMode", mode);
  CheckMenuItem(GetMainMenu(), 40049, MF_BYCOMMAND | (mode ? MF_CHECKED : MF_UNCHECKED));
  Sc(94);
}

// A PageUp press and release of our own (it opens the backlog).
void TapPageUp() {
  keybd_event(VK_PRIOR, 0, 0, 0);
  keybd_event(VK_PRIOR, 0, KEYEVENTF_KEYUP, 0);
}

// Command runs the first entry with a matching id, so ids must stay unique. UpdateMenuState
// computes the ids of the difficulty and speed items by adding the level to 40018 and 40023, so
// those two runs must stay consecutive and in order.
const TMenuCommand kCommands[] = {
    {40001, "close the window", [] { PostMessageA(GetMainWindow(), WM_CLOSE, 0, 0); }},
    {40002, "full screen", [] { if (g_hooks.switch_screen_mode) g_hooks.switch_screen_mode(1); }},
    {40003, "window", [] { if (g_hooks.switch_screen_mode) g_hooks.switch_screen_mode(0); }},
    {40004, "about box", &OpenAboutBox},
    {40005, "speed settings", [] { Call(g_hooks.open_speed_config); }},
    {40006, "sound settings", [] { Call(g_hooks.open_volume_config); }},
    {40007, "screen capture", &CaptureScreen},
    {40008, "skip everything", [] { SkipMode(4); }},
    {40009, "save", [] { Sc(3); }},
    {40010, "load", [] {
       // Not asked for again while the last system command is still 1. The F3 key has no such
       // test.
       if (GetLastSystemCommand() != 1) Sc(1);
     }},
    {40011, "save under a name", [] { Sc(4); }},
    {40012, "load by name", [] { Sc(2); }},
    {40013, "skip read text", [] { SkipMode(2); }},
    {40014, "auto play", [] { SkipMode(3); }},
    {40015, "backlog", &TapPageUp},
    {40017, "back to the title", &ConfirmReturnToTitle},
    {40018, "difficulty 0", [] { SetNanido(0); }},
    {40019, "difficulty 1", [] { SetNanido(1); }},
    {40020, "difficulty 2", [] { SetNanido(2); }},
    {40021, "difficulty 3", [] { SetNanido(3); }},
    {40022, "difficulty 4", [] { SetNanido(4); }},
    {40023, "game speed 0", [] { SetGameSpeed(0); }},
    {40024, "game speed 1", [] { SetGameSpeed(1); }},
    {40025, "game speed 2", [] { SetGameSpeed(2); }},
    {40026, "game speed 3", [] { SetGameSpeed(3); }},
    {40028, "help", &OpenHelpFile},
    {40029, "always on top", [] { SetTopmost(GetTopmostFlag() == 0 ? 1 : 0); }},
    {40030, "configuration screen", [] { if (GetEnvNoConfig()) Sc(99); }},
    {40034, "screen options", [] {
       Call(g_hooks.open_screen_option);
       // Sets the topmost state again from its own flag once the hook has returned; the flag keeps
       // its value.
       SetTopmost(GetTopmostFlag());
     }},
    {40035, "font", [] { Call(g_hooks.open_select_font); }},
    {40037, "error log", [] { Call(g_hooks.open_debug_log); }},
    {40038, "voices", [] { Call(g_hooks.open_voice_setup); }},
    {40039, "joystick", &ToggleJoystick},
    {40040, "no movies", [] { SetMoviePlayMethod(0); }},
    {40041, "support box", &OpenSupportBox},
    {40042, "help screen", [] { Sc(98); }},
    {40045, "quick save", [] { Sc(6); }},
    {40046, "quick load", [] { Sc(5); }},
    {40047, "back to the previous choice", [] { Sc(97); }},
    {40048, "on to the next choice", [] { Sc(96); }},
    {40049, "wide mode", &ToggleWideMode},
    {40050, "extra settings", [] { Call(g_hooks.open_extra_setup); }},
    {40052, "movies in a window", [] { SetMoviePlayMethod(1); }},
    {40053, "movies by the graph player", [] { SetMoviePlayMethod(2); }},
};

const TFunctionKey kKeys[] = {
    {'C', "copy the trace", [] { Call(g_hooks.trace_copy_to_clipboard); }},
    {VK_F1, "help", &OpenHelpFile},
    {VK_F2, "save", [] {
       // A key isn't held back by a greyed menu item, so the test is made here as well.
       if (CanSaveNow()) Sc(3);
     }},
    {VK_F3, "load", [] { Sc(1); }},
    {VK_F5, "screen capture", &CaptureUnlessDisabled},
    {VK_F6, "auto play", [] { if (!GetEnvFnDisable()) SkipMode(3); }},
    {VK_F7, "skip read text", [] { if (!GetEnvFnDisable()) SkipMode(2); }},
    {VK_F8, "skip everything", [] { if (!GetEnvFnDisable()) SkipMode(4); }},
    {VK_F9, "configuration screen", [] { if (!GetEnvFnDisable() && GetEnvNoConfig()) Sc(99); }},
    {VK_F11, "editor or script screen", [] {
       if (Release()) {
         Sc(91);
       } else {
         Call(g_hooks.open_editor_at_remembered_line);
       }
     }},
    {VK_F12, "script screen", [] { Sc(98); }},
};

// RIVMENU moves these keys (F6, F7, F8, F10 and F11 stay).
const TKeyRemap kRivRemaps[] = {
    {VK_F1, VK_F12}, {VK_F2, VK_F4}, {VK_F3, VK_F9}, {VK_F4, VK_F2}, {VK_F5, VK_F3}, {VK_F12, VK_F10},
};

void KeyDown(int vk) {
  if (GetEnvRivMenu()) {
    // Handled before the remapping, because F3 is moved to F9 and must reach the configuration
    // entry. Tested afterwards, F3 would run command 97 too.
    if (vk == VK_F9) {
      Sc(97);
      return;
    }
    for (const TKeyRemap& r : kRivRemaps) {
      if (r.from == vk) {
        vk = r.to;
        // One move per key press. Without this stop F2 would become F4 and then, at the F4 row, F2
        // again. A key moved to one without an entry in kKeys, such as F2 to F4, does nothing.
        break;
      }
    }
  }
  for (const TFunctionKey& k : kKeys) {
    if (k.vk == vk) {
      k.run();
      return;
    }
  }
}

// An unknown id is ignored.
void Command(UINT id) {
  for (const TMenuCommand& c : kCommands) {
    if (c.id == id) {
      c.run();
      return;
    }
  }
}

int SysKeyDown(WPARAM wp) {
  // In a window, Alt or F10 brings up the menu bar, and the message is claimed only when
  // PopMenuBar answers nonzero. In full screen both fall through to the tests below.
  if (!FullScreen() && (wp == static_cast<WPARAM>(VK_MENU) || wp == static_cast<WPARAM>(VK_F10))) {
    int r = PopMenuBar(1);
    if (r != 0) SetHandlerResult(0);
    return r;
  }
  // Windows sends F2 and F3 as system keys while Alt is held, so these are Alt+F2 (save under a
  // name) and Alt+F3 (load by name). Any one of the four settings turns both off.
  if (GetEnvTomuMenu() || GetEnvRivMenu() || GetEnvNoSaveAs() || GetEnvPexMenu()) return 0;
  if (wp == static_cast<WPARAM>(VK_F2)) Sc(4);
  if (wp == static_cast<WPARAM>(VK_F3)) Sc(2);
  return 0;
}

// The first dropped file: a script source goes to the compiler; anything
// else is forgotten.
void DropFiles(HDROP drop) {
  char path[kDroppedPathSize];
  UINT n = DragQueryFileA(drop, 0, path, sizeof path);
  // The count leaves out the ending zero. It is capped so that the write stays in the buffer: a
  // count of 300 would end the text at index 259.
  path[std::min<UINT>(n, kDroppedPathSize - 1)] = '\0';
  const char* dot = strrchr(path, '.');
  const char* slash = strrchr(path, '/');
  // A dot in a folder name is no extension: in "/a.txt/b" the last dot comes before the last
  // slash, so the file counts as having none.
  if (slash && dot && dot < slash) dot = nullptr;
  bool source = dot && (SjisStrICmp(dot, ".ovs") == 0 || SjisStrICmp(dot, ".txt") == 0);
  if (!source) {
    g.dropped[0] = '\0';
  } else {
    memcpy(g.dropped, path, sizeof path);
    Call(g_hooks.stop_movie);
    if (g_hooks.set_source_folder) g_hooks.set_source_folder(g.dropped);
    // Set before the compiler hook runs, so that a completion message handled during that call
    // already finds it.
    g.compile_pending = 1;
    if (g_hooks.compile_dropped_file) g_hooks.compile_dropped_file();
  }
  // Frees the drop's memory on both paths, so the handle must not be used after this.
  DragFinish(drop);
}

void CompileDone() {
  g.compile_finished = 1;
  int mode = g_hooks.drop_files_mode ? g_hooks.drop_files_mode() : 0;
  // The restart needs all three: mode 2, a remembered path and a compilation begun by a drop. A
  // path cleared in the meantime, or a completion without a drop, only updates the flags.
  if (mode == 2 && g.dropped[0] && g.compile_pending) {
    // The scripts start again on the new object.
    StopAllThreads();
    Call(g_hooks.stop_movie);
  }
  g.compile_pending = 0;
}

}  // namespace

// The target is written only on success. The address test comes first, so text that passes it is
// never looked up as a file.
bool ResolveHelpTarget(const char* text, std::string* target) {
  if (!text || !*text) return false;
  // An address goes as written.
  const std::string address = SjisToUtf8(text);
  if (ShellTargetIsOpenable(TShellTarget::Address, address)) {
    *target = address;
    return true;
  }
  // A file: relative to the game's folder, and where it really leads (links
  // followed) must stay inside the game's folders.
  std::string path;
  if (!ScriptGamePath(text, &path)) return false;
  char real[PATH_MAX];
  // realpath fails for a file that doesn't exist. The check is made on the resolved path, so a
  // link inside the folder that leads elsewhere is judged by where it ends.
  if (!realpath(path.c_str(), real) || !ShellTargetIsOpenable(TShellTarget::File, real)) return false;
  *target = real;
  return true;
}

// Replaces the whole set: a hook left null in the argument is cleared. To change a single one,
// write through MenuCommandHooks().
void SetMenuCommandHooks(const TMenuCommandHooks& hooks) { g_hooks = hooks; }
TMenuCommandHooks& MenuCommandHooks() { return g_hooks; }

void RunMenuSystemCommand(int number) {
  if (PrepareSystemCommand(number)) RequestSystemCommand(number);
}

int MainMessageHandler(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      // Either way the message is claimed, so default handling doesn't destroy the window before
      // the exit question is settled.
      if (GetEnvGuiExitDlg()) {
        Sc(95);
      } else {
        ConfirmQuit();
      }
      SetHandlerResult(0);
      return 1;
    case WM_SIZE:
      if (g_hooks.status_bar_size) g_hooks.status_bar_size(wp, lp);
      return 0;
    case WM_NCHITTEST:
      // Claimed with the default answer, so a later handler may give another.
      SetHandlerResult(DefWindowProcA(window, msg, wp, lp));
      return 1;
    case WM_SYSKEYDOWN:
      return SysKeyDown(wp);
    case WM_MENUSELECT:
      if (lp == 0) PopMenuBar(0);  // the menu closed: a detached bar goes again
      return 0;
    case WM_INITMENU:
      UpdateMenuState();
      return 0;
    case WM_SYSCOMMAND: {
      // Windows uses the low four bits of the command itself, so they are masked off before
      // comparing: 0xF142 is compared as 0xF140, SC_SCREENSAVE.
      WPARAM sc = wp & 0xFFF0;
      // Auto mode and joystick play can go on without keyboard or mouse input, so the screen saver
      // and monitor power-down are held off during them.
      if ((sc == SC_SCREENSAVE || sc == SC_MONITORPOWER) && (IsAutoMode() || GetJoyUse() != 0)) {
        SetHandlerResult(1);
        return 1;
      }
      return 0;
    }
    case WM_TIMER:
      if (wp == kForegroundTimerId) {
        HWND front = GetForegroundWindow();
        if (front && front != GetMainWindow()) g.last_foreground = front;
      }
      return 0;
    case WM_DROPFILES:
      DropFiles(reinterpret_cast<HDROP>(wp));
      return 0;
    case WM_DRAWCLIPBOARD:
      // Counted first, then passed on, since each viewer must forward the message to the next or
      // the later ones miss the change.
      ++g.clipboard_changes;
      if (g.next_viewer && IsWindow(g.next_viewer)) SendMessageA(g.next_viewer, msg, wp, lp);
      return 0;
    case WM_CHANGECBCHAIN:
      // wp is the window leaving the chain and lp the one after it. If our neighbour leaves, its
      // successor takes its place; otherwise the message travels on down the chain.
      if (reinterpret_cast<HWND>(wp) == g.next_viewer) {
        g.next_viewer = reinterpret_cast<HWND>(lp);
      } else if (g.next_viewer && IsWindow(g.next_viewer)) {
        SendMessageA(g.next_viewer, msg, wp, lp);
      }
      return 0;
    case WM_OVRANI_COMPILE_DONE:
      CompileDone();
      return 0;
    case WM_OVRANI_COMPILE_FAILED:
      g.dropped[0] = '\0';
      // Finished means ended, not succeeded: a failure sets it as well, but also empties the
      // dropped path.
      g.compile_finished = 1;
      g.compile_pending = 0;
      return 0;
    case WM_OVRANI_DEBUGGER_FIRST + 0x0B:  // the debugger asks the program to end
      // No confirmation here, unlike WM_CLOSE. The exit state is saved before DoKatazuke runs, and
      // the quit message is posted last.
      SaveExitState();
      DoKatazuke();
      PostQuitMessage(0);
      SetHandlerResult(0);
      return 1;
    case WM_KEYDOWN:
      KeyDown(static_cast<int>(wp));
      return 0;
    case WM_COMMAND:
      Command(static_cast<UINT>(wp));
      // The only command claimed; the others run and still pass to later handlers.
      if (wp == 40001) {
        SetHandlerResult(0);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

void UpdateMenuState() {
  HMENU m = GetMainMenu();
  if (m) {
    const bool full = FullScreen();
    CheckMenuItem(m, 40002, MF_BYCOMMAND | (full ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(m, 40003, MF_BYCOMMAND | (full ? MF_UNCHECKED : MF_CHECKED));
    // One answer serves the three save items: save, save under a name and quick save.
    const bool save = CanSaveNow() && !IsInputLocked();
    for (UINT id : {40009u, 40011u, 40045u}) EnableMenuItem(m, id, MF_BYCOMMAND | (save ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(m, 40029, MF_BYCOMMAND | (GetTopmostFlag() ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(m, 40048, MF_BYCOMMAND | (IsNextChoiceEnabled() ? MF_ENABLED : MF_GRAYED));
    EnableMenuItem(m, 40047, MF_BYCOMMAND | (IsPrevChoiceEnabled() ? MF_ENABLED : MF_GRAYED));
    const int movie = RegTableInt("MoviePlayMethod");
    CheckMenuItem(m, 40040, MF_BYCOMMAND | (movie == 0 ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(m, 40052, MF_BYCOMMAND | (movie == 1 ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(m, 40053, MF_BYCOMMAND | (movie == 2 ? MF_CHECKED : MF_UNCHECKED));
    const int level = GetNanido(), speed = GetGameSpeed();
    // Marks at most one item: level 2 checks 40020 and unchecks the other four. A level outside 0
    // to 4 leaves them all unchecked.
    for (int i = 0; i <= 4; ++i)
      CheckMenuItem(m, static_cast<UINT>(40018 + i), MF_BYCOMMAND | (i == level ? MF_CHECKED : MF_UNCHECKED));
    for (int i = 0; i <= 3; ++i)
      CheckMenuItem(m, static_cast<UINT>(40023 + i), MF_BYCOMMAND | (i == speed ? MF_CHECKED : MF_UNCHECKED));
  }
  if (HWND w = GetMainWindow()) DrawMenuBar(w);
}

void OpenHelpFile() {
  const char* text = GetEnvHelpFile();
  if (!text || SjisStrICmp(text, "none") == 0) return;
  // Runs before the target is resolved, so it happens even when nothing can be opened.
  RunPopupHook();
  std::string target;
  if (!ResolveHelpTarget(text, &target)) return;
  // A resolved file is an absolute path and starts with a slash, while an address starts with its
  // scheme, so the first character tells them apart.
  PlatformShellOpen(target[0] == '/' ? TShellTarget::File : TShellTarget::Address, target);
}

void SetClipboardNextViewer(HWND next) { g.next_viewer = next; }
HWND GetClipboardNextViewer() { return g.next_viewer; }
int TakeClipboardChangeCount() {
  int n = g.clipboard_changes;
  g.clipboard_changes = 0;
  return n;
}
// The remembered window may have been destroyed since the timer saw it; then the answer is null.
HWND GetLastForegroundWindow() { return IsWindow(g.last_foreground) ? g.last_foreground : nullptr; }
// Points into the live state, so the text changes with the next drop, clear or reset. Copy it to
// keep it.
const char* GetDroppedPath() { return g.dropped; }
void ClearDroppedPath() { g.dropped[0] = '\0'; }
int IsCompilePending() { return g.compile_pending; }
// Stays set until SetCompileFinished or a reset clears it; a new drop doesn't.
int IsCompileFinished() { return g.compile_finished; }
void SetCompileFinished(int value) { g.compile_finished = value; }

const TMenuCommand* MenuCommands(size_t* count) {
  *count = sizeof kCommands / sizeof kCommands[0];
  return kCommands;
}
const TFunctionKey* FunctionKeys(size_t* count) {
  *count = sizeof kKeys / sizeof kKeys[0];
  return kKeys;
}
const TKeyRemap* RivKeyRemaps(size_t* count) {
  *count = sizeof kRivRemaps / sizeof kRivRemaps[0];
  return kRivRemaps;
}

// Clears the hooks too, so they must be set again afterwards.
void ResetMenuCommandState() {
  g = TState{};
  g_hooks = TMenuCommandHooks{};
}
