#include "graphics/gpu_present.h"

#include <algorithm>
#include <vector>

#include "graphics/screen.h"
#include "platform/exit.h"
#include "platform/messages.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shell/main_window.h"

namespace {

struct TD3d {
  HWND window = nullptr;  // the window the surface belongs to; null: none
  int32_t surfaceW = 0, surfaceH = 0;
  int32_t backW = 0, backH = 0, presW = 0, presH = 0;
  int32_t heightCorrection = 0;
  bool handlerAdded = false;
  bool exitHookAdded = false;
  int vsync = 1;
};

TD3d g;
void (*g_overlay)(TPresentDc*) = nullptr;

void ReleaseAtExit() { D3dRelease(); }

// Clears the device's picture by making the surface again, black.
bool RemakeSurface() { return PresenterSurfaceCreate(g.window, g.surfaceW, g.surfaceH); }

}  // namespace

int D3dCreate(int32_t w, int32_t h) {
  g.surfaceW = w;
  g.surfaceH = h;
  if (g.window) {
    // A new screen page: the surface is made again at its size.
    if (!RemakeSurface()) {
      D3dRelease();
      return 1;
    }
    return 0;
  }
  HWND window = GetMainWindow();
  if (!window) return 1;
  g.window = window;
  if (!RemakeSurface()) {
    D3dRelease();
    return 1;
  }
  PresenterSetVSync(window, g.vsync != 0);
  if (!g.handlerAdded) {
    AddWindowHandler(&D3dDisplayChangeHandler);
    g.handlerAdded = true;
  }
  if (!g.exitHookAdded) {
    AddExitHook(&ReleaseAtExit);
    g.exitHookAdded = true;
  }
  return 0;
}

void D3dReset(int32_t backW, int32_t backH, int32_t presW, int32_t presH) {
  if (!g.window || backW <= 0 || backH <= 0) return;
  g.backW = backW;
  g.backH = backH;
  g.presW = presW;
  g.presH = presH;
  if (!RemakeSurface()) {
    D3dRelease();
    return;
  }
  int32_t realW = 0, realH = 0;
  if (!PresenterSurfaceBackSize(g.window, &realW, &realH)) {
    D3dRelease();
    return;
  }
  g.heightCorrection = backH - realH;
  ScreenInvalidateRect(nullptr);
  InvalidateRect(g.window, nullptr, 1);
}

void D3dUploadCells(int columns, int rows, const TPage* page, bool grid[][17]) {
  if (!g.window || !page || page->bitsPerPixel != 32 || columns <= 0 || rows <= 0 || columns > 16 || rows > 9) return;
  const int64_t W = std::min(page->width, g.surfaceW), H = std::min(page->height, g.surfaceH);
  // The cells are those the marks were set by: column c spans
  // [c x W / C, (c + 1) x W / C), so every marked pixel is copied, whatever
  // W and H leave over. The column and row past the edge hold nothing.
  std::vector<TPresentRect> rects;
  for (int r = 0; r < rows; ++r) {
    const int64_t y0 = r * H / rows, y1 = (r + 1) * H / rows;
    for (int c = 0; c < columns;) {
      if (!grid[r][c]) {
        ++c;
        continue;
      }
      const int c0 = c;
      while (c < columns && grid[r][c]) ++c;
      const int64_t x0 = c0 * W / columns, x1 = c * W / columns;
      if (x1 > x0 && y1 > y0)
        rects.push_back(TPresentRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
                                     static_cast<int32_t>(y1 - y0)});
    }
  }
  const TPresentImage image{page->pixels, page->width, page->height, page->stride};
  if (!rects.empty() && !PresenterSurfaceUpload(g.window, image, rects.data(), static_cast<int>(rects.size())))
    return;  // the marks stay for the next try
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) grid[r][c] = false;
}

void D3dPresent(int32_t x, int32_t y, int32_t w, int32_t h, int full) {
  if (!g.window) return;
  int32_t backW = 0, backH = 0;
  PresenterSurfaceBackSize(g.window, &backW, &backH);
  const int32_t bottom = full ? backH : backH + g.heightCorrection;
  const TSurfaceShown shown = PresenterSurfacePresent(g.window, x, y, w, h, bottom, g_overlay);
  if (shown == TSurfaceShown::Shown) return;
  // Lost or failed: the software presenter shows the next frame, whole.
  D3dRelease();
  D3dReset(g.backW, g.backH, g.presW, g.presH);
}

void D3dRelease() {
  if (!g.window) return;
  HWND window = g.window;
  PresenterSurfaceRelease(window);
  g.window = nullptr;
  ScreenInvalidateRect(nullptr);
  if (IsWindow(window)) InvalidateRect(window, nullptr, 0);
}

int D3dIsActive() { return g.window ? 1 : 0; }

void D3dSetOverlay(void (*draw)(TPresentDc*)) { g_overlay = draw; }

int D3dDisplayChangeHandler(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_DISPLAYCHANGE && g.window) D3dReset(g.backW, g.backH, g.presW, g.presH);
  return 0;
}

void D3dSetVSync(int on) {
  g.vsync = on ? 1 : 0;
  if (g.window) PresenterSetVSync(g.window, on != 0);
}

TD3dState D3dGetState() {
  return TD3dState{g.surfaceW, g.surfaceH, g.backW, g.backH, g.presW, g.presH, g.heightCorrection};
}
