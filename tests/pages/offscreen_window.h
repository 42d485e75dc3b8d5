// A hidden window of SDL's off-screen video driver for the presenter tests,
// painted by its software renderer: it reads back exactly, and with no GL
// driver loaded nothing outside the project allocates behind the leak
// checker's back. Every window handle maps to it while it is open.
#pragma once
#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/sdl/sdl_link.h"

struct TOffscreenWindow {
  SDL_Window* window = nullptr;
  SDL_Window* (*saved_window_of)(HWND) = nullptr;
};

inline TOffscreenWindow& OffscreenWindow() {
  static TOffscreenWindow w;
  return w;
}

// Opens it at that client size and selects the SDL backend; "" when open,
// else why it could not open (the test is then skipped).
inline std::string OpenOffscreenWindow(int width, int height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("no off-screen video: ") + SDL_GetError();
  TOffscreenWindow& w = OffscreenWindow();
  w.window = SDL_CreateWindow("present", 0, 0, width, height, SDL_WINDOW_HIDDEN);
  if (!w.window) return std::string("no window: ") + SDL_GetError();
  w.saved_window_of = g_sdl_window_of;
  g_sdl_window_of = [](HWND) { return OffscreenWindow().window; };
  PlatformSelectBackend(TBackend::Sdl);
  return "";
}

// Closes it (if it opened) and goes back to the headless backend.
inline void CloseOffscreenWindow() {
  PlatformSelectBackend(TBackend::Headless);
  TOffscreenWindow& w = OffscreenWindow();
  if (w.window) {
    g_sdl_window_of = w.saved_window_of;
    SDL_DestroyWindow(w.window);
    w.window = nullptr;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
