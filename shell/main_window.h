// The main window: its handle and title, for every subsystem.
#pragma once
#include "platform/win32.h"

HWND GetMainWindow();
void SetMainWindow(HWND window);
// The main window's title (at most 259 bytes) in a static buffer refilled by
// each call; "" with no main window.
const char* GetMainWindowTitle();
