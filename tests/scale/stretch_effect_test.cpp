// The nearest-neighbour stretch, the 2 x 2 downsample and the palette-table
// effect, with the picks and values worked by hand from their rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/page.h"
#include "graphics/scale.h"
#include "tests/support/page_bytes.h"

namespace {

class StretchEffectTest : public ::testing::Test {
 protected:
  void TearDown() override { PageFreeAll(); }
};

// An 8-bit page whose pixel (x, y) is 16 y + x, its row padding 0.
TPage* Numbered8(int w, int h) {
  TPage* p = PageCreate8Clear(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) PageRow(p, y)[x] = static_cast<uint8_t>(16 * y + x);
  return p;
}

TEST_F(StretchEffectTest, StretchPicksByItsErrorTerms) {
  // Across, 5 -> 3 reduces: e = 2, minus 3 per source pixel, taking it when
  // negative (then + 5): pixels 0, 2, 4. 3 -> 5 enlarges: pixel 0, then
  // e = 4, minus 3 per destination pixel, advancing when negative (then + 5):
  // 0, 0, 1, 1, 2. Rows follow the same rules.
  TPage* src = Numbered8(5, 3);
  TPage* dst = PageCreate8Clear(3, 5, 0);
  const TPageRect sr{0, 0, 5, 3}, dr{0, 0, 3, 5};
  PageStretchRect(src, &sr, dst, &dr);
  const int cols[3] = {0, 2, 4}, rows[5] = {0, 0, 1, 1, 2};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PageRow(dst, y)[x], 16 * rows[y] + cols[x]) << x << "," << y;
  // Equal sizes copy; 8 -> 32 writes palette colours with a fourth byte 0.
  TPage* same = PageCreate8Clear(5, 3, 0);
  PageStretchRect(src, &sr, same, &sr);
  EXPECT_EQ(PageBytes(same), PageBytes(src));
  for (int i = 0; i < 256; ++i) {
    src->palette[4 * i] = static_cast<uint8_t>(i);
    src->palette[4 * i + 1] = static_cast<uint8_t>(i + 1);
    src->palette[4 * i + 2] = static_cast<uint8_t>(i + 2);
    src->palette[4 * i + 3] = 9;
  }
  TPage* wide = PageCreate32(5, 3, 0);
  memset(wide->pixels, 0xFF, static_cast<size_t>(wide->stride) * 3);
  PageStretchRect(src, &sr, wide, &sr);
  const uint8_t want[4] = {16 + 3, 16 + 4, 16 + 5, 0};
  EXPECT_EQ(memcmp(PageRow(wide, 1) + 4 * 3, want, 4), 0);
}

TEST_F(StretchEffectTest, HalfIsTheBoxAverageOfEachBlock) {
  TPage* src = PageCreate32(2, 2, 0);
  const uint8_t values[4] = {10, 20, 30, 41};
  for (int i = 0; i < 4; ++i) memset(PageRow(src, i / 2) + 4 * (i % 2), values[i], 4);
  TPage* dst = PageCreate32(1, 1, 0);
  memset(dst->pixels, 0x77, 4);
  const TPageRect sr{0, 0, 2, 2}, dr{0, 0, 1, 1};
  PageHalfRect(src, &sr, dst, &dr);
  const uint8_t want[4] = {25, 25, 25, 0x77};  // (10 + 20 + 30 + 41) >> 2; the fourth byte stays
  EXPECT_EQ(memcmp(dst->pixels, want, 4), 0);
}

// One case of the table effect: the entry, the source and destination
// colour bytes and alpha bytes, and what the destination becomes.
struct EffectCase {
  uint32_t entry;
  uint8_t s, d, sa, da;
  uint8_t want, wantA;
};

TEST_F(StretchEffectTest, TableEffectOperations) {
  // The entry's colour bytes are 40 (blue), 50 (green), 60 (red); the cases
  // are worked on the blue byte and checked on all three with their own Tc.
  const EffectCase cases[] = {
      {0x00000000u, 100, 200, 30, 90, 100, 30},                                // copy
      {0x07000000u, 100, 200, 30, 90, (200 * 7 + 100 * 8) / 15, 30},           // mix by v = 7
      {0x0F000000u, 100, 200, 30, 90, 200, 30},                                // v = 15 keeps d
      {0x14000000u, 230, 200, 30, 90, 255, 30},                                // Tc + s, clamped
      {0x28000000u, 30, 200, 30, 90, 0, 30},                                   // s - Tc, clamped
      {0x32000000u, 100, 200, 30, 90, 200, 90},                                // 48-63: nothing
      {0x50000000u, 100, 200, 30, 90, 240, 90},                                // 80: Tc + d
      {0x60000000u, 100, 200, 30, 90, 160, 90},                                // 96: d - Tc
      {0x40000000u, 100, 200, 30, 90, 200, 90},                                // 64: nothing
      {0x70000000u, 100, 200, 30, 90, 200, 90},                                // 112: nothing
      {0x80000000u, 100, 200, 200, 100, 40, (100 * 200) >> 8},                 // 128: multiply
      {0x87000000u, 100, 200, 200, 180, 40, 119},                              // 135: at most 7 x 17
      {0x87000000u, 100, 200, 60, 180, 40, 60},                                //   or the source's
      {0xC5000000u, 100, 200, 30, 90, 200, 90},                                // 192-255: nothing
  };
  for (const auto& c : cases) {
    const int op = static_cast<int>(c.entry >> 24);
    SCOPED_TRACE(op);
    for (bool alphaPages : {true, false}) {
      TPage* src = PageCreate32(2, 1, 0);
      TPage* dst = PageCreate32(3, 1, 0);
      TPage* index = PageCreate8Clear(2, 1, 0);
      memset(src->pixels, c.s, 8);
      memset(dst->pixels, c.d, 12);
      PageRow(index, 0)[1] = 5;  // pixel 1 takes entry 5; pixel 0 entry 0 (a copy)
      TPage* sa = PageCreate8(2, 1, 0);
      TPage* da = PageCreate8(3, 1, 0);
      memset(sa->pixels, c.sa, 2);
      memset(da->pixels, c.da, 3);
      if (alphaPages) {
        PageAttachAlpha(src, sa, 1);
        PageAttachAlpha(dst, da, 1);
      }
      int32_t table[256] = {};
      const uint32_t colour = 60u << 16 | 50u << 8 | 40u;
      table[5] = static_cast<int32_t>((c.entry & 0xFF000000u) | colour);
      const TPageRect sr{0, 0, 2, 1}, dr{1, 0, 0, 0};
      PageTableEffect(src, dst, index, &sr, &dr, table);
      const uint8_t* o = PageRow(dst, 0) + 4 * 2;  // destination pixel 2 from source pixel 1
      // Each colour byte by the same rule with its own Tc (40, 50, 60).
      for (int b = 0; b < 3; ++b) {
        const int tc = 40 + 10 * b, s = c.s, d = c.d, v = op & 15;
        int want = d;
        if (op == 0) want = s;
        else if (op < 16) want = (d * v + s * (15 - v)) / 15;
        else if (op < 32) want = std::min(255, tc + s);
        else if (op < 48) want = std::max(0, s - tc);
        else if (op >= 64 && op < 128 && (op & 48) == 16) want = std::min(255, tc + d);
        else if (op >= 64 && op < 128 && (op & 48) == 32) want = std::max(0, d - tc);
        else if (op >= 128 && op < 192) want = tc;
        if (b == 0) {
          ASSERT_EQ(want, c.want) << "the worked case";
        }
        EXPECT_EQ(o[b], want) << "byte " << b;
      }
      EXPECT_EQ(o[3], op == 0 ? c.s : c.d) << "fourth byte";
      EXPECT_EQ(PageRow(da, 0)[2], alphaPages ? c.wantA : c.da);
      // Pixel 0 went through entry 0, a copy; the destination's pixel 0 is
      // outside the rectangle.
      EXPECT_EQ(PageRow(dst, 0)[4], c.s);
      EXPECT_EQ(PageRow(dst, 0)[0], c.d);
      PageFreeAll();
    }
  }
}

TEST_F(StretchEffectTest, TableEffectRefusesRectanglesOutsideItsPages) {
  TPage* src = PageCreate32(4, 4, 0);
  TPage* dst = PageCreate32(4, 4, 0);
  TPage* small = PageCreate8Clear(2, 2, 0);
  memset(src->pixels, 1, 64);
  memset(dst->pixels, 2, 64);
  int32_t table[256] = {};
  const TPageRect sr{0, 0, 4, 4}, dr{0, 0, 0, 0}, off{1, 1, 0, 0};
  PageTableEffect(src, dst, small, &sr, &dr, table);  // the index page is too small
  PageTableEffect(src, dst, PageCreate8Clear(4, 4, 0), &sr, &off, table);  // past the destination
  PageTableEffect(src, PageCreate8Clear(4, 4, 0), small, &sr, &dr, table);  // not 32-bit
  for (int i = 0; i < 64; ++i) ASSERT_EQ(dst->pixels[i], 2);
}

}  // namespace
