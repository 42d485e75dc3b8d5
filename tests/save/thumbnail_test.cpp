// Thumbnails: the four-sample shrink at the positions the format states,
// clipping, the sizes refused, and drawing the snapshot's and a slot's.
#include <gtest/gtest.h>

#include "graphics/page.h"
#include "save/thumbnail.h"
#include "save_fixture.h"

namespace {

// A 32-bit page whose pixel (x, y) is B = x, G = y, R = x + y, fourth 0x55.
TPage* Ramp(int w, int h, int bits = 32) {
  TPage* p = PageCreate(w, h, bits, 0);
  if (bits != 32) return p;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* px = PageRow(p, y) + 4 * x;
      px[0] = static_cast<uint8_t>(x);
      px[1] = static_cast<uint8_t>(y);
      px[2] = static_cast<uint8_t>(x + y);
      px[3] = 0x55;
    }
  }
  return p;
}

class ThumbnailTest : public SaveTest {
 protected:
  void TearDown() override {
    PageFreeAll();
    SaveTest::TearDown();
  }
};

TEST_F(ThumbnailTest, EachPixelAveragesFourSamplesOfItsCell) {
  // 23 x 17 from (3, 2) shrunk to 4 x 3: cells of 5 x 5 starting at
  // 3 + c * 23 / 4 and 2 + r * 17 / 3; samples at (1,1), (2,3), (3,4), (4,2).
  TPage* src = Ramp(40, 30);
  uint8_t out[4 * 3 * 4];
  memset(out, 0xAB, sizeof out);
  ASSERT_TRUE(SampleThumbnail(src, TPageRect{3, 2, 23, 17}, 4, 3, out, 16));
  const int sx[4] = {1, 2, 3, 4}, sy[4] = {1, 3, 4, 2};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      int x0 = 3 + c * 23 / 4, y0 = 2 + r * 17 / 3;
      int b = 0, g = 0;
      for (int k = 0; k < 4; ++k) {
        b += x0 + sx[k];
        g += y0 + sy[k];
      }
      const uint8_t* p = out + 16 * r + 4 * c;
      EXPECT_EQ(p[0], b / 4) << c << "," << r;
      EXPECT_EQ(p[1], g / 4) << c << "," << r;
      EXPECT_EQ(p[2], (b + g) / 4) << c << "," << r;
      EXPECT_EQ(p[3], 0xAB) << "the fourth byte is left alone";
    }
  }
}

TEST_F(ThumbnailTest, TheSourceIsClippedAndBadSizesAreRefused) {
  TPage* src = Ramp(8, 8);
  uint8_t out[4];
  // Only the 2 x 2 corner at (6, 6) lies on the page.
  ASSERT_TRUE(SampleThumbnail(src, TPageRect{6, 6, 100, 100}, 1, 1, out, 4));
  EXPECT_EQ(out[0], 6);  // samples at (6,6), (6,6), (7,7), (7,6): (6+6+7+7)/4
  EXPECT_EQ(out[1], (6 + 6 + 7 + 6) / 4);
  EXPECT_FALSE(SampleThumbnail(src, TPageRect{20, 20, 5, 5}, 1, 1, out, 4));
  EXPECT_FALSE(SampleThumbnail(src, TPageRect{0, 0, 8, 8}, 0, 1, out, 4));
  TPage* grey = Ramp(8, 8, 8);
  EXPECT_FALSE(SampleThumbnail(grey, TPageRect{0, 0, 8, 8}, 1, 1, out, 4));
  // A thumbnail larger than its source samples the cell starts.
  uint8_t big[16 * 4];
  ASSERT_TRUE(SampleThumbnail(src, TPageRect{0, 0, 2, 2}, 4, 4, big, 16));
  EXPECT_EQ(big[4 * 5], 0);  // (1, 1) of 4 x 4 from 2 x 2: cell (0, 0)
  EXPECT_EQ(big[4 * 15], 1);
}

TEST_F(ThumbnailTest, CaptureReplacesOrKeepsTheSnapshotThumbnail) {
  TPage* src = Ramp(16, 8);
  CaptureSaveThumbnail(src, 4, 2);
  EXPECT_TRUE(SaveState().has_thumbnail);
  EXPECT_EQ(SaveHeaderWord(GetSaveHeader(), TSaveField::ThumbWidth), 4u);
  EXPECT_EQ(SaveHeaderWord(GetSaveHeader(), TSaveField::ThumbHeight), 2u);
  const uint8_t* before = SaveState().thumbnail.data();
  CaptureSaveThumbnail(src, 4, 2);
  EXPECT_EQ(SaveState().thumbnail.data(), before);  // same size: the buffer is reused
  // Sizes below 1 (other than 0 x 0) and pages of another depth change nothing.
  CaptureSaveThumbnail(src, 0, 3);
  CaptureSaveThumbnail(src, -2, 3);
  CaptureSaveThumbnail(Ramp(4, 4, 8), 2, 2);
  CaptureSaveThumbnail(nullptr, 2, 2);
  EXPECT_EQ(SaveHeaderWord(GetSaveHeader(), TSaveField::ThumbWidth), 4u);
  CaptureSaveThumbnail(src, 0, 0);
  EXPECT_FALSE(SaveState().has_thumbnail);
  EXPECT_EQ(SaveHeaderWord(GetSaveHeader(), TSaveField::ThumbWidth), 0u);
}

TEST_F(ThumbnailTest, DrawingClipsAndAnswersMinusOneForNothing) {
  TPage* target = PageCreate32Clear(6, 6, 0);
  EXPECT_EQ(DrawSaveThumbnail(target, 0, 0), -1);  // no thumbnail
  CaptureSaveThumbnail(Ramp(16, 8), 4, 2);
  EXPECT_EQ(DrawSaveThumbnail(target, 4, 5), 0);
  // Pixel (0, 0) of the thumbnail lands at (4, 5), (1, 0) at (5, 5).
  EXPECT_EQ(memcmp(PageRow(target, 5) + 16, SaveState().thumbnail.data(), 8), 0);
  EXPECT_EQ(PageRow(target, 4)[16], 0);
  EXPECT_EQ(DrawSaveThumbnail(target, 6, 0), -1);
  EXPECT_EQ(DrawSaveThumbnail(target, -4, 0), -1);
  EXPECT_EQ(DrawSaveThumbnail(target, -3, -1), 0);
  EXPECT_EQ(DrawSaveThumbnail(nullptr, 0, 0), -1);
}

TEST_F(ThumbnailTest, ASlotsThumbnailIsReadAfterItsHeader) {
  Reset();
  PutObject("GAME", ".lines 5\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    ret\n");
  Main()->frames[0].ip = LoadScriptObject("GAME")->code;
  SaveState().save_enabled = SaveState().save_menu_enabled = 1;
  TakeSaveSnapshot();
  CaptureSaveThumbnail(Ramp(16, 8), 4, 2);
  std::vector<uint8_t> pixels = SaveState().thumbnail;
  ASSERT_TRUE(WriteSaveFile(Os("savedata/ovrani_0004.sav")));
  CaptureSaveThumbnail(nullptr, 0, 0);
  ASSERT_TRUE(WriteSaveFile(Os("savedata/ovrani_0005.sav")));
  TPage* target = PageCreate32Clear(8, 8, 0);
  EXPECT_EQ(DrawSlotThumbnail(4, target, 1, 1), 0);
  EXPECT_EQ(memcmp(PageRow(target, 2) + 4, pixels.data() + 16, 16), 0);
  EXPECT_EQ(DrawSlotThumbnail(5, target, 0, 0), -1);  // saved without one
  EXPECT_EQ(DrawSlotThumbnail(6, target, 0, 0), -1);  // no such slot
  EXPECT_EQ(DrawSlotThumbnail(4, target, 8, 0), -1);  // off the page
  // A file cut inside its thumbnail draws nothing.
  std::string cut = ReadOs("savedata/ovrani_0004.sav").substr(0, 42336 + 10);
  WriteOs("savedata/ovrani_0007.sav", cut);
  EXPECT_EQ(DrawSlotThumbnail(7, target, 0, 0), -1);
}

TEST_F(ThumbnailTest, MakeThumbnailChecksItsPages) {
  Reset();
  TPage* src = Ramp(16, 8);
  TPage* dst = PageCreate32Clear(8, 8, 0);
  TPage* grey = Ramp(8, 8, 8);
  auto run = [&](int s, int d) {
    PutObject("MK", ".lines 5\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n"
                    "    push.i 2\n    push.i 4\n    push.i 1\n    push.i 1\n    push.i " + std::to_string(d) +
                    "\n    push.i 8\n    push.i 16\n    push.i 0\n    push.i 0\n    push.i " + std::to_string(s) +
                    "\n    builtin.drop make_thumbnail 10\n    ret\n", static_cast<uint64_t>(1000 + s * 7 + d));
    SetCurrentThread(Main());
    ASSERT_TRUE(StartScriptFile("MK"));
    RunInterpreter();
  };
  run(src->id, dst->id);
  EXPECT_TRUE(ScriptErrorLog().empty());
  uint8_t expected[4 * 2 * 4] = {};  // the fourth bytes stay 0, as in the built-in's buffer
  ASSERT_TRUE(SampleThumbnail(src, TPageRect{0, 0, 16, 8}, 4, 2, expected, 16));
  EXPECT_EQ(memcmp(PageRow(dst, 1) + 4, expected, 16), 0);
  EXPECT_EQ(memcmp(PageRow(dst, 2) + 4, expected + 16, 16), 0);
  run(999999, dst->id);
  run(src->id, grey->id);
  ASSERT_EQ(ScriptErrorLog().size(), 2u);
  EXPECT_EQ(ScriptErrorLog()[0], "make_thumbnail: 作成元ページが存在しません");
  EXPECT_EQ(ScriptErrorLog()[1], "make_thumbnail: 32Bitのみのサポートです");
}

}  // namespace
