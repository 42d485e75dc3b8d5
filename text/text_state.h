// The text state and glyph drawing: every text of the program (the message
// window, free text output) is drawn by DrawTextString from a TTextState.
// Glyphs are rendered into an 8-bit coverage page (0 ink, 255 background),
// either at the target size or at four times the size and reduced by a fixed
// 4 x 4 filter (antialiasing), or copied from the glyph cache; the coverage
// page then serves as the mask that fills the target page with the edge
// colour at offsets (shadow, outline) and the text colour on top.
//
// Text is Shift-JIS; a character's code is its byte, or its two bytes read
// as a little-endian 16-bit value (first byte low). Window thread only.
#pragma once
#include <cstdint>

#include "graphics/page.h"

constexpr int kTextFaceSize = 32;         // a face with its terminator
constexpr int kTextWidthTableSize = 1024;  // characters of one measured string

struct TTextState {
  char face[kTextFaceSize];  // a leading "@" selects the vertical face
  int32_t heightMode;  // nonzero: the size is the character height
  int32_t thickened;   // the face contains "明朝": drawn with extra strokes
  int32_t size;        // glyph cell height in pixels
  int32_t width;       // character width asked of the font (half-width)
  int32_t linePitch;
  int32_t textColour;  // 0x00BBGGRR
  int32_t edge;        // colour in bits 0-23, style in bits 24-30; -1 none
  int32_t noWait;      // the message engine shows text without waiting
  int32_t speed;       // set by the inline speed command; -1 none
  TPage* page;         // output page
  int32_t pageId;      // its handle when set by SetTextStatePage (0: trusted as is)
  int32_t cursorX;
  int32_t cursorY;
  int32_t windowLeft;
  int32_t windowTop;
  int32_t windowWidth;
  int32_t windowHeight;
  int32_t hangingIndent;   // indent of continuation lines inside a quotation
  int32_t baselineOffset;  // y offset of glyphs in the render page; stays 0
  int32_t glyphCacheFlag;  // the current glyph cache fits this state
  TTextState* next;        // link of a thread's fontout stack
};

// Cursor and window values come from scripts and saved logs and may be any
// int: positions made from them wrap as 32-bit ints (the engine's own
// arithmetic), never overflow. Compare such sums in 64 bits.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The default template: "ＭＳ ゴシック", size 20, width 10, pitch 25, white
// text, no edge, speed -1, window 0, 0, 640, 480. Used for a null state.
TTextState& TextStateTemplate();
// A copy of the template (what the fontout stack and the message window
// start from).
TTextState TextStateDefault();

// The face as a state holds it: at most 31 bytes, cut on a character
// boundary; thickened follows from it.
void SetTextStateFace(TTextState* state, const char* face);
// 1 when the face contains "明朝".
int IsThickenedFace(const char* face);
// The output page and its handle: scripts may free a page the message window
// or a fontout state still names, so the page is looked up again by its
// handle before each use.
void SetTextStatePage(TTextState* state, TPage* page);
// The state's page while it lives, else null. A page set without a handle
// (pageId 0) is taken as it is.
TPage* TextStatePage(const TTextState* state);

// Text quality: 0 renders at scale 1; 1 at scale 4 (antialiased); 2 at scale
// 1 while skipping and at scale 4 otherwise. Default 1.
void SetTextQuality(int quality);
int GetTextQuality();
// 1 or 4 by the quality and IsSkipping.
int TextScale();

// Makes the render font fit the state at scale 1 or 4; answers the state's
// glyph-cache flag.
int SelectGlyphFont(const TTextState* state, int scale);
// Out: width = the sum of the character widths, height = size. With keep
// widths set the widths go to the width table for the renderers.
void MeasureText(const TTextState* state, const char* text, int keepWidths, int32_t* outWidth, int32_t* outHeight);
// Render the characters into an 8-bit page at (x, y), 0 = ink, each
// advancing by its width from the width table.
void RenderTextLine(int32_t x, int32_t y, const char* text, const TTextState* state, TPage* page);
void RenderTextLineVertical(int32_t x, int32_t y, const char* text, const TTextState* state, TPage* page);
// The text work page of that size (re-made when the size changes), filled
// with 255.
TPage* PrepareTextWorkPage(int32_t width, int32_t height);
// Draws the text at the state's cursor into the page (null: the state's
// page); out rect receives the area drawn, edge included (untouched for an
// empty text). A null state means the template. Answers the advance (the
// measured width of the text). Only 32-bit pages take text: on any other
// page (8-bit levels or palette indices) nothing is written or marked,
// though the area and the advance are still answered.
int32_t DrawTextString(const TTextState* state, TPage* page, const char* text, TPageRect* outRect, int keepWidths);

// The per-character width table (output pixels): MeasureText with keep
// widths and the line layout write it, the renderers read it.
int32_t* TextWidthTable();
// The width of one character as the layout and the measure take it: the
// cached width when the cache fits and holds it, else the font's advance
// (at scale 4: (cx + 3) / 4).
int32_t TextCharWidth(const TTextState* state, const char* ch, int bytes, int scale);

// The engine reset frees the work page; the render font stays.
void FreeTextWorkPage();
// Releases the render font, its page and the work page (tests; exit).
void ReleaseTextFonts();

// The edge styles, as data: each stamp is a clipped copy of the rendered
// string to an offset, filled through it in a colour. An offset is
// xs x s + xm x m + x1 across and ym x m down, with s = max(size / 9, 1) and
// m = max(size / 18, 1).
enum class TEdgeColour : uint8_t { Edge, EdgeOr808080, EdgeOr505050 };
enum class TEdgeWhen : uint8_t { Always, FontShadow, Fuchidori };
struct TEdgeStamp {
  int8_t xs, xm, x1, ym;
  TEdgeColour colour;
  TEdgeWhen when;
};
struct TEdgeStyle {
  const TEdgeStamp* stamps;
  int count;
  int8_t growWidthS;   // out width += growWidthS x s + 1
  int8_t growHeightM;  // out height += growHeightM x m
};
// The style of an edge value ((edge >> 24) & 0x7F); null for no edge.
const TEdgeStyle* EdgeStyleOf(int32_t edge);
