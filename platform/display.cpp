#include "platform/display.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/sdl/sdl_link.h"

namespace {

bool g_fake_set = false;
TDisplayFacts g_fake;
struct TFrame {
  int left = 0, top = 0, right = 0, bottom = 0, menu = 0;
} g_frame;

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
  TDisplayFacts f;
  if (g_fake_set) {
    f = g_fake;
  } else if (PlatformBackend() == TBackend::Sdl) {
    f = SdlFacts();
  }
  if (!g_fake_set) {
    f.frame_left = g_frame.left;
    f.frame_top = g_frame.top;
    f.frame_right = g_frame.right;
    f.frame_bottom = g_frame.bottom;
    f.menu_height = g_frame.menu;
  }
  return f;
}

void DisplaySetFake(const TDisplayFacts& facts) {
  g_fake = facts;
  g_fake_set = true;
}

void DisplayClearFake() { g_fake_set = false; }

void DisplaySetFrame(int left, int top, int right, int bottom, int menu_height) {
  g_frame = {left, top, right, bottom, menu_height};
}

int GetSystemMetrics(int index) {
  TDisplayFacts f = DisplayGetFacts();
  switch (index) {
    case SM_CXSCREEN: return f.screen_width;
    case SM_CYSCREEN: return f.screen_height;
    case SM_CYCAPTION: return f.caption_height;
    case SM_CYMENU: return f.menu_height;
    case SM_XVIRTUALSCREEN: return f.virtual_left;
    case SM_YVIRTUALSCREEN: return f.virtual_top;
    case SM_CXVIRTUALSCREEN: return f.virtual_width;
    case SM_CYVIRTUALSCREEN: return f.virtual_height;
    case SM_CMONITORS: return f.monitors;
    default: return 0;
  }
}

BOOL AdjustWindowRect(int* left, int* top, int* right, int* bottom, DWORD style, BOOL menu) {
  (void)style;  // the frame is the window layer's, the same for every style we use
  if (!left || !top || !right || !bottom) return 0;
  TDisplayFacts f = DisplayGetFacts();
  *left -= f.frame_left;
  *top -= f.frame_top + (menu ? f.menu_height : 0);
  *right += f.frame_right;
  *bottom += f.frame_bottom;
  return 1;
}
