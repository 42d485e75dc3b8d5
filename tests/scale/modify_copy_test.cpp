// The rotate/zoom copy: the turned pixels worked by hand from its fixed-point
// formulas, the paths without a turn, the samplers, and a literal per-pixel
// reference of the turned copy for many angles, scales and clipped rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/kernel.h"
#include "graphics/page.h"
#include "graphics/scale.h"
#include "tests/support/page_bytes.h"

namespace {

class ModifyCopyTest : public ::testing::Test {
 protected:
  void TearDown() override { PageFreeAll(); }
};

uint32_t Px32(const TPage* p, int x, int y) {
  uint32_t v;
  memcpy(&v, PageRow(p, y) + 4 * x, 4);
  return v;
}

// A 32-bit pixel that names its own place.
uint32_t Tag(int x, int y) { return 0xA0000000u | static_cast<uint32_t>(y) << 12 | static_cast<uint32_t>(x); }

TPage* Tagged32(int w, int h) {
  TPage* p = PageCreate32(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = Tag(x, y);
      memcpy(PageRow(p, y) + 4 * x, &v, 4);
    }
  return p;
}

// Where the destination pixel (x, y) of a hand-worked case samples from, or
// false when it is left alone.
using TMapping = bool (*)(int x, int y, int* sx, int* sy);

void ExpectMapped(const TPage* src, const TPage* dst, uint32_t untouched, TMapping map) {
  for (int y = 0; y < dst->height; ++y)
    for (int x = 0; x < dst->width; ++x) {
      int sx, sy;
      if (map(x, y, &sx, &sy)) {
        ASSERT_EQ(Px32(dst, x, y), Px32(src, sx, sy)) << x << "," << y;
      } else {
        ASSERT_EQ(Px32(dst, x, y), untouched) << x << "," << y;
      }
    }
}

// A 10 x 20 rectangle at (0, 0) turned by 90 degrees into 40 x 40 at (0, 0):
// the steps are dxx = dyy = 0, dxy = 65536, dyx = -65536 (sin of the turn is
// exactly -1 in doubles), the start (-15, 30) in pixels, so destination
// (i, r) reads source (r - 15, 30 - i): columns 11-30, rows 15-24.
bool Turn90(int x, int y, int* sx, int* sy) {
  if (x < 11 || x > 30 || y < 15 || y > 24) return false;
  *sx = y - 15;
  *sy = 30 - x;
  return true;
}

// x scale -1, no turn: dxx = -65536, start (25, -10): destination (i, r)
// reads (25 - i, r - 10), columns 16-25 and rows 10-29.
bool MirrorX(int x, int y, int* sx, int* sy) {
  if (x < 16 || x > 25 || y < 10 || y > 29) return false;
  *sx = 25 - x;
  *sy = y - 10;
  return true;
}

TEST_F(ModifyCopyTest, QuarterTurnAndMirrorWriteExactlyTheirColumnsAndRows) {
  struct {
    double angle, sx, sy;
    TMapping map;
    int written;
  } cases[] = {
      {90.0, 1.0, 1.0, Turn90, 200},
      {90.0 + 360.0 * 3, 1.0, 1.0, Turn90, 200},
      {0.0, -1.0, 1.0, MirrorX, 200},
  };
  for (const auto& c : cases) {
    TPage* src = Tagged32(10, 20);
    TPage* dst = PageCreate32(40, 40, 0);
    PageFillBytes(dst, 0x11);
    const TPageRect sr{0, 0, 10, 20}, dr{0, 0, 40, 40};
    GrpModifyCopy(src, &sr, dst, &dr, c.angle, c.sx, c.sy);
    ExpectMapped(src, dst, 0x11111111u, c.map);
    int written = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) written += Px32(dst, x, y) != 0x11111111u;
    EXPECT_EQ(written, c.written) << c.angle;
    PageFreeAll();
  }
}

TEST_F(ModifyCopyTest, WholeTurnsAndScaleOneAreACentredPlainCopy) {
  // Thousandths truncated: 0.0004 and -360 are no turn, 359.9999 is one.
  for (double angle : {360.0, 0.0, 0.0004, -360.0, 720.0}) {
    TPage* src = Tagged32(10, 20);
    TPage* dst = PageCreate32(40, 40, 0);
    PageFillBytes(dst, 0x11);
    const TPageRect sr{0, 0, 10, 20}, dr{0, 0, 40, 40};
    GrpModifyCopy(src, &sr, dst, &dr, angle, 1.0, 1.0);
    // Position (0 + (40 - 10 + 1) / 2, 0 + (40 - 20 + 1) / 2) = (15, 10).
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool in = x >= 15 && x < 25 && y >= 10 && y < 30;
        ASSERT_EQ(Px32(dst, x, y), in ? Tag(x - 15, y - 10) : 0x11111111u) << angle << " " << x << "," << y;
      }
    PageFreeAll();
  }
  TPage* src = Tagged32(10, 20);
  TPage* dst = PageCreate32(40, 40, 0);
  PageFillBytes(dst, 0x11);
  const TPageRect sr{0, 0, 10, 20}, dr{0, 0, 40, 40};
  GrpModifyCopy(src, &sr, dst, &dr, 359.9999, 1.0, 1.0);
  // Turned: the steps are 65535, the start (5 x 65536 - 20 x 65535, 10 x
  // 65536 - 20 x 65535), so column 25 of row 10, which the plain copy leaves,
  // still reads source column 9 (655355 >> 16) of row 0.
  EXPECT_EQ(Px32(dst, 25, 10), Tag(9, 0));
}

TEST_F(ModifyCopyTest, WithoutATurnOtherScalesAreTheBilinearCopy) {
  std::mt19937 rng(5);
  TPage* src = PageCreate32(64, 48, 0);
  PageRandomize(src, rng);
  TPage* a = PageCreate32(120, 100, 0);
  TPage* b = PageCreate32(120, 100, 0);
  PageFillBytes(a, 0x22);
  PageFillBytes(b, 0x22);
  const TPageRect sr{3, 5, 50, 40}, dr{-7, 2, 130, 90};
  GrpModifyCopy(src, &sr, a, &dr, 360.0, 2.5, 1.5);
  HQGrpModifyCopy(src, &sr, b, &dr, 2.5, 1.5);
  EXPECT_EQ(PageBytes(a), PageBytes(b));
}

TEST_F(ModifyCopyTest, NothingForTinyScalesOrAWideSourceOntoEightBits) {
  TPage* src = Tagged32(10, 20);
  TPage* dst = PageCreate32(40, 40, 0);
  TPage* dst8 = PageCreate8(40, 40, 0);
  PageFillBytes(dst, 0x11);
  PageFillBytes(dst8, 0x11);
  const TPageRect sr{0, 0, 10, 20}, dr{0, 0, 40, 40};
  const std::vector<uint8_t> before = PageBytes(dst), before8 = PageBytes(dst8);
  for (double s : {0.001, -0.002, 0.0}) {
    GrpModifyCopy(src, &sr, dst, &dr, 30.0, s, 1.0);
    GrpModifyCopy(src, &sr, dst, &dr, 30.0, 1.0, s);
    GrpModifyCopy(src, &sr, dst, &dr, 0.0, s, 1.0);
  }
  GrpModifyCopy(src, &sr, dst, &dr, NAN, 1.0, 1.0);
  GrpModifyCopy(src, &sr, dst, &dr, 30.0, INFINITY, 1.0);
  EXPECT_EQ(PageBytes(dst), before);
  for (double angle : {0.0, 45.0})
    for (double s : {1.0, 2.0, -1.0}) GrpModifyCopy(src, &sr, dst8, &dr, angle, s, s);
  EXPECT_EQ(PageBytes(dst8), before8);
}

// The samplers of the turned copy: each depth combination with and without
// alpha pages on both sides, by the quarter turn's mapping.
TEST_F(ModifyCopyTest, SamplersWriteTheirPixelAndAlphaByte) {
  struct {
    int srcBits, dstBits;
    bool srcAlpha, dstAlpha;
  } cases[] = {
      {32, 32, false, false}, {32, 32, true, true}, {32, 32, false, true}, {32, 32, true, false},
      {8, 32, false, false},  {8, 32, true, true},  {8, 32, false, true},  {8, 8, false, false},
      {8, 8, true, true},     {8, 8, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcBits << "->" << c.dstBits << " alpha " << c.srcAlpha << c.dstAlpha);
    TPage* src = PageCreate(10, 20, c.srcBits, 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 10; ++x) {
        uint8_t* p = PageRow(src, y) + x * (c.srcBits / 8);
        for (int k = 0; k < c.srcBits / 8; ++k) p[k] = static_cast<uint8_t>(x * 20 + y + 7 * k);
      }
    if (c.srcBits == 8)
      for (int i = 0; i < 256; ++i) {
        src->palette[4 * i + 0] = static_cast<uint8_t>(i);
        src->palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
        src->palette[4 * i + 2] = static_cast<uint8_t>(i ^ 0x5A);
        src->palette[4 * i + 3] = 0x77;  // never written: the entry's fourth byte is 0
      }
    if (c.srcAlpha) {
      TPage* a = PageCreate8(10, 20, 0);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) PageRow(a, y)[x] = static_cast<uint8_t>(100 + x + 10 * y);
      ASSERT_EQ(PageAttachAlpha(src, a, 1), 0);
    }
    TPage* dst = PageCreate(40, 40, c.dstBits, 0);
    PageFillBytes(dst, 0x11);
    if (c.dstAlpha) {
      TPage* a = PageCreate8(40, 40, 0);
      PageFillBytes(a, 0xEE);
      ASSERT_EQ(PageAttachAlpha(dst, a, 1), 0);
    }
    const TPageRect sr{0, 0, 10, 20}, dr{0, 0, 40, 40};
    GrpModifyCopy(src, &sr, dst, &dr, 90.0, 1.0, 1.0);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        int sx, sy;
        const bool in = Turn90(x, y, &sx, &sy);
        const uint8_t* o = PageRow(dst, y) + x * (c.dstBits / 8);
        const uint8_t* s = PageRow(src, in ? sy : 0) + (in ? sx : 0) * (c.srcBits / 8);
        uint8_t want[4] = {0x11, 0x11, 0x11, 0x11};
        if (in && c.srcBits == 32) memcpy(want, s, 4);
        if (in && c.srcBits == 8 && c.dstBits == 32) {
          memcpy(want, src->palette + 4 * s[0], 3);
          want[3] = 0;
        }
        if (in && c.dstBits == 8) want[0] = s[0];
        ASSERT_EQ(memcmp(o, want, c.dstBits / 8), 0) << x << "," << y;
        if (c.dstAlpha) {
          const int wantA = !in ? 0xEE : c.srcAlpha ? PageRow(src->alphaPage, sy)[sx] : 0;
          ASSERT_EQ(PageRow(dst->alphaPage, y)[x], wantA) << x << "," << y;
        }
      }
    PageFreeAll();
  }
}

TEST_F(ModifyCopyTest, AlphaPagesFollowThePathsWithoutATurn) {
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    TPage* src = Tagged32(10, 20);
    TPage* dst = PageCreate32(40, 40, 0);
    TPage* dstA = PageCreate8(40, 40, 0);
    PageFillBytes(dstA, 200);
    PageAttachAlpha(dst, dstA, 1);
    // No source alpha page: all of dr within the page becomes opaque.
    const TPageRect sr{0, 0, 10, 20}, dr{5, -3, 30, 30};
    GrpModifyCopy(src, &sr, dst, &dr, 0.0, scale, scale);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        ASSERT_EQ(PageRow(dstA, y)[x], (x >= 5 && x < 35 && y < 27) ? 0 : 200) << x << "," << y;
    // With one, the alpha pages take the same copy as the pixels.
    TPage* srcA = PageCreate8(10, 20, 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 10; ++x) PageRow(srcA, y)[x] = static_cast<uint8_t>(3 * x + 7 * y);
    PageAttachAlpha(src, srcA, 1);
    TPage* want = PageCreate8(40, 40, 0);
    memcpy(want->pixels, dstA->pixels, static_cast<size_t>(dstA->stride) * 40);
    if (scale == 1.0) {
      // Centred: (5 + (30 - 10 + 1) / 2, -3 + (30 - 20 + 1) / 2) = (15, 2).
      TPageRect s = sr, d{15, 2, 0, 0};
      PageClipCopy(srcA, &s, want, &d);
      PageCopyRect(srcA, &s, want, &d);
    } else {
      HQGrpModifyCopy(srcA, &sr, want, &dr, scale, scale);
    }
    GrpModifyCopy(src, &sr, dst, &dr, 0.0, scale, scale);
    EXPECT_EQ(PageBytes(dstA), PageBytes(want));
    PageFreeAll();
  }
}

// The turned copy as its definition reads, pixel by pixel: skip from the
// left while the point is outside the source bounds, draw while it is
// inside, stop at the first point outside after that.
void ReferenceTurn(const TPage* src, TPageRect sr, TPage* dst, TPageRect dr, double angle, double sx, double sy) {
  const int64_t scx = sr.x + sr.w / 2, scy = sr.y + sr.h / 2, dcx = dr.x + dr.w / 2, dcy = dr.y + dr.h / 2;
  if (PageClipRect(src, &sr) || PageClipRect(dst, &dr)) return;
  const int64_t x0 = sr.x, y0 = sr.y, x1 = x0 + sr.w, y1 = y0 + sr.h;
  const double th = -angle * 3.1415926535 / 180;
  const int64_t dxx = static_cast<int64_t>(cos(th) * 65536 / sx), dxy = static_cast<int64_t>(-sin(th) * 65536 / sx);
  const int64_t dyx = static_cast<int64_t>(sin(th) * 65536 / sy), dyy = static_cast<int64_t>(cos(th) * 65536 / sy);
  const int64_t us = scx * 65536 - dxx * (dcx - dr.x) - dxy * (dcy - dr.y);
  const int64_t vs = scy * 65536 - dyx * (dcx - dr.x) - dyy * (dcy - dr.y);
  for (int64_t r = 0; r < dr.h; ++r) {
    const int64_t u = us + r * dxy, v = vs + r * dyy;
    bool entered = false;
    for (int64_t i = 0; i < dr.w; ++i) {
      const int64_t pu = u + i * dxx, pv = v + i * dyx;
      const bool inside = pu >= x0 * 65536 && pu < x1 * 65536 && pv >= y0 * 65536 && pv < y1 * 65536;
      if (!inside) {
        if (entered) break;
        continue;
      }
      entered = true;
      memcpy(PageRow(dst, static_cast<int32_t>(dr.y + r)) + 4 * (dr.x + i),
             PageRow(src, static_cast<int32_t>(pv >> 16)) + 4 * (pu >> 16), 4);
    }
  }
}

TEST_F(ModifyCopyTest, TurnedCopyMatchesThePixelByPixelDefinition) {
  std::mt19937 rng(11);
  TPage* src = PageCreate32(70, 50, 0);
  PageRandomize(src, rng);
  TPage* got = PageCreate32(90, 80, 0);
  TPage* want = PageCreate32(90, 80, 0);
  std::uniform_real_distribution<double> angle(-720.0, 720.0), scale(0.05, 3.0);
  std::uniform_int_distribution<int> pos(-40, 60), size(1, 120);
  for (int n = 0; n < 400; ++n) {
    const double a = n < 7 ? 45.0 * (n + 1) : angle(rng);
    double sx = scale(rng) * (rng() % 3 == 0 ? -1 : 1), sy = scale(rng) * (rng() % 3 == 0 ? -1 : 1);
    // Only the general path is compared: no turn with both scales positive
    // is the bilinear copy.
    if (static_cast<int>(a * 1000) % 360000 == 0 && sx > 0 && sy > 0) sx = -sx;
    const TPageRect sr{pos(rng), pos(rng), size(rng), size(rng)}, dr{pos(rng), pos(rng), size(rng), size(rng)};
    PageFillBytes(got, 0x33);
    PageFillBytes(want, 0x33);
    ReferenceTurn(src, sr, want, dr, a, sx, sy);
    GrpModifyCopy(src, &sr, got, &dr, a, sx, sy);
    ASSERT_EQ(PageBytes(got), PageBytes(want)) << "case " << n << " angle " << a << " scales " << sx << "," << sy;
  }
}

TEST_F(ModifyCopyTest, FixedPointProductsDoNotOverflow) {
  // A source centre at x 32768: 32768 x 65536 is past 32 bits. A half turn of
  // {32760, 0, 16, 2} into {0, 0, 16, 2}: dxx = dyy = -65536, the start
  // (32776, 2), so destination (i, 1) reads (32776 - i, 1) for i 9..15 and
  // row 0 stays.
  TPage* src = Tagged32(32768, 2);
  TPage* dst = PageCreate32(16, 2, 0);
  PageFillBytes(dst, 0x11);
  const TPageRect sr{32760, 0, 16, 2}, dr{0, 0, 16, 2};
  GrpModifyCopy(src, &sr, dst, &dr, 180.0, 1.0, 1.0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(Px32(dst, x, y), (y == 1 && x >= 9) ? Tag(32776 - x, 1) : 0x11111111u) << x << "," << y;
  // A small scale makes steps of millions: times a destination offset of
  // 2000 (a rectangle far wider than its page) they pass 32 bits, as does the
  // source centre -198500 x 65536; together they bring destination column k
  // onto source column 1500 - 100 k.
  TPage* wide = PageCreate32(3000, 40, 0);
  std::mt19937 rng(3);
  PageRandomize(wide, rng);
  // Past column 670 the points lie 2^16 pixels left of the source, where
  // 32-bit sums would wrap back inside it.
  TPage* got = PageCreate32(800, 40, 0);
  TPage* want = PageCreate32(800, 40, 0);
  PageFillBytes(got, 0);
  PageFillBytes(want, 0);
  const TPageRect wr{-400000, 0, 403000, 40}, out{0, 0, 4000, 40};
  ReferenceTurn(wide, wr, want, out, 180.0, 0.01, 0.5);
  GrpModifyCopy(wide, &wr, got, &out, 180.0, 0.01, 0.5);
  EXPECT_EQ(PageBytes(got), PageBytes(want));
  // Columns 0..15 of rows 11..30: row r reads source row 60 - 2 r.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 800; ++x) {
      const bool in = x <= 15 && y >= 11 && y <= 30;
      ASSERT_EQ(Px32(got, x, y) != 0, in) << x << "," << y;
      if (in) {
        ASSERT_EQ(Px32(got, x, y), Px32(wide, 1500 - 100 * x, 60 - 2 * y)) << x << "," << y;
      }
    }
}

TEST_F(ModifyCopyTest, TurningOntoItsOwnPageReadsTheUntouchedSource) {
  std::mt19937 rng(21);
  for (bool withAlpha : {false, true}) {
    TPage* page = PageCreate32(60, 60, 0);
    PageRandomize(page, rng);
    if (withAlpha) {
      TPage* a = PageCreate8(60, 60, 0);
      PageRandomize(a, rng);
      PageAttachAlpha(page, a, 1);
    }
    // The untouched source as a page of its own, alpha page included.
    TPage* copy = PageCreate32(60, 60, 0);
    memcpy(copy->pixels, page->pixels, static_cast<size_t>(page->stride) * 60);
    if (withAlpha) {
      TPage* a = PageCreate8(60, 60, 0);
      memcpy(a->pixels, page->alphaPage->pixels, static_cast<size_t>(a->stride) * 60);
      PageAttachAlpha(copy, a, 1);
    }
    TPage* want = PageCreate32(60, 60, 0);
    memcpy(want->pixels, page->pixels, static_cast<size_t>(page->stride) * 60);
    if (withAlpha) {
      TPage* a = PageCreate8(60, 60, 0);
      memcpy(a->pixels, page->alphaPage->pixels, static_cast<size_t>(a->stride) * 60);
      PageAttachAlpha(want, a, 1);
    }
    const TPageRect sr{5, 5, 40, 30}, dr{10, 8, 45, 45};
    GrpModifyCopy(copy, &sr, want, &dr, 33.0, 1.2, -0.9);
    GrpModifyCopy(page, &sr, page, &dr, 33.0, 1.2, -0.9);
    EXPECT_EQ(PageBytes(page), PageBytes(want));
    if (withAlpha) {
      EXPECT_EQ(PageBytes(page->alphaPage), PageBytes(want->alphaPage));
    }
    PageFreeAll();
  }
}

}  // namespace
