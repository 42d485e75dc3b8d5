/*
 * Turns characters into antialiased 8-bit coverage. MakeGlyphFont ties a font described by
 * GlyphLogFont to a device context and a render page; DrawGlyphStrokes then draws black text
 * there, and the Reduce4x4 functions average its blocks into output pixels. A TGlyphFont must be
 * made before drawing and released afterwards.
 */
#include "text/glyph_render.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/registry.h"
#include "files/sjis.h"

namespace {

bool g_aliases_loaded = false;

}  // namespace

// The Windows faces games name and the families that stand in for them are
// kept in the settings ("face=family" pairs separated by "|").
void LoadFontAliasesFromSettings() {
  g_aliases_loaded = true;
  char text[kRegValueArea];
  RegTableString("FontAliases", text, sizeof text);
  std::vector<std::pair<std::string, std::string>> pairs;
  char* p = text;
  while (*p) {
    // The byte of "|" can also be the second byte of a Shift-JIS character, so a plain byte search
    // could split a name.
    char* bar = SjisStrChr(p, '|');
    if (bar) *bar = '\0';
    if (char* eq = SjisStrChr(p, '=')) {
      *eq = '\0';
      // Pairs with an empty side are dropped: "A=B||=C|D" yields only A with B.
      if (*p && eq[1]) pairs.emplace_back(p, eq + 1);
    }
    if (!bar) break;
    p = bar + 1;
  }
  SetFontAliases(pairs);
}

LOGFONTA GlyphLogFont(const char* face, int32_t lfHeight, int32_t lfWidth, int vertical, int heightMode) {
  LOGFONTA lf;
  memset(&lf, 0, sizeof lf);
  // The 64-bit product cannot overflow, and the division truncates toward zero: 96 gives -9216 /
  // 100 = -92.
  lf.lfHeight = heightMode ? static_cast<int32_t>((static_cast<int64_t>(lfHeight) * -96) / 100) : lfHeight;
  lf.lfWidth = lfWidth;
  lf.lfEscapement = vertical ? -900 : 0;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfQuality = NONANTIALIASED_QUALITY;
  SjisCopyCut(lf.lfFaceName, sizeof lf.lfFaceName, face);
  return lf;
}

bool MakeGlyphFont(TGlyphFont* f, const LOGFONTA& lf, int32_t pageWidth, int32_t pageHeight) {
  ReleaseGlyphFont(f);
  if (!g_aliases_loaded) LoadFontAliasesFromSettings();
  f->font = CreateFontIndirectA(&lf);
  f->dc = CreateCompatibleDC(nullptr);
  SelectFont(f->dc, f->font);
  SetTextAlign(f->dc, TA_CENTER | TA_TOP);
  SetBkMode(f->dc, TRANSPARENT);
  SetTextColor(f->dc, 0);
  if (pageWidth > 0 && pageHeight > 0 && pageWidth <= kPageMaxSide && pageHeight <= kPageMaxSide) {
    f->page = PageCreate8(pageWidth, pageHeight, 1);
  }
  if (f->page) {
    f->pageId = f->page->id;
    SelectSurface8(f->dc, f->page->pixels, f->page->width, f->page->height, f->page->stride);
  }
  // On false the font and device context still exist, so the caller still has to release them.
  return f->page != nullptr;
}

TPage* GlyphFontPage(const TGlyphFont& f) {
  // The pointer may outlive its page, so it is only compared, and counts while its id still leads
  // to it.
  return f.page && PageFromHandle(f.pageId) == f.page ? f.page : nullptr;
}

void ReleaseGlyphFont(TGlyphFont* f) {
  // The device context goes first: GDI objects should not be deleted while selected into one.
  if (f->dc) DeleteDC(f->dc);
  if (f->font) DeleteFont(f->font);
  if (TPage* page = GlyphFontPage(*f)) PageFree(page, 1);
  *f = TGlyphFont();
}

void DrawGlyphStrokes(const TGlyphFont& f, int32_t x, int32_t y, const char* ch, int bytes, bool strokes) {
  TextOutA(f.dc, x, y, ch, bytes);
  if (!strokes) return;
  TextOutA(f.dc, x - 2, y, ch, bytes);
  TextOutA(f.dc, x, y - 2, ch, bytes);
  TextOutA(f.dc, x - 2, y - 2, ch, bytes);
}

uint8_t Reduce4x4(const TPage* render, int32_t x, int32_t y) {
  static const int kWeight[4][4] = {{1, 1, 1, 1}, {1, 2, 2, 1}, {1, 2, 2, 1}, {1, 1, 1, 1}};
  // Reduce4x4Row makes the same range test for n = 1, so the two functions cannot call each other
  // endlessly.
  if (x >= 0 && y >= 0 && x + 4 <= render->width && y + 4 <= render->height) {
    uint8_t v;
    Reduce4x4Row(render, x, y, 1, &v);
    return v;
  }
  int sum = 0;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      const int32_t px = x + i, py = y + j;
      const bool inside = px >= 0 && py >= 0 && px < render->width && py < render->height;
      sum += kWeight[j][i] * (inside ? PageRow(render, py)[px] : 255);
    }
  }
  return static_cast<uint8_t>(sum / 20);
}

void Reduce4x4Row(const TPage* render, int32_t x, int32_t y, int32_t n, uint8_t* out) {
  if (n <= 0) return;
  if (x < 0 || y < 0 || int64_t{x} + 4 * int64_t{n} > render->width || y + 4 > render->height) {
    for (int32_t i = 0; i < n; ++i) out[i] = Reduce4x4(render, x + 4 * i, y);
    return;
  }
  const uint8_t* a = PageRow(render, y) + x;
  const uint8_t* b = a + render->stride;
  const uint8_t* c = b + render->stride;
  const uint8_t* d = c + render->stride;
  for (int32_t i = 0; i < n; ++i, a += 4, b += 4, c += 4, d += 4) {
    const int sum = a[0] + a[1] + a[2] + a[3] + b[0] + 2 * (b[1] + b[2]) + b[3] + c[0] + 2 * (c[1] + c[2]) + c[3] +
                    d[0] + d[1] + d[2] + d[3];
    // The weights add up to 20, so plain background stays 255; one black centre sample gives (5100
    // - 510) / 20 = 229.
    out[i] = static_cast<uint8_t>(sum / 20);
  }
}

uint32_t TextCharCode(const char* p, int* bytes) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  // A lead byte right before the NUL counts as a single byte, so stepping by *bytes never jumps
  // the terminator. The bytes 82 A0 give 0xA082.
  if (IsSjisLeadByte(u[0]) && u[1] != 0) {
    *bytes = 2;
    return u[0] | (static_cast<uint32_t>(u[1]) << 8);
  }
  *bytes = u[0] ? 1 : 0;
  return u[0];
}
