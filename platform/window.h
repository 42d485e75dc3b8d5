// Windows of the message layer. (The window layer grows here: creation,
// messages, timers, painting.)
#pragma once
#include "platform/win32.h"

// Copies the window's title (Shift-JIS) into buf, at most n - 1 bytes and a
// terminator; returns the length copied.
int GetWindowTextA(HWND window, char* buf, int n);
BOOL SetWindowTextA(HWND window, const char* text);
