#include "graphics/scale.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "files/msgbox.h"
#include "graphics/kernel.h"
#include "graphics/kernel_rows.h"

namespace {

// A source page as a copy reads it: the page itself, or a private copy of
// the part that is read when the copy writes the page it reads.
struct TSourceView {
  const uint8_t* base;
  ptrdiff_t stride;
  int64_t ox, oy;  // the page coordinates of base
  int bpp;         // bytes per pixel
  const uint8_t* At(int64_t x, int64_t y) const { return base + (y - oy) * stride + (x - ox) * bpp; }
};

TSourceView ViewOf(const TPage* page) {
  return TSourceView{page->pixels, page->stride, 0, 0, page->bitsPerPixel / 8};
}

// The rectangle [x0, x1) x [y0, y1) of a page copied into `keep`.
TSourceView Snapshot(const TPage* page, int64_t x0, int64_t y0, int64_t x1, int64_t y1, std::vector<uint8_t>* keep) {
  const int bpp = page->bitsPerPixel / 8;
  const size_t rowBytes = static_cast<size_t>(x1 - x0) * bpp;
  keep->resize(rowBytes * static_cast<size_t>(y1 - y0));
  for (int64_t y = y0; y < y1; ++y)
    memcpy(keep->data() + static_cast<size_t>(y - y0) * rowBytes, PageRow(page, static_cast<int32_t>(y)) + x0 * bpp,
           rowBytes);
  return TSourceView{keep->data(), static_cast<ptrdiff_t>(rowBytes), x0, y0, bpp};
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

// The 2.14 fixed-point step of a scale: trunc(16384 / scale); -1 when it is
// too large for the start products (up to 2^32 pixels times the step) to
// stay within 64 bits.
int64_t Step(double scale) {
  double step = 16384.0 / scale;
  if (!(step >= 0.0) || step > 1e9) return -1;
  return static_cast<int64_t>(step);
}

// The parameters of one bilinear copy, in one block: written by the window
// thread before any band runs, only read while bands run.
struct THqJob {
  TPage* dst = nullptr;
  TSourceView src{};
  int64_t X0 = 0, Y0 = 0, W = 0, H = 0;  // the destination area after the trims
  int64_t u = 0, v = 0, bx = 0, by = 0;  // 2.14 start and steps
};
THqJob g_hq;
// The source when it is also the destination, copied before the bands run.
std::vector<uint8_t> g_hqSource;
int g_processorsForTests = 0;
int g_lastBandCount = 0;

// The sample columns of the destination columns: for k < w, x = u + k x bx
// gives the byte offset of the pixel x >> 14 within a view's row and the
// fraction x & 16383 by which the next pixel is mixed in.
void SampleColumns(const TSourceView& src, int64_t u, int64_t bx, int64_t w, int32_t* at, int32_t* frac) {
  for (int64_t k = 0; k < w; ++k) {
    const int64_t x = u + k * bx;
    at[k] = static_cast<int32_t>(((x >> 14) - src.ox) * src.bpp);
    frac[k] = static_cast<int32_t>(x & 16383);
  }
}

// Source row y resampled across at the sample columns.
void ResampleRow(const TSourceView& src, int64_t y, const int32_t* at, const int32_t* frac, int64_t w,
                 uint8_t* out) {
  const uint8_t* row = src.At(src.ox, y);
  if (src.bpp == 4) {
    KernelRows().resample32(out, row, at, frac, static_cast<int>(w));
    return;
  }
  for (int64_t k = 0; k < w; ++k) {
    const uint8_t* p = row + at[k];
    const unsigned c = static_cast<unsigned>(frac[k]), ic = 16384 - c;
    out[k] = static_cast<uint8_t>((p[0] * ic + p[1] * c) >> 14);
  }
}

bool HqDepthsSupported(const TPage* src, const TPage* dst) {
  const int bits = src->bitsPerPixel;
  if (bits == dst->bitsPerPixel && (bits == 32 || bits == 8)) return true;
  fputs("HQGrpModifyCopy NotSupportFormat\n", stderr);
  return false;
}

// The persistent workers. The window thread posts a job's bands and draws
// them too; every thread takes the next band not yet taken until none is
// left, so a worker that wakes late (or never started) only leaves more of
// the bands to the others. Each band is still drawn whole by one thread.
// Starting threads per copy would cost more than the copy at screen sizes;
// the workers sleep between jobs and are never stopped (the process's end
// takes them).
struct TScalePool {
  std::mutex lock;
  std::condition_variable wake, done;
  int workers = 0;   // started; touched by the window thread only
  uint64_t job = 0;  // the number of the latest job
  TScaleBand bands[kScaleMaxBands]{};
  int bandCount = 0;
  int next = 0;       // the next band to take
  int remaining = 0;  // bands not yet drawn
};

TScalePool& Pool() {
  static TScalePool* pool = new TScalePool;  // outlives the workers that wait on it
  return *pool;
}

// Takes and draws bands of the current job until none is left; called with
// the lock held, returns with it held.
void DrawBands(TScalePool& p, std::unique_lock<std::mutex>& guard) {
  while (p.next < p.bandCount) {
    const TScaleBand band = p.bands[p.next++];
    guard.unlock();
    HQGrpModifyCopyWorker(band);
    guard.lock();
    if (--p.remaining == 0) p.done.notify_all();
  }
}

void WorkerMain(uint64_t seen) {
  TScalePool& p = Pool();
  std::unique_lock<std::mutex> guard(p.lock);
  for (;;) {
    p.wake.wait(guard, [&] { return p.job != seen; });
    seen = p.job;
    DrawBands(p, guard);
  }
}

// Starts workers until `count` run (a thread that cannot be started leaves
// its share to the others).
void EnsureWorkers(int count) {
  TScalePool& p = Pool();
  while (p.workers < count) {
    try {
      std::thread(WorkerMain, p.job).detach();
    } catch (const std::system_error&) {
      return;
    }
    ++p.workers;
  }
}

void RunBands(const TScaleBand* bands, int count) {
  if (count <= 1) {
    HQGrpModifyCopyWorker(bands[0]);
    return;
  }
  TScalePool& p = Pool();
  EnsureWorkers(count - 1);
  std::unique_lock<std::mutex> guard(p.lock);
  for (int k = 0; k < count; ++k) p.bands[k] = bands[k];
  p.bandCount = count;
  p.next = 0;
  p.remaining = count;
  ++p.job;
  p.wake.notify_all();
  DrawBands(p, guard);
  p.done.wait(guard, [&] { return p.remaining == 0; });
}

// The bilinear copy once the rectangles are settled: source bounds [x0, x1) x
// [y0, y1), the clipped destination d, the centres that align the two and the
// 2.14 steps. `sourceRows` decides whether the bands are spread over workers.
void HqCopy(TPage* src, TPage* dst, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t scx, int64_t scy,
            int64_t dcx, int64_t dcy, const TPageRect& d, int64_t bx, int64_t by, int64_t sourceRows) {
  int64_t X0 = d.x, Y0 = d.y, W = d.w, H = d.h;
  int64_t u = scx * 16384 - (dcx - X0) * bx + bx / 2 - 8192;
  while (u < x0 * 16384) {
    ++X0;
    u += bx;
    if (--W == 0) return;
  }
  while (u + (W - 1) * bx >= (x1 - 1) * 16384) {
    if (--W == 0) return;
  }
  int64_t v = by / 2 + scy * 16384 - (dcy - Y0) * by - 8192;
  while (v < y0 * 16384) {
    ++Y0;
    v += by;
    if (--H == 0) return;
  }
  while (v + (H - 1) * by >= (y1 - 1) * 16384) {
    if (--H == 0) return;
  }
  g_hq.dst = dst;
  g_hq.src = src == dst ? Snapshot(src, x0, y0, x1, y1, &g_hqSource) : ViewOf(src);
  g_hq.X0 = X0;
  g_hq.Y0 = Y0;
  g_hq.W = W;
  g_hq.H = H;
  g_hq.u = u;
  g_hq.v = v;
  g_hq.bx = bx;
  g_hq.by = by;
  const int processors = g_processorsForTests > 0 ? g_processorsForTests : GetProcessorCount();
  TScaleBand bands[kScaleMaxBands];
  const int count = HQGrpPlanBands(sourceRows, H, processors, bands);
  g_lastBandCount = count;
  RunBands(bands, count);
  g_hq.dst = nullptr;
  std::vector<uint8_t>().swap(g_hqSource);
}

}  // namespace

int HQGrpPlanBands(int64_t sourceRows, int64_t rows, int processors, TScaleBand out[kScaleMaxBands]) {
  int n = 1;
  if (sourceRows >= 100) n = processors >= 8 ? 8 : processors >= 4 ? 4 : processors >= 2 ? 2 : 1;
  const int64_t each = rows / n;
  for (int k = 0; k < n; ++k) out[k] = TScaleBand{k * each, k == n - 1 ? rows : (k + 1) * each};
  return n;
}

void HQGrpSetProcessorCount(int count) { g_processorsForTests = count; }
int HQGrpLastBandCount() { return g_lastBandCount; }

void HQGrpModifyCopyWorker(const TScaleBand& band) {
  const THqJob& j = g_hq;
  if (!j.dst || j.src.bpp != j.dst->bitsPerPixel / 8) return;
  const int64_t first = band.first < 0 ? 0 : band.first, end = band.end > j.H ? j.H : band.end;
  if (first >= end) return;
  const int bpp = j.src.bpp;
  const int n = static_cast<int>(j.W) * bpp;
  const int64_t col = j.u >> 14;
  auto out = [&](int64_t r) { return PageRow(j.dst, static_cast<int32_t>(j.Y0 + r)) + j.X0 * bpp; };
  if (j.bx == 16384) {
    // No horizontal scaling: the two source rows are mixed directly.
    for (int64_t r = first; r < end; ++r) {
      const int64_t vr = j.v + r * j.by, upper = vr >> 14;
      RowLerp(out(r), j.src.At(col, upper + 1), j.src.At(col, upper), n, static_cast<int>((vr >> 6) & 255));
    }
    return;
  }
  // Each source row is resampled across at most once while it stays in use.
  std::vector<uint8_t> bufUpper(static_cast<size_t>(n)), bufLower(static_cast<size_t>(n));
  std::vector<int32_t> at(static_cast<size_t>(j.W)), frac(static_cast<size_t>(j.W));
  SampleColumns(j.src, j.u, j.bx, j.W, at.data(), frac.data());
  int64_t haveUpper = -1, haveLower = -1;
  for (int64_t r = first; r < end; ++r) {
    const int64_t vr = j.v + r * j.by, upper = vr >> 14, lower = upper + 1;
    if (upper != haveUpper) {
      if (upper == haveLower) {
        bufUpper.swap(bufLower);
        haveLower = -1;
      } else {
        ResampleRow(j.src, upper, at.data(), frac.data(), j.W, bufUpper.data());
      }
      haveUpper = upper;
    }
    if (lower != haveLower) {
      ResampleRow(j.src, lower, at.data(), frac.data(), j.W, bufLower.data());
      haveLower = lower;
    }
    RowLerp(out(r), bufLower.data(), bufUpper.data(), n, static_cast<int>((vr >> 6) & 255));
  }
}

void HQGrpModifyCopy(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr, double sx, double sy) {
  if (!src || !dst || !sr || !dr || !(sx > 0.0) || !(sy > 0.0)) return;
  if (!HqDepthsSupported(src, dst) || !PageOwnPixelsWithAlpha(dst)) return;
  // Centres from the unclipped rectangles.
  const int64_t scx = int64_t{sr->x} + sr->w / 2, scy = int64_t{sr->y} + sr->h / 2;
  const int64_t dcx = int64_t{dr->x} + dr->w / 2, dcy = int64_t{dr->y} + dr->h / 2;
  TPageRect s = *sr, d = *dr;
  if (PageClipRect(src, &s) || PageClipRect(dst, &d)) return;
  const int64_t bx = Step(sx), by = Step(sy);
  if (bx < 0 || by < 0) return;
  HqCopy(src, dst, s.x, s.y, s.x + s.w, s.y + s.h, scx, scy, dcx, dcy, d, bx, by, s.h);
}

void HQGrpScaleArea(TPage* src, TPage* dst, const TPageRect* area, double sx, double sy) {
  if (!src || !dst || !area || !(sx > 0.0) || !(sy > 0.0)) return;
  if (!HqDepthsSupported(src, dst) || !PageOwnPixelsWithAlpha(dst)) return;
  TPageRect d = *area;
  if (src->width <= 0 || src->height <= 0 || PageClipRect(dst, &d)) return;
  const int64_t bx = Step(sx), by = Step(sy);
  if (bx < 0 || by < 0) return;
  // The source rows the area reads, for the choice of workers.
  const int64_t rows = (static_cast<int64_t>(d.h) * by >> 14) + 2;
  HqCopy(src, dst, 0, 0, src->width, src->height, src->width / 2, src->height / 2, dst->width / 2,
         dst->height / 2, d, bx, by, rows);
}

namespace {

// Narrows [*first, *end) to the steps i whose point a + i x d lies in
// [lo, hi). The point moves along a line, so those steps are one run: the
// same pixels as skipping from the left while outside, then drawing until
// the point leaves again.
void NarrowToBounds(int64_t a, int64_t d, int64_t lo, int64_t hi, int64_t* first, int64_t* end) {
  int64_t f, e;
  if (d == 0) {
    if (a >= lo && a < hi) return;
    f = 0;
    e = 0;
  } else if (d > 0) {
    f = -FloorDiv(a - lo, d);  // ceil((lo - a) / d)
    e = -FloorDiv(a - hi, d);  // ceil((hi - a) / d)
  } else {
    f = FloorDiv(a - hi, -d) + 1;
    e = FloorDiv(a - lo, -d) + 1;
  }
  if (f > *first) *first = f;
  if (e < *end) *end = e;
}

// What the turned copy draws: the destination area, the 16.16 start and
// steps, the source bounds and the pages and views involved.
struct TTurn {
  TSourceView src;
  TSourceView srcAlpha;    // read when alphaFromSource
  const uint8_t* palette;  // an 8-bit source's
  TPage* dst;
  TPage* dstAlpha;  // or null
  bool alphaFromSource;
  int64_t X0, Y0, W, H;
  int64_t us, vs, dxx, dxy, dyx, dyy;
  int64_t lox, loy, hix, hiy;  // source bounds, 16.16
};

// One sampler per depth combination; A: 0 no destination alpha page, 1 the
// source's alpha byte, 2 opaque (0).
template <int SrcBits, int DstBits, int A>
void TurnRows(const TTurn& t) {
  for (int64_t r = 0; r < t.H; ++r) {
    const int64_t u0 = t.us + r * t.dxy, v0 = t.vs + r * t.dyy;
    int64_t first = 0, end = t.W;
    NarrowToBounds(u0, t.dxx, t.lox, t.hix, &first, &end);
    NarrowToBounds(v0, t.dyx, t.loy, t.hiy, &first, &end);
    if (first >= end) continue;
    const int32_t y = static_cast<int32_t>(t.Y0 + r);
    uint8_t* out = PageRow(t.dst, y) + (t.X0 + first) * (DstBits / 8);
    uint8_t* outA = A != 0 ? PageRow(t.dstAlpha, y) + t.X0 + first : nullptr;
    int64_t u = u0 + first * t.dxx, v = v0 + first * t.dyx;
    for (int64_t i = first; i < end; ++i, u += t.dxx, v += t.dyx) {
      const int64_t px = u >> 16, py = v >> 16;
      const uint8_t* s = t.src.At(px, py);
      if constexpr (SrcBits == 32) {
        memcpy(out, s, 4);
        out += 4;
      } else if constexpr (DstBits == 32) {
        const uint8_t* e = t.palette + 4 * s[0];
        out[0] = e[0];
        out[1] = e[1];
        out[2] = e[2];
        out[3] = 0;
        out += 4;
      } else {
        *out++ = s[0];
      }
      if constexpr (A == 1) *outA++ = *t.srcAlpha.At(px, py);
      if constexpr (A == 2) *outA++ = 0;
    }
  }
}

template <int SrcBits, int DstBits>
void TurnRowsFor(const TTurn& t) {
  if (!t.dstAlpha) {
    TurnRows<SrcBits, DstBits, 0>(t);
  } else if (t.alphaFromSource) {
    TurnRows<SrcBits, DstBits, 1>(t);
  } else {
    TurnRows<SrcBits, DstBits, 2>(t);
  }
}

int32_t ClampInt32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}

// Fills the part of r inside an 8-bit page with 0 (an alpha page: opaque).
void FillOpaque(TPage* alpha, const TPageRect* r) {
  TPageRect c = *r;
  if (PageClipRect(alpha, &c)) return;
  for (int32_t y = c.y; y < c.y + c.h; ++y) memset(PageRow(alpha, y) + c.x, 0, static_cast<size_t>(c.w));
}

// The general path: a turn, or a mirroring scale.
void TurnedCopy(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr, double angle, double sx,
                double sy) {
  // Centres from the unclipped rectangles.
  const int64_t scx = int64_t{sr->x} + sr->w / 2, scy = int64_t{sr->y} + sr->h / 2;
  const int64_t dcx = int64_t{dr->x} + dr->w / 2, dcy = int64_t{dr->y} + dr->h / 2;
  TPageRect s = *sr, d = *dr;
  if (PageClipRect(src, &s) || PageClipRect(dst, &d)) return;
  const int64_t x0 = s.x, y0 = s.y, x1 = x0 + s.w, y1 = y0 + s.h;

  const double theta = -angle * 3.1415926535 / 180.0;
  // Each step a double truncated toward zero; with |scale| > 0.002 they stay
  // within 32 bits, and every product below is worked in 64.
  const int64_t dxx = static_cast<int64_t>(std::cos(theta) * 65536.0 / sx);
  const int64_t dxy = static_cast<int64_t>(-std::sin(theta) * 65536.0 / sx);
  const int64_t dyx = static_cast<int64_t>(std::sin(theta) * 65536.0 / sy);
  const int64_t dyy = static_cast<int64_t>(std::cos(theta) * 65536.0 / sy);

  TTurn t{};
  t.dst = dst;
  t.dstAlpha = dst->alphaPage;
  t.alphaFromSource = t.dstAlpha && src->alphaPage;
  t.palette = src->palette;
  t.X0 = d.x;
  t.Y0 = d.y;
  t.W = d.w;
  t.H = d.h;
  t.dxx = dxx;
  t.dxy = dxy;
  t.dyx = dyx;
  t.dyy = dyy;
  t.us = scx * 65536 - dxx * (dcx - t.X0) - dxy * (dcy - t.Y0);
  t.vs = scy * 65536 - dyx * (dcx - t.X0) - dyy * (dcy - t.Y0);
  t.lox = x0 * 65536;
  t.hix = x1 * 65536;
  t.loy = y0 * 65536;
  t.hiy = y1 * 65536;

  // Drawing onto the page it reads (or its alpha page) would read pixels the
  // copy has already written: such a source is copied first.
  auto written = [&](const TPage* p) { return p == dst || (p && p == t.dstAlpha); };
  std::vector<uint8_t> keep, keepAlpha;
  t.src = written(src) ? Snapshot(src, x0, y0, x1, y1, &keep) : ViewOf(src);
  if (t.alphaFromSource) {
    TPage* a = src->alphaPage;
    t.srcAlpha = written(a) ? Snapshot(a, x0, y0, x1, y1, &keepAlpha) : ViewOf(a);
  }

  if (src->bitsPerPixel == 32 && dst->bitsPerPixel == 32) {
    TurnRowsFor<32, 32>(t);
  } else if (src->bitsPerPixel == 8 && dst->bitsPerPixel == 32) {
    TurnRowsFor<8, 32>(t);
  } else if (src->bitsPerPixel == 8 && dst->bitsPerPixel == 8) {
    TurnRowsFor<8, 8>(t);
  }
}

bool Usable(double v) { return std::isfinite(v); }

// Whether an angle counts as no turn: its thousandths, truncated to an int,
// are a whole number of turns. Thousandths beyond an int count as a turn.
bool NoTurn(double angle) {
  const double m = angle * 1000.0;
  if (!(m > -2147483649.0 && m < 2147483648.0)) return false;
  return static_cast<int32_t>(m) % 360000 == 0;
}

}  // namespace

void GrpModifyCopy(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr, double angle, double sx,
                   double sy) {
  if (!src || !dst || !sr || !dr || !PageOwnPixelsWithAlpha(dst)) return;
  if (!Usable(angle) || !Usable(sx) || !Usable(sy)) return;
  if (std::fabs(sx) <= 0.002 || std::fabs(sy) <= 0.002) return;
  if (src->bitsPerPixel == 32 && dst->bitsPerPixel == 8) return;
  const bool turn = !NoTurn(angle);
  if (!turn && sx == 1.0 && sy == 1.0) {
    // A plain copy centred in dr.
    TPageRect s = *sr;
    TPageRect d{ClampInt32(dr->x + (int64_t{dr->w} - sr->w + 1) / 2), ClampInt32(dr->y + (int64_t{dr->h} - sr->h + 1) / 2),
                0, 0};
    if (PageClipCopy(src, &s, dst, &d)) return;
    PageCopyRect(src, &s, dst, &d);
    if (TPage* da = dst->alphaPage) {
      if (src->alphaPage) {
        PageCopyRect(src->alphaPage, &s, da, &d);
      } else {
        FillOpaque(da, dr);
      }
    }
    return;
  }
  if (!turn && sx > 0.0 && sy > 0.0) {
    HQGrpModifyCopy(src, sr, dst, dr, sx, sy);
    if (TPage* da = dst->alphaPage) {
      if (src->alphaPage) {
        HQGrpModifyCopy(src->alphaPage, sr, da, dr, sx, sy);
      } else {
        FillOpaque(da, dr);
      }
    }
    return;
  }
  TurnedCopy(src, sr, dst, dr, angle, sx, sy);
}

namespace {

// Writes source pixel `x` of row `s` to destination pixel `i` of row `o`.
inline void PutPixel(const TPage* src, const uint8_t* s, int32_t x, const TPage* dst, uint8_t* o, int32_t i) {
  if (src->bitsPerPixel == 32) {
    memcpy(o + 4 * i, s + 4 * x, 4);
  } else if (dst->bitsPerPixel == 8) {
    o[i] = s[x];
  } else {
    const uint8_t* e = src->palette + 4 * s[x];
    o[4 * i + 0] = e[0];
    o[4 * i + 1] = e[1];
    o[4 * i + 2] = e[2];
    o[4 * i + 3] = 0;
  }
}

void StretchRow(const TPage* src, const uint8_t* s, int32_t sw, const TPage* dst, uint8_t* o, int32_t dw) {
  if (sw == dw) {
    for (int32_t i = 0; i < dw; ++i) PutPixel(src, s, i, dst, o, i);
  } else if (sw > dw) {
    int64_t e = sw / 2;
    int32_t taken = 0;
    for (int32_t x = 0; x < sw && taken < dw; ++x) {
      e -= dw;
      if (e < 0) {
        PutPixel(src, s, x, dst, o, taken++);
        e += sw;
      }
    }
  } else {
    int32_t x = 0;
    PutPixel(src, s, 0, dst, o, 0);
    int64_t e = dw - 1;
    for (int32_t i = 1; i < dw; ++i) {
      e -= sw;
      if (e < 0) {
        if (x + 1 < sw) ++x;
        e += dw;
      }
      PutPixel(src, s, x, dst, o, i);
    }
  }
}

}  // namespace

void PageStretchRect(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr) {
  if (!src || !dst || !sr || !dr || !PageOwnPixelsWithAlpha(dst)) return;
  if (src->bitsPerPixel == 32 && dst->bitsPerPixel != 32) return;
  if (src->bitsPerPixel != 32 && src->bitsPerPixel != 8) return;
  if (dst->bitsPerPixel != 32 && dst->bitsPerPixel != 8) return;
  if (sr->w <= 0 || sr->h <= 0 || dr->w <= 0 || dr->h <= 0) return;
  TPageRect s = *sr;
  if (PageClipRect(src, &s)) return;
  int64_t dx = dr->x, dy = dr->y, dw = dr->w, dh = dr->h;
  if (s.w != sr->w) {
    if (sr->x < 0) dx -= static_cast<int64_t>(sr->x) * dw / sr->w;
    dw = dw * s.w / sr->w;
  }
  if (s.h != sr->h) {
    if (sr->y < 0) dy -= static_cast<int64_t>(sr->y) * dh / sr->h;
    dh = dh * s.h / sr->h;
  }
  if (dw <= 0 || dh <= 0 || dx > INT32_MAX || dy > INT32_MAX || dx < INT32_MIN || dy < INT32_MIN) return;
  const TPageRect d1{static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(dw),
                     static_cast<int32_t>(dh)};
  TPageRect d = d1;
  if (PageClipRect(dst, &d)) return;
  int64_t sx = s.x, sy = s.y, sw = s.w, sh = s.h;
  if (d.w != d1.w) {
    if (d1.x < 0) sx -= static_cast<int64_t>(d1.x) * sw / d1.w;
    sw = static_cast<int64_t>(d.w) * sw / d1.w;
  }
  if (d.h != d1.h) {
    if (d1.y < 0) sy -= static_cast<int64_t>(d1.y) * sh / d1.h;
    sh = static_cast<int64_t>(d.h) * sh / d1.h;
  }
  // Rounding may leave a source rectangle past the page: keep it inside.
  if (sw <= 0 || sh <= 0) return;
  if (sx + sw > src->width) sw = src->width - sx;
  if (sy + sh > src->height) sh = src->height - sy;
  if (sw <= 0 || sh <= 0) return;
  const int32_t SW = static_cast<int32_t>(sw), SH = static_cast<int32_t>(sh);
  const int32_t SX = static_cast<int32_t>(sx), SY = static_cast<int32_t>(sy);
  const int dbpp = dst->bitsPerPixel / 8, sbpp = src->bitsPerPixel / 8;
  auto srcRow = [&](int32_t y) { return PageRow(src, SY + y) + static_cast<ptrdiff_t>(SX) * sbpp; };
  auto dstRow = [&](int32_t y) { return PageRow(dst, d.y + y) + static_cast<ptrdiff_t>(d.x) * dbpp; };
  if (SH >= d.h) {
    int64_t e = SH / 2;
    int32_t made = 0;
    for (int32_t y = 0; y < SH && made < d.h; ++y) {
      e -= d.h;
      if (e < 0) {
        StretchRow(src, srcRow(y), SW, dst, dstRow(made++), d.w);
        e += SH;
      }
    }
  } else {
    int32_t y = 0;
    StretchRow(src, srcRow(0), SW, dst, dstRow(0), d.w);
    int64_t e = d.h - 1;
    for (int32_t i = 1; i < d.h; ++i) {
      e -= SH;
      if (e >= 0) {
        memcpy(dstRow(i), dstRow(i - 1), static_cast<size_t>(d.w) * dbpp);
      } else {
        e += d.h;
        if (y + 1 < SH) ++y;
        StretchRow(src, srcRow(y), SW, dst, dstRow(i), d.w);
      }
    }
  }
}

void PageHalfRect(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr) {
  if (!src || !dst || !sr || !dr || !PageOwnPixelsWithAlpha(dst)) return;
  if (src->is8Bit || dst->is8Bit) {
    PageStretchRect(src, sr, dst, dr);
    return;
  }
  if (src->bitsPerPixel != 32 || dst->bitsPerPixel != 32) return;
  for (int32_t i = 0; i < dr->h; ++i) {
    const int64_t oy = static_cast<int64_t>(dr->y) + i, sy = static_cast<int64_t>(sr->y) + 2 * i;
    if (oy < 0 || oy >= dst->height || sy < 0 || sy + 1 >= src->height) continue;
    const uint8_t* a = PageRow(src, static_cast<int32_t>(sy));
    const uint8_t* b = PageRow(src, static_cast<int32_t>(sy + 1));
    uint8_t* o = PageRow(dst, static_cast<int32_t>(oy));
    for (int32_t j = 0; j < dr->w; ++j) {
      const int64_t ox = static_cast<int64_t>(dr->x) + j, sx = static_cast<int64_t>(sr->x) + 2 * j;
      if (ox < 0 || ox >= dst->width || sx < 0 || sx + 1 >= src->width) continue;
      const uint8_t* p = a + 4 * sx;
      const uint8_t* q = b + 4 * sx;
      uint8_t* t = o + 4 * ox;
      for (int c = 0; c < 3; ++c) t[c] = static_cast<uint8_t>((p[c] + p[4 + c] + q[c] + q[4 + c]) >> 2);
    }
  }
}

namespace {

bool InsidePage(const TPage* page, const TPageRect& r) {
  return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x <= page->width - r.w && r.y <= page->height - r.h;
}

uint8_t Mix15(int d, int s, int v) { return static_cast<uint8_t>((d * v + s * (15 - v)) / 15); }
uint8_t AddClamp(int a, int b) { return static_cast<uint8_t>(a + b > 255 ? 255 : a + b); }
uint8_t SubClamp(int a, int b) { return static_cast<uint8_t>(a - b < 0 ? 0 : a - b); }

}  // namespace

void PageTableEffect(TPage* src, TPage* dst, TPage* index, const TPageRect* sr, const TPageRect* dr,
                     const int32_t* table) {
  if (!src || !dst || !index || !sr || !dr || !table || !PageOwnPixelsWithAlpha(dst)) return;
  if (src->bitsPerPixel != 32 || dst->bitsPerPixel != 32 || index->bitsPerPixel != 8) return;
  const TPageRect d{dr->x, dr->y, sr->w, sr->h};
  if (!InsidePage(src, *sr) || !InsidePage(index, *sr) || !InsidePage(dst, d)) return;
  TPage* srcA = src->alphaPage;
  TPage* dstA = dst->alphaPage;
  const bool alpha = srcA && dstA;
  for (int32_t r = 0; r < sr->h; ++r) {
    const uint8_t* s = PageRow(src, sr->y + r) + 4 * static_cast<ptrdiff_t>(sr->x);
    const uint8_t* ix = PageRow(index, sr->y + r) + sr->x;
    uint8_t* o = PageRow(dst, d.y + r) + 4 * static_cast<ptrdiff_t>(d.x);
    const uint8_t* sa = alpha ? PageRow(srcA, sr->y + r) + sr->x : nullptr;
    uint8_t* oa = alpha ? PageRow(dstA, d.y + r) + d.x : nullptr;
    for (int32_t i = 0; i < sr->w; ++i, s += 4, o += 4) {
      const uint32_t t = static_cast<uint32_t>(table[ix[i]]);
      const int op = static_cast<int>(t >> 24), v = op & 15;
      const uint8_t tc[3] = {static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 8), static_cast<uint8_t>(t >> 16)};
      bool takeSourceAlpha = false;
      if (op == 0) {
        memcpy(o, s, 4);
        takeSourceAlpha = true;
      } else if (op < 16) {
        for (int c = 0; c < 3; ++c) o[c] = Mix15(o[c], s[c], v);
        takeSourceAlpha = true;
      } else if (op < 32) {
        for (int c = 0; c < 3; ++c) o[c] = AddClamp(tc[c], s[c]);
        takeSourceAlpha = true;
      } else if (op < 48) {
        for (int c = 0; c < 3; ++c) o[c] = SubClamp(s[c], tc[c]);
        takeSourceAlpha = true;
      } else if (op >= 64 && op < 128) {
        if ((op & 48) == 16) {
          for (int c = 0; c < 3; ++c) o[c] = AddClamp(tc[c], o[c]);
        } else if ((op & 48) == 32) {
          for (int c = 0; c < 3; ++c) o[c] = SubClamp(o[c], tc[c]);
        }
      } else if (op >= 128 && op < 192) {
        memcpy(o, tc, 3);
        if (alpha) {
          if (op == 128) {
            oa[i] = static_cast<uint8_t>((oa[i] * sa[i]) >> 8);
          } else {
            oa[i] = std::min({oa[i], sa[i], static_cast<uint8_t>(v * 17)});
          }
        }
      }
      if (alpha && takeSourceAlpha) oa[i] = sa[i];
    }
  }
}
