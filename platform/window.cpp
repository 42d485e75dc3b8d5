// The message layer: window records, the queue, timers, painting, placement,
// key and mouse translation and the default processing.
#include "platform/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/display.h"
#include "platform/menu.h"
#include "platform/debug_link.h"
#include "platform/peers.h"
#include "platform/ui_backend.h"
#include "platform/window_backend.h"

// The address of this record is the HCURSOR. Arrow and Blank exist once each as globals; File
// records are owned by g_file_cursors or g_resource_cursors. For a file cursor path is the file's
// path, for a registered one it is the resource name LoadCursorA searches for.
struct PlatformCursor {
  enum class Kind { Arrow, Blank, File } kind;
  std::string path;
  TCursorImage image;
  void* sdl = nullptr;  // the SDL cursor, made on first use
};

// The HICON is the address of this record. Registering a name again rewrites the record in place,
// so handles already stored in classes stay valid and show the new picture.
struct PlatformIcon {
  std::string name;
  std::vector<uint32_t> argb;
  int width = 0;
  int height = 0;
};

// One drop of files, made in Translate when the drop is turned into WM_DROPFILES. The set g_drops
// tells which handles are live; DragFinish or the headless reset deletes the record.
struct PlatformDrop {
  std::vector<std::string> paths;  // UTF-8
};

// Windows keep a plain pointer to their class, so a class must outlive its windows. g_classes
// holds each one through a unique_ptr, which keeps the address fixed while the vector grows.
struct TWindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HCURSOR cursor = nullptr;
  std::string menu_name;
  HICON icon = nullptr;
};

// The HWND is the address of this record, valid only while it is in g_live. rect is the outer
// rectangle with frame, caption and bar; the client area is not stored but worked out from rect,
// style and menu_rows by ClientScreenRect, so changing one of these moves or resizes the client
// area.
struct PlatformWindow {
  const TWindowClass* cls = nullptr;
  std::string title;  // Shift-JIS
  DWORD style = 0;
  DWORD ex_style = 0;
  HWND parent = nullptr;  // a child's parent, a popup's owner
  RECT rect{};          // window rectangle: screen coordinates, a child's in its parent's client area
  RECT restore_rect{};  // the rectangle before a maximise
  bool menu_bar = false;
  int menu_rows = 1;      // the rows the bar takes (it wraps in a narrow window)
  // Set while WindowRefreshMenuBar resizes the window, because DoWindowPos calls that function
  // again after each resize.
  bool laying_out_bar = false;
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool topmost = false;
  bool full_screen = false;
  bool disabled = false;  // EnableWindow(FALSE): no keyboard or mouse input
  bool track_leave = false;
  bool invalid = false;
  bool erase = false;
  RECT invalid_rect{};
  RECT painting_rect{};  // handed out with the last WM_PAINT
  void* backend = nullptr;
};

namespace {

// These sizes feed both AdjustWindowRectEx and GetSystemMetrics, so a program that reckons its
// frame from the metrics gets the same client area as this layer does.
constexpr int kCaption = 19;
constexpr int kMenuBar = kMenuBarRowHeight;
constexpr int kFixedFrame = 3;
constexpr int kSizeFrame = 4;
constexpr uint32_t kDoubleClickMs = 500;
constexpr int kDoubleClickHalf = 2;

struct TTimer {
  HWND window;
  uintptr_t id;
  UINT elapse;
  uint32_t due;
};

// Windows and the posted queue are what other threads touch (PostMessageA).
std::mutex g_lock;
// The live handles, kept apart from g_windows so that another thread can check a handle under
// g_lock alone. The mutex is not recursive: code that holds it must not call Find or SendMessageA.
std::unordered_set<HWND> g_live;
std::deque<MSG> g_posted;

std::vector<std::unique_ptr<TWindowClass>> g_classes;
std::vector<std::unique_ptr<PlatformWindow>> g_windows;  // creation order
// Input passes two stages. Backend events wait in g_raw as they came; Translate turns them, in
// order, into messages in g_input. Neither queue is under g_lock, so only the thread that runs the
// message loop may touch them.
std::deque<TRawInput> g_raw;
std::deque<MSG> g_input;
bool g_quit_pending = false;
int g_quit_code = 0;
std::vector<TTimer> g_timers;
// Where TakeTimer starts its search. It is an index into g_timers, so whatever removes timers sets
// it back to 0.
size_t g_timer_cursor = 0;

// Bit 0x80 means down and bit 0x01 toggled. The sync table changes when an event is translated, so
// it matches the messages taken so far; the async table changes as soon as the event arrives in
// WindowQueueRawInput.
BYTE g_key_sync[256];
BYTE g_key_async[256];
// True from a fresh press of Alt until another key or a mouse button joins it or Alt is released.
// It separates a tap on Alt, which opens the menu, from Alt used in a combination.
bool g_alt_alone = false;
bool g_alt_tap = false;  // the Alt release just translated had no other key

// The last button press, for telling double clicks. was_double keeps the third press of a quick
// series from making a second double click with the second one.
struct TLastClick {
  int button = -1;
  uint32_t time = 0;
  int x = 0, y = 0;
  bool was_double = false;
} g_last_click;

HWND g_focus = nullptr;
HWND g_active = nullptr;
HWND g_foreground = nullptr;
HWND g_capture = nullptr;
HWND g_first_viewer = nullptr;
POINT g_cursor_pos{0, 0};
PlatformCursor g_arrow{PlatformCursor::Kind::Arrow, "", {}, nullptr};
PlatformCursor g_blank{PlatformCursor::Kind::Blank, "", {}, nullptr};
std::vector<std::unique_ptr<PlatformCursor>> g_file_cursors;
std::vector<std::unique_ptr<PlatformCursor>> g_resource_cursors;
std::vector<std::unique_ptr<PlatformIcon>> g_icons;
HCURSOR g_cursor = &g_arrow;
// The pointer can be seen while this is 0 or more, so each hiding call of ShowCursor needs its own
// showing call.
int g_show_count = 0;
std::unordered_set<HDROP> g_drops;
void (*g_menu_loop)(HWND, WPARAM, LPARAM) = nullptr;
int g_default_place = 0;
bool g_refuse_full_screen = false;
bool g_clipped = false;
RECT g_clip{};  // screen coordinates, right and bottom outside

bool IsSdl() { return PlatformBackend() == TBackend::Sdl; }

// Turns a handle into its record, or null if the window is gone. Any message sent may destroy the
// window, so a record found before SendMessageA must be looked up again before it is used
// afterwards.
PlatformWindow* Find(HWND w) {
  if (!w) return nullptr;
  std::lock_guard<std::mutex> g(g_lock);
  return g_live.count(w) ? w : nullptr;
}

void ScreenRects(RECT* primary, RECT* virt, int* monitors) {
  TDisplayFacts f = DisplayGetFacts();
  *primary = RECT{0, 0, f.screen_width, f.screen_height};
  *virt = RECT{f.virtual_left, f.virtual_top, f.virtual_left + f.virtual_width, f.virtual_top + f.virtual_height};
  *monitors = f.monitors;
}

// The frame's insets with a bar of `rows` rows.
RECT Insets(DWORD style, int rows) {
  RECT r{0, 0, 0, 0};
  AdjustWindowRect(&r, style, 0);
  // The bar is added here and not through AdjustWindowRect, which knows one row only. A fixed
  // frame with a caption and no bar gives left -3, top -22, right 3, bottom 3.
  r.top -= kMenuBar * rows;
  return r;  // left and top negative, right and bottom positive
}

// A child has no bar rows even if its menu_bar flag is set.
int BarRows(const PlatformWindow* w) { return w->menu_bar && !(w->style & WS_CHILD) ? w->menu_rows : 0; }

RECT ClientScreenRect(const PlatformWindow* w);

// The window rectangle on the screen: a child's lies in its parent's client
// area, which moves with the parent.
RECT ScreenRectOf(const PlatformWindow* w) {
  // This and ClientScreenRect call each other and so climb from child to parent until a window
  // that is no child ends the walk. A child at (10, 20) in a client area that starts at (100, 50)
  // on the screen lies at (110, 70).
  RECT r = w->rect;
  if ((w->style & WS_CHILD) && w->parent) {
    if (const PlatformWindow* p = Find(w->parent)) {
      RECT pc = ClientScreenRect(p);
      r.left += pc.left;
      r.right += pc.left;
      r.top += pc.top;
      r.bottom += pc.top;
    }
  }
  return r;
}

RECT ClientScreenRect(const PlatformWindow* w) {
  RECT in = Insets(w->style, BarRows(w));
  RECT s = ScreenRectOf(w);
  // Subtracting negative left and top insets moves inwards. With a fixed frame and caption, the
  // window (0, 0, 206, 225) has the client area (3, 22, 203, 222), which is 200 by 200.
  RECT c{s.left - in.left, s.top - in.top, s.right - in.right, s.bottom - in.bottom};
  // A window smaller than its own frame gets an empty client area, not one of negative size.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

TWindowLook LookOf(const PlatformWindow* w) {
  // A snapshot of what the backend needs to draw the window. Callers take one before they change
  // the record and pass it to ApplyToBackend, which hands over the old and the new look together.
  TWindowLook l;
  l.client = ClientScreenRect(w);
  l.menu_height = kMenuBar * BarRows(w);
  l.visible = w->visible;
  l.minimized = w->minimized;
  l.maximized = w->maximized;
  l.topmost = w->topmost;
  l.bordered = (w->style & WS_CAPTION) == WS_CAPTION;
  l.resizable = (w->style & WS_THICKFRAME) != 0;
  l.full_screen = w->full_screen;
  l.title_utf8 = SjisToUtf8(w->title);
  l.icon = w->cls->icon;
  return l;
}

void ApplyToBackend(PlatformWindow* w, const TWindowLook& before) {
  // Children, owned windows and headless windows have no backend window, so for them only the
  // record changes.
  if (IsSdl() && w->backend) SdlWindowApply(w->backend, LookOf(w), before);
}

bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
  if (filter && m.hwnd != filter) return false;
  // A range of 0 to 0 means every message, as PeekMessageA's callers expect; it is not a filter
  // for message 0.
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

MSG MakeMsg(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  MSG m{};
  m.hwnd = w;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  m.time = timeGetTime();
  m.pt = g_cursor_pos;
  return m;
}

WPARAM MouseKeyFlags() {
  // Read from the sync table, so the flags describe the buttons and keys at the moment of this
  // event and not those of later events still waiting in g_raw.
  WPARAM f = 0;
  if (g_key_sync[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (g_key_sync[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (g_key_sync[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (g_key_sync[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (g_key_sync[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

void KeyStateDown(BYTE* table, int vk, bool repeat) {
  // The old state must be read before bit 0x80 is set. A lock key flips its toggle bit on a fresh
  // press only; without the check a held Caps Lock would flip with each repeat.
  bool was = (table[vk] & 0x80) != 0;
  table[vk] |= 0x80;
  if (!was && !repeat && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) table[vk] ^= 1;
}

void ClearDownKeys(BYTE* table) {
  // Keeps the toggle bits: losing the focus releases keys but does not switch Caps Lock off.
  for (int i = 0; i < 256; ++i) table[i] &= 0x01;
}

void Invalidate(PlatformWindow* w, const RECT* r, bool erase) {
  // Clips the area to the client and joins it to what is already invalid. Only one bounding
  // rectangle is kept: (0, 0, 10, 10) and (50, 50, 60, 60) become (0, 0, 60, 60). Hidden windows
  // collect areas too, and TakePaint hands them out once the window is visible.
  RECT c = ClientScreenRect(w);
  RECT client{0, 0, c.right - c.left, c.bottom - c.top};
  RECT a = r ? *r : client;
  a.left = std::max(a.left, client.left);
  a.top = std::max(a.top, client.top);
  a.right = std::min(a.right, client.right);
  a.bottom = std::min(a.bottom, client.bottom);
  // Nothing inside the client area is left, so neither the invalid area nor the erase flag
  // changes.
  if (a.right <= a.left || a.bottom <= a.top) return;
  if (!w->invalid) {
    w->invalid_rect = a;
    w->invalid = true;
  } else {
    RECT& u = w->invalid_rect;
    u.left = std::min(u.left, a.left);
    u.top = std::min(u.top, a.top);
    u.right = std::max(u.right, a.right);
    u.bottom = std::max(u.bottom, a.bottom);
  }
  if (erase) w->erase = true;
}

// Runs a placement through WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED.
// `state_change` makes WM_SIZE go out even without a new size (minimise,
// maximise, restore).
BOOL DoWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags, bool state_change) {
  // The one path for moves, sizes, showing and hiding. The order matters: the handler may alter
  // the request first, then the record changes, then the backend follows, and only then is the
  // window told, so its handler sees a finished state.
  PlatformWindow* w = Find(hwnd);
  if (!w) return 0;
  WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
  if (!(flags & SWP_NOSENDCHANGING)) {
    // The handler gets a pointer to wp and may rewrite it; from here on wp holds the values to
    // use, not the parameters. It may also destroy the window, hence the check that follows.
    SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!Find(hwnd)) return 0;
  }
  TWindowLook before = LookOf(w);
  RECT old = w->rect;
  if (!(wp.flags & SWP_NOMOVE)) {
    // Moving keeps the old width and height. Sizing below then measures from the new left and top,
    // so a call that does both must move first.
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    w->rect = RECT{wp.x, wp.y, wp.x + width, wp.y + height};
  }
  if (!(wp.flags & SWP_NOSIZE)) {
    // A negative size counts as 0, so right and bottom do not fall before left and top.
    w->rect.right = w->rect.left + std::max(0, wp.cx);
    w->rect.bottom = w->rect.top + std::max(0, wp.cy);
  }
  // Only the topmost state is kept. Any other value of hwndInsertAfter leaves the order of the
  // windows as it is.
  if (!(wp.flags & SWP_NOZORDER)) {
    if (wp.hwndInsertAfter == HWND_TOPMOST) w->topmost = true;
    if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->topmost = false;
  }
  bool shown_now = false;
  if ((wp.flags & SWP_SHOWWINDOW) && !w->visible) {
    w->visible = true;
    shown_now = true;
  }
  if ((wp.flags & SWP_HIDEWINDOW) && w->visible) w->visible = false;
  // SWP_FRAMECHANGED counts as a resize even if the rectangle is the same, since a bar or a frame
  // may have changed the client area inside it.
  bool resized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
                 (old.bottom - old.top) != (w->rect.bottom - w->rect.top) || state_change ||
                 (wp.flags & SWP_FRAMECHANGED);
  if (resized || shown_now) Invalidate(w, nullptr, true);
  ApplyToBackend(w, before);
  WINDOWPOS done{hwnd, wp.hwndInsertAfter, w->rect.left, w->rect.top, w->rect.right - w->rect.left,
                 w->rect.bottom - w->rect.top, wp.flags};
  // The final flags decide what DefWindowProcA sends: without SWP_NOMOVE a WM_MOVE, without
  // SWP_NOSIZE a WM_SIZE. A state change clears both, so minimising reports itself although the
  // rectangle stays the same.
  if (state_change) done.flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
  // A move to the place where the window already is counts as no move, so no WM_MOVE follows.
  if (old.left == w->rect.left && old.top == w->rect.top && !state_change) done.flags |= SWP_NOMOVE;
  if (!resized) done.flags |= SWP_NOSIZE;
  SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
  // A new width can wrap the bar into another number of rows. This comes last because it may run a
  // second placement, and the handler above may have destroyed the window.
  if (resized && Find(hwnd)) WindowRefreshMenuBar(hwnd);
  return 1;
}

void SendSetCursor(HWND w, UINT mouse_msg) {
  // The low word carries the hit code, which is the client area in each case, and the high word
  // the mouse message that caused it. DefWindowProcA tests the low word.
  SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, static_cast<int>(mouse_msg)));
}

void QueueInput(HWND w, UINT msg, WPARAM wp, LPARAM lp) { g_input.push_back(MakeMsg(w, msg, wp, lp)); }

// A confined pointer stays inside the rectangle: a point outside it comes to
// its nearest edge.
POINT Confined(POINT p) {
  if (!g_clipped) return p;
  // Right and bottom lie outside, so the last allowed point is one less: with a clip from 100 to
  // 200 an x of 250 becomes 199. std::max keeps the upper limit from falling below the lower,
  // which std::clamp requires.
  p.x = std::clamp(p.x, g_clip.left, std::max(g_clip.left, g_clip.right - 1));
  p.y = std::clamp(p.y, g_clip.top, std::max(g_clip.top, g_clip.bottom - 1));
  return p;
}

// The pointer moved to a client point of w: the cursor position (confined)
// and the client point it lands on.
void PointerAt(PlatformWindow* w, int* x, int* y) {
  // Without a clip the client point comes back unchanged. With one, both g_cursor_pos and the
  // point in the queued message are the confined position, so the two agree.
  RECT c = ClientScreenRect(w);
  g_cursor_pos = Confined(POINT{c.left + *x, c.top + *y});
  *x = g_cursor_pos.x - c.left;
  *y = g_cursor_pos.y - c.top;
}

void Activate(HWND w, bool gained) {
  // Focus, active and foreground must all be w already. If one differs, the whole hand-over runs.
  if (gained && g_focus == w && g_active == w && g_foreground == w) return;  // already ours
  if (gained) {
    HWND prev = g_focus;
    HWND prev_active = g_active;
    // The globals are set before any message goes out, so a handler that asks GetFocus or
    // GetActiveWindow during the hand-over already gets the new window.
    g_active = g_focus = g_foreground = w;
    // Another window of ours hands over (a dialog opens or closes): it loses
    // the focus first, and the program stays active.
    if (prev && prev != w && Find(prev)) SendMessageA(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(w), 0);
    if (prev_active && prev_active != w && Find(prev_active))
      SendMessageA(prev_active, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(w));
    // The program as a whole becomes active only if none of its windows was active before. A
    // dialog that takes over from its owner does not send WM_ACTIVATEAPP.
    if (!prev_active || !Find(prev_active)) SendMessageA(w, WM_ACTIVATEAPP, 1, 0);
    SendMessageA(w, WM_ACTIVATE, WA_ACTIVE, 0);
    SendMessageA(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
  } else {
    // Keys released while another program has the focus are never seen:
    // forget what is down so nothing stays stuck.
    ClearDownKeys(g_key_sync);
    ClearDownKeys(g_key_async);
    SendMessageA(w, WM_KILLFOCUS, 0, 0);
    SendMessageA(w, WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessageA(w, WM_ACTIVATEAPP, 0, 0);
    // Checked one by one after the messages, as a handler may have given the focus to another
    // window, and that choice must not be wiped out.
    if (g_focus == w) g_focus = nullptr;
    if (g_active == w) g_active = nullptr;
    if (g_foreground == w) g_foreground = nullptr;
  }
}

// Translates one raw event: input becomes queued messages, the rest is sent
// at once, as the system sends them.
void Translate(const TRawInput& ev) {
  HWND hwnd = ev.window;
  PlatformWindow* w = Find(hwnd);
  // A clipboard change names no window. Other events for a window that is gone are dropped here,
  // which happens when it was destroyed while they waited in g_raw.
  if (!w && ev.kind != TRawInput::Kind::Clipboard) return;
  using K = TRawInput::Kind;
  // A disabled window (the owner of a modal dialog) takes no input; the key
  // tables still follow the keys, so nothing stays down afterwards.
  if (w && w->disabled) {
    // Focus, moves, resizes and exposure still pass for a disabled window; only keys, the mouse,
    // the close box and the menu are held back.
    switch (ev.kind) {
      case K::KeyDown: KeyStateDown(g_key_sync, ev.vk & 0xFF, ev.repeat); return;
      case K::KeyUp: g_key_sync[ev.vk & 0xFF] &= 0x01; return;
      case K::MouseButton: case K::MouseMove: case K::Wheel: case K::Close: case K::MenuClick: return;
      default: break;
    }
  }
  switch (ev.kind) {
    case K::KeyDown: {
      int vk = ev.vk & 0xFF;
      // Read before the table changes, or each press would look like a repeat. It becomes bit 30
      // of the message.
      bool prev = (g_key_sync[vk] & 0x80) != 0 || ev.repeat;
      KeyStateDown(g_key_sync, vk, ev.repeat);
      // An Alt that repeats does not set the flag again, so after Alt and another key a held Alt
      // does not turn back into a tap.
      if (vk == VK_MENU) {
        if (!prev) g_alt_alone = true;
      } else {
        g_alt_alone = false;
      }
      bool alt = (g_key_sync[VK_MENU] & 0x80) != 0;
      bool ctrl = (g_key_sync[VK_CONTROL] & 0x80) != 0;
      // Alt makes a system key, but Alt together with Ctrl does not; F10 is one by itself.
      bool sys = (alt && !ctrl) || vk == VK_F10;
      // The layout of a key message: a count of 1, the scan code from bit 16, the extended flag in
      // bit 24, Alt in bit 29 and the earlier state in bit 30. A first press with scan code 0x3E
      // while Alt is held gives 0x203E0001.
      uint32_t lp = 1u | (static_cast<uint32_t>(ev.scan & 0xFF) << 16) | (ev.extended ? 1u << 24 : 0u) |
                    (alt ? 1u << 29 : 0u) | (prev ? 1u << 30 : 0u);
      QueueInput(hwnd, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk),
                 static_cast<LPARAM>(static_cast<int32_t>(lp)));
      break;
    }
    case K::KeyUp: {
      int vk = ev.vk & 0xFF;
      // Taken before the key is released, so the release of Alt itself still goes out as
      // WM_SYSKEYUP. DefWindowProcA needs that message to open the menu.
      bool alt_before = (g_key_sync[VK_MENU] & 0x80) != 0;
      g_key_sync[vk] &= 0x01;
      bool ctrl = (g_key_sync[VK_CONTROL] & 0x80) != 0;
      bool sys = (alt_before && !ctrl) || vk == VK_F10;
      // Set or cleared on each release, and read by DefWindowProcA when the message gets there. It
      // must be worked out before g_alt_alone is reset on the next line.
      g_alt_tap = vk == VK_MENU && g_alt_alone;
      if (vk == VK_MENU) g_alt_alone = false;
      uint32_t lp = 1u | (static_cast<uint32_t>(ev.scan & 0xFF) << 16) | (ev.extended ? 1u << 24 : 0u) |
                    (alt_before ? 1u << 29 : 0u) | (1u << 30) | (1u << 31);
      // Bit 31 is set on a release. The cast through int32_t extends its sign, so the wider LPARAM
      // is negative as well and a handler that tests lp < 0 sees the release.
      QueueInput(hwnd, sys ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk),
                 static_cast<LPARAM>(static_cast<int32_t>(lp)));
      break;
    }
    case K::MouseMove: {
      int x = ev.x, y = ev.y;
      PointerAt(w, &x, &y);
      // The cursor message is sent at once, ahead of the queued mouse message. Its handler may
      // destroy the window, so the handle is checked again before anything is queued.
      SendSetCursor(hwnd, WM_MOUSEMOVE);
      if (Find(hwnd)) QueueInput(hwnd, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(x, y));
      break;
    }
    case K::MouseButton: {
      static const int kVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
      static const UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
      // A button number outside 0 to 2 is brought to the nearest one, which keeps the three tables
      // below within bounds.
      int b = std::clamp(ev.button, 0, 2);
      int x = ev.x, y = ev.y;
      PointerAt(w, &x, &y);
      g_alt_alone = false;
      UINT msg;
      if (ev.down) {
        // The button state changes before MouseKeyFlags is read: a press carries its own button in
        // the flags, a release no longer does.
        g_key_sync[kVk[b]] |= 0x80;
        uint32_t now = timeGetTime();
        // A double click needs a class with CS_DBLCLKS, the same button, at most 500 ms and at
        // most 2 pixels of movement each way. Presses on one spot at 0, 200, 400 and 600 ms give
        // single, double, single, double.
        bool dbl = (w->cls->style & CS_DBLCLKS) && g_last_click.button == b && !g_last_click.was_double &&
                   static_cast<uint32_t>(ClockDiff(now, g_last_click.time)) <= kDoubleClickMs &&
                   std::abs(x - g_last_click.x) <= kDoubleClickHalf &&
                   std::abs(y - g_last_click.y) <= kDoubleClickHalf;
        g_last_click = TLastClick{b, now, x, y, dbl};
        // For each button the release is the press message plus 1 and the double click plus 2. A
        // double click replaces the second press, so a handler gets no plain press for it.
        msg = dbl ? kDown[b] + 2 : kDown[b];
      } else {
        g_key_sync[kVk[b]] &= 0x01;
        msg = kDown[b] + 1;
      }
      SendSetCursor(hwnd, msg);
      if (Find(hwnd)) QueueInput(hwnd, msg, MouseKeyFlags(), MAKELPARAM(x, y));
      break;
    }
    case K::Wheel:
      // Unlike the other mouse messages this one carries the screen position. The high word is
      // signed: two notches the other way give -2 * WHEEL_DELTA.
      QueueInput(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), ev.wheel * WHEEL_DELTA),
                 MAKELPARAM(g_cursor_pos.x, g_cursor_pos.y));
      break;
    case K::Leave:
      // One request gives one WM_MOUSELEAVE. The window must call TrackMouseEvent again to hear of
      // the next time the pointer leaves.
      if (w->track_leave) {
        w->track_leave = false;
        QueueInput(hwnd, WM_MOUSELEAVE, 0, 0);
      }
      break;
    case K::Close:
      // The close box only asks. With default processing the request goes from SC_CLOSE to
      // WM_CLOSE and then to DestroyWindow, and the window may stop it at either message.
      QueueInput(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case K::MenuClick: {
      // ev.x and ev.y: the press in the strip (from its left and top edges).
      RECT c = ClientScreenRect(w);
      // The strip ends where the client area begins, so its top is the client top less all its
      // rows. The message carries the point in screen coordinates.
      QueueInput(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU,
                 MAKELPARAM(c.left + ev.x, c.top - kMenuBar * BarRows(w) + ev.y));
      break;
    }
    case K::Focus:
      // For focus events down means gained. The messages are sent from here and not queued, so
      // they reach the window ahead of input translated later.
      Activate(hwnd, ev.down);
      break;
    case K::Drop: {
      // Files are taken only if the window has asked for them through DragAcceptFiles or its
      // extended style.
      if (!(w->ex_style & WS_EX_ACCEPTFILES) || ev.paths.empty()) break;
      auto* d = new PlatformDrop{ev.paths};
      g_drops.insert(d);
      QueueInput(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(d), 0);
      break;
    }
    case K::Clipboard:
      // Only the first viewer is told. Passing the message on along the chain is up to the
      // viewers.
      if (Find(g_first_viewer)) SendMessageA(g_first_viewer, WM_DRAWCLIPBOARD, 0, 0);
      break;
    case K::Moved: {
      RECT c = ClientScreenRect(w);
      if (c.left == ev.x && c.top == ev.y) break;  // our own move coming back
      // The event names the new client origin while the record stores the outer rectangle, so the
      // difference is applied. A client area that goes from (103, 122) to (113, 142) shifts the
      // window by 10 and 20.
      DoWindowPos(hwnd, nullptr, w->rect.left + (ev.x - c.left), w->rect.top + (ev.y - c.top), 0, 0,
                  SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE, false);
      break;
    }
    case K::Resized: {
      RECT c = ClientScreenRect(w);
      // The size is already the one on record, so this is the answer to a resize made here.
      // Without the check each resize would be run a second time.
      if (c.right - c.left == ev.x && c.bottom - c.top == ev.y) break;
      // The frame, caption and bar take the same room as before, so the outer size grows by just
      // as much as the client area did.
      int width = (w->rect.right - w->rect.left) + (ev.x - (c.right - c.left));
      int height = (w->rect.bottom - w->rect.top) + (ev.y - (c.bottom - c.top));
      DoWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE, false);
      break;
    }
    case K::Minimized:
      // The flag is already set when the program itself minimised the window, so the backend's
      // report of it starts no second round. The next two cases work the same way.
      if (!w->minimized) ShowWindow(hwnd, SW_MINIMIZE);
      break;
    case K::Maximized:
      if (!w->maximized) ShowWindow(hwnd, SW_MAXIMIZE);
      break;
    case K::Restored:
      if (w->minimized || w->maximized) ShowWindow(hwnd, SW_RESTORE);
      break;
    case K::Expose:
      Invalidate(w, nullptr, true);
      break;
  }
}

// Translates raw events until one gives a queued message or none is left.
void FillInput() {
  // Nothing new is translated while messages wait. This keeps the sync key table in step with the
  // messages the program has taken, however many raw events are queued.
  if (!g_input.empty()) return;
  if (g_raw.empty() && IsSdl()) SdlWindowPoll();
  while (g_input.empty() && !g_raw.empty()) {
    // The event leaves the queue before it is translated, because Translate sends messages and a
    // handler may run a message loop of its own that comes back here.
    TRawInput ev = std::move(g_raw.front());
    g_raw.pop_front();
    Translate(ev);
  }
}

bool TakePosted(MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  // The lock is held for the whole search, as other threads may post meanwhile. The first match is
  // taken even if it is not at the front; messages it passes over keep their order.
  std::lock_guard<std::mutex> g(g_lock);
  for (auto it = g_posted.begin(); it != g_posted.end(); ++it) {
    if (!Matches(*it, filter, min, max)) continue;
    *out = *it;
    if (remove) g_posted.erase(it);
    return true;
  }
  return false;
}

bool TakeInput(MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  // If input waits that does not match the filter, it stays and no further raw events are
  // translated, so a narrow filter can find nothing although a match lies deeper in g_raw.
  FillInput();
  for (auto it = g_input.begin(); it != g_input.end(); ++it) {
    if (!Matches(*it, filter, min, max)) continue;
    *out = *it;
    if (remove) g_input.erase(it);
    return true;
  }
  return false;
}

bool TakePaint(MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  for (auto& up : g_windows) {
    PlatformWindow* w = up.get();
    // A window with no area left to paint is passed over as well. The first window in creation
    // order that matches wins.
    if (!w->invalid || !w->visible) continue;  // hidden windows are not painted
    MSG m = MakeMsg(w, WM_PAINT, 0, 0);
    if (!Matches(m, filter, min, max)) continue;
    // A peek without removal leaves the area invalid, so the same WM_PAINT is found again. The
    // erase flag stays in both cases until BeginPaint reads it.
    if (remove) {
      // The area is handed out with this message; BeginPaint reads it. A
      // window that does not paint is not asked again for the same area.
      w->painting_rect = w->invalid_rect;
      w->invalid = false;
    }
    *out = m;
    return true;
  }
  return false;
}

bool TakeTimer(MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  if (g_timers.empty()) return false;
  uint32_t now = timeGetTime();
  size_t n = g_timers.size();
  for (size_t k = 0; k < n; ++k) {
    // The search starts after the timer served last and wraps around, so a very fast timer cannot
    // keep the others from their turn.
    size_t i = (g_timer_cursor + k) % n;
    TTimer& t = g_timers[i];
    // The difference is taken as a signed value, so the comparison still holds when the 32-bit
    // millisecond clock wraps.
    if (ClockDiff(now, t.due) < 0) continue;
    MSG m = MakeMsg(t.window, WM_TIMER, t.id, 0);
    if (!Matches(m, filter, min, max)) continue;
    if (remove) {
      // The next time counts from now and not from the missed time, so late ticks do not pile up.
      // A 100 ms timer due at 1000 and seen at 1350 gives one message and is next due at 1450.
      t.due = now + t.elapse;
      g_timer_cursor = (i + 1) % n;
    }
    *out = m;
    return true;
  }
  return false;
}

// Takes a window out of every list and global that names it and frees it last. It does not send
// WM_DESTROY; DestroyWindow has done so before, while the headless reset goes without.
void ForgetWindow(HWND w) {
  // The window's menu goes with it (a menu kept aside does not).
  if (HMENU m = GetMenu(w)) DestroyMenu(m);
  g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(), [w](const TTimer& t) { return t.window == w; }),
                 g_timers.end());
  g_timer_cursor = 0;
  g_input.erase(std::remove_if(g_input.begin(), g_input.end(), [w](const MSG& m) { return m.hwnd == w; }),
                g_input.end());
  if (g_focus == w) g_focus = nullptr;
  if (g_active == w) g_active = nullptr;
  if (g_foreground == w) g_foreground = nullptr;
  if (g_capture == w) g_capture = nullptr;
  if (g_first_viewer == w) g_first_viewer = nullptr;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // The handle and its posted messages go under one lock. PostMessageA checks and queues under
    // the same lock, so no thread can slip in a message for the dead window between the two steps.
    g_live.erase(w);
    g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(), [w](const MSG& m) { return m.hwnd == w; }),
                   g_posted.end());
  }
  if (w->backend) {
    if (IsSdl()) SdlWindowDestroy(w->backend);
    w->backend = nullptr;
  }
  // This frees the record w points to, so it must stay the last step.
  g_windows.erase(std::remove_if(g_windows.begin(), g_windows.end(),
                                 [w](const std::unique_ptr<PlatformWindow>& p) { return p.get() == w; }),
                  g_windows.end());
}

void UpdatePointer() {
  // Three things hide the pointer: no cursor at all, the blank cursor, or a count below 0.
  bool shown = g_cursor && g_cursor->kind != PlatformCursor::Kind::Blank && g_show_count >= 0;
  if (!IsSdl()) return;
  if (shown) {
    // The SDL cursor is made the first time the picture is needed and kept in the record. Null is
    // passed on for the arrow, which has no picture of its own.
    if (g_cursor->kind == PlatformCursor::Kind::File && !g_cursor->sdl) g_cursor->sdl = SdlCreateCursor(g_cursor->image);
    SdlSetPointerShape(g_cursor->kind == PlatformCursor::Kind::File ? g_cursor->sdl : nullptr);
  }
  SdlShowPointer(shown);
}

}  // namespace

// --- backend links -------------------------------------------------------------
void WindowQueueRawInput(TRawInput ev) {
  // The async table follows the event on arrival, while the sync table waits for Translate.
  // Between the two, GetAsyncKeyState already reports a key that GetKeyState does not.
  if (ev.kind == TRawInput::Kind::KeyDown) KeyStateDown(g_key_async, ev.vk & 0xFF, ev.repeat);
  if (ev.kind == TRawInput::Kind::KeyUp) g_key_async[ev.vk & 0xFF] &= 0x01;
  if (ev.kind == TRawInput::Kind::MouseButton) {
    static const int kVk[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    int vk = kVk[std::clamp(ev.button, 0, 2)];
    if (ev.down) g_key_async[vk] |= 0x80; else g_key_async[vk] &= 0x01;
  }
  // A lost focus clears the async keys now. Activate does the same for both tables when the event
  // is translated.
  if (ev.kind == TRawInput::Kind::Focus && !ev.down) ClearDownKeys(g_key_async);
  g_raw.push_back(std::move(ev));
}

HWND WindowOfBackend(void* backend_window) {
  // Must be refused, because each window without a backend window of its own holds null and the
  // first of them would match.
  if (!backend_window) return nullptr;
  for (auto& w : g_windows)
    if (w->backend == backend_window) return w.get();
  return nullptr;
}

void* WindowBackendOf(HWND window) {
  PlatformWindow* w = Find(window);
  return w ? w->backend : nullptr;
}

bool WindowLookOf(HWND window, TWindowLook* look) {
  PlatformWindow* w = Find(window);
  if (!w) return false;
  *look = LookOf(w);
  return true;
}

// --- classes and windows -------------------------------------------------------
UINT RegisterClassA(const WNDCLASSA* cls) {
  // Returns the number of classes so far, which is at least 1 on success, so 0 can stand for
  // failure. A name that is taken is refused and the first registration stays.
  if (!cls || !cls->lpszClassName || !cls->lpfnWndProc) return 0;
  for (auto& c : g_classes)
    if (strcmp(c->name.c_str(), cls->lpszClassName) == 0) return 0;
  auto c = std::make_unique<TWindowClass>();
  c->name = cls->lpszClassName;
  c->style = cls->style;
  c->proc = cls->lpfnWndProc;
  c->cursor = cls->hCursor;
  c->icon = cls->hIcon;
  // A pointer below 0x10000 is a resource number and not text, and must not be read as a string.
  // Such a menu is left out and the name stays empty.
  if (cls->lpszMenuName && reinterpret_cast<uintptr_t>(cls->lpszMenuName) >= 0x10000)
    c->menu_name = cls->lpszMenuName;
  g_classes.push_back(std::move(c));
  return static_cast<UINT>(g_classes.size());
}

HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, void*, void*, void*) {
  // Builds the record first and makes it live only when nothing before the messages can fail.
  // Until then rec owns it, so an early return frees it. The last three parameters have no effect.
  const TWindowClass* cls = nullptr;
  for (auto& c : g_classes)
    if (class_name && strcmp(c->name.c_str(), class_name) == 0) cls = c.get();
  if (!cls) return nullptr;
  // CW_USEDEFAULT is a marker and not a size, so it skips the check; the size is set further down.
  if (width != CW_USEDEFAULT) {
    // The frame's insets without a menu bar: the largest client this rectangle
    // can hold. Reckoned in 64 bits, since the size may come from a file.
    RECT in = Insets(style, 0);
    if (int64_t{width} - in.right + in.left > kClientSideMax || int64_t{height} - in.bottom + in.top > kClientSideMax)
      return nullptr;
  }
  auto rec = std::make_unique<PlatformWindow>();
  PlatformWindow* w = rec.get();
  w->cls = cls;
  w->title = title ? title : "";
  w->style = style;
  w->ex_style = ex_style;
  w->topmost = (ex_style & WS_EX_TOPMOST) != 0;
  HMENU menu = nullptr;
  // For a child the class menu is ignored, as only windows with a frame of their own carry a bar.
  if (!cls->menu_name.empty() && !(style & WS_CHILD)) menu = LoadMenuA(cls->menu_name.c_str());
  w->menu_bar = menu != nullptr;
  w->visible = (style & WS_VISIBLE) != 0;
  if (x == CW_USEDEFAULT) {
    // Default places step down a diagonal and start over after eight windows: the first is at 32,
    // the second at 58, the eighth at 214, the ninth at 32 again. With a default x the given y is
    // replaced as well.
    x = 32 + 26 * (g_default_place % 8);
    y = 32 + 26 * (g_default_place % 8);
    ++g_default_place;
  }
  // A default width also replaces the given height; both become three quarters of the primary
  // screen.
  if (width == CW_USEDEFAULT) {
    RECT primary, virt;
    int monitors;
    ScreenRects(&primary, &virt, &monitors);
    width = (primary.right - primary.left) * 3 / 4;
    height = (primary.bottom - primary.top) * 3 / 4;
  }
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  w->restore_rect = w->rect;
  w->parent = Find(parent);
  if ((style & WS_CHILD) && !w->parent) return nullptr;  // a child needs its parent
  // Only a top-level window without an owner gets an SDL window. Owned windows are drawn in the
  // window of their host.
  if (IsSdl() && !(style & WS_CHILD) && !w->parent) {
    w->backend = SdlWindowCreate(LookOf(w));
    if (!w->backend) return nullptr;
  }
  {
    std::lock_guard<std::mutex> g(g_lock);
    // The window must be live before its first message, since SendMessageA ignores a handle that
    // Find does not know.
    g_live.insert(w);
  }
  g_windows.push_back(std::move(rec));
  if (menu) SetMenu(w, menu);
  // A handler that answers -1 refuses the window. It is then destroyed in the normal way and so
  // still gets WM_DESTROY.
  if (SendMessageA(w, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(w);
    return nullptr;
  }
  if (!Find(w)) return nullptr;
  // The first size and place are reported even if they match what was asked for, so a handler can
  // lay out its contents in WM_SIZE alone. Each of these messages may destroy the window, so the
  // handle is checked after each, and the caller gets null if it is gone.
  RECT c = ClientScreenRect(w);
  SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
  if (Find(w)) SendMessageA(w, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
  if (Find(w) && w->visible) Invalidate(w, nullptr, true);
  return Find(w);
}

BOOL DestroyWindow(HWND window) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  // The window hears of its end before its children do, so its handler can still reach them.
  SendMessageA(window, WM_DESTROY, 0, 0);
  // Then its children and the windows it owns, newest first.
  for (;;) {
    // The search starts again from the end for each one, because destroying a window changes
    // g_windows and its handlers may remove or add others.
    HWND below = nullptr;
    for (auto it = g_windows.rbegin(); it != g_windows.rend(); ++it) {
      if ((*it)->parent == window) {
        below = it->get();
        break;
      }
    }
    if (!below) break;
    if (!DestroyWindow(below)) break;
  }
  // A handler may have destroyed this window already in a nested call, and then its record is
  // gone.
  if (Find(window)) ForgetWindow(window);
  return 1;
}

BOOL IsWindow(HWND window) { return Find(window) != nullptr; }

HWND GetParent(HWND window) {
  PlatformWindow* w = Find(window);
  return w ? Find(w->parent) : nullptr;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  // The return value tells whether the window was disabled before, so a caller can put the state
  // back. WM_ENABLE goes out only on a real change.
  BOOL was_disabled = w->disabled;
  w->disabled = !enable;
  if (w->disabled && !was_disabled) {
    // A window that is switched off lets go of the mouse and the focus.
    if (g_capture == window) ReleaseCapture();
    SendMessageA(window, WM_ENABLE, 0, 0);
  } else if (!w->disabled && was_disabled) {
    SendMessageA(window, WM_ENABLE, 1, 0);
  }
  return was_disabled;
}

BOOL IsWindowEnabled(HWND window) {
  PlatformWindow* w = Find(window);
  return w && !w->disabled;
}

BOOL EnumWindows(BOOL (*callback)(HWND, LPARAM), LPARAM lp) {
  // Owned windows are listed, children are not. A callback that returns 0 ends the walk, but the
  // result is 1 all the same.
  if (!callback) return 0;
  // A snapshot: the callback may create or destroy windows.
  std::vector<HWND> all;
  for (auto& w : g_windows)
    if (!(w->style & WS_CHILD)) all.push_back(w.get());
  for (HWND w : all)
    if (Find(w) && !callback(w, lp)) break;
  return 1;
}
BOOL IsWindowVisible(HWND window) {
  PlatformWindow* w = Find(window);
  return w && w->visible;
}
BOOL IsIconic(HWND window) {
  PlatformWindow* w = Find(window);
  return w && w->minimized;
}
BOOL IsZoomed(HWND window) {
  PlatformWindow* w = Find(window);
  return w && w->maximized;
}

std::string GetClassMenuName(HWND window) {
  PlatformWindow* w = Find(window);
  return w ? w->cls->menu_name : std::string();
}

void SetWindowMenuBar(HWND window, bool shown) {
  PlatformWindow* w = Find(window);
  if (!w || w->menu_bar == shown) return;
  // The window rectangle stays; the client area gives or takes the strip, as
  // when a menu is attached or detached.
  w->menu_bar = shown;
  // The rectangle does not change, so SWP_FRAMECHANGED is what makes the placement count as a
  // resize, repaint the window and send WM_SIZE for the new client area.
  DoWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
              false);
}

bool WindowHasMenuBar(HWND window) {
  PlatformWindow* w = Find(window);
  return w && w->menu_bar;
}

void WindowRefreshMenuBar(HWND window) {
  PlatformWindow* w = Find(window);
  // Finds how many rows the bar needs at the present width and grows or shrinks the window by the
  // difference. The laying_out_bar flag stops the nested call that comes from DoWindowPos below.
  if (!w || w->laying_out_bar || !w->menu_bar || (w->style & WS_CHILD)) return;
  HMENU bar = GetMenu(window);
  RECT c = ClientScreenRect(w);
  int rows = bar ? std::max(1, MenuBarLayout(bar, c.right - c.left).rows) : 1;
  if (rows == w->menu_rows) return;
  // From one row to two the window becomes one kMenuBar taller, and back again when the bar fits.
  // The width stays, so the row count just worked out still holds afterwards.
  int delta = (rows - w->menu_rows) * kMenuBar;
  w->menu_rows = rows;
  // The window takes the rows on, and the client area keeps its size.
  w->laying_out_bar = true;
  // SWP_NOSENDCHANGING keeps the handler and its size limits out of this step; a clamped height
  // would take the new row from the client area.
  DoWindowPos(window, nullptr, 0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top + delta,
              SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING, false);
  if (Find(window)) w->laying_out_bar = false;
}

int WindowMenuBarRows(HWND window) {
  PlatformWindow* w = Find(window);
  return w ? BarRows(w) : 0;
}

int GetWindowTextA(HWND window, char* buf, int n) {
  // Room for the final zero is part of n: with n = 4 the title "Title" gives "Tit" and the result
  // 3. A dead window gives an empty string.
  if (!buf || n <= 0) return 0;
  PlatformWindow* w = Find(window);
  const std::string empty;
  const std::string& t = w ? w->title : empty;
  size_t len = std::min(t.size(), static_cast<size_t>(n - 1));
  memcpy(buf, t.data(), len);
  buf[len] = '\0';
  return static_cast<int>(len);
}

BOOL SetWindowTextA(HWND window, const char* text) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  TWindowLook before = LookOf(w);
  w->title = text ? text : "";
  ApplyToBackend(w, before);
  return 1;
}

int32_t GetWindowLongA(HWND window, int index) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  if (index == GWL_STYLE) {
    // The state bits follow the window, so a style saved and set back
    // later keeps the window shown.
    DWORD st = w->style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    if (w->visible) st |= WS_VISIBLE;
    if (w->minimized) st |= WS_MINIMIZE;
    if (w->maximized) st |= WS_MAXIMIZE;
    return static_cast<int32_t>(st);
  }
  if (index == GWL_EXSTYLE) return static_cast<int32_t>(w->ex_style);
  return 0;
}

int32_t SetWindowLongA(HWND window, int index, int32_t value) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  // The old value is read through GetWindowLongA, so it includes the state bits and can be set
  // back later as it is.
  int32_t old = GetWindowLongA(window, index);
  TWindowLook before = LookOf(w);
  if (index == GWL_STYLE) {
    // The minimised and maximised bits are dropped because the flags hold those states, but the
    // visible bit does show or hide the window. No WM_SIZE is sent from here; SetWindowPos with
    // SWP_FRAMECHANGED tells the window of its new client area.
    w->style = static_cast<DWORD>(value) & ~(WS_MINIMIZE | WS_MAXIMIZE);
    w->visible = (w->style & WS_VISIBLE) != 0;
  } else if (index == GWL_EXSTYLE) {
    w->ex_style = static_cast<DWORD>(value);
  } else {
    return 0;
  }
  ApplyToBackend(w, before);
  return old;
}

// --- messages ------------------------------------------------------------------
BOOL PostMessageA(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  // The one message call here that locks for other threads. The live check and the queueing share
  // one lock, and g_live is read directly because Find would take the same mutex again. The
  // message keeps a zero point, since g_cursor_pos is not under this lock.
  std::lock_guard<std::mutex> g(g_lock);
  if (window && !g_live.count(window)) return 0;
  MSG m{};
  m.hwnd = window;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  m.time = timeGetTime();
  g_posted.push_back(m);
  return 1;
}

LRESULT SendMessageA(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  // Calls the window procedure directly, ahead of everything queued, and returns its answer. A
  // dead window answers 0, which a caller cannot tell from a handler's own 0.
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  return w->cls->proc(window, msg, wp, lp);
}

void PostQuitMessage(int code) {
  // Kept as a flag and not as a queued message, so WM_QUIT comes out only when no posted message
  // or input matches. A second call just replaces the code.
  g_quit_pending = true;
  g_quit_code = code;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT min, UINT max, UINT remove) {
  if (!msg) return 0;
  // What other copies of the program sent is handled first, as messages sent
  // from elsewhere are delivered by the retrieval before anything is taken.
  PeerDeliverPending();
  DebugLinkDeliverPending();
  bool rm = (remove & PM_REMOVE) != 0;
  // The order is fixed: posted messages, input, quit, painting, timers. Painting and timers thus
  // wait until the program has caught up with its input.
  if (TakePosted(msg, window, min, max, rm)) return 1;
  if (TakeInput(msg, window, min, max, rm)) return 1;
  // The window filter does not hold quit back, but a message range without WM_QUIT does. A peek
  // without removal leaves it pending.
  if (g_quit_pending && ((min == 0 && max == 0) || (WM_QUIT >= min && WM_QUIT <= max))) {
    if (rm) g_quit_pending = false;
    *msg = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(g_quit_code), 0);
    return 1;
  }
  if (TakePaint(msg, window, min, max, rm)) return 1;
  if (TakeTimer(msg, window, min, max, rm)) return 1;
  return 0;
}

// Key messages are not turned into character messages here, so a loop that calls this gets nothing
// extra.
BOOL TranslateMessage(const MSG*) { return 0; }

LRESULT DispatchMessageA(const MSG* msg) {
  // Messages without a window, such as WM_QUIT or those posted to null, go no further than the
  // loop.
  if (!msg || !Find(msg->hwnd)) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSKEYDOWN:
      // Bit 29 is the Alt state that Translate put in, so F4 closes only with Alt held.
      if (wp == static_cast<WPARAM>(VK_F4) && (lp & (1 << 29))) SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSKEYUP:
      // The tap is used up here, so one tap opens the menu once. F10 opens it without such a mark.
      if ((wp == static_cast<WPARAM>(VK_MENU) && g_alt_tap) || wp == static_cast<WPARAM>(VK_F10)) {
        g_alt_tap = false;
        SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are left for the system's own use and must be masked
      // off before comparing.
      switch (wp & 0xFFF0) {
        case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        case SC_KEYMENU:
        case SC_MOUSEMENU:
          if (w->menu_bar) {
            // An installed hook takes the place of the built-in menu loop. Both run inside this
            // call, so the window may be gone when they return.
            if (g_menu_loop) {
              g_menu_loop(window, wp, lp);
            } else {
              MenuLoopRun(window, wp, lp);
            }
          }
          break;
        default: break;
      }
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(static_cast<uintptr_t>(lp)) == HTCLIENT) {
        // Without a cursor of its own the class gets the arrow, so a shape set over another window
        // does not stay.
        SetCursor(w->cls->cursor ? w->cls->cursor : &g_arrow);
        return 1;
      }
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* wpos = reinterpret_cast<WINDOWPOS*>(lp);
      // Size limits apply only to a placement that sizes, and only to windows with a caption or
      // sizing frame.
      if (!wpos || (wpos->flags & SWP_NOSIZE) || !(w->style & (WS_THICKFRAME | WS_CAPTION))) return 0;
      RECT primary, virt;
      int monitors;
      ScreenRects(&primary, &virt, &monitors);
      RECT in = Insets(w->style, 0);
      MINMAXINFO mmi{};
      // The largest size is the one whose client area fills the primary screen. With a sizing
      // frame and caption on 1920 by 1080 that is 1928 by 1107, placed at (-4, -23).
      mmi.ptMaxSize = POINT{(primary.right - primary.left) + (in.right - in.left),
                            (primary.bottom - primary.top) + (in.bottom - in.top)};
      mmi.ptMaxPosition = POINT{in.left, in.top};
      mmi.ptMinTrackSize = POINT{112, 27};
      mmi.ptMaxTrackSize = POINT{(virt.right - virt.left) + 12 + (in.right - in.left),
                                 (virt.bottom - virt.top) + 12 + (in.bottom - in.top)};
      SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
      // The handler may have changed the limits. If its largest size is below its smallest, the
      // smallest wins, which also keeps std::clamp valid. Only the two track sizes are read back.
      wpos->cx = std::clamp(wpos->cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
      wpos->cy = std::clamp(wpos->cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wpos = reinterpret_cast<const WINDOWPOS*>(lp);
      if (!wpos) return 0;
      RECT c = ClientScreenRect(w);
      UINT flags = wpos->flags;
      // WM_MOVE carries the client origin on the screen, not the corner of the frame. Its handler
      // may destroy the window, so the size message checks again.
      if (!(flags & SWP_NOMOVE)) SendMessageA(window, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
      if (!(flags & SWP_NOSIZE) && Find(window)) {
        // A window that is both minimised and maximised reports itself as minimised, with a size
        // of 0.
        WPARAM kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        LPARAM size = w->minimized ? 0 : MAKELPARAM(c.right - c.left, c.bottom - c.top);
        SendMessageA(window, WM_SIZE, kind, size);
      }
      return 0;
    }
    case WM_PAINT: {
      // Takes the area without drawing, which clears it and the erase flag. Otherwise these would
      // be added to the next paint.
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_GETTEXT: {
      return GetWindowTextA(window, reinterpret_cast<char*>(lp), static_cast<int>(wp));
    }
    case WM_SETTEXT:
      return SetWindowTextA(window, reinterpret_cast<const char*>(lp));
    default:
      return 0;
  }
}

bool WaitMessageTimeout(uint32_t ms) {
  // Timers and invalid windows are not counted as pending, so a loop that must serve them has to
  // keep ms short enough itself.
  auto pending = [] {
    {
      std::lock_guard<std::mutex> g(g_lock);
      if (!g_posted.empty()) return true;
    }
    return !g_raw.empty() || !g_input.empty() || g_quit_pending;
  };
  if (pending()) return true;
  if (IsSdl()) {
    if (SdlWindowWait(ms)) return true;
    return pending();
  }
  // Without SDL the wait is a plain sleep: a message posted meanwhile by another thread is noticed
  // only when the full time is over.
  Sleep(ms);
  return pending();
}

void SetMenuLoopHook(void (*hook)(HWND, WPARAM, LPARAM)) { g_menu_loop = hook; }

// --- timers ----------------------------------------------------------------------
uintptr_t SetTimer(HWND window, uintptr_t id, UINT elapse_ms, void*) {
  if (!Find(window)) return 0;
  // Shorter times, 0 included, are raised to the minimum.
  UINT e = std::max<UINT>(elapse_ms, USER_TIMER_MINIMUM);
  uint32_t due = timeGetTime() + e;
  // A timer is known by window and id together. Setting it again restarts it with the new time and
  // makes no second one.
  for (auto& t : g_timers) {
    if (t.window == window && t.id == id) {
      t.elapse = e;
      t.due = due;
      return id;
    }
  }
  g_timers.push_back(TTimer{window, id, e, due});
  return id;
}

BOOL KillTimer(HWND window, uintptr_t id) {
  for (size_t i = 0; i < g_timers.size(); ++i) {
    if (g_timers[i].window == window && g_timers[i].id == id) {
      // WM_TIMER is made at the moment it is retrieved and is not queued, so no late message of
      // this timer is left in a queue.
      g_timers.erase(g_timers.begin() + static_cast<long>(i));
      g_timer_cursor = 0;
      return 1;
    }
  }
  return 0;
}

// --- painting ----------------------------------------------------------------------
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  Invalidate(w, rect, erase != 0);
  return 1;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  // Only a rectangle that covers the whole invalid area empties it; a part
  // of it leaves the bounding rectangle as it is.
  if (!rect || (rect->left <= w->invalid_rect.left && rect->top <= w->invalid_rect.top &&
                rect->right >= w->invalid_rect.right && rect->bottom >= w->invalid_rect.bottom)) {
    w->invalid = false;
    w->erase = false;
  }
  return 1;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  // Only the area still invalid counts; one already handed out with a WM_PAINT no longer does, and
  // the result is then 0.
  if (rect) *rect = w->invalid ? w->invalid_rect : RECT{0, 0, 0, 0};
  return w->invalid;
}

BOOL UpdateWindow(HWND window) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  // Paints at once, ahead of all queued messages, and sends nothing if there is no invalid area.
  // The area moves to painting_rect just as in TakePaint, so BeginPaint works the same both ways.
  if (w->invalid) {
    w->painting_rect = w->invalid_rect;
    w->invalid = false;
    SendMessageA(window, WM_PAINT, 0, 0);
  }
  return 1;
}

BOOL BeginPaint(HWND window, PAINTSTRUCT* ps) {
  PlatformWindow* w = Find(window);
  if (!w || !ps) return 0;
  // Starts from the area handed out with the message and adds what became invalid since then. With
  // (0, 0, 10, 10) handed out and (5, 5, 20, 20) new, the program paints (0, 0, 20, 20) and no
  // second WM_PAINT follows.
  RECT r = w->painting_rect;
  if (w->invalid) {
    if (r.right <= r.left || r.bottom <= r.top) {
      r = w->invalid_rect;
    } else {
      r.left = std::min(r.left, w->invalid_rect.left);
      r.top = std::min(r.top, w->invalid_rect.top);
      r.right = std::max(r.right, w->invalid_rect.right);
      r.bottom = std::max(r.bottom, w->invalid_rect.bottom);
    }
  }
  ps->fErase = w->erase;
  ps->rcPaint = r;
  w->invalid = false;
  w->erase = false;
  // The area is given out once: a second BeginPaint without new invalid parts gets an empty
  // rectangle.
  w->painting_rect = RECT{0, 0, 0, 0};
  return 1;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) { return Find(window) != nullptr; }

// --- geometry ------------------------------------------------------------------------
BOOL GetWindowRect(HWND window, RECT* rect) {
  PlatformWindow* w = Find(window);
  if (!w || !rect) return 0;
  *rect = ScreenRectOf(w);
  return 1;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  PlatformWindow* w = Find(window);
  if (!w || !rect) return 0;
  // A minimised window keeps its full rectangle on record, so the empty client area has to be
  // answered here.
  RECT c = ClientScreenRect(w);
  *rect = w->minimized ? RECT{0, 0, 0, 0} : RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return 1;
}

BOOL ClientToScreen(HWND window, POINT* pt) {
  PlatformWindow* w = Find(window);
  if (!w || !pt) return 0;
  RECT c = ClientScreenRect(w);
  pt->x += c.left;
  pt->y += c.top;
  return 1;
}

BOOL ScreenToClient(HWND window, POINT* pt) {
  PlatformWindow* w = Find(window);
  if (!w || !pt) return 0;
  RECT c = ClientScreenRect(w);
  pt->x -= c.left;
  pt->y -= c.top;
  return 1;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD) {
  if (!rect) return 0;
  // The widest frame the style asks for wins. WS_CAPTION is made of two bits, so it must be
  // compared as a whole or a plain border would count as a caption. A client of 640 by 480 at (0,
  // 0) with caption and sizing frame becomes (-4, -23, 644, 484).
  int frame = 0;
  if (style & WS_THICKFRAME) {
    frame = kSizeFrame;
  } else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME)) {
    frame = kFixedFrame;
  } else if (style & WS_BORDER) {
    frame = 1;
  }
  if ((style & WS_CAPTION) == WS_CAPTION) rect->top -= kCaption;
  // One row only. Bars that have wrapped are reckoned by Insets, which knows the window.
  if (menu) rect->top -= kMenuBar;
  rect->left -= frame;
  rect->top -= frame;
  rect->right += frame;
  rect->bottom += frame;
  return 1;
}

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
  return DoWindowPos(window, insert_after, x, y, cx, cy, flags, false);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return DoWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE, false);
}

BOOL ShowWindow(HWND window, int cmd) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  BOOL was_visible = w->visible;
  // WM_SHOWWINDOW goes out while visible still has the old value, and only if that is about to
  // change.
  auto show_message = [&](bool shown) {
    if (static_cast<bool>(w->visible) != shown) SendMessageA(window, WM_SHOWWINDOW, shown ? 1 : 0, 0);
  };
  switch (cmd) {
    case SW_HIDE:
      if (!w->visible) break;
      show_message(false);
      if (!Find(window)) return was_visible;
      DoWindowPos(window, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, false);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
      show_message(true);
      if (!Find(window)) return was_visible;
      // The rectangle stays as it was; only the flag changes. Passing the change on makes
      // DoWindowPos send WM_SIZE, but not when the window was minimised already.
      bool change = !w->minimized;
      w->minimized = true;
      DoWindowPos(window, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, change);
      break;
    }
    case SW_MAXIMIZE: {
      show_message(true);
      if (!Find(window)) return was_visible;
      // Saved only on the way in. Maximising twice would otherwise store the maximised rectangle
      // and lose the one to go back to.
      if (!w->maximized) w->restore_rect = w->rect;
      w->minimized = false;
      w->maximized = true;
      RECT primary, virt;
      int monitors;
      ScreenRects(&primary, &virt, &monitors);
      RECT r = primary;
      // The frame is put outside the screen so that the client area fills it: on 1920 by 1080 with
      // a sizing frame, a caption and no bar the window becomes (-4, -23, 1924, 1084).
      AdjustWindowRect(&r, w->style, w->menu_bar);
      DoWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW | SWP_NOZORDER,
                  true);
      break;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT: {
      show_message(true);
      if (!Find(window)) return was_visible;
      // Both states end together: a window that was minimised while maximised comes back at
      // restore_rect and not maximised.
      bool change = w->minimized || w->maximized;
      w->minimized = false;
      if (w->maximized) {
        w->maximized = false;
        RECT r = w->restore_rect;
        DoWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    SWP_SHOWWINDOW | SWP_NOZORDER, true);
      } else {
        DoWindowPos(window, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, change);
      }
      break;
    }
    default:  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
      show_message(true);
      if (!Find(window)) return was_visible;
      DoWindowPos(window, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, false);
      break;
  }
  // Activation belongs to a top-level window that was hidden and comes up by a command that
  // activates. A window already visible keeps the focus where it is.
  bool activating = cmd != SW_HIDE && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE &&
                    cmd != SW_MINIMIZE;
  if (Find(window) && activating && !was_visible && !(w->style & WS_CHILD) && g_focus != window)
    Activate(window, true);
  return was_visible;
}

int GetSystemMetrics(int index) {
  RECT primary, virt;
  int monitors;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      ScreenRects(&primary, &virt, &monitors);
      return primary.right - primary.left;
    case SM_CYSCREEN:
      ScreenRects(&primary, &virt, &monitors);
      return primary.bottom - primary.top;
    case SM_CYFULLSCREEN:
      ScreenRects(&primary, &virt, &monitors);
      // The full height of a captioned window's client area, which is the screen less the caption.
      return primary.bottom - primary.top - kCaption;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return kFixedFrame;
    case SM_CXSIZEFRAME:
    case SM_CYSIZEFRAME: return kSizeFrame;
    case SM_CYMENU: return kMenuBar;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXDOUBLECLK:
    // The metric is the full width of the area, while the check in Translate uses the distance to
    // each side: 2 each way makes 4.
    case SM_CYDOUBLECLK: return 2 * kDoubleClickHalf;
    case SM_XVIRTUALSCREEN:
      ScreenRects(&primary, &virt, &monitors);
      return virt.left;
    case SM_YVIRTUALSCREEN:
      ScreenRects(&primary, &virt, &monitors);
      return virt.top;
    case SM_CXVIRTUALSCREEN:
    case SM_CXMAXTRACK:
      ScreenRects(&primary, &virt, &monitors);
      return virt.right - virt.left;
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXTRACK:
      ScreenRects(&primary, &virt, &monitors);
      return virt.bottom - virt.top;
    case SM_CMONITORS:
      ScreenRects(&primary, &virt, &monitors);
      return monitors;
    default: return 0;
  }
}

BOOL SetWindowFullScreen(HWND window, BOOL on) {
  PlatformWindow* w = Find(window);
  if (!w || (w->style & WS_CHILD)) return 0;
  const bool want = on != 0;
  if (w->full_screen == want) return 1;
  if (want && !IsSdl() && g_refuse_full_screen) return 0;
  // The backend must agree before the record changes. If it refuses, the window keeps its old
  // state and the caller gets 0.
  if (IsSdl() && w->backend && !SdlWindowSetFullScreen(w->backend, want)) return 0;
  TWindowLook before = LookOf(w);
  // rect stays as it is, so leaving full screen needs no saved rectangle.
  w->full_screen = want;
  ApplyToBackend(w, before);
  Invalidate(w, nullptr, true);
  return 1;
}

BOOL IsWindowFullScreen(HWND window) {
  PlatformWindow* w = Find(window);
  return w && w->full_screen ? 1 : 0;
}

// --- focus, capture, cursor ------------------------------------------------------------
HWND GetFocus() { return Find(g_focus); }
HWND SetFocus(HWND window) {
  HWND prev = Find(g_focus);
  if (!Find(window) || window == prev) return prev;
  // The old window is told while g_focus still names it; the new one hears after the change. The
  // active and foreground windows are not touched.
  if (prev) SendMessageA(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  g_focus = window;
  SendMessageA(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev), 0);
  return prev;
}
HWND GetForegroundWindow() { return Find(g_foreground); }
BOOL SetForegroundWindow(HWND window) {
  if (!Find(window)) return 0;
  if (g_foreground != window) Activate(window, true);
  return 1;
}
HWND GetActiveWindow() { return Find(g_active); }
HWND GetDesktopWindow() { return nullptr; }

HWND SetCapture(HWND window) {
  HWND prev = Find(g_capture);
  if (!Find(window)) return prev;
  g_capture = window;
  if (IsSdl()) SdlCaptureMouse(true);
  return prev;
}

BOOL ReleaseCapture() {
  // The capture is cleared before the old holder is told, so a handler that releases again finds
  // nothing and no second message goes out.
  HWND prev = Find(g_capture);
  g_capture = nullptr;
  if (IsSdl()) SdlCaptureMouse(false);
  if (prev) SendMessageA(prev, WM_CAPTURECHANGED, 0, 0);
  return 1;
}

HWND GetCapture() { return Find(g_capture); }

BOOL TrackMouseEvent(HWND window, DWORD flags) {
  PlatformWindow* w = Find(window);
  if (!w) return 0;
  if (flags & TME_LEAVE) w->track_leave = true;
  return 1;
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return 0;
  *pt = g_cursor_pos;
  return 1;
}

BOOL SetCursorPos(int x, int y) {
  // The position is confined first, so the real pointer and GetCursorPos agree. No WM_MOUSEMOVE is
  // queued from here.
  g_cursor_pos = Confined(POINT{x, y});
  if (IsSdl()) SdlSetCursorPos(g_cursor_pos.x, g_cursor_pos.y);
  return 1;
}

BOOL ClipCursor(const RECT* rect) {
  // Null and an empty rectangle both set the pointer free. Confined relies on this: while
  // g_clipped is set, the rectangle has room for at least one point.
  g_clipped = rect != nullptr && rect->right > rect->left && rect->bottom > rect->top;
  if (g_clipped) g_clip = *rect;
  // The SDL window under the rectangle keeps the real pointer in it; every
  // other window is free.
  for (auto& up : g_windows) {
    PlatformWindow* w = up.get();
    if (!w->backend || !IsSdl()) continue;
    RECT c = ClientScreenRect(w);
    // The window is chosen by the top left corner of the rectangle alone, and the rectangle is
    // passed to it in client coordinates.
    bool over = g_clipped && g_clip.left >= c.left && g_clip.left < c.right && g_clip.top >= c.top &&
                g_clip.top < c.bottom;
    RECT local{g_clip.left - c.left, g_clip.top - c.top, g_clip.right - c.left, g_clip.bottom - c.top};
    SdlConfinePointer(w->backend, over ? &local : nullptr);
  }
  // A pointer outside the new rectangle is brought in at once, not just at its next movement.
  if (g_clipped) g_cursor_pos = Confined(g_cursor_pos);
  return 1;
}

BOOL GetClipCursor(RECT* rect) {
  if (!rect) return 0;
  if (g_clipped) {
    *rect = g_clip;
    return 1;
  }
  RECT primary;
  int monitors;
  // Without a clip the answer is the whole virtual screen, written straight into the caller's
  // rectangle.
  ScreenRects(&primary, rect, &monitors);
  return 1;
}

HCURSOR LoadCursorA(void*, const char* name) {
  if (!name) return nullptr;
  // A value below 0x10000 is a number in the place of a pointer and must not be read as text. The
  // only number with a cursor is 32512, the arrow.
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) {
    return reinterpret_cast<uintptr_t>(name) == 32512 ? &g_arrow : nullptr;
  }
  for (auto& c : g_resource_cursors) {
    // A registered cursor without a picture gives the shared blank cursor, which UpdatePointer
    // treats as hidden.
    if (c->path == name) return c->image.argb.empty() ? &g_blank : c.get();
  }
  return nullptr;
}

void CursorRegisterResource(const char* name, const uint32_t* argb, int width, int height, int hot_x, int hot_y) {
  // The limit of 256 a side also keeps width * height small enough for an int.
  if (!name || width <= 0 || height <= 0 || width > 256 || height > 256) return;
  auto c = std::make_unique<PlatformCursor>();
  c->kind = PlatformCursor::Kind::File;
  c->path = name;
  c->image.width = width;
  c->image.height = height;
  c->image.hot_x = hot_x;
  c->image.hot_y = hot_y;
  bool any = false;
  // One pixel that is not fully transparent is enough to count as visible. A null picture skips
  // the loop and leaves the cursor blank.
  for (int i = 0; argb && i < width * height; ++i) any |= (argb[i] >> 24) != 0;
  // A cursor with nothing to see is the hidden pointer.
  if (any) c->image.argb.assign(argb, argb + width * height);
  // A known name is updated in place, so handles given out earlier remain valid. The SDL cursor
  // has the old picture and is freed; UpdatePointer makes a new one when needed.
  for (auto& old : g_resource_cursors) {
    if (old->path == name) {
      if (old->sdl) SdlFreeCursor(old->sdl);
      old->sdl = nullptr;
      old->image = c->image;
      return;
    }
  }
  g_resource_cursors.push_back(std::move(c));
}

void IconRegisterResource(const char* name, const uint32_t* argb, int width, int height) {
  if (!name || !argb || width <= 0 || height <= 0 || width > 256 || height > 256) return;
  for (auto& i : g_icons) {
    if (i->name == name) {
      i->argb.assign(argb, argb + width * height);
      i->width = width;
      i->height = height;
      return;
    }
  }
  auto i = std::make_unique<PlatformIcon>();
  i->name = name;
  i->argb.assign(argb, argb + width * height);
  i->width = width;
  i->height = height;
  g_icons.push_back(std::move(i));
}

HICON LoadIconA(void*, const char* name) {
  if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) return nullptr;
  for (auto& i : g_icons)
    if (i->name == name) return i.get();
  return nullptr;
}

HICON GetClassIcon(HWND window) {
  PlatformWindow* w = Find(window);
  return w ? w->cls->icon : nullptr;
}

bool IconImage(HICON icon, std::vector<uint32_t>* argb, int* width, int* height) {
  // The handle is looked for in the list before it is read, so null or an unknown handle gives
  // false. Each output may be null if the caller does not want it.
  for (auto& i : g_icons) {
    if (i.get() != icon) continue;
    if (argb) *argb = i->argb;
    if (width) *width = i->width;
    if (height) *height = i->height;
    return true;
  }
  return false;
}

HCURSOR LoadCursorFromFileA(const char* path) {
  if (!path) return nullptr;
  FILE* f = fopen(path, "rb");
  if (!f) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t buf[4096];
  size_t got;
  // Cursor files are small; a file far beyond any cursor is not one.
  while ((got = fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (1u << 20)) bytes.insert(bytes.end(), buf, buf + got);
  fclose(f);
  auto c = std::make_unique<PlatformCursor>();
  c->kind = PlatformCursor::Kind::File;
  c->path = path;
  // A file that cannot be decoded leaves nothing behind, as the record joins the list only after
  // this. Each successful load makes its own record, even for the same path, to be freed with
  // DestroyCursor.
  if (!DecodeCursorFile(bytes, 32, &c->image, nullptr)) return nullptr;
  g_file_cursors.push_back(std::move(c));
  return g_file_cursors.back().get();
}

HCURSOR SetCursor(HCURSOR cursor) {
  // Null is allowed and hides the pointer. The old handle is returned so a caller can put it back.
  HCURSOR prev = g_cursor;
  g_cursor = cursor;
  UpdatePointer();
  return prev;
}

HCURSOR GetCursor() { return g_cursor; }

namespace {
HWND g_main_window = nullptr;
char g_main_title[260];
}  // namespace

HWND GetMainWindow() { return g_main_window; }
void SetMainWindow(HWND window) { g_main_window = window; }

const char* GetMainWindowTitle() {
  // The text lives in one static buffer and is overwritten by the next call. Without a live main
  // window it is empty.
  g_main_title[0] = '\0';
  if (HWND w = GetMainWindow()) GetWindowTextA(w, g_main_title, sizeof g_main_title);
  return g_main_title;
}

BOOL DestroyCursor(HCURSOR cursor) {
  for (auto& c : g_classes) {
    if (c->cursor == cursor) return 0;  // a class's cursor is shared
  }
  // Only cursors loaded from files can be destroyed; the arrow, the blank one and registered
  // resources are not in this list and give 0.
  for (auto it = g_file_cursors.begin(); it != g_file_cursors.end(); ++it) {
    if (it->get() != cursor) continue;
    // The pointer changes to the arrow before the record is freed, or g_cursor would point to
    // freed memory.
    if (g_cursor == cursor) SetCursor(&g_arrow);
    if (IsSdl()) SdlFreeCursor((*it)->sdl);
    g_file_cursors.erase(it);
    return 1;
  }
  return 0;
}

HCURSOR GetClassCursor(HWND window) {
  PlatformWindow* w = Find(window);
  return w ? w->cls->cursor : nullptr;
}

int ShowCursor(BOOL show) {
  // Calls add up: after two hides the count is -2, and one show brings it to -1, still hidden.
  g_show_count += show ? 1 : -1;
  UpdatePointer();
  return g_show_count;
}

// --- keyboard ------------------------------------------------------------------------------
int16_t GetKeyState(int vk) {
  BYTE s = g_key_sync[vk & 0xFF];
  // A key that is down gives a negative value, and bit 0 is the toggle: Caps Lock held while
  // switched on gives 0xFF81.
  return static_cast<int16_t>(((s & 0x80) ? 0xFF80 : 0) | (s & 1));
}

int16_t GetAsyncKeyState(int vk) {
  // Only the down bit is reported; whether the key was pressed since the last call is not tracked.
  return (g_key_async[vk & 0xFF] & 0x80) ? static_cast<int16_t>(0x8000) : 0;
}

bool IsKeyToggledNow(int vk) { return (g_key_async[vk & 0xFF] & 1) != 0; }

void keybd_event(BYTE vk, BYTE scan, DWORD flags, uintptr_t) {
  // The made-up key goes to the focus window, or to the oldest window if none has the focus. It
  // takes the same path as real input, so both key tables and the message follow. With no window
  // at all only the async table changes.
  HWND target = Find(g_focus);
  if (!target && !g_windows.empty()) target = g_windows.front().get();
  TRawInput ev;
  ev.kind = (flags & KEYEVENTF_KEYUP) ? TRawInput::Kind::KeyUp : TRawInput::Kind::KeyDown;
  ev.window = target;
  ev.vk = vk;
  ev.scan = scan;
  ev.extended = (flags & KEYEVENTF_EXTENDEDKEY) != 0;
  WindowQueueRawInput(std::move(ev));
}

// --- clipboard viewers, drops ---------------------------------------------------------------
HWND SetClipboardViewer(HWND window) {
  // The new viewer comes first in the chain and is told at once of the present contents. The old
  // first one is returned, and the new viewer must pass messages on to it.
  HWND prev = Find(g_first_viewer);
  if (!Find(window)) return prev;
  g_first_viewer = window;
  SendMessageA(window, WM_DRAWCLIPBOARD, 0, 0);
  return prev;
}

BOOL ChangeClipboardChain(HWND remove, HWND next) {
  if (!remove) return 0;
  // This layer knows only the first viewer. When another one leaves, the first is told, and the
  // viewers mend the chain among themselves.
  if (remove == g_first_viewer) {
    g_first_viewer = Find(next);
  } else if (Find(g_first_viewer)) {
    SendMessageA(g_first_viewer, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove), reinterpret_cast<LPARAM>(next));
  }
  return 1;
}

void DragAcceptFiles(HWND window, BOOL accept) {
  PlatformWindow* w = Find(window);
  if (!w) return;
  if (accept) w->ex_style |= WS_EX_ACCEPTFILES; else w->ex_style &= ~WS_EX_ACCEPTFILES;
}

UINT DragQueryFileA(HDROP drop, UINT index, char* buf, UINT n) {
  // The set is checked before the handle is read, so a finished or unknown drop gives 0 files.
  if (!g_drops.count(drop)) return 0;
  // This index asks for the number of files and not for a name.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->paths.size());
  if (index >= drop->paths.size()) return 0;
  std::string sjis;
  if (!Utf8ToSjis(drop->paths[index], &sjis)) sjis.clear();
  // Without a buffer the result is the length in bytes without the final zero, so the caller must
  // add one. A name that cannot be written in Shift-JIS counts as empty.
  if (!buf || n == 0) return static_cast<UINT>(sjis.size());
  size_t len = std::min(sjis.size(), static_cast<size_t>(n - 1));
  memcpy(buf, sjis.data(), len);
  buf[len] = '\0';
  return static_cast<UINT>(len);
}

void DragFinish(HDROP drop) {
  // The handle leaves the set first, so finishing the same drop twice deletes it only once.
  if (g_drops.erase(drop)) delete drop;
}

void PlatformInhibitScreenSaver(bool inhibit) {
  if (IsSdl()) SdlInhibitScreenSaver(inhibit);
}

// --- headless backend ---------------------------------------------------------------------------
namespace {
void QueueHeadless(TRawInput ev) { WindowQueueRawInput(std::move(ev)); }
TRawInput Raw(TRawInput::Kind k, HWND w) {
  TRawInput ev;
  ev.kind = k;
  ev.window = w;
  return ev;
}
}  // namespace

void HeadlessKeyDown(HWND window, int vk, bool extended) {
  TRawInput ev = Raw(TRawInput::Kind::KeyDown, window);
  ev.vk = vk;
  ev.extended = extended;
  // The async table is asked because it already includes events still waiting in g_raw. Two
  // presses in a row without a release thus make the second one a repeat.
  ev.repeat = (g_key_async[vk & 0xFF] & 0x80) != 0;
  QueueHeadless(std::move(ev));
}
void HeadlessKeyUp(HWND window, int vk, bool extended) {
  TRawInput ev = Raw(TRawInput::Kind::KeyUp, window);
  ev.vk = vk;
  ev.extended = extended;
  QueueHeadless(std::move(ev));
}
void HeadlessKeyRepeat(HWND window, int vk) {
  TRawInput ev = Raw(TRawInput::Kind::KeyDown, window);
  ev.vk = vk;
  ev.repeat = true;
  QueueHeadless(std::move(ev));
}
void HeadlessMouseMove(HWND window, int x, int y) {
  TRawInput ev = Raw(TRawInput::Kind::MouseMove, window);
  ev.x = x;
  ev.y = y;
  QueueHeadless(std::move(ev));
}
void HeadlessMouseButton(HWND window, int button, bool down, int x, int y) {
  TRawInput ev = Raw(TRawInput::Kind::MouseButton, window);
  ev.button = button;
  ev.down = down;
  ev.x = x;
  ev.y = y;
  QueueHeadless(std::move(ev));
}
void HeadlessMouseWheel(HWND window, int notches) {
  TRawInput ev = Raw(TRawInput::Kind::Wheel, window);
  ev.wheel = notches;
  QueueHeadless(std::move(ev));
}
void HeadlessMouseLeave(HWND window) { QueueHeadless(Raw(TRawInput::Kind::Leave, window)); }
void HeadlessCloseBox(HWND window) { QueueHeadless(Raw(TRawInput::Kind::Close, window)); }
void HeadlessMenuClick(HWND window, int item) {
  TRawInput ev = Raw(TRawInput::Kind::MenuClick, window);
  // The middle of the item where the bar's layout puts it.
  RECT c{};
  GetClientRect(window, &c);
  // The client's left edge is 0, so c.right is the width the bar is laid out in, the same width
  // that WindowRefreshMenuBar uses.
  TMenuBarLayout l = MenuBarLayout(GetMenu(window), c.right);
  if (item >= 0 && static_cast<size_t>(item) < l.items.size()) {
    // An item from 10 to 50 in row 1 is pressed at x = 30, halfway down the second row.
    ev.x = (l.items[static_cast<size_t>(item)].left + l.items[static_cast<size_t>(item)].right) / 2;
    ev.y = l.items[static_cast<size_t>(item)].row * kMenuBar + kMenuBar / 2;
  } else {
    // An item that does not exist gives a press left of the strip, which lies on no item.
    ev.x = -1;
  }
  QueueHeadless(std::move(ev));
}
void HeadlessFocus(HWND window, bool gained) {
  TRawInput ev = Raw(TRawInput::Kind::Focus, window);
  ev.down = gained;
  QueueHeadless(std::move(ev));
}
void HeadlessDropFiles(HWND window, const std::vector<std::string>& utf8_paths) {
  TRawInput ev = Raw(TRawInput::Kind::Drop, window);
  ev.paths = utf8_paths;
  QueueHeadless(std::move(ev));
}
void HeadlessClipboardChanged() { QueueHeadless(Raw(TRawInput::Kind::Clipboard, nullptr)); }
void HeadlessUserMove(HWND window, int client_x, int client_y) {
  // The position is that of the client area, as the backend reports it. Translate ignores the
  // event if the window is already there.
  TRawInput ev = Raw(TRawInput::Kind::Moved, window);
  ev.x = client_x;
  ev.y = client_y;
  QueueHeadless(std::move(ev));
}
void HeadlessUserResize(HWND window, int client_w, int client_h) {
  TRawInput ev = Raw(TRawInput::Kind::Resized, window);
  ev.x = client_w;
  ev.y = client_h;
  QueueHeadless(std::move(ev));
}
void HeadlessSetScreenSize(int width, int height) {
  TDisplayFacts f;
  f.screen_width = f.virtual_width = width;
  f.screen_height = f.virtual_height = height;
  DisplaySetFake(f);
}

void HeadlessRefuseFullScreen(bool refuse) { g_refuse_full_screen = refuse; }

void HeadlessResetWindows() {
  // Windows go newest first and without WM_DESTROY, so no handler runs during the reset.
  // Registered cursors and icons and cursors loaded from files are kept.
  g_refuse_full_screen = false;
  while (!g_windows.empty()) ForgetWindow(g_windows.back().get());
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_posted.clear();
  }
  g_raw.clear();
  g_input.clear();
  g_timers.clear();
  g_quit_pending = false;
  g_quit_code = 0;
  memset(g_key_sync, 0, sizeof g_key_sync);
  memset(g_key_async, 0, sizeof g_key_async);
  g_alt_alone = g_alt_tap = false;
  g_last_click = TLastClick{};
  g_cursor_pos = POINT{0, 0};
  g_cursor = &g_arrow;
  g_show_count = 0;
  // Drops the program never finished are freed here, since nothing else owns them.
  for (HDROP d : g_drops) delete d;
  g_drops.clear();
  g_menu_loop = nullptr;
  MenuLoopReset();
  DialogLayerReset();
  g_clipped = false;
  DisplayClearFake();
  g_default_place = 0;
  // Classes go after the windows, whose records point to them.
  g_classes.clear();
}
