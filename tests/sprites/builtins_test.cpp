// The sprite built-ins through their rows of the dispatcher's tables: the
// argument-count variants, the error texts and fallbacks, the table limits,
// the drawing order and the creation from image files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/msgbox.h"
#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/page_dirty.h"
#include "graphics/screen.h"
#include "tests/sprites/sprite_fixture.h"
#include "tools/lib/imgenc.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

using SpriteBuiltins = SpriteTest;
using Msgs = std::vector<std::string>;

TSprite* Sp(int32_t handle) { return SpriteFromHandle(handle); }
constexpr int32_t kNoSprite = 999999;

// Every built-in that takes a sprite, with an unknown one: its own message
// (as the Part quotes it, spacing included) and its fallback result.
TEST_F(SpriteBuiltins, UnknownSpritesReportTheirOwnTextAndAnswerTheFallback) {
  struct TCase {
    const char* name;
    int extra;  // arguments after the sprite
    const char* message;
  } cases[] = {
      {"sprite_release", 0, "sprite_release : スプライトが存在しません"},
      {"sprite_page_auto_release", 0, "sprite_page_auto_release : スプライトが存在しません"},
      {"sprite_get_page", 0, "ps_sprite_get_page: スプライトが存在しません"},
      {"sprite_len_x", 0, "sprite_len_x : スプライトが存在しません"},
      {"sprite_len_y", 0, "sprite_len_x : スプライトが存在しません"},
      {"sprite_get_pos_x", 0, "sprite_get_pos_x : スプライトが存在しません"},
      {"sprite_get_pos_y", 0, "sprite_get_pos_y : スプライトが存在しません"},
      {"is_sprite_move", 0, "is_sprite_move : スプライトが存在しません"},
      {"sprite_clip", 4, "sprite_clip: スプライトが存在しません"},
      {"sprite_move", 2, "sprite_move : スプライトが存在しません"},
      {"sprite_move_wait", 0, "sprite_move_wait : スプライトが存在しません"},
      {"sprite_paste", 1, "sprite_paste : スプライトが存在しません"},
      {"sprite_push", 0, "sprite_push: スプライトが存在しません"},
      {"sprite_pop", 0, "sprite_pop: スプライトが存在しません"},
      {"sprite_priority_high", 0, "sprite_priority_high : 第１パラメータのスプライトが存在しません"},
      {"sprite_priority_high_single", 0, "sprite_priority_high_single : 第１パラメータのスプライトが存在しません"},
      {"sprite_priority_low", 0, "sprite_priority_low : 第１パラメータのスプライトが存在しません"},
      {"sprite_priority_low_single", 0, "sprite_priority_low_single : 第１パラメータのスプライトが存在しません"},
      {"sprite_animate_define", 2, "sprite_animate_define : スプライトが存在しません"},
      {"sprite_animate_define_sync", 2, "sprite_animate_define : スプライトが存在しません"},
      {"sprite_animate_add", 2, "sprite_animate_add : スプライトが存在しません"},
      {"sprite_animate_wait", 0, "sprite_animate_wait : スプライトが存在しません"},
      {"sprite_set_smooth_animation", 0, "ps_sprite_set_smooth_animation: スプライトが存在しません"},
      {"sprite_alfa_define", 2, "sprite_alfa_define : スプライトが存在しません"},
      {"sprite_alfa_define_sync", 2, "sprite_alfa_define : スプライトが存在しません"},
      {"sprite_alfa_set", 1, "sprite_alfa_set : スプライトが存在しません"},
      {"sprite_tl_set", 1, "sprite_tl_set : スプライトが存在しません"},
      {"sprite_alfa_wait", 0, "sprite_alfa_wait : スプライトが存在しません"},
      {"sprite_rotate", 1, "sprite_rotate : スプライトが存在しません"},
      {"sprite_xmodify_define", 2, "sprite_xmodify_define : スプライトが存在しません"},
      {"sprite_xmodify_set", 1, "sprite_xmodify_set : スプライトが存在しません"},
      {"sprite_xmodify_get%", 0, "ps_sprite_xmodify_get%: スプライトが存在しません"},
      {"sprite_ymodify_define", 2, "sprite_ymodify_define : スプライトが存在しません"},
      {"sprite_ymodify_set", 1, "sprite_ymodify_set : スプライトが存在しません"},
      {"sprite_ymodify_get%", 0, "ps_sprite_ymodify_get%: スプライトが存在しません"},
  };
  TPage* page = RandomPage(8, 8, 1);
  for (const TCase& c : cases) {
    std::vector<TBiArg> args = {I(kNoSprite)};
    for (int i = 0; i < c.extra; ++i) args.push_back(I(page->id));
    const TBiResult r = Call(c.name, args);
    EXPECT_EQ(TakeErrors(), Msgs{c.message}) << c.name;
    EXPECT_FALSE(r.waits) << c.name;
    const bool scale = std::string(c.name).find('%') != std::string::npos;
    if (scale) {
      EXPECT_EQ(r.type, 1) << c.name;
      EXPECT_EQ(r.f, 1.0f) << c.name;
    } else {
      EXPECT_EQ(r.type, 0) << c.name;
      EXPECT_EQ(r.i, 0) << c.name;
    }
  }
  // No message for the existence query; the second sprite of the order
  // built-ins has its own text.
  EXPECT_EQ(CallInt("sprite_is_exist", {I(kNoSprite)}), 0);
  EXPECT_TRUE(TakeErrors().empty());
  const int32_t s = CallInt("sprite_create", {I(page->id)});
  EXPECT_EQ(CallInt("sprite_is_exist", {I(s)}), 1);
  EXPECT_EQ(CallInt("sprite_is_exist", {I(page->id)}), 0);  // a page is not a sprite
  Call("sprite_priority_high", {I(s), I(kNoSprite)});
  Call("sprite_priority_high_single", {I(s), I(kNoSprite)});
  Call("sprite_priority_low", {I(s), I(kNoSprite)});
  Call("sprite_priority_low_single", {I(s), I(kNoSprite)});
  EXPECT_EQ(TakeErrors(), (Msgs{"sprite_priority_high : 第２パラメータのスプライトが存在しません",
                                "sprite_priority_high_single : 第２パラメータのスプライトが存在しません",
                                "sprite_priority_low : 第２パラメータのスプライトが存在しません",
                                "sprite_priority_low_single : 第２パラメータのスプライトが存在しません"}));
  Call("sprite_paste", {I(s), I(kNoSprite)});
  Call("invalidate_rect", {I(kNoSprite)});
  EXPECT_EQ(TakeErrors(), (Msgs{"sprite_paste : 出力先ページが存在しません", "invalidate_rect : ページが存在しません"}));
}

TEST_F(SpriteBuiltins, CreateTakesOneFiveOrSixArguments) {
  TPage* page = RandomPage(40, 30, 1);
  TPage* off = PageCreate32Clear(50, 50, 0);
  const std::string countMessage =
      "sprite_create : パラメータは１個か５個か６個(_no, _x, _y, _xl, _y, _topage)のどれかにして下さい";
  struct TCase {
    std::vector<TBiArg> args;
    bool reported;
    TPageRect rect;
    bool offTarget;
  } cases[] = {
      {{I(page->id)}, false, {0, 0, 40, 30}, false},
      {{I(page->id), I(4), I(5), I(6), I(7)}, false, {4, 5, 6, 7}, false},
      {{I(page->id), I(4), I(5), I(6), I(7), I(off->id)}, false, {4, 5, 6, 7}, true},
      {{I(page->id), I(4), I(5)}, true, {0, 0, 40, 30}, false},  // read as one
      {{I(page->id), I(4), I(5), I(6), I(7), I(off->id), I(9)}, true, {4, 5, 6, 7}, true},  // as six
  };
  for (const TCase& c : cases) {
    const int32_t s = CallInt("sprite_create", c.args);
    EXPECT_EQ(TakeErrors(), c.reported ? Msgs{countMessage} : Msgs{}) << c.args.size();
    ASSERT_EQ(SpriteMissing(s), 0) << c.args.size();
    const TSprite* sp = Sp(s);
    EXPECT_EQ(sp->source, page);
    EXPECT_EQ(sp->sourceX, c.rect.x);
    EXPECT_EQ(sp->sourceY, c.rect.y);
    EXPECT_EQ(sp->width, c.rect.w);
    EXPECT_EQ(sp->height, c.rect.h);
    EXPECT_EQ(sp->target, c.offTarget ? off : screen_);
    EXPECT_EQ(sp->transparency, 0);
    EXPECT_EQ(sp->x, 100000);
    EXPECT_EQ(SpriteListHead(), sp);  // on top of every other
    EXPECT_EQ(CallInt("sprite_len_x", {I(s)}), c.rect.w);
    EXPECT_EQ(CallInt("sprite_len_y", {I(s)}), c.rect.h);
    EXPECT_EQ(CallInt("sprite_get_page", {I(s)}), page->id);
  }
  // Missing pages, and sizes below 1 raised to 1.
  EXPECT_EQ(CallInt("sprite_create", {I(kNoSprite)}), 0);
  EXPECT_EQ(CallInt("sprite_create", {I(page->id), I(0), I(0), I(5), I(5), I(kNoSprite)}), 0);
  EXPECT_EQ(TakeErrors(), (Msgs{"sprite_create : ページが存在しません", "sprite_create : 転送先ページが存在しません"}));
  TPage* empty = PageCreate32(0, 0, 0);
  const int32_t tiny = CallInt("sprite_create", {I(empty->id)});
  EXPECT_EQ(TakeErrors(), Msgs{"sprite_create : 大きさが０以下のスプライトは作成できません"});
  EXPECT_EQ(Sp(tiny)->width, 1);
  EXPECT_EQ(Sp(tiny)->height, 1);
  // The _ex form makes a modify sprite, only when creation succeeds.
  const int32_t ex = CallInt("sprite_create_ex", {I(page->id)});
  EXPECT_EQ(Sp(ex)->transform.modify, 1);
  EXPECT_EQ(CallInt("sprite_create_ex", {I(kNoSprite)}), 0);
  TakeErrors();
  EXPECT_EQ(Sp(CallInt("sprite_create", {I(page->id)}))->transform.modify, 0);
}

// Image files in the memory source: an RCT picture and an RC8 alpha image.
std::vector<unsigned char> Rct(int w, int h, unsigned char fill) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, fill);
  return RctEncodeFile(px.data(), w, h, TRctEncodeOptions{});
}
std::vector<unsigned char> Rc8(int w, int h, unsigned char fill) {
  std::vector<unsigned char> idx(static_cast<size_t>(w) * h, fill), palette(256 * 3);
  for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<unsigned char>(i);
  return Rc8EncodeFile(idx.data(), w, h, palette.data());
}

TEST_F(SpriteBuiltins, CreateFileLoadsThePictureAndItsAlphaImage) {
  ImgMemFileSet("pic.rct", Rct(32, 16, 90));
  ImgMemFileSet("pic_.rc8", Rc8(32, 16, 40));
  const int32_t s = CallInt("sprite_create_file", {S("pic")});
  EXPECT_TRUE(TakeErrors().empty());
  ASSERT_EQ(SpriteMissing(s), 0);
  TSprite* sp = Sp(s);
  ASSERT_NE(sp->source, nullptr);
  EXPECT_EQ(sp->width, 32);
  EXPECT_EQ(sp->height, 16);
  EXPECT_EQ(sp->autoRelease, 1);
  ASSERT_NE(sp->source->alphaPage, nullptr);
  EXPECT_EQ(PageRow(sp->source->alphaPage, 3)[5], 40);
  EXPECT_EQ(PageRow(sp->source, 3)[4 * 5], 90);
  // Released, it takes its page and alpha page with it.
  const int32_t page = sp->source->id, alpha = sp->source->alphaPage->id;
  Call("sprite_release", {I(s)});
  EXPECT_EQ(PageMissing(page), 1);
  EXPECT_EQ(PageMissing(alpha), 1);
  // A rectangle, and the _ex form, which is a modify sprite; a picture
  // without an alpha image gets an opaque one.
  ImgMemFileSet("plain.rct", Rct(20, 20, 10));
  const int32_t r = CallInt("sprite_create_file", {S("plain"), I(2), I(3), I(4), I(5)});
  EXPECT_EQ(Sp(r)->sourceX, 2);
  EXPECT_EQ(Sp(r)->width, 4);
  EXPECT_EQ(Sp(r)->source->alphaPage, nullptr);
  const int32_t ex = CallInt("sprite_create_file_ex", {S("plain")});
  ASSERT_NE(Sp(ex)->source->alphaPage, nullptr);
  EXPECT_EQ(PageRow(Sp(ex)->source->alphaPage, 7)[7], 0);
  EXPECT_EQ(Sp(ex)->transform.modify, 1);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SpriteBuiltins, CreateFileRefusesAWrongAlphaImageAndLeavesNoPage) {
  ImgMemFileSet("deep.rct", Rct(32, 16, 90));
  ImgMemFileSet("deep_.rct", Rct(32, 16, 40));
  ImgMemFileSet("odd.rct", Rct(32, 16, 90));
  ImgMemFileSet("odd_.rc8", Rc8(16, 16, 40));
  const int pages = PageCount();
  EXPECT_EQ(CallInt("sprite_create_file", {S("deep")}), 0);
  EXPECT_EQ(CallInt("sprite_create_file", {S("odd")}), 0);
  EXPECT_EQ(TakeErrors(), (Msgs{"sprite_create_file : ファイル[deep_.rct]は8ビットでは有りません",
                                "sprite_create_file : ページの大きさをそろえる必要が有ります。"}));
  EXPECT_EQ(PageCount(), pages);
  // A missing target is found before anything is loaded.
  EXPECT_EQ(CallInt("sprite_create_file", {S("odd"), I(0), I(0), I(4), I(4), I(kNoSprite)}), 0);
  EXPECT_EQ(TakeErrors(), Msgs{"sprite_create : 転送先ページが存在しません"});
  EXPECT_EQ(PageCount(), pages);
  // Another argument count is reported and read as the nearest.
  ImgMemFileSet("ok.rct", Rct(8, 8, 1));
  EXPECT_NE(CallInt("sprite_create_file", {S("ok"), I(1)}), 0);
  EXPECT_EQ(TakeErrors(), Msgs{"sprite_create_file : パラメータは１個か５個か６個(_file, _x, _y, _xl, _yl, _topage)のどれかにして下さい"});
}

// The popup hook runs before every error box: the file is added while the
// second report is shown, as a developer would add it before Retry.
void FileAppearsOnSecondReport() {
  if (ScriptErrorLog().size() == 2) ImgMemFileSet("late.rct", Rct(6, 6, 3));
}

TEST_F(SpriteBuiltins, MissingFileIsAskedForAgainOrStoodInForInRelease) {
  // Development: reported, and looked up again for as long as the user lets
  // the script go on.
  SetPopupHook(&FileAppearsOnSecondReport);
  const int32_t s = CallInt("sprite_create_file", {S("late")});
  SetPopupHook(nullptr);
  EXPECT_EQ(TakeErrors(), (Msgs{"sprite_create_file : ファイル[late]が存在しません",
                                "sprite_create_file : ファイル[late]が存在しません"}));
  ASSERT_EQ(SpriteMissing(s), 0);
  EXPECT_EQ(Sp(s)->width, 6);
  // Release: a 1 x 1 cleared page, 8-bit for an alpha image name.
  g_run.release_mode = 1;
  const int32_t a = CallInt("sprite_create_file", {S("absent")});
  const int32_t b = CallInt("sprite_create_file", {S("absent_")});
  EXPECT_TRUE(TakeErrors().empty());
  EXPECT_EQ(Sp(a)->source->bitsPerPixel, 32);
  EXPECT_EQ(Sp(b)->source->bitsPerPixel, 8);
  EXPECT_EQ(Sp(a)->source->width, 1);
  EXPECT_EQ(PageRow(Sp(a)->source, 0)[0], 0);
  g_run.release_mode = -1;
}

// An auto-release sprite frees its page only when no other sprite shows it.
TEST_F(SpriteBuiltins, ReleaseKeepsASourcePageOtherSpritesShare) {
  ImgMemFileSet("pic.rct", Rct(8, 8, 90));
  ImgMemFileSet("pic_.rc8", Rc8(8, 8, 40));
  const int32_t owner = CallInt("sprite_create_file", {S("pic")});
  const int32_t page = CallInt("sprite_get_page", {I(owner)});
  const int32_t sharer = CallInt("sprite_create", {I(page)});
  Call("sprite_move", {I(sharer), I(0), I(0)});
  Call("sprite_release", {I(owner)});
  EXPECT_EQ(PageMissing(page), 0);
  ASSERT_NE(PageFromHandle(page)->alphaPage, nullptr);
  FrameAt(6000);  // still drawn
  Call("sprite_page_auto_release", {I(sharer)});
  Call("sprite_release", {I(sharer)});
  EXPECT_EQ(PageMissing(page), 1);
  // Without auto-release the page stays with its owner.
  TPage* mine = RandomPage(4, 4, 1);
  Call("sprite_release", {I(CallInt("sprite_create", {I(mine->id)}))});
  EXPECT_EQ(PageMissing(mine->id), 0);
}

TEST_F(SpriteBuiltins, MovesStartWhereThePendingMoveEnds) {
  TPage* page = RandomPage(8, 8, 1);
  const int32_t s = CallInt("sprite_create", {I(page->id)});
  Call("sprite_move", {I(s), I(10), I(20)});
  EXPECT_EQ(CallInt("sprite_get_pos_x", {I(s)}), 10);  // a pending instant move counts as done
  EXPECT_EQ(CallInt("sprite_get_pos_y", {I(s)}), 20);
  EXPECT_EQ(CallInt("is_sprite_move", {I(s)}), 0);
  Call("sprite_move", {I(s), I(30), I(50)});
  EXPECT_EQ(Sp(s)->move.startX, 10);
  EXPECT_EQ(Sp(s)->move.startY, 20);
  FrameAt(6000);
  EXPECT_EQ(Sp(s)->x, 30);
  EXPECT_EQ(Sp(s)->y, 50);
  // Bit 30 of the time: slow start on x, y linear, 500 ms.
  Call("sprite_move", {I(s), I(130), I(150), I(0x40000000 + 500)});
  EXPECT_EQ(CallInt("is_sprite_move", {I(s)}), 500);
  EXPECT_EQ(Sp(s)->move.easing, 0x40000000u);
  EXPECT_TRUE(Call("sprite_move_wait", {I(s)}).waits);
  EXPECT_EQ(g_cur_frame->wait_until, 6001);
  FrameAt(6250);
  EXPECT_EQ(CallInt("sprite_get_pos_x", {I(s)}), Sp(s)->x);
  EXPECT_EQ(Sp(s)->y, 100);
  FrameAt(6500);
  EXPECT_FALSE(Call("sprite_move_wait", {I(s)}).waits);
  EXPECT_EQ(g_cur_frame->wait_until, 0);
  EXPECT_EQ(Sp(s)->x, 130);
}

TEST_F(SpriteBuiltins, FrameTablesHoldSixtyFourEntries) {
  TPage* sheet = RandomPage(64, 64, 1);
  const int32_t s = CallInt("sprite_create", {I(sheet->id), I(0), I(0), I(8), I(8)});
  auto table = [&](const char* name, int pairs, bool single) {
    std::vector<TBiArg> args = {I(s)};
    for (int i = 0; i < pairs; ++i) {
      args.push_back(I(i % 64));
      args.push_back(I(10));
    }
    if (single) args.push_back(I(5));
    return Call(name, args);
  };
  table("sprite_animate_define", 3, false);
  ASSERT_EQ(Sp(s)->frame.count, 3);
  // 64 pairs: refused, the table as it was.
  table("sprite_animate_define", 64, false);
  EXPECT_EQ(TakeErrors(), Msgs{"sprite_animate_define : アニメデータが多すぎです！"});
  EXPECT_EQ(Sp(s)->frame.count, 3);
  EXPECT_EQ(Sp(s)->frame.state, 1);
  table("sprite_animate_define_sync", 64, false);
  EXPECT_EQ(TakeErrors(), Msgs{"sprite_animate_define : アニメデータが多すぎです！"});
  // 63 pairs and a single cell: 64 entries, the last shown for good.
  table("sprite_animate_define", 63, true);
  EXPECT_TRUE(TakeErrors().empty());
  EXPECT_EQ(Sp(s)->frame.count, 64);
  EXPECT_EQ(Sp(s)->frame.table[63].cell, 5);
  EXPECT_EQ(Sp(s)->frame.table[63].time, -1);
  EXPECT_EQ(Sp(s)->frame.table[62].time, 10);
  // Appending past the limit is refused with its own text; to an empty
  // table it starts the animation.
  table("sprite_animate_add", 1, false);
  EXPECT_EQ(TakeErrors(), Msgs{"sprite_animate_add : アニメデータが多すぎです！"});
  EXPECT_EQ(Sp(s)->frame.count, 64);
  Call("sprite_animate_define", {I(s)});  // the sprite alone: stopped
  EXPECT_EQ(Sp(s)->frame.state, 0);
  EXPECT_EQ(Sp(s)->frame.count, 0);
  table("sprite_animate_add", 2, false);
  EXPECT_EQ(Sp(s)->frame.count, 2);
  EXPECT_EQ(Sp(s)->frame.state, 1);
  EXPECT_EQ(Sp(s)->frame.index, -1);
  table("sprite_animate_add", 1, true);
  EXPECT_EQ(Sp(s)->frame.count, 4);
  // In phase: the start is the frame time rounded down to the period (the
  // sum of the times, 70 here).
  SetTime(12345);
  table("sprite_animate_define_sync", 7, false);
  EXPECT_EQ(Sp(s)->frame.startTime, 12345 / 70 * 70);
  SetTime(12346);
  Call("sprite_animate_define_sync", {I(s), I(1), I(0), I(2)});  // a period of 0 counts as 1
  EXPECT_EQ(Sp(s)->frame.startTime, 12346);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SpriteBuiltins, TransparencyTablesHoldThirtyOneEntries) {
  TPage* page = RandomPage(8, 8, 1);
  const int32_t s = CallInt("sprite_create", {I(page->id)});
  std::vector<TBiArg> args = {I(s)};
  for (int i = 0; i < 40; ++i) {
    args.push_back(I(i));
    args.push_back(I(100));
  }
  Call("sprite_alfa_set", {I(s), I(9)});
  SetTime(7000);
  Call("sprite_alfa_define", args);
  const TSpriteAlphaAnim& a = Sp(s)->alpha;
  EXPECT_EQ(a.count, 31);
  EXPECT_EQ(a.table[30].value, 30);
  EXPECT_EQ(a.table[31].value, 30);  // the closing entry
  EXPECT_EQ(a.table[31].time, -1);
  EXPECT_EQ(a.startValue, 9);
  EXPECT_EQ(a.state, 1);
  EXPECT_EQ(a.index, -1);
  SetTime(7010);
  Call("sprite_alfa_define_sync", {I(s), I(1), I(30), I(2), I(40)});
  EXPECT_EQ(Sp(s)->alpha.startTime, 7010 / 70 * 70);
  Call("sprite_alfa_define", {I(s)});  // the sprite alone: stopped
  EXPECT_EQ(Sp(s)->alpha.state, 0);
  // Half transparent at once, and marked.
  FrameAt(8000);
  Call("sprite_move", {I(s), I(40), I(40)});
  FrameAt(8010);
  SpriteFindTarget(screen_)->dirty = 0;
  Call("sprite_alfa_set", {I(s), I(128)});
  EXPECT_EQ(Sp(s)->transparency, 128);
  EXPECT_EQ(Sp(s)->alpha.state, 0);
  EXPECT_EQ(SpriteFindTarget(screen_)->dirty, 1);
}

TEST_F(SpriteBuiltins, PushAndPopHideAndShow) {
  TPage* page = RandomPage(8, 8, 1);
  const int32_t a = CallInt("sprite_create", {I(page->id)});
  const int32_t b = CallInt("sprite_create", {I(page->id)});
  Call("sprite_move", {I(a), I(40), I(40)});
  FrameAt(6000);
  Call("sprite_push", {});
  Call("sprite_push", {I(a)});
  EXPECT_EQ(Sp(a)->hideDepth, -2);
  EXPECT_EQ(Sp(b)->hideDepth, -1);
  Call("sprite_pop", {});
  EXPECT_EQ(Sp(a)->hideDepth, -1);
  EXPECT_EQ(Sp(b)->hideDepth, 0);
  Call("sprite_pop", {I(a)});
  TSpriteTarget* n = SpriteFindTarget(screen_);
  n->dirty = 0;
  // A shown sprite stays at depth 0, and is marked.
  Call("sprite_pop", {I(a)});
  EXPECT_EQ(Sp(a)->hideDepth, 0);
  EXPECT_EQ(n->dirty, 1);
  EXPECT_NE(n->cells[2 * n->columns + 2], 0);
}

// The list from the head (drawn last, on top).
std::vector<int32_t> Order() {
  std::vector<int32_t> out;
  for (TSprite* s = SpriteListHead(); s; s = s->next) out.push_back(s->id);
  return out;
}

TEST_F(SpriteBuiltins, PriorityWalksOverTheOtherGroup) {
  TPage* page = RandomPage(8, 8, 1);
  std::vector<int32_t> s;
  for (int i = 0; i < 6; ++i) s.push_back(CallInt("sprite_create", {I(page->id)}));
  // From the head: s5 s4 s3 s2 s1 s0.
  const int32_t a = s[5], b = s[1];
  // A group {b, s2, s3}: each put directly above the last, taking its leader.
  Call("sprite_priority_low_single", {I(s[2]), I(s[0])});  // out of the way first
  EXPECT_EQ(Order(), (std::vector<int32_t>{s[5], s[4], s[3], s[1], s[0], s[2]}));
  Call("sprite_priority_high_single", {I(s[2]), I(b)});
  Call("sprite_priority_high_single", {I(s[3]), I(s[2])});
  EXPECT_EQ(Order(), (std::vector<int32_t>{s[5], s[4], s[3], s[2], s[1], s[0]}));
  EXPECT_EQ(Sp(s[3])->groupLeader, Sp(b));
  // a above b: lands above all of b's group.
  Call("sprite_priority_high", {I(a), I(b)});
  EXPECT_EQ(Order(), (std::vector<int32_t>{s[4], s[5], s[3], s[2], s[1], s[0]}));
  EXPECT_EQ(Sp(a)->groupLeader, Sp(b));
  // s4 below s3: the walk toward the tail passes s2, b and a's group mates.
  Call("sprite_priority_low", {I(s[4]), I(s[3])});
  EXPECT_EQ(Order(), (std::vector<int32_t>{s[5], s[3], s[2], s[1], s[4], s[0]}));
  // The single forms insert next to the other sprite.
  Call("sprite_priority_high_single", {I(s[0]), I(s[2])});
  EXPECT_EQ(Order(), (std::vector<int32_t>{s[5], s[3], s[0], s[2], s[1], s[4]}));
  Call("sprite_priority_low_single", {I(s[5]), I(s[4])});
  EXPECT_EQ(Order(), (std::vector<int32_t>{s[3], s[0], s[2], s[1], s[4], s[5]}));
  // With one argument: to the top or the bottom; with itself: nothing.
  Call("sprite_priority_high", {I(s[5])});
  Call("sprite_priority_low", {I(s[3])});
  Call("sprite_priority_high", {I(s[1]), I(s[1])});
  EXPECT_EQ(Order(), (std::vector<int32_t>{s[5], s[0], s[2], s[1], s[4], s[3]}));
  // A freed leader leaves its group led by a member.
  Call("sprite_release", {I(b)});
  for (TSprite* p = SpriteListHead(); p; p = p->next) EXPECT_NE(p->groupLeader, nullptr);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SpriteBuiltins, PasteDrawsOnceIntoAPage) {
  TPage* src = RandomPage(8, 8, 1);
  TPage* dst = PageCreate32Clear(20, 20, 0);
  const int32_t s = CallInt("sprite_create", {I(src->id)});
  Call("sprite_move", {I(s), I(-2), I(3)});
  Call("sprite_paste", {I(s), I(dst->id)});  // the pending move first
  EXPECT_EQ(PageRow(dst, 3)[0], PageRow(src, 0)[4 * 2]);
  EXPECT_EQ(PageRow(dst, 2)[0], 0);
  Call("sprite_paste", {I(s), I(dst->id), I(15), I(15)});
  EXPECT_EQ(PageRow(dst, 19)[4 * 19 + 1], PageRow(src, 4)[4 * 4 + 1]);
  // Hidden or invisible: nothing.
  TPage* blank = PageCreate32Clear(20, 20, 0);
  Call("sprite_push", {I(s)});
  Call("sprite_paste", {I(s), I(blank->id), I(0), I(0)});
  Call("sprite_pop", {I(s)});
  Call("sprite_alfa_set", {I(s), I(255)});
  Call("sprite_paste", {I(s), I(blank->id), I(0), I(0)});
  EXPECT_EQ(PagePixels(blank), std::vector<uint8_t>(20 * 20 * 4, 0));
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SpriteBuiltins, ScreenBuiltins) {
  EXPECT_EQ(CallInt("get_client_width", {}), kW);
  EXPECT_EQ(CallInt("get_client_height", {}), kH);
  TPage* page = PageCreate32Clear(100, 100, 0);
  const int32_t s = CallInt("sprite_create", {I(page->id)});
  Call("sprite_move", {I(s), I(0), I(0)});
  FrameAt(6000);
  FrameAt(7000);
  TSpriteTarget* n = SpriteFindTarget(screen_);
  Call("invalidate_rect", {I(page->id), I(50), I(50), I(10), I(10)});
  EXPECT_NE(n->cells[2 * n->columns + 2], 0);
  EXPECT_EQ(n->cells[0], 0);
  Call("invalidate_rect", {I(page->id)});  // the whole page
  EXPECT_NE(n->cells[0], 0);
  EXPECT_NE(n->cells[4 * n->columns + 4], 0);
  EXPECT_EQ(n->cells[5 * n->columns + 5], 0);
}

TEST_F(SpriteBuiltins, BecomingAModifySpriteRedrawsThePlainArea) {
  TPage* page = RandomPage(140, 140, 1);
  const int32_t s = CallInt("sprite_create", {I(page->id)});
  Call("sprite_move", {I(s), I(100), I(20)});
  FrameAt(6000);
  FrameAt(7000);
  TSpriteTarget* n = SpriteFindTarget(screen_);
  memset(n->cells, 0, static_cast<size_t>(n->columns) * n->rows);
  Call("sprite_rotate", {I(s), F(10.0f)});
  // The right edge of the plain image, beyond the square the rotation uses.
  EXPECT_NE(n->cells[3 * n->columns + 11], 0);
}

}  // namespace
