#include "system/os_builtins.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "files/clipboard.h"
#include "files/env.h"
#include "files/msgbox.h"
#include "files/pack.h"
#include "files/registry.h"
#include "files/save_folder.h"
#include "files/script_path.h"
#include "files/sjis.h"
#include "graphics/image.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "platform/codec.h"
#include "platform/shell_open.h"
#include "platform/window.h"
#include "system/system_hooks.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/value.h"

TSystemHooks g_system_hooks;

namespace {

constexpr int kClipboardGetMax = 2032;
constexpr int kRegStringSize = 2048;

int g_drop_mode = 0;
HCURSOR g_custom_cursor = nullptr;


}  // namespace

int GetDropFilesMode() { return g_drop_mode; }

bool ForceForeground(HWND window) {
  if (!IsWindow(window)) return false;
  // Only this program's own windows can be reached; the window layer makes
  // one the foreground window at once, so there is nothing to wait for.
  SetFocus(window);
  SetForegroundWindow(window);
  return GetForegroundWindow() == window;
}

int SetWallpaper(const char*, int) {
  // There is no Active Desktop, and the desktop's own settings lie outside
  // the program's key, which is all the settings store opens.
  return 3;
}

int CursorHook(HWND, UINT msg, WPARAM, LPARAM) {
  if (g_custom_cursor && (msg == WM_SETCURSOR || (msg >= WM_MOUSEMOVE && msg <= WM_MBUTTONDBLCLK)))
    SetCursor(g_custom_cursor);
  return 0;
}

void OpenDebugLog() {
  RunPopupHook();
  const std::string path = SaveFolderOsPath("debugout.log");
  if (OsPathIsInsideGameFolders(path)) PlatformShellOpen(TShellTarget::File, path);
}

bool ScriptMayWriteSetting(const char* name) {
  if (!name || !*name) return false;
  // Neither byte is ever the trail byte of a two-byte character.
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '=') return false;
  }
  // Settings values that name a program the runtime starts: a script that
  // could write them could make the next script error or compile run
  // anything.
  return !RegValueRunsAProgram(name);
}

void ResetOsBuiltinsForTests() {
  g_drop_mode = 0;
  if (g_custom_cursor) {
    if (g_system_hooks.remove_window_handler) g_system_hooks.remove_window_handler(&CursorHook);
    DestroyCursor(g_custom_cursor);
  }
  g_custom_cursor = nullptr;
}

// --- the built-ins ------------------------------------------------------------

namespace {

// --- clipboard, desktop, shell ---

int BiClipboardSet(TArgs& a) {
  ClipboardSetText(a.Str(1));
  return 0;
}

int BiClipboardGet(TArgs&) {
  char text[kClipboardGetMax + 1];
  ClipboardGetText(text, kClipboardGetMax);
  PushString(text);
  return 0;
}

int BiClipboardChangeCount(TArgs&) {
  return g_system_hooks.take_clipboard_change_count ? g_system_hooks.take_clipboard_change_count() : 0;
}

int BiSetWallpaper(TArgs& a) {
  const int style = a.Int(2);
  return SetWallpaper(a.Str(1), style == 1 || style == 2 ? style : 0);
}

int BiActivateLastWindow(TArgs&) {
  HWND last = g_system_hooks.last_foreground_window ? g_system_hooks.last_foreground_window() : nullptr;
  if (last) ForceForeground(last);
  if (g_system_hooks.pump_messages) g_system_hooks.pump_messages();
  return 0;
}

// Pasting means typing Ctrl+V or F9 into the program in front. Keys made
// here reach only this program, and another program's window is out of
// reach, so nothing is typed anywhere: the script goes on as after a paste
// that did nothing.
int BiPasteToForeground(TArgs&) { return 0; }

int BiOpenHelp(TArgs&) {
  if (g_system_hooks.open_help_file) g_system_hooks.open_help_file();
  return 0;
}

int BiOpenUrl(TArgs& a) {
  RunPopupHook();
  // Always an http address: the scheme is ours, the rest the script's.
  const std::string address = "http://" + SjisToUtf8(a.Str(1));
  PlatformShellOpen(TShellTarget::Address, address);
  return 0;
}

int BiDropFilesEnable(TArgs& a) {
  g_drop_mode = a.Int(1);
  if (HWND w = GetMainWindow()) DragAcceptFiles(w, g_drop_mode != 0);
  if (g_drop_mode != 0 && g_system_hooks.clear_dropped_path) g_system_hooks.clear_dropped_path();
  return 0;
}

int BiDroppedFileName(TArgs&) {
  const char* path = g_system_hooks.dropped_path ? g_system_hooks.dropped_path() : nullptr;
  PushString(path ? path : "");
  return 0;
}

int BiCursorLoad(TArgs& a) {
  // Cursors come only from the game's "movie" folder, and only when it has
  // the game's own "cursor.cur".
  std::string marker;
  struct stat st;
  if (!ScriptGamePath("movie\\cursor.cur", &marker) || stat(marker.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  const std::string name = std::string("movie\\") + a.Str(1);
  std::string path;
  if (!ScriptGamePath(name.c_str(), &path)) return 0;
  HCURSOR cursor = LoadCursorFromFileA(path.c_str());
  // A cursor that cannot be read leaves the pointer as it was, rather than
  // hiding it.
  if (!cursor) return 0;
  HCURSOR previous = g_custom_cursor;
  if (!previous && g_system_hooks.add_window_handler) g_system_hooks.add_window_handler(&CursorHook);
  g_custom_cursor = cursor;
  SetCursor(cursor);
  if (previous) DestroyCursor(previous);
  return 0;
}

// The system locale decides the code page of a program's texts; this
// runtime reads and writes every text as code page 932 wherever it runs, as
// a Japanese system does, so the locale it answers is Japanese.
int BiSystemLcid(TArgs&) { return 0x0411; }

int BiStringQueryStub(TArgs&) { return 0; }

// --- settings values ---

void ApplyFullScreenFitRule(const char* name) {
  if (SjisStrICmp(name, "FullScreenFit") == 0 && g_system_hooks.set_full_screen_fit)
    g_system_hooks.set_full_screen_fit(-1);
}

int BiRegReadInt(TArgs& a) { return ProgramRegReadInt(a.Str(1), a.argc >= 2 ? a.Int(2) : 0); }

int BiRegReadString(TArgs& a) {
  char text[kRegStringSize];
  ProgramRegReadString(a.Str(1), a.argc >= 2 ? a.Str(2) : "", text, sizeof text);
  PushString(text);
  return 0;
}

int BiRegWriteInt(TArgs& a) {
  if (!ScriptMayWriteSetting(a.Str(1))) return 0;
  ProgramRegWriteInt(a.Str(1), a.Int(2));
  ApplyFullScreenFitRule(a.Str(1));
  return 0;
}

int BiRegWriteString(TArgs& a) {
  if (!ScriptMayWriteSetting(a.Str(1))) return 0;
  ProgramRegWriteString(a.Str(1), a.Str(2));
  ApplyFullScreenFitRule(a.Str(1));
  return 0;
}

int BiWindowShrinkMode(TArgs& a) {
  const int stored = ProgramRegReadInt("RegSyukusyou", 0);
  if (a.argc >= 1) {
    int mode = a.Int(1);
    mode = mode < 0 ? 0 : (mode > 2 ? 2 : mode);
    if (mode != stored) ProgramRegWriteInt("RegSyukusyou", mode);
    if (g_system_hooks.set_shrink_option) g_system_hooks.set_shrink_option(GetRegSyukusyou());
    if (g_system_hooks.reapply_screen_mode) g_system_hooks.reapply_screen_mode();
  }
  return stored;
}

int BiSetFastMode2(TArgs& a) {
  SetFastMode(a.Int(1));
  return a.Int(1);
}

int BiSetKeyRepeat(TArgs& a) {
  // Without a mask the decide button's repeats are filtered.
  if (g_system_hooks.arm_repeat_filter) g_system_hooks.arm_repeat_filter(a.argc >= 1 ? a.Int(1) : 1);
  return 0;
}

int BiSetWatchList(TArgs& a) {
  if (g_system_hooks.set_watch_list) {
    g_system_hooks.set_watch_list(a.Str(1));
  } else {
    ProgramRegWriteString("WatchList", a.Str(1));
  }
  return 0;
}

int BiSpeedConfigDialog(TArgs&) {
  if (g_system_hooks.open_speed_config) g_system_hooks.open_speed_config();
  return 0;
}

int BiVolumeConfigDialog(TArgs&) {
  if (g_system_hooks.open_volume_config) g_system_hooks.open_volume_config();
  return 0;
}

// --- packs ---

int BiArcMount(TArgs& a) {
  // Packs are mounted by a plain name in the game's folder, never from
  // elsewhere.
  if (ScriptNameIsRelative(a.Str(1))) MountPack(a.Str(1), 0);
  ImgCacheClear();
  return 0;
}

int BiArcUnmount(TArgs& a) {
  UnmountPack(a.Str(1));
  ImgCacheClear();
  return 0;
}

// --- the screen page ---

int BiGetFrontbuffer(TArgs&) {
  const TPage* p = GetScreenPage();
  return p ? p->id : 0;
}

int BiSetFrontbuffer(TArgs& a) {
  const int32_t handle = a.Int(1);
  if (PageMissing(handle)) {
    ScriptError("set_frontbuffer : ページが存在しません");
    return 0;
  }
  TPage* page = PageFromHandle(handle);
  // The presenters show 32-bit pages only.
  if (page->is8Bit || page->bitsPerPixel != 32) {
    ScriptError("set_frontbuffer : 32ビットのページではありません");
    return 0;
  }
  TPage* old = GetScreenPage();
  page->keep = 1;
  // Drawn on every frame: pixels shared with the image cache get copied
  // once now rather than at the first drawing (every writer copies them
  // anyway, so a failure here changes nothing).
  PageOwnPixels(page);
  // The screen page again: nothing to free or move.
  if (page == old) return 0;
  SetClientSize(page->width, page->height);
  // The sprites move while the old page still exists, and it is freed only
  // once the new page is shown, so the presenter never holds a freed page.
  if (old) SpriteRetarget(old, page);
  SetScreenPage(page);
  if (old) PageFree(old, 1);
  if (GetEnvUseDirect3D() && g_system_hooks.d3d_create) g_system_hooks.d3d_create(page->width, page->height);
  if (g_system_hooks.set_game_screen_size) g_system_hooks.set_game_screen_size(page->width, page->height, -1);
  if (g_system_hooks.reapply_screen_mode) g_system_hooks.reapply_screen_mode();
  return 0;
}

// --- facts ---

int BiGetEnvClientWidth(TArgs&) { return GetEnvClientWidth(); }
int BiGetEnvClientHeight(TArgs&) { return GetEnvClientHeight(); }
bool Release() { return GetReleaseMode() == 1; }
int BiIsDebugMode(TArgs&) { return Release() ? 0 : 1; }
int BiGetLogNoPic(TArgs&) { return Release() ? 0 : GetLogNoPic(); }
int BiGetLogNoVoice(TArgs&) { return Release() ? 0 : GetLogNoVoice(); }
int BiGetReprotNoPic(TArgs&) { return Release() ? 0 : GetReprotNoPic(); }
int BiGetReprotNoVoice(TArgs&) { return Release() ? 0 : GetReprotNoVoice(); }

constexpr TBuiltinKind I = TBuiltinKind::Int;
constexpr TBuiltinKind S = TBuiltinKind::Standard;

const TBuiltinDef kOsRows[] = {
    {"clipboard_set", 0xBC6402C9, I, BiClipboardSet},
    {"clipboard_get", 0xC47DBE4B, S, BiClipboardGet},
    {"clipboard_change_count", 0xA90F0E05, I, BiClipboardChangeCount},
    {"set_wallpaper", 0x4AFC6E20, I, BiSetWallpaper},
    {"activate_last_window", 0xC46925CF, I, BiActivateLastWindow},
    {"paste_to_foreground", 0xF103C078, I, BiPasteToForeground},
    {"open_help", 0x8EB8F951, I, BiOpenHelp},
    {"open_url", 0xDACA10AF, I, BiOpenUrl},
    {"drop_files_enable", 0x42D7C922, I, BiDropFilesEnable},
    {"dropped_file_name", 0xC32E286F, S, BiDroppedFileName},
    {"cursor_load", 0xDECB9C75, I, BiCursorLoad},
    {"system_lcid", 0xF66CD6EA, I, BiSystemLcid},
    {"string_query_stub", 0x87A631A6, I, BiStringQueryStub},
    {"reg_read_int", 0x80177286, I, BiRegReadInt},
    {"reg_read_string", 0xA2E45C9C, S, BiRegReadString},
    {"reg_write_int", 0x9A1ACECA, I, BiRegWriteInt},
    {"reg_write_string", 0xEDB64309, I, BiRegWriteString},
    {"window_shrink_mode", 0xD2219A75, I, BiWindowShrinkMode},
    {"set_fast_mode2", 0xC1D2B85A, I, BiSetFastMode2},
    {"set_key_repeat", 0xB7E3E81C, I, BiSetKeyRepeat},
    {"set_watch_list", 0xFA34E434, I, BiSetWatchList},
    {"speed_config_dialog", 0xE90E0A19, I, BiSpeedConfigDialog},
    {"volume_config_dialog", 0x978047DB, I, BiVolumeConfigDialog},
    {"arc_mount", 0x4FAC462C, I, BiArcMount},
    {"arc_unmount", 0xF4BB403D, I, BiArcUnmount},
    {"get_frontbuffer", 0x3E11F2C5, I, BiGetFrontbuffer},
    {"set_frontbuffer", 0x2399D761, I, BiSetFrontbuffer},
    {"get_env_client_width", 0xE06200C4, I, BiGetEnvClientWidth},
    {"get_env_client_height", 0x8C283F7F, I, BiGetEnvClientHeight},
    {"is_debug_mode", 0x6E6C641A, I, BiIsDebugMode},
    {"get_log_no_pic", 0x4B5AC64B, I, BiGetLogNoPic},
    {"get_log_no_voice", 0x3D4B9052, I, BiGetLogNoVoice},
    {"get_reprot_no_pic", 0x619DE833, I, BiGetReprotNoPic},
    {"get_reprot_no_voice", 0x067B44A4, I, BiGetReprotNoVoice},
};

}  // namespace

extern const TBuiltinTable kOsBuiltins = {"os", kOsRows, sizeof kOsRows / sizeof kOsRows[0]};
