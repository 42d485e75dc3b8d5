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
#include "graphics/kernel.h"
#include "graphics/rct.h"
#include "graphics/scale.h"
#include "image_test_util.h"
#include "platform/msgbox.h"
#include "save/thumbnail.h"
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

namespace {

Bytes Pixels(const TPage* p) {
  return Bytes(p->pixels, p->pixels + static_cast<size_t>(p->stride) * p->height);
}

// A 32-bit 8 x 8 page of its own with varied pixels.
TPage* OtherPage32(uint32_t seed) {
  TPage* p = PageCreate32(8, 8, 0);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < static_cast<size_t>(p->stride) * p->height; ++i) p->pixels[i] = static_cast<uint8_t>(rng());
  return p;
}

TPage* OtherPage8(uint32_t seed) {
  TPage* p = PageCreate8(8, 8, 0);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < static_cast<size_t>(p->stride) * p->height; ++i) p->pixels[i] = static_cast<uint8_t>(rng());
  return p;
}

}  // namespace

// A miss decodes once, into the pixels the cache keeps; a hit hands them out
// again; reading a loaded page copies nothing.
TEST_F(ImageCacheTest, LoadsShareTheKeptPixelsWithoutACopy) {
  ImgCacheSetBudget(1 << 20);
  ImgMemFileSet("s.rct", RctFile(8, 8, 100));
  ImgMemFileSet("t.rct", RctFile(8, 8, 50));
  TPage* owned = ImgLoad("s.rct");
  ASSERT_NE(owned, nullptr);
  TImgCacheEntry* e = ImgCacheFind("s");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->page->pixels, owned->pixels);
  EXPECT_NE(e->page, owned);
  TPage* hit = ImgLoad("s.rct");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->pixels, owned->pixels);
  EXPECT_EQ(hit->keep, 0);
  TPage* shared = ImgLoadShared("t.rct");  // a miss
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(ImgCacheFind("t")->page->pixels, shared->pixels);
  PageFree(shared, 0);
  // Drawing from a loaded page leaves it sharing.
  TPage* other = OtherPage32(1);
  const TPageRect all{0, 0, 8, 8};
  PageCopyRect(owned, &all, other, &all);
  EXPECT_EQ(owned->pixels, e->page->pixels);
  // The cache lets go of its entry; the pages keep the pixels.
  const Bytes want = Pixels(owned);
  ImgCacheClear();
  EXPECT_EQ(Pixels(owned), want);
  EXPECT_EQ(Pixels(hit), want);
  PageFree(owned, 1);
  EXPECT_EQ(Pixels(hit), want);
  PageFree(hit, 1);
  PageFree(other, 1);
}

// Every way of changing a page leaves the cache's image (and so the next load
// of it) as decoded, whether the page came from a miss or a hit.
TEST_F(ImageCacheTest, AChangedLoadedPageNeverChangesTheKeptImage) {
  Bytes gradient(8 * 8 * 4, 0);
  for (size_t i = 0; i < gradient.size(); ++i) gradient[i] = i % 4 == 3 ? 0 : static_cast<unsigned char>(i * 3);
  ImgMemFileSet("w.rct", RctEncodeFile(gradient.data(), 8, 8, {}));
  ImgMemFileSet("w.rc8", Rc8File(8, 8));
  struct TWriter {
    const char* name;
    bool eightBit;
    void (*write)(TPage* page, TPage* other);
  };
  static const TWriter kWriters[] = {
      {"fill", false, [](TPage* p, TPage*) { TPageRect r{1, 1, 3, 3}; PageFillRect(p, &r, 0x123456); }},
      {"fill blend", false, [](TPage* p, TPage*) { TPageRect r{0, 0, 8, 8}; PageFillRectBlend(p, &r, 0x123456, 0); }},
      {"copy in", false, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0}; PageCopyRect(o, &s, p, &d); }},
      {"copy within", false, [](TPage* p, TPage*) { TPageRect s{0, 0, 6, 6}, d{2, 2, 0, 0}; PageCopyRect(p, &s, p, &d); }},
      {"swap as destination", false, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0}; PageSwapRect(o, &s, p, &d); }},
      {"swap as source", false, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0}; PageSwapRect(p, &s, o, &d); }},
      {"add", false, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0}; PageAddBlend(o, &s, p, &d, 0); }},
      {"lighten", false, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0}; PageLightenBlend(o, &s, p, &d, 0); }},
      {"multiply", false, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0}; PageMultiplyBlend(o, &s, p, &d, 0); }},
      {"level", false, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0}; PageLevelBlend(o, &s, p, &d, 100); }},
      {"alpha blend", false, [](TPage* p, TPage* o) {
         TPage* a = OtherPage8(5);
         PageAttachAlpha(o, a, 1);
         TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0};
         PageAlphaBlend(o, &s, p, &d, 0);
       }},
      {"masked fill", false, [](TPage* p, TPage*) {
         TPage* m = OtherPage8(6);
         TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0};
         PageFillMasked(m, &s, p, &d, 0x00FF00);
         PageFree(m, 1);
       }},
      {"scaled copy", false, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 8, 8}; HQGrpModifyCopy(o, &s, p, &d, 0.5, 0.5); }},
      {"scaled area", false, [](TPage* p, TPage* o) { TPageRect a{0, 0, 8, 8}; HQGrpScaleArea(o, p, &a, 2.0, 2.0); }},
      {"turned copy", false, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 8, 8}; GrpModifyCopy(o, &s, p, &d, 30.0, 1.0, 1.0); }},
      {"stretch", false, [](TPage* p, TPage* o) { TPageRect s{0, 0, 4, 4}, d{0, 0, 8, 8}; PageStretchRect(o, &s, p, &d); }},
      {"half", false, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 4, 4}; PageHalfRect(o, &s, p, &d); }},
      {"table effect", false, [](TPage* p, TPage* o) {
         TPage* index = PageCreate8Clear(8, 8, 0);
         static int32_t table[256] = {};  // operation 0: the source
         TPageRect s{0, 0, 8, 8}, d{0, 0, 8, 8};
         PageTableEffect(o, p, index, &s, &d, table);
         PageFree(index, 1);
       }},
      {"thumbnail", false, [](TPage* p, TPage*) {
         const Bytes px(4 * 4 * 4, 9);
         DrawThumbnailPixels(px.data(), 4, 4, p, 0, 0);
       }},
      {"fill 8-bit", true, [](TPage* p, TPage*) { TPageRect r{0, 0, 8, 8}; PageFillRect(p, &r, 200); }},
      {"multiply 8-bit", true, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0}; PageMulCopy8(o, &s, p, &d); }},
      {"screen 8-bit", true, [](TPage* p, TPage* o) { TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0}; PageScreenCopy8(o, &s, p, &d); }},
      {"remap 8-bit", true, [](TPage* p, TPage* o) {
         uint8_t table[256];
         for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
         PageRemap(o, p, table);
       }},
  };
  for (const TWriter& w : kWriters) {
    for (bool hit : {false, true}) {
      SCOPED_TRACE(std::string(w.name) + (hit ? ", from a hit" : ", from a miss"));
      ImgCacheClear();
      ImgCacheSetBudget(1 << 20);
      const char* file = w.eightBit ? "w.rc8" : "w.rct";
      TPage* first = ImgLoad(file);
      ASSERT_NE(first, nullptr);
      TPage* page = hit ? ImgLoad(file) : first;
      ASSERT_NE(page, nullptr);
      const Bytes decoded = Pixels(page);
      TPage* other = w.eightBit ? OtherPage8(3) : OtherPage32(3);
      w.write(page, other);
      EXPECT_NE(Pixels(page), decoded) << "the writer changed nothing";
      TImgCacheEntry* e = ImgCacheFind(file);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(Pixels(e->page), decoded);
      if (hit) {
        EXPECT_EQ(Pixels(first), decoded);
      }
      TPage* again = ImgLoad(file);
      ASSERT_NE(again, nullptr);
      EXPECT_EQ(Pixels(again), decoded);
      if (other->alphaPage) PageFree(other->alphaPage, 1);
      PageFree(other, 1);
      PageFree(again, 1);
      if (page != first) PageFree(page, 1);
      PageFree(first, 1);
    }
  }
}

// The alpha page of a loaded image is loaded through the cache too: a blend
// onto the page composes its alpha page, which gets pixels of its own first.
TEST_F(ImageCacheTest, ComposingALoadedAlphaPageLeavesTheKeptOne) {
  ImgCacheSetBudget(1 << 20);
  ImgMemFileSet("c.rct", RctFile(8, 8, 100));
  ImgMemFileSet("c_.rc8", Rc8File(8, 8));
  TPage* page = ImgLoad("c.rct");
  TPage* alpha = ImgLoad("c_.rc8");
  ASSERT_NE(page, nullptr);
  ASSERT_NE(alpha, nullptr);
  ASSERT_EQ(PageAttachAlpha(page, alpha, 1), 0);
  const Bytes decodedAlpha = Pixels(alpha);
  TPage* other = OtherPage32(4);
  TPage* otherAlpha = OtherPage8(8);
  PageAttachAlpha(other, otherAlpha, 1);
  TPageRect s{0, 0, 8, 8}, d{0, 0, 0, 0};
  PageAlphaBlend(other, &s, page, &d, 0);
  EXPECT_NE(Pixels(alpha), decodedAlpha);
  EXPECT_EQ(Pixels(ImgCacheFind("c_")->page), decodedAlpha);
  PageFree(alpha, 1);
  PageFree(page, 1);
  PageFree(otherAlpha, 1);
  PageFree(other, 1);
}

// The PNG reader keeps its last decode and hands out pages that show it: a
// change to one, or the next decode, leaves every other load as decoded.
TEST_F(ImageCacheTest, PngLoadsShareTheReadersDecodeUntilChanged) {
  Bytes a(6 * 5 * 3), b(6 * 5 * 3, 7);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<unsigned char>(i * 5);
  ImgMemFileSet("pa.png", WritePng(TPngSpec{6, 5, 2, false, a, {}, {}}));
  ImgMemFileSet("pb.png", WritePng(TPngSpec{6, 5, 2, false, b, {}, {}}));
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "cache on" : "cache off");
    ImgCacheClear();
    ImgCacheSetBudget(cache ? 1 << 20 : 0);
    ImgForgetFiles();
    TPage* first = ImgLoad("pa.png");
    ASSERT_NE(first, nullptr);
    const Bytes decoded = Pixels(first);
    TPage* second = ImgLoad("pa.png");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pixels, first->pixels);
    const TPageRect r{0, 0, 3, 3};
    PageFillRect(first, &r, 0x00ABCDEF);
    EXPECT_NE(Pixels(first), decoded);
    EXPECT_EQ(Pixels(second), decoded);
    // Another file decodes into pixels of its own, not over the shown ones.
    TPage* other = ImgLoad("pb.png");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Pixels(second), decoded);
    if (cache) {
      EXPECT_EQ(Pixels(ImgCacheFind("pa")->page), decoded);
    }
    ImgCacheClear();
    ImgForgetFiles();  // the reader decodes pa.png afresh
    TPage* third = ImgLoad("pa.png");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Pixels(third), decoded);
    for (TPage* p : {first, second, other, third}) PageFree(p, 1);
  }
}
