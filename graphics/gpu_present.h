// The accelerated presenter: with USEDIRECT3D the changed cells of the screen
// page are copied into a surface of the page's size that the renderer keeps,
// and each paint stretches that surface onto the presentation rectangle with
// linear filtering. The surface stands in for the rescaled page of the
// software presenter: scaling costs the window thread nothing. When the
// device is lost or any step fails, everything is dropped and presentation
// goes on through the software presenter.
//
// Window thread only.
#pragma once
#include <cstdint>

#include "graphics/page.h"
#include "platform/presenter.h"
#include "platform/win32.h"

// 0 on success, 1 on failure (the software presenter stays). With a surface
// already made (a new screen page), the surface is made again at the size.
int D3dCreate(int32_t w, int32_t h);
// A new geometry: the back-buffer size of the client area and the presented
// size. Nothing without a surface or with a back buffer of no size.
void D3dReset(int32_t backW, int32_t backH, int32_t presW, int32_t presH);
// Copies the marked cells of a page divided into columns x rows (16 x 9) into
// the surface and clears their marks; a mark stays when its copy failed.
// The grid has rows + 1 rows of columns + 1 flags.
void D3dUploadCells(int columns, int rows, const TPage* page, bool grid[][17]);
// Stretches the surface onto (x, y, w, h) of the client area and shows it;
// `full` shows the whole back buffer, else the part above the status bar.
void D3dPresent(int32_t x, int32_t y, int32_t w, int32_t h, int full);
// Drops the surface; the software presenter takes over with the next paint.
void D3dRelease();
int D3dIsActive();
// Drawn over each presented frame (the movie window), like the software
// presenter's overlay; null for nothing.
void D3dSetOverlay(void (*draw)(TPresentDc* dc));
// In the main window's chain while the surface exists: a display change
// resets the surface with the stored geometry. Never claims a message.
int D3dDisplayChangeHandler(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// Whether a shown frame waits for vertical sync (the GpuVSync setting).
void D3dSetVSync(int on);
// The reset arguments as stored (tests).
struct TD3dState {
  int32_t surfaceW, surfaceH;
  int32_t backW, backH, presW, presH;
  int32_t heightCorrection;
};
TD3dState D3dGetState();
