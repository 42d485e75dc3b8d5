// Internal to platform/: how the SDL services find the SDL window behind a
// window handle. The window layer sets the lookup when it creates windows.
#pragma once
#include <SDL.h>

#include "platform/win32.h"

extern SDL_Window* (*g_sdl_window_of)(HWND);
// Makes sure SDL's video subsystem is up (the message box and clipboard need
// it); false when there is no display.
bool SdlEnsureVideo();

// The SDL window of a window handle (null for none); the presenter draws into
// it. The client area starts SdlClientTop pixels below the SDL window's top:
// the menu bar strip lies above it.
SDL_Window* SdlWindowOf(HWND window);
int SdlClientTop(HWND window);
// Sees every SDL event before the window layer translates it (a dialog layer
// drawn in the window takes its input here); true consumes the event.
extern bool (*g_sdl_event_filter)(const SDL_Event& event);
