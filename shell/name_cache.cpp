/*
 * Keeps at most one modeless box, tracked by a single window handle. Showing replaces a box still
 * open, closing destroys it, and both then pump messages so that the pending ones are handled.
 */
#include "shell/name_cache.h"

#include "shell/main_window.h"

namespace {
HWND g_box = nullptr;
}

INT_PTR NameCacheProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    CenterWindowOnScreen(dialog);
    return 1;
  }
  if (msg == WM_COMMAND) {
    EndDialog(dialog, LOWORD(wp));
    return 1;
  }
  return 0;
}

int ShowNameCache(HWND parent, const char* template_name) {
  if (g_box && IsWindow(g_box)) {
    DestroyWindow(g_box);
    g_box = nullptr;
    PumpMessages();
  }
  g_box = CreateDialogParamA(nullptr, template_name, parent, &NameCacheProc, 0);
  if (!g_box) return -1;
  ShowWindow(g_box, SW_SHOWDEFAULT);
  PumpMessages();
  return 0;
}

int CloseNameCache() {
  // A handle whose window has already gone counts as none open and is dropped.
  if (!g_box || !IsWindow(g_box)) {
    g_box = nullptr;
    return 1;
  }
  DestroyWindow(g_box);
  g_box = nullptr;
  PumpMessages();
  return 0;
}
