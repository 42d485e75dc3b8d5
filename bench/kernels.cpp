// The pixel kernels at 1280 x 720 against memcpy of the same bytes, measured
// in the same run, at every instruction-set level; and pixman's OVER with an
// a8 mask beside the alpha blend (loaded at run time when the library is
// there, so the benchmark builds without it).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/pixman_dl.h"
#include "graphics/kernel.h"
#include "graphics/page.h"

namespace {

constexpr int kW = 1280, kH = 720;
constexpr int64_t kPixels = int64_t{kW} * kH;

void Randomize(TPage* p, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < p->stride * p->height; ++i) p->pixels[i] = static_cast<uint8_t>(rng());
}

// A sprite-like transparency: opaque and clear runs with soft edges.
void SpriteAlpha(TPage* a) {
  std::mt19937 rng(7);
  for (int y = 0; y < a->height; ++y) {
    uint8_t* row = PageRow(a, y);
    for (int x = 0; x < a->width; ++x) {
      const int band = (x / 40 + y / 30) % 3;
      row[x] = band == 0 ? 0 : band == 1 ? 255 : static_cast<uint8_t>(rng());
    }
  }
}

// Runs of opaque (0) and clear (255) pixels of random lengths from 4 to 60,
// each change of run through a soft edge of 1 to 3 pixels: the outlines of
// characters and props, where an 8-pixel block is as often mixed as not.
void SpriteRunsAlpha(TPage* a) {
  std::mt19937 rng(11);
  for (int y = 0; y < a->height; ++y) {
    uint8_t* row = PageRow(a, y);
    bool clear = (rng() & 1) != 0;
    for (int x = 0; x < a->width;) {
      const int run = 4 + static_cast<int>(rng() % 57);
      for (int i = 0; i < run && x < a->width; ++i) row[x++] = clear ? 255 : 0;
      const int edge = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < edge && x < a->width; ++i) {
        const int level = 255 * (i + 1) / (edge + 1);
        row[x++] = static_cast<uint8_t>(clear ? 255 - level : level);
      }
      clear = !clear;
    }
  }
}

// The alpha of a case: 0 random, 1 bands of 40 pixels (opaque, clear,
// random), 2 sprite-like runs with soft edges, 3 clear everywhere.
void AlphaCase(TPage* a, int64_t kind) {
  if (kind == 1) SpriteAlpha(a);
  if (kind == 2) SpriteRunsAlpha(a);
  if (kind == 3) memset(a->pixels, 255, static_cast<size_t>(a->stride) * a->height);
}

struct Pages {
  TPage* src;
  TPage* srcAlpha;
  TPage* dst;
  Pages() {
    src = PageCreate32(kW, kH, 0);
    srcAlpha = PageCreate8(kW, kH, 0);
    dst = PageCreate32(kW, kH, 0);
    Randomize(src, 1);
    Randomize(srcAlpha, 2);
    Randomize(dst, 3);
    PageAttachAlpha(src, srcAlpha, 1);
  }
  ~Pages() { PageFreeAll(); }
};

void PerPixel(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.counters["ns_per_px"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kPixels) / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SetLevel(benchmark::State& state) {
  KernelSetLevel(static_cast<TKernelLevel>(state.range(0)));
  state.SetLabel(state.range(0) == 0 ? "scalar" : state.range(0) == 1 ? "sse2" : "avx2");
}

void BM_Memcpy32(benchmark::State& state) {
  std::vector<uint8_t> a(kPixels * 4, 1), b(kPixels * 4, 2);
  for (auto _ : state) {
    memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(a.size()));
  PerPixel(state);
}
BENCHMARK(BM_Memcpy32);

void BM_PageCopyRect(benchmark::State& state) {
  Pages p;
  TPageRect sr{0, 0, kW, kH}, d{0, 0, 0, 0};
  for (auto _ : state) {
    PageCopyRect(p.src, &sr, p.dst, &d);
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
BENCHMARK(BM_PageCopyRect);

void BM_PageAlphaBlend(benchmark::State& state) {
  SetLevel(state);
  Pages p;
  AlphaCase(p.srcAlpha, state.range(1));
  TPageRect sr{0, 0, kW, kH}, d{0, 0, 0, 0};
  const int t = static_cast<int>(state.range(2));
  for (auto _ : state) {
    PageAlphaBlend(p.src, &sr, p.dst, &d, t);
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
// level, alpha (see AlphaCase), t
BENCHMARK(BM_PageAlphaBlend)->ArgNames({"isa", "alpha", "t"})->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}, {0, 64}});

void BM_PageLevelBlend(benchmark::State& state) {
  SetLevel(state);
  Pages p;
  TPageRect sr{0, 0, kW, kH}, d{0, 0, 0, 0};
  for (auto _ : state) {
    PageLevelBlend(p.src, &sr, p.dst, &d, 100);
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
BENCHMARK(BM_PageLevelBlend)->ArgName("isa")->DenseRange(0, 2);

void BM_RowLerp(benchmark::State& state) {
  SetLevel(state);
  std::vector<uint8_t> p(kPixels * 4), q(kPixels * 4), out(kPixels * 4);
  std::mt19937 rng(4);
  for (auto& b : p) b = static_cast<uint8_t>(rng());
  for (auto& b : q) b = static_cast<uint8_t>(rng());
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) {
      const size_t o = static_cast<size_t>(y) * kW * 4;
      RowLerp(out.data() + o, p.data() + o, q.data() + o, kW * 4, 77);
    }
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
BENCHMARK(BM_RowLerp)->ArgName("isa")->DenseRange(0, 2);

void BM_PageAddBlend(benchmark::State& state) {
  SetLevel(state);
  Pages p;
  TPageRect sr{0, 0, kW, kH}, d{0, 0, 0, 0};
  for (auto _ : state) {
    PageAddBlend(p.src, &sr, p.dst, &d, 40);
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
BENCHMARK(BM_PageAddBlend)->ArgName("isa")->DenseRange(0, 2);

void BM_PageFillMasked(benchmark::State& state) {
  SetLevel(state);
  Pages p;
  TPageRect sr{0, 0, kW, kH}, d{0, 0, 0, 0};
  for (auto _ : state) {
    PageFillMasked(p.srcAlpha, &sr, p.dst, &d, 0x00336699);
    benchmark::ClobberMemory();
  }
  PerPixel(state);
}
BENCHMARK(BM_PageFillMasked)->ArgName("isa")->DenseRange(0, 2);

// pixman: OVER of an x8r8g8b8 source through an a8 mask onto an x8r8g8b8
// destination, the same work as the alpha-page blend.
void BM_PixmanOverA8(benchmark::State& state) {
  TPixman px;
  if (!px.Load()) {
    state.SkipWithError("libpixman-1.so.0 not found");
    return;
  }
  Pages p;
  AlphaCase(p.srcAlpha, state.range(0));
  pixman_image_t* s = px.create(kPixmanX8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(p.src->pixels), p.src->stride);
  pixman_image_t* m =
      px.create(kPixmanA8, kW, kH, reinterpret_cast<uint32_t*>(p.srcAlpha->pixels), p.srcAlpha->stride);
  pixman_image_t* d = px.create(kPixmanX8r8g8b8, kW, kH, reinterpret_cast<uint32_t*>(p.dst->pixels), p.dst->stride);
  for (auto _ : state) {
    px.composite(kPixmanOpOver, s, m, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  px.unref(s);
  px.unref(m);
  px.unref(d);
  PerPixel(state);
}
BENCHMARK(BM_PixmanOverA8)->ArgName("alpha")->DenseRange(0, 3);

}  // namespace
