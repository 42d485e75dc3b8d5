// The bilinear scaled copy: its formulas checked against a literal per-pixel
// reference, the band split, the same result for any number of workers, a
// copy onto its own page and the depths it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/kernel.h"
#include "graphics/page.h"
#include "graphics/scale.h"
#include "tests/support/page_bytes.h"

namespace {

class BilinearTest : public ::testing::Test {
 protected:
  void TearDown() override {
    KernelSetLevel(KernelBestLevel());
    HQGrpSetProcessorCount(0);
    PageFreeAll();
  }
};

// The copy as its definition reads, one destination pixel at a time: the
// 2.14 start and steps, the trims that keep both neighbours of every sample
// inside the clipped source, the horizontal mix of the two neighbours of
// each row by x & 16383 and the vertical mix of the two rows by
// (v >> 6) & 255 (the lower row weighted f + 1, the upper one 256 - f).
void ReferenceHq(const TPage* src, TPageRect sr, TPage* dst, TPageRect dr, double sx, double sy) {
  const int64_t scx = sr.x + sr.w / 2, scy = sr.y + sr.h / 2, dcx = dr.x + dr.w / 2, dcy = dr.y + dr.h / 2;
  if (PageClipRect(src, &sr) || PageClipRect(dst, &dr)) return;
  const int64_t x0 = sr.x, y0 = sr.y, x1 = x0 + sr.w, y1 = y0 + sr.h;
  int64_t X0 = dr.x, Y0 = dr.y, W = dr.w, H = dr.h;
  const int64_t bx = static_cast<int64_t>(16384 / sx), by = static_cast<int64_t>(16384 / sy);
  int64_t u = scx * 16384 - (dcx - X0) * bx + bx / 2 - 8192;
  for (; W > 0 && u < x0 * 16384; u += bx) ++X0, --W;
  while (W > 0 && u + (W - 1) * bx >= (x1 - 1) * 16384) --W;
  int64_t v = by / 2 + scy * 16384 - (dcy - Y0) * by - 8192;
  for (; H > 0 && v < y0 * 16384; v += by) ++Y0, --H;
  while (H > 0 && v + (H - 1) * by >= (y1 - 1) * 16384) --H;
  const int bpp = src->bitsPerPixel / 8;
  for (int64_t r = 0; r < H; ++r) {
    const int64_t vr = v + r * by, upper = vr >> 14;
    const int f = static_cast<int>((vr >> 6) & 255);
    const uint8_t* up = PageRow(src, static_cast<int32_t>(upper));
    const uint8_t* lo = PageRow(src, static_cast<int32_t>(upper + 1));
    uint8_t* out = PageRow(dst, static_cast<int32_t>(Y0 + r));
    for (int64_t k = 0; k < W; ++k) {
      for (int b = 0; b < bpp; ++b) {
        int q, p;  // the upper and the lower row's value at the sample
        if (bx == 16384) {
          q = up[((u >> 14) + k) * bpp + b];
          p = lo[((u >> 14) + k) * bpp + b];
        } else if (b == 3) {
          q = p = 0;  // the fourth byte is not resampled
        } else {
          const int64_t x = u + k * bx, c = x & 16383, px = x >> 14;
          q = static_cast<int>((up[px * bpp + b] * (16384 - c) + up[(px + 1) * bpp + b] * c) >> 14);
          p = static_cast<int>((lo[px * bpp + b] * (16384 - c) + lo[(px + 1) * bpp + b] * c) >> 14);
        }
        out[(X0 + k) * bpp + b] = static_cast<uint8_t>((p * (f + 1) + q * (256 - f)) >> 8);
      }
    }
  }
}

struct CopyCase {
  int srcW, srcH, dstW, dstH, bits;
  TPageRect sr, dr;
  double sx, sy;
};

const CopyCase kCases[] = {
    {200, 150, 320, 260, 32, {0, 0, 200, 150}, {0, 0, 320, 260}, 1.6, 1.7},
    {200, 150, 320, 260, 32, {-20, 10, 230, 150}, {-5, -8, 400, 300}, 1.6, 1.7},  // clipped both sides
    {200, 150, 320, 260, 32, {3, 4, 190, 140}, {0, 0, 320, 260}, 1.0, 1.75},      // rows only
    {200, 150, 100, 90, 32, {0, 0, 200, 150}, {0, 0, 100, 90}, 0.5, 0.6},         // reduced
    {201, 151, 333, 222, 8, {0, 0, 201, 151}, {0, 0, 333, 222}, 1.5, 1.4},        // 8-bit
    {201, 151, 333, 222, 8, {7, 0, 150, 151}, {10, 10, 300, 200}, 1.0, 1.3},      // 8-bit, rows only
    {120, 300, 200, 700, 32, {0, 0, 120, 300}, {0, 0, 200, 700}, 1.25, 2.2},
};

TPage* MakePage(int w, int h, int bits, std::mt19937& rng) {
  TPage* p = PageCreate(w, h, bits, 0);
  PageRandomize(p, rng);
  return p;
}

TEST_F(BilinearTest, CopyFollowsThePixelByPixelDefinition) {
  std::mt19937 rng(1);
  for (TKernelLevel level : {TKernelLevel::Scalar, TKernelLevel::Sse2, TKernelLevel::Avx2}) {
    KernelSetLevel(level);
    for (const CopyCase& c : kCases) {
      SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " " << c.sx << "," << c.sy << " bits " << c.bits
                                      << " level " << static_cast<int>(level));
      TPage* src = MakePage(c.srcW, c.srcH, c.bits, rng);
      TPage* got = PageCreate(c.dstW, c.dstH, c.bits, 0);
      TPage* want = PageCreate(c.dstW, c.dstH, c.bits, 0);
      PageFillBytes(got, 0x5A);
      PageFillBytes(want, 0x5A);
      ReferenceHq(src, c.sr, want, c.dr, c.sx, c.sy);
      HQGrpModifyCopy(src, &c.sr, got, &c.dr, c.sx, c.sy);
      ASSERT_EQ(PageBytes(got), PageBytes(want));
      PageFreeAll();
    }
  }
}

TEST_F(BilinearTest, AnyNumberOfWorkersDrawsTheSameBytes) {
  std::mt19937 rng(2);
  for (const CopyCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " " << c.sx << "," << c.sy << " bits " << c.bits);
    TPage* src = MakePage(c.srcW, c.srcH, c.bits, rng);
    TPage* one = PageCreate(c.dstW, c.dstH, c.bits, 0);
    PageFillBytes(one, 0x5A);
    HQGrpSetProcessorCount(1);
    HQGrpModifyCopy(src, &c.sr, one, &c.dr, c.sx, c.sy);
    ASSERT_EQ(HQGrpLastBandCount(), 1);
    TPage* many = PageCreate(c.dstW, c.dstH, c.bits, 0);
    // Back and forth between band counts, so that workers left idle by one
    // copy take part in the next.
    for (int processors : {2, 4, 8, 3, 8, 2, 16, 4}) {
      PageFillBytes(many, 0x5A);
      HQGrpSetProcessorCount(processors);
      HQGrpModifyCopy(src, &c.sr, many, &c.dr, c.sx, c.sy);
      ASSERT_EQ(HQGrpLastBandCount(), processors >= 8 ? 8 : processors >= 4 ? 4 : 2);
      ASSERT_EQ(PageBytes(many), PageBytes(one)) << processors << " processors";
    }
    PageFreeAll();
  }
}

TEST_F(BilinearTest, BandsFollowTheSourceHeightAndTheProcessors) {
  struct {
    int64_t sourceRows, rows;
    int processors;
    std::vector<TScaleBand> bands;
  } cases[] = {
      {99, 300, 8, {{0, 300}}},
      {100, 203, 4, {{0, 50}, {50, 100}, {100, 150}, {150, 203}}},
      {100, 203, 1, {{0, 203}}},
      {100, 203, 3, {{0, 101}, {101, 203}}},
      {500, 17, 16, {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 10}, {10, 12}, {12, 14}, {14, 17}}},
      {500, 3, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 3}}},
  };
  for (const auto& c : cases) {
    TScaleBand out[kScaleMaxBands];
    const int n = HQGrpPlanBands(c.sourceRows, c.rows, c.processors, out);
    ASSERT_EQ(n, static_cast<int>(c.bands.size())) << c.sourceRows << " " << c.rows << " " << c.processors;
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(out[k].first, c.bands[k].first) << k;
      EXPECT_EQ(out[k].end, c.bands[k].end) << k;
    }
  }
  // The copy asks with its clipped source height: 99 rows stay on the
  // calling thread, 100 go to four bands on four processors, even when the
  // rectangle asked for was taller than the page.
  std::mt19937 rng(3);
  HQGrpSetProcessorCount(4);
  for (int pageRows : {99, 100}) {
    TPage* src = MakePage(50, pageRows, 32, rng);
    TPage* dst = PageCreate32(100, 300, 0);
    const TPageRect sr{0, 0, 50, 150}, dr{0, 0, 100, 300};
    HQGrpModifyCopy(src, &sr, dst, &dr, 2.0, 2.0);
    EXPECT_EQ(HQGrpLastBandCount(), pageRows == 99 ? 1 : 4) << pageRows;
  }
}

TEST_F(BilinearTest, ScaledAreasAreTheWholeCopyWithAnyWorkers) {
  // The presentation's rescale: areas of the whole-page copy, in pieces tall
  // enough for the workers and small enough for the calling thread.
  std::mt19937 rng(7);
  TPage* src = MakePage(640, 360, 32, rng);
  TPage* whole = PageCreate32Clear(960, 540, 0);
  const TPageRect all{0, 0, 640, 360}, out{0, 0, 960, 540};
  HQGrpSetProcessorCount(1);
  HQGrpModifyCopy(src, &all, whole, &out, 1.5, 1.5);
  for (int processors : {1, 2, 8}) {
    HQGrpSetProcessorCount(processors);
    TPage* pieces = PageCreate32Clear(960, 540, 0);
    const TPageRect areas[] = {{0, 0, 960, 300}, {0, 300, 500, 240}, {500, 300, 460, 60}, {500, 360, 460, 180}};
    for (const TPageRect& a : areas) HQGrpScaleArea(src, pieces, &a, 1.5, 1.5);
    ASSERT_EQ(PageBytes(pieces), PageBytes(whole)) << processors;
    PageFree(pieces, 1);
  }
}

TEST_F(BilinearTest, CopyOntoItsOwnPageReadsTheUntouchedSource) {
  std::mt19937 rng(4);
  for (int processors : {1, 8}) {
    HQGrpSetProcessorCount(processors);
    for (const CopyCase& c : {kCases[0], kCases[2], kCases[4]}) {
      TPage* page = MakePage(c.dstW, c.dstH, c.bits, rng);
      TPage* copy = PageCreate(c.dstW, c.dstH, c.bits, 0);
      TPage* want = PageCreate(c.dstW, c.dstH, c.bits, 0);
      memcpy(copy->pixels, page->pixels, static_cast<size_t>(page->stride) * page->height);
      memcpy(want->pixels, page->pixels, static_cast<size_t>(page->stride) * page->height);
      // The source overlaps the rows and columns the copy writes first.
      const TPageRect sr{10, 12, c.sr.w, c.sr.h}, dr{0, 0, c.dr.w, c.dr.h};
      HQGrpModifyCopy(copy, &sr, want, &dr, c.sx, c.sy);
      HQGrpModifyCopy(page, &sr, page, &dr, c.sx, c.sy);
      ASSERT_EQ(PageBytes(page), PageBytes(want)) << processors;
      PageFreeAll();
    }
  }
}

TEST_F(BilinearTest, SmallScalesKeepTheirProductsIn64Bits) {
  // Rectangles far larger than their pages put both centres far out: the
  // source centre 250000 x 16384 and the destination offset 2500 times the
  // step 1638400 (scale 0.01) pass 32 bits, and only together do they bring
  // destination column k onto source column 100 k.
  std::mt19937 rng(5);
  TPage* src = MakePage(3000, 400, 32, rng);
  TPage* got = PageCreate32(1400, 8, 0);
  TPage* want = PageCreate32(1400, 8, 0);
  PageFillBytes(got, 0);
  PageFillBytes(want, 0);
  const TPageRect sr{0, 0, 500000, 400}, dr{0, 0, 5000, 8};
  ReferenceHq(src, sr, want, dr, 0.01, 0.02);
  HQGrpModifyCopy(src, &sr, got, &dr, 0.01, 0.02);
  EXPECT_EQ(PageBytes(got), PageBytes(want));
  int written = 0;
  for (uint8_t b : PageBytes(got)) written += b != 0;
  EXPECT_GT(written, 0);
}

TEST_F(BilinearTest, OtherDepthsAreReportedAndLeftAlone) {
  std::mt19937 rng(6);
  TPage* src32 = MakePage(40, 40, 32, rng);
  TPage* src8 = MakePage(40, 40, 8, rng);
  TPage* dst8 = MakePage(80, 80, 8, rng);
  TPage* dst32 = MakePage(80, 80, 32, rng);
  const std::vector<uint8_t> before8 = PageBytes(dst8), before32 = PageBytes(dst32);
  const TPageRect sr{0, 0, 40, 40}, dr{0, 0, 80, 80};
  testing::internal::CaptureStderr();
  HQGrpModifyCopy(src32, &sr, dst8, &dr, 2.0, 2.0);
  HQGrpModifyCopy(src8, &sr, dst32, &dr, 2.0, 2.0);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "HQGrpModifyCopy NotSupportFormat\nHQGrpModifyCopy NotSupportFormat\n");
  EXPECT_EQ(PageBytes(dst8), before8);
  EXPECT_EQ(PageBytes(dst32), before32);
  // A band run with no copy set draws nothing.
  HQGrpModifyCopyWorker(TScaleBand{0, 80});
  EXPECT_EQ(PageBytes(dst32), before32);
}

}  // namespace
