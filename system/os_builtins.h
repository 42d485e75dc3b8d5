// The built-ins through which scripts reach the desktop and the program's own
// settings (table kOsBuiltins): the clipboard, the wallpaper, bringing a
// window to the front, opening addresses, dropped files, a custom cursor,
// the locale, the settings values, pack mounting, the configuration dialogs
// and the screen page. What the main message handler keeps for them (the
// clipboard change counter, the last foreground window, the dropped path) is
// read through the system hooks.
//
// What Linux has no service for is done as a player would expect: the
// desktop's wallpaper is never changed (set_wallpaper answers that the
// desktop's settings cannot be opened), nothing is ever typed into another
// program (paste_to_foreground does nothing), and only this program's own
// windows are brought to the front.
#pragma once
#include "platform/win32.h"

// The last mode given to drop_files_enable (0 off), which the main message
// handler reads when a drop arrives.
int GetDropFilesMode();

// Tries to make the window the foreground window; true when it is.
bool ForceForeground(HWND window);

// The wallpaper: 0 when set; 1 to 4 for the steps that failed. Here the
// desktop's settings cannot be opened: 3, and nothing changes.
int SetWallpaper(const char* file, int style);

// The custom cursor's handler in the main window's chain: it sets the
// custom cursor on WM_SETCURSOR and every mouse message and never claims.
int CursorHook(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// The menu command that opens the error log ("debugout.log" in the save
// folder) with the desktop's handler, after leaving full screen.
void OpenDebugLog();

// Whether a script may write the settings value of this name: not empty, no
// control character or "=", and not a value that names a program the
// runtime starts (the editor command).
bool ScriptMayWriteSetting(const char* name);

// Back to the state of a new process (tests).
void ResetOsBuiltinsForTests();
