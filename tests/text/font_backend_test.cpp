// The font layer under the text engine: face resolution, GDI's size rules,
// the test font, vertical faces, and our antialiased glyphs next to
// FreeType's own render of the same face and size.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstring>

#include "files/registry.h"
#include "files/sjis.h"
#include "platform/codec.h"
#include "tests/text/text_fixture.h"
#include "text/glyph_render.h"

namespace {

LOGFONTA Font(const char* face, int height, int width, int escapement = 0) {
  LOGFONTA lf;
  memset(&lf, 0, sizeof lf);
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  SjisCopyCut(lf.lfFaceName, sizeof lf.lfFaceName, face);
  return lf;
}

struct TDc {
  HFONT font;
  HDC dc;
  std::vector<uint8_t> bits;
  int w, h;
  TDc(const LOGFONTA& lf, int width, int height) : w(width), h(height) {
    font = CreateFontIndirectA(&lf);
    dc = CreateCompatibleDC(nullptr);
    SelectFont(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0);
    bits.assign(static_cast<size_t>(w) * h, 255);
    SelectSurface8(dc, bits.data(), w, h, w);
  }
  ~TDc() {
    DeleteDC(dc);
    DeleteFont(font);
  }
  int Advance(const char* text) {
    SIZE s;
    EXPECT_TRUE(GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &s));
    return s.cx;
  }
};

// The ink box of an 8-bit picture (value below `ink`), and its centroid
// weighted by coverage.
struct TInk {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  double cx = 0, cy = 0;
};
TInk InkOf(const std::vector<uint8_t>& bits, int w, int h, bool zero_is_ink) {
  TInk ink;
  double sum = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int v = bits[static_cast<size_t>(y) * w + x];
      const int cover = zero_is_ink ? 255 - v : v;
      if (cover >= 128) {
        ink.x0 = std::min(ink.x0, x);
        ink.y0 = std::min(ink.y0, y);
        ink.x1 = std::max(ink.x1, x);
        ink.y1 = std::max(ink.y1, y);
      }
      ink.cx += cover * (x + 0.5);
      ink.cy += cover * (y + 0.5);
      sum += cover;
    }
  }
  if (sum > 0) {
    ink.cx /= sum;
    ink.cy /= sum;
  }
  return ink;
}

TEST_F(TextTest, GothicResolvesToAJapaneseFaceWithGdiAdvances) {
  LoadFontAliasesFromSettings();
  TDc d(Font("ＭＳ ゴシック", 80, 40), 8, 8);
  TFontFacts facts;
  ASSERT_TRUE(GetFontFacts(d.font, &facts));
  EXPECT_FALSE(facts.box);
  EXPECT_TRUE(FontHasGlyph(d.font, 0x3042)) << facts.family;
  EXPECT_EQ(facts.cellHeight, 80);
  EXPECT_EQ(d.Advance("A"), 40);
  EXPECT_EQ(d.Advance("あ"), 80);
  EXPECT_EQ(d.Advance("漢"), 80);
  EXPECT_EQ(d.Advance("、"), 80);
  EXPECT_EQ(d.Advance("A漢"), 120);
}

// Every alias of the default table, and one the settings add, reaches the
// family it names.
TEST_F(TextTest, AliasTableIsKeptInTheSettings) {
  struct Case {
    const char* face;
    const char* family;
  } cases[] = {
      {"ＭＳ ゴシック", "IPAGothic"}, {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ 明朝", "IPAMincho"},
      {"ＭＳ Ｐ明朝", "IPAPMincho"},  {"MS Gothic", "IPAGothic"},       {"@ＭＳ 明朝", "IPAMincho"},
      {"ms pgothic", "IPAPGothic"},
  };
  LoadFontAliasesFromSettings();
  for (const Case& c : cases) {
    LOGFONTA lf = Font(c.face, 40, 20);
    HFONT f = CreateFontIndirectA(&lf);
    TFontFacts facts;
    ASSERT_TRUE(GetFontFacts(f, &facts));
    EXPECT_EQ(facts.family, c.family) << c.face;
    DeleteFont(f);
  }
  ASSERT_EQ(ProgramRegWriteString("FontAliases", "ＨＧ明朝Ｅ=IPAMincho"), 0);
  LoadFontAliasesFromSettings();
  LOGFONTA lf = Font("ＨＧ明朝Ｅ", 40, 20);
  HFONT f = CreateFontIndirectA(&lf);
  TFontFacts facts;
  GetFontFacts(f, &facts);
  EXPECT_EQ(facts.family, "IPAMincho");
  DeleteFont(f);
}

// A face fontconfig answers with a Latin font is not taken for a Japanese
// name: the Japanese default serves.
TEST_F(TextTest, LatinMatchIsRefusedForAnUnknownFace) {
  LOGFONTA lf = Font("ＮｏＳｕｃｈ　フォント", 40, 20);
  HFONT f = CreateFontIndirectA(&lf);
  EXPECT_TRUE(FontHasGlyph(f, 0x3042));
  DeleteFont(f);
}

TEST_F(TextTest, Cp932MapsToUnicode) {
  const struct {
    uint32_t code, unicode;
  } cases[] = {{0x41, 0x41},       {0x5C, 0x5C},       {0xB1, 0xFF71}, {0x82A0, 0x3042},
               {0x8140, 0x3000},   {0x815B, 0x30FC},   {0x8141, 0x3001}, {0x889F, 0x4E9C},
               {0x8780, 0x301D},   {0xFFFF, 0}};
  for (const auto& c : cases) EXPECT_EQ(Cp932ToUnicode(c.code), c.unicode) << std::hex << c.code;
}

// GDI's size rules on the test font (1000 units, ascent 800, descent 200):
// a positive height is the cell, a negative one the em; the width makes the
// full-width space advance twice the width.
TEST_F(TextTest, BoxFontSizeRules) {
  struct Case {
    int height, width;
    int cell, ascent, half, full;
  } cases[] = {
      {80, 40, 80, 64, 40, 80}, {-50, 25, 50, 40, 25, 50}, {20, 0, 20, 16, 10, 20}, {21, 10, 21, 17, 10, 20},
  };
  for (const Case& c : cases) {
    TDc d(Font(kBoxFontFace, c.height, c.width), 8, 8);
    TFontFacts facts;
    GetFontFacts(d.font, &facts);
    EXPECT_TRUE(facts.box);
    EXPECT_EQ(facts.cellHeight, c.cell) << c.height;
    EXPECT_EQ(facts.ascent, c.ascent) << c.height;
    EXPECT_EQ(d.Advance("A"), c.half) << c.height;
    EXPECT_EQ(d.Advance("　"), c.full) << c.height;
  }
}

// Centre-top alignment: the pen at the reference minus half the advance, the
// cell's top at the reference; the box glyph's ink is columns [a/8, a - a/8)
// and rows [h/8, h - h/8) of its cell.
TEST_F(TextTest, BoxFontGlyphPlacement) {
  TDc d(Font(kBoxFontFace, 16, 8), 64, 32);
  SetTextAlign(d.dc, TA_CENTER | TA_TOP);
  TextOutA(d.dc, 30, 5, "あ", 2);
  for (int y = 0; y < d.h; ++y) {
    for (int x = 0; x < d.w; ++x) {
      const bool ink = x >= 22 + 2 && x < 22 + 14 && y >= 5 + 2 && y < 5 + 14;
      ASSERT_EQ(d.bits[static_cast<size_t>(y) * d.w + x], ink ? 0 : 255) << x << "," << y;
    }
  }
  // Spaces have no ink; left alignment starts the pen at the reference.
  std::fill(d.bits.begin(), d.bits.end(), 255);
  SetTextAlign(d.dc, TA_LEFT | TA_TOP);
  TextOutA(d.dc, 0, 0, "　 ", 3);
  for (uint8_t v : d.bits) ASSERT_EQ(v, 255);
  TextOutA(d.dc, 3, 0, "A", 1);
  EXPECT_EQ(d.bits[2 * d.w + 3 + 1], 0);  // advance 8: ink from column 1
  EXPECT_EQ(d.bits[2 * d.w + 3 + 0], 255);
  EXPECT_EQ(d.bits[2 * d.w + 3 + 7], 255);
}

// FreeType's normal (grey) render of the character at the size GDI's rules
// give a 20 x 10 font, its pen at (pen_x, baseline) in 1/64 pixels.
std::vector<uint8_t> FreeTypeRender(const std::string& file, const char* sjis, int w, int h, int pen_x64,
                                    int baseline64) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const double em = 20.0 * face->units_per_EM / (os2->usWinAscent + os2->usWinDescent);
  FT_Fixed space = 0;
  FT_Get_Advance(face, FT_Get_Char_Index(face, 0x3000), FT_LOAD_NO_SCALE, &space);
  const double em_x = 2.0 * 10 * face->units_per_EM / static_cast<double>(space);
  FT_Set_Char_Size(face, std::lround(em_x * 64), std::lround(em * 64), 72, 72);
  std::string utf8 = SjisToUtf8(sjis);
  uint32_t cp = 0;
  const unsigned char* u = reinterpret_cast<const unsigned char*>(utf8.data());
  if (u[0] < 0x80) {
    cp = u[0];
  } else {
    cp = ((u[0] & 0x0F) << 12) | ((u[1] & 0x3F) << 6) | (u[2] & 0x3F);
  }
  FT_Vector shift = {pen_x64, -baseline64};
  FT_Set_Transform(face, nullptr, &shift);
  EXPECT_EQ(FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL), 0);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h, 0);
  const FT_Bitmap& bm = face->glyph->bitmap;
  for (unsigned r = 0; r < bm.rows; ++r) {
    for (unsigned c = 0; c < bm.width; ++c) {
      const int x = face->glyph->bitmap_left + static_cast<int>(c);
      const int y = -face->glyph->bitmap_top + static_cast<int>(r);
      if (x >= 0 && y >= 0 && x < w && y < h) out[static_cast<size_t>(y) * w + x] = bm.buffer[r * bm.pitch + c];
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return out;
}

// Our antialiased glyph (rendered at four times the size, mono, and reduced)
// against FreeType's grey render at the output size: ink box and centroid
// within one pixel.
TEST_F(TextTest, AntialiasedGlyphMatchesFreeTypeRender) {
  LoadFontAliasesFromSettings();
  TTextState s = TextStateDefault();  // "ＭＳ ゴシック", 20 x 10
  LOGFONTA lf = Font(s.face, 80, 40);
  HFONT f = CreateFontIndirectA(&lf);
  TFontFacts big;
  GetFontFacts(f, &big);
  DeleteFont(f);
  ASSERT_FALSE(big.box);
  for (const char* ch : {"あ", "漢", "A", "、", "g"}) {
    TPage* page = PageCreate8(40, 24, 0);
    memset(page->pixels, 255, static_cast<size_t>(page->stride) * page->height);
    MeasureText(&s, ch, 1, nullptr, nullptr);
    RenderTextLine(0, 0, ch, &s, page);
    std::vector<uint8_t> ours(40 * 24);
    for (int y = 0; y < 24; ++y) memcpy(&ours[static_cast<size_t>(y) * 40], PageRow(page, y), 40);
    // Our pen sits a quarter pixel right of the glyph's column 0 and the
    // baseline a quarter pixel below the scaled ascent.
    const int baseline64 = big.ascent * 16 + 16;
    std::vector<uint8_t> ref = FreeTypeRender(big.file, ch, 40, 24, 16, baseline64);
    TInk a = InkOf(ours, 40, 24, true), b = InkOf(ref, 40, 24, false);
    ASSERT_GE(a.x1, 0) << ch;
    ASSERT_GE(b.x1, 0) << ch;
    EXPECT_LE(std::abs(a.x0 - b.x0), 1) << ch;
    EXPECT_LE(std::abs(a.x1 - b.x1), 1) << ch;
    EXPECT_LE(std::abs(a.y0 - b.y0), 1) << ch;
    EXPECT_LE(std::abs(a.y1 - b.y1), 1) << ch;
    EXPECT_LE(std::fabs(a.cx - b.cx), 1.0) << ch;
    EXPECT_LE(std::fabs(a.cy - b.cy), 1.0) << ch;
    PageFree(page, 1);
  }
}

// "@" faces in vertical writing: full-width characters stand upright in their
// vertical forms (ー becomes a vertical stroke; 、 moves to the top right of
// its cell), half-width ones are turned with the text.
TEST_F(TextTest, VerticalFaceDrawsVerticalForms) {
  LoadFontAliasesFromSettings();
  const int cell = 80;
  {
    TDc h(Font("ＭＳ ゴシック", cell, 40), 100, 100);
    SetTextAlign(h.dc, TA_LEFT | TA_TOP);
    TextOutA(h.dc, 0, 0, "ー", 2);
    TInk ink = InkOf(h.bits, 100, 100, true);
    EXPECT_GT(ink.x1 - ink.x0, 3 * (ink.y1 - ink.y0));  // horizontal stroke
  }
  {
    TDc v(Font("@ＭＳ ゴシック", cell, 40, -900), 100, 100);
    SetTextAlign(v.dc, TA_CENTER | TA_TOP);
    TextOutA(v.dc, 80, 40, "ー", 2);  // the cell spans x 0..80, y 0..80
    TInk ink = InkOf(v.bits, 100, 100, true);
    EXPECT_GT(ink.y1 - ink.y0, 3 * (ink.x1 - ink.x0));  // vertical stroke
  }
  {
    TDc v(Font("@ＭＳ ゴシック", cell, 40, -900), 100, 100);
    SetTextAlign(v.dc, TA_CENTER | TA_TOP);
    TextOutA(v.dc, 80, 40, "、", 2);
    TInk ink = InkOf(v.bits, 100, 100, true);
    EXPECT_GT(ink.cx, 40.0);  // right half
    EXPECT_LT(ink.cy, 40.0);  // upper half
  }
  {
    TDc v(Font("@ＭＳ ゴシック", cell, 40, -900), 100, 100);
    SetTextAlign(v.dc, TA_CENTER | TA_TOP);
    TextOutA(v.dc, 80, 40, "-", 1);
    TInk ink = InkOf(v.bits, 100, 100, true);
    EXPECT_GT(ink.y1 - ink.y0, 2 * (ink.x1 - ink.x0 + 1));  // the hyphen turned clockwise
  }
}

// A character the face lacks comes from another font.
TEST_F(TextTest, MissingGlyphFallsBackThroughFontconfig) {
  LOGFONTA lf = Font("DejaVu Sans", 40, 20);
  TDc d(lf, 64, 64);
  TFontFacts facts;
  GetFontFacts(d.font, &facts);
  if (facts.family != "DejaVu Sans") GTEST_SKIP() << "no DejaVu Sans here";
  EXPECT_FALSE(FontHasGlyph(d.font, 0x3042));
  SetTextAlign(d.dc, TA_LEFT | TA_TOP);
  TextOutA(d.dc, 0, 0, "あ", 2);
  EXPECT_GT(InkOf(d.bits, 64, 64, true).x1, 0);
}

TEST_F(TextTest, FontFileRegistration) {
  EXPECT_EQ(AddFontResourceA((dir_ + "/none.ttf").c_str()), 0);
  FILE* f = fopen((dir_ + "/bad.ttf").c_str(), "wb");
  fputs("not a font", f);
  fclose(f);
  EXPECT_EQ(AddFontResourceA((dir_ + "/bad.ttf").c_str()), 0);
  LoadFontAliasesFromSettings();
  LOGFONTA lf = Font("IPAGothic", 20, 10);
  HFONT font = CreateFontIndirectA(&lf);
  TFontFacts facts;
  GetFontFacts(font, &facts);
  DeleteFont(font);
  ASSERT_FALSE(facts.file.empty());
  EXPECT_EQ(AddFontResourceA(facts.file.c_str()), 1);
}

}  // namespace
