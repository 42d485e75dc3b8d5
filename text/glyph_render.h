// What the glyph drawing and the glyph-cache builder share, so that a glyph
// taken from a cache is the glyph the renderer would draw: the logical font,
// the strokes of one character and the 4 x 4 reduction.
#pragma once
#include <cstdint>

#include "graphics/page.h"
#include "platform/font.h"

// The logical font of a glyph font: face, cell height and width at the
// render scale, escapement -900 in vertical writing, weight 400, Shift-JIS,
// non-antialiased, GDI's defaults otherwise. With the height mode set the
// font is asked for a height of lfHeight x -96 / 100 (the character height).
LOGFONTA GlyphLogFont(const char* face, int32_t lfHeight, int32_t lfWidth, int vertical, int heightMode);

// Reads the alias table of the Windows face names from the settings and
// hands it to the font layer (done before the first glyph font is made).
void LoadFontAliasesFromSettings();

// A font, its device context (centred, transparent, black) and its 8-bit
// render page; a page side beyond what a page may have leaves it without a
// page (nothing is drawn).
struct TGlyphFont {
  HFONT font = nullptr;
  HDC dc = nullptr;
  TPage* page = nullptr;
  int32_t pageId = 0;
};
bool MakeGlyphFont(TGlyphFont* f, const LOGFONTA& lf, int32_t pageWidth, int32_t pageHeight);
void ReleaseGlyphFont(TGlyphFont* f);
// The render page while it lives (engine code may free every page).
TPage* GlyphFontPage(const TGlyphFont& f);

// Draws one character (bytes bytes at ch) centred at (x, y) into the render
// page; with `strokes` three more times at (-2, 0), (0, -2) and (-2, -2)
// from there, which thickens the thin strokes of Mincho faces.
void DrawGlyphStrokes(const TGlyphFont& f, int32_t x, int32_t y, const char* ch, int bytes, bool strokes);

// One output pixel of the antialiased glyph: the 4 x 4 block of the render
// page whose top-left is (x, y), the four centre samples counted twice, the
// sum divided by 20. Samples outside the page count as background (255).
uint8_t Reduce4x4(const TPage* render, int32_t x, int32_t y);
// n such pixels, from the blocks at (x, y), (x + 4, y), ...
void Reduce4x4Row(const TPage* render, int32_t x, int32_t y, int32_t n, uint8_t* out);

// The character code of the text at p (1 or 2 bytes, into *bytes): the byte,
// or the two bytes as a little-endian 16-bit value.
uint32_t TextCharCode(const char* p, int* bytes);
