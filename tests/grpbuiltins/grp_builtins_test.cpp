// The graphics built-ins called as scripts call them. Expected pixels come
// from the formulas and cases as the built-ins' rules state them, worked
// out by hand; messages are the built-ins' own texts (Shift-JIS, as this
// program's literals are).
#include <cstring>

#include "graphics/grp_builtins.h"
#include "graphics/screen.h"
#include "platform/random.h"
#include "tests/grpbuiltins/grp_fixture.h"

namespace {

using Grp = GrpTest;

// Entry generators for Table: Ramp gives entry k the value k, Zero and Full give one value
// throughout. In the blending tests 0 stands for opaque and 255 for invisible.
int32_t Ramp(int k) { return k; }
int32_t Zero(int) { return 0; }
int32_t Full(int) { return 255; }

// --- argument counts and messages ------------------------------------------

TEST_F(Grp, SixArgumentsCopyToTheSamePlaceEightToTheGivenOne) {
  // The rectangle at (2, 3) sized 4 x 5 covers columns 2 to 5 and rows 3 to 7. The checks take its
  // two opposite corners and the pixels just left and right of its top row.
  TPage* src = GradientPage(16, 16);
  TPage* dst = PageCreate32Clear(16, 16, 0);
  Call("grp_copy", {P(src), I(2), I(3), I(4), I(5), P(dst)});
  EXPECT_EQ(PixelColour(dst, 2, 3), PixelColour(src, 2, 3));
  EXPECT_EQ(PixelColour(dst, 5, 7), PixelColour(src, 5, 7));
  EXPECT_EQ(PixelColour(dst, 6, 3), 0u);
  EXPECT_EQ(PixelColour(dst, 1, 3), 0u);
  // Without this clearing the last check, that (2, 3) stays black when a destination is given,
  // would see the pixel the first copy left there.
  memset(dst->pixels, 0, static_cast<size_t>(dst->stride) * dst->height);
  Call("grp_copy", {P(src), I(2), I(3), I(4), I(5), P(dst), I(10), I(0)});
  EXPECT_EQ(PixelColour(dst, 10, 0), PixelColour(src, 2, 3));
  // Offset (10, 0) replaces (2, 3), so source (5, 7) lands at (10 + 3, 0 + 4).
  EXPECT_EQ(PixelColour(dst, 13, 4), PixelColour(src, 5, 7));
  EXPECT_EQ(PixelColour(dst, 2, 3), 0u);
  EXPECT_TRUE(TakeErrors().empty());
}

// The two-page built-ins name the missing page, source first.
TEST_F(Grp, MissingPagesAreReportedWithTheBuiltinsOwnTexts) {
  // argc is the full argument count for that built-in. In each one listed here, the source page is
  // argument 0 and the destination argument 5.
  struct TCase {
    const char* name;
    int argc;
  };
  const TCase cases[] = {
      {"grp_copy", 8},    {"grp_swap", 8},    {"grp_extcopy", 9},     {"grp_mulcopy", 8},
      {"grp_revmulcopy", 8}, {"grp_modcopy", 10}, {"grp_modify_copy", 13}, {"grp_alfa_tabled_copy", 10},
      {"make_mosaic", 9},
  };
  TPage* page = PageCreate32Clear(8, 8, 0);
  for (const TCase& c : cases) {
    for (int missing = 0; missing < 2; ++missing) {
      // Everything but the pages is filled with 1, so the one bad page id is the only thing left
      // to complain about. 999999 is an id that no page here has.
      std::vector<TBiArg> args(c.argc, I(1));
      args[0] = missing == 0 ? I(999999) : P(page);
      args[5] = missing == 1 ? I(999999) : P(page);
      EXPECT_EQ(Call(c.name, args), 0) << c.name;
      // TakeErrors also empties the list. That is why exactly one message is expected on each
      // pass, however many passes came before.
      const std::vector<std::string> e = TakeErrors();
      ASSERT_EQ(e.size(), 1u) << c.name;
      EXPECT_EQ(e[0], std::string(c.name) + (missing == 0 ? " : 転送元ページが存在しません" : " : 転送先ページが存在しません"));
    }
  }
  // make_alfa_table and fuchidori_copy take their pages in other places.
  TPage* eight = PageCreate8Clear(8, 8, 0);
  // These five calls let their messages pile up, and the single comparison below checks both the
  // texts and their order.
  Call("make_alfa_table", {I(999999), P(eight), Table(256, Ramp)});
  Call("make_alfa_table", {P(eight), I(999999), Table(256, Ramp)});
  Call("fuchidori_copy", {I(999999), P(page), P(eight), I(0), I(0), Table(256, Zero)});
  Call("fuchidori_copy", {P(page), I(999999), P(eight), I(0), I(0), Table(256, Zero)});
  Call("fuchidori_copy", {P(page), P(page), I(999999), I(0), I(0), Table(256, Zero)});
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"make_alfa_table : 転送元ページが存在しません",
                                                     "make_alfa_table : 転送先ページが存在しません",
                                                     "fuchidori_copy : 転送元ページが存在しません",
                                                     "fuchidori_copy : 転送先ページが存在しません",
                                                     "fuchidori_copy : αテーブルページが存在しません"}));
  // The one-page built-ins.
  const char* const onePage[][2] = {
      {"grp_boxfill", "grp_boxfill : ページが存在しません"},
      {"grp_extboxfill", "grp_extboxfill : ページが存在しません"},
      {"grp_mulboxfill", "grp_mulboxfill : ページが存在しません"},
      {"grp_overlayboxfill", "grp_mulboxfill : ページが存在しません"},
      {"grp_reverse", "grp_reverse : ページが存在しません"},
      {"grp_sepia", "grp_sepia : ページが存在しません"},
      {"grp_point_get", "grp_point_get : ページが存在しません"},
      {"grp_point_set", "grp_point_set : ページが存在しません"},
      {"get_alfapage", "get_alfapage : 指定ページが存在しません"},
  };
  // One argument list of seven serves all the names, though get_alfapage is called with just a
  // page elsewhere. grp_overlayboxfill is listed with the grp_mulboxfill text because that is the
  // name it reports.
  for (const auto& c : onePage) {
    EXPECT_EQ(Call(c[0], {I(999999), I(0), I(0), I(1), I(1), I(0), I(0)}), 0) << c[0];
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{c[1]}) << c[0];
  }
}

// Twenty calls, each with one thing wrong, must leave twenty messages in call order. A call added
// here needs its text at the same position in the expected list.
TEST_F(Grp, DepthAndTableChecksAreReported) {
  TPage* p32 = PageCreate32Clear(8, 8, 0);
  TPage* p8 = PageCreate8Clear(8, 8, 0);
  TPage* p8a = PageCreate8Clear(8, 8, 0);
  // This gives the 8-bit source an alpha page of its own. The grp_extcopy call with it shows that
  // an 8-bit destination is refused even then.
  PageAttachAlpha(p8a, PageCreate8Clear(8, 8, 0), 1);
  const TBiArg r[] = {I(0), I(0), I(8), I(8)};
  // Uses the six-argument form, so the whole 8 x 8 area goes to the same place in the destination.
  auto Copy = [&](const char* name, TPage* s, TPage* d) {
    Call(name, {P(s), r[0], r[1], r[2], r[3], P(d)});
  };
  Copy("grp_swap", p32, p8);
  Copy("grp_swap", p8, p32);
  Copy("grp_extcopy", p32, p8);
  Copy("grp_extcopy", p8a, p8);
  Copy("grp_mulcopy", p32, p8);
  Copy("grp_revmulcopy", p8, p32);
  // The four calls fail in turn on a missing base page, a base page of 32 bits, an 8-bit
  // destination and a table one entry short of 256. The other arguments stay valid so that each
  // check is reached alone.
  Call("grp_alfa_tabled_copy", {P(p32), I(0), I(0), I(8), I(8), P(p32), I(0), I(0), I(999999), Table(256, Ramp)});
  Call("grp_alfa_tabled_copy", {P(p32), I(0), I(0), I(8), I(8), P(p32), I(0), I(0), P(p32), Table(256, Ramp)});
  Call("grp_alfa_tabled_copy", {P(p32), I(0), I(0), I(8), I(8), P(p8), I(0), I(0), P(p8), Table(256, Ramp)});
  Call("grp_alfa_tabled_copy", {P(p32), I(0), I(0), I(8), I(8), P(p32), I(0), I(0), P(p8), Table(255, Ramp)});
  Call("make_alfa_table", {P(p32), P(p8), Table(256, Ramp)});
  Call("make_alfa_table", {P(p8), P(p32), Table(256, Ramp)});
  // A plain number in place of the array is reported with the same text as an array that is too
  // short.
  Call("make_alfa_table", {P(p8), P(p8), I(5)});
  // The index page's depth, the destination's depth and the table's length are at fault in turn.
  Call("fuchidori_copy", {P(p32), P(p32), P(p32), I(0), I(0), Table(256, Zero)});
  Call("fuchidori_copy", {P(p32), P(p8), P(p8), I(0), I(0), Table(256, Zero)});
  Call("fuchidori_copy", {P(p32), P(p32), P(p8), I(0), I(0), Table(100, Zero)});
  Call("make_mosaic", {P(p8), I(0), I(0), I(8), I(8), P(p32), I(0), I(0), I(2)});
  Call("grp_mulboxfill", {P(p8), I(0), I(0), I(8), I(8), I(0)});
  // The overlay variant again reports under the name grp_mulboxfill, hence the two equal lines in
  // the expected list.
  Call("grp_overlayboxfill", {P(p8), I(0), I(0), I(8), I(8), I(0)});
  Call("grp_reverse", {P(p8), I(0), I(0), I(8), I(8)});
  EXPECT_EQ(TakeErrors(), (std::vector<std::string>{
                              "grp_swap : 32Bit->8Bitのコピーです",
                              "grp_swap : 8Bit->32Bitのコピーです",
                              "grp_extcopy : 転送先に8ビットは指定できません",
                              "grp_extcopy : 転送先に8ビットは指定できません",
                              "grp_mulcopy : 転送元、転送先共にに8ビットしか指定できません",
                              "grp_revmulcopy : 転送元、転送先共にに8ビットしか指定できません",
                              "grp_alfa_tabled_copy : αのベースページが存在しません",
                              "grp_alfa_tabled_copy : αのページが８ビットでは有りません",
                              "grp_alfa_tabled_copy : 24Bit->8Bitのコピーです",
                              "grp_alfa_tabled_copy : 配列の要素が不足しています。",
                              "make_alfa_table : 転送元αのページが８ビットでは有りません",
                              "make_alfa_table : 転送先αのページが８ビットでは有りません",
                              "make_alfa_table : 配列の要素が不足しています。",
                              "fuchidori_copy : αテーブルページが８ビットでは有りません",
                              "fuchidori_copy : 8bitには対応していません",
                              "fuchidori_copy : 配列の要素が不足しています。",
                              "make_mosaic : 8Bitには対応していません",
                              "grp_mulboxfill : 256色には対応していません。",
                              "grp_mulboxfill : 256色には対応していません。",
                              "grp_reverse : 256色には対応していません。",
                          }));
}

// --- copies ---------------------------------------------------------------------

TEST_F(Grp, CopiesBetweenDepthsTakeTheRedByteOrThePalette) {
  TPage* p32 = PageCreate32Clear(4, 4, 0);
  TPage* p8 = PageCreate8Clear(4, 4, 0);
  // The three colour bytes differ, so the 30 found in the 8-bit page can only be the red one; blue
  // would give 10 and green 20.
  SetPixel(p32, 1, 1, 10, 20, 30);
  Call("grp_copy", {P(p32), I(0), I(0), I(4), I(4), P(p8)});
  EXPECT_EQ(PageRow(p8, 1)[1], 30);
  // The grey ramp: index 77 is B = G = R = 77.
  PageRow(p8, 2)[3] = 77;
  Call("grp_copy", {P(p8), I(0), I(0), I(4), I(4), P(p32)});
  // 77 is 0x4D, repeated in all three colour bytes by the palette lookup.
  EXPECT_EQ(PixelColour(p32, 3, 2), 0x004D4D4Du);
}

TEST_F(Grp, CopiesTakeAlphaPagesAlongOnlyWhenBothHaveOne) {
  TPage* src = GradientPage(4, 4);
  TPage* dst = PageCreate32Clear(4, 4, 0);
  TPage* sa = PageCreate8Clear(4, 4, 0);
  TPage* da = PageCreate8Clear(4, 4, 0);
  // The alpha page is filled with 99 throughout and the destination's starts at 0, so each alpha
  // byte shows whether it was copied.
  memset(sa->pixels, 99, static_cast<size_t>(sa->stride) * 4);
  PageAttachAlpha(src, sa, 1);
  PageAttachAlpha(dst, da, 1);
  // The rectangle covers columns and rows 1 to 2. Alpha must follow the same limits as the
  // colours: (1, 1) becomes 99 while (0, 0) stays 0.
  Call("grp_copy", {P(src), I(1), I(1), I(2), I(2), P(dst)});
  EXPECT_EQ(PageRow(da, 1)[1], 99);
  EXPECT_EQ(PageRow(da, 0)[0], 0);
  // A rectangle wholly outside the source does nothing.
  Call("grp_copy", {P(src), I(40), I(40), I(2), I(2), P(dst), I(0), I(0)});
  EXPECT_EQ(PixelColour(dst, 0, 0), 0u);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Grp, SwapExchangesBothAreas) {
  TPage* a = GradientPage(4, 4);
  TPage* b = PageCreate32Clear(4, 4, 0);
  const uint32_t before = PixelColour(a, 1, 2);
  // A single pixel is exchanged between different positions, (1, 2) in a and (3, 3) in b. Its
  // colour is B 3, G 10, R 3, so it can't be mistaken for the black that comes back.
  Call("grp_swap", {P(a), I(1), I(2), I(1), I(1), P(b), I(3), I(3)});
  EXPECT_EQ(PixelColour(b, 3, 3), before);
  EXPECT_EQ(PixelColour(a, 1, 2), 0u);
}

TEST_F(Grp, ExtcopyAtLevel255LeavesTheDestinationAndAtLevel0Copies) {
  TPage* src = GradientPage(4, 4);
  TPage* dst = PageCreate32Clear(4, 4, 0);
  // A grey of 40 makes the destination differ from both black and the source, so an unwanted write
  // at level 255 would show.
  memset(dst->pixels, 40, static_cast<size_t>(dst->stride) * 4);
  const std::vector<uint8_t> kept = Pixels(dst);
  Call("grp_extcopy", {P(src), I(0), I(0), I(4), I(4), P(dst), I(0), I(0), I(255)});
  EXPECT_EQ(Pixels(dst), kept);
  // Position and level are both left out here: the copy goes to the same place and acts as level
  // 0, overwriting the grey.
  Call("grp_extcopy", {P(src), I(0), I(0), I(4), I(4), P(dst)});
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelColour(dst, x, 3), PixelColour(src, x, 3));
}

// The multiply formula adds 1 to the source value, so that 255 becomes a factor of 256 and leaves
// the destination exactly as it was.
TEST_F(Grp, EightBitMultiplyAndScreenCopies) {
  TPage* s = PageCreate8Clear(2, 1, 0);
  TPage* d = PageCreate8Clear(2, 1, 0);
  PageRow(s, 0)[0] = 127;
  PageRow(s, 0)[1] = 255;
  PageRow(d, 0)[0] = 200;
  PageRow(d, 0)[1] = 100;
  Call("grp_mulcopy", {P(s), I(0), I(0), I(2), I(1), P(d)});
  EXPECT_EQ(PageRow(d, 0)[0], 100);  // (128 x 200) >> 8
  EXPECT_EQ(PageRow(d, 0)[1], 100);  // (256 x 100) >> 8
  PageRow(d, 0)[0] = 100;
  // Here both values are inverted first: 255 - 100 = 155 and 256 - 127 = 129. The rectangle is one
  // pixel wide, so only the first pixel takes part.
  Call("grp_revmulcopy", {P(s), I(0), I(0), I(1), I(1), P(d)});
  EXPECT_EQ(PageRow(d, 0)[0], 177);  // 255 - ((155 x 129) >> 8) = 255 - 78
}

// The base page holds 0 everywhere, so entry 0 of the table alone decides the blend: Zero makes it
// opaque, Full invisible.
TEST_F(Grp, TabledCopyBlendsThroughTheRemappedBase) {
  TPage* src = GradientPage(4, 4);
  TPage* dst = PageCreate32Clear(4, 4, 0);
  TPage* base = PageCreate8Clear(2, 4, 0);  // narrower than the source
  // Opaque everywhere the base reaches: the source shows there and nowhere else.
  Call("grp_alfa_tabled_copy", {P(src), I(0), I(0), I(4), I(4), P(dst), I(0), I(0), P(base), Table(256, Zero)});
  EXPECT_EQ(PixelColour(dst, 1, 2), PixelColour(src, 1, 2));
  // Column 3 lies past the base page's width of 2. Pixels without a base value are left alone, not
  // treated as opaque.
  EXPECT_EQ(PixelColour(dst, 3, 2), 0u);
  // Invisible everywhere: nothing changes.
  memset(dst->pixels, 0, static_cast<size_t>(dst->stride) * 4);
  Call("grp_alfa_tabled_copy", {P(src), I(0), I(0), I(4), I(4), P(dst), I(0), I(0), P(base), Table(256, Full)});
  EXPECT_EQ(PixelColour(dst, 1, 2), 0u);
  // The source's own alpha page is back afterwards, and the work page gone.
  const int pages = PageCount();
  Call("grp_alfa_tabled_copy", {P(src), I(0), I(0), I(4), I(4), P(dst), I(0), I(0), P(base), Table(256, Zero)});
  // GradientPage attaches no alpha page, so null is the state to be restored. The unchanged page
  // count shows that no work page is left behind.
  EXPECT_EQ(src->alphaPage, nullptr);
  EXPECT_EQ(PageCount(), pages);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Grp, ModcopyStretchesAndModifyCopyTurns) {
  TPage* src = GradientPage(2, 2);
  TPage* dst = PageCreate32Clear(8, 8, 0);
  // Doubling 2 x 2 to 4 x 4 gives each source pixel a 2 x 2 square: (0, 0) covers up to (1, 1),
  // and (1, 1) covers (2, 2) to (3, 3).
  Call("grp_modcopy", {P(src), I(0), I(0), I(2), I(2), P(dst), I(0), I(0), I(4), I(4)});
  EXPECT_EQ(PixelColour(dst, 1, 1), PixelColour(src, 0, 0));
  EXPECT_EQ(PixelColour(dst, 3, 3), PixelColour(src, 1, 1));
  EXPECT_EQ(PixelColour(dst, 5, 5), 0u);
  // Unturned and unscaled, the picture lands centred in the rectangle; the
  // floats are read as floats.
  TPage* out = PageCreate32Clear(4, 4, 0);
  // The margin is (4 - 2) / 2 = 1 on each side, so source (0, 0) lands at (1, 1) and the outermost
  // pixels stay black.
  Call("grp_modify_copy", {P(src), I(0), I(0), I(2), I(2), P(out), I(0), I(0), I(4), I(4), F(0.0f), F(1.0f), F(1.0f)});
  EXPECT_EQ(PixelColour(out, 1, 1), PixelColour(src, 0, 0));
  EXPECT_EQ(PixelColour(out, 2, 2), PixelColour(src, 1, 1));
  EXPECT_EQ(PixelColour(out, 0, 0), 0u);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Grp, FuchidoriCopyRunsTheTableOverTheCommonSize) {
  TPage* src = GradientPage(4, 4);
  TPage* dst = PageCreate32Clear(8, 8, 0);
  // With 2 x 3 this page is smaller than the 4 x 4 source, so it sets the common size. From (1, 1)
  // that covers columns 1 to 2 and rows 1 to 3.
  TPage* index = PageCreate8Clear(2, 3, 0);  // index 0 everywhere
  // Operation 128 writes the entry's colour: 0x80RRGGBB.
  Call("fuchidori_copy", {P(src), P(dst), P(index), I(1), I(1), A(std::vector<int32_t>(256, static_cast<int32_t>(0x80112233u)))});
  // The table entry has red on top (R 0x11, G 0x22, B 0x33) while PixelColour puts blue on top, so
  // the bytes appear in reverse order.
  EXPECT_EQ(PixelColour(dst, 1, 1), 0x00332211u);
  EXPECT_EQ(PixelColour(dst, 2, 3), 0x00332211u);
  EXPECT_EQ(PixelColour(dst, 3, 1), 0u);  // beyond the index page's width
  EXPECT_EQ(PixelColour(dst, 1, 4), 0u);
}

// --- boxes ----------------------------------------------------------------------

TEST_F(Grp, BoxFillsAndTheirLevels) {
  TPage* p = PageCreate32Clear(4, 4, 0);
  // Starting at (-2, -2), a 4 x 4 box keeps only its part inside the page, columns and rows 0 to
  // 1. The size must shrink with the clipped corner; otherwise (2, 2) would be filled too.
  Call("grp_boxfill", {P(p), I(-2), I(-2), I(4), I(4), I(0x00102030)});
  EXPECT_EQ(PixelColour(p, 1, 1), 0x00102030u);
  EXPECT_EQ(PixelColour(p, 2, 2), 0u);
  const std::vector<uint8_t> kept = Pixels(p);
  Call("grp_extboxfill", {P(p), I(0), I(0), I(4), I(4), I(0x00FFFFFF), I(255)});
  EXPECT_EQ(Pixels(p), kept);
  // Pixel (3, 3) was not reached by the first fill and is still 0, which the formula below relies
  // on.
  Call("grp_extboxfill", {P(p), I(0), I(0), I(4), I(4), I(0x00ABCDEF), I(0)});
  EXPECT_EQ(PixelColour(p, 3, 3), 0x00ABCDEFu);  // (c x 257 + p x 1) >> 8 = c for p = 0
}

TEST_F(Grp, MultiplyOverlayAndReverseFormulas) {
  TPage* p = PageCreate32Clear(2, 1, 0);
  // The fourth byte is set to 9 so the check below can show that multiplying changes the three
  // colour bytes and nothing else.
  SetPixel(p, 0, 0, 50, 100, 200, 9);
  // Colour 0x000080FF: R factor 256, G 129, B 1.
  Call("grp_mulboxfill", {P(p), I(0), I(0), I(1), I(1), I(0x000080FF)});
  EXPECT_EQ(PixelColour(p, 0, 0), 0x000032C8u);  // B 0, G (129 x 100) >> 8 = 50, R 200
  EXPECT_EQ(PageRow(p, 0)[3], 9);
  SetPixel(p, 0, 0, 100, 200, 0);
  // c = 200 for B (p 100 < 128): floor(40000 / 255) = 156; c = 100 for G
  // (p 200): 2 x (300 - floor(20000 / 255)) - 255 = 189; R p 0 stays 0.
  Call("grp_overlayboxfill", {P(p), I(0), I(0), I(1), I(1), I(0x00C86400)});
  EXPECT_EQ(PixelColour(p, 0, 0), 0x009CBD00u);
  SetPixel(p, 1, 0, 1, 2, 3);
  Call("grp_reverse", {P(p), I(1), I(0), I(1), I(1)});
  // Each colour byte becomes 255 minus itself: 1, 2, 3 turn into 254, 253, 252.
  EXPECT_EQ(PixelColour(p, 1, 0), 0x00FEFDFCu);
}

TEST_F(Grp, SepiaMapsWhiteTo222AndBlackTo0) {
  TPage* p = PageCreate32Clear(2, 1, 0);
  SetPixel(p, 1, 0, 255, 255, 255);
  Call("grp_sepia", {P(p), I(0), I(0), I(2), I(1), I(0), I(0x00FFFFFF)});
  EXPECT_EQ(PixelColour(p, 0, 0), 0u);
  EXPECT_EQ(PixelColour(p, 1, 0), 0x00DEDEDEu);  // (255 x 1786) >> 11 = 222
  // Mixed at level 127 (g = 128) with the old white: (128 x 255 + 222 x 129) / 256 = 239.
  SetPixel(p, 1, 0, 255, 255, 255);
  Call("grp_sepia", {P(p), I(1), I(0), I(1), I(1), I(0), I(0x00FFFFFF), I(127)});
  EXPECT_EQ(PixelColour(p, 1, 0), 0x00EFEFEFu);
  // An 8-bit page tones its palette: entry 255 of the grey ramp becomes 222.
  TPage* p8 = PageCreate8Clear(2, 2, 0);
  Call("grp_sepia", {P(p8), I(0), I(0), I(1), I(1), I(0), I(0x00FFFFFF)});
  // Palette entries are four bytes long, so 4 * 255 is the first byte of the last entry. The
  // rectangle covers just one pixel, yet the tone shows in the page's palette.
  EXPECT_EQ(p8->palette[4 * 255], 222);
  EXPECT_EQ(p8->palette[4 * 255 + 2], 222);
}

// --- pixels ---------------------------------------------------------------------

TEST_F(Grp, PointGetAndSet) {
  TPage* p = PageCreate32Clear(4, 3, 0);
  SetPixel(p, 2, 1, 255, 0, 0);  // pure blue
  // The result has blue in the high byte and red in the low one, the same layout as PixelColour.
  EXPECT_EQ(Call("grp_point_get", {P(p), I(2), I(1)}), 0x00FF0000);
  // Column 4 is the first one past the width of 4. Colours leave the top byte 0, so -1 can't be
  // confused with one.
  EXPECT_EQ(Call("grp_point_get", {P(p), I(4), I(1)}), -1);
  EXPECT_EQ(Call("grp_point_get", {P(p), I(0), I(-1)}), -1);
  Call("grp_point_set", {P(p), I(3), I(2), I(0x00112233)});
  // Pixel 3 starts at byte 12 of the row; blue is its first byte and red its third.
  EXPECT_EQ(PageRow(p, 2)[12], 0x11);
  EXPECT_EQ(PageRow(p, 2)[14], 0x33);
  Call("grp_point_set", {P(p), I(4), I(2), I(0x00112233)});  // outside: nothing
  TPage* p8 = PageCreate8Clear(2, 2, 0);
  // On an 8-bit page the low byte of the colour is stored as the index. Reading goes through the
  // grey palette, so index 0x80 comes back as 0x808080.
  Call("grp_point_set", {P(p8), I(1), I(1), I(0x00000080)});
  EXPECT_EQ(Call("grp_point_get", {P(p8), I(1), I(1)}), 0x00808080);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Grp, AlphaTableRemapsOneEightBitPageIntoAnother) {
  TPage* s = PageCreate8Clear(2, 2, 0);
  TPage* d = PageCreate8Clear(3, 3, 0);
  PageRow(s, 1)[1] = 10;
  // Entry 10 is 1000 - 30 = 970, and entry 0 is 1000. A write outside the common 2 x 2 area would
  // therefore leave 255 at (2, 2), not 0.
  Call("make_alfa_table", {P(s), P(d), Table(256, [](int k) { return 1000 - 3 * k; })});
  EXPECT_EQ(PageRow(d, 1)[1], 255);  // 970 clamped
  EXPECT_EQ(PageRow(d, 2)[2], 0);    // outside the common area
  // The second run replaces the 255 of the first, with entry 10 now 10 - 20 = -10.
  Call("make_alfa_table", {P(s), P(d), Table(256, [](int k) { return k - 20; })});
  EXPECT_EQ(PageRow(d, 1)[1], 0);  // -10 clamped
}

TEST_F(Grp, AlphaPageOfAPage) {
  TPage* p = PageCreate32Clear(2, 2, 0);
  // A page without an alpha page gives 0, with no message; with one, the alpha page's own id comes
  // back.
  EXPECT_EQ(Call("get_alfapage", {P(p)}), 0);
  TPage* a = PageCreate8Clear(2, 2, 0);
  PageAttachAlpha(p, a, 1);
  EXPECT_EQ(Call("get_alfapage", {P(p)}), a->id);
}

// --- mosaic ---------------------------------------------------------------------

TEST_F(Grp, MosaicIsTheSameForTheSameSeed) {
  TPage* src = GradientPage(40, 30);
  TPage* a = PageCreate32Clear(40, 30, 0);
  TPage* b = PageCreate32Clear(40, 30, 0);
  // Both runs start from the same seed, since the draws would otherwise continue from where the
  // first left off. The sizes 33 and 25 are no multiples of 7, so cut blocks are covered as well.
  SRand(1234);
  Call("make_mosaic", {P(src), I(3), I(2), I(33), I(25), P(a), I(1), I(1), I(7)});
  SRand(1234);
  Call("make_mosaic", {P(src), I(3), I(2), I(33), I(25), P(b), I(1), I(1), I(7)});
  EXPECT_EQ(Pixels(a), Pixels(b));
  // Two untouched pages would also be equal; comparing with a blank page rules that out.
  EXPECT_NE(Pixels(a), Pixels(PageCreate32Clear(40, 30, 0)));
}

TEST_F(Grp, MosaicBlocksAverageThreeDrawnPixels) {
  TPage* src = GradientPage(8, 8);
  TPage* dst = PageCreate32Clear(8, 8, 0);
  // A 4 x 4 rectangle in blocks of 4: one block. The draws pick the row and
  // the column of each of three pixels, in that order.
  RandScript({0, 0, 1, 2, 5, 7});
  Call("make_mosaic", {P(src), I(0), I(0), I(4), I(4), P(dst), I(1), I(2), I(4)});
  // Picks (row, column) = (0, 0), (1, 2), (5 mod 4, 7 mod 4) = (1, 3): B 0, 6,
  // 9; G 0, 5, 5; R 0, 3, 4.
  const uint32_t want = uint32_t{15 / 3} << 16 | uint32_t{10 / 3} << 8 | 7 / 3;
  for (int y = 2; y < 6; ++y)
    for (int x = 1; x < 5; ++x) EXPECT_EQ(PixelColour(dst, x, y), want) << x << "," << y;
  EXPECT_EQ(PixelColour(dst, 0, 2), 0u);
  EXPECT_EQ(PixelColour(dst, 5, 2), 0u);
  EXPECT_EQ(PixelColour(dst, 1, 6), 0u);
}

// The grid is centred on the rectangle: with blocks larger than it, the
// grid line runs through its middle and each quarter is one cut block.
TEST_F(Grp, MosaicBlocksLargerThanTheRectangleAreCutAtItsMiddle) {
  TPage* src = GradientPage(8, 8);
  TPage* dst = PageCreate32Clear(8, 8, 0);
  SRand(7);
  Call("make_mosaic", {P(src), I(0), I(0), I(6), I(5), P(dst), I(1), I(2), I(10)});
  // Columns [1, 4) and [4, 7) (6 mod 10 = 6, half of it 3), rows [2, 4) and [4, 7).
  for (const int bx : {1, 4})
    for (const int by : {2, 4}) {
      // Half of 5 is 2 in whole numbers, so the upper blocks have 2 rows and the lower ones 3.
      const int bh = by == 2 ? 2 : 3;
      for (int y = by; y < by + bh; ++y)
        for (int x = bx; x < bx + 3; ++x) EXPECT_EQ(PixelColour(dst, x, y), PixelColour(dst, bx, by)) << x << "," << y;
    }
}

TEST_F(Grp, MosaicWithABlockSizeBelowOneUsesOne) {
  TPage* src = GradientPage(6, 5);
  TPage* dst = PageCreate32Clear(6, 5, 0);
  // In a block of one pixel all three draws pick that pixel, and the average of three equal values
  // is the value itself. The result is therefore an exact copy whatever the random state.
  for (int size : {0, -3}) {
    // Clears the copy made for size 0, so that the run with -3 has to draw the picture again.
    memset(dst->pixels, 0, static_cast<size_t>(dst->stride) * dst->height);
    Call("make_mosaic", {P(src), I(0), I(0), I(6), I(5), P(dst), I(0), I(0), I(size)});
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelColour(dst, x, y), PixelColour(src, x, y));
  }
  EXPECT_TRUE(TakeErrors().empty());
}

// --- the view -------------------------------------------------------------------

TEST_F(Grp, ZoomFactorsBecomeEvenThousandths) {
  struct TCase {
    float factor;
    int32_t e;
  };
  // Factors are turned into thousandths and lowered to an even number: 1.001 gives 1001 and then
  // 1000, 0.999 gives 999 and then 998.
  for (const TCase& c : {TCase{1.0005f, 1000}, TCase{1.001f, 1000}, TCase{2.0f, 2000}, TCase{1.5f, 1500},
                         TCase{0.999f, 998}}) {
    EXPECT_EQ(ZoomView(c.factor, 320, 240).e, c.e) << c.factor;
  }
  // 1.001 ends up as 1000 thousandths, which is a scale of exactly 1, and no scaled page is set up
  // for it.
  Call("grp_zoom", {F(1.001f)});
  EXPECT_EQ(ScreenGetGeometry().scaleX, 1.0);
  EXPECT_FALSE(ScreenGetGeometry().hasScaledPage);
}

TEST_F(Grp, ViewRectIsRememberedAndFitsThePage) {
  // The size comes first and the position second, while the checks below read the remembered
  // rectangle position first.
  Call("change_view_rect", {I(128), I(96), I(10), I(20)});
  const TViewRect v = GraphicsViewRect();
  EXPECT_EQ(v.x, 10);
  EXPECT_EQ(v.y, 20);
  EXPECT_EQ(v.w, 128);
  EXPECT_EQ(v.h, 96);
  const TScreenGeometry g = ScreenGetGeometry();
  EXPECT_EQ(g.presentW, 128);
  EXPECT_EQ(g.presentH, 96);
  EXPECT_EQ(g.scaleX, 2.0);
  EXPECT_EQ(g.scaleY, 2.0);
  EXPECT_EQ(g.centreX, 10);
  EXPECT_EQ(g.centreY, 20);
  // change_screen_size uses the remembered rectangle with its zooms.
  Call("change_screen_size", {I(kW), I(kH), I(500), I(1500)});
  EXPECT_EQ(ScreenGetGeometry().scaleX, 0.5);
  EXPECT_EQ(ScreenGetGeometry().scaleY, 1.5);
  Call("grp_front_offset", {I(3), I(-4)});
  EXPECT_EQ(ScreenGetGeometry().scrollX, 3);
  EXPECT_EQ(ScreenGetGeometry().scrollY, -4);
  ScreenScrollReset();
  EXPECT_EQ(ScreenGetGeometry().scrollY, 0);
}

TEST_F(Grp, FullScreenSizesWithoutDisplayModesAreTheGameSize) {
  // Both built-ins take the full size and return their own axis of it, so 800 and 600 also show
  // that the two aren't mixed up.
  EXPECT_EQ(Call("fullscreen_len_x", {I(800), I(600)}), 800);
  EXPECT_EQ(Call("fullscreen_len_y", {I(800), I(600)}), 600);
}

}  // namespace
