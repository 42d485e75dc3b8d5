// Internal to platform/: the two presenter backends behind presenter.h.
#pragma once
#include "platform/presenter.h"

// The calls one backend offers. kSdlPresenter fills the table by position, so a field moved or
// added here must be matched there. The callers in presenter.cpp have already turned away null
// contexts and empty sizes.
struct TPresenterOps {
  TPresentDc* (*begin)(HWND window);
  void (*update)(TPresentDc* dc, const TPresentImage& image, const TPresentRect* rects, int count, bool full);
  void (*draw)(TPresentDc* dc, int32_t x, int32_t y, int32_t w, int32_t h);
  void (*fill)(TPresentDc* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);
  void (*overlay)(TPresentDc* dc, const TPresentImage& image, bool changed, int32_t x, int32_t y, int32_t w,
                  int32_t h);
  void (*end)(TPresentDc* dc);
  void (*strip)(TPresentDc* dc, const TPresentImage& image, int32_t x, int32_t y);
  void (*release)(HWND window);
  void (*setCapture)(HWND window, bool on);
  bool (*readFrame)(HWND window, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
};

// The accelerated surface of the SDL backend (platform/sdl/sdl_presenter.cpp).
bool SdlSurfaceCreate(HWND window, int32_t width, int32_t height);
void SdlSurfaceRelease(HWND window);
bool SdlSurfaceExists(HWND window);
bool SdlSurfaceBackSize(HWND window, int32_t* width, int32_t* height);
bool SdlSurfaceUpload(HWND window, const TPresentImage& image, const TPresentRect* rects, int count);
// A lost device is answered before anything is drawn: `over` is not called, and the report is
// cleared, so the next call tries to draw again.
TSurfaceShown SdlSurfacePresent(HWND window, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bottom,
                                void (*over)(TPresentDc*));
void SdlSetVSync(HWND window, bool on);
void SdlInjectDeviceLoss(HWND window);

// Every backend's paint context starts with this.
struct TPresentDc {
  const TPresenterOps* ops;
  HWND window;
};

extern const TPresenterOps kSdlPresenter;
extern const TPresenterOps kHeadlessPresenter;

// A rectangle clipped to w x h; false when nothing remains.
inline bool PresenterClip(const TPresentRect& r, int32_t w, int32_t h, TPresentRect* out) {
  // The edges are computed in 64 bits because x + w can exceed int32_t. For example, x = -5 and w
  // = 20 in an image 10 wide give 0 and 15, cut to 10, so the result is x = 0, w = 10.
  int64_t x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
  int64_t x1 = static_cast<int64_t>(r.x) + r.w, y1 = static_cast<int64_t>(r.y) + r.h;
  if (x1 > w) x1 = w;
  if (y1 > h) y1 = h;
  // Also catches a negative w or h, whose far edge lies before the near one; `out` is left
  // untouched.
  if (x1 <= x0 || y1 <= y0) return false;
  *out = TPresentRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                      static_cast<int32_t>(y1 - y0)};
  return true;
}
