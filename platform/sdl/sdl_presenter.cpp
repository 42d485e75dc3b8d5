// The SDL presenter: one streaming texture per window holds the picture and
// is updated per dirty rectangle; every paint clears to black, copies the
// texture into the picture's place and presents without waiting for vertical
// sync.
#include "platform/sdl/sdl_presenter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>

#include "platform/presenter_backend.h"
#include "platform/sdl/sdl_link.h"
#include "platform/sdl/sdl_ui.h"
#include "platform/window_backend.h"

void (*g_sdl_present_overlay)(SDL_Renderer*, HWND) = nullptr;

namespace {

struct TSdlWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool ownsRenderer = false;
  SDL_Texture* texture = nullptr;
  int32_t textureW = 0, textureH = 0;
  SDL_Texture* strip = nullptr;  // the strip drawn over the picture
  int32_t stripW = 0, stripH = 0;
  SDL_Texture* overlay = nullptr;  // the movie window's image
  int32_t overlayW = 0, overlayH = 0;
  bool capture = false;
  std::vector<uint32_t> frame;
  int32_t frameW = 0, frameH = 0;
  bool shown = false;
  bool logical = false;  // a logical size is set for this paint
  // The accelerated surface: the picture at its own size, filtered linearly
  // when stretched.
  SDL_Texture* surface = nullptr;
  int32_t surfaceW = 0, surfaceH = 0;
  bool vsync = false;
  bool lossInjected = false;
};

// Set when SDL reports that the renderer lost its device (and with it every
// texture).
bool g_device_reset = false;

std::map<HWND, TSdlWindow>& Windows() {
  static std::map<HWND, TSdlWindow> windows;
  return windows;
}

struct TSdlDc {
  TPresentDc base;
  TSdlWindow* state;
};

TSdlWindow& StateOf(TPresentDc* dc) { return *reinterpret_cast<TSdlDc*>(dc)->state; }

// A streaming texture of w x h in the page's pixel layout, drawn without
// blending: ARGB8888 is bytes B, G, R, A in memory on this little-endian
// target, and with blending off the fourth byte is ignored.
SDL_Texture* PageTexture(SDL_Renderer* renderer, int32_t width, int32_t height, SDL_ScaleMode scale) {
  SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!t) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(t, scale);
  return t;
}

TSdlWindow* Prepare(HWND window) {
  SDL_Window* sdl = g_sdl_window_of ? g_sdl_window_of(window) : nullptr;
  if (!sdl) return nullptr;
  TSdlWindow& w = Windows()[window];
  if (w.renderer && (w.window != sdl || SDL_GetRenderer(sdl) != w.renderer)) {
    // The window or its renderer was replaced (a handle can come back for a
    // new window): what was held went with the old one, so it is forgotten,
    // not destroyed.
    w.renderer = nullptr;
    w.texture = nullptr;
    w.textureW = w.textureH = 0;
    w.strip = nullptr;
    w.stripW = w.stripH = 0;
    w.overlay = nullptr;
    w.overlayW = w.overlayH = 0;
    w.surface = nullptr;
    w.surfaceW = w.surfaceH = 0;
  }
  w.window = sdl;
  if (!w.renderer) {
    // A renderer the window already has (the dialog layer's) is shared.
    w.renderer = SDL_GetRenderer(sdl);
    w.ownsRenderer = false;
    if (!w.renderer) {
      SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
      w.renderer = SDL_CreateRenderer(sdl, -1, 0);
      if (!w.renderer) w.renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_SOFTWARE);
      if (!w.renderer) return nullptr;
      w.ownsRenderer = true;
    }
    SDL_RenderSetVSync(w.renderer, w.vsync ? 1 : 0);
  }
  return &w;
}

TPresentDc* Begin(HWND window) {
  TSdlWindow* w = Prepare(window);
  if (!w) return nullptr;
  SDL_RenderSetViewport(w->renderer, nullptr);
  SDL_RenderSetClipRect(w->renderer, nullptr);
  SDL_SetRenderDrawBlendMode(w->renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
  SDL_RenderClear(w->renderer);
  // Client coordinates: the client area starts below the menu bar strip, and
  // nothing of the picture or its bars reaches into that strip.
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(w->renderer, &ow, &oh);
  // In full screen with a display mode "set", the window's own size is shown
  // scaled to the monitor, its aspect kept.
  TWindowLook look;
  if (WindowLookOf(window, &look) && look.full_screen) {
    const int lw = look.client.right - look.client.left, lh = look.client.bottom - look.client.top + look.menu_height;
    if (lw > 0 && lh > 0 && (lw != ow || lh != oh)) {
      SDL_RenderSetLogicalSize(w->renderer, lw, lh);
      w->logical = true;
      ow = lw;
      oh = lh;
    }
  }
  const int top = SdlClientTop(window);
  const SDL_Rect client{0, top, ow, oh > top ? oh - top : 0};
  SDL_RenderSetViewport(w->renderer, &client);
  const SDL_Rect clip{0, 0, client.w, client.h};
  SDL_RenderSetClipRect(w->renderer, &clip);
  return &(new TSdlDc{{&kSdlPresenter, window}, w})->base;
}

void Update(TPresentDc* dc, const TPresentImage& image, const TPresentRect* rects, int count, bool full) {
  TSdlWindow& w = StateOf(dc);
  if (!w.texture || w.textureW != image.width || w.textureH != image.height) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    w.texture = PageTexture(w.renderer, image.width, image.height, SDL_ScaleModeNearest);
    if (!w.texture) return;
    w.textureW = image.width;
    w.textureH = image.height;
    full = true;
  }
  if (full) {
    SDL_UpdateTexture(w.texture, nullptr, image.pixels, image.stride);
    return;
  }
  for (int i = 0; i < count; ++i) {
    TPresentRect r;
    if (!PresenterClip(rects[i], image.width, image.height, &r)) continue;
    const SDL_Rect area{r.x, r.y, r.w, r.h};
    SDL_UpdateTexture(w.texture, &area, image.pixels + static_cast<ptrdiff_t>(r.y) * image.stride + 4 * r.x,
                      image.stride);
  }
}

void Draw(TPresentDc* dc, int32_t x, int32_t y, int32_t dw, int32_t dh) {
  TSdlWindow& w = StateOf(dc);
  if (!w.texture) return;
  const SDL_Rect to{x, y, dw, dh};
  SDL_RenderCopy(w.renderer, w.texture, nullptr, &to);
}

void Overlay(TPresentDc* dc, const TPresentImage& image, bool changed, int32_t x, int32_t y, int32_t dw,
             int32_t dh) {
  TSdlWindow& w = StateOf(dc);
  if (!w.overlay || w.overlayW != image.width || w.overlayH != image.height) {
    if (w.overlay) SDL_DestroyTexture(w.overlay);
    // A movie is scaled smoothly, unlike the game's pixels.
    w.overlay = PageTexture(w.renderer, image.width, image.height, SDL_ScaleModeLinear);
    w.overlayW = w.overlayH = 0;
    if (!w.overlay) return;
    w.overlayW = image.width;
    w.overlayH = image.height;
    changed = true;
  }
  if (changed) SDL_UpdateTexture(w.overlay, nullptr, image.pixels, image.stride);
  const SDL_Rect to{x, y, dw, dh};
  SDL_RenderCopy(w.renderer, w.overlay, nullptr, &to);
}

void Fill(TPresentDc* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
  TSdlWindow& w = StateOf(dc);
  SDL_SetRenderDrawColor(w.renderer, static_cast<Uint8>(colour), static_cast<Uint8>(colour >> 8),
                         static_cast<Uint8>(colour >> 16), 255);
  const SDL_Rect r{left, top, right - left, bottom - top};
  SDL_RenderFillRect(w.renderer, &r);
}

void Strip(TPresentDc* dc, const TPresentImage& image, int32_t x, int32_t y) {
  TSdlWindow& w = StateOf(dc);
  if (!w.strip || w.stripW != image.width || w.stripH != image.height) {
    if (w.strip) SDL_DestroyTexture(w.strip);
    w.strip = PageTexture(w.renderer, image.width, image.height, SDL_ScaleModeNearest);
    w.stripW = w.strip ? image.width : 0;
    w.stripH = w.strip ? image.height : 0;
    if (!w.strip) return;
  }
  SDL_UpdateTexture(w.strip, nullptr, image.pixels, image.stride);
  const SDL_Rect to{x, y, image.width, image.height};
  SDL_RenderCopy(w.renderer, w.strip, nullptr, &to);
}

void End(TPresentDc* dc) {
  TSdlWindow& w = StateOf(dc);
  if (w.capture) {
    // The client area as the viewport holds it.
    SDL_Rect client;
    SDL_RenderGetViewport(w.renderer, &client);
    const int ow = client.w, oh = client.h;
    if (ow > 0 && oh > 0) {
      w.frame.assign(static_cast<size_t>(ow) * oh, 0);
      if (SDL_RenderReadPixels(w.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, w.frame.data(), ow * 4) == 0) {
        for (uint32_t& p : w.frame) p &= 0x00FFFFFF;
        w.frameW = ow;
        w.frameH = oh;
        w.shown = true;
      }
    }
  }
  SDL_RenderSetClipRect(w.renderer, nullptr);
  SDL_RenderSetViewport(w.renderer, nullptr);
  if (w.logical) {
    SDL_RenderSetLogicalSize(w.renderer, 0, 0);
    SDL_RenderSetScale(w.renderer, 1.0f, 1.0f);
    w.logical = false;
  }
  if (g_sdl_present_overlay) g_sdl_present_overlay(w.renderer, dc->window);
  SDL_RenderPresent(w.renderer);
  delete reinterpret_cast<TSdlDc*>(dc);
}

void Release(HWND window) {
  // The view's textures are made with this renderer: they go first.
  SdlUiForgetWindow(window);
  auto it = Windows().find(window);
  if (it == Windows().end()) return;
  if (it->second.texture) SDL_DestroyTexture(it->second.texture);
  if (it->second.strip) SDL_DestroyTexture(it->second.strip);
  if (it->second.overlay) SDL_DestroyTexture(it->second.overlay);
  if (it->second.surface) SDL_DestroyTexture(it->second.surface);
  if (it->second.ownsRenderer && it->second.renderer) SDL_DestroyRenderer(it->second.renderer);
  Windows().erase(it);
}

void SetCapture(HWND window, bool on) { Windows()[window].capture = on; }

bool ReadFrame(HWND window, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  auto it = Windows().find(window);
  if (it == Windows().end() || !it->second.shown) return false;
  *pixels = it->second.frame;
  *width = it->second.frameW;
  *height = it->second.frameH;
  return true;
}

}  // namespace

const TPresenterOps kSdlPresenter = {Begin, Update, Draw, Fill, Overlay, End, Strip, Release, SetCapture, ReadFrame};

SDL_Renderer* SdlPresenterRenderer(HWND window) {
  TSdlWindow* w = Prepare(window);
  return w ? w->renderer : nullptr;
}

void SdlPresenterDeviceReset() { g_device_reset = true; }

bool SdlSurfaceCreate(HWND window, int32_t width, int32_t height) {
  TSdlWindow* w = Prepare(window);
  if (!w) return false;
  if (w->surface) SDL_DestroyTexture(w->surface);
  w->surface = nullptr;
  w->surfaceW = w->surfaceH = 0;
  g_device_reset = false;
  SDL_Texture* t = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!t) return false;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  // Opaque black until the first upload.
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) {
    SDL_DestroyTexture(t);
    return false;
  }
  for (int32_t y = 0; y < height; ++y) memset(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch, 0, 4 * static_cast<size_t>(width));
  SDL_UnlockTexture(t);
  w->surface = t;
  w->surfaceW = width;
  w->surfaceH = height;
  return true;
}

void SdlSurfaceRelease(HWND window) {
  auto it = Windows().find(window);
  if (it == Windows().end() || !it->second.surface) return;
  SDL_DestroyTexture(it->second.surface);
  it->second.surface = nullptr;
  it->second.surfaceW = it->second.surfaceH = 0;
}

bool SdlSurfaceExists(HWND window) {
  auto it = Windows().find(window);
  return it != Windows().end() && it->second.surface;
}

bool SdlSurfaceBackSize(HWND window, int32_t* width, int32_t* height) {
  TSdlWindow* w = Prepare(window);
  if (!w) return false;
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(w->renderer, &ow, &oh);
  const int top = SdlClientTop(window);
  *width = ow;
  *height = oh > top ? oh - top : 0;
  return true;
}

bool SdlSurfaceUpload(HWND window, const TPresentImage& image, const TPresentRect* rects, int count) {
  auto it = Windows().find(window);
  if (it == Windows().end() || !it->second.surface) return false;
  TSdlWindow& w = it->second;
  for (int i = 0; i < count; ++i) {
    TPresentRect r;
    if (!PresenterClip(rects[i], std::min(image.width, w.surfaceW), std::min(image.height, w.surfaceH), &r)) continue;
    const SDL_Rect area{r.x, r.y, r.w, r.h};
    if (SDL_UpdateTexture(w.surface, &area, image.pixels + static_cast<ptrdiff_t>(r.y) * image.stride + 4 * r.x,
                          image.stride) != 0)
      return false;
  }
  return true;
}

TSurfaceShown SdlSurfacePresent(HWND window, int32_t x, int32_t y, int32_t dw, int32_t dh, int32_t bottom,
                                void (*over)(TPresentDc*)) {
  auto it = Windows().find(window);
  if (it == Windows().end() || !it->second.surface) return TSurfaceShown::Failed;
  if (it->second.lossInjected || g_device_reset) {
    it->second.lossInjected = false;
    g_device_reset = false;
    return TSurfaceShown::DeviceLost;
  }
  TPresentDc* dc = Begin(window);
  if (!dc) return TSurfaceShown::Failed;
  TSdlWindow& w = StateOf(dc);
  SDL_Rect clip;
  SDL_RenderGetClipRect(w.renderer, &clip);
  const SDL_Rect client_clip = clip;
  if (bottom < clip.h) {
    clip.h = bottom < 0 ? 0 : bottom;
    SDL_RenderSetClipRect(w.renderer, &clip);
  }
  const SDL_Rect to{x, y, dw, dh};
  const bool drawn = SDL_RenderCopy(w.renderer, w.surface, nullptr, &to) == 0;
  // What is drawn over the picture may reach the status bar's strip.
  SDL_RenderSetClipRect(w.renderer, &client_clip);
  if (over) over(dc);
  End(dc);
  return drawn ? TSurfaceShown::Shown : TSurfaceShown::Failed;
}

void SdlSetVSync(HWND window, bool on) {
  TSdlWindow* w = Prepare(window);
  if (!w) return;
  w->vsync = on;
  SDL_RenderSetVSync(w->renderer, on ? 1 : 0);
}

void SdlInjectDeviceLoss(HWND window) {
  auto it = Windows().find(window);
  if (it != Windows().end()) it->second.lossInjected = true;
}
