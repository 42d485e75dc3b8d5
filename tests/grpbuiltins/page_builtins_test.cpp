// The page built-ins called as scripts call them, on images made by the
// project's own encoder and served from memory.
#include <cstring>

#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/sprite.h"
#include "tests/grpbuiltins/grp_fixture.h"
#include "tools/lib/imgenc.h"
#include "vm/run_control.h"

namespace {

using Pages = GrpTest;

// A w x h RCT image whose pixel (x, y) is B = 10 + x, G = 20 + y, R = 30.
void AddTrueColour(const char* file, int w, int h) {
  // Four bytes a pixel, all zero at first. The loop sets only B, G and R, so the fourth byte stays
  // 0. The casts keep the low 8 bits, so B wraps to 0 at x = 246.
  std::vector<unsigned char> bgrx(4 * w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &bgrx[4 * (y * w + x)];
      p[0] = static_cast<unsigned char>(10 + x);
      p[1] = static_cast<unsigned char>(20 + y);
      p[2] = 30;
    }
  // The name carries the extension here, while the tests ask for the bare name: "pic.rct" is found
  // as "pic".
  ImgMemFileSet(file, RctEncodeFile(bgrx.data(), w, h, TRctEncodeOptions{}));
}

// A w x h RC8 image of one index `v` everywhere, with the grey ramp.
void AddEightBit(const char* file, int w, int h, unsigned char v) {
  // The ramp makes entry i the grey (i, i, i). Used as an alpha image, the index v itself is what
  // the alpha page holds.
  std::vector<unsigned char> indices(w * h, v), palette(3 * 256);
  for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<unsigned char>(i);
  ImgMemFileSet(file, Rc8EncodeFile(indices.data(), w, h, palette.data()));
}

// Turns the int a built-in answers back into the page, so that a test can check fields no built-in
// reports.
TPage* PageOf(int32_t handle) { return PageFromHandle(handle); }

TEST_F(Pages, ASizeBelowOneIsReportedAndBecomesOne) {
  // Width and height are both below one, yet the call gives one message: the list at the end has
  // one entry for each of the two calls.
  TPage* p = PageOf(Call("page_create", {I(0), I(-5)}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 1);
  EXPECT_EQ(p->height, 1);
  EXPECT_EQ(p->bitsPerPixel, 32);
  EXPECT_EQ(p->keep, 0);
  // Only the bad side is raised: 3 x 0 becomes 3 x 1, and the alpha page is made 3 wide as well.
  TPage* q = PageOf(Call("page_create_withalfa", {I(3), I(0)}));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->height, 1);
  ASSERT_NE(q->alphaPage, nullptr);
  EXPECT_EQ(q->ownsAlpha, 1);
  EXPECT_EQ(q->alphaPage->width, 3);
  // The whole list is compared, so a missing, extra or reordered message fails the test too.
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"page_create : 大きさが０以下のページは作成できません",
                                                     "page_create_withalfa : 大きさが０以下のページは作成できません"}));
}

TEST_F(Pages, AnEightBitPageHasTheGreyRampAndKeepsItsDrawMode) {
  // The third argument 0 asks for 8 bits; without it the page has 32. Palette entries are four
  // bytes apart, so grey 200 starts at byte 800.
  TPage* p = PageOf(Call("page_create", {I(10), I(10), I(0)}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->is8Bit, 1);
  EXPECT_EQ(p->palette[4 * 200], 200);
  EXPECT_EQ(p->palette[4 * 200 + 2], 200);
  Call("page_drawmode", {P(p), I(1)});
  EXPECT_EQ(p->drawMode, 0);
  TPage* q = PageOf(Call("page_create", {I(2), I(2)}));
  Call("page_drawmode", {P(q), I(3)});
  EXPECT_EQ(q->drawMode, 3);
  Call("page_drawmode", {I(999999), I(3)});
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"page_drawmode : ８ビットページは変更できません",
                                                     "page_drawmode : ページが存在しません"}));
}

TEST_F(Pages, AMissingFileGivesAOneByOneStandIn) {
  // A name that resolves to no file still gives a usable page and a message, unlike a file that
  // cannot be decoded, which gives 0.
  TPage* p = PageOf(Call("page_create_file", {S("nothere")}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->bitsPerPixel, 32);
  TPage* a = PageOf(Call("page_create_file", {S("mask_")}));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->is8Bit, 1);
  EXPECT_EQ(a->width, 1);
  TPage* w = PageOf(Call("page_create_file_withalfa", {S("gone")}));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->alphaPage, nullptr);
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"page_create_file : ファイル[nothere]が存在しません",
                                                     "page_create_file : ファイル[mask_]が存在しません",
                                                     "page_create_file_withalfa : ファイル[gone]が存在しません"}));
}

TEST_F(Pages, FilePagesWithAndWithoutAlpha) {
  AddTrueColour("pic.rct", 5, 4);
  AddEightBit("pic_.rc8", 5, 4, 100);
  TPage* p = PageOf(Call("page_create_file", {S("pic")}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 5);
  EXPECT_EQ(PixelColour(p, 2, 3), 0x000C171Eu);  // B 12, G 23, R 30
  // The plain call does not attach "pic_", although that image is there; only the _withalfa call
  // does.
  EXPECT_EQ(p->alphaPage, nullptr);
  TPage* q = PageOf(Call("page_create_file_withalfa", {S("pic")}));
  ASSERT_NE(q, nullptr);
  ASSERT_NE(q->alphaPage, nullptr);
  EXPECT_EQ(q->ownsAlpha, 1);
  EXPECT_EQ(PageRow(q->alphaPage, 1)[1], 100);
  // No alpha image: an opaque alpha page.
  AddTrueColour("solo.rct", 3, 3);
  TPage* r = PageOf(Call("page_create_file_withalfa", {S("solo")}));
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->alphaPage, nullptr);
  // Alpha counts the inverse way: 0 is opaque and 255 invisible, so a new opaque alpha page is all
  // zeros.
  EXPECT_EQ(PageRow(r->alphaPage, 2)[2], 0);
  EXPECT_TRUE(TakeErrors().empty());
}

// An alpha image that cannot serve (another size, or not 8-bit) is not
// attached: the page gets an opaque alpha page as without one.
TEST_F(Pages, AnAlphaImageOfTheWrongSizeOrDepthIsNotAttached) {
  // Each pair breaks one rule: "odd_" has 8 bits but is 4 wide against 5, and "deep_" has the
  // right size but is true colour.
  AddTrueColour("odd.rct", 5, 4);
  AddEightBit("odd_.rc8", 4, 4, 100);
  AddTrueColour("deep.rct", 3, 3);
  AddTrueColour("deep_.rct", 3, 3);
  for (const char* name : {"odd", "deep"}) {
    // Counted afresh in each round, because the pages of the round before still exist. The two new
    // ones are the picture and its opaque alpha page.
    const int pages = PageCount();
    TPage* p = PageOf(Call("page_create_file_withalfa", {S(name)}));
    ASSERT_NE(p, nullptr) << name;
    ASSERT_NE(p->alphaPage, nullptr) << name;
    EXPECT_EQ(p->alphaPage->width, p->width) << name;
    EXPECT_EQ(p->alphaPage->is8Bit, 1) << name;
    EXPECT_EQ(PageRow(p->alphaPage, 0)[0], 0) << name;
    EXPECT_EQ(PageCount(), pages + 2) << name;  // the refused page is not left behind
  }
}

// An image that resolves but cannot be decoded answers 0.
TEST_F(Pages, AnUndecodableImageAnswersZero) {
  // The data starts like a PNG signature and then breaks off, so the name is found and the failure
  // comes from decoding.
  ImgMemFileSet("broken.png", std::vector<unsigned char>{0x89, 'P', 'N', 'G', 1, 2, 3});
  EXPECT_EQ(Call("page_create_file", {S("broken")}), 0);
  EXPECT_EQ(Call("page_create_file_withalfa", {S("broken")}), 0);
  TPage* page = PageOf(Call("page_create", {I(4), I(4)}));
  EXPECT_EQ(Call("pic_unpack", {P(page), S("broken")}), 0);
}

TEST_F(Pages, SetAntiDataAttachesDetachesAndFreesOwnedAlpha) {
  TPage* p = PageOf(Call("page_create_withalfa", {I(4), I(4)}));
  ASSERT_NE(p, nullptr);
  TPage* owned = p->alphaPage;
  // The id is kept because the page is freed below; after that only the id may be used to ask
  // about it, not the pointer.
  const int32_t ownedId = owned->id;
  // Attaching its own alpha page again keeps it.
  Call("page_set_antidata", {P(p), P(owned)});
  EXPECT_EQ(p->alphaPage, owned);
  EXPECT_EQ(p->ownsAlpha, 1);
  EXPECT_EQ(PageMissing(ownedId), 0);
  // Detaching frees the owned page and leaves none.
  Call("page_set_antidata", {P(p), I(0)});
  EXPECT_EQ(p->alphaPage, nullptr);
  EXPECT_EQ(p->ownsAlpha, 0);
  EXPECT_EQ(PageMissing(ownedId), 1);
  // An attached page is not owned: releasing the page leaves it.
  TPage* a = PageOf(Call("page_create", {I(4), I(4), I(0)}));
  // Page a has 8 bits and the size of p, as attaching requires.
  Call("page_set_antidata", {P(p), P(a)});
  EXPECT_EQ(p->alphaPage, a);
  EXPECT_EQ(p->ownsAlpha, 0);
  const int32_t aId = a->id;
  Call("page_release", {P(p)});
  EXPECT_EQ(PageMissing(aId), 0);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Pages, SetAntiDataRefusesMissingEightBitAndSizeMismatches) {
  TPage* p = PageOf(Call("page_create", {I(4), I(4)}));
  TPage* big = PageOf(Call("page_create", {I(5), I(4), I(0)}));
  TPage* deep = PageOf(Call("page_create", {I(4), I(4)}));
  // The parent page is checked before the alpha handle: even with 0, which would detach, a missing
  // parent is reported. The next three calls use a good parent, and each breaks one other rule.
  Call("page_set_antidata", {I(999999), I(0)});
  Call("page_set_antidata", {P(p), I(999999)});
  Call("page_set_antidata", {P(p), P(deep)});
  Call("page_set_antidata", {P(p), P(big)});
  EXPECT_EQ(p->alphaPage, nullptr);
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"set_antidata : 設定の親ページが存在しません",
                                                     "set_antidata : αページが存在しません",
                                                     "page_set_antidata : αデータのページは８ビットで無いといけません",
                                                     "page_set_antidata : ページの大きさをそろえる必要が有ります。"}));
}

TEST_F(Pages, ReleaseFreesThePageAndItsOwnedAlphaButNeverAKeptPage) {
  TPage* p = PageOf(Call("page_create_withalfa", {I(4), I(4)}));
  // Both ids are read before the release, since p and its alpha page are gone after it.
  const int32_t id = p->id, alphaId = p->alphaPage->id;
  Call("page_release", {I(id)});
  EXPECT_EQ(PageMissing(id), 1);
  EXPECT_EQ(PageMissing(alphaId), 1);
  // Releasing the kept screen page does nothing and reports nothing; the one message expected
  // below comes from releasing the freed id a second time.
  Call("page_release", {P(screen_)});
  EXPECT_EQ(PageMissing(screen_->id), 0);
  Call("page_release", {I(id)});
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"page_release : ページが存在しません"});
}

TEST_F(Pages, ReleaseIsRefusedWhileASpriteShowsThePage) {
  TPage* p = PageOf(Call("page_create_withalfa", {I(4), I(4)}));
  const int32_t id = p->id;
  TSprite* s = SpriteCreate(p, 0, 0, 4, 4, screen_);
  ASSERT_NE(s, nullptr);
  // A sprite handle answers its source page's alpha page.
  EXPECT_EQ(Call("get_alfapage", {I(s->id)}), p->alphaPage->id);
  Call("page_release", {I(id)});
  EXPECT_EQ(PageMissing(id), 0);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"page_release : 指定されたページはスプライトに参照されています\n先にスプライトを解放してください"});
  // The sprite must go first; the same release call then succeeds. The earlier TakeErrors emptied
  // the list, so the last check sees only what follows it.
  SpriteFree(s);
  Call("page_release", {I(id)});
  EXPECT_EQ(PageMissing(id), 1);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Pages, SizesAndExistence) {
  // The sides differ, so an answer with width and height swapped would fail.
  TPage* p = PageOf(Call("page_create", {I(7), I(3)}));
  EXPECT_EQ(Call("page_exist", {P(p)}), 1);
  // Asking whether a page exists is no error for a missing one; only the two length calls on that
  // handle leave messages.
  EXPECT_EQ(Call("page_exist", {I(999999)}), 0);
  EXPECT_EQ(Call("page_len_x", {P(p)}), 7);
  EXPECT_EQ(Call("page_len_y", {P(p)}), 3);
  EXPECT_EQ(Call("page_len_x", {I(999999)}), 0);
  EXPECT_EQ(Call("page_len_y", {I(999999)}), 0);
  AddTrueColour("pic.rct", 9, 6);
  EXPECT_EQ(Call("pic_exist", {S("pic")}), 1);
  EXPECT_EQ(Call("pic_exist", {S("none")}), 0);
  EXPECT_EQ(Call("pic_len_x", {S("pic")}), 9);
  EXPECT_EQ(Call("pic_len_y", {S("pic")}), 6);
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"page_len_x : ページが存在しません", "page_len_y : ページが存在しません"}));
}

TEST_F(Pages, AMissingPictureSizeIsOneReportedOnlyInDevelopmentMode) {
  SetReleaseMode(2);  // a version 3 archive: release mode
  ASSERT_EQ(GetReleaseMode(), 1);
  // A missing picture measures 1 in both modes, not 0 as a missing page does; the mode only
  // decides whether a message is recorded.
  EXPECT_EQ(Call("pic_len_x", {S("none")}), 1);
  EXPECT_TRUE(TakeErrors().empty());
  SetReleaseMode(0);  // a folder: development mode
  ASSERT_NE(GetReleaseMode(), 1);
  EXPECT_EQ(Call("pic_len_y", {S("none")}), 1);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"pic_len_x : ファイル[none]が存在しません"});
}

TEST_F(Pages, UnpackBlendsThroughTheAlphaImageAndLeavesTheCacheAlone) {
  // Gives the cache room to hold the decoded images, which the walk over the page list below
  // inspects.
  ImgCacheSetBudget(64 << 20);
  AddTrueColour("pic.rct", 4, 4);
  AddEightBit("pic_.rc8", 4, 4, 255);  // invisible everywhere
  TPage* page = PageOf(Call("page_create", {I(8), I(8)}));
  // The 4 x 4 picture at (2, 2) covers page pixels 2 to 5 each way, so page pixel (3, 3) is image
  // pixel (1, 1).
  Call("pic_unpack", {P(page), S("pic"), I(2), I(2)});
  EXPECT_EQ(PixelColour(page, 3, 3), 0u);
  AddEightBit("pic_.rc8", 4, 4, 0);  // opaque everywhere
  // The alpha image was replaced under the same name. Without these two calls the next unpack
  // could still use the invisible one.
  ImgForgetFiles();
  ImgCacheClear();
  Call("pic_unpack", {P(page), S("pic"), I(2), I(2)});
  EXPECT_EQ(PageRow(page, 3)[4 * 3], 11);  // B of image pixel (1, 1)
  // Pixel (1, 1) lies outside the area from 2 to 5 and must stay untouched.
  EXPECT_EQ(PixelColour(page, 1, 1), 0u);
  // What the cache holds is still there, with no alpha page attached.
  for (TPage* q = PageListHead(); q; q = q->next) {
    // Kept pages other than the screen are taken to be the cache's own.
    if (q->keep && q != screen_) {
      EXPECT_EQ(q->alphaPage, nullptr);
    }
  }
  // Without an alpha image: a plain copy, default position 0, 0.
  AddTrueColour("plain.rct", 2, 2);
  Call("pic_unpack", {P(page), S("plain")});
  // Byte 4 of row 1 is the B of pixel (1, 1): 10 + 1 = 11, so the picture landed at 0, 0.
  EXPECT_EQ(PageRow(page, 1)[4], 11);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Pages, UnpackChecks) {
  AddTrueColour("pic.rct", 4, 4);
  TPage* eight = PageOf(Call("page_create", {I(8), I(8), I(0)}));
  // The checks run in the order page, file, depth, and the first failure ends the call: the second
  // call has an 8-bit target too but reports only the missing file.
  Call("pic_unpack", {I(999999), S("pic")});
  Call("pic_unpack", {P(eight), S("none")});
  Call("pic_unpack", {P(eight), S("pic")});
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"pic_unpack : ページが存在しません",
                                                     "pic_unpack : ファイル[none]が存在しません",
                                                     "pic_unpack : ファイル[pic.rct]を8bitページに転送しています"}));
}

TEST_F(Pages, ColoursAreClampedAndPacked) {
  // Each part is clamped to 0..255 before packing, red lowest: 300 gives FF, -1 gives 00 and 128
  // gives 80 in the third byte.
  EXPECT_EQ(Call("rgb", {I(300), I(-1), I(128)}), 0x008000FF);
  // Alpha fills the top byte, so 255 makes the int result negative; the cast gives the expected
  // value the same type.
  EXPECT_EQ(Call("rgba", {I(0), I(0), I(0), I(255)}), static_cast<int32_t>(0xFF000000u));
  EXPECT_EQ(Call("rgba", {I(1), I(2), I(3), I(-9)}), 0x00030201);
}

}  // namespace
