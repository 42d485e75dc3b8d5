#include "platform/display.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/sdl/sdl_link.h"

namespace {

bool g_fake_set = false;
TDisplayFacts g_fake;

TDisplayFacts SdlFacts() {
  TDisplayFacts f;
  SDL_Rect primary;
  if (!SdlEnsureVideo() || SDL_GetDisplayBounds(0, &primary) != 0 || primary.w <= 0 || primary.h <= 0) {
    // No display: answer the game's own default size rather than nothing.
    f.screen_width = f.virtual_width = 640;
    f.screen_height = f.virtual_height = 480;
    return f;
  }
  f.screen_width = primary.w;
  f.screen_height = primary.h;
  int left = primary.x, top = primary.y, right = primary.x + primary.w, bottom = primary.y + primary.h;
  int n = SDL_GetNumVideoDisplays();
  for (int i = 1; i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.w);
    bottom = std::max(bottom, r.y + r.h);
  }
  f.virtual_left = left;
  f.virtual_top = top;
  f.virtual_width = right - left;
  f.virtual_height = bottom - top;
  f.monitors = n > 0 ? n : 1;
  return f;
}

}  // namespace

TDisplayFacts DisplayGetFacts() {
  if (g_fake_set) return g_fake;
  if (PlatformBackend() == TBackend::Sdl) return SdlFacts();
  TDisplayFacts f;
  f.screen_width = f.virtual_width = 1024;
  f.screen_height = f.virtual_height = 768;
  return f;
}

void DisplaySetFake(const TDisplayFacts& facts) {
  g_fake = facts;
  g_fake_set = true;
}

void DisplayClearFake() { g_fake_set = false; }
