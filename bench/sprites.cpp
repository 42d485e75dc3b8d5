// Sprite composition at 1280 x 720, each beside an anchor measured in the
// same run, with the ratio printed as a counter:
// - a typical frame (20 sprites, one moving a few pixels and one fading, so a
//   few cells are dirty): SpriteUpdateFrame against memcpy of one frame;
// - a full recomposition of 5 blended full-screen layers (every cell dirty)
//   against pixman's OVER of the same 5 layers through their a8 masks.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <random>
#include <vector>

#include "files/env.h"
#include "graphics/page.h"
#include "graphics/page_dirty.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "platform/backend.h"
#include "vm/run_control.h"

#ifdef OVRANI_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int kW = 1280, kH = 720;
// Monotonic seconds (<chrono> does not build with the engine's Shift-JIS
// execution character set).
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double Seconds(double a, double b) { return b - a; }

TPage* Random32(int w, int h, uint32_t seed) {
  TPage* p = PageCreate32(w, h, 0);
  std::mt19937 rng(seed);
  for (int i = 0; i < p->stride * p->height; ++i) p->pixels[i] = static_cast<uint8_t>(rng());
  return p;
}

// Transparencies as sprites have them: opaque and clear runs, soft edges.
TPage* SpriteAlpha(int w, int h, uint32_t seed) {
  TPage* a = PageCreate8(w, h, 0);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = PageRow(a, y);
    for (int x = 0; x < w; ++x) {
      const int band = (x / 40 + y / 30) % 3;
      row[x] = band == 0 ? 0 : band == 1 ? 255 : static_cast<uint8_t>(rng());
    }
  }
  return a;
}

TSprite* Place(TPage* page, TPage* screen, int x, int y) {
  TSprite* s = SpriteCreate(page, 0, 0, page->width, page->height, screen);
  s->x = x;
  s->y = y;
  return s;
}

// A 1280 x 720 client with its screen page and node.
struct TScene {
  TPage* screen;
  TScene() {
    PlatformSelectBackend(TBackend::Headless);
    SetClientSize(kW, kH);
    SpriteResetForTests();
    screen = PageCreate32Clear(kW, kH, 1);
    SetScreenPage(screen);
    SpriteTargetCreateScreen(1);
  }
  ~TScene() {
    SpriteResetForTests();
    SetScreenPage(nullptr);
    PageFreeAll();
  }
};

// An instant move, as sprite_move with three arguments starts it.
void MoveTo(TSprite* s, int x, int y) {
  s->move.state = 1;
  s->move.duration = 0;
  s->move.startX = s->x;
  s->move.startY = s->y;
  s->move.deltaX = x - s->x;
  s->move.deltaY = y - s->y;
}

void Report(benchmark::State& state, double ours, double anchor) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ms"] = ours / n * 1e3;
  state.counters["anchor_ms"] = anchor / n * 1e3;
  state.counters["ratio"] = anchor > 0 ? ours / anchor : 0.0;
}

void BM_SpriteTypicalFrame(benchmark::State& state) {
  TScene scene;
  std::vector<TSprite*> small;
  Place(Random32(kW, kH, 1), scene.screen, 0, 0);  // the background
  for (int i = 0; i < 3; ++i) {  // characters
    TPage* p = Random32(400, 600, 10 + i);
    PageAttachAlpha(p, SpriteAlpha(400, 600, 20 + i), 1);
    Place(p, scene.screen, 60 + 400 * i, 120);
  }
  TPage* window = Random32(1200, 200, 30);  // the message window
  PageAttachAlpha(window, SpriteAlpha(1200, 200, 31), 1);
  Place(window, scene.screen, 40, 500)->transparency = 64;
  for (int i = 0; i < 15; ++i) {  // small pieces: icons, buttons, a cursor
    TPage* p = Random32(64, 64, 40 + i);
    PageAttachAlpha(p, SpriteAlpha(64, 64, 60 + i), 1);
    small.push_back(Place(p, scene.screen, 70 * i + 20, 20 + 30 * (i % 3)));
  }
  g_run.frame_time = 1000;
  const TPageRect all{0, 0, kW, kH};
  PageMarkDirty(scene.screen, &all);
  SpriteUpdateFrame();
  std::vector<uint8_t> a(static_cast<size_t>(kW) * kH * 4, 1), b(a.size(), 2);
  double ours = 0, anchor = 0;
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    g_run.frame_time += 16;
    TSprite* mover = small[frame % small.size()];
    MoveTo(mover, mover->x + (frame % 2 ? 3 : -3), mover->y + 1 - (frame % 3));
    TSprite* fader = small[(frame + 7) % small.size()];
    fader->transparency = (fader->transparency + 9) % 200;
    SpriteMarkSource(fader);
    const auto t0 = Now();
    SpriteUpdateFrame();
    const auto t1 = Now();
    memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
    const auto t2 = Now();
    ours += Seconds(t0, t1);
    anchor += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  Report(state, ours, anchor);
}
BENCHMARK(BM_SpriteTypicalFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SpriteFullRecomposition5Layers(benchmark::State& state) {
  TScene scene;
  struct TLayer {
    TPage* page;
    TPage* alpha;
  };
  std::vector<TLayer> layers;
  for (int i = 0; i < 5; ++i) {
    TPage* p = Random32(kW, kH, 100 + i);
    TPage* a = SpriteAlpha(kW, kH, 200 + i);
    PageAttachAlpha(p, a, 1);
    Place(p, scene.screen, 0, 0);
    layers.push_back(TLayer{p, a});
  }
  TSpriteTarget* node = SpriteFindTarget(scene.screen);
  const TPageRect all{0, 0, kW, kH};
#ifdef OVRANI_HAVE_PIXMAN
  std::vector<pixman_image_t*> src, mask;
  for (const TLayer& l : layers) {
    src.push_back(pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(l.page->pixels),
                                           l.page->stride));
    mask.push_back(
        pixman_image_create_bits(PIXMAN_a8, kW, kH, reinterpret_cast<uint32_t*>(l.alpha->pixels), l.alpha->stride));
  }
  TPage* out = PageCreate32Clear(kW, kH, 0);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(out->pixels), out->stride);
#endif
  double ours = 0, anchor = 0;
  for (auto _ : state) {
    const auto t0 = Now();
    SpriteTargetMarkCells(node, &all);
    SpriteCompose(node);
    benchmark::ClobberMemory();
    const auto t1 = Now();
#ifdef OVRANI_HAVE_PIXMAN
    for (size_t i = 0; i < src.size(); ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, src[i], mask[i], dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
#endif
    const auto t2 = Now();
    ours += Seconds(t0, t1);
    anchor += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
#ifdef OVRANI_HAVE_PIXMAN
  for (size_t i = 0; i < src.size(); ++i) {
    pixman_image_unref(src[i]);
    pixman_image_unref(mask[i]);
  }
  pixman_image_unref(dst);
#else
  state.SetLabel("pixman missing: no anchor");
#endif
  Report(state, ours, anchor);
}
BENCHMARK(BM_SpriteFullRecomposition5Layers)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
