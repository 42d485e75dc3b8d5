// Presentation of the screen page in the main window: the presented size,
// scale, centring and scroll offsets, the mapping between window and game
// coordinates, the grid of dirty cells, the rescaled copy for a picture not
// shown 1:1, and painting with black bars around the picture.
#pragma once
#include <cstdint>

#include "graphics/page.h"
#include "platform/presenter.h"
#include "platform/win32.h"

struct TPresentDc;

// The largest presented side and the largest back-buffer side accepted; a
// larger request is refused like a size of 0.
constexpr int32_t kScreenMaxPresentSide = 16384;

// The screen page (none: null). The first call adds ScreenPaintHandler to the
// main window's handler chain. A page of the size already shown changes only
// the page; otherwise geometry goes back to 1:1 at the page's size.
void SetScreenPage(TPage* page);
TPage* GetScreenPage();

// Marks a rectangle of the screen page (null: all of it) to be presented
// again and invalidates the matching part of the window.
void ScreenInvalidateRect(const TPageRect* rect);

// Nothing when a presented side is 0 or less or beyond kScreenMaxPresentSide,
// or a scale is not a positive finite number. Otherwise the scaled page is
// replaced (made only for a scale other than 1 x 1), and the centring offset
// becomes 0. backW and backH are the back-buffer size of a presenter that
// keeps one.
void ScreenSetPresentSize(int32_t backW, int32_t backH, int32_t presW, int32_t presH, double sx, double sy);
void ScreenSetCenterOffset(int32_t x, int32_t y);
void ScreenSetHalfScale(int32_t flag);
void ScreenSetScroll(int32_t x, int32_t y);
// The scroll offset back to 0, 0 (the engine reset).
void ScreenScrollReset();
// Nothing without a screen page or with sizes or scales ScreenSetPresentSize
// refuses.
void ScreenSetView(int32_t centreX, int32_t centreY, int32_t presW, int32_t presH, double sx, double sy);
// Zeroes every byte of the screen page.
void ScreenClear();

int ScreenXToWindow(int x);
int ScreenYToWindow(int y);
int WindowXToScreen(int x);
int WindowYToScreen(int y);
// 1 when a window client point lies on the picture or its margins.
int ScreenHitTest(int x, int y);
// The part of the screen page inside the window.
void ScreenVisibleRect(TPageRect* out);

// The presentation's handler in the main window's chain (WM_SETFOCUS,
// WM_PAINT); answers 0 for every message. The first SetScreenPage adds it.
int ScreenPaintHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The steps of painting: rescale the dirty cells into the scaled page, draw
// the picture, fill the bars around the picture whose top-left is (x, y).
void ScreenRescaleCells();
void ScreenDraw(TPresentDc* dc);
void ScreenFillBars(TPresentDc* dc, int32_t x, int32_t y);

// The geometry as it stands, for the window layer and tests.
struct TScreenGeometry {
  int32_t presentW, presentH;
  double scaleX, scaleY;
  int32_t centreX, centreY;
  int32_t scrollX, scrollY;
  int32_t halfScale;
  bool hasScaledPage;
};
TScreenGeometry ScreenGetGeometry();
// Whether a cell of the 10 x 17 dirty grid is marked (rows 0..9, columns 0..16).
bool ScreenCellDirty(int row, int column);

// Run first on every paint so that a movie window's rectangle is not painted
// over (the movie player's ValidateMovieRect).
void ScreenSetMovieHook(void (*hook)(HWND window));
// A strip drawn last at the bottom of the client area (the development
// status bar): the hook answers its picture for the client width, or false.
void ScreenSetStripHook(bool (*hook)(int32_t client_width, TPresentImage* out));
// Run last on every paint, before the frame is shown: the movie window drawn
// over the picture (the movie player's DrawMovieWindow).
void ScreenSetMovieOverlay(void (*draw)(TPresentDc* dc));
