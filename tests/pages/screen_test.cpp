#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/page.h"
#include "graphics/page_dirty.h"
#include "graphics/scale.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "platform/messages.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "tests/support/page_bytes.h"

namespace {

constexpr UINT kPaint = WM_PAINT;
constexpr UINT kSetFocus = WM_SETFOCUS;
constexpr int kClientW = 2400, kClientH = 2000;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A throwaway page first, so that every test's own page applies afresh.
    SetScreenPage(PageCreate32(1, 1, 0));
    SetScreenPage(nullptr);
    PageFreeAll();
    HeadlessResetWindows();
    ResetMainWindowState();
    ASSERT_TRUE(RegisterMainWindowClass(nullptr));
    kMain = CreateMainWindow("screen", 0, 0, 0, kClientW, kClientH);
    ASSERT_NE(kMain, nullptr);
    AddWindowHandler(ScreenPaintHandler);
    ScreenSetHalfScale(0);
    HeadlessPresenterSetSize(kMain, 800, 600);
    HeadlessPresenterSetSize(kReference, 800, 600);
  }
  void TearDown() override {
    SetScreenPage(nullptr);
    PageFreeAll();
    SpriteResetForTests();
    PresenterRelease(kMain);
    PresenterRelease(kReference);
    HeadlessResetWindows();
    ResetMainWindowState();
  }
  // The window's invalid area so far, which is then emptied.
  RECT TakeInvalid() {
    RECT r{0, 0, 0, 0};
    GetUpdateRect(kMain, &r, 0);
    ValidateRect(kMain, nullptr);
    return r;
  }
  HWND kMain = nullptr;
  const HWND kReference = reinterpret_cast<HWND>(uintptr_t{0x2000});  // no window: a second frame only
};

uint32_t Rgb(const TPage* p, int x, int y) {
  const uint8_t* px = PageRow(p, y) + 4 * x;
  return static_cast<uint32_t>(px[2]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[0];
}

std::vector<uint32_t> Frame(HWND w, int32_t* fw = nullptr, int32_t* fh = nullptr) {
  std::vector<uint32_t> f;
  int32_t a = 0, b = 0;
  EXPECT_TRUE(PresenterReadFrame(w, &f, &a, &b));
  if (fw) *fw = a;
  if (fh) *fh = b;
  return f;
}

// The frame a 1:1 presentation must show: the page at (ox, oy), black around.
void ExpectPageAt(const std::vector<uint32_t>& frame, int fw, int fh, const TPage* page, int ox, int oy) {
  for (int y = 0; y < fh; ++y)
    for (int x = 0; x < fw; ++x) {
      const int px = x - ox, py = y - oy;
      const bool in = px >= 0 && py >= 0 && px < page->width && py < page->height;
      ASSERT_EQ(frame[static_cast<size_t>(y) * fw + x], in ? Rgb(page, px, py) : 0u) << x << "," << y;
    }
}

TEST_F(ScreenTest, FirstPageSetsOneToOneGeometry) {
  TPage* page = PageCreate32Clear(640, 480, 1);
  SetScreenPage(page);
  EXPECT_EQ(GetScreenPage(), page);
  TScreenGeometry g = ScreenGetGeometry();
  EXPECT_EQ(g.presentW, 640);
  EXPECT_EQ(g.presentH, 480);
  EXPECT_EQ(g.scaleX, 1.0);
  EXPECT_EQ(g.centreX, 0);
  EXPECT_EQ(g.scrollY, 0);
  EXPECT_FALSE(g.hasScaledPage);
  // A page of the same size changes only the page.
  ScreenSetPresentSize(1280, 960, 1280, 960, 2.0, 2.0);
  ScreenSetCenterOffset(7, 9);
  TPage* other = PageCreate32Clear(640, 480, 1);
  SetScreenPage(other);
  g = ScreenGetGeometry();
  EXPECT_EQ(GetScreenPage(), other);
  EXPECT_EQ(g.presentW, 1280);
  EXPECT_EQ(g.centreX, 7);
  EXPECT_TRUE(g.hasScaledPage);
  // Another size goes back to 1:1 and drops the scaled page.
  TPage* big = PageCreate32Clear(800, 600, 1);
  SetScreenPage(big);
  g = ScreenGetGeometry();
  EXPECT_EQ(g.presentW, 800);
  EXPECT_EQ(g.scaleX, 1.0);
  EXPECT_EQ(g.centreX, 0);
  EXPECT_FALSE(g.hasScaledPage);
}

TEST_F(ScreenTest, BadScalesAndSizesAreRefused) {
  SetScreenPage(PageCreate32Clear(320, 240, 0));
  const int pages = PageCount();
  struct { int w, h; double sx, sy; } bad[] = {
      {320, 240, 0.0, 1.0},  {320, 240, 1.0, 0.0},       {320, 240, -2.0, 1.0},
      {320, 240, NAN, 1.0},  {320, 240, INFINITY, 1.0},  {0, 240, 2.0, 2.0},
      {320, -5, 2.0, 2.0},   {kScreenMaxPresentSide + 1, 240, 2.0, 2.0},
  };
  for (const auto& b : bad) {
    ScreenSetPresentSize(b.w, b.h, b.w, b.h, b.sx, b.sy);
    ScreenSetView(10, 10, b.w, b.h, b.sx, b.sy);
    TScreenGeometry g = ScreenGetGeometry();
    EXPECT_EQ(g.presentW, 320);
    EXPECT_EQ(g.scaleX, 1.0);
    EXPECT_EQ(g.scaleY, 1.0);
    EXPECT_EQ(g.centreX, 0);
    EXPECT_EQ(PageCount(), pages);
  }
  // Nothing divides by zero afterwards.
  EXPECT_EQ(WindowXToScreen(100), 100);
}

TEST_F(ScreenTest, CoordinateMapping) {
  SetScreenPage(PageCreate32Clear(320, 240, 0));
  ScreenSetPresentSize(480, 360, 480, 360, 1.5, 1.5);
  ScreenSetCenterOffset(40, 20);
  ScreenSetScroll(3, -4);
  EXPECT_EQ(ScreenXToWindow(10), static_cast<int>(3 + 40 + 10 * 1.5));
  EXPECT_EQ(ScreenYToWindow(11), static_cast<int>(-4 + 20 + 11 * 1.5));
  EXPECT_EQ(WindowXToScreen(100), static_cast<int>((100 - 3 - 40) / 1.5));
  EXPECT_EQ(WindowYToScreen(5), static_cast<int>((5 + 4 - 20) / 1.5));  // truncates toward zero
  // The right margin still counts as inside.
  EXPECT_EQ(ScreenHitTest(480 + 2 * (40 + 3), 10), 1);
  EXPECT_EQ(ScreenHitTest(480 + 2 * (40 + 3) + 1, 10), 0);
  EXPECT_EQ(ScreenHitTest(-1, 10), 0);
  ScreenSetCenterOffset(0, 0);
  ScreenSetScroll(0, -50);
  TPageRect v;
  ScreenVisibleRect(&v);
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 50);
  EXPECT_EQ(v.w, 320);
  EXPECT_EQ(v.h, 240 - 50);
  // The view setter: presented size and centring, no scroll.
  ScreenSetView(30, 40, 640, 480, 2.0, 2.0);
  TScreenGeometry g = ScreenGetGeometry();
  EXPECT_EQ(g.presentW, 640);
  EXPECT_EQ(g.scrollY, 0);
  EXPECT_EQ(g.centreX, 0);  // the present-size step leaves the centring at 0
  EXPECT_TRUE(g.hasScaledPage);
}

TEST_F(ScreenTest, OneToOneInvalidatesTheWindowRectangleOnly) {
  SetScreenPage(PageCreate32Clear(320, 240, 0));
  ScreenSetCenterOffset(10, 20);
  TakeInvalid();
  TPageRect r{5, 6, 7, 8};
  ScreenInvalidateRect(&r);
  RECT w = TakeInvalid();
  EXPECT_EQ(w.left, 15);
  EXPECT_EQ(w.top, 26);
  EXPECT_EQ(w.right, 22);
  EXPECT_EQ(w.bottom, 34);
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 17; ++col) EXPECT_FALSE(ScreenCellDirty(row, col));
  EXPECT_FALSE(ScreenGetGeometry().hasScaledPage);
}

TEST_F(ScreenTest, DirtyCellsOfAScaledPicture) {
  SetScreenPage(PageCreate32Clear(1000, 900, 0));
  ScreenSetPresentSize(2000, 1800, 2000, 1800, 2.0, 2.0);
  // Paint once to clear the marks of the set-up.
  ScreenPaintHandler(kMain, kPaint, 0, 0);
  struct { TPageRect r; std::vector<int> cols; } cases[] = {
      {{0, 0, 61, 1}, {0}},
      {{0, 0, 62, 1}, {0, 1}},  // touching column 1's near edge marks it
      {{62, 0, 1, 1}, {1}},
      {{936, 0, 1, 1}, {14, 15}},
      {{998, 0, 1, 1}, {15}},
      {{999, 0, 1, 1}, {15, 16}},  // reaching the edge marks the column past it
  };
  for (const auto& c : cases) {
    ScreenPaintHandler(kMain, kPaint, 0, 0);
    for (int col = 0; col < 17; ++col) {
      if (ScreenCellDirty(0, col) && col < 16) ADD_FAILURE() << "left over " << col;
    }
    TakeInvalid();
    ScreenInvalidateRect(&c.r);
    std::vector<int> got;
    for (int col = 0; col < 16; ++col)
      if (ScreenCellDirty(0, col)) got.push_back(col);
    if (ScreenCellDirty(0, 16)) got.push_back(16);
    EXPECT_EQ(got, c.cols) << c.r.x << "+" << c.r.w;
    // One pixel before and two after, clipped to the client area.
    RECT w = TakeInvalid();
    EXPECT_EQ(w.left, std::max(0, c.r.x * 2 - 1));
    EXPECT_EQ(w.right, std::min(kClientW, c.r.x * 2 + c.r.w * 2 + 2));
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.bottom, 4);
  }
}

TEST_F(ScreenTest, PaintShowsThePageAtItsOffsetWithBlackBars) {
  std::mt19937 rng(3);
  TPage* page = PageCreate32(300, 200, 0);
  PageRandomize(page, rng);
  SetScreenPage(page);
  ScreenSetCenterOffset(50, 30);
  ScreenSetScroll(-10, 5);
  HeadlessPresenterSetSize(kMain, 420, 280);
  ScreenPaintHandler(kMain, kPaint, 0, 0);
  int32_t fw = 0, fh = 0;
  std::vector<uint32_t> frame = Frame(kMain, &fw, &fh);
  ASSERT_EQ(fw, 420);
  ASSERT_EQ(fh, 280);
  ExpectPageAt(frame, fw, fh, page, 40, 35);
  // Without a screen page the window is white.
  SetScreenPage(nullptr);
  ScreenPaintHandler(kMain, kPaint, 0, 0);
  frame = Frame(kMain);
  for (uint32_t p : frame) ASSERT_EQ(p, 0x00FFFFFFu);
}

// Random drawing, invalidation and painting: the window painted piece by
// piece always equals a window painted whole from scratch.
void IncrementalEqualsFull(HWND main, HWND reference, TPage* page, std::mt19937& rng, bool rescaleAll) {
  std::uniform_int_distribution<int> coord(-20, page->width + 20);
  // The screen page's sprite target, as the engine reset makes it: the
  // marks reach the presentation when its cells are recomposed.
  if (!SpriteFindTarget(page)) SpriteTargetCreateScreen(1);
  for (int step = 0; step < 60; ++step) {
    const int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
      TPageRect r{coord(rng), coord(rng) % (page->height + 20), static_cast<int32_t>(rng() % 90),
                  static_cast<int32_t>(rng() % 70)};
      // Drawing through the page helpers marks the screen page dirty.
      if (rng() % 2) PageFillRect(page, &r, rng() & 0xFFFFFF);
      else PageFillRectBlend(page, &r, rng() & 0xFFFFFF, static_cast<int32_t>(rng() % 257));
    }
    if (rng() % 3 == 0) continue;  // several changes before one paint
    SpriteUpdateFrame();
    ScreenPaintHandler(main, kPaint, 0, 0);
    std::vector<uint32_t> got = Frame(main);
    if (rescaleAll) ScreenInvalidateRect(nullptr);
    PresenterRelease(reference);
    HeadlessPresenterSetSize(reference, 800, 600);
    ScreenPaintHandler(reference, kPaint, 0, 0);
    ASSERT_EQ(got, Frame(reference)) << "step " << step;
  }
}

TEST_F(ScreenTest, IncrementalPresentationEqualsFullRedraw) {
  std::mt19937 rng(77);
  TPage* page = PageCreate32(640, 360, 0);
  PageRandomize(page, rng);
  SetScreenPage(page);
  ScreenSetCenterOffset(60, 100);
  const int64_t before = HeadlessPresenterUploadedPixels(kMain);
  IncrementalEqualsFull(kMain, kReference, page, rng, false);
  // Only dirty rectangles were copied, far less than a full copy per paint.
  EXPECT_LT(HeadlessPresenterUploadedPixels(kMain) - before, 640 * 360 * 20);
}

TEST_F(ScreenTest, IncrementalScaledPresentationEqualsFullRescale) {
  std::mt19937 rng(78);
  // Scales that do and do not divide the cells evenly, and a page whose
  // cells are not all of one size.
  struct { int w, h; double sx, sy; } cases[] = {
      {320, 180, 2.0, 2.0}, {320, 180, 1.5, 1.5}, {330, 190, 1.7, 1.25}, {500, 300, 0.75, 0.8},
  };
  for (const auto& c : cases) {
    TPage* page = PageCreate32(c.w, c.h, 0);
    PageRandomize(page, rng);
    SetScreenPage(page);
    const int pw = static_cast<int>(c.w * c.sx), ph = static_cast<int>(c.h * c.sy);
    ScreenSetPresentSize(pw, ph, pw, ph, c.sx, c.sy);
    ScreenSetCenterOffset(30, 40);
    IncrementalEqualsFull(kMain, kReference, page, rng, true);
    // The whole-page rescale is the bilinear copy of the whole page.
    TPage* want = PageCreate32Clear(pw, ph, 0);
    TPageRect all{0, 0, c.w, c.h}, out{0, 0, pw, ph};
    HQGrpModifyCopy(page, &all, want, &out, c.sx, c.sy);
    SpriteUpdateFrame();  // the last changes may not be shown yet
    ScreenPaintHandler(kMain, kPaint, 0, 0);
    std::vector<uint32_t> frame = Frame(kMain);
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) ASSERT_EQ(frame[static_cast<size_t>(y + 40) * 800 + x + 30], Rgb(want, x, y));
    SetScreenPage(nullptr);
    PageFreeAll();
  }
}

TEST_F(ScreenTest, HalfSizePictureIsTheExactDownsampleOfTheWholePage) {
  std::mt19937 rng(79);
  // 600 rows: cell rows of 66 and 67, so the cells must tile without gaps.
  TPage* page = PageCreate32(640, 600, 0);
  PageRandomize(page, rng);
  SetScreenPage(page);
  ScreenSetHalfScale(1);
  ScreenSetPresentSize(320, 300, 320, 300, 0.5, 0.5);
  HeadlessPresenterSetSize(kMain, 320, 300);
  ScreenPaintHandler(kMain, kPaint, 0, 0);
  std::vector<uint32_t> frame = Frame(kMain);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 320; ++x) {
      uint32_t want = 0;
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += PageRow(page, 2 * y + dy)[4 * (2 * x + dx) + c];
        want |= static_cast<uint32_t>(sum >> 2) << (8 * c);
      }
      ASSERT_EQ(frame[static_cast<size_t>(y) * 320 + x], want) << x << "," << y;
    }
  // Redrawn piece by piece it stays the same picture.
  HeadlessPresenterSetSize(kMain, 800, 600);
  IncrementalEqualsFull(kMain, kReference, page, rng, true);
}

TEST_F(ScreenTest, FocusRedrawsEverything) {
  std::mt19937 rng(80);
  TPage* page = PageCreate32(100, 80, 0);
  PageRandomize(page, rng);
  SetScreenPage(page);
  UpdateWindow(kMain);
  PageRandomize(page, rng);  // changed without marking
  TakeInvalid();
  SendMessageA(kMain, kSetFocus, 0, 0);
  RECT w = TakeInvalid();
  EXPECT_EQ(w.right, kClientW);
  EXPECT_EQ(w.bottom, kClientH);
  // The chain delivers the paint.
  InvalidateRect(kMain, nullptr, 0);
  UpdateWindow(kMain);
  int32_t fw, fh;
  std::vector<uint32_t> frame = Frame(kMain, &fw, &fh);
  ExpectPageAt(frame, fw, fh, page, 0, 0);
}

TEST_F(ScreenTest, EngineResetFreesAnUnkeptScreenPageAndItsScaledPage) {
  TPage* kept = PageCreate32Clear(16, 16, 1);
  TPage* first = PageCreate32Clear(64, 48, 1);
  SetScreenPage(first);
  ScreenSetPresentSize(96, 72, 96, 72, 1.5, 1.5);
  // A newer unkept screen page of the same size keeps the (kept) scaled page,
  // which now lies behind it on the list.
  SetScreenPage(PageCreate32Clear(64, 48, 0));
  PageFree(first, 1);
  PageFreeUnkept();
  EXPECT_EQ(GetScreenPage(), nullptr);
  EXPECT_EQ(PageCount(), 1);
  EXPECT_EQ(PageListHead(), kept);
}

TEST_F(ScreenTest, FreeingTheScreenPageDropsIt) {
  TPage* page = PageCreate32Clear(64, 48, 0);
  SetScreenPage(page);
  ScreenSetPresentSize(128, 96, 128, 96, 2.0, 2.0);
  EXPECT_EQ(PageCount(), 2);  // with the scaled page
  PageFree(page, 1);
  EXPECT_EQ(GetScreenPage(), nullptr);
  EXPECT_EQ(PageCount(), 0);
  ScreenPaintHandler(kMain, kPaint, 0, 0);  // paints white, touches nothing freed
}

TEST(Scale, BilinearAndBoxFormulas) {
  TPage* s = PageCreate32(4, 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c) PageRow(s, y)[4 * x + c] = static_cast<uint8_t>(10 * x + 40 * y);
  // 2 x 2 box: (10 + 20 + 30 + 41) / 4 style check on one block.
  TPage* h = PageCreate32Clear(2, 2, 0);
  PageRow(s, 1)[4 * 1 + 0] = 41;  // block (0..1, 0..1) channel B: 0, 10, 40, 41
  TPageRect sr{0, 0, 4, 4}, dr{0, 0, 2, 2};
  PageHalfRect(s, &sr, h, &dr);
  EXPECT_EQ(PageRow(h, 0)[0], (0 + 10 + 40 + 41) >> 2);
  EXPECT_EQ(PageRow(h, 1)[4 * 1 + 1], (100 + 110 + 140 + 150) >> 2);
  // Vertical-only bilinear: scale 1 across, 2 down.
  TPage* v = PageCreate32Clear(4, 8, 0);
  TPageRect vr{0, 0, 4, 8};
  PageRow(s, 1)[4 * 1 + 0] = 50;
  HQGrpModifyCopy(s, &sr, v, &vr, 1.0, 2.0);
  // Destination row 1 samples source row 0.25 below row 0: f = 64.
  EXPECT_EQ(PageRow(v, 1)[4 * 2 + 1], (60 * 65 + 20 * 192) >> 8);
  PageFreeAll();
}

TEST(Scale, StretchKeepsTheScaleWhenClipped) {
  TPage* s = PageCreate32(10, 1, 0);
  for (int x = 0; x < 10; ++x) memset(PageRow(s, 0) + 4 * x, x, 4);
  TPage* d = PageCreate32Clear(20, 1, 0);
  TPageRect sr{-5, 0, 10, 1}, dr{0, 0, 20, 1};  // the left half lies off the page
  PageStretchRect(s, &sr, d, &dr);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(PageRow(d, 0)[4 * x], 0) << x;
  for (int x = 10; x < 20; ++x) EXPECT_EQ(PageRow(d, 0)[4 * x], (x - 10) / 2) << x;
  TPage* g = PageCreate8Clear(10, 1, 0);
  TPageRect all{0, 0, 10, 1};
  PageStretchRect(s, &all, g, &all);  // 32 -> 8: nothing
  for (int x = 0; x < 10; ++x) EXPECT_EQ(PageRow(g, 0)[x], 0);
  PageFreeAll();
}

}  // namespace
