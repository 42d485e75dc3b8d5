#include "shell/main_window.h"

#include <cstring>

#include "platform/window.h"

namespace {
HWND g_main_window = nullptr;
char g_title[260];
}  // namespace

HWND GetMainWindow() { return g_main_window; }
void SetMainWindow(HWND window) { g_main_window = window; }

const char* GetMainWindowTitle() {
  g_title[0] = '\0';
  if (g_main_window) GetWindowTextA(g_main_window, g_title, sizeof g_title);
  return g_title;
}
