/*
 * Reports the screens and their modes, and carries out a mode change without switching the
 * monitor: an accepted size is only recorded in g_virtual_w and g_virtual_h. RealFacts picks the
 * source of the unaltered facts, and DisplayGetFacts lays the recorded size over them. Listing and
 * checking modes go by the unaltered facts, while MonitorOfRect sees the screen as the recorded
 * mode makes it. The facts are gathered again on each call.
 */
#include "platform/display.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/sdl/sdl_link.h"

namespace {

bool g_fake_set = false;
TDisplayFacts g_fake;
// The mode a change "set" (0 x 0: none).
int g_virtual_w = 0, g_virtual_h = 0;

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
  // Grows from the primary to the box around all displays. A 1920x1080 primary at 0,0 with a
  // 1280x1024 display at -1280,0 gives left -1280, width 3200 and height 1080, so the left and top
  // edges can be negative.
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
  // SDL answers a negative count on failure; the loops over the other displays then do not run and
  // the primary still counts as one.
  f.monitors = n > 0 ? n : 1;
  for (int i = 1; i < n; ++i) {
    SDL_Rect r;
    // A display whose bounds cannot be read is left out here but still counted in monitors.
    if (SDL_GetDisplayBounds(i, &r) == 0) f.others.push_back(RECT{r.x, r.y, r.x + r.w, r.y + r.h});
  }
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
    f.modes.push_back(TDisplayModeFact{m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
  }
  return f;
}

TDisplayFacts RealFacts() {
  // The fake is asked before the backend, so SDL is not touched while one is set.
  if (g_fake_set) return g_fake;
  if (PlatformBackend() == TBackend::Sdl) return SdlFacts();
  TDisplayFacts f;
  f.screen_width = f.virtual_width = 1024;
  f.screen_height = f.virtual_height = 768;
  return f;
}

// Without a mode list the screen's own size, at 32 bits and 60 Hz, stands as the single mode, so
// index 0 can always be enumerated.
std::vector<TDisplayModeFact> ModesOf(const TDisplayFacts& f) {
  if (!f.modes.empty()) return f.modes;
  return {TDisplayModeFact{f.screen_width, f.screen_height, 32, 60}};
}

}  // namespace

TDisplayFacts DisplayGetFacts() {
  TDisplayFacts f = RealFacts();
  if (g_virtual_w > 0 && g_virtual_h > 0) {
    // The primary screen as the set mode makes it; alone, it is the whole
    // virtual screen too.
    const bool alone = f.others.empty() && f.monitors <= 1;
    f.screen_width = g_virtual_w;
    f.screen_height = g_virtual_h;
    // With other monitors the virtual screen's bounds stay as they were; only the primary's size
    // changes.
    if (alone) {
      f.virtual_left = f.virtual_top = 0;
      f.virtual_width = g_virtual_w;
      f.virtual_height = g_virtual_h;
    }
  }
  return f;
}

BOOL EnumDisplaySettingsA(const char* device, DWORD index, DEVMODEA* mode) {
  if (device || !mode) return 0;
  const std::vector<TDisplayModeFact> modes = ModesOf(RealFacts());
  if (index >= modes.size()) return 0;
  const TDisplayModeFact& m = modes[index];
  mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  mode->dmBitsPerPel = static_cast<DWORD>(m.bits);
  mode->dmPelsWidth = static_cast<DWORD>(m.width);
  mode->dmPelsHeight = static_cast<DWORD>(m.height);
  mode->dmDisplayFrequency = static_cast<DWORD>(m.frequency);
  return 1;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  if (!mode) {
    if (!(flags & CDS_TEST)) g_virtual_w = g_virtual_h = 0;
    return DISP_CHANGE_SUCCESSFUL;
  }
  // Measured against the unaltered screen: with 800x600 set on a 1920x1080 monitor, a listed
  // 1024x768 is still accepted.
  const TDisplayFacts real = RealFacts();
  // A size of 0, or one larger than the monitor, cannot be shown by scaling
  // down the window's picture without losing pixels of it: refused.
  if (!(mode->dmFields & DM_PELSWIDTH) || !(mode->dmFields & DM_PELSHEIGHT)) return DISP_CHANGE_BADMODE;
  if (mode->dmPelsWidth == 0 || mode->dmPelsHeight == 0 || mode->dmPelsWidth > static_cast<DWORD>(real.screen_width) ||
      mode->dmPelsHeight > static_cast<DWORD>(real.screen_height))
    return DISP_CHANGE_BADMODE;
  bool found = false;
  for (const TDisplayModeFact& m : ModesOf(real)) {
    if (static_cast<DWORD>(m.width) != mode->dmPelsWidth || static_cast<DWORD>(m.height) != mode->dmPelsHeight) continue;
    // Depth and frequency count only when dmFields names them; otherwise the first mode of the
    // right size will do.
    if ((mode->dmFields & DM_BITSPERPEL) && static_cast<DWORD>(m.bits) != mode->dmBitsPerPel) continue;
    if ((mode->dmFields & DM_DISPLAYFREQUENCY) && static_cast<DWORD>(m.frequency) != mode->dmDisplayFrequency) continue;
    found = true;
    break;
  }
  if (!found) return DISP_CHANGE_BADMODE;
  if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
  const bool desktop = static_cast<int>(mode->dmPelsWidth) == real.screen_width &&
                       static_cast<int>(mode->dmPelsHeight) == real.screen_height;
  // The desktop's own size is stored as 0 x 0, the same as no mode set, so DisplayVirtualMode then
  // answers false.
  g_virtual_w = desktop ? 0 : static_cast<int>(mode->dmPelsWidth);
  g_virtual_h = desktop ? 0 : static_cast<int>(mode->dmPelsHeight);
  return DISP_CHANGE_SUCCESSFUL;
}

bool DisplayVirtualMode(int* width, int* height) {
  if (g_virtual_w <= 0 || g_virtual_h <= 0) return false;
  if (width) *width = g_virtual_w;
  if (height) *height = g_virtual_h;
  return true;
}

void MonitorOfRect(const RECT& rect, RECT* monitor, bool* primary) {
  const TDisplayFacts f = DisplayGetFacts();
  const long cx = (static_cast<long>(rect.left) + rect.right) / 2, cy = (static_cast<long>(rect.top) + rect.bottom) / 2;
  const RECT main{0, 0, f.screen_width, f.screen_height};
  RECT best = main;
  bool best_primary = true;
  long best_distance = -1;
  // The distance is the horizontal plus the vertical gap from the rectangle's centre, 0 inside.
  // Right and bottom edges lie outside: on a screen 1920 wide, x 1919 gives 0 and x 1920 gives 1.
  auto consider = [&](const RECT& r, bool is_primary) {
    const long dx = cx < r.left ? r.left - cx : (cx >= r.right ? cx - r.right + 1 : 0);
    const long dy = cy < r.top ? r.top - cy : (cy >= r.bottom ? cy - r.bottom + 1 : 0);
    const long d = dx + dy;
    // Strictly nearer wins, so on a tie the primary, considered first, is kept.
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = r;
      best_primary = is_primary;
    }
  };
  consider(main, true);
  for (const RECT& r : f.others) consider(r, false);
  if (monitor) *monitor = best;
  if (primary) *primary = best_primary;
}

// A mode already set is not reset here and still overlays the new facts.
void DisplaySetFake(const TDisplayFacts& facts) {
  g_fake = facts;
  g_fake_set = true;
}

void DisplayClearFake() { g_fake_set = false; }
