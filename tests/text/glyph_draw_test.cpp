// Glyph drawing on the test font, whose glyphs are exact rectangles: the
// 4 x 4 reduction, the unscaled copy, the measures, the edge styles and the
// text state's font rules. Expected values are worked out from the rules as
// they are written down (the filter's weights, the stamps' offsets), never
// taken from the engine's own tables.
#include <cstring>

#include "files/registry.h"
#include "tests/text/text_fixture.h"

namespace {

TPage* Blank8(int w, int h) {
  TPage* p = PageCreate8(w, h, 0);
  memset(p->pixels, 255, static_cast<size_t>(p->stride) * p->height);
  return p;
}

std::vector<int> Row(const TPage* p, int y, int w) {
  return std::vector<int>(PageRow(p, y), PageRow(p, y) + w);
}

std::vector<int> Repeat(std::initializer_list<std::pair<int, int>> runs) {
  std::vector<int> out;
  for (auto [value, count] : runs) out.insert(out.end(), count, value);
  return out;
}

// The test font's "あ" at size 20, width 10, rendered at 80 x 80 and
// reduced: its ink covers render columns 51..110 and rows 11..70, blocks
// start at column 40 and row 0. A block's centre samples weigh 2, the others
// 1, and the sum of background (255) samples over 20 gives the pixel: three
// background columns weigh 4 + 6 + 6 = 16 (204), one weighs 4 (51), and the
// corners 19 (242), 17 (216) and 7 (89).
TEST_F(TextTest, ReductionFilterVectorsSize20) {
  TTextState s = BoxState(20, 10);
  TPage* page = Blank8(20, 20);
  MeasureText(&s, "あ", 1, nullptr, nullptr);
  ASSERT_EQ(TextWidthTable()[0], 20);
  RenderTextLine(0, 0, "あ", &s, page);
  const std::vector<int> blank = Repeat({{255, 20}});
  const std::vector<int> top = Repeat({{255, 2}, {242, 1}, {204, 14}, {216, 1}, {255, 2}});
  const std::vector<int> body = Repeat({{255, 2}, {204, 1}, {0, 14}, {51, 1}, {255, 2}});
  const std::vector<int> bottom = Repeat({{255, 2}, {216, 1}, {51, 14}, {89, 1}, {255, 2}});
  for (int j = 0; j < 20; ++j) {
    const std::vector<int>& want = j < 2 || j > 17 ? blank : j == 2 ? top : j == 17 ? bottom : body;
    EXPECT_EQ(Row(page, j, 20), want) << "row " << j;
  }
}

// Size 10, width 5: ink on render columns 26..55 and rows 6..35, blocks from
// column 20: the edges fall on block boundaries at the right and bottom and
// halfway at the left and top (background weight 10: 127; corner 15: 191).
TEST_F(TextTest, ReductionFilterVectorsSize10) {
  TTextState s = BoxState(10, 5);
  TPage* page = Blank8(10, 10);
  MeasureText(&s, "あ", 1, nullptr, nullptr);
  ASSERT_EQ(TextWidthTable()[0], 10);
  RenderTextLine(0, 0, "あ", &s, page);
  const std::vector<int> blank = Repeat({{255, 10}});
  const std::vector<int> top = Repeat({{255, 1}, {191, 1}, {127, 7}, {255, 1}});
  const std::vector<int> body = Repeat({{255, 1}, {127, 1}, {0, 7}, {255, 1}});
  for (int j = 0; j < 10; ++j) {
    const std::vector<int>& want = j == 0 || j == 9 ? blank : j == 1 ? top : body;
    EXPECT_EQ(Row(page, j, 10), want) << "row " << j;
  }
}

// Text quality 0 copies the unscaled glyph: ink on columns and rows 2..17.
TEST_F(TextTest, QualityZeroCopiesTheUnscaledGlyph) {
  SetTextQuality(0);
  TTextState s = BoxState(20, 10);
  TPage* page = Blank8(20, 20);
  MeasureText(&s, "あ", 1, nullptr, nullptr);
  RenderTextLine(0, 0, "あ", &s, page);
  for (int j = 0; j < 20; ++j) {
    const bool inked = j >= 2 && j < 18;
    EXPECT_EQ(Row(page, j, 20), inked ? Repeat({{255, 2}, {0, 16}, {255, 2}}) : Repeat({{255, 20}})) << j;
  }
}

TEST_F(TextTest, QualityLevelsAndScale) {
  SetTextQuality(0);
  EXPECT_EQ(TextScale(), 1);
  SetTextQuality(1);
  EXPECT_EQ(TextScale(), 4);
  SetTextQuality(2);
  EXPECT_EQ(TextScale(), 4);  // not skipping
  SetTextQuality(1);
}

// Widths: a half-width character at scale 4 is one pixel narrower than a
// quarter of its extent rounded up; an odd size asks for a font 2 wider.
TEST_F(TextTest, MeasureRules) {
  struct Case {
    int quality, size, width;
    const char* text;
    int32_t want;
  } cases[] = {
      {1, 20, 10, "A", 9},   {1, 20, 10, "あ", 20}, {1, 20, 10, "Aあ", 29}, {0, 20, 10, "Aあ", 30},
      {1, 21, 10, "あ", 21}, {1, 21, 10, "A", 10},  {1, 20, 10, "", 0},
  };
  for (const Case& c : cases) {
    SetTextQuality(c.quality);
    TTextState s = BoxState(c.size, c.width);
    int32_t w = -1, h = -1;
    MeasureText(&s, c.text, 1, &w, &h);
    EXPECT_EQ(w, c.want) << c.text << " " << c.size;
    EXPECT_EQ(h, c.size);
  }
}

// The height mode asks for a character height of size x 4 x 96 / 100 (here
// an em of 76, ink from render row 10): the font is made again when only the
// mode changes.
TEST_F(TextTest, HeightModeMakesItsOwnFont) {
  TTextState s = BoxState(20, 10);
  TPage* a = Blank8(20, 20);
  TPage* b = Blank8(20, 20);
  MeasureText(&s, "あ", 1, nullptr, nullptr);
  RenderTextLine(0, 0, "あ", &s, a);
  s.heightMode = 1;
  RenderTextLine(0, 0, "あ", &s, b);
  EXPECT_EQ(PageRow(a, 2)[5], 204);
  EXPECT_EQ(PageRow(b, 2)[5], 127);  // rows 10 and 11 of the block are ink
}

// A line starting left of the page is drawn from its visible part on and
// neither reads nor fills the glyph cache.
TEST_F(TextTest, NegativeStartShiftsTheReadingWindow) {
  TTextState s = BoxState(20, 10);
  FontCacheSelect(kBoxFontFace, 20, 10);
  s.glyphCacheFlag = GlyphCacheMatches(&s);
  ASSERT_EQ(s.glyphCacheFlag, 1);
  TPage* page = Blank8(20, 20);
  MeasureText(&s, "あ", 1, nullptr, nullptr);
  RenderTextLine(-3, 0, "あ", &s, page);
  EXPECT_EQ(Row(page, 5, 17), Repeat({{0, 14}, {51, 1}, {255, 2}}));
  EXPECT_EQ(GlyphCacheHolds(0xA082), 0);
  RenderTextLine(0, 0, "あ", &s, page);
  EXPECT_EQ(GlyphCacheHolds(0xA082), 1);
}

// FontBold: each pixel takes the darkest of itself and its right, lower and
// lower-right neighbours, over the line less its last row and column.
TEST_F(TextTest, FontBoldThickensByOnePixel) {
  SetTextQuality(0);
  ASSERT_EQ(ProgramRegWriteInt("FontBold", 1), 0);
  TTextState s = BoxState(20, 10);
  TPage* page = Blank8(24, 24);
  MeasureText(&s, "あ", 1, nullptr, nullptr);
  RenderTextLine(0, 0, "あ", &s, page);
  ProgramRegWriteInt("FontBold", 0);
  for (int j = 0; j < 20; ++j) {
    const bool inked = j >= 1 && j < 18;
    EXPECT_EQ(Row(page, j, 20), inked ? Repeat({{255, 1}, {0, 17}, {255, 2}}) : Repeat({{255, 20}})) << j;
  }
}

// Mincho faces get extra strokes (at scale 4 three more, up and to the left;
// at scale 1 one more, to the right) unless FONTCACHESMART is set.
TEST_F(TextTest, ThickenedFacesGetExtraStrokes) {
  for (int quality : {0, 1}) {
    SetTextQuality(quality);
    std::vector<std::vector<uint8_t>> pages;
    for (int variant = 0; variant < 3; ++variant) {
      Keys(variant == 2 ? "FONTCACHESMART 1\n" : "");
      TTextState s = BoxState(20, 10);
      s.thickened = variant != 0;
      TPage* page = Blank8(24, 24);
      MeasureText(&s, "あ", 1, nullptr, nullptr);
      RenderTextLine(2, 2, "あ", &s, page);
      pages.push_back(PageBytes(page));
    }
    EXPECT_NE(pages[1], pages[0]) << quality;
    EXPECT_EQ(pages[2], pages[0]) << quality;
  }
  // At scale 1 the one extra stroke lies one pixel to the right.
  Keys("");
  SetTextQuality(0);
  TTextState s = BoxState(20, 10);
  s.thickened = 1;
  TPage* page = Blank8(24, 24);
  MeasureText(&s, "あ", 1, nullptr, nullptr);
  RenderTextLine(0, 0, "あ", &s, page);
  EXPECT_EQ(Row(page, 5, 20), Repeat({{255, 2}, {0, 17}, {255, 1}}));
}

// --- the edge styles ----------------------------------------------------------------

struct TStampWant {
  int dx, dy;
  uint32_t colour;
};

// The stamps of each style as the rules give them, with s = max(size / 9, 1)
// and m = max(size / 18, 1).
std::vector<TStampWant> WantedStamps(int style, int s, int m, uint32_t e, bool shadow, bool fuchidori) {
  const std::vector<TStampWant> outline = {{m, m, e},  {-m, m, e}, {m, -m, e}, {-m, -m, e},
                                           {m, 0, e},  {-m, 0, e}, {0, -m, e}, {0, m, e}};
  std::vector<TStampWant> out;
  auto add = [&out](const std::vector<TStampWant>& v) { out.insert(out.end(), v.begin(), v.end()); };
  switch (style) {
    case 0: out = {{s, m, e}}; break;
    case 1: out = outline; break;
    case 2:
    case 8:
      out = outline;
      add({{2 * m, 2 * m, e}, {2 * m, m, e}});
      break;
    case 3:
      out = {{2 * m, 2 * m, e | 0x808080}, {2 * m, m, e | 0x808080}};
      add(outline);
      break;
    case 4:
    case 5:
    case 6:
    case 7: {
      const uint32_t c = style <= 5 ? e | 0x505050 : e;
      const int x = style == 5 ? 2 * m + 1 : 2 * m;
      if (shadow) out = {{x, 2 * m, c}, {x, 2 * m, c}};
      if (fuchidori) add(outline);
      break;
    }
    default: break;
  }
  return out;
}

void Paint(std::vector<uint32_t>* img, int w, int h, int x0, int y0, int side, uint32_t colour) {
  for (int y = y0; y < y0 + side; ++y)
    for (int x = x0; x < x0 + side; ++x)
      if (x >= 0 && y >= 0 && x < w && y < h) (*img)[static_cast<size_t>(y) * w + x] = colour;
}

// Each style at sizes 10, 20 and 40 on the crisp unscaled glyph (a square
// of side size - 2 x (size / 8) at size / 8 from the cursor), with both
// player settings on and off: every pixel and the area reported.
TEST_F(TextTest, EdgeStylesStampAndGrow) {
  SetTextQuality(0);
  const int W = 96, H = 80, cx = 20, cy = 16;
  const uint32_t edge_colour = 0x123456, text_colour = 0xA0B0C0;
  for (int size : {10, 20, 40}) {
    const int s = std::max(size / 9, 1), m = std::max(size / 18, 1);
    for (int settings = 0; settings < 4; ++settings) {
      const bool shadow = settings & 1, fuchidori = settings & 2;
      ProgramRegWriteInt("FontShadow", shadow);
      ProgramRegWriteInt("Fuchidori", fuchidori);
      for (int style = -1; style <= 10; ++style) {
        TTextState st = BoxState(size, size / 2);
        st.textColour = static_cast<int32_t>(text_colour);
        st.edge = style < 0 ? -1 : static_cast<int32_t>((style << 24) | edge_colour);
        st.cursorX = cx;
        st.cursorY = cy;
        TPage* page = PageCreate32Clear(W, H, 0);
        TPageRect rect = {-1, -1, -1, -1};
        DrawTextString(&st, page, "あ", &rect, 1);
        std::vector<uint32_t> want(static_cast<size_t>(W) * H, 0);
        const int inset = size / 8, side = size - 2 * inset;
        for (const TStampWant& t : WantedStamps(style, s, m, edge_colour, shadow, fuchidori))
          Paint(&want, W, H, cx + inset + t.dx, cy + inset + t.dy, side, t.colour);
        Paint(&want, W, H, cx + inset, cy + inset, side, text_colour);
        for (int y = 0; y < H; ++y) {
          for (int x = 0; x < W; ++x) {
            const uint8_t* p = PageRow(page, y) + 4 * x;
            const uint32_t got = p[2] | p[1] << 8 | p[0] << 16;
            ASSERT_EQ(got, want[static_cast<size_t>(y) * W + x])
                << "style " << style << " size " << size << " settings " << settings << " at " << x << "," << y;
          }
        }
        const bool edged = style >= 0 && style <= 8;
        const int grow_w = !edged ? 0 : style <= 1 ? s + 1 : 2 * s + 1;
        const int grow_h = !edged ? 0 : style <= 1 ? m : 2 * m;
        EXPECT_EQ(rect.x, cx);
        EXPECT_EQ(rect.y, cy);
        EXPECT_EQ(rect.w, size + grow_w) << style << " " << size;
        EXPECT_EQ(rect.h, size + grow_h) << style << " " << size;
        PageFree(page, 1);
      }
    }
  }
  ProgramRegWriteInt("FontShadow", 1);
  ProgramRegWriteInt("Fuchidori", 1);
}

TEST_F(TextTest, EdgeValuesPickTheirStyles) {
  EXPECT_EQ(EdgeStyleOf(-1), nullptr);
  EXPECT_NE(EdgeStyleOf(0x01000000), nullptr);  // a black outline
  EXPECT_EQ(EdgeStyleOf(0x01000000)->count, 8);
  EXPECT_EQ(EdgeStyleOf(0x09FFFFFF), nullptr);
  EXPECT_EQ(EdgeStyleOf(0x7F000000), nullptr);
  // Bit 31 is not part of the style.
  EXPECT_EQ(EdgeStyleOf(static_cast<int32_t>(0x81000000u)), EdgeStyleOf(0x01000000));
}

// An empty text leaves the area alone; a null state is the template.
TEST_F(TextTest, DrawTextStringEdgeCases) {
  TPage* page = PageCreate32Clear(64, 32, 0);
  TPageRect rect = {7, 7, 7, 7};
  DrawTextString(nullptr, page, "", &rect, 1);
  EXPECT_EQ(rect.x, 7);
  EXPECT_EQ(rect.w, 7);
  DrawTextString(nullptr, page, "A", &rect, 1);
  EXPECT_EQ(rect.x, 0);
  EXPECT_EQ(rect.h, 20);
  EXPECT_GT(rect.w, 0);
  // The state's own page serves when none is given.
  TTextState s = BoxState(20, 10);
  s.page = page;
  s.cursorX = 30;
  DrawTextString(&s, nullptr, "あ", &rect, 1);
  EXPECT_EQ(PageRow(page, 10)[4 * 40 + 2], 0xFF);
}

// Vertical writing: the text runs down from the cursor, the column lies left
// of it, and the edge still grows the area right and down.
TEST_F(TextTest, VerticalWritingDrawsDownward) {
  Keys("TATEGAKI 1\n");
  SetTextQuality(0);
  TTextState s = BoxState(20, 10);
  SetTextStateFace(&s, "@OvraniBox");
  s.cursorX = 40;
  s.cursorY = 0;
  s.edge = 0x01000000;
  TPage* page = PageCreate32Clear(64, 64, 0);
  TPageRect rect;
  DrawTextString(&s, page, "あい", &rect, 1);
  EXPECT_EQ(rect.x, 20);
  EXPECT_EQ(rect.y, 0);
  EXPECT_EQ(rect.w, 20 + 3);
  EXPECT_EQ(rect.h, 40 + 1);
  // Both glyphs, one below the other, in the column x 20..39.
  EXPECT_EQ(PageRow(page, 10)[4 * 30], 0xFF);
  EXPECT_EQ(PageRow(page, 30)[4 * 30], 0xFF);
  EXPECT_EQ(PageRow(page, 10)[4 * 45], 0);
  // At scale 4 as well.
  SetTextQuality(1);
  TPage* other = PageCreate32Clear(64, 64, 0);
  DrawTextString(&s, other, "あい", &rect, 1);
  EXPECT_EQ(PageRow(other, 30)[4 * 30], 0xFF);
}

TEST_F(TextTest, TemplateAndFaces) {
  const TTextState& t = TextStateTemplate();
  EXPECT_STREQ(t.face, "ＭＳ ゴシック");
  EXPECT_EQ(t.size, 20);
  EXPECT_EQ(t.width, 10);
  EXPECT_EQ(t.linePitch, 25);
  EXPECT_EQ(t.textColour, 0xFFFFFF);
  EXPECT_EQ(t.edge, -1);
  EXPECT_EQ(t.speed, -1);
  EXPECT_EQ(t.windowWidth, 640);
  EXPECT_EQ(t.windowHeight, 480);
  TTextState s = TextStateDefault();
  SetTextStateFace(&s, "ＭＳ 明朝");
  EXPECT_EQ(s.thickened, 1);
  // A face is kept to 31 bytes, never ending in half a character.
  SetTextStateFace(&s, "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰ");
  EXPECT_EQ(strlen(s.face), 30u);
  SetTextStateFace(&s, "aＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰ");
  EXPECT_EQ(strlen(s.face), 31u);
}

}  // namespace
