// Internal to platform/: how the SDL services find the SDL window behind a
// window handle. The window layer sets the lookup when it creates windows.
#pragma once
#include <SDL.h>

#include "platform/win32.h"

extern SDL_Window* (*g_sdl_window_of)(HWND);
// Makes sure SDL's video subsystem is up (the message box and clipboard need
// it); false when there is no display.
bool SdlEnsureVideo();
