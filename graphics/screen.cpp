#include "graphics/screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/gpu_present.h"
#include "graphics/scale.h"
#include "platform/messages.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shell/main_window.h"

namespace {

constexpr int kGridRows = 10, kGridColumns = 17;
constexpr int32_t kFarEdge = 9999;  // the far edge of a bar
// Beyond this many pending rectangles they are merged into one.
constexpr size_t kMaxPending = 64;

struct TScreenState {
  TPage* page = nullptr;
  int32_t rememberedW = 99999999, rememberedH = 99999999;  // so that the first page always applies
  TPage* scaled = nullptr;
  int32_t presentW = 800, presentH = 600;
  double scaleX = 1.0, scaleY = 1.0;
  int32_t centreX = 0, centreY = 0;
  int32_t scrollX = 0, scrollY = 0;
  int32_t halfScale = 0;
  bool grid[kGridRows][kGridColumns] = {};
  bool handlerRegistered = false;
  // What of the shown image (the scaled page, else the screen page) the
  // presenter's copy still lacks.
  std::vector<TPresentRect> pending;
  bool pendingFull = true;
};

TScreenState g;
void (*g_movie_hook)(HWND) = nullptr;
bool (*g_strip_hook)(int32_t, TPresentImage*) = nullptr;
void (*g_movie_overlay)(TPresentDc*) = nullptr;

int32_t ToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);  // truncates toward zero
}

int32_t ToInt(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

bool ScaleUsable(double s) { return s > 0.0 && std::isfinite(s); }
bool SideUsable(int32_t v) { return v > 0 && v <= kScreenMaxPresentSide; }

// Asks the main window to be painted again (null: all of it), never erasing.
void InvalidateWindow(const RECT* r) {
  if (HWND window = GetMainWindow()) InvalidateRect(window, r, 0);
}

const TPage* ShownImage() { return g.scaled ? g.scaled : g.page; }

void AddPending(const TPageRect& r) {
  const TPage* image = ShownImage();
  if (!image || g.pendingFull) return;
  TPageRect c = r;
  if (PageClipRect(image, &c)) return;
  g.pending.push_back(TPresentRect{c.x, c.y, c.w, c.h});
  if (g.pending.size() > kMaxPending) {
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = 0, y1 = 0;
    for (const auto& p : g.pending) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x + p.w);
      y1 = std::max(y1, p.y + p.h);
    }
    g.pending.assign(1, TPresentRect{x0, y0, x1 - x0, y1 - y0});
  }
}

void FreeScaledPage() {
  if (g.scaled) {
    TPage* s = g.scaled;
    g.scaled = nullptr;
    PageFree(s, 1);
    g.pendingFull = true;
  }
  // The marks belong to the scaled page; a new one is marked whole.
  memset(g.grid, 0, sizeof g.grid);
}

}  // namespace

void ScreenSetMovieHook(void (*hook)(HWND)) { g_movie_hook = hook; }
namespace {
// What is drawn over the picture by either presenter: the movie window, then
// the status bar strip at the bottom of the client area.
void DrawOverlays(TPresentDc* dc) {
  if (g_movie_overlay) g_movie_overlay(dc);
  RECT client;
  TPresentImage strip;
  if (g_strip_hook && GetClientRect(PresenterWindow(dc), &client) && g_strip_hook(client.right - client.left, &strip))
    PresenterDrawStrip(dc, strip, 0, client.bottom - client.top - strip.height);
}
}  // namespace

void ScreenSetStripHook(bool (*hook)(int32_t, TPresentImage*)) {
  g_strip_hook = hook;
  D3dSetOverlay(g_movie_overlay || g_strip_hook ? &DrawOverlays : nullptr);
}
void ScreenSetMovieOverlay(void (*draw)(TPresentDc*)) {
  g_movie_overlay = draw;
  D3dSetOverlay(g_movie_overlay || g_strip_hook ? &DrawOverlays : nullptr);
}

void SetScreenPage(TPage* page) {
  if (!g.handlerRegistered) {
    AddWindowHandler(ScreenPaintHandler);
    g.handlerRegistered = true;
  }
  if (!page) {
    g.page = nullptr;
    FreeScaledPage();
    g.pending.clear();
    g.pendingFull = true;
    return;
  }
  // The presenter's copy holds the old page's pixels.
  if (page != g.page) {
    g.pending.clear();
    g.pendingFull = true;
  }
  g.page = page;
  if (page->width == g.rememberedW && page->height == g.rememberedH) return;
  g.rememberedW = page->width;
  g.rememberedH = page->height;
  g.presentW = page->width;
  g.presentH = page->height;
  g.centreX = g.centreY = 0;
  g.scrollX = g.scrollY = 0;
  g.scaleX = g.scaleY = 1.0;
  FreeScaledPage();  // made for the old size, even if the new one is refused below
  ScreenInvalidateRect(nullptr);
  InvalidateWindow(nullptr);
  ScreenSetPresentSize(page->width, page->height, page->width, page->height, 1.0, 1.0);
  g.centreX = g.centreY = 0;
}

TPage* GetScreenPage() { return g.page; }

void ScreenInvalidateRect(const TPageRect* rect) {
  if (!g.page) return;
  const int32_t W = g.page->width, H = g.page->height;
  const TPageRect r = rect ? *rect : TPageRect{0, 0, W, H};
  const int64_t ox = static_cast<int64_t>(g.scrollX) + g.centreX, oy = static_cast<int64_t>(g.scrollY) + g.centreY;
  if (!g.scaled && !D3dIsActive()) {
    const RECT wr{ToInt(r.x + ox), ToInt(r.y + oy), ToInt(r.x + static_cast<int64_t>(r.w) + ox),
                  ToInt(r.y + static_cast<int64_t>(r.h) + oy)};
    InvalidateWindow(&wr);
    AddPending(r);
    return;
  }
  // A rectangle that only touches a cell's near edge marks it too.
  const int64_t x = r.x, y = r.y, xe = x + r.w, ye = y + r.h;
  for (int row = 0; row < kGridRows; ++row) {
    if (!(y < static_cast<int64_t>(row + 1) * H / 9 && ye >= static_cast<int64_t>(row) * H / 9)) continue;
    for (int col = 0; col < kGridColumns; ++col) {
      if (x < static_cast<int64_t>(col + 1) * W / 16 && xe >= static_cast<int64_t>(col) * W / 16) g.grid[row][col] = true;
    }
  }
  // One pixel before and two after cover the bilinear filter's reach.
  const double sx = g.scaleX, sy = g.scaleY;
  const int64_t lx = ToInt(r.x * sx), ty = ToInt(r.y * sy);
  const RECT wr{ToInt(lx - 1 + ox), ToInt(ty - 1 + oy), ToInt(lx + ToInt(r.w * sx) + 2 + ox),
                ToInt(ty + ToInt(r.h * sy) + 2 + oy)};
  InvalidateWindow(&wr);
}

void ScreenSetPresentSize(int32_t backW, int32_t backH, int32_t presW, int32_t presH, double sx, double sy) {
  // A scale of 0 would divide the coordinate mapping by zero, and an
  // unbounded size would ask for an unbounded scaled page.
  if (!SideUsable(presW) || !SideUsable(presH) || !ScaleUsable(sx) || !ScaleUsable(sy)) return;
  FreeScaledPage();
  g.scaleX = sx;
  g.scaleY = sy;
  g.presentW = presW;
  g.presentH = presH;
  if (D3dIsActive()) {
    // The accelerated surface is stretched by the renderer: no scaled page.
    D3dReset(backW, backH, presW, presH);
  } else if (sx != 1.0 || sy != 1.0) {
    // Without memory for it the screen page is stretched as it is.
    g.scaled = PageCreate32Clear(presW, presH, 1);
  }
  g.pending.clear();
  g.pendingFull = true;
  ScreenInvalidateRect(nullptr);
  g.centreX = g.centreY = 0;
  ScreenInvalidateRect(nullptr);
}

void ScreenSetCenterOffset(int32_t x, int32_t y) {
  g.centreX = x;
  g.centreY = y;
  ScreenInvalidateRect(nullptr);
}

void ScreenSetHalfScale(int32_t flag) { g.halfScale = flag; }

void ScreenSetScroll(int32_t x, int32_t y) {
  g.scrollX = x;
  g.scrollY = y;
  ScreenInvalidateRect(nullptr);
  InvalidateWindow(nullptr);
}

void ScreenScrollReset() { ScreenSetScroll(0, 0); }

void ScreenSetView(int32_t centreX, int32_t centreY, int32_t presW, int32_t presH, double sx, double sy) {
  if (!g.page) return;
  if (!SideUsable(presW) || !SideUsable(presH) || !ScaleUsable(sx) || !ScaleUsable(sy)) return;
  g.presentW = presW;
  g.presentH = presH;
  g.centreX = centreX;
  g.centreY = centreY;
  g.scrollX = g.scrollY = 0;
  ScreenInvalidateRect(nullptr);
  InvalidateWindow(nullptr);
  ScreenSetPresentSize(ToInt(presW + 2 * static_cast<int64_t>(centreX)), ToInt(presH + 2 * static_cast<int64_t>(centreY)),
                       presW, presH, sx, sy);
  ScreenInvalidateRect(nullptr);
}

void ScreenClear() {
  if (g.page && PageOwnPixels(g.page)) memset(g.page->pixels, 0, static_cast<size_t>(g.page->stride) * g.page->height);
}

int ScreenXToWindow(int x) { return ToInt(g.scrollX + static_cast<double>(g.centreX) + x * g.scaleX); }
int ScreenYToWindow(int y) { return ToInt(g.scrollY + static_cast<double>(g.centreY) + y * g.scaleY); }
int WindowXToScreen(int x) {
  return ToInt((x - static_cast<double>(g.scrollX) - g.centreX) / g.scaleX);
}
int WindowYToScreen(int y) {
  return ToInt((y - static_cast<double>(g.scrollY) - g.centreY) / g.scaleY);
}

int ScreenHitTest(int x, int y) {
  const int64_t right = g.presentW + 2 * (static_cast<int64_t>(g.centreX) + g.scrollX);
  const int64_t bottom = g.presentH + 2 * (static_cast<int64_t>(g.centreY) + g.scrollY);
  return (x >= 0 && x <= right && y >= 0 && y <= bottom) ? 1 : 0;
}

void ScreenVisibleRect(TPageRect* out) {
  if (!out) return;
  if (!g.page) {
    *out = TPageRect{0, 0, 0, 0};
    return;
  }
  const int64_t ox = static_cast<int64_t>(g.scrollX) + g.centreX, oy = static_cast<int64_t>(g.scrollY) + g.centreY;
  const int64_t x = ox < 0 ? -ox : 0, y = oy < 0 ? -oy : 0;
  const int64_t w = g.page->width - x, h = g.page->height - y;
  *out = TPageRect{ToInt(x), ToInt(y), ToInt(w < 0 ? 0 : w), ToInt(h < 0 ? 0 : h)};
}

namespace {

// A block of dirty cells: columns [c0, c1) of rows [r0, r1).
struct TCellBlock {
  int c0, c1, r0, r1;
};

// The marked cells of rows 0..8 and columns 0..15 as blocks, each run of
// marked columns in a row joined with the same run in the rows below, so
// that a picture changed all over is rescaled in one piece (which the
// scaler spreads over its workers) rather than cell by cell. The marks are
// cleared.
std::vector<TCellBlock> TakeDirtyBlocks() {
  std::vector<TCellBlock> done, open;
  for (int r = 0; r < 9; ++r) {
    std::vector<TCellBlock> next;
    for (int c = 0; c < 16;) {
      if (!g.grid[r][c]) {
        ++c;
        continue;
      }
      const int c0 = c;
      while (c < 16 && g.grid[r][c]) g.grid[r][c++] = false;
      TCellBlock b{c0, c, r, r + 1};
      for (auto it = open.begin(); it != open.end(); ++it) {
        if (it->c0 == c0 && it->c1 == c) {
          b.r0 = it->r0;
          open.erase(it);
          break;
        }
      }
      next.push_back(b);
    }
    done.insert(done.end(), open.begin(), open.end());
    open.swap(next);
  }
  done.insert(done.end(), open.begin(), open.end());
  return done;
}

}  // namespace

void ScreenRescaleCells() {
  if (!g.scaled || !g.page) return;
  TPage* page = g.page;
  const int64_t W = page->width, H = page->height;
  for (const TCellBlock& b : TakeDirtyBlocks()) {
    if (g.halfScale) {
      // The blocks' own spans, widened to even edges so that the 2 x 2 blocks
      // of neighbouring cells tile the page with no row or column left out.
      const int64_t x0 = (b.c0 * W / 16) & ~int64_t{1}, x1 = (b.c1 * W / 16 + 1) & ~int64_t{1};
      const int64_t y0 = (b.r0 * H / 9) & ~int64_t{1}, y1 = (b.r1 * H / 9 + 1) & ~int64_t{1};
      const TPageRect s{ToInt(x0), ToInt(y0), ToInt(x1 - x0), ToInt(y1 - y0)};
      const TPageRect d{ToInt(x0 / 2), ToInt(y0 / 2), ToInt((x1 - x0) / 2), ToInt((y1 - y0) / 2)};
      PageHalfRect(page, &s, g.scaled, &d);
      AddPending(d);
    } else {
      // Two pixels of padding reach the neighbours the filter mixes in, and
      // one more scaled pixel each way covers the truncation of the edges.
      // Every scaled pixel is sampled as in a rescale of the whole page, so
      // the picture never depends on which cells happened to be redrawn.
      const int64_t x0 = b.c0 * W / 16 - 2, x1 = b.c1 * W / 16 + 2;
      const int64_t y0 = b.r0 * H / 9 - 2, y1 = b.r1 * H / 9 + 2;
      const int32_t dx = ToInt(x0 * g.scaleX) - 1, dy = ToInt(y0 * g.scaleY) - 1;
      const TPageRect d{dx, dy, ToInt(ToInt(x1 * g.scaleX) + int64_t{2} - dx), ToInt(ToInt(y1 * g.scaleY) + int64_t{2} - dy)};
      HQGrpScaleArea(page, g.scaled, &d, g.scaleX, g.scaleY);
      AddPending(d);
    }
  }
  // Row 9 and column 16 lie past the page edge: rescaling has nothing to do
  // there, so their marks are simply dropped.
  for (int c = 0; c < kGridColumns; ++c) g.grid[9][c] = false;
  for (int r = 0; r < kGridRows; ++r) g.grid[r][16] = false;
}

void ScreenDraw(TPresentDc* dc) {
  const TPage* image = ShownImage();
  if (!dc || !image || image->bitsPerPixel != 32) return;
  const TPresentImage pi{image->pixels, image->width, image->height, image->stride};
  PresenterUpdateImage(dc, pi, g.pending.data(), static_cast<int>(g.pending.size()), g.pendingFull);
  g.pending.clear();
  g.pendingFull = false;
  PresenterDrawImage(dc, ToInt(static_cast<int64_t>(g.scrollX) + g.centreX),
                     ToInt(static_cast<int64_t>(g.scrollY) + g.centreY), g.presentW, g.presentH);
}

void ScreenFillBars(TPresentDc* dc, int32_t x, int32_t y) {
  const int32_t right = ToInt(static_cast<int64_t>(x) + g.presentW), bottom = ToInt(static_cast<int64_t>(y) + g.presentH);
  PresenterFillRect(dc, 0, 0, x, kFarEdge, 0);
  PresenterFillRect(dc, right, 0, kFarEdge, kFarEdge, 0);
  PresenterFillRect(dc, x, 0, right, y, 0);
  PresenterFillRect(dc, x, bottom, right, kFarEdge, 0);
}

int ScreenPaintHandler(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_SETFOCUS) {
    // The whole picture is drawn again from the page.
    g.pendingFull = true;
    InvalidateRect(window, nullptr, 0);
  } else if (message == WM_PAINT) {
    if (g_movie_hook) g_movie_hook(window);
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    if (g.page && D3dIsActive()) {
      D3dUploadCells(16, 9, g.page, g.grid);
      D3dPresent(ToInt(static_cast<int64_t>(g.scrollX) + g.centreX), ToInt(static_cast<int64_t>(g.scrollY) + g.centreY),
                 g.presentW, g.presentH, 0);
      // The software presenter's copy is behind: should it take over, it
      // starts from the whole page.
      g.pending.clear();
      g.pendingFull = true;
      EndPaint(window, &ps);
      return 0;
    }
    TPresentDc* dc = PresenterBeginPaint(window);
    if (!dc) {
      EndPaint(window, &ps);
      return 0;
    }
    if (g.page) {
      if (g.scaled) ScreenRescaleCells();
      ScreenDraw(dc);
      const int32_t x = ToInt(static_cast<int64_t>(g.scrollX) + g.centreX);
      const int32_t y = ToInt(static_cast<int64_t>(g.scrollY) + g.centreY);
      ScreenFillBars(dc, x, y);
    } else {
      PresenterFillRect(dc, 0, 0, kFarEdge, kFarEdge, 0x00FFFFFF);
    }
    DrawOverlays(dc);
    PresenterEndPaint(dc);
    EndPaint(window, &ps);
  }
  return 0;
}

TScreenGeometry ScreenGetGeometry() {
  return TScreenGeometry{g.presentW, g.presentH, g.scaleX, g.scaleY, g.centreX, g.centreY,
                         g.scrollX,  g.scrollY,  g.halfScale, g.scaled != nullptr};
}

bool ScreenCellDirty(int row, int column) {
  if (row < 0 || row >= kGridRows || column < 0 || column >= kGridColumns) return false;
  return g.grid[row][column];
}
