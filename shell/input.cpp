/*
 * Keeps the state of keys, mouse buttons and wheel and answers queries about it.
 * InputMessageHandler turns window messages into live flags and press times, filed under a key's
 * own code and under logical slots, such as decide or cancel, that keys and mouse buttons share.
 * LatchInput copies the live state into a latched one, and IsInputHeld, TakeInputTrigger and
 * GetMouseX read that copy, so a press shows only after the next latch. ResetInput must run first,
 * since it registers the handler. Calls to other parts go through g_links, where a null entry has
 * a fallback, and the built-ins at the end offer all this to scripts.
 */
#include "shell/input.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "files/env.h"
#include "files/registry.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "vm/dispatch.h"

namespace {

// --- the key-role table, written once ---
struct TRoleRow {
  uint16_t role;
  int first;
  int last;  // a range of codes, inclusive
};
// The ranges do not overlap, so the order of rows is free. A code without a row has role 0:
// KeyDown still stores it as the last key but records no slot for it.
constexpr TRoleRow kRoleRows[] = {
    {kRoleOwn | kRoleDecide, 0x0D, 0x0D},  // Enter
    {kRoleOwn | kRoleDecide, 0x20, 0x20},  // Space (its entry can change)
    {kRoleOwn | kRoleDecide, 0x58, 0x58},  // X
    {kRoleOwn | kRoleCancel, 0x1B, 0x1B},  // Esc
    {kRoleOwn | kRoleCancel, 0x23, 0x23},  // End
    {kRoleOwn | kRoleCancel, 0x2D, 0x2E},  // Insert, Delete
    {kRoleOwn | kRoleCancel, 0x5A, 0x5A},  // Z
    {kRoleOwn | kRoleCancel, 0x60, 0x60},  // keypad 0
    {kRoleOwn | kRoleSkip, 0x10, 0x11},    // Shift, Ctrl
    {kRoleOwn | kRoleSkip, 0x14, 0x14},    // Caps Lock
    {kRoleOwn | kRoleUp, 0x26, 0x26},      // Up
    {kRoleOwn | kRoleUp, 0x68, 0x68},      // keypad 8
    {kRoleOwn | kRoleDown, 0x28, 0x28},    // Down
    {kRoleOwn | kRoleDown, 0x62, 0x62},    // keypad 2
    {kRoleOwn | kRoleRightward, 0x27, 0x27},  // Right
    {kRoleOwn | kRoleRightward, 0x64, 0x64},  // keypad 4
    {kRoleOwn | kRoleLeftward, 0x25, 0x25},   // Left
    {kRoleOwn | kRoleLeftward, 0x66, 0x66},   // keypad 6
    {kRoleOwn, 0x09, 0x09},                // Tab
    {kRoleOwn, 0x0C, 0x0C},                // Clear
    {kRoleOwn, 0x17, 0x17},                // Junja
    {kRoleOwn, 0x21, 0x22},                // PageUp, PageDown
    {kRoleOwn, 0x24, 0x24},                // Home
    {kRoleOwn, 0x2F, 0x2F},                // Help
    {kRoleOwn, 0x30, 0x38},                // digits 0 to 8 (the 9 key has no entry)
    {kRoleOwn, 0x41, 0x57},                // A to W
    {kRoleOwn, 0x59, 0x59},                // Y
    {kRoleOwn, 0x61, 0x61},                // keypad 1, 3, 5, 7, 9
    {kRoleOwn, 0x63, 0x63},
    {kRoleOwn, 0x65, 0x65},
    {kRoleOwn, 0x67, 0x67},
    {kRoleOwn, 0x69, 0x69},
    {kRoleOwn, 0x6A, 0x6F},                // keypad operators
    {kRoleOwn, 0x90, 0x91},                // Num Lock, Scroll Lock
};

// The array sits in a struct because a function cannot return a plain array, and BuildRoles has to
// return it by value.
struct TRoleTable {
  uint16_t entry[256];
};
// Runs at compile time, so a row reaching past code 255 stops the build instead of writing outside
// the table.
constexpr TRoleTable BuildRoles() {
  TRoleTable t{};
  for (const TRoleRow& r : kRoleRows)
    for (int k = r.first; k <= r.last; ++k) t.entry[k] = r.role;
  return t;
}
constexpr TRoleTable kRoles = BuildRoles();
constexpr uint16_t kSpaceDecide = kRoleOwn | kRoleDecide;
// In this role Space no longer decides, and pressing it leaves the pointer mode and the pending
// system command alone, as KeyDown does not test for the erase bit there.
constexpr uint16_t kSpaceErase = kRoleOwn | kRoleErase;

// The three windows are compared with a strict less-than, so a press exactly 15 ms old no longer
// counts as held.
constexpr int32_t kHeldWindowMs = 15;
constexpr int32_t kTriggerWindowMs = 60;
constexpr int32_t kRepeatWindowMs = 350;

// The message handler writes the live fields and LatchInput copies them to the latched ones.
// InitState clears the whole struct with memset, so members must stay plain data without
// constructors.
struct TInput {
  uint8_t live_down[256];
  uint8_t latched_down[256];
  // Time of the last press by slot; 0 means no press, or one already taken by TakeInputTrigger.
  int32_t live_time[256];
  int32_t latched_time[256];
  int32_t filter_mask;
  int32_t filter_count;
  int32_t filter_prev;
  // All in client coordinates of the main window: the last mouse position inside the presentation
  // area, the current one, which a script may have set, and the one the mouse queries read.
  POINT real_pos, cur_pos, latched_pos;
  int32_t last_key;
  int32_t press_count;
  // auto_at_skip_press remembers, while a skip key is held, whether auto mode was on, so that
  // letting go can bring it back.
  int32_t lock, grab, mouse_in, pointer_mode, latched_caps, auto_at_skip_press, registered;
  uint16_t space_role;
  HCURSOR kept_cursor;
  bool cursor_hidden;
  HCURSOR no_cursor;
};
TInput g_in;
TInputLinks g_links;

void InitState() {
  memset(&g_in, 0, sizeof g_in);
  g_in.pointer_mode = 1;
  g_in.space_role = kSpaceDecide;
}
// Runs InitState during static initialisation, so pointer mode and the Space role have their
// starting values before main begins.
struct TInit {
  TInit() { InitState(); }
} g_init;

int32_t FrameTime() { return g_links.frame_time ? g_links.frame_time() : static_cast<int32_t>(timeGetTime()); }
void SetSkip(int mode) {
  if (g_links.set_skip_mode) g_links.set_skip_mode(mode);
}
// With no link set this is false, AutoMode is 0 and no system command is pending, so the input
// lock then depends on its flag alone.
bool SkipEverything() { return g_links.is_skip_everything && g_links.is_skip_everything() != 0; }
int AutoMode() { return g_links.is_auto_mode ? g_links.is_auto_mode() : 0; }
int LastSystemCommand() { return g_links.last_system_command ? g_links.last_system_command() : 0; }
void DropSystemCommand() {
  if (g_links.drop_system_command) g_links.drop_system_command();
}
void UpdateMenu() {
  if (g_links.update_menu_state) g_links.update_menu_state();
}

// The default presentation area is the whole client area of the main window.
int HitTest(int x, int y) {
  if (g_links.screen_hit_test) return g_links.screen_hit_test(x, y);
  RECT c;
  if (!GetClientRect(GetMainWindow(), &c)) return 0;
  return x >= 0 && y >= 0 && x < c.right && y < c.bottom;
}

// A pending system command suspends the lock without clearing it; once DropSystemCommand has
// removed the command, the lock applies again.
bool LockInForce() { return g_in.lock && LastSystemCommand() == 0; }

// Space is answered from g_in because SetSpaceKeyRole can change it at run time; its entry in the
// constant table is not read here.
uint16_t Role(int k) {
  if (k == 0x20) return g_in.space_role;
  return (k >= 0 && k < 256) ? kRoles.entry[k] : 0;
}

// Subtracts in 64 bits because two int32 clock values can lie further apart than an int32 holds.
// The order does not matter: 100 and 160 give 60 either way.
int32_t Distance(int32_t a, int32_t b) {
  int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  return static_cast<int32_t>(d < 0 ? -d : d);
}

// Counts slots, not keys: Enter adds two to press_count, one for its own code and one for
// kSlotDecide, or just one if the repeat filter swallows the second.
void Record(int s) {
  ++g_in.press_count;
  g_in.live_down[s] = 1;
  g_in.live_time[s] = FrameTime();
}

void BeginHeldSkip(int mode) {
  // Uses |= because key repeat calls this again while the key is down. By then the skip mode has
  // been set and AutoMode may read 0, which a plain assignment would store over the remembered
  // value.
  g_in.auto_at_skip_press |= AutoMode();
  if (!SkipEverything()) SetSkip(mode);
}

void EndHeldSkip() {
  // Goes to mode 3 if auto mode was on when the skip key went down, otherwise to mode 0. While
  // everything is being skipped the mode is left alone, but the memory is still cleared.
  if (!SkipEverything()) SetSkip(g_in.auto_at_skip_press ? 3 : 0);
  g_in.auto_at_skip_press = 0;
}

void KeyDown(int k) {
  if (k >= 256 || k < 0) return;
  // Stored before the role and grab checks, so TakeLastKey also reports keys that have no role and
  // keys pressed during a grab.
  g_in.last_key = k;
  if (k == 0x10) {
    if (!IsCapsLockOn()) BeginHeldSkip(2);
  } else if (k == 0x14) {
    BeginHeldSkip(0);
  } else if (k == 0x11) {
    BeginHeldSkip(GetEnvCtrlKeyDef() ? 1 : 4);
  }
  uint16_t r = Role(k);
  if (r & (kRoleDecide | kRoleCancel | kRoleUp | kRoleDown | kRoleRightward | kRoleLeftward)) {
    g_in.pointer_mode = 0;
    DropSystemCommand();
  }
  // A grab stops only the slot records. The skip mode, the pointer mode and the pending system
  // command have been dealt with by now.
  if (g_in.grab) return;
  if (k == 0x09) {
    if (GetKeyState(0x10) < 0) {
      Record(kSlotShiftTab);
      Record(kSlotRightward);
    } else {
      Record(kSlotTab);
      Record(kSlotLeftward);
    }
  }
  if (r & kRoleOwn) Record(k);
  if (r & kRoleDecide) {
    // The skip mode changes even when the repeat filter swallows the press; the filter only keeps
    // the logical slot from being recorded.
    if (!SkipEverything()) SetSkip(8);
    if (!FilterRepeatPress(kFilterDecide)) Record(kSlotDecide);
  }
  if (r & kRoleCancel) {
    if (!SkipEverything()) SetSkip(0);
    if (!FilterRepeatPress(kFilterCancel)) Record(kSlotCancel);
  }
  if ((r & kRoleSkip) && !FilterRepeatPress(kFilterSkip)) Record(kSlotSkip);
  if (r & kRoleUp) Record(kSlotUp);
  if (r & kRoleDown) Record(kSlotDown);
  if (r & kRoleRightward) Record(kSlotRightward);
  if (r & kRoleLeftward) Record(kSlotLeftward);
  if (r & kRoleErase) Record(kSlotErase);
}

void KeyUp(int k) {
  if (k >= 256 || k < 0) return;
  if (k == 0x10 || k == 0x11) {
    EndHeldSkip();
  } else if (k == 0x14) {
    BeginHeldSkip(0);
  }
  // During a grab releases are ignored too, so a key that was down when the grab began keeps its
  // live flag until ResetInput or a focus change clears it.
  if (g_in.grab) return;
  if (k == 0x09) {
    g_in.live_down[kSlotTab] = g_in.live_down[kSlotShiftTab] = 0;
    g_in.live_down[kSlotRightward] = g_in.live_down[kSlotLeftward] = 0;
  }
  uint16_t r = Role(k);
  if (r & kRoleOwn) g_in.live_down[k] = 0;
  if (r & kRoleDecide) g_in.live_down[kSlotDecide] = 0;
  if (r & kRoleCancel) g_in.live_down[kSlotCancel] = 0;
  if (r & kRoleSkip) g_in.live_down[kSlotSkip] = 0;
  if (r & kRoleUp) g_in.live_down[kSlotUp] = 0;
  if (r & kRoleDown) g_in.live_down[kSlotDown] = 0;
  if (r & kRoleRightward) g_in.live_down[kSlotRightward] = 0;
  if (r & kRoleLeftward) g_in.live_down[kSlotLeftward] = 0;
  if (r & kRoleErase) g_in.live_down[kSlotErase] = 0;
}

// A press of a mouse button: skip mode (-1 keeps it), filter mask, slot.
void ButtonPress(int skip_mode, int mask, int slot) {
  if (skip_mode >= 0 && !SkipEverything()) SetSkip(skip_mode);
  if (!FilterRepeatPress(mask)) Record(slot);
  DropSystemCommand();
  g_in.pointer_mode = 1;
}

void UpdatePosition(LPARAM lp) {
  // The words are read unsigned. With the mouse captured, a position left of the window such as -5
  // becomes 65531, which the default HitTest rejects as beyond the right edge.
  int x = LOWORD(static_cast<uintptr_t>(lp));
  int y = HIWORD(static_cast<uintptr_t>(lp));
  if (HitTest(x, y)) {
    g_in.real_pos = g_in.cur_pos = POINT{x, y};
    g_in.mouse_in = 1;
    g_in.pointer_mode = 1;
  } else {
    // A press outside the presentation area leaves only its press time.
    g_in.live_down[kSlotDecide] = g_in.live_down[kSlotCancel] = g_in.live_down[kSlotSkip] = 0;
  }
}

int WindowX(int x) { return g_links.screen_x_to_window ? g_links.screen_x_to_window(x) : x; }
int WindowY(int y) { return g_links.screen_y_to_window ? g_links.screen_y_to_window(y) : y; }

void MoveSystemCursor(POINT client) {
  POINT p = client;
  if (ClientToScreen(GetMainWindow(), &p)) SetCursorPos(p.x, p.y);
}

}  // namespace

uint16_t KeyRole(int vk) { return Role(vk); }

// Replaces the whole set, so an entry left null returns to its fallback even if an earlier call
// had filled it.
void SetInputLinks(const TInputLinks& links) { g_links = links; }

int InputMessageHandler(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
      KeyDown(static_cast<int>(wp));
      return 0;
    case WM_KEYUP:
      KeyUp(static_cast<int>(wp));
      return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (wp == static_cast<WPARAM>(VK_MENU) && g_in.grab) {
        SetHandlerResult(1);
        return 1;  // Alt must not open the menu while scripts hold the keys
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Key releases go to the window that has the focus, so a key let go elsewhere would
      // otherwise stay down here. Press times are kept.
      memset(g_in.live_down, 0, sizeof g_in.live_down);
      return 0;
    case WM_MOUSEWHEEL: {
      int delta = GET_WHEEL_DELTA_WPARAM(wp);
      // The wheel has no release message, so only a time is stored. It reads as held for under 15
      // ms, can trigger for under 60 ms, and does not add to press_count.
      if (delta > 0) g_in.live_time[kSlotWheelUp] = FrameTime();
      if (delta < 0) g_in.live_time[kSlotWheelDown] = FrameTime();
      return 0;
    }
    case WM_MOUSEMOVE:
      // Windows ends leave tracking once it has sent WM_MOUSELEAVE, so it is requested again on
      // the first move after mouse_in was cleared.
      if (!g_in.mouse_in) TrackMouseEvent(window, TME_LEAVE);
      g_in.mouse_in = 1;
      g_in.pointer_mode = 1;
      UpdatePosition(lp);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Capture brings the button release here even if the pointer has left the window by then;
      // without it the slot could stay down.
      SetCapture(window);
      ButtonPress(8, kFilterDecide, kSlotDecide);
      // Must follow ButtonPress: for a click outside the presentation area it clears the down flag
      // that ButtonPress has just set.
      UpdatePosition(lp);
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      SetCapture(window);
      ButtonPress(0, kFilterCancel, kSlotCancel);
      UpdatePosition(lp);
      return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      SetCapture(window);
      ButtonPress(-1, kFilterSkip, kSlotSkip);
      UpdatePosition(lp);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      ReleaseCapture();
      g_in.live_down[msg == WM_LBUTTONUP ? kSlotDecide : msg == WM_RBUTTONUP ? kSlotCancel : kSlotSkip] = 0;
      UpdatePosition(lp);
      return 0;
    case WM_PARENTNOTIFY: {
      // A click on a child window (a movie) is a tap: pressed and let go.
      UINT what = LOWORD(wp);
      if (what == WM_LBUTTONDOWN) {
        ButtonPress(8, kFilterDecide, kSlotDecide);
        // The release goes to the child window, so the flag is dropped at once. The press time
        // stays, and TakeInputTrigger can still report the tap.
        g_in.live_down[kSlotDecide] = 0;
      } else if (what == WM_RBUTTONDOWN) {
        ButtonPress(0, kFilterCancel, kSlotCancel);
        g_in.live_down[kSlotCancel] = 0;
      } else if (what == WM_MBUTTONDOWN) {
        ButtonPress(-1, kFilterSkip, kSlotSkip);
        g_in.live_down[kSlotSkip] = 0;
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      g_in.mouse_in = 0;
      return 0;
    default:
      return 0;
  }
}

int IsInputHeld(int slot) {
  if (slot < 0 || slot > 255 || LockInForce()) return 0;
  if (g_in.latched_down[slot]) return 1;
  // Catches a tap that was pressed and released between two latches: its down flag is already 0,
  // but its time is still fresh.
  int32_t t = g_in.latched_time[slot];
  return (t != 0 && Distance(FrameTime(), t) < kHeldWindowMs) ? 1 : 0;
}

int TakeInputTrigger(int slot) {
  if (slot < 0 || slot > 255 || LockInForce()) return 0;
  int32_t t = g_in.latched_time[slot];
  // Clears the live time but reads the latched one, so further calls before the next LatchInput
  // give the same answer while the press is under 60 ms old. After that latch the press is gone.
  g_in.live_time[slot] = 0;
  return (t != 0 && Distance(FrameTime(), t) < kTriggerWindowMs) ? 1 : 0;
}

int GetMouseX() {
  return g_links.window_x_to_screen ? g_links.window_x_to_screen(g_in.latched_pos.x) : g_in.latched_pos.x;
}
int GetMouseY() {
  return g_links.window_y_to_screen ? g_links.window_y_to_screen(g_in.latched_pos.y) : g_in.latched_pos.y;
}

int TakeLastKey() {
  int k = g_in.last_key;
  g_in.last_key = 0;
  return k;
}
void ClearLastKey() { g_in.last_key = 0; }

int IsMouseInWindow() {
  // The flag alone is not enough, since the pointer can be in the window but outside the
  // presentation area; the current cursor position is tested as well.
  if (!g_in.mouse_in) return 0;
  POINT p;
  if (!GetCursorPos(&p)) return 0;
  ScreenToClient(GetMainWindow(), &p);
  return HitTest(p.x, p.y) ? 1 : 0;
}

// The caps mode setting gives Caps Lock one meaning: 0 for skip, 1 for auto. With another value
// both functions return 0.
int IsCapsSkipOn() { return GetEnvCapsMode() == 0 ? g_in.latched_caps : 0; }
int IsCapsAutoOn() { return GetEnvCapsMode() == 1 ? g_in.latched_caps : 0; }
int IsCapsLockOn() { return LockInForce() ? 0 : (GetKeyState(VK_CAPITAL) & 1); }
int IsInputLocked() { return LastSystemCommand() ? 0 : g_in.lock; }
int IsPointerMode() { return g_in.pointer_mode; }
void SetPointerMode(int mode) { g_in.pointer_mode = mode; }
int IsCursorShown() { return g_in.cursor_hidden ? 0 : 1; }
int GetInputPressCount() { return g_in.press_count; }

// Registers the handler on the first call only. Later calls clear keys, times and the grab, but
// leave the lock, the last key, the press count and the mouse position as they were.
void ResetInput() {
  if (!g_in.registered) {
    AddWindowHandler(&InputMessageHandler);
    g_in.registered = 1;
  }
  memset(g_in.live_down, 0, sizeof g_in.live_down);
  memset(g_in.latched_down, 0, sizeof g_in.latched_down);
  memset(g_in.live_time, 0, sizeof g_in.live_time);
  memset(g_in.latched_time, 0, sizeof g_in.latched_time);
  g_in.grab = 0;
  if (g_links.set_joystick_mapping) g_links.set_joystick_mapping(1);
}

void LatchInput() {
  // Under the lock the latched copy is emptied while messages go on updating the live state, so a
  // key still held when the lock ends shows up at the next latch. The latched position is kept.
  if (LockInForce()) {
    memset(g_in.latched_down, 0, sizeof g_in.latched_down);
    memset(g_in.latched_time, 0, sizeof g_in.latched_time);
    g_in.latched_caps = 0;
    return;
  }
  g_in.latched_pos = g_in.cur_pos;
  memcpy(g_in.latched_down, g_in.live_down, sizeof g_in.latched_down);
  memcpy(g_in.latched_time, g_in.live_time, sizeof g_in.latched_time);
  g_in.latched_caps = GetKeyState(VK_CAPITAL) & 1;
}

void LockInput() { g_in.lock = 1; }
void UnlockInput() { g_in.lock = 0; }

void SetCapsLock(int on) {
  // Our own toggle only: the press goes into this program's input, the
  // desktop's Caps Lock stays as the user left it.
  if (IsKeyToggledNow(VK_CAPITAL) == (on != 0)) return;
  // Caps Lock flips on a press, so one full tap changes it. The return above matters because a tap
  // in the wanted state would flip it away again.
  keybd_event(VK_CAPITAL, 0, 0, 0);
  keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP, 0);
}

void SetSpaceKeyRole(int mode) {
  if (mode == 0) g_in.space_role = kSpaceDecide;
  if (mode == 1) g_in.space_role = kSpaceErase;
}

// Arms the filter for up to three presses. It leaves filter_prev alone, so the time is measured
// from the last press FilterRepeatPress saw.
void ArmRepeatFilter(int mask) {
  g_in.filter_mask = mask;
  g_in.filter_count = 3;
}

// Returns 1 for a press to be ignored. Armed, with the last press at 1000, presses at 1200, 1400
// and 1600 are swallowed, the third disarms the filter and 1800 passes. A gap of 350 ms or more,
// or a press of a kind not in the mask, passes and disarms it at once.
int FilterRepeatPress(int mask) {
  int32_t now = FrameTime();
  if ((mask & g_in.filter_mask) && Distance(now, g_in.filter_prev) < kRepeatWindowMs) {
    g_in.filter_prev = now;
    if (--g_in.filter_count <= 0) g_in.filter_mask = 0;
    return 1;
  }
  g_in.filter_prev = now;
  g_in.filter_mask = 0;
  return 0;
}

void TapSkipInput() {
  if (!FilterRepeatPress(kFilterSkip)) {
    // Does by hand what Record does but without setting the down flag, so the tap can trigger yet
    // does not stay held.
    ++g_in.press_count;
    g_in.live_time[kSlotSkip] = FrameTime();
  }
  g_in.live_down[kSlotSkip] = 0;
}

void SetMousePos(int x, int y) {
  // Must come first, because it converts the script's coordinates into the client position that
  // the system cursor is then moved to.
  SetVirtualMousePos(x, y);
  MoveSystemCursor(g_in.cur_pos);
}

void SetVirtualMousePos(int x, int y) {
  // This x is a marker, not a coordinate: it drops the virtual position and returns to the last
  // real one, and y is ignored.
  if (x == -10000) {
    g_in.cur_pos = g_in.latched_pos = g_in.real_pos;
    return;
  }
  g_in.cur_pos = g_in.latched_pos = POINT{WindowX(x), WindowY(y)};
}

void HideMouseCursor() {
  // A second call would store the hidden cursor as the one to restore, so it stops here.
  if (g_in.cursor_hidden) return;
  if (!g_in.no_cursor) g_in.no_cursor = LoadCursorA(nullptr, "NO_CURSOR");
  // Outside the area nothing changes and cursor_hidden stays false, so a later call can still hide
  // the cursor.
  if (!IsMouseInWindow()) return;
  g_in.kept_cursor = SetCursor(g_in.no_cursor);
  g_in.cursor_hidden = true;
}

void ShowMouseCursor() {
  if (!g_in.cursor_hidden) return;
  SetCursor(g_in.kept_cursor);
  g_in.kept_cursor = nullptr;
  g_in.cursor_hidden = false;
}

int SetKeyGrab(int on) {
  int was = g_in.grab;
  g_in.grab = on ? 1 : 0;
  return was;
}

void ResetInputForTest() {
  InitState();
  g_links = TInputLinks{};
}

// --- built-ins ---
namespace {

int32_t BiKeyGetCapslock(const int32_t*) { return GetKeyState(VK_CAPITAL) & 1; }
int32_t BiKeyGetAsync(const int32_t* a) {
  // Clamps to the valid code range, so -5 is read as 0 and 300 as 255.
  int code = a[0] < 0 ? 0 : a[0] > 255 ? 255 : a[0];
  // The top bit of the 16-bit state means the key is down, so the sign-extended answer is negative
  // while it is held.
  return static_cast<int16_t>(GetAsyncKeyState(code));
}
int32_t BiKeyGetCount(const int32_t*) { return g_in.press_count; }
// Answers 1 if this call took the grab and 0 if it was already held.
int32_t BiKeyGrab(const int32_t*) { return SetKeyGrab(1) ? 0 : 1; }
int32_t BiKeyUngrab(const int32_t*) {
  SetKeyGrab(0);
  // Clears flags of keys released during the grab, which KeyUp ignored; without it they would read
  // as still held.
  ResetInput();
  return 0;
}
int32_t BiKeySetCapslock(const int32_t* a) {
  SetCapsLock(a[0] != 0);
  return 0;
}
int32_t BiInputLock(const int32_t*) {
  // Has to be read before locking. The answer is 0 if a lock was already in force and -1 if not,
  // which includes a lock suspended by a system command.
  int was = IsInputLocked();
  LockInput();
  UpdateMenu();
  return was ? 0 : -1;
}
int32_t BiInputUnlock(const int32_t*) {
  UnlockInput();
  UpdateMenu();
  return 0;
}
int32_t BiGetAutoMode(const int32_t*) { return IsCapsAutoOn() ? 1 : AutoMode(); }
int32_t BiMouseGetX(const int32_t*) { return GetMouseX(); }
int32_t BiMouseGetY(const int32_t*) { return GetMouseY(); }
int32_t BiMouseSetPos(const int32_t* a) {
  SetMousePos(a[0], a[1]);
  return 0;
}
int32_t BiMouseSetVirtualPos(const int32_t* a) {
  SetVirtualMousePos(a[0], a[1]);
  return 0;
}
int32_t BiMouseInWindow(const int32_t*) { return IsMouseInWindow(); }
int32_t BiInputGetHeld(const int32_t*) {
  // Builds a bit mask from answers that are 0 or 1: decide and skip held together give 1 + 4 = 5.
  return IsInputHeld(kSlotDecide) + 2 * IsInputHeld(kSlotCancel) + 4 * IsInputHeld(kSlotSkip) +
         8 * IsInputHeld(kSlotWheelUp) + 16 * IsInputHeld(kSlotWheelDown);
}
int32_t BiCursorShow(const int32_t* a) {
  int was = IsCursorShown();
  if (a[0] != 0) {
    ShowMouseCursor();
  } else {
    HideMouseCursor();
  }
  return was;
}
int32_t BiJoyGetUse(const int32_t*) { return ProgramRegReadInt("JoyUse", 0); }
int32_t BiJoySetUse(const int32_t* a) {
  if (g_links.set_joystick_use) {
    g_links.set_joystick_use(a[0]);
  } else {
    SetJoyUse(a[0]);  // the setting, the menu check and the device choice
  }
  return a[0];
}
int32_t BiJoySetMode(const int32_t* a) {
  if (g_links.set_joystick_mapping) g_links.set_joystick_mapping(a[0]);
  return a[0];
}

// The number after the key is how many arguments the handler reads. InputRow passes two, so a
// handler that needs a third also needs a larger array there.
const TInputBuiltin kBuiltins[] = {
    {"key_get_capslock", 0x929a367d, 0, &BiKeyGetCapslock},
    {"key_get_async", 0xd34e9b28, 1, &BiKeyGetAsync},
    {"key_get_count", 0xf65aa4c0, 0, &BiKeyGetCount},
    {"key_grab", 0xd5999d46, 0, &BiKeyGrab},
    {"key_ungrab", 0x05b1a6e8, 0, &BiKeyUngrab},
    {"key_set_capslock", 0x125cfbdb, 1, &BiKeySetCapslock},
    {"input_lock", 0x60085fa4, 0, &BiInputLock},
    {"input_unlock", 0x44bc7555, 0, &BiInputUnlock},
    {"get_auto_mode", 0xc21f8b49, 0, &BiGetAutoMode},
    {"mouse_get_x", 0xefd49bc9, 0, &BiMouseGetX},
    {"mouse_get_y", 0x72db7abf, 0, &BiMouseGetY},
    {"mouse_set_pos", 0xd4590bd3, 2, &BiMouseSetPos},
    {"mouse_set_virtual_pos", 0xb84c9953, 2, &BiMouseSetVirtualPos},
    {"mouse_in_window", 0x3670b283, 0, &BiMouseInWindow},
    {"input_get_held", 0x2075c300, 0, &BiInputGetHeld},
    {"cursor_show", 0xab13be44, 1, &BiCursorShow},
    {"joy_get_use", 0xb1681699, 0, &BiJoyGetUse},
    {"joy_set_use", 0xf9d94e91, 1, &BiJoySetUse},
    {"joy_set_mode", 0xca30043a, 1, &BiJoySetMode},
};

}  // namespace

// Gives the full table, including the six rows that InputBuiltinTable leaves to the dispatcher.
// count may be null.
const TInputBuiltin* InputBuiltins(int* count) {
  if (count) *count = static_cast<int>(sizeof kBuiltins / sizeof kBuiltins[0]);
  return kBuiltins;
}

namespace {

// The dispatcher's calling convention: argument 1 is the first; an Int row's
// answer is pushed by the dispatcher.
template <size_t I>
int InputRow(TArgs& a) {
  int32_t args[2] = {a.Int(1), a.Int(2)};
  return kBuiltins[I].handler(args);
}

// The dispatcher's own rows answer these keys, reaching input through its
// hooks (start-up links them): get_auto_mode, mouse_in_window, input_lock,
// input_unlock, mouse_set_pos, mouse_set_virtual_pos.
constexpr uint32_t kDispatcherKeys[] = {0xc21f8b49, 0x3670b283, 0x60085fa4, 0x44bc7555, 0xd4590bd3, 0xb84c9953};

bool KeptByDispatcher(uint32_t key) {
  for (uint32_t k : kDispatcherKeys)
    if (k == key) return true;
  return false;
}

// Goes through the table in order and leaves out the keys the dispatcher answers itself: 19
// entries less 6 give 13 rows.
template <size_t... I>
std::vector<TBuiltinDef> MakeRows(std::index_sequence<I...>) {
  std::vector<TBuiltinDef> rows;
  ((KeptByDispatcher(kBuiltins[I].key) ? void()
                                        : rows.push_back(TBuiltinDef{kBuiltins[I].name, kBuiltins[I].key,
                                                                     TBuiltinKind::Int, &InputRow<I>})),
   ...);
  return rows;
}

const std::vector<TBuiltinDef>& Rows() {
  // Built on the first call and kept for the rest of the run, because InputBuiltinTable hands out
  // a pointer into this vector; a local one would leave it dangling.
  static const std::vector<TBuiltinDef> rows =
      MakeRows(std::make_index_sequence<sizeof kBuiltins / sizeof kBuiltins[0]>());
  return rows;
}

}  // namespace

TBuiltinTable InputBuiltinTable() { return TBuiltinTable{"input", Rows().data(), Rows().size()}; }

