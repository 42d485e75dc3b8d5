/*
 * Checks the pixel kernels in two ways: against formulas written out in the tests, and by
 * comparing the vector forms with the scalar one on random data. A test creates pages, fills them
 * with known or seeded bytes, selects an instruction-set level, runs a kernel and compares the
 * resulting bytes. The level is shared by all kernels and stays set until changed, so it must be
 * chosen before the call being checked. Destination rectangles mostly carry only a position, their
 * size being left at zero, because the source rectangle gives the size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "graphics/kernel.h"
#include "graphics/page.h"
#include "tests/support/page_bytes.h"

namespace {

// Scalar comes first, which lets a loop over this table take its first round as the reference. A
// level above the best one available is lowered to that one by KernelSetLevel.
const TKernelLevel kLevels[] = {TKernelLevel::Scalar, TKernelLevel::Sse2, TKernelLevel::Avx2};

class KernelTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves a test early, so restoring the level and freeing the remaining pages is
  // done here rather than at the end of each test.
  void TearDown() override {
    KernelSetLevel(KernelBestLevel());
    PageFreeAll();
  }
};

// One formula case on every byte: the destination byte d, the source byte s
// and the level t give `want` (colour bytes) and `want4` (the fourth byte).
struct ByteCase {
  int d, s, t, want, want4;
};

// Runs a 32->32 kernel on 19-pixel rows (vector body and scalar tail) at
// every instruction-set level.
void Check32(const char* name, void (*kernel)(TPage*, const TPageRect*, TPage*, const TPageRect*, int32_t),
             const std::vector<ByteCase>& cases) {
  for (TKernelLevel level : kLevels) {
    KernelSetLevel(level);
    for (const auto& c : cases) {
      // A row is 19 * 4 = 76 bytes: two 32-byte or four 16-byte blocks, with 12 bytes left over
      // for the tail.
      TPage* src = PageCreate32(19, 2, 0);
      TPage* dst = PageCreate32(19, 2, 0);
      PageFillBytes(src, static_cast<uint8_t>(c.s));
      PageFillBytes(dst, static_cast<uint8_t>(c.d));
      TPageRect sr{0, 0, 19, 2}, d{0, 0, 0, 0};
      kernel(src, &sr, dst, &d, c.t);
      for (int i = 0; i < 19 * 2 * 4; ++i) {
        // Colour bytes and the fourth byte have separate expectations because some kernels, such
        // as multiply, leave the fourth byte alone.
        ASSERT_EQ(dst->pixels[i], (i % 4 == 3) ? c.want4 : c.want)
            << name << " level " << static_cast<int>(level) << " d=" << c.d << " s=" << c.s << " t=" << c.t
            << " byte " << i;
      }
      PageFree(src, 1);
      PageFree(dst, 1);
    }
  }
}

// The result is d + ((s * (255 - t)) >> 8), capped at 255. Level 0 is a case of its own that adds
// the source unscaled: 10 + 20 gives 30, where a factor of 255 would add only 19. With d = 50, s =
// 200 and t = 55 the sum is 50 + 156 = 206.
TEST_F(KernelTest, AddBlendFormula) {
  Check32("add", PageAddBlend,
          {
              {100, 200, 255, 100, 100},                                   // t = 255: nothing
              {100, 200, 0, 255, 255},                                     // saturates, fourth byte too
              {10, 20, 0, 30, 30},                                         //
              {100, 200, 55, 255, 255},                                    // 100 + 156 saturates
              {50, 200, 55, 50 + ((200 * 200) >> 8), 50 + ((200 * 200) >> 8)},
              {250, 255, 1, 255, 255},                                     //
              {7, 255, 254, 7 + ((255 * 1) >> 8), 7},                      //
              {7, 255, 300, 7, 7},                                         // beyond 255: nothing
          });
}

// A byte changes only where the source is brighter, and then becomes (s * (256 - t) + d * t) >> 8.
// For d = 100, s = 200 and t = 64 that is 44800 >> 8 = 175. Unlike the multiply and level blends,
// which treat a negative level as 0, this one then does nothing.
TEST_F(KernelTest, LightenBlendFormula) {
  Check32("lighten", PageLightenBlend,
          {
              {100, 200, 255, 100, 100},
              {100, 200, 0, 200, 200},
              {200, 100, 0, 200, 200},
              {100, 200, 64, (200 * 192 + 100 * 64) >> 8, (200 * 192 + 100 * 64) >> 8},
              {100, 200, -3, 100, 100},  // a negative level: nothing
              {100, 200, 254, (200 * 2 + 100 * 254) >> 8, (200 * 2 + 100 * 254) >> 8},
          });
}

TEST_F(KernelTest, MultiplyBlendFormula) {
  // The product is mixed with the destination by a = t + 1, held within 1 to 256. At a = 256 the
  // product has no weight, so t = 255 returns d; a negative t ends up at a = 1, the same as t = 0.
  auto mul = [](int d, int s, int t) {
    int a = std::clamp(t + 1, 1, 256);
    int m = ((s + 1) * d) >> 8;
    return (m * (256 - a) + d * a) >> 8;
  };
  Check32("multiply", PageMultiplyBlend,
          {
              {200, 100, 0, mul(200, 100, 0), 200},  // even t = 0 keeps 1/256 of the destination
              {255, 255, 0, mul(255, 255, 0), 255},
              {200, 100, 128, mul(200, 100, 128), 200},
              {200, 100, 255, 200, 200},
              {200, 0, -50, mul(200, 0, 0), 200},
          });
  // Pins the helper itself to a value worked by hand: m = (101 * 200) >> 8 = 78, then (78 * 255 +
  // 200) >> 8 = 78.
  EXPECT_EQ(mul(200, 100, 0), 78);
}

TEST_F(KernelTest, LevelBlendFormula) {
  // The weights add up to 257, not 256, which makes both ends exact: at t = 0 the sum is s * 256 +
  // d, and the shift drops d. The largest sum, 255 * 257 = 65535, still fits in 16 unsigned bits.
  auto lerp = [](int d, int s, int t) { return (d * (t + 1) + s * (256 - t)) >> 8; };
  Check32("level", PageLevelBlend,
          {
              {17, 230, 0, 230, 230},  // the source exactly
              {17, 230, 255, 17, 17},  // the destination exactly
              {17, 230, 100, lerp(17, 230, 100), lerp(17, 230, 100)},
              {255, 255, 128, 255, 255},
              {17, 230, -9, 230, 230},
          });
  // 8->8 and the product tables of 8->32.
  for (TKernelLevel level : kLevels) {
    KernelSetLevel(level);
    // 37 pixels are one 32-byte block, or two of 16, plus a tail of 5.
    TPage* s8 = PageCreate8(37, 1, 0);
    TPage* d8 = PageCreate8(37, 1, 0);
    TPage* d32 = PageCreate32(37, 1, 0);
    for (int i = 0; i < 37; ++i) {
      s8->pixels[i] = static_cast<uint8_t>(i * 7);
      d8->pixels[i] = static_cast<uint8_t>(255 - i * 5);
    }
    // Pixel 2 has the value 2 * 7 = 14 and so uses this entry. Its blue differs from its green and
    // red, which shows up a kernel that applies one channel's product to all three.
    s8->palette[4 * 14 + 0] = 9;  // a coloured entry
    PageFillBytes(d32, 0x66);
    TPageRect sr{0, 0, 37, 1}, d{0, 0, 0, 0};
    for (int t : {0, 77, 255}) {
      // The snapshots are taken anew for each level because the destinations carry on from the
      // previous round.
      std::vector<uint8_t> before = PageBytes(d8), before32 = PageBytes(d32);
      PageLevelBlend(s8, &sr, d8, &d, t);
      PageLevelBlend(s8, &sr, d32, &d, t);
      for (int i = 0; i < 37; ++i) {
        ASSERT_EQ(d8->pixels[i], lerp(before[i], s8->pixels[i], t)) << i;
        const uint8_t* e = s8->palette + 4 * s8->pixels[i];
        for (int c = 0; c < 3; ++c) {
          // The two products are shifted separately before they are added, so the result can be
          // one lower than lerp gives. With both bytes 70 and t = 77 this is 21 + 48 = 69, while a
          // single shift of the sum gives 70.
          int want = ((before32[4 * i + c] * (t + 1)) >> 8) + ((e[c] * (256 - t)) >> 8);
          ASSERT_EQ(d32->pixels[4 * i + c], want);
        }
        ASSERT_EQ(d32->pixels[4 * i + 3], 0x66);
      }
    }
    PageFreeAll();
  }
}

TEST_F(KernelTest, RowLerpFormula) {
  for (TKernelLevel level : kLevels) {
    KernelSetLevel(level);
    // 70 bytes leave a tail of 6 after blocks of 16 or 32.
    std::vector<uint8_t> p(70), q(70), out(70);
    for (int i = 0; i < 70; ++i) {
      p[i] = static_cast<uint8_t>(i * 3);
      q[i] = static_cast<uint8_t>(255 - i);
    }
    for (int f : {0, 1, 128, 254, 255}) {
      // The weight belongs to the first row: f = 255 returns p exactly and f = 0 returns q.
      RowLerp(out.data(), p.data(), q.data(), 70, f);
      for (int i = 0; i < 70; ++i) ASSERT_EQ(out[i], (p[i] * (f + 1) + q[i] * (256 - f)) >> 8);
    }
    // The inputs are saved first, since the call overwrites p while reading it. At f = 40 the
    // weights are 41 for p and 216 for q.
    std::vector<uint8_t> in = p;  // out may be p
    RowLerp(p.data(), p.data(), q.data(), 70, 40);
    for (int i = 0; i < 70; ++i) ASSERT_EQ(p[i], (in[i] * 41 + q[i] * 216) >> 8);
  }
}

// The field a is the source's alpha byte, where 0 is opaque and 255 clear, and t is the level
// added to it. For 8-bit sources want covers only the colour bytes.
struct AlphaCase {
  int d, s, a, t, want;
};

TEST_F(KernelTest, AlphaBlendFormula) {
  // Here k = a + t + 1 weighs the destination and 257 - k the source. For d = 40, s = 200, a = 100
  // and t = 0, k is 101 and the result (4040 + 31200) >> 8 = 137.
  auto mix = [](int d, int s, int k) { return (d * k + s * (257 - k)) >> 8; };
  // 32-bit source: all four bytes.
  const std::vector<AlphaCase> c32 = {
      {40, 200, 255, 0, 40},              // fully transparent: skipped
      {40, 200, 0, 0, 200},               // opaque: copied
      {40, 200, 254, 0, mix(40, 200, 255)},  // k = 255 still mixes
      {40, 200, 100, 0, mix(40, 200, 101)},
      {40, 200, 100, 50, mix(40, 200, 151)},
      {40, 200, 150, 104, 40},            // k = 255: skipped when t > 0
      {40, 200, 150, 103, mix(40, 200, 254)},
      {40, 200, 0, 255, 40},              // t = 255: nothing
      {40, 200, 0, -7, 200},              // a negative level counts as 0
  };
  for (TKernelLevel level : kLevels) {
    KernelSetLevel(level);
    for (const auto& c : c32) {
      // 21 pixels are not a multiple of 4 or 8, so a tail remains after the vector blocks.
      TPage* src = PageCreate32(21, 1, 0);
      TPage* sa = PageCreate8(21, 1, 0);
      TPage* dst = PageCreate32(21, 1, 0);
      ASSERT_EQ(PageAttachAlpha(src, sa, 1), 0);
      PageFillBytes(src, static_cast<uint8_t>(c.s));
      PageFillBytes(sa, static_cast<uint8_t>(c.a));
      PageFillBytes(dst, static_cast<uint8_t>(c.d));
      TPageRect sr{0, 0, 21, 1}, d{0, 0, 0, 0};
      PageAlphaBlend(src, &sr, dst, &d, c.t);
      for (int i = 0; i < 84; ++i)
        ASSERT_EQ(dst->pixels[i], c.want) << "a=" << c.a << " t=" << c.t << " level " << static_cast<int>(level);
      PageFreeAll();
    }
  }
  // 8-bit source through its palette: skips a >= 254, copies a <= 1.
  const std::vector<AlphaCase> c8 = {
      {40, 200, 254, 0, 40},
      {40, 200, 253, 0, mix(40, 200, 254)},
      {40, 200, 1, 0, 200},
      {40, 200, 2, 0, mix(40, 200, 3)},
      {40, 200, 0, 1, 200},
      {40, 200, 10, 20, mix(40, 200, 31)},
  };
  // These cases run once, at the level the loop above left selected.
  for (const auto& c : c8) {
    TPage* src = PageCreate8(3, 1, 0);
    TPage* sa = PageCreate8(3, 1, 0);
    TPage* dst = PageCreate32(3, 1, 0);
    PageAttachAlpha(src, sa, 1);
    PageFillBytes(src, 5);
    // The pixels hold index 5, whose palette entry starts at byte 4 * 5 = 20; its fourth byte is
    // left at 0.
    src->palette[20] = src->palette[21] = src->palette[22] = static_cast<uint8_t>(c.s);
    PageFillBytes(sa, static_cast<uint8_t>(c.a));
    PageFillBytes(dst, static_cast<uint8_t>(c.d));
    TPageRect sr{0, 0, 3, 1}, d{0, 0, 0, 0};
    PageAlphaBlend(src, &sr, dst, &d, c.t);
    for (int i = 0; i < 12; ++i) {
      int want = c.want;
      // A copy happens when a + t + 1 is at most 2, so a = 0 with t = 1 still copies while a = 2
      // with t = 0 mixes. Mixed and skipped pixels keep the destination's fourth byte.
      if (i % 4 == 3) want = (c.a + c.t + 1 <= 2) ? 0 : c.d;  // a copy takes the palette's 0
      ASSERT_EQ(dst->pixels[i], want) << "a=" << c.a << " t=" << c.t << " byte " << i;
    }
    PageFreeAll();
  }
}

TEST_F(KernelTest, AlphaBlendComposesTheDestinationAlphaPage) {
  for (TKernelLevel level : kLevels) {
    KernelSetLevel(level);
    TPage* src = PageCreate32(40, 2, 0);
    TPage* sa = PageCreate8(40, 2, 0);
    TPage* dst = PageCreate32(40, 2, 0);
    TPage* da = PageCreate8(40, 2, 0);
    PageAttachAlpha(src, sa, 1);
    PageAttachAlpha(dst, da, 1);
    // The two multipliers give the alpha pages unrelated patterns, so reading one in place of the
    // other would show.
    for (int i = 0; i < sa->stride * 2; ++i) {
      sa->pixels[i] = static_cast<uint8_t>(i * 13);
      da->pixels[i] = static_cast<uint8_t>(i * 29 + 3);
    }
    PageFillBytes(src, 1);
    PageFillBytes(dst, 2);
    std::vector<uint8_t> daBefore = PageBytes(da), dstBefore = PageBytes(dst);
    TPageRect sr{0, 0, 40, 2}, d{0, 0, 0, 0};
    PageAlphaBlend(src, &sr, dst, &d, 255);  // colour unchanged, transparencies still multiply
    EXPECT_EQ(PageBytes(dst), dstBefore);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 40; ++x) {
        int i = y * da->stride + x;
        // The level plays no part here. An opaque source, 0, makes the destination opaque, 255
        // leaves it as it was, and 13 over 32 gives (32 * 14) >> 8 = 1.
        ASSERT_EQ(da->pixels[i], (daBefore[i] * (sa->pixels[y * sa->stride + x] + 1)) >> 8);
      }
    PageFreeAll();
  }
}

TEST_F(KernelTest, FillMaskedFormula) {
  // The want column picks a branch below rather than giving a byte: 0 is the fill colour, 1 and 2
  // are the mixes for masks 2 and 100, and 40 is the unchanged destination.
  struct { int d, m, want; } cases[] = {
      {40, 0, 0}, {40, 1, 0}, {40, 255, 40}, {40, 254, 40}, {40, 2, 1}, {40, 100, 2},
  };
  const uint32_t colour = 0x00C08020;  // B 0xC0, G 0x80, R 0x20
  for (TKernelLevel level : kLevels) {
    KernelSetLevel(level);
    for (const auto& c : cases) {
      TPage* mask = PageCreate8(13, 1, 0);
      TPage* dst = PageCreate32(13, 1, 0);
      TPage* da = PageCreate8(13, 1, 0);
      PageAttachAlpha(dst, da, 1);
      PageFillBytes(mask, static_cast<uint8_t>(c.m));
      PageFillBytes(dst, static_cast<uint8_t>(c.d));
      PageFillBytes(da, 200);
      TPageRect mr{0, 0, 13, 1}, d{0, 0, 0, 0};
      PageFillMasked(mask, &mr, dst, &d, colour);
      const int cb[3] = {0xC0, 0x80, 0x20};
      for (int x = 0; x < 13; ++x) {
        for (int ch = 0; ch < 3; ++ch) {
          // The mask works as a transparency with weights m + 1 and 256 - m. For m = 2 the blue
          // byte is (40 * 3 + 192 * 254) >> 8 = 190.
          int want = c.want == 0 ? cb[ch] : c.want == 1 ? (c.d * 3 + cb[ch] * 254) >> 8
                                       : c.want == 2 ? (c.d * 101 + cb[ch] * 156) >> 8
                                                     : c.d;
          ASSERT_EQ(dst->pixels[4 * x + ch], want) << "m=" << c.m;
        }
        ASSERT_EQ(dst->pixels[4 * x + 3], c.d);  // never touched
        // The alpha page is multiplied even where the colour is skipped: m = 254 leaves the colour
        // at 40 but lowers 200 to 199. Only 255 leaves both unchanged.
        ASSERT_EQ(da->pixels[x], (200 * (c.m + 1)) >> 8);
      }
      PageFreeAll();
    }
  }
}

TEST_F(KernelTest, EightBitModes) {
  for (TKernelLevel level : kLevels) {
    KernelSetLevel(level);
    TPage* s = PageCreate8(256, 4, 0);
    TPage* d = PageCreate8(256, 4, 0);
    // Columns run through each source value, and the rows give the destinations 0, 85, 170 and
    // 255.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 256; ++x) {
        PageRow(s, y)[x] = static_cast<uint8_t>(x);
        PageRow(d, y)[x] = static_cast<uint8_t>(y * 85);
      }
    TPageRect sr{0, 0, 256, 4}, dr{0, 0, 0, 0};
    PageMulCopy8(s, &sr, d, &dr);
    // Adding 1 to the source makes 255 neutral, while 0 always gives 0.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 256; ++x) ASSERT_EQ(PageRow(d, y)[x], ((x + 1) * y * 85) >> 8);
    // The multiply has overwritten the destination, so its rows are set again before the next
    // mode.
    for (int y = 0; y < 4; ++y) memset(PageRow(d, y), y * 85, 256);
    PageScreenCopy8(s, &sr, d, &dr);
    // This is the multiply on inverted values, inverted back: source 0 keeps the destination and
    // 255 gives 255.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 256; ++x) ASSERT_EQ(PageRow(d, y)[x], 255 - (((255 - y * 85) * (256 - x)) >> 8));
    PageFreeAll();
  }
}

TEST_F(KernelTest, CopyDepths) {
  TPage* p8 = PageCreate8(3, 2, 0);
  TPage* p32 = PageCreate32(3, 2, 0);
  // Pixel (1, 0) gets the index 2, the entry coloured just below.
  for (int i = 0; i < p8->stride * 2; ++i) p8->pixels[i] = static_cast<uint8_t>(i + 1);
  p8->palette[4 * 2 + 0] = 11;
  p8->palette[4 * 2 + 1] = 22;
  p8->palette[4 * 2 + 2] = 33;
  PageFillBytes(p32, 0xEE);
  TPageRect sr{0, 0, 3, 2}, d{0, 0, 0, 0};
  PageCopyRect(p8, &sr, p32, &d);  // palette colours, fourth byte stays
  EXPECT_EQ(p32->pixels[4], 11);
  EXPECT_EQ(p32->pixels[5], 22);
  EXPECT_EQ(p32->pixels[6], 33);
  EXPECT_EQ(p32->pixels[7], 0xEE);
  // Index 1 was not recoloured and gives the value 1, as the palette of a new 8-bit page is a grey
  // ramp.
  EXPECT_EQ(p32->pixels[0], 1);
  // With 3 pixels to a row, pixel (1, 1) is number 3 + 1 = 4, and red is the third of its four
  // bytes.
  p32->pixels[4 * 4 + 2] = 0x5A;  // red of pixel (1, 1)
  PageCopyRect(p32, &sr, p8, &d);  // the red byte
  EXPECT_EQ(PageRow(p8, 1)[1], 0x5A);
  EXPECT_EQ(PageRow(p8, 0)[1], 33);
  // A rectangle outside its page is refused.
  std::vector<uint8_t> before = PageBytes(p8);
  // Starting at column 1, a width of 3 would reach one column past the 3-pixel page.
  TPageRect bad{1, 0, 3, 2};
  PageCopyRect(p32, &bad, p8, &d);
  EXPECT_EQ(PageBytes(p8), before);
}

TEST_F(KernelTest, ClippedCopyLandsOnTheRightColumns) {
  // Source {-10, 0, 50, 50} at {0, 0}: source columns 0-39 land on 10-49.
  TPage* src = PageCreate8(64, 50, 0);
  // Created cleared, because the columns outside 10-49 are expected to read 0.
  TPage* dst = PageCreate8Clear(64, 50, 0);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 64; ++x) PageRow(src, y)[x] = static_cast<uint8_t>(x + 1);
  TPageRect s{-10, 0, 50, 50}, d{0, 0, 0, 0};
  // The call rewrites both rectangles in place, moving the destination to column 10, and
  // PageCopyRect then works with the clipped pair.
  ASSERT_EQ(PageClipCopy(src, &s, dst, &d), 0);
  PageCopyRect(src, &s, dst, &d);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(PageRow(dst, y)[x], (x >= 10 && x < 50) ? x - 10 + 1 : 0) << x;
}

TEST_F(KernelTest, SameDepthOnlySwapAndRemap) {
  std::mt19937 rng(5);
  TPage* a = PageCreate32(9, 5, 0);
  TPage* b = PageCreate32(9, 5, 0);
  TPage* g = PageCreate8(9, 5, 0);
  PageRandomize(a, rng);
  PageRandomize(b, rng);
  PageRandomize(g, rng);
  std::vector<uint8_t> a0 = PageBytes(a), b0 = PageBytes(b), g0 = PageBytes(g);
  TPageRect sr{0, 0, 9, 5}, d{0, 0, 0, 0};
  // Pages of different depths are left alone instead of being converted as a copy would do.
  PageSwapRect(a, &sr, g, &d);  // 32 <-> 8: nothing
  EXPECT_EQ(PageBytes(a), a0);
  EXPECT_EQ(PageBytes(g), g0);
  TPageRect s2{1, 1, 4, 3}, d2{5, 2, 0, 0};
  PageSwapRect(a, &s2, b, &d2);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 16; ++x) {
      // The snapshots are indexed in bytes: a row is 9 * 4 = 36, column 5 starts at 20 and column
      // 1 at 4. The 16 bytes compared are the four swapped pixels.
      ASSERT_EQ(PageRow(a, 1 + y)[4 + x], b0[(2 + y) * 36 + 20 + x]);
      ASSERT_EQ(PageRow(b, 2 + y)[20 + x], a0[(1 + y) * 36 + 4 + x]);
    }
  // Remap covers only the common top-left area.
  TPage* small = PageCreate8(4, 7, 0);
  PageFillBytes(small, 9);
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  PageRemap(g, small, table);
  // The source has only 5 rows and the target 7, so the last two rows keep their 9.
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(PageRow(small, y)[x], y < 5 ? 255 - g0[y * g->stride + x] : 9);
  TPage* fresh = PageRemapNew(g, table);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->keep, 0);
  // The table is applied to the pixels but not to the palette; otherwise entry 7 would read 248.
  EXPECT_EQ(fresh->palette[4 * 7], 7);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(PageRow(fresh, y)[x], 255 - g0[y * g->stride + x]);
}

// Same-page copies and swaps in all eight directions equal working from an
// untouched snapshot.
TEST_F(KernelTest, OverlappingSamePageOperations) {
  std::mt19937 rng(9);
  for (int bits : {8, 32}) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        for (int step : {1, 3}) {
          // Without a shift, source and destination coincide and there is no direction to test.
          if (!dx && !dy) continue;
          TPage* p = PageCreate(30, 24, bits, 0);
          if (bits == 8) memcpy(p->palette, PageCreate8(1, 1, 0)->palette, 1024);
          PageRandomize(p, rng);
          TPage* snap = PageCreate(30, 24, bits, 0);
          memcpy(snap->pixels, p->pixels, static_cast<size_t>(p->stride) * 24);
          TPageRect sr{8, 7, 11, 9}, d{8 + dx * step, 7 + dy * step, 0, 0};
          // Starts from the same pixels as p, so the bytes outside the destination rectangle have
          // to match as well.
          TPage* expect = PageCreate(30, 24, bits, 0);
          memcpy(expect->pixels, p->pixels, static_cast<size_t>(p->stride) * 24);
          PageCopyRect(snap, &sr, expect, &d);
          PageCopyRect(p, &sr, p, &d);
          ASSERT_EQ(PageBytes(p), PageBytes(expect)) << bits << " bits dx=" << dx << " dy=" << dy << " step " << step;
          // A same-page level blend likewise equals blending from the snapshot.
          memcpy(p->pixels, snap->pixels, static_cast<size_t>(p->stride) * 24);
          // Both pages go back to the starting pixels because the copy has already changed them.
          memcpy(expect->pixels, snap->pixels, static_cast<size_t>(p->stride) * 24);
          PageLevelBlend(snap, &sr, expect, &d, 90);
          PageLevelBlend(p, &sr, p, &d, 90);
          // Moving one column to the right, column 8 is written to column 9 before column 9 is
          // read as a source, so blending from the snapshot gives another result.
          if (dx <= 0 || dy != 0) {
            // Pixel-by-pixel order reads ahead of its writes except when the
            // destination lies right of the source on the same rows.
            ASSERT_EQ(PageBytes(p), PageBytes(expect)) << "level " << bits << " dx=" << dx << " dy=" << dy;
          }
          PageFreeAll();
        }
  }
  // A mask that is the destination's own alpha page, shifted along its rows:
  // the composed transparencies come out as the pixel-by-pixel order makes
  // them, whichever instruction set runs.
  for (int shift : {-5, -1, 1, 3, 17}) {
    std::vector<uint8_t> want;
    for (TKernelLevel level : kLevels) {
      KernelSetLevel(level);
      // The fixed seed gives every level the same starting pages.
      std::mt19937 same(77);
      TPage* dst = PageCreate32(70, 3, 0);
      TPage* da = PageCreate8(70, 3, 0);
      PageAttachAlpha(dst, da, 1);
      PageRandomize(dst, same);
      PageRandomize(da, same);
      // The shifts put the destination at columns 1 to 23, and 23 + 40 = 63 stays inside the 70
      // columns.
      TPageRect mr{6, 0, 40, 3}, d{6 + shift, 0, 0, 0};
      PageFillMasked(da, &mr, dst, &d, 0x00405060u);
      std::vector<uint8_t> got = PageBytes(dst), a = PageBytes(da);
      got.insert(got.end(), a.begin(), a.end());
      // Scalar runs first and sets the result that the other levels must reproduce, alpha page
      // included.
      if (level == TKernelLevel::Scalar) want = got;
      ASSERT_EQ(got, want) << "shift " << shift << " level " << static_cast<int>(level);
      PageFreeAll();
    }
  }
}

// The vector forms equal the scalar one on random data: every alpha value,
// widths 1 to 67, unaligned starts.
TEST_F(KernelTest, VectorFormsEqualScalar) {
  std::mt19937 rng(1234);
  const int H = 6;
  TPage* src = PageCreate32(80, H, 0);
  TPage* sa = PageCreate8(80, H, 0);
  TPage* mask = PageCreate8(80, H, 0);
  TPage* dst0 = PageCreate32(80, H, 0);
  TPage* da0 = PageCreate8(80, H, 0);
  TPage* s8 = PageCreate8(80, H, 0);
  TPage* d80 = PageCreate8(80, H, 0);
  PageAttachAlpha(src, sa, 1);
  PageRandomize(src, rng);
  PageRandomize(dst0, rng);
  PageRandomize(da0, rng);
  PageRandomize(s8, rng);
  PageRandomize(d80, rng);
  // Every alpha value appears, in shuffled order, and runs of all-opaque and
  // all-transparent pixels take the vector shortcuts.
  std::vector<uint8_t> values(80 * H);
  // The first 256 entries hold each alpha value once and the rest are random; the shuffle stays
  // within those first 256.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i < 256 ? i : rng());
  std::shuffle(values.begin(), values.begin() + 256, rng);
  memcpy(sa->pixels, values.data(), values.size());
  // These runs start at byte 3 * 80 + 16 = 256, just behind the distinct values, so none of those
  // is overwritten.
  memset(PageRow(sa, 3) + 16, 0, 16);
  memset(PageRow(sa, 3) + 48, 255, 16);
  // Spans of 32 and more: wholly clear, wholly opaque, and spans mixing
  // clear, opaque and soft blocks.
  memset(PageRow(sa, 4), 255, 40);
  memset(PageRow(sa, 4) + 40, 0, 40);
  memset(PageRow(sa, 5), 0, 38);
  // Row 5 now has 38 opaque pixels, 8 left at random values and 34 clear ones, so the changes fall
  // inside vector blocks.
  memset(PageRow(sa, 5) + 46, 255, 34);
  // The mask shares the alpha pattern, which takes the masked fill through the same runs.
  memcpy(mask->pixels, sa->pixels, static_cast<size_t>(sa->stride) * H);

  // The operations write only to these three pages; the random originals stay intact for reset.
  TPage* work = PageCreate32(80, H, 0);
  TPage* workA = PageCreate8(80, H, 0);
  TPage* work8 = PageCreate8(80, H, 0);
  PageAttachAlpha(work, workA, 1);

  using Op = std::function<void(const TPageRect&, const TPageRect&, int)>;
  // With tStep 1 all 256 levels run, 15 runs 0, 15 and so on up to 255, and 256 runs once for
  // operations that ignore t. The masked fill has no level, so t varies its colour instead.
  struct Named { const char* name; Op op; int tStep; };
  const Named ops[] = {
      {"alpha", [&](const TPageRect& s, const TPageRect& d, int t) { PageAlphaBlend(src, &s, work, &d, t); }, 1},
      {"level", [&](const TPageRect& s, const TPageRect& d, int t) { PageLevelBlend(src, &s, work, &d, t); }, 15},
      {"add", [&](const TPageRect& s, const TPageRect& d, int t) { PageAddBlend(src, &s, work, &d, t); }, 15},
      {"lighten", [&](const TPageRect& s, const TPageRect& d, int t) { PageLightenBlend(src, &s, work, &d, t); }, 15},
      {"multiply", [&](const TPageRect& s, const TPageRect& d, int t) { PageMultiplyBlend(src, &s, work, &d, t); }, 15},
      {"masked", [&](const TPageRect& s, const TPageRect& d, int t) { PageFillMasked(mask, &s, work, &d, 0x00123456u * (t + 1)); }, 15},
      {"mul8", [&](const TPageRect& s, const TPageRect& d, int) { PageMulCopy8(s8, &s, work8, &d); }, 256},
      {"screen8", [&](const TPageRect& s, const TPageRect& d, int) { PageScreenCopy8(s8, &s, work8, &d); }, 256},
  };
  auto reset = [&]() {
    memcpy(work->pixels, dst0->pixels, static_cast<size_t>(dst0->stride) * H);
    memcpy(workA->pixels, da0->pixels, static_cast<size_t>(da0->stride) * H);
    memcpy(work8->pixels, d80->pixels, static_cast<size_t>(d80->stride) * H);
  };
  // Takes whole pages, not just the rectangle, so that a write beyond its edges also counts as a
  // difference.
  auto state = [&]() {
    std::vector<uint8_t> v = PageBytes(work), a = PageBytes(workA), b = PageBytes(work8);
    v.insert(v.end(), a.begin(), a.end());
    v.insert(v.end(), b.begin(), b.end());
    return v;
  };
  for (const auto& op : ops) {
    for (int w = 1; w <= 67; ++w) {
      // The starts reach 4 and 10 at most, and 10 + 67 = 77 still fits in the 80 columns.
      const int sx = w % 5, dx = (w * 7) % 11;  // unaligned starts on both sides
      TPageRect s{sx, 0, w, H}, d{dx, 0, 0, 0};
      const int tStep = op.tStep;
      for (int t = 0; t < 256; t += tStep) {
        reset();
        KernelSetLevel(TKernelLevel::Scalar);
        op.op(s, d, t);
        std::vector<uint8_t> want = state();
        for (TKernelLevel level : {TKernelLevel::Sse2, TKernelLevel::Avx2}) {
          // The operations blend into what is already there, so each level needs the original
          // destination again.
          reset();
          KernelSetLevel(level);
          op.op(s, d, t);
          ASSERT_EQ(state(), want) << op.name << " width " << w << " t " << t << " level " << static_cast<int>(level);
        }
      }
    }
  }
  // RowLerp on bytes, every weight.
  std::vector<uint8_t> p(300), q(300);
  for (auto& b : p) b = static_cast<uint8_t>(rng());
  for (auto& b : q) b = static_cast<uint8_t>(rng());
  // Lengths run from 1 to 268 bytes; with the largest offset, 3, reads end at 271 of 300.
  for (int n = 1; n <= 67 * 4; n += 3)
    for (int f = 0; f < 256; ++f) {
      // Both outputs start zeroed and are compared over their full length, so a byte written
      // outside the n requested ones is noticed.
      std::vector<uint8_t> a(300), b(300);
      KernelSetLevel(TKernelLevel::Scalar);
      // The offsets 1, 3 and 2 put the output and the two inputs at different alignments.
      RowLerp(a.data() + 1, p.data() + 3, q.data() + 2, n, f);
      for (TKernelLevel level : {TKernelLevel::Sse2, TKernelLevel::Avx2}) {
        KernelSetLevel(level);
        RowLerp(b.data() + 1, p.data() + 3, q.data() + 2, n, f);
        ASSERT_EQ(a, b) << n << " " << f;
      }
    }
}

TEST_F(KernelTest, LevelSelection) {
  KernelSetLevel(TKernelLevel::Scalar);
  EXPECT_EQ(KernelLevel(), TKernelLevel::Scalar);
  // A request beyond what the machine offers is lowered to its best level instead of being taken
  // as it is.
  KernelSetLevel(TKernelLevel::Avx2);
  EXPECT_EQ(KernelLevel(), KernelBestLevel());
}

}  // namespace
