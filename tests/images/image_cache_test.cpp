// Image names, loading through the format readers, the least-recently-used
// cache with its budget, difference images, and the packs as the source.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <random>

#include "files/pack.h"
#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/page.h"
#include "graphics/rct.h"
#include "image_test_util.h"
#include "platform/msgbox.h"
#include "tools/lib/imgenc.h"

namespace {

class ImageCacheTest : public ImagesTest {};

Bytes SolidBgrx(int w, int h, unsigned char b, unsigned char g, unsigned char r) {
  Bytes px(static_cast<size_t>(w) * h * 4, 0);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = b;
    px[i + 1] = g;
    px[i + 2] = r;
  }
  return px;
}

Bytes RctFile(int w, int h, unsigned char v) {
  Bytes px = SolidBgrx(w, h, v, v, v);
  return RctEncodeFile(px.data(), w, h, {});
}

Bytes Rc8File(int w, int h) {
  Bytes idx(static_cast<size_t>(w) * h, 3);
  Bytes palette(768, 40);
  return Rc8EncodeFile(idx.data(), w, h, palette.data());
}

Bytes PngFile(int w, int h) {
  TPngSpec s{w, h, 2, false, Bytes(static_cast<size_t>(w) * h * 3, 90), {}, {}};
  return WritePng(s);
}

int64_t Charge32(int w, int h) { return int64_t{w} * 4 * h + 632; }

TEST_F(ImageCacheTest, CandidateOrder) {
  const char* order[] = {"b.png", "b.bmp", "b.jpg", "b.rct", "b.rc8"};
  for (const char* n : order) ImgMemFileSet(n, Bytes{1});
  char out[260];
  for (const char* n : order) {
    SCOPED_TRACE(n);
    ImgForgetResolvedName();
    ASSERT_EQ(ImgResolveName("b.any", out), 0);
    EXPECT_STREQ(out, n);
    ImgMemFileRemove(n);
  }
  ImgForgetResolvedName();
  EXPECT_EQ(ImgResolveName("folder\\b.png", out), -1);
  EXPECT_STREQ(out, "b");
  // The same buffer in and out.
  ImgMemFileSet("c.rct", Bytes{1});
  strcpy(out, "c");
  EXPECT_EQ(ImgResolveName(out, out), 0);
  EXPECT_STREQ(out, "c.rct");
  // An alpha name resolves to the PNG that can supply it.
  TPngSpec rgba{2, 2, 6, false, Bytes(16, 100), {}, {}};
  ImgMemFileSet("ch.png", WritePng(rgba));
  EXPECT_EQ(ImgResolveName("ch_", out), 0);
  EXPECT_STREQ(out, "ch_.png");
}

TEST_F(ImageCacheTest, MemoAnswersUntilForgotten) {
  ImgMemFileSet("m.rct", RctFile(2, 2, 1));
  char out[260];
  ASSERT_EQ(ImgResolveName("m", out), 0);
  ImgMemFileRemove("m.rct");
  EXPECT_EQ(ImgResolveName("M", out), 0);  // case-free, from the memo
  EXPECT_STREQ(out, "m.rct");
  // Clearing the cache empties the memo too, as do the packs changing.
  ImgCacheClear();
  EXPECT_EQ(ImgResolveName("m", out), -1);
  ImgMemFileSet("m.rc8", Rc8File(2, 2));
  EXPECT_EQ(ImgResolveName("m", out), 0);  // a failure leaves no memo
  EXPECT_STREQ(out, "m.rc8");
  ImgMemFileSet("m.png", PngFile(2, 2));
  ImgForgetFiles();
  EXPECT_EQ(ImgResolveName("m", out), 0);
  EXPECT_STREQ(out, "m.png");
}

TEST_F(ImageCacheTest, LoadsByFormat) {
  ImgMemFileSet("a.png", PngFile(3, 2));
  ImgMemFileSet("a8.rc8", Rc8File(5, 2));
  ImgMemFileSet("at.rct", RctFile(4, 4, 9));
  ImgMemFileSet("odd.xyz", Rc8File(2, 2));
  struct {
    const char* name;
    int bits, width;
  } cases[] = {{"a.png", 32, 3}, {"a8.rc8", 8, 5}, {"at.rct", 32, 4}, {"odd.xyz", 8, 2}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPage* p = ImgLoad(c.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->bitsPerPixel, c.bits);
    EXPECT_EQ(p->width, c.width);
    EXPECT_EQ(p->keep, 0);
    EXPECT_EQ(p->alphaPage, nullptr);
    EXPECT_EQ(ImgWidth(c.name), c.width);
    PageFree(p, 1);
  }
  // ".rct" and ".rc8" answer without opening the file.
  const int opens = ImgFileOpenCount();
  EXPECT_NE(ImgIsTrueColor("nofile.rct"), 0);
  EXPECT_EQ(ImgIsTrueColor("nofile.rc8"), 0);
  EXPECT_EQ(ImgIsTrueColor("nofile.RCT") != 0, true);
  EXPECT_EQ(ImgFileOpenCount(), opens);
  EXPECT_NE(ImgIsTrueColor("a.png"), 0);
  // A failed decode yields null and caches nothing.
  ImgCacheSetBudget(1 << 20);
  ImgMemFileSet("bad.rct", Bytes{1, 2, 3});
  EXPECT_EQ(ImgLoad("bad.rct"), nullptr);
  EXPECT_EQ(ImgLoadShared("bad.rct"), nullptr);
  EXPECT_EQ(ImgLoad("none.png"), nullptr);
  EXPECT_EQ(ImgCacheCount(), 0);
}

TEST_F(ImageCacheTest, BudgetZeroDecodesEveryTime) {
  ImgMemFileSet("z.rct", RctFile(4, 4, 2));
  const int opens = ImgFileOpenCount();
  for (int i = 0; i < 3; ++i) PageFree(ImgLoad("z.rct"), 1);
  EXPECT_EQ(ImgFileOpenCount(), opens + 3);
  EXPECT_EQ(ImgCacheCount(), 0);
}

TEST_F(ImageCacheTest, HitsCopyOnceAndSharedHitsCostNothing) {
  ImgCacheSetBudget(1 << 20);
  ImgMemFileSet("bg01.png", PngFile(6, 5));
  const int page_count = PageCount();
  TPage* first = ImgLoad("bg01.png");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ImgCacheCount(), 1);
  EXPECT_EQ(ImgCacheUsedBytes(), Charge32(6, 5));
  const int opens = ImgFileOpenCount();
  TPage* second = ImgLoad("bg01.png");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(memcmp(first->pixels, second->pixels, static_cast<size_t>(first->stride) * first->height), 0);
  EXPECT_EQ(ImgFileOpenCount(), opens);

  // Resolved, sized and checked from the cache, without the packs.
  ImgMemFileRemove("bg01.png");
  ImgForgetFiles();
  char out[260];
  EXPECT_EQ(ImgResolveName("BG01", out), 0);
  EXPECT_STREQ(out, "bg01.png");
  EXPECT_EQ(ImgWidth("bg01.rct"), 6);
  EXPECT_EQ(ImgHeight("bg01.rct"), 5);
  EXPECT_NE(ImgIsTrueColor("bg01.rc8"), 0);

  TPage* shared = ImgLoadShared("bg01.png");
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(shared->keep, 0);
  EXPECT_EQ(PageFree(shared, 0), 1);
  EXPECT_EQ(PageMissing(shared->id), 0);
  EXPECT_EQ(ImgFileOpenCount(), opens);
  PageFree(first, 1);
  PageFree(second, 1);
  ImgCacheClear();
  EXPECT_EQ(ImgCacheCount(), 0);
  EXPECT_EQ(ImgCacheUsedBytes(), 0);
  EXPECT_EQ(PageCount(), page_count);

  // A miss hands out a fresh unkept page that PageFree(page, 0) frees.
  ImgMemFileSet("fresh.rct", RctFile(2, 2, 3));
  TPage* fresh = ImgLoadShared("fresh.rct");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->keep, 0);
  EXPECT_EQ(PageFree(fresh, 0), 0);
  EXPECT_GT(ImgCacheHitRate(), 0);  // the counters run for the whole program
}

TEST_F(ImageCacheTest, LeastRecentlyUsedGoesFirst) {
  ImgCacheSetBudget(2 * Charge32(8, 8));  // room for two
  for (const char* n : {"e1.rct", "e2.rct", "e3.rct"}) ImgMemFileSet(n, RctFile(8, 8, 5));
  PageFree(ImgLoad("e1.rct"), 1);
  PageFree(ImgLoad("e2.rct"), 1);
  PageFree(ImgLoad("e1.rct"), 1);  // a hit: e1 is the newest now
  PageFree(ImgLoad("e3.rct"), 1);  // evicts e2
  EXPECT_EQ(ImgCacheCount(), 2);
  EXPECT_NE(ImgCacheFind("e1"), nullptr);
  EXPECT_EQ(ImgCacheFind("e2"), nullptr);
  EXPECT_NE(ImgCacheFind("e3.png"), nullptr);  // the extension plays no part

  // An entry larger than the budget empties the cache and is not kept.
  ImgMemFileSet("big.rct", RctFile(40, 40, 1));
  TPage* big = ImgLoad("big.rct");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(ImgCacheCount(), 0);
  EXPECT_EQ(ImgCacheUsedBytes(), 0);
  PageFree(big, 1);

  // 8-bit pages are charged for their palette too.
  ImgMemFileSet("p8.rc8", Rc8File(5, 3));
  PageFree(ImgLoad("p8.rc8"), 1);
  EXPECT_EQ(ImgCacheUsedBytes(), 8 * 3 + 632 + 1024);
  // Lowering the budget evicts at once.
  ImgCacheSetBudget(100);
  EXPECT_EQ(ImgCacheCount(), 0);
}

TEST_F(ImageCacheTest, BudgetFromMemory) {
  constexpr int64_t kMiB = 1024 * 1024;
  EXPECT_EQ(ImgCacheBudgetFor(0), 16 * kMiB);
  EXPECT_EQ(ImgCacheBudgetFor(31 * kMiB), 16 * kMiB);
  EXPECT_EQ(ImgCacheBudgetFor(32 * kMiB), 16 * kMiB);
  EXPECT_EQ(ImgCacheBudgetFor(100 * kMiB), 50 * kMiB);
  EXPECT_EQ(ImgCacheBudgetFor(8192 * kMiB), 256 * kMiB);
}

TEST_F(ImageCacheTest, DifferenceImages) {
  ImgCacheSetBudget(1 << 20);
  // Base 4 x 4 of (10, 20, 30); the difference image 6 x 6, pure red where the
  // base shows through, blue elsewhere.
  Bytes base = SolidBgrx(4, 4, 10, 20, 30);
  for (size_t i = 3; i < base.size(); i += 4) base[i] = 0;
  ImgMemFileSet("base.rct", RctEncodeFile(base.data(), 4, 4, {}));
  Bytes diff = SolidBgrx(6, 6, 0, 0, 255);
  diff[0] = 200;  // (0,0) is blue, not red
  TRctEncodeOptions opt;
  opt.baseName = "base.rct";
  ImgMemFileSet("face.rct", RctEncodeFile(diff.data(), 6, 6, opt));
  TPage* p = ImgLoad("face.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PageRow(p, 0)[0], 200);
  EXPECT_EQ(PageRow(p, 1)[4 * 1 + 0], 10);
  EXPECT_EQ(PageRow(p, 3)[4 * 3 + 2], 30);
  // Outside the smaller base the red stays.
  EXPECT_EQ(PageRow(p, 4)[4 * 1 + 2], 255);
  EXPECT_EQ(PageRow(p, 1)[4 * 5 + 2], 255);
  EXPECT_EQ(PageRow(p, 1)[4 * 5 + 0], 0);
  PageFree(p, 1);
  EXPECT_NE(ImgCacheFind("base"), nullptr);  // the base was loaded shared

  // RctMakeDiff makes the same image back.
  Bytes full = SolidBgrx(4, 4, 10, 20, 30);
  full[4 * 5] = 99;
  full[4 * 6 + 0] = 0, full[4 * 6 + 1] = 0, full[4 * 6 + 2] = 255;  // a real red pixel
  Bytes d = full;
  EXPECT_EQ(RctMakeDiff(d.data(), 4, 4, base.data(), 4, 4), 1);
  ImgMemFileSet("made.rct", RctEncodeFile(d.data(), 4, 4, opt));
  p = ImgLoad("made.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PageRow(p, 1)[4], 99);
  EXPECT_EQ(PageRow(p, 1)[8 + 2], 254);  // the real red, nudged
  EXPECT_EQ(PageRow(p, 3)[0], 10);
  PageFree(p, 1);

  // A missing base: the Retry box, and the page stays as decoded.
  opt.baseName = "gone.rct";
  ImgMemFileSet("orphan.rct", RctEncodeFile(diff.data(), 6, 6, opt));
  HeadlessClearBoxes();
  HeadlessQueueBoxAnswers({IDRETRY});
  p = ImgLoad("orphan.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PageRow(p, 1)[2], 255);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_EQ(HeadlessBoxes()[0].text, "差分元画像[gone.rct]が存在しません");
  PageFree(p, 1);

  // A base that is the image itself, or a cycle, ends.
  opt.baseName = "self.rct";
  ImgMemFileSet("self.rct", RctEncodeFile(diff.data(), 6, 6, opt));
  opt.baseName = "ping.rct";
  ImgMemFileSet("pong.rct", RctEncodeFile(diff.data(), 6, 6, opt));
  opt.baseName = "pong.rct";
  ImgMemFileSet("ping.rct", RctEncodeFile(diff.data(), 6, 6, opt));
  for (const char* n : {"self.rct", "ping.rct"}) {
    ImgCacheClear();
    TPage* c = ImgLoad(n);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(PageRow(c, 2)[2], 255);
    PageFree(c, 1);
  }
  ImgCacheSetBudget(0);
  TPage* c = ImgLoad("self.rct");
  ASSERT_NE(c, nullptr);
  PageFree(c, 1);
}

// The game's source: a folder pack mounted through the packs.
TEST_F(ImageCacheTest, LoadsThroughThePacks) {
  const std::string folder = TestTempFolder() + "/imgpack";
  mkdir(folder.c_str(), 0700);
  WriteOsFile(folder + "/packed.rct", RctFile(7, 3, 4));
  WriteOsFile(folder + "/alpha.png", WritePng(TPngSpec{3, 3, 6, false, Bytes(36, 128), {}, {}}));
  SetPackPrefix((TestTempFolder() + "/").c_str());
  ASSERT_GE(MountPack("imgpack", 0), 0);
  ImgUsePackFiles();
  char out[260];
  EXPECT_EQ(ImgResolveName("packed", out), 0);
  EXPECT_STREQ(out, "packed.rct");
  EXPECT_EQ(ImgWidth(out), 7);
  TPage* p = ImgLoad(out);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->height, 3);
  PageFree(p, 1);
  EXPECT_EQ(ImgResolveName("alpha_", out), 0);
  TPage* a = ImgLoad(out);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->bitsPerPixel, 8);
  EXPECT_EQ(a->pixels[0], 127);
  PageFree(a, 1);
  EXPECT_EQ(ImgResolveName("absent", out), -1);
  UnmountAllPacks();
  ImgUseMemoryFiles();
}

}  // namespace
