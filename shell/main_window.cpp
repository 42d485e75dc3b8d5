/*
 * Passes the window's messages through an ordered table of handlers. PumpMessages empties the
 * queue, Windows hands each dispatched message to the window procedure, and that walks the table,
 * taking a claiming handler's answer from g_result. Handlers may change the table or pump again in
 * mid-dispatch, so each running walk registers its position for RemoveWindowHandler to correct.
 * The other functions create, centre and raise windows.
 */
#include "shell/main_window.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/save_folder.h"
#include "platform/exit.h"
#include "platform/paths.h"
#include "platform/window.h"

namespace {

TWindowHandler g_handlers[kWindowHandlerSlots];
bool g_handlers_zeroed = false;
LRESULT g_result = 0;
int g_topmost = 0;

// The slot each running dispatch is at, innermost last. A removal below or
// at a dispatch's position moves that position back one, so the handler
// that slides into the freed slot still sees the message it was due.
std::vector<int*> g_cursors;

}  // namespace

// Entries fill the table from slot 0 without gaps, so the first null ends it. A handler added
// during a dispatch goes to the end and still gets that message, because MainWindowProc reads the
// table live.
int AddWindowHandler(TWindowHandler handler) {
  if (!g_handlers_zeroed) {
    memset(g_handlers, 0, sizeof g_handlers);
    g_handlers_zeroed = true;
  }
  if (!handler) return 1;
  int i = 0;
  for (; i < kWindowHandlerSlots && g_handlers[i]; ++i)
    if (g_handlers[i] == handler) return 1;
  if (i == kWindowHandlerSlots) return 1;
  g_handlers[i] = handler;
  return 0;
}

int RemoveWindowHandler(TWindowHandler handler) {
  if (!handler) return 1;
  int i = 0;
  while (i < kWindowHandlerSlots && g_handlers[i] && g_handlers[i] != handler) ++i;
  if (i == kWindowHandlerSlots || g_handlers[i] != handler) return 1;
  for (int j = i; j + 1 < kWindowHandlerSlots; ++j) g_handlers[j] = g_handlers[j + 1];
  // With all 256 slots in use the shift leaves slot 255 a copy of slot 254, so it is cleared
  // separately.
  g_handlers[kWindowHandlerSlots - 1] = nullptr;
  // For a dispatch at slot 3, removing slot 1 or 3 sets it to 2, and its ++i then reaches the
  // former slot 4. Removing slot 5 changes nothing for it.
  for (int* c : g_cursors)
    if (i <= *c) --*c;
  return 0;
}

int WindowHandlerCount() {
  int n = 0;
  while (n < kWindowHandlerSlots && g_handlers[n]) ++n;
  return n;
}

void SetHandlerResult(LRESULT value) { g_result = value; }

LRESULT MainWindowProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  g_result = 0;
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 1;
  }
  int handled = 0;
  LRESULT claimed = 0;
  int i = 0;
  g_cursors.push_back(&i);
  for (; i < kWindowHandlerSlots && g_handlers[i]; ++i) {
    // A handler that claims without setting a result thus answers 0, not a value left by an
    // earlier one.
    g_result = 0;
    int r = g_handlers[i](window, msg, wp, lp);
    handled |= r;
    if (r) claimed = g_result;
  }
  g_cursors.pop_back();
  if (handled) return claimed;
  return DefWindowProcA(window, msg, wp, lp);
}

int PumpMessages() {
  int count = 0;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) ProcessExit(static_cast<int>(m.wParam));
    TranslateMessage(&m);
    DispatchMessageA(&m);
    ++count;
  }
  return count;
}

void CenterWindow(HWND window, HWND owner) {
  RECT wr, orc;
  if (!GetWindowRect(window, &wr)) return;
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  if (!owner || !GetWindowRect(owner, &orc)) orc = RECT{0, 0, sw, sh};
  int x = orc.left + ((orc.right - orc.left) - w) / 2;
  int y = orc.top + ((orc.bottom - orc.top) - h) / 2;
  if (x < 0) {
    x = 0;
  } else if (x + w > sw) {
    // On a screen 800 wide, a window 400 wide over an owner from 600 to 800 gets x = 500, would
    // end at 900, and moves to 400.
    x = sw - w;
  }
  if (y < 0) {
    y = 0;
  } else if (y + h > sh) {
    y = sh - h;
  }
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CenterWindowOnScreen(HWND window) {
  RECT wr;
  if (!GetWindowRect(window, &wr)) return;
  int w = wr.right - wr.left, h = wr.bottom - wr.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int SetTopmost(int mode) {
  int before = g_topmost;
  // Mode -1 only applies the stored flag again, for instance to a window created after
  // SetTopmostFlag.
  if (mode != -1) g_topmost = mode;
  if (GetMainWindow())
    SetWindowPos(GetMainWindow(), g_topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return before;
}

void SetTopmostFlag(int flag) { g_topmost = flag; }
int GetTopmostFlag() { return g_topmost; }

bool RegisterMainWindowClass(const char* menu_name) {
  WNDCLASSA cls;
  cls.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  cls.lpfnWndProc = &MainWindowProc;
  cls.lpszClassName = kMainWindowClass;
  cls.lpszMenuName = menu_name;
  cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  cls.hIcon = LoadIconA(nullptr, "SYSTEM_ICON");
  // The game may bring its own pointer; it counts only when it can be read.
  // It lies in the game's folder, which is the program's folder when the key
  // file was found only there.
  std::string os;
  if (SjisToOsPath("movie\\cursor.cur", &os)) {
    std::string path = ResolveCaseFree(os, GetSaveFolderCurrent());
    if (FILE* f = fopen(path.c_str(), "rb")) {
      fclose(f);
      cls.hCursor = LoadCursorFromFileA(path.c_str());
    }
  }
  return RegisterClassA(&cls) != 0;
}

HWND CreateMainWindow(const char* title, DWORD style, int x, int y, int width, int height) {
  HWND w = CreateWindowExA(0, kMainWindowClass, title, style, x, y, width, height, nullptr, nullptr, nullptr,
                           nullptr);
  // Messages sent during CreateWindowExA reach the handlers before this line, when GetMainWindow
  // does not yet return the new window.
  if (w) SetMainWindow(w);
  return w;
}

// Must not run inside a handler, since MainWindowProc still has to pop its own entry from
// g_cursors afterwards.
void ResetMainWindowState() {
  memset(g_handlers, 0, sizeof g_handlers);
  g_handlers_zeroed = false;
  g_cursors.clear();
  g_result = 0;
  SetMainWindow(nullptr);
  g_topmost = 0;
}
