#include "shell/mouse_callbacks.h"

#include <algorithm>

#include "files/env.h"
#include "files/input_slots.h"
#include "graphics/screen.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/click_regions.h"
#include "shell/input.h"
#include "shell/main_window.h"
#include "vm/dispatch.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

constexpr int32_t kDragDistance = 8;        // pixels a press may move and still click
constexpr int32_t kClickDecideMs = 250;     // a press held longer drags
constexpr int kMaxCallsPerPoll = 16;

struct TMouseState {
  int count = 0;  // mouse_begin calls not yet ended
  uint32_t per_poll = 0, moved = 0, wheel = 0;
  uint32_t buttons[2][kMouseButtonCallbacks] = {};
  TMouseRecord cur{};
  TMouseRecord prev{};
};
TMouseState g_mouse;

// The callbacks of one poll, scheduled together so that they run in the
// order the poll found them: each one scheduled goes on top of the one
// before, so the last scheduled runs first.
struct TCallBatch {
  struct TCall {
    uint32_t key;
    int n;
    int32_t ints[4];
  } calls[kMaxCallsPerPoll];
  int count = 0;

  void Add(uint32_t key, int n, int32_t a, int32_t b, int32_t c = 0, int32_t d = 0) {
    if (key == 0 || count == kMaxCallsPerPoll) return;
    calls[count++] = TCall{key, n, {a, b, c, d}};
  }
  void Schedule() {
    for (int i = count - 1; i >= 0; --i) CallScriptWithInts(calls[i].key, calls[i].n, calls[i].ints);
  }
};

int32_t Distance(int32_t a, int32_t b) {
  int64_t d = int64_t{a} - b;
  return static_cast<int32_t>(d < 0 ? -d : d);
}

// The pointer is kept on the game picture while a button is down.
void CaptureAndClip(HWND window) {
  SetCapture(window);
  POINT a{ScreenXToWindow(0), ScreenYToWindow(0)};
  POINT b{ScreenXToWindow(GetEnvClientWidth() - 1), ScreenYToWindow(GetEnvClientHeight() - 1)};
  ClientToScreen(window, &a);
  ClientToScreen(window, &b);
  RECT r{a.x, a.y, b.x, b.y};
  ClipCursor(&r);
}

void Free() {
  ReleaseCapture();
  ClipCursor(nullptr);
}

void Press(HWND window, int b, bool double_click, LPARAM lp) {
  TMouseRecord& m = g_mouse.cur;
  CaptureAndClip(window);
  m.held[b] = 1;
  m.press_x[b] = WindowXToScreen(GET_X_LPARAM(lp));
  m.press_y[b] = WindowYToScreen(GET_Y_LPARAM(lp));
  uint32_t now = timeGetTime();
  if (double_click) {
    m.double_click[b] = now;
    m.mode[b] = 1;
  } else {
    m.press_time[b] = m.pending_click[b] = m.click_check[b] = now;
    m.mode[b] = 0;
  }
  if (m.held[0] && m.held[1]) {
    // The second button cancels a drag of the first.
    ReleaseCapture();
    m.drag_cancelled = 1;
    m.held[0] = m.held[1] = 0;
  }
}

void PollButton(int b, int32_t x, int32_t y, uint32_t now, TCallBatch* batch) {
  TMouseRecord& m = g_mouse.cur;
  const uint32_t* cb = g_mouse.buttons[b];
  if (m.held[b] && !g_mouse.prev.held[b]) batch->Add(cb[kMouseHeld], 2, x, y);
  if (m.double_click[b]) {
    batch->Add(cb[kMouseDoubleClick], 2, x, y);
    m.press_time[b] = m.double_click[b] = m.click_check[b] = 0;
  } else if (m.click_check[b]) {
    int32_t moved = std::max(Distance(m.press_x[b], x), Distance(m.press_y[b], y));
    if (moved > kDragDistance || ClockDiff(now, m.click_check[b]) > kClickDecideMs) {
      if (m.held[b]) {
        m.mode[b] = 2;
      } else {
        batch->Add(cb[kMouseClick], 2, m.press_x[b], m.press_y[b]);
      }
      m.click_check[b] = 0;
    }
  }
  if (m.mode[b] == 2) {
    if (g_mouse.prev.mode[b] != 2) {
      batch->Add(cb[kMouseDragStart], 2, m.press_x[b], m.press_y[b]);
    } else {
      batch->Add(cb[kMouseDragMove], 2, x, y);
    }
  }
  if (m.drag_end[b]) {
    batch->Add(cb[kMouseDragEnd], 2, x, y);
    m.press_time[b] = m.drag_end[b] = 0;
    m.mode[b] = 0;
  }
}

void ReleaseCheck(int b, uint32_t now) {
  TMouseRecord& m = g_mouse.cur;
  if (!m.released[b]) return;
  Free();
  if (!m.held[b]) {
    // Nothing is held to let go (a cancelled drag cleared it): the release
    // is spent, so that the next press is not taken for a release at once.
    m.released[b] = 0;
    return;
  }
  m.held[b] = m.released[b] = 0;
  if (m.mode[b] == 1) {
    // No click after a double click.
    m.click_check[b] = m.pending_click[b] = 0;
  } else if (m.mode[b] == 2) {
    m.drag_end[b] = now;
    m.mode[b] = 0;
  }
}

void SetButton(int b, TArgs& a) {
  for (int i = 0; i < kMouseButtonCallbacks; ++i) g_mouse.buttons[b][i] = static_cast<uint32_t>(a.Int(i + 1));
}

}  // namespace

int MouseMessageHandler(HWND window, UINT msg, WPARAM, LPARAM lp) {
  switch (msg) {
    case WM_SETCURSOR:
      if (IsCursorShown()) return 0;
      SetCursor(LoadCursorA(nullptr, "NO_CURSOR"));
      SetHandlerResult(1);
      return 1;
    case WM_LBUTTONDOWN: Press(window, 0, false, lp); return 0;
    case WM_LBUTTONDBLCLK: Press(window, 0, true, lp); return 0;
    case WM_RBUTTONDOWN: Press(window, 1, false, lp); return 0;
    case WM_RBUTTONDBLCLK: Press(window, 1, true, lp); return 0;
    case WM_LBUTTONUP: g_mouse.cur.released[0] = 1; return 0;
    case WM_RBUTTONUP: g_mouse.cur.released[1] = 1; return 0;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: CaptureAndClip(window); return 0;
    case WM_MBUTTONUP: Free(); return 0;
    default: return 0;
  }
}

int BiMouseBegin(TArgs& a) {
  g_mouse.per_poll = static_cast<uint32_t>(a.Int(1));
  g_mouse.moved = static_cast<uint32_t>(a.Int(2));
  g_mouse.wheel = static_cast<uint32_t>(a.Int(3));
  g_mouse.cur = g_mouse.prev = TMouseRecord{};
  g_mouse.cur.x = GetMouseX();
  g_mouse.cur.y = GetMouseY();
  // The first poll always reports a move.
  g_mouse.prev.x = g_mouse.cur.x - 999;
  g_mouse.prev.y = g_mouse.cur.y - 999;
  if (g_mouse.count++ == 0) AddWindowHandler(&MouseMessageHandler);
  return 0;
}

int BiMouseEnd(TArgs&) {
  // An end without a begin leaves the count at 0, so the next begin still
  // puts the handler in the chain.
  if (g_mouse.count > 0 && --g_mouse.count == 0) RemoveWindowHandler(&MouseMessageHandler);
  Free();
  return 0;
}

int BiMouseSetLeft(TArgs& a) {
  SetButton(0, a);
  return 0;
}

int BiMouseSetRight(TArgs& a) {
  SetButton(1, a);
  return 0;
}

int BiMouseNothing(TArgs&) { return 0; }

int BiMousePoll(TArgs& a) {
  PushInt(0);
  PopArguments(a.base, g_cur_frame->count, a.discard);
  TMouseRecord& m = g_mouse.cur;
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(GetMainWindow(), &p);
  m.x = WindowXToScreen(p.x);
  m.y = WindowYToScreen(p.y);
  uint32_t now = timeGetTime();
  TCallBatch batch;
  if (g_mouse.wheel != 0) {
    int bits = 0;
    if (TakeInputTrigger(kSlotWheelUp)) bits |= 1;
    if (TakeInputTrigger(kSlotWheelDown)) bits |= 2;
    if (TakeInputTrigger(kSlotErase)) bits |= 4;
    if (bits != 0) batch.Add(g_mouse.wheel, 3, m.x, m.y, bits);
  }
  if (m.drag_cancelled) {
    for (int b = 0; b < 2; ++b) {
      if (g_mouse.prev.mode[b] == 2)
        batch.Add(g_mouse.buttons[b][kMouseDragCancelled], 2, g_mouse.prev.press_x[b], g_mouse.prev.press_y[b]);
    }
    g_mouse.cur = g_mouse.prev = TMouseRecord{};
    // The releases that would free the pointer may have come already and
    // are gone with the records: the pointer is let go here.
    Free();
  } else {
    PollButton(0, m.x, m.y, now, &batch);
    PollButton(1, m.x, m.y, now, &batch);
  }
  if (m.x != g_mouse.prev.x || m.y != g_mouse.prev.y) batch.Add(g_mouse.moved, 4, m.x, m.y, m.held[0], m.held[1]);
  batch.Add(g_mouse.per_poll, 4, m.x, m.y, m.held[0], m.held[1]);
  g_mouse.prev = m;
  ReleaseCheck(0, now);
  ReleaseCheck(1, now);
  batch.Schedule();
  return 0;
}

const TMouseRecord& MouseCurrentRecord() { return g_mouse.cur; }
int MouseBeginCount() { return g_mouse.count; }

void ResetMouseCallbacksForTest() {
  if (g_mouse.count > 0) RemoveWindowHandler(&MouseMessageHandler);
  g_mouse = TMouseState{};
}
