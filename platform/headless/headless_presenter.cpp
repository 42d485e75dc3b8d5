// The memory presenter of the tests: the window's "texture" is a pixel buffer
// updated rectangle by rectangle, and each paint composes the frame from it
// the way the SDL presenter does (black, the image stretched nearest, fills).
#include <cstddef>
#include <cstring>
#include <map>

#include "platform/presenter_backend.h"
#include "platform/window_backend.h"

namespace {

// What is kept for a window between paints. The two image copies last from one paint to the next,
// as textures would, while the frame is started again by each Begin.
struct TMemoryWindow {
  bool sized = false;  // a size set for the window, else its client size
  int32_t width = 800, height = 600;
  std::vector<uint8_t> copy;  // B, G, R, x
  int32_t copyW = 0, copyH = 0;
  std::vector<uint8_t> overlay;  // the movie window's image, B, G, R, x
  int32_t overlayW = 0, overlayH = 0;
  std::vector<uint32_t> frame;  // 0x00RRGGBB
  int32_t frameW = 0, frameH = 0;
  bool shown = false;
  int64_t uploaded = 0;
};

// A map, because an open dc holds a pointer to its window's entry: adding other windows does not
// move it. Erasing the entry does end it, so a window must not be released between its Begin and
// End.
std::map<HWND, TMemoryWindow>& Windows() {
  static std::map<HWND, TMemoryWindow> windows;
  return windows;
}

struct TMemoryDc {
  // Must stay the first member: StateOf and End cast the base pointer back to the whole struct.
  TPresentDc base;
  TMemoryWindow* state;
};

TMemoryWindow& StateOf(TPresentDc* dc) { return *reinterpret_cast<TMemoryDc*>(dc)->state; }

// Picks the frame's size: one set by HeadlessPresenterSetSize wins, then a client area that is not
// empty, then the default 800 by 600. The frame starts black, and the dc is owned by the paint
// until End deletes it.
TPresentDc* Begin(HWND window) {
  TMemoryWindow& w = Windows()[window];
  w.frameW = w.width;
  w.frameH = w.height;
  TWindowLook look;
  if (!w.sized && WindowLookOf(window, &look) && look.client.right > look.client.left &&
      look.client.bottom > look.client.top) {
    w.frameW = look.client.right - look.client.left;
    w.frameH = look.client.bottom - look.client.top;
  }
  w.frame.assign(static_cast<size_t>(w.frameW) * w.frameH, 0);
  return &(new TMemoryDc{{&kHeadlessPresenter, window}, &w})->base;
}

// The rectangle must already lie inside the image, and it lands at the same place in the copy. The
// source steps by its stride while the copy's rows are packed: with copyW 100, pixel (3, 2) is at
// byte (2 * 100 + 3) * 4 = 812.
void CopyRect(TMemoryWindow& w, const TPresentImage& image, const TPresentRect& r) {
  for (int32_t y = 0; y < r.h; ++y) {
    memcpy(&w.copy[(static_cast<size_t>(r.y + y) * w.copyW + r.x) * 4],
           image.pixels + static_cast<ptrdiff_t>(r.y + y) * image.stride + 4 * r.x, 4 * static_cast<size_t>(r.w));
  }
  // Counts pixels, not bytes, and counts overlapping rectangles each time, so tests can tell a
  // partial update from a full one.
  w.uploaded += static_cast<int64_t>(r.w) * r.h;
}

void Update(TPresentDc* dc, const TPresentImage& image, const TPresentRect* rects, int count, bool full) {
  TMemoryWindow& w = StateOf(dc);
  // A new image size makes the old copy useless, so the whole image is taken whatever rectangles
  // were given.
  if (w.copyW != image.width || w.copyH != image.height) {
    w.copyW = image.width;
    w.copyH = image.height;
    w.copy.assign(static_cast<size_t>(w.copyW) * w.copyH * 4, 0);
    full = true;
  }
  if (full) {
    CopyRect(w, image, TPresentRect{0, 0, image.width, image.height});
    return;
  }
  for (int i = 0; i < count; ++i) {
    TPresentRect r;
    if (PresenterClip(rects[i], image.width, image.height, &r)) CopyRect(w, image, r);
  }
}

// Stretches a copy (nearest pixel) over the frame rectangle (x, y, dw, dh).
void StretchInto(TMemoryWindow& w, const std::vector<uint8_t>& copy, int32_t copyW, int32_t copyH, int32_t x,
                 int32_t y, int32_t dw, int32_t dh) {
  if (copyW <= 0 || copyH <= 0) return;
  TPresentRect r;
  if (!PresenterClip(TPresentRect{x, y, dw, dh}, w.frameW, w.frameH, &r)) return;
  // The source column of every frame column, worked out once per draw.
  std::vector<int32_t> columns(static_cast<size_t>(r.w));
  // Measured from the unclipped x, so a picture partly off the frame keeps its scale: 2 source
  // columns over 4 frame columns give 0, 0, 1, 1, and with x = -2 the first visible column reads
  // source column 1. The product is 64-bit so that large sizes do not overflow.
  for (int32_t i = 0; i < r.w; ++i) columns[i] = static_cast<int32_t>((static_cast<int64_t>(r.x + i) - x) * copyW / dw);
  for (int32_t fy = r.y; fy < r.y + r.h; ++fy) {
    const int64_t sy = (static_cast<int64_t>(fy) - y) * copyH / dh;
    const uint8_t* row = &copy[static_cast<size_t>(sy) * copyW * 4];
    uint32_t* out = &w.frame[static_cast<size_t>(fy) * w.frameW + r.x];
    for (int32_t i = 0; i < r.w; ++i) {
      const uint8_t* p = row + 4 * static_cast<size_t>(columns[i]);
      // Bytes B, G, R become 0x00RRGGBB; the fourth byte is ignored.
      out[i] = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
  }
}

void Draw(TPresentDc* dc, int32_t x, int32_t y, int32_t dw, int32_t dh) {
  TMemoryWindow& w = StateOf(dc);
  StretchInto(w, w.copy, w.copyW, w.copyH, x, y, dw, dh);
}

void Overlay(TPresentDc* dc, const TPresentImage& image, bool changed, int32_t x, int32_t y, int32_t dw,
             int32_t dh) {
  TMemoryWindow& w = StateOf(dc);
  // Copied again only when the caller says the image changed or its size differs; otherwise the
  // last copy is stretched and the upload count stays as it was.
  if (changed || w.overlayW != image.width || w.overlayH != image.height) {
    w.overlayW = image.width;
    w.overlayH = image.height;
    w.overlay.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (int32_t row = 0; row < image.height; ++row) {
      memcpy(&w.overlay[static_cast<size_t>(row) * image.width * 4],
             image.pixels + static_cast<ptrdiff_t>(row) * image.stride, 4 * static_cast<size_t>(image.width));
    }
    w.uploaded += static_cast<int64_t>(image.width) * image.height;
  }
  StretchInto(w, w.overlay, w.overlayW, w.overlayH, x, y, dw, dh);
}

void Fill(TPresentDc* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
  TMemoryWindow& w = StateOf(dc);
  TPresentRect r;
  if (!PresenterClip(TPresentRect{left, top, right - left, bottom - top}, w.frameW, w.frameH, &r)) return;
  // The colour comes with red in the low byte and the frame has it high: 0x000000FF becomes
  // 0x00FF0000. Green stays in place.
  const uint32_t rgb = (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  for (int32_t y = r.y; y < r.y + r.h; ++y)
    for (int32_t x = r.x; x < r.x + r.w; ++x) w.frame[static_cast<size_t>(y) * w.frameW + x] = rgb;
}

// Draws straight from the caller's image, one pixel to one, without keeping a copy or adding to
// the upload count. Source positions are taken from the unclipped x and y, so a strip starting
// above or left of the frame loses those rows or columns only.
void Strip(TPresentDc* dc, const TPresentImage& image, int32_t x, int32_t y) {
  TMemoryWindow& w = StateOf(dc);
  TPresentRect r;
  if (!PresenterClip(TPresentRect{x, y, image.width, image.height}, w.frameW, w.frameH, &r)) return;
  for (int32_t fy = r.y; fy < r.y + r.h; ++fy) {
    const uint8_t* row = image.pixels + static_cast<ptrdiff_t>(fy - y) * image.stride;
    uint32_t* out = &w.frame[static_cast<size_t>(fy) * w.frameW];
    for (int32_t fx = r.x; fx < r.x + r.w; ++fx) {
      const uint8_t* p = row + 4 * static_cast<ptrdiff_t>(fx - x);
      out[fx] = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
  }
}

void End(TPresentDc* dc) {
  // From the first finished paint on, ReadFrame has something to answer.
  StateOf(dc).shown = true;
  delete reinterpret_cast<TMemoryDc*>(dc);
}

// Drops the set size and the upload count along with the pixels, so a later use of the handle
// starts from the defaults.
void Release(HWND window) { Windows().erase(window); }

void SetCapture(HWND, bool) {}

// Answers false, leaving the outputs alone, for a window that has not finished a paint yet.
bool ReadFrame(HWND window, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  auto it = Windows().find(window);
  if (it == Windows().end() || !it->second.shown) return false;
  *pixels = it->second.frame;
  *width = it->second.frameW;
  *height = it->second.frameH;
  return true;
}

}  // namespace

const TPresenterOps kHeadlessPresenter = {Begin, Update, Draw, Fill, Overlay, End, Strip, Release, SetCapture, ReadFrame};

// Takes effect at the next Begin; a size that is not positive is ignored. The window need not have
// been painted before, as its entry is made here.
void HeadlessPresenterSetSize(HWND window, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  TMemoryWindow& w = Windows()[window];
  w.sized = true;
  w.width = width;
  w.height = height;
}

int64_t HeadlessPresenterUploadedPixels(HWND window) {
  auto it = Windows().find(window);
  return it == Windows().end() ? 0 : it->second.uploaded;
}
