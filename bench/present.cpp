// Presenting the screen page on the window thread: a 1280 x 720 page with 5%
// of its cells changed per frame, shown at 1.5 times its size (full screen on
// a 1920 x 1080 monitor), through the accelerated presenter beside the
// software presenter (the anchor) in the same run; the ratio is printed as a
// counter. Costs are the window thread's processor time (the wall time is
// printed beside). The renderer is whatever SDL picks for the off-screen driver
// unless SDL_RENDER_DRIVER says otherwise; its name is printed.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/gpu_present.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "platform/backend.h"
#include "platform/presenter.h"
#include "platform/sdl/sdl_link.h"
#include "platform/sdl/sdl_presenter.h"
#include "shell/main_window.h"

namespace {

constexpr int kW = 1280, kH = 720, kOutW = 1920, kOutH = 1080;
constexpr UINT kPaint = 0x000F;
const HWND kWindow = reinterpret_cast<HWND>(uintptr_t{0x3200});
SDL_Window* g_window = nullptr;
SDL_Window* WindowOf(HWND) { return g_window; }

// What a paint costs the window thread is its own processor time: the
// device (or a software rasteriser's threads) works beside it.
double ThreadNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double WallNow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct TCost {
  double thread = 0, wall = 0;
};

// Changes 5% of the 144 cells (7) and marks them, as the sprite engine does.
void ChangeCells(TPage* page, std::mt19937& rng) {
  for (int i = 0; i < 7; ++i) {
    const int c = static_cast<int>(rng() % 16), r = static_cast<int>(rng() % 9);
    const TPageRect cell{c * kW / 16, r * kH / 9, kW / 16, kH / 9};
    PageFillRect(page, &cell, static_cast<uint32_t>(rng()) & 0x00FFFFFF);
    ScreenInvalidateRect(&cell);
  }
}

bool Open() {
  if (g_window) return true;
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  g_window = SDL_CreateWindow("bench", 0, 0, kOutW, kOutH, SDL_WINDOW_HIDDEN);
  if (!g_window) return false;
  g_sdl_window_of = WindowOf;
  PlatformSelectBackend(TBackend::Sdl);
  SetMainWindow(kWindow);
  SDL_RendererInfo info;
  if (SDL_Renderer* r = SdlPresenterRenderer(kWindow); r && SDL_GetRendererInfo(r, &info) == 0)
    fprintf(stderr, "renderer: %s\n", info.name);
  return true;
}

// One frame of the chosen path: cells changed, then the paint.
TCost Frame(TPage* page, std::mt19937& rng) {
  ChangeCells(page, rng);
  const double t0 = ThreadNow(), w0 = WallNow();
  ScreenPaintHandler(kWindow, kPaint, 0, 0);
  return TCost{ThreadNow() - t0, WallNow() - w0};
}

void BM_PresentFrame5PercentDirty(benchmark::State& state) {
  if (!Open()) {
    state.SkipWithError("no off-screen video");
    return;
  }
  D3dSetVSync(0);
  std::mt19937 rng(7);
  TPage* page = PageCreate32Clear(kW, kH, 1);
  SetScreenPage(page);
  auto geometry = [] {
    ScreenSetPresentSize(kOutW, kOutH, kOutW, kOutH, 1.5, 1.5);
    ScreenSetCenterOffset(0, 0);
  };
  // The software path first settles (its scaled page made), then both run
  // frame by frame side by side.
  geometry();
  Frame(page, rng);
  TCost gpu, software;
  for (auto _ : state) {
    // Software: the scaled page's cells, then the texture copy.
    D3dRelease();
    geometry();
    Frame(page, rng);  // the switch repaints whole once: not counted
    const TCost s = Frame(page, rng);
    software.thread += s.thread;
    software.wall += s.wall;
    if (D3dCreate(kW, kH) != 0) {
      state.SkipWithError("no accelerated surface");
      break;
    }
    geometry();
    Frame(page, rng);
    const TCost t = Frame(page, rng);
    gpu.thread += t.thread;
    gpu.wall += t.wall;
    state.SetIterationTime(t.thread);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["gpu_ms"] = gpu.thread / n * 1e3;
  state.counters["software_ms"] = software.thread / n * 1e3;
  state.counters["ratio"] = software.thread > 0 ? gpu.thread / software.thread : 0.0;
  state.counters["gpu_wall_ms"] = gpu.wall / n * 1e3;
  state.counters["software_wall_ms"] = software.wall / n * 1e3;
  D3dRelease();
  SetScreenPage(nullptr);
  PageFree(page, 1);
}
BENCHMARK(BM_PresentFrame5PercentDirty)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
