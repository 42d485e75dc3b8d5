// The SDL side of the window layer: one SDL window per top-level window, and
// SDL's events turned into raw input for the layer's translation.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/sdl/sdl_link.h"
#include "platform/sdl/sdl_presenter.h"
#include "platform/sdl/sdl_ui.h"
#include "platform/ui_backend.h"
#include "platform/window.h"
#include "platform/window_backend.h"

// Translates between SDL windows and the window layer. Polling or waiting takes events from SDL's
// queue and hands each to one handler, which offers it to this filter first (true means consumed),
// finds the layer's window for it, and queues a raw input record in client coordinates. In the
// other direction, a window look is compared with the previous one and turned into SDL calls. The
// menu bar is drawn inside the SDL window, so the two sides differ by its height: heights and y
// values are shifted by it on every crossing. Video must be up before windows, cursors or events
// are touched, so the entry points check or start it.
bool (*g_sdl_event_filter)(const SDL_Event& event) = nullptr;

namespace {

struct TKeyRow {
  SDL_Scancode scancode;
  uint8_t vk;
  uint8_t scan;  // the set-1 scan code Windows puts in lParam
  // Tells apart keys that share a scan code: Enter and keypad Enter are both 0x1C, and only the
  // keypad one is extended.
  bool extended;
};

// Keys other than letters and digits, by position. Letters and digits go by
// the layout's keycode instead, so an AZERTY 'A' is VK 'A'.
const TKeyRow kKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false},   {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false},  {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false},     {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false}, {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false}, {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, 0x2B, false}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false}, {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false},     {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, VK_F1, 0x3B, false},           {SDL_SCANCODE_F2, VK_F2, 0x3C, false},
    {SDL_SCANCODE_F3, VK_F3, 0x3D, false},           {SDL_SCANCODE_F4, VK_F4, 0x3E, false},
    {SDL_SCANCODE_F5, VK_F5, 0x3F, false},           {SDL_SCANCODE_F6, VK_F6, 0x40, false},
    {SDL_SCANCODE_F7, VK_F7, 0x41, false},           {SDL_SCANCODE_F8, VK_F8, 0x42, false},
    {SDL_SCANCODE_F9, VK_F9, 0x43, false},           {SDL_SCANCODE_F10, VK_F10, 0x44, false},
    {SDL_SCANCODE_F11, VK_F11, 0x57, false},         {SDL_SCANCODE_F12, VK_F12, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false},     {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true},        {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true},    {SDL_SCANCODE_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true},    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true},        {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true},            {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false}, {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},  {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true}, {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false},    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true},        {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false},    {SDL_SCANCODE_RALT, VK_MENU, 0x38, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true},        {SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5, 0x7D, false},
    {SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT, 0x79, false},
    {SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT, 0x7B, false},
};

// The keypad gives digits with Num Lock on and the cursor block without.
struct TPadRow {
  SDL_Scancode scancode;
  // Used while Num Lock is on.
  uint8_t digit_vk;
  // Used while Num Lock is off: keypad 7 then gives VK_HOME, as the separate Home key does.
  uint8_t nav_vk;
  // The same in both Num Lock states. It equals the scan code of the matching cursor block key
  // (0x47 for keypad 7 and Home), so MapKey reports these keys as not extended to keep the two
  // distinct.
  uint8_t scan;
};
const TPadRow kPad[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, VK_INSERT, 0x52}, {SDL_SCANCODE_KP_1, VK_NUMPAD1, VK_END, 0x4F},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, VK_DOWN, 0x50},   {SDL_SCANCODE_KP_3, VK_NUMPAD3, VK_NEXT, 0x51},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, VK_LEFT, 0x4B},   {SDL_SCANCODE_KP_5, VK_NUMPAD5, VK_CLEAR, 0x4C},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, VK_RIGHT, 0x4D},  {SDL_SCANCODE_KP_7, VK_NUMPAD7, VK_HOME, 0x47},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, VK_UP, 0x48},     {SDL_SCANCODE_KP_9, VK_NUMPAD9, VK_PRIOR, 0x49},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, VK_DELETE, 0x53},
};

// Set-1 scan codes of the letter and digit positions (A..Z, 1..0).
const uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Tries the keypad, then what the layout puts on the key, then the letter or digit position, then
// the fixed table, then F13 to F24; the first match wins. The outputs are written only when it
// returns true, so a caller must not read them after false.
bool MapKey(const SDL_Keysym& key, int* vk, int* scan, bool* extended) {
  SDL_Scancode sc = key.scancode;
  for (const TPadRow& p : kPad) {
    if (p.scancode != sc) continue;
    // Num Lock is read from the modifiers stored in the event, so the choice fits the moment of
    // the key press and not the moment the queue is drained.
    bool num = (key.mod & KMOD_NUM) != 0;
    *vk = num ? p.digit_vk : p.nav_vk;
    *scan = p.scan;
    *extended = false;
    return true;
  }
  // The keycode under the current layout without modifiers, so letters come back in lower case
  // whether or not Shift is held.
  SDL_Keycode kc = SDL_GetKeyFromScancode(sc);
  // The scan code follows the position and the virtual key follows the layout. On AZERTY the key
  // at position Q types 'a': it gives VK 'A' with scan 0x10, the scan code of position Q. It stays
  // -1 for keys outside the letter and digit positions.
  int phys = -1;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) phys = kLetterScan[sc - SDL_SCANCODE_A];
  // SDL orders these positions 1 to 9 and then 0, as the scan codes do: 1 gives 0x02 and 0 gives
  // 0x02 + 9 = 0x0B.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) phys = 0x02 + (sc - SDL_SCANCODE_1);
  if (kc >= 'a' && kc <= 'z') {
    *vk = static_cast<int>(kc - 'a' + 'A');
    *scan = phys >= 0 ? phys : 0;
    *extended = false;
    return true;
  }
  if (kc >= '0' && kc <= '9') {
    *vk = static_cast<int>(kc);
    *scan = phys >= 0 ? phys : 0;
    *extended = false;
    return true;
  }
  // Falls back to the name of the position. The AZERTY key at position 1 types '&' unshifted, so
  // it becomes VK '1' with scan 0x02. The 0 needs its own case because it comes after 9 in SDL's
  // order but before '1' in character codes.
  if (phys >= 0) {  // a letter or digit position whose layout gives something else
    *vk = sc <= SDL_SCANCODE_Z ? 'A' + (sc - SDL_SCANCODE_A) : (sc == SDL_SCANCODE_0 ? '0' : '1' + (sc - SDL_SCANCODE_1));
    *scan = phys;
    *extended = false;
    return true;
  }
  for (const TKeyRow& r : kKeys) {
    if (r.scancode != sc) continue;
    *vk = r.vk;
    *scan = r.scan;
    *extended = r.extended;
    return true;
  }
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) {
    *vk = VK_F13 + (sc - SDL_SCANCODE_F13);
    *scan = 0x64 + (sc - SDL_SCANCODE_F13);
    *extended = false;
    return true;
  }
  return false;
}

SDL_Window* AsSdl(void* backend) { return static_cast<SDL_Window*>(backend); }

SDL_Window* SdlWindowOfHandle(HWND window) { return AsSdl(WindowBackendOf(window)); }

// Events carry an SDL window id, not a pointer. An id can outlive its window in the queue, so
// callers drop the event when no layer window comes back.
HWND WindowOfEvent(Uint32 window_id) {
  SDL_Window* sw = SDL_GetWindowFromID(window_id);
  return WindowOfBackend(sw);
}

// A window without a look counts as having no menu bar, which makes the coordinate shifts built on
// this value do nothing.
int MenuHeightOf(HWND w) {
  TWindowLook look;
  return WindowLookOf(w, &look) ? look.menu_height : 0;
}

bool FullScreenOf(HWND w) {
  TWindowLook look;
  return WindowLookOf(w, &look) && look.full_screen;
}

// A point of the SDL window in the layer's window coordinates: in full screen
// the layer's size (a display mode "set") is shown scaled to the monitor.
void ToLayer(HWND w, int* x, int* y) {
  TWindowLook look;
  SDL_Window* sw = SdlWindowOfHandle(w);
  if (!sw || !WindowLookOf(w, &look) || !look.full_screen) return;
  int ow = 0, oh = 0;
  SDL_GetWindowSize(sw, &ow, &oh);
  // The menu bar is part of the scaled picture, so its height counts here. Callers take it off
  // after the conversion, in layer units.
  const int lw = look.client.right - look.client.left, lh = look.client.bottom - look.client.top + look.menu_height;
  // Leaves the point as it is when the sizes already match, and keeps an empty size from reaching
  // the divisions below.
  if (ow <= 0 || oh <= 0 || lw <= 0 || lh <= 0 || (ow == lw && oh == lh)) return;
  // The picture keeps its aspect: the smaller ratio, centred.
  const double s = std::min(static_cast<double>(ow) / lw, static_cast<double>(oh) / lh);
  // Width of the bars beside or above the picture. A 640x480 layer on a 1920x1080 monitor gives s
  // = min(3, 2.25) = 2.25, ox = (1920 - 1440) / 2 = 240 and oy = 0, so the monitor's centre (960,
  // 540) maps to (320, 240). Points on the bars come out below zero or beyond the layer's size;
  // they are not clamped.
  const double ox = (ow - lw * s) / 2, oy = (oh - lh * s) / 2;
  *x = static_cast<int>((*x - ox) / s);
  *y = static_cast<int>((*y - oy) / s);
}

void SetIcon(SDL_Window* sw, HICON icon) {
  std::vector<uint32_t> argb;
  int w = 0, h = 0;
  if (!IconImage(icon, &argb, &w, &h) || argb.empty()) return;
  // The surface borrows the pixels of argb rather than copying them, so the vector must outlive
  // it. SDL keeps its own copy of the icon, which is why the surface can be freed right after it
  // is set.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return;
  SDL_SetWindowIcon(sw, surface);
  SDL_FreeSurface(surface);
}

// A null `before` means a new window: the title, border and similar properties are then set
// without comparison. Otherwise only the differences reach SDL.
void ApplyLook(SDL_Window* sw, const TWindowLook& look, const TWindowLook* before) {
  int cw = look.client.right - look.client.left;
  int ch = look.client.bottom - look.client.top + look.menu_height;
  // SDL refuses window sizes below 1, while a layer window may have an empty client area.
  if (cw < 1) cw = 1;
  if (ch < 1) ch = 1;
  if (!before || before->title_utf8 != look.title_utf8) SDL_SetWindowTitle(sw, look.title_utf8.c_str());
  if (!before || before->bordered != look.bordered) SDL_SetWindowBordered(sw, look.bordered ? SDL_TRUE : SDL_FALSE);
  if (!before || before->resizable != look.resizable)
    SDL_SetWindowResizable(sw, look.resizable ? SDL_TRUE : SDL_FALSE);
  if (!before || before->topmost != look.topmost) SDL_SetWindowAlwaysOnTop(sw, look.topmost ? SDL_TRUE : SDL_FALSE);
  if ((!before && look.icon) || (before && before->icon != look.icon)) SetIcon(sw, look.icon);
  // In full screen SDL keeps the window on the monitor; the layer's
  // rectangle is the picture's logical size there.
  if (look.full_screen) {
    if (!before || before->visible != look.visible) {
      if (look.visible) SDL_ShowWindow(sw); else SDL_HideWindow(sw);
    }
    return;
  }
  // Position and size are compared with what SDL reports now, not with `before`. A move or resize
  // that SDL already made, such as the user dragging the window, is therefore not requested a
  // second time.
  int x, y, w, h;
  SDL_GetWindowPosition(sw, &x, &y);
  SDL_GetWindowSize(sw, &w, &h);
  if (w != cw || h != ch) SDL_SetWindowSize(sw, cw, ch);
  // SDL places the top of the menu bar, the layer the top of the client area. With client.top 100
  // and a menu bar of 20, SDL gets y = 80, and the height set above is 20 more than the client's.
  if (x != look.client.left || y != look.client.top - look.menu_height)
    SDL_SetWindowPosition(sw, look.client.left, look.client.top - look.menu_height);
  if (!before || before->visible != look.visible) {
    if (look.visible) SDL_ShowWindow(sw); else SDL_HideWindow(sw);
  }
  // Runs after the size and position are set, and only on a change between two looks.
  if (before && before->minimized != look.minimized) {
    if (look.minimized) SDL_MinimizeWindow(sw); else SDL_RestoreWindow(sw);
  }
}

TRawInput Raw(TRawInput::Kind kind, HWND w) {
  TRawInput ev;
  ev.kind = kind;
  ev.window = w;
  return ev;
}

// Paths gathered between SDL's drop begin and drop complete events, so that several files dropped
// together reach the layer as one input.
std::vector<std::string> g_drop_paths;
HWND g_drop_window = nullptr;
// SDL follows the close request of its last window at once with a quit
// request of its own: both come from one click on the close box.
bool g_close_just_queued = false;

// The window a quit request of the session goes to: the one with the
// keyboard or the mouse, else the first top-level window (the main window).
HWND QuitTarget() {
  // Either focus can be absent, or belong to an SDL window that the layer does not know; the
  // search then goes on.
  for (SDL_Window* sw : {SDL_GetKeyboardFocus(), SDL_GetMouseFocus()}) {
    if (HWND w = WindowOfBackend(sw)) return w;
  }
  HWND first = nullptr;
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        // Returning 1 continues the enumeration past windows with no SDL window behind them;
        // returning 0 below stops it at the first match.
        if (!WindowBackendOf(w)) return 1;
        *reinterpret_cast<HWND*>(lp) = w;
        return 0;
      },
      reinterpret_cast<LPARAM>(&first));
  // Still null when no window qualifies, in which case the quit request is dropped.
  return first;
}

// Turns one SDL event into at most one raw input. It runs no window procedure itself: apart from
// the filter and the presenter's device reset, it only queues.
void HandleEvent(const SDL_Event& e) {
  if (g_sdl_event_filter && g_sdl_event_filter(e)) return;
  // The mark lasts for one event. It is read and cleared here, so a quit counts as the echo of a
  // close only when it is the very next event to pass the filter; a later quit is a request of its
  // own.
  const bool after_close = g_close_just_queued;
  g_close_just_queued = false;
  using K = TRawInput::Kind;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND w = WindowOfEvent(e.key.windowID);
      int vk, scan;
      bool ext;
      // MapKey must stay behind the window test and end the case on false, since vk, scan and ext
      // hold nothing before it succeeds.
      if (!w || !MapKey(e.key.keysym, &vk, &scan, &ext)) return;
      TRawInput ev = Raw(e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp, w);
      ev.vk = vk;
      ev.scan = scan;
      ev.extended = ext;
      ev.repeat = e.key.repeat != 0;
      WindowQueueRawInput(std::move(ev));
      return;
    }
    case SDL_MOUSEMOTION: {
      HWND w = WindowOfEvent(e.motion.windowID);
      if (!w) return;
      int top = MenuHeightOf(w);
      int mx = e.motion.x, my = e.motion.y;
      // Scale first, then compare with the menu height, because `top` is in layer units and the
      // event is in SDL window units.
      ToLayer(w, &mx, &my);
      // Over the menu bar, not the client area, unless the mouse is captured.
      if (my < top && GetCapture() != w) return;
      TRawInput ev = Raw(K::MouseMove, w);
      ev.x = mx;
      // While the window has the capture this can be negative: y 12 under a menu bar of 20 gives
      // -8, a point above the client area.
      ev.y = my - top;
      WindowQueueRawInput(std::move(ev));
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND w = WindowOfEvent(e.button.windowID);
      if (!w) return;
      int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
              : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      // Other buttons, such as the side buttons, are not passed on.
      if (b < 0) return;
      int top = MenuHeightOf(w);
      int mx = e.button.x, my = e.button.y;
      ToLayer(w, &mx, &my);
      // A press on the menu bar opens the menu; a release there still ends
      // the press that began in the client area.
      if (my < top && e.type == SDL_MOUSEBUTTONDOWN && GetCapture() != w) {
        // Only the left button opens a menu; presses of the other two on the bar are swallowed by
        // the return below.
        if (b == 0) {
          TRawInput ev = Raw(K::MenuClick, w);
          // A menu click keeps window coordinates, with the menu bar counted in, unlike the client
          // coordinates of MouseButton.
          ev.x = mx;
          ev.y = my;
          WindowQueueRawInput(std::move(ev));
        }
        return;
      }
      TRawInput ev = Raw(K::MouseButton, w);
      ev.button = b;
      ev.down = e.type == SDL_MOUSEBUTTONDOWN;
      ev.x = mx;
      ev.y = my - top;
      WindowQueueRawInput(std::move(ev));
      return;
    }
    case SDL_MOUSEWHEEL: {
      HWND w = WindowOfEvent(e.wheel.windowID);
      // Purely horizontal scrolling has y = 0 and produces no input.
      if (!w || e.wheel.y == 0) return;
      TRawInput ev = Raw(K::Wheel, w);
      // A flipped direction means the system has reversed the values; negating them restores the
      // sign that a normal wheel gives.
      ev.wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      WindowQueueRawInput(std::move(ev));
      return;
    }
    case SDL_DROPBEGIN:
      // Starts afresh, so paths from a drop that never completed cannot leak into this one.
      g_drop_paths.clear();
      g_drop_window = WindowOfEvent(e.drop.windowID);
      return;
    case SDL_DROPFILE:
      if (e.drop.file) {
        g_drop_paths.emplace_back(e.drop.file);
        // Fallback for when the begin event named no window that the layer knows.
        if (!g_drop_window) g_drop_window = WindowOfEvent(e.drop.windowID);
        // SDL hands over ownership of the string, so it is freed once copied, even when no window
        // takes the drop.
        SDL_free(e.drop.file);
      }
      return;
    case SDL_DROPCOMPLETE: {
      HWND w = g_drop_window ? g_drop_window : WindowOfEvent(e.drop.windowID);
      if (w && !g_drop_paths.empty()) {
        TRawInput ev = Raw(K::Drop, w);
        ev.paths = std::move(g_drop_paths);
        WindowQueueRawInput(std::move(ev));
      }
      // Also covers a drop that was not delivered, and puts the moved-from vector back into a
      // known empty state.
      g_drop_paths.clear();
      g_drop_window = nullptr;
      return;
    }
    case SDL_QUIT:
      // The session asks the program to end: as a click on the close box.
      // SDL's own quit after a close request is that same click again.
      if (after_close) return;
      if (HWND w = QuitTarget()) WindowQueueRawInput(Raw(K::Close, w));
      return;
    case SDL_RENDER_DEVICE_RESET:
      // Handled on the spot instead of being queued, since it concerns the presenter and not one
      // window's input.
      SdlPresenterDeviceReset();
      return;
    case SDL_CLIPBOARDUPDATE:
      // The clipboard belongs to no window, hence the null handle.
      WindowQueueRawInput(Raw(K::Clipboard, nullptr));
      return;
    case SDL_WINDOWEVENT: {
      HWND w = WindowOfEvent(e.window.windowID);
      if (!w) return;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          WindowQueueRawInput(Raw(K::Close, w));
          // Set after the clearing at the top of this function, so that it survives until the next
          // event.
          g_close_just_queued = true;
          return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: {
          TRawInput ev = Raw(K::Focus, w);
          // For Focus input, `down` carries whether the focus was gained.
          ev.down = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          WindowQueueRawInput(std::move(ev));
          return;
        }
        case SDL_WINDOWEVENT_LEAVE: WindowQueueRawInput(Raw(K::Leave, w)); return;
        case SDL_WINDOWEVENT_MOVED: {
          // In full screen the layer keeps the window on its monitor.
          if (FullScreenOf(w)) return;
          TRawInput ev = Raw(K::Moved, w);
          ev.x = e.window.data1;
          // The reverse of the shift in ApplyLook: SDL reports the top of the menu bar, and adding
          // its height gives the top of the client area.
          ev.y = e.window.data2 + MenuHeightOf(w);
          WindowQueueRawInput(std::move(ev));
          return;
        }
        // SDL sends this for size changes made by the program as well as by the user, so a resize
        // requested in ApplyLook also comes back as Resized input.
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          if (FullScreenOf(w)) return;
          TRawInput ev = Raw(K::Resized, w);
          ev.x = e.window.data1;
          ev.y = e.window.data2 - MenuHeightOf(w);
          WindowQueueRawInput(std::move(ev));
          return;
        }
        case SDL_WINDOWEVENT_MINIMIZED: WindowQueueRawInput(Raw(K::Minimized, w)); return;
        case SDL_WINDOWEVENT_MAXIMIZED: WindowQueueRawInput(Raw(K::Maximized, w)); return;
        case SDL_WINDOWEVENT_RESTORED: WindowQueueRawInput(Raw(K::Restored, w)); return;
        case SDL_WINDOWEVENT_EXPOSED: WindowQueueRawInput(Raw(K::Expose, w)); return;
        default: return;
      }
    }
    default:
      return;
  }
}

}  // namespace

SDL_Window* SdlWindowOf(HWND window) { return SdlWindowOfHandle(window); }
int SdlClientTop(HWND window) { return MenuHeightOf(window); }

// Returns the SDL window as an opaque backend pointer, to be released with SdlWindowDestroy, or
// null when video or the window cannot be had.
void* SdlWindowCreate(const TWindowLook& look) {
  if (!SdlEnsureVideo()) return nullptr;
  // Installed before the window exists, so that code looking up SDL windows through this hook, and
  // the view, are ready for its first paint. Later windows simply set the same function again.
  g_sdl_window_of = &SdlWindowOfHandle;
  SdlUiInstall();
  // Drops and the clipboard arrive as events; let SDL keep the screen saver
  // decision to us.
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  int cw = look.client.right - look.client.left;
  int ch = look.client.bottom - look.client.top + look.menu_height;
  // Created hidden, so that the title, icon and position are in place before ApplyLook shows it,
  // if the look is visible.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (look.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!look.bordered) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* sw = SDL_CreateWindow(look.title_utf8.c_str(), look.client.left, look.client.top - look.menu_height,
                                    cw < 1 ? 1 : cw, ch < 1 ? 1 : ch, flags);
  if (!sw) return nullptr;
  ApplyLook(sw, look, nullptr);
  return sw;
}

void SdlWindowApply(void* backend, const TWindowLook& look, const TWindowLook& before) {
  ApplyLook(AsSdl(backend), look, &before);
}

// Desktop full screen keeps the monitor's own mode, whatever size the layer believes is set. That
// is why ToLayer has to scale mouse positions.
bool SdlWindowSetFullScreen(void* backend, bool on) {
  return SDL_SetWindowFullscreen(AsSdl(backend), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void SdlWindowDestroy(void* backend) {
  // The view's ImGui context and textures live on the window's renderer.
  SdlUiForgetSdlWindow(AsSdl(backend));
  SDL_DestroyWindow(AsSdl(backend));
}

// Drains the queue completely, including events that arrive while it runs. Without video there is
// nothing to fetch.
void SdlWindowPoll() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
}

bool SdlWindowWait(uint32_t ms) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    // With no video there is no queue to wait on, so it sleeps for the full time to keep a
    // caller's loop from spinning.
    SDL_Delay(ms);
    return false;
  }
  SDL_Event e;
  // A wait of 0xFFFFFFFF becomes -1 in the cast, which SDL takes as waiting without a limit.
  if (SDL_WaitEventTimeout(&e, static_cast<int>(ms)) == 0) return false;
  // Handles just the event that ended the wait; others stay queued for SdlWindowPoll. True means
  // that an event came, not that raw input was queued, since the handler may have dropped it.
  HandleEvent(e);
  return true;
}

// The position is in desktop coordinates, not relative to a window.
bool SdlGetCursorPos(POINT* pt) {
  int x, y;
  SDL_GetGlobalMouseState(&x, &y);
  pt->x = x;
  pt->y = y;
  return true;
}

void SdlSetCursorPos(int x, int y) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
}

// Lets motion and release events keep coming while the pointer is outside the window. HandleEvent
// does not consult this state; it asks GetCapture.
void SdlCaptureMouse(bool on) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

void SdlConfinePointer(void* backend, const RECT* client_rect) {
  if (!backend || !SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Window* sw = AsSdl(backend);
  // A null rectangle lifts the confinement.
  if (!client_rect) {
    SDL_SetWindowMouseRect(sw, nullptr);
    return;
  }
  HWND w = WindowOfBackend(backend);
  int top = w ? MenuHeightOf(w) : 0;
  // SDL measures from the top of its window, menu bar included, so the client rectangle moves
  // down. A 640x480 client under a menu bar of 20 gives x 0, y 20, width 640, height 480.
  SDL_Rect r{client_rect->left, client_rect->top + top, client_rect->right - client_rect->left,
             client_rect->bottom - client_rect->top};
  SDL_SetWindowMouseRect(sw, &r);
}

void SdlShowPointer(bool shown) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlInhibitScreenSaver(bool inhibit) {
  // Starts video if needed instead of giving up, so a request made before the first window still
  // takes effect.
  if (!SdlEnsureVideo()) return;
  if (inhibit) SDL_DisableScreenSaver(); else SDL_EnableScreenSaver();
}

void* SdlCreateCursor(const TCursorImage& image) {
  if (!SdlEnsureVideo() || image.argb.empty()) return nullptr;
  // The const_cast is there because SDL's parameter is not const; the pixels are only read. The
  // surface borrows them, and the cursor gets its own copy, so neither the surface nor the image
  // is needed after creation.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(image.argb.data()), image.width, image.height, 32, image.width * 4,
      SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  SDL_Cursor* c = SDL_CreateColorCursor(surface, image.hot_x, image.hot_y);
  SDL_FreeSurface(surface);
  return c;
}

void SdlSetPointerShape(void* cursor) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  // A null cursor brings back the system's default pointer.
  SDL_SetCursor(cursor ? static_cast<SDL_Cursor*>(cursor) : SDL_GetDefaultCursor());
}

void SdlFreeCursor(void* cursor) {
  // SDL frees its cursors itself when video shuts down, so a handle kept past that point must not
  // be freed again.
  if (cursor && SDL_WasInit(SDL_INIT_VIDEO)) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
}
