// The bilinear scaled copy of a 1280 x 720 picture onto 1920 x 1080 (the
// screen rescaled for a full-HD window) with 1, 2, 4 and 8 bands and with the
// machine's own split, next to pixman's bilinear scale of the same pictures
// in the same run; one benchmark times both in each turn and prints the
// ratio. The turned nearest-sample copy of a sprite-sized picture is timed as
// well.
#include <benchmark/benchmark.h>

#include <time.h>

#include <random>
#include <string>

#include "bench/pixman_dl.h"
#include "graphics/page.h"
#include "graphics/scale.h"

namespace {

constexpr int kSrcW = 1280, kSrcH = 720, kDstW = 1920, kDstH = 1080;
constexpr double kScale = 1.5;

void Randomize(TPage* p, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int i = 0; i < p->stride * p->height; ++i) p->pixels[i] = static_cast<uint8_t>(rng());
}

struct Pictures {
  TPage* src;
  TPage* dst;
  Pictures() {
    src = PageCreate32(kSrcW, kSrcH, 0);
    dst = PageCreate32Clear(kDstW, kDstH, 0);
    Randomize(src, 1);
  }
  ~Pictures() { PageFreeAll(); }
  void Ours() {
    const TPageRect sr{0, 0, kSrcW, kSrcH}, dr{0, 0, kDstW, kDstH};
    HQGrpModifyCopy(src, &sr, dst, &dr, kScale, kScale);
  }
};

// pixman's SRC through a bilinear filter with the destination-to-source
// transform of the same scale.
struct PixmanScale {
  TPixman px;
  pixman_image_t* s = nullptr;
  pixman_image_t* d = nullptr;
  bool Open(TPage* src, TPage* dst) {
    if (!px.Load()) return false;
    s = px.create(kPixmanX8r8g8b8, kSrcW, kSrcH, reinterpret_cast<uint32_t*>(src->pixels), src->stride);
    d = px.create(kPixmanX8r8g8b8, kDstW, kDstH, reinterpret_cast<uint32_t*>(dst->pixels), dst->stride);
    const int32_t inv = static_cast<int32_t>(65536 / kScale);
    const TPixmanTransform t{{{inv, 0, 0}, {0, inv, 0}, {0, 0, 65536}}};
    return s && d && px.setTransform(s, &t) && px.setFilter(s, kPixmanFilterBilinear, nullptr, 0);
  }
  void Run() { px.composite(kPixmanOpSrc, s, nullptr, d, 0, 0, 0, 0, 0, 0, kDstW, kDstH); }
  ~PixmanScale() {
    if (s) px.unref(s);
    if (d) px.unref(d);
  }
};

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Argument: the processor count the bands are planned for (0: the machine's).
void BM_Upscale(benchmark::State& state) {
  HQGrpSetProcessorCount(static_cast<int>(state.range(0)));
  Pictures p;
  p.Ours();  // the workers start on the first copy
  for (auto _ : state) {
    p.Ours();
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::to_string(HQGrpLastBandCount()) + " bands");
  HQGrpSetProcessorCount(0);
}
// Wall time: most of the work runs on the workers.
BENCHMARK(BM_Upscale)
    ->ArgName("processors")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_PixmanUpscale(benchmark::State& state) {
  Pictures p;
  PixmanScale px;
  if (!px.Open(p.src, p.dst)) {
    state.SkipWithError("libpixman-1.so.0 not found");
    return;
  }
  for (auto _ : state) {
    px.Run();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PixmanUpscale)->UseRealTime()->Unit(benchmark::kMillisecond);

// Both in every turn, with the machine's split: the wall milliseconds of each
// and ours divided by pixman's (below 1: ours is faster).
void BM_UpscaleBesidePixman(benchmark::State& state) {
  Pictures p;
  PixmanScale px;
  if (!px.Open(p.src, p.dst)) {
    state.SkipWithError("libpixman-1.so.0 not found");
    return;
  }
  p.Ours();
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const double t0 = NowMs();
    p.Ours();
    benchmark::ClobberMemory();
    const double t1 = NowMs();
    px.Run();
    benchmark::ClobberMemory();
    const double t2 = NowMs();
    ours += t1 - t0;
    theirs += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["pixman_ms"] = theirs / n;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.SetLabel(std::to_string(HQGrpLastBandCount()) + " bands");
}
BENCHMARK(BM_UpscaleBesidePixman)->UseRealTime()->Unit(benchmark::kMillisecond);

// A 300 x 400 sprite turned by 30 degrees and zoomed by 1.2 into a 600 x 600
// square, the transform render of a modify sprite.
void BM_TurnedSprite(benchmark::State& state) {
  TPage* src = PageCreate32(300, 400, 0);
  TPage* dst = PageCreate32Clear(600, 600, 0);
  Randomize(src, 2);
  const TPageRect sr{0, 0, 300, 400}, dr{0, 0, 600, 600};
  for (auto _ : state) {
    GrpModifyCopy(src, &sr, dst, &dr, 30.0, 1.2, 1.2);
    benchmark::ClobberMemory();
  }
  PageFreeAll();
}
BENCHMARK(BM_TurnedSprite)->Unit(benchmark::kMillisecond);

}  // namespace
