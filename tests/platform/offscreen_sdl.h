// The SDL backend under SDL's off-screen video driver, for the tests that
// read back what the real backend draws. The software renderer reads back
// exactly, and with no GL driver loaded none is left behind for the leak
// checker.
#pragma once
#include <SDL.h>

#include <cstdlib>

#include "platform/backend.h"
#include "platform/sdl/sdl_link.h"
#include "platform/window.h"

// Selects it with no windows left from an earlier test; false (and the
// headless backend again) when the driver cannot start.
inline bool UseOffscreenSdl() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  HeadlessResetWindows();
  PlatformSelectBackend(TBackend::Sdl);
  if (SdlEnsureVideo()) return true;
  PlatformSelectBackend(TBackend::Headless);
  return false;
}
