// Internal to platform/: the SDL presenter's links for the rest of the SDL
// layer.
#pragma once
#include <SDL.h>

#include "platform/win32.h"

// Called with the window's renderer after the picture is drawn and before the
// frame is shown, with the viewport on the whole window (the menu bar strip
// and the dialog layer draw here); may be null.
extern void (*g_sdl_present_overlay)(SDL_Renderer* renderer, HWND window);
// The renderer the presenter uses for a window, created on first use
// (without vertical sync); null without an SDL window.
SDL_Renderer* SdlPresenterRenderer(HWND window);
// SDL reported that the renderer lost its device: the next present of the
// accelerated surface answers so.
void SdlPresenterDeviceReset();
