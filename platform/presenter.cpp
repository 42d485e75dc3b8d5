/*
 * Sends each presenter call to the SDL or headless backend, or drops it when its arguments would
 * draw nothing. A frame looks up its backend once, in PresenterBeginPaint; the later calls go
 * through the table stored in the TPresentDc and accept the null of a failed begin, so a caller
 * may run the whole sequence regardless. The accelerated surface calls skip the table and go
 * straight to the SDL functions.
 */
#include "platform/presenter.h"

#include "platform/backend.h"
#include "platform/presenter_backend.h"

namespace {
const TPresenterOps& Ops() {
  return PlatformBackend() == TBackend::Sdl ? kSdlPresenter : kHeadlessPresenter;
}
}  // namespace

TPresentDc* PresenterBeginPaint(HWND window) { return Ops().begin(window); }

HWND PresenterWindow(const TPresentDc* dc) { return dc ? dc->window : nullptr; }

void PresenterUpdateImage(TPresentDc* dc, const TPresentImage& image, const TPresentRect* rects, int count,
                          bool full) {
  // The SDL backend makes a texture of this size and reads the pixels unchecked, so an empty image
  // must stop here; the earlier copy then stays as it was.
  if (dc && image.pixels && image.width > 0 && image.height > 0) dc->ops->update(dc, image, rects, count, full);
}

void PresenterDrawImage(TPresentDc* dc, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (dc && w > 0 && h > 0) dc->ops->draw(dc, x, y, w, h);
}

void PresenterDrawOverlay(TPresentDc* dc, const TPresentImage& image, bool changed, int32_t x, int32_t y, int32_t w,
                          int32_t h) {
  if (dc && image.pixels && image.width > 0 && image.height > 0 && w > 0 && h > 0)
    dc->ops->overlay(dc, image, changed, x, y, w, h);
}

void PresenterFillRect(TPresentDc* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
  // Right and bottom are exclusive: left 10 with right 10 is empty.
  if (dc && right > left && bottom > top) dc->ops->fill(dc, left, top, right, bottom, colour);
}

void PresenterDrawStrip(TPresentDc* dc, const TPresentImage& image, int32_t x, int32_t y) {
  if (dc && image.pixels && image.width > 0 && image.height > 0) dc->ops->strip(dc, image, x, y);
}

void PresenterEndPaint(TPresentDc* dc) {
  // The SDL backend frees the context here, so a frame is ended once and its context not used
  // afterwards.
  if (dc) dc->ops->end(dc);
}

// Both backends are told, whichever is current, so each release must accept a window it holds
// nothing for.
void PresenterRelease(HWND window) {
  kSdlPresenter.release(window);
  kHeadlessPresenter.release(window);
}

void PresenterSetCapture(HWND window, bool on) { Ops().setCapture(window, on); }

bool PresenterReadFrame(HWND window, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  return Ops().readFrame(window, pixels, width, height);
}

bool PresenterSurfaceCreate(HWND window, int32_t width, int32_t height) {
  // A refusal here comes before the old surface is dropped, so an existing one survives a bad
  // size.
  if (PlatformBackend() != TBackend::Sdl || width <= 0 || height <= 0) return false;
  return SdlSurfaceCreate(window, width, height);
}

void PresenterSurfaceRelease(HWND window) { SdlSurfaceRelease(window); }

bool PresenterSurfaceExists(HWND window) { return PlatformBackend() == TBackend::Sdl && SdlSurfaceExists(window); }

bool PresenterSurfaceBackSize(HWND window, int32_t* width, int32_t* height) {
  return PlatformBackend() == TBackend::Sdl && SdlSurfaceBackSize(window, width, height);
}

bool PresenterSurfaceUpload(HWND window, const TPresentImage& image, const TPresentRect* rects, int count) {
  // With a count of 0 the SDL function copies nothing and still answers true, provided the surface
  // exists.
  if (PlatformBackend() != TBackend::Sdl || !image.pixels) return false;
  return SdlSurfaceUpload(window, image, rects, count);
}

TSurfaceShown PresenterSurfacePresent(HWND window, int32_t x, int32_t y, int32_t w, int32_t h, int32_t bottom,
                                      void (*over)(TPresentDc*)) {
  if (PlatformBackend() != TBackend::Sdl) return TSurfaceShown::Failed;
  return SdlSurfacePresent(window, x, y, w, h, bottom, over);
}

void PresenterSetVSync(HWND window, bool on) {
  if (PlatformBackend() == TBackend::Sdl) SdlSetVSync(window, on);
}

void PresenterInjectDeviceLoss(HWND window) { SdlInjectDeviceLoss(window); }
