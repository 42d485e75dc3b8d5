// Internal to platform/: the view that draws the menu bar, the open menus and
// the dialogs in a window with Dear ImGui, after the picture and before the
// frame is shown (one ImGui context per window that hosts any of them).
#pragma once
#include <SDL.h>

#include <vector>

#include "platform/win32.h"

// Draws what `window` hosts, with the window's renderer; the viewport is the
// whole window. Called by the presenter at the end of each paint.
void SdlUiDraw(SDL_Renderer* renderer, HWND window);
// Lets go of what the view holds for a window (its ImGui context and the
// textures made with its renderer). Call it while the renderer still lives:
// before the renderer or the window is destroyed.
void SdlUiForgetWindow(HWND window);
void SdlUiForgetSdlWindow(SDL_Window* window);
// Tests: keep a copy of each frame the view drew in `window`, menu bar and
// dialogs included (0x00RRGGBB, rows top first, the whole SDL window).
void SdlUiSetCapture(HWND window, bool on);
bool SdlUiReadFrame(HWND window, std::vector<uint32_t>* pixels, int* width, int* height);
// Whether SDL's video driver shows anything (false for "offscreen" and
// "dummy", and when video is not up).
bool SdlVideoIsSeen();
