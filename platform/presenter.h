// Putting a picture into a window. The presenter keeps its own copy of the
// image it shows (a streaming texture with SDL, a pixel buffer headless),
// brought up to date rectangle by rectangle; every paint redraws the whole
// frame from that copy on black, so bars come from the clear. Presenting
// waits for vertical sync only when PresenterSetVSync asks it to.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win32.h"

// 32-bit pixels, bytes B, G, R, x (x is ignored), rows top first.
struct TPresentImage {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t stride;
};

struct TPresentRect {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
};

// One paint of one window, from PresenterBeginPaint to PresenterEndPaint.
struct TPresentDc;

// Starts a frame: null when the window cannot be painted (no renderer).
TPresentDc* PresenterBeginPaint(HWND window);
// The window a frame is painted into.
HWND PresenterWindow(const TPresentDc* dc);
// Brings the presenter's copy up to date: the whole image when `full` or when
// its size differs from the copy's, else only the listed rectangles (clipped
// to the image).
void PresenterUpdateImage(TPresentDc* dc, const TPresentImage& image, const TPresentRect* rects, int count,
                          bool full);
// Draws the copy with its top-left corner at (x, y), stretched to w x h.
void PresenterDrawImage(TPresentDc* dc, int32_t x, int32_t y, int32_t w, int32_t h);
// Draws a second image over the picture, stretched to the window rectangle
// (x, y, w, h): the movie window. The presenter keeps its own copy of it,
// taken again when `changed` says the image differs from the one given last
// time (or its size does); drawn each paint until no longer asked for.
void PresenterDrawOverlay(TPresentDc* dc, const TPresentImage& image, bool changed, int32_t x, int32_t y, int32_t w,
                          int32_t h);
// Fills the window rectangle [left, right) x [top, bottom) with 0x00BBGGRR.
void PresenterFillRect(TPresentDc* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       uint32_t colour);
// Draws a second, small picture 1:1 with its top-left corner at (x, y) over
// what this paint drew (a strip of the window, as the development status
// bar); it is kept apart from the picture's copy.
void PresenterDrawStrip(TPresentDc* dc, const TPresentImage& image, int32_t x, int32_t y);
// Shows the frame.
void PresenterEndPaint(TPresentDc* dc);

// Drops what the presenter holds for a window (its texture or buffer); call
// it before the window itself goes.
void PresenterRelease(HWND window);

// Keep a copy of every frame shown in `window` for PresenterReadFrame (the
// headless presenter always keeps one).
void PresenterSetCapture(HWND window, bool on);
// The last frame shown in `window`, 0x00RRGGBB per pixel, rows top first;
// false when there is none.
bool PresenterReadFrame(HWND window, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);

// --- the accelerated surface --------------------------------------------------
// A copy of the picture at its own size, held by the window's renderer and
// stretched by it with linear filtering when shown. Only the SDL backend has
// one; the headless backend answers that none can be made.
//
// Made (or made again, cleared, at a new size); false when the renderer
// cannot hold it.
bool PresenterSurfaceCreate(HWND window, int32_t width, int32_t height);
void PresenterSurfaceRelease(HWND window);
bool PresenterSurfaceExists(HWND window);
// The size of the client area the renderer draws into.
bool PresenterSurfaceBackSize(HWND window, int32_t* width, int32_t* height);
// Copies the rectangles of the image (its size is the surface's) into the
// surface, each by itself; false when a copy failed.
bool PresenterSurfaceUpload(HWND window, const TPresentImage& image, const TPresentRect* rects, int count);
enum class TSurfaceShown { Shown, DeviceLost, Failed };
// One frame: black, the surface stretched onto (x, y, w, h) of the client
// area, nothing drawn below row `bottom`, then what `over` draws (the movie
// window; null for nothing), shown.
TSurfaceShown PresenterSurfacePresent(HWND window, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bottom,
                                      void (*over)(TPresentDc* dc) = nullptr);
// Whether showing a frame waits for the display's vertical sync.
void PresenterSetVSync(HWND window, bool on);
// Tests: the next present of the window reports the device lost.
void PresenterInjectDeviceLoss(HWND window);

// Headless: the size of a window's frame; until set, the window's client
// size (800 x 600 for a handle that is no window).
void HeadlessPresenterSetSize(HWND window, int32_t width, int32_t height);
// Headless: the pixels copied into the window's image copy so far.
int64_t HeadlessPresenterUploadedPixels(HWND window);
