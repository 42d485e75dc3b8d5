// The graphics built-ins (copies, blends, fills, effects and single pixels
// on pages) and the display built-ins (game screen size, view rectangle,
// zoom, scroll offset, full-screen size queries). Their table,
// kGraphicsBuiltins, is one of the dispatcher's families
// (vm/builtin_tables.cpp).
//
// View scales. The display built-ins speak of scales in thousandths (1000 is
// 1:1) and pass -1 for "whatever fits"; the presentation takes plain
// factors. ViewScaleFactor is the one place that turns the first into the
// second: a positive value is thousandths, anything else fits the screen
// page into the presented size on that axis. The x and y the view built-ins
// give are the picture's top-left corner in the window (the centring
// offset), applied after the view is set.
#pragma once
#include <cstdint>

double ViewScaleFactor(double thousandths, int32_t presented, int32_t pageSide);

// The centred zoom of grp_zoom: e thousandths of the W x H game screen are
// shown W x H large, the middle of the picture in the middle of the window.
struct TZoomView {
  int32_t e;                  // the factor in thousandths, made even
  int32_t centreX, centreY;   // the picture's top-left corner in the window
  int32_t presentW, presentH;
};
TZoomView ZoomView(float factor, int32_t W, int32_t H);

// What the display built-ins ask of the screen-mode layer and the window.
// Unset, change_screen_size changes only the view, and the full-screen size
// queries answer the size they are given.
struct TGraphicsBuiltinLinks {
  // The new game screen size; `reg` 1 in development mode.
  void (*set_game_screen_size)(int w, int h, int reg) = nullptr;
  // Lets the window's size rules fit the window to the game screen size.
  void (*refit_main_window)() = nullptr;
  int (*pick_full_screen_width)(int w, int h) = nullptr;
  int (*pick_full_screen_height)(int w, int h) = nullptr;
};
void SetGraphicsBuiltinLinks(const TGraphicsBuiltinLinks& links);

// The view rectangle change_view_rect remembered (all 0 at start), for
// change_screen_size and tests; the reset puts it back to 0 (tests).
struct TViewRect {
  int32_t x, y, w, h;
};
TViewRect GraphicsViewRect();
void GraphicsResetForTests();
