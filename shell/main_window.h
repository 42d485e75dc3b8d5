// The main window: its class and creation, the chain of message handlers
// through which every part of the program sees the window's messages, the
// one message pump, and the small window functions all dialogs use.
#pragma once
#include "platform/messages.h"
#include "platform/win32.h"
#include "platform/window.h"

// A handler in the chain: nonzero means "handled". A handler that claims a
// message sets the window procedure's result with SetHandlerResult, last,
// just before it returns (nested pumps share the result cell).
typedef int (*TWindowHandler)(HWND window, UINT msg, WPARAM wp, LPARAM lp);

constexpr int kWindowHandlerSlots = 256;
constexpr const char* kMainWindowClass = "OVRANI_EXEC_CLASS";

// 0 when stored; 1 when already present or the table is full (then dropped).
int AddWindowHandler(TWindowHandler handler);
// 0 when removed (later entries move up one slot); 1 when not present.
int RemoveWindowHandler(TWindowHandler handler);
void SetHandlerResult(LRESULT value);
// The class procedure: WM_DESTROY posts the quit message; every other message
// goes to every handler in table order; the value set by the last claiming
// handler is the result, and a message nobody claims gets the default
// processing.
LRESULT MainWindowProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
// The handlers in table order (tests, diagnostics).
int WindowHandlerCount();

// GetMainWindow, SetMainWindow and GetMainWindowTitle live with the window
// records (platform/window.h), where every layer can reach them.

// Dispatches every pending message and answers how many. The quit message
// ends the process through the exit hooks with its code; it never returns
// then. Re-entrant: handlers may pump (modal waits).
int PumpMessages();

// Centres a window over its owner (null: the screen), kept on the screen.
void CenterWindow(HWND window, HWND owner);
// Centres a window on the screen without clamping.
void CenterWindowOnScreen(HWND window);
// 1 topmost, 0 not, -1 the current flag again; answers the flag as it was.
int SetTopmost(int mode);
// The flag as start-up loads it from the settings (no window change).
void SetTopmostFlag(int flag);
int GetTopmostFlag();

// Registers OVRANI_EXEC_CLASS: double clicks delivered, MainWindowProc, the
// cursor file "movie\cursor.cur" when it opens for reading (else the arrow),
// the icon SYSTEM_ICON, no background, the menu named. False when it was
// registered already.
bool RegisterMainWindowClass(const char* menu_name);
// Creates the main window of the class at (x, y, width, height) (x
// CW_USEDEFAULT for the default place) and makes it the main window.
HWND CreateMainWindow(const char* title, DWORD style, int x, int y, int width, int height);

// Test support: forgets the handlers, the main window and the flag.
void ResetMainWindowState();
