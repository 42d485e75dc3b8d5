/*
 * Exercises the page library through its public calls: creation and header layout, size limits,
 * handles, keep flags, alpha attachment, 24 to 32 bit conversion, clipping, filling and shared
 * pixels. Pages live on one global list, which the fixture empties after each test, so a test may
 * count pages from zero and leave its own behind. Checks on freed pages go through an id saved
 * beforehand, because the pointer is dead by then. Expected pixels and rectangles are worked out
 * in the tests themselves, with extreme 32-bit values to catch overflow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/page.h"

namespace {

// Every test leaves the page list empty.
class PageTest : public ::testing::Test {
 protected:
  // Kept pages go as well, so a test that sets the keep flag cannot disturb the page counts of the
  // next one.
  void TearDown() override { PageFreeAll(); }
};

TEST_F(PageTest, StrideRuleAndHeader) {
  // A row is rounded up to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes, so the stride
  // is 16; one 8-bit pixel still takes 4.
  struct { int bits; int width; int stride; } cases[] = {
      {8, 5, 8}, {24, 5, 16}, {32, 5, 20}, {8, 4, 4}, {24, 4, 12}, {8, 1, 4}, {24, 1, 4}, {32, 1, 4},
  };
  for (const auto& c : cases) {
    TPage* p = PageCreate(c.width, 3, c.bits, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->stride, c.stride) << c.bits << " bits, width " << c.width;
    EXPECT_EQ(p->is8Bit, c.bits == 8 ? 1 : 0);
    const TBitmapInfoHeader& h = p->bitmapInfo->header;
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, c.width);
    // The header holds the height negated, the bitmap convention for rows stored top to bottom.
    EXPECT_EQ(h.height, -3);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, c.bits);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.clrUsed, c.bits == 8 ? 256u : 0u);
    EXPECT_EQ(p->palette != nullptr, c.bits == 8);
  }
}

TEST_F(PageTest, HeaderBytesAreLittleEndian) {
  // The two bytes of the width differ, so a swapped order would show. The height -0x0304 is
  // 0xFFFFFCFC in two's complement, stored as FC FC FF FF.
  TPage* p = PageCreate8(0x0102, -0x0304, 0);
  uint8_t b[40];
  BitmapInfoHeaderToBytes(p->bitmapInfo->header, b);
  // The lone 1 at offset 33 is the second byte of clrUsed, 256 for an 8-bit page.
  const uint8_t want[40] = {40, 0, 0, 0, 0x02, 0x01, 0, 0, 0xFC, 0xFC, 0xFF, 0xFF, 1, 0, 8, 0,
                            0,  0, 0, 0, 0,    0,    0, 0, 0,    0,    0,    0,    0, 0, 0, 0,
                            0,  1, 0, 0, 0,    0,    0, 0};
  EXPECT_EQ(0, memcmp(b, want, 40));
}

TEST_F(PageTest, NegativeHeightAndWrappers) {
  TPage* p = PageCreate(7, -9, 32, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->height, 9);
  TPage* g = PageCreate8Clear(3, 2, 0);
  // The palette starts as a grey ramp of 4-byte entries: entry i holds i three times, then a zero.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(g->palette[4 * i], i);
    EXPECT_EQ(g->palette[4 * i + 1], i);
    EXPECT_EQ(g->palette[4 * i + 2], i);
    EXPECT_EQ(g->palette[4 * i + 3], 0);
  }
  // Runs to the stride, not the width, so the padding byte after the 3 pixels must be cleared too.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < g->stride; ++x) EXPECT_EQ(PageRow(g, y)[x], 0);
  TPage* c = PageCreate32Clear(5, 5, 1);
  EXPECT_EQ(c->keep, 1);
  for (int i = 0; i < c->stride * 5; ++i) ASSERT_EQ(c->pixels[i], 0);
  EXPECT_EQ(PageListHead(), c);  // newest first
  EXPECT_EQ(PageCount(), 3);
  // Refused requests (an unsupported depth, a negative width, a side over the limit) return null
  // and must add nothing to the list, so the count stays 3.
  EXPECT_EQ(PageCreate(4, 4, 16, 0), nullptr);
  EXPECT_EQ(PageCreate(-1, 4, 32, 0), nullptr);
  EXPECT_EQ(PageCreate(4, kPageMaxSide + 1, 32, 0), nullptr);
  EXPECT_EQ(PageCount(), 3);
}

// One cap for every page: 32768 a side, 2^26 pixels in all, the sign of a
// height ignored; sizes stated in the cap's own comment.
TEST_F(PageTest, PagesLargerThanTheCapAreRefused) {
  // 32768 x 2048 is 2^15 x 2^11, exactly 2^26 pixels, so the limit itself is allowed; one more row
  // is refused below.
  EXPECT_TRUE(PageSizeAllowed(32768, 2048));
  EXPECT_TRUE(PageSizeAllowed(8192, -8192));
  EXPECT_TRUE(PageSizeAllowed(0, 0));
  EXPECT_FALSE(PageSizeAllowed(32768, 2049));
  EXPECT_FALSE(PageSizeAllowed(8193, 8192));
  EXPECT_FALSE(PageSizeAllowed(32769, 1));
  EXPECT_FALSE(PageSizeAllowed(1, -32769));
  EXPECT_FALSE(PageSizeAllowed(-1, 1));
  // INT32_MIN has no positive counterpart in 32 bits, so dropping its sign must not wrap into an
  // allowed size.
  EXPECT_FALSE(PageSizeAllowed(INT32_MAX, INT32_MIN));
  TPage* wide = PageCreate8(32768, 2048, 0);
  ASSERT_NE(wide, nullptr);
  PageFree(wide, 1);
  // Both sides are well within 32768 here; the area alone refuses it, 72,000,000 pixels against
  // 67,108,864.
  EXPECT_EQ(PageCreate8(12000, 6000, 0), nullptr);
  EXPECT_EQ(PageCreate32(16384, -4097, 0), nullptr);
  EXPECT_EQ(PageCreate32(32769, 1, 0), nullptr);
  EXPECT_EQ(PageCreate(9000, 9000, 24, 0), nullptr);
}

TEST_F(PageTest, HandlesAreLookedUpNeverReused) {
  TPage* a = PageCreate32(2, 2, 0);
  // Saved now because the page cannot be read once it is freed.
  int32_t ha = a->id;
  EXPECT_GT(ha, 0);
  EXPECT_EQ(PageMissing(ha), 0);
  EXPECT_EQ(PageFromHandle(ha), a);
  EXPECT_EQ(PageMissing(0), 1);
  EXPECT_EQ(PageMissing(-5), 1);
  PageFree(a, 0);
  EXPECT_EQ(PageMissing(ha), 1);
  TPage* b = PageCreate32(2, 2, 0);
  // The allocator may hand out the same address again, but the id must be new, or a stale handle
  // would reach the wrong page.
  EXPECT_NE(b->id, ha);
  EXPECT_EQ(PageMissing(ha), 1);
}

TEST_F(PageTest, KeepRules) {
  TPage* kept = PageCreate32(2, 2, 1);
  TPage* loose = PageCreate32(2, 2, 0);
  int32_t hk = kept->id, hl = loose->id;
  // Without the force argument a kept page survives and the call returns 1; with it, as further
  // down, the page is freed and the result is 0.
  EXPECT_EQ(PageFree(kept, 0), 1);
  EXPECT_EQ(PageMissing(hk), 0);
  EXPECT_EQ(PageFree(nullptr, 1), 0);
  PageFreeUnkept();
  EXPECT_EQ(PageMissing(hl), 1);
  EXPECT_EQ(PageMissing(hk), 0);
  TPage* later = PageCreate8(2, 2, 0);
  // Sets the flag on pages that already exist, whatever they were created with.
  PageKeepAll();
  EXPECT_EQ(later->keep, 1);
  EXPECT_EQ(PageFree(kept, 1), 0);
  EXPECT_EQ(PageMissing(hk), 1);
  PageFreeAll();  // kept pages go too
  EXPECT_EQ(PageCount(), 0);
}

TEST_F(PageTest, AlphaPageAttachesOnlyWhenItFitsAndNeverDangles) {
  TPage* page = PageCreate32(4, 3, 0);
  TPage* wrongSize = PageCreate8(4, 2, 0);
  TPage* wrongDepth = PageCreate32(4, 3, 0);
  TPage* alpha = PageCreate8Clear(4, 3, 0);
  // An attachment needs an 8-bit page of the same size. A refusal returns 1 and leaves alphaPage
  // as it was.
  EXPECT_EQ(PageAttachAlpha(page, wrongSize, 1), 1);
  EXPECT_EQ(PageAttachAlpha(page, wrongDepth, 1), 1);
  EXPECT_EQ(PageAttachAlpha(alpha, alpha, 0), 1);
  EXPECT_EQ(page->alphaPage, nullptr);
  EXPECT_EQ(PageAttachAlpha(page, alpha, 1), 0);
  EXPECT_EQ(page->alphaPage, alpha);
  EXPECT_EQ(page->ownsAlpha, 1);
  // A second page sharing the alpha page.
  TPage* other = PageCreate32(4, 3, 0);
  EXPECT_EQ(PageAttachAlpha(other, alpha, 0), 0);
  // PageFree never frees the alpha page with its page...
  int32_t ha = alpha->id;
  PageFree(other, 1);
  EXPECT_EQ(PageMissing(ha), 0);
  // ...and freeing the alpha page detaches it from whoever used it.
  PageFree(alpha, 1);
  EXPECT_EQ(page->alphaPage, nullptr);
  EXPECT_EQ(page->ownsAlpha, 0);
  // Reset engine with a kept page using an unkept alpha page.
  TPage* kept = PageCreate32(4, 3, 1);
  TPage* a2 = PageCreate8(4, 3, 0);
  PageAttachAlpha(kept, a2, 1);
  // The kept page outlives its alpha page here, so the link must be cleared or it would point at
  // freed memory.
  PageFreeUnkept();
  EXPECT_EQ(kept->alphaPage, nullptr);
}

TEST_F(PageTest, Convert24To32) {
  TPage* p = PageCreate24(3, 2, 1);
  // Row 0 holds 1 to 9 and row 1 holds 11 to 19, all distinct, so a swapped channel or a wrong row
  // step shows up. The stride is 12, so rows are not contiguous.
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 9; ++i) PageRow(p, y)[i] = static_cast<uint8_t>(10 * y + i + 1);
  int32_t old = p->id;
  // The conversion frees its source and returns a replacement with a new id, carrying the keep
  // flag over; p must not be used afterwards.
  TPage* q = PageConvert24To32(p);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(PageMissing(old), 1);
  EXPECT_EQ(q->bitsPerPixel, 32);
  EXPECT_EQ(q->keep, 1);
  EXPECT_EQ(q->alphaPage, nullptr);
  EXPECT_EQ(q->drawMode, 0);
  EXPECT_EQ(PageCount(), 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const uint8_t* px = PageRow(q, y) + 4 * x;
      // For the last pixel, y = 1 and x = 2, the bytes are 17, 18 and 19; the added fourth byte is
      // 0.
      EXPECT_EQ(px[0], 10 * y + 3 * x + 1);
      EXPECT_EQ(px[1], 10 * y + 3 * x + 2);
      EXPECT_EQ(px[2], 10 * y + 3 * x + 3);
      EXPECT_EQ(px[3], 0);
    }
}

TEST_F(PageTest, ClipRect) {
  TPage* p = PageCreate32(100, 50, 0);
  // Result 1 means nothing is left, and the rectangle is then zeroed. In the first case x = -10
  // with width 30 ends at 20, leaving columns 0-19.
  struct { TPageRect in, out; int result; } cases[] = {
      {{-10, -5, 30, 20}, {0, 0, 20, 15}, 0},
      {{90, 40, 30, 30}, {90, 40, 10, 10}, 0},
      {{0, 0, 100, 50}, {0, 0, 100, 50}, 0},
      {{100, 0, 5, 5}, {0, 0, 0, 0}, 1},
      {{-5, 0, 5, 5}, {0, 0, 0, 0}, 1},
      {{10, 10, 0, 5}, {0, 0, 0, 0}, 1},
      {{INT32_MAX, 0, INT32_MAX, 5}, {0, 0, 0, 0}, 1},
      {{5, 5, INT32_MAX, INT32_MAX}, {5, 5, 95, 45}, 0},
      // A negative position with a negative size must not overflow.
      {{INT32_MIN, INT32_MIN, -1, -1}, {0, 0, 0, 0}, 1},
      {{INT32_MIN, 0, INT32_MAX, 5}, {0, 0, 0, 0}, 1},
      {{-1, -1, INT32_MIN, 5}, {0, 0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    TPageRect r = c.in;
    EXPECT_EQ(PageClipRect(p, &r), c.result);
    EXPECT_EQ(r.x, c.out.x);
    EXPECT_EQ(r.y, c.out.y);
    EXPECT_EQ(r.w, c.out.w);
    EXPECT_EQ(r.h, c.out.h);
  }
}

TEST_F(PageTest, ClipCopy) {
  TPage* src = PageCreate32(100, 100, 0);
  TPage* dst = PageCreate32(60, 40, 0);
  // Source and destination are cut together so pixels stay paired. The destination's incoming size
  // is ignored: in the second case 99 x 99 becomes 25 x 23, since moving from (-5, -7) to (0, 0)
  // skips 5 columns and 7 rows of the source.
  struct { TPageRect s, d, so, dout; int result; } cases[] = {
      // source columns 0-39 land on destination columns 10-49
      {{-10, 0, 50, 50}, {0, 0, 0, 0}, {0, 0, 40, 40}, {10, 0, 40, 40}, 0},
      {{0, 0, 30, 30}, {-5, -7, 99, 99}, {5, 7, 25, 23}, {0, 0, 25, 23}, 0},
      {{90, 90, 30, 30}, {50, 35, 0, 0}, {90, 90, 10, 5}, {50, 35, 10, 5}, 0},
      {{0, 0, 10, 10}, {60, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
      {{-20, 0, 10, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
      {{INT32_MIN, 0, INT32_MAX, 10}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    TPageRect s = c.s, d = c.d;
    EXPECT_EQ(PageClipCopy(src, &s, dst, &d), c.result);
    EXPECT_EQ((std::vector<int>{s.x, s.y, s.w, s.h}), (std::vector<int>{c.so.x, c.so.y, c.so.w, c.so.h}));
    EXPECT_EQ((std::vector<int>{d.x, d.y, d.w, d.h}), (std::vector<int>{c.dout.x, c.dout.y, c.dout.w, c.dout.h}));
  }
}

TEST_F(PageTest, FillRect) {
  TPage* p = PageCreate32(6, 4, 0);
  memset(p->pixels, 0x77, p->stride * 4);
  // Clips to columns 0-2 and rows 1-3 of the 6 x 4 page.
  TPageRect r{-2, 1, 5, 9};
  PageFillRect(p, &r, 0x00112233);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint8_t* px = PageRow(p, y) + 4 * x;
      bool in = y >= 1 && x < 3;
      // Bits 16-23 of the colour go to the first byte in memory and the low bits to the third.
      EXPECT_EQ(px[0], in ? 0x11 : 0x77);
      EXPECT_EQ(px[1], in ? 0x22 : 0x77);
      EXPECT_EQ(px[2], in ? 0x33 : 0x77);
      EXPECT_EQ(px[3], 0x77);  // the fourth byte stays
    }
  TPage* g = PageCreate8Clear(5, 3, 0);
  TPageRect r8{1, 1, 3, 1};
  // An 8-bit page takes only the low byte of the colour, 0xAB.
  PageFillRect(g, &r8, 0x123456AB);
  for (int x = 0; x < 5; ++x) EXPECT_EQ(PageRow(g, 1)[x], (x >= 1 && x <= 3) ? 0xAB : 0);
  EXPECT_EQ(PageRow(g, 0)[1], 0);
}

TEST_F(PageTest, FillRectBlendLevelsAreExact) {
  TPage* p = PageCreate32(16, 16, 0);
  TPage* g = PageCreate8(16, 16, 0);
  for (int i = 0; i < 16 * 16 * 4; ++i) p->pixels[i] = static_cast<uint8_t>(i * 7);
  for (int i = 0; i < 16 * 16; ++i) g->pixels[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> before(p->pixels, p->pixels + 16 * 16 * 4), g0(g->pixels, g->pixels + 256);
  TPageRect all{0, 0, 16, 16};
  // Level 256 must change nothing: (p x 256 + c) >> 8 is p, because c is below 256.
  PageFillRectBlend(p, &all, 0x00FF80FE, 256);
  PageFillRectBlend(g, &all, 0xFE, 256);
  EXPECT_EQ(std::vector<uint8_t>(p->pixels, p->pixels + 1024), before);
  EXPECT_EQ(std::vector<uint8_t>(g->pixels, g->pixels + 256), g0);
  // Level 0 must give the colour exactly: c x 257 >> 8 is c, for instance 255 x 257 = 65535, which
  // shifts to 255. Weights adding up to 256 would not need this check at both ends.
  PageFillRectBlend(p, &all, 0x00FF80FE, 0);
  PageFillRectBlend(g, &all, 0xFE, 0);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(p->pixels[4 * i + 0], 0xFF);
    EXPECT_EQ(p->pixels[4 * i + 1], 0x80);
    EXPECT_EQ(p->pixels[4 * i + 2], 0xFE);
    EXPECT_EQ(p->pixels[4 * i + 3], before[4 * i + 3]);
    EXPECT_EQ(g->pixels[i], 0xFE);
  }
  // In between: (p x level + c x (257 - level)) >> 8.
  g->pixels[0] = 200;
  TPageRect one{0, 0, 1, 1};
  PageFillRectBlend(g, &one, 10, 100);
  // 20000 + 1570 = 21570, which shifts down to 84.
  EXPECT_EQ(g->pixels[0], (200 * 100 + 10 * 157) >> 8);
}

}  // namespace

namespace {

// Returns a snapshot, padding included, that stays valid after the page is changed or freed. The
// cast keeps the product out of 32-bit arithmetic.
std::vector<uint8_t> PixelsOf(const TPage* p) {
  return std::vector<uint8_t>(p->pixels, p->pixels + static_cast<size_t>(p->stride) * p->height);
}

TEST_F(PageTest, SharedPixelsStayUntilTheLastPageAndAreCopiedOnlyForAChange) {
  for (int bits : {8, 32}) {
    SCOPED_TRACE(bits);
    TPage* a = bits == 8 ? PageCreate8(5, 3, 0) : PageCreate32(5, 3, 0);
    ASSERT_NE(a, nullptr);
    for (size_t i = 0; i < static_cast<size_t>(a->stride) * a->height; ++i) a->pixels[i] = static_cast<uint8_t>(i * 7);
    if (a->palette) a->palette[4 * 9] = 77;
    TPage* b = PageShare(a, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->id, a->id);
    EXPECT_EQ(b->keep, 1);
    EXPECT_EQ(b->pixels, a->pixels);
    EXPECT_EQ(b->bitsPerPixel, bits);
    EXPECT_EQ(b->width, 5);
    EXPECT_EQ(b->height, 3);
    if (bits == 8) {
      EXPECT_NE(b->palette, a->palette);  // each page has a palette of its own
      EXPECT_EQ(b->palette[4 * 9], 77);
    }
    // Sharing a page that is itself a share joins the same group, so one counter reaches 3 for all
    // of them.
    TPage* c = PageShare(b, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pixels, a->pixels);
    EXPECT_EQ(*a->pixelUsers, 3);
    const std::vector<uint8_t> original = PixelsOf(a);

    // A change to one gives it a copy; the others keep the original pixels.
    uint8_t* before = c->pixels;
    ASSERT_TRUE(PageOwnPixels(c));
    EXPECT_NE(c->pixels, before);
    // A null counter marks pixels with a single owner; the remaining group's counter drops to 2.
    EXPECT_EQ(c->pixelUsers, nullptr);
    EXPECT_EQ(PixelsOf(c), original);
    const TPageRect all{0, 0, 5, 3};
    PageFillRect(c, &all, 0x00FFFFFF);
    EXPECT_EQ(PixelsOf(a), original);
    EXPECT_EQ(PixelsOf(b), original);
    EXPECT_EQ(*a->pixelUsers, 2);

    // The first page freed first: the pixels stay with the other, which then
    // owns them without a copy.
    PageFree(a, 1);
    EXPECT_EQ(PixelsOf(b), original);
    before = b->pixels;
    // As the last user, b takes the block over: the address stays the same and only the counter
    // goes away.
    ASSERT_TRUE(PageOwnPixels(b));
    EXPECT_EQ(b->pixels, before);
    EXPECT_EQ(b->pixelUsers, nullptr);
    PageFree(b, 1);
    PageFree(c, 1);
    EXPECT_EQ(PageCount(), 0);  // the sanitizer build checks that nothing leaks
  }
}

TEST_F(PageTest, OwningPixelsWithTheAlphaPage) {
  TPage* a = PageCreate32Clear(4, 4, 0);
  TPage* alpha = PageCreate8Clear(4, 4, 0);
  TPage* sharedAlpha = PageShare(alpha, 0);
  ASSERT_EQ(PageAttachAlpha(a, sharedAlpha, 1), 0);
  // The page's own pixels were never shared, so only its attached alpha page needs a copy.
  EXPECT_TRUE(PageOwnPixelsWithAlpha(a));
  EXPECT_NE(sharedAlpha->pixels, alpha->pixels);
  // The other page still has its counter, now at 1: it is dropped only when that page itself asks
  // to own its pixels.
  ASSERT_NE(alpha->pixelUsers, nullptr);
  EXPECT_EQ(*alpha->pixelUsers, 1);
  // Null counts as success, so a caller need not test for a page first.
  EXPECT_TRUE(PageOwnPixelsWithAlpha(nullptr));
  EXPECT_TRUE(PageOwnPixels(nullptr));
}

}  // namespace
