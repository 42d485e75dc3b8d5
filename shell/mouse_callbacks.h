// Mouse callbacks: after mouse_begin, mouse_poll reports every frame the
// pointer position and, per button, press, click, double click, hold and
// drags to script functions. MouseMessageHandler, in the window's chain while
// mouse_begin calls outnumber mouse_end calls, records the presses as they
// arrive.
#pragma once
#include <cstdint>

#include "platform/win32.h"

struct TArgs;

// One button's record half: the left button is [0], the right [1].
struct TMouseRecord {
  int32_t x, y;  // game coordinates
  int32_t held[2];
  int32_t released[2];
  int32_t press_x[2];
  int32_t press_y[2];
  uint32_t press_time[2];
  uint32_t pending_click[2];
  uint32_t click_check[2];
  uint32_t double_click[2];
  uint32_t drag_end[2];
  int32_t mode[2];  // 0 none, 1 double-click press, 2 dragging
  int32_t drag_cancelled;
};

// The callbacks of a button, in the order of mouse_set_left's arguments.
enum : int {
  kMouseHeld = 0,
  kMouseClick,
  kMouseDoubleClick,
  kMouseDragStart,
  kMouseDragMove,
  kMouseDragEnd,
  kMouseDragCancelled,
  kMouseButtonCallbacks,
};

int MouseMessageHandler(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// The mouse built-ins' handlers (the click-region table lists them).
int BiMouseBegin(TArgs& a);
int BiMouseEnd(TArgs& a);
int BiMouseSetLeft(TArgs& a);
int BiMouseSetRight(TArgs& a);
int BiMousePoll(TArgs& a);
int BiMouseNothing(TArgs& a);

// Test support.
const TMouseRecord& MouseCurrentRecord();
int MouseBeginCount();
void ResetMouseCallbacksForTest();
