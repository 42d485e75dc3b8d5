// Windows of the message layer: records behind HWND, one message queue for the
// window thread, window timers, invalid regions and WM_PAINT, SendMessage as a
// direct call, the part of the default processing the engine relies on,
// keyboard and mouse translation, focus, close, drops, the clipboard-viewer
// chain, moves and sizes.
//
// Retrieval order of PeekMessageA: first the messages other copies of the
// program sent (platform/peers.h) go to their windows and the external
// debugger's frames are served (platform/debug_link.h), then posted messages
// (PostMessageA is safe from any thread), then input translated from the backend's events, then the quit
// message, then WM_PAINT once for a window's accumulated invalid area, then
// WM_TIMER per (window, id). Everything else runs on the window thread only.
#pragma once
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/win32.h"

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct PlatformCursor;
typedef PlatformCursor* HCURSOR;
struct PlatformDrop;
typedef PlatformDrop* HDROP;
struct PlatformIcon;
typedef PlatformIcon* HICON;

// An integer resource name (IDC_ARROW and the like) passed where a name goes.
inline const char* MAKEINTRESOURCEA(int id) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(id)); }
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(static_cast<uintptr_t>(32512));

struct WNDCLASSA {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  void* hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  const char* lpszMenuName = nullptr;  // the menu the class's windows get
  const char* lpszClassName = nullptr;
};

struct PAINTSTRUCT {
  BOOL fErase;
  RECT rcPaint;
};

// --- classes and windows ---------------------------------------------------
// The widest and highest client area a window can have: what the presenters
// can show from one screen page (an 8K display fits; the page and the
// presenter's copy of it stay at 256 MiB each at most).
constexpr int kClientSideMax = 8192;

// 0 when the class is already registered or has no name or procedure.
UINT RegisterClassA(const WNDCLASSA* cls);
// A WS_CHILD window lies in its parent's client area (x and y are relative
// to it) and goes with it; a window with a parent but without WS_CHILD is a
// popup owned by it (a dialog). Neither has a backend window of its own: the
// dialog layer draws them inside the top-level window they belong to.
// Sends WM_CREATE, then WM_SIZE and WM_MOVE. The class's menu is loaded
// (LoadMenuA) and set on the window; when it loads the window has a menu bar.
// Width and height CW_USEDEFAULT or x CW_USEDEFAULT take the default place.
// Null when the client area would be wider or higher than kClientSideMax.
HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, void* menu, void* instance, void* param);
// Sends WM_DESTROY, then destroys the window's children and the windows it
// owns; the handle is dead afterwards.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// A child's parent or a popup's owner (null for none).
HWND GetParent(HWND window);
// A disabled window gets no keyboard or mouse input (an owner while its
// modal dialog runs). Answers whether the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Calls back for every top-level window (this program's: other programs'
// windows are out of reach) until the callback answers 0.
BOOL EnumWindows(BOOL (*callback)(HWND window, LPARAM lp), LPARAM lp);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
// The class's menu name ("" when none).
std::string GetClassMenuName(HWND window);
// Whether the window shows its menu bar. SetMenu switches it; the window
// rectangle stays and the client area gives or takes the strip (WM_SIZE).
void SetWindowMenuBar(HWND window, bool shown);
bool WindowHasMenuBar(HWND window);
// Lays the bar out again for its items and the window's width. A bar that
// needs more rows (or fewer) makes the window taller (or shorter) by them, so
// the client area keeps its size; AdjustWindowRect reckons with one row, as
// Windows does.
void WindowRefreshMenuBar(HWND window);
// The rows the bar takes now (0 without a bar).
int WindowMenuBarRows(HWND window);

int GetWindowTextA(HWND window, char* buf, int n);  // Shift-JIS, at most n - 1 bytes
BOOL SetWindowTextA(HWND window, const char* text);
int32_t GetWindowLongA(HWND window, int index);     // GWL_STYLE, GWL_EXSTYLE
int32_t SetWindowLongA(HWND window, int index, int32_t value);

// --- messages ----------------------------------------------------------------
// Any thread. False when the window is not (or no longer) a window; a null
// window posts a message that DispatchMessageA drops.
BOOL PostMessageA(HWND window, UINT msg, WPARAM wp, LPARAM lp);
// The window thread only: calls the window's procedure at once.
LRESULT SendMessageA(HWND window, UINT msg, WPARAM wp, LPARAM lp);
void PostQuitMessage(int code);
// Never blocks. Filters: window null for all, min = max = 0 for every number.
BOOL PeekMessageA(MSG* msg, HWND window, UINT min, UINT max, UINT remove);
// Typed characters are not synthesised: the engine reads keys, not text.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LRESULT DefWindowProcA(HWND window, UINT msg, WPARAM wp, LPARAM lp);
// Waits at most ms milliseconds for something to arrive (the virtual clock
// just advances); true when something is pending.
bool WaitMessageTimeout(uint32_t ms);
// The menu loop that Alt, F10 and a click on the menu bar open (the menu
// model sets it); it gets the window and the WM_SYSCOMMAND's wParam and lParam.
void SetMenuLoopHook(void (*hook)(HWND window, WPARAM wp, LPARAM lp));

// --- the main window ----------------------------------------------------------
// The program's one main window (null before it exists), which owns every
// box and dialog; kept here so every layer can reach it.
HWND GetMainWindow();
void SetMainWindow(HWND window);
// The main window's title (at most 259 bytes) in a static buffer refilled by
// each call; "" with no main window.
const char* GetMainWindowTitle();

// --- timers ------------------------------------------------------------------
// Replaces a timer of the same id; answers the id (0 without a window).
uintptr_t SetTimer(HWND window, uintptr_t id, UINT elapse_ms, void* unused_proc);
BOOL KillTimer(HWND window, uintptr_t id);

// --- painting ------------------------------------------------------------------
// The invalid area is kept as the smallest rectangle holding every
// invalidated one, clipped to the client area. Null rect: the whole client.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
// Sends WM_PAINT at once when something is invalid.
BOOL UpdateWindow(HWND window);
// rcPaint: the area handed out with this WM_PAINT (or still invalid); the
// window is valid afterwards.
BOOL BeginPaint(HWND window, PAINTSTRUCT* ps);
BOOL EndPaint(HWND window, const PAINTSTRUCT* ps);

// --- geometry --------------------------------------------------------------------
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* pt);
BOOL ScreenToClient(HWND window, POINT* pt);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style);
// Sends WM_WINDOWPOSCHANGING (whose default processing asks WM_GETMINMAXINFO
// and keeps the size within it), applies what the handlers left in the
// WINDOWPOS, then sends WM_WINDOWPOSCHANGED (whose default processing sends
// WM_MOVE and WM_SIZE) before returning.
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND window, int cmd);
// The frame metrics of our windows and the screen (primary monitor).
int GetSystemMetrics(int index);

// Full screen: the backend shows the window without a frame over its whole
// monitor in the desktop's own mode (never a display mode change; a mode
// "set" through ChangeDisplaySettingsA is the window's size, scaled to the
// monitor). The window rectangle stays the layer's: the caller places the
// window on the monitor rectangle. False, with nothing changed, when the
// backend refuses.
BOOL SetWindowFullScreen(HWND window, BOOL on);
BOOL IsWindowFullScreen(HWND window);

// --- focus, capture, cursor ------------------------------------------------------
HWND GetFocus();
HWND SetFocus(HWND window);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND window);
HWND GetActiveWindow();
HWND GetDesktopWindow();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
// Posts WM_MOUSELEAVE once when the mouse next leaves the window.
BOOL TrackMouseEvent(HWND window, DWORD flags);
BOOL GetCursorPos(POINT* pt);
BOOL SetCursorPos(int x, int y);
// Confines the pointer to a rectangle in screen coordinates (its right and
// bottom edges lie outside); null sets it free. GetClipCursor answers the
// rectangle, or the whole virtual screen when the pointer is free.
BOOL ClipCursor(const RECT* rect);
BOOL GetClipCursor(RECT* rect);
// IDC_ARROW, or a cursor resource by name (CursorRegisterResource); a
// resource whose every pixel is transparent hides the pointer.
HCURSOR LoadCursorA(void* instance, const char* name);
// A cursor file (".cur" with bitmap images; an OS path), brought to 32 x 32
// pixels; null when it cannot be read.
HCURSOR LoadCursorFromFileA(const char* path);
// Null or the blank cursor hides the pointer.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Frees a cursor loaded from a file; the pointer shows the arrow when it was
// the current one. 0 for other cursors and for one a window class uses.
BOOL DestroyCursor(HCURSOR cursor);
HCURSOR GetClassCursor(HWND window);
int ShowCursor(BOOL show);

// Icons and cursors by resource name: the resource layer registers their
// images (ARGB, top row first) at start-up.
void IconRegisterResource(const char* name, const uint32_t* argb, int width, int height);
HICON LoadIconA(void* instance, const char* name);
HICON GetClassIcon(HWND window);
// The icon's image (false for none).
bool IconImage(HICON icon, std::vector<uint32_t>* argb, int* width, int* height);
void CursorRegisterResource(const char* name, const uint32_t* argb, int width, int height, int hot_x, int hot_y);

// --- keyboard --------------------------------------------------------------------
// The state as of the message last retrieved: bit 15 down, bit 0 toggled.
int16_t GetKeyState(int vk);
// The state now.
int16_t GetAsyncKeyState(int vk);
// Whether a toggle key (Caps Lock, Num Lock, Scroll Lock) is on now, counting
// synthesised presses not yet retrieved.
bool IsKeyToggledNow(int vk);
// A synthesised key: it enters this program's input only, never the
// desktop's, and a Caps Lock press flips our own Caps Lock toggle.
void keybd_event(BYTE vk, BYTE scan, DWORD flags, uintptr_t extra);

// --- clipboard viewers, drops ----------------------------------------------------
// Joins the chain and sends WM_DRAWCLIPBOARD to the new first viewer; answers
// the window that was first.
HWND SetClipboardViewer(HWND window);
BOOL ChangeClipboardChain(HWND remove, HWND next);
void DragAcceptFiles(HWND window, BOOL accept);
// index 0xFFFFFFFF: the number of files. Names are Shift-JIS; a name that
// cannot be written in it comes back empty.
UINT DragQueryFileA(HDROP drop, UINT index, char* buf, UINT n);
void DragFinish(HDROP drop);

// --- process services the window layer stands in for --------------------------------
// Keeps the display awake while the program runs; only this process is
// affected, nothing of the user's own setting changes.
void PlatformInhibitScreenSaver(bool inhibit);

// --- headless backend: scripted input, read back --------------------------------
// Events are queued as the backend would deliver them; the next PeekMessageA
// translates them. Coordinates are client coordinates of the window.
void HeadlessKeyDown(HWND window, int vk, bool extended = false);
void HeadlessKeyUp(HWND window, int vk, bool extended = false);
void HeadlessKeyRepeat(HWND window, int vk);
void HeadlessMouseMove(HWND window, int x, int y);
// button: 0 left, 1 right, 2 middle.
void HeadlessMouseButton(HWND window, int button, bool down, int x, int y);
void HeadlessMouseWheel(HWND window, int notches);
void HeadlessMouseLeave(HWND window);
void HeadlessCloseBox(HWND window);
// A press on the menu bar (it opens the menu loop on the bar's item `item`,
// counted from 0, when the scripted menu user does not say otherwise).
void HeadlessMenuClick(HWND window, int item = 0);
void HeadlessFocus(HWND window, bool gained);
void HeadlessDropFiles(HWND window, const std::vector<std::string>& utf8_paths);
void HeadlessClipboardChanged();
// The user dragged or resized the window (client origin / client size).
void HeadlessUserMove(HWND window, int client_x, int client_y);
void HeadlessUserResize(HWND window, int client_w, int client_h);
void HeadlessSetScreenSize(int width, int height);
// The desktop refuses full-screen requests until called with false.
void HeadlessRefuseFullScreen(bool refuse);
// Drops every window, timer, queued message and key state (between tests).
void HeadlessResetWindows();
