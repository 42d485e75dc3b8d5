// Fonts in GDI's vocabulary, over FreeType, fontconfig and HarfBuzz: logical
// fonts (LOGFONTA), memory device contexts with an 8-bit surface selected,
// text output and measurement in Shift-JIS, and font files registered for
// this process. Engine code never sees a FreeType, fontconfig or HarfBuzz
// type.
//
// GDI's size rules carry over exactly:
// - a positive lfHeight is the cell height: em = height x units per em /
//   (winAscent + winDescent); a negative lfHeight is the em itself; 0 asks
//   for a cell of 16 pixels;
// - lfWidth sets the horizontal scale so that the full-width space U+3000
//   advances exactly 2 x lfWidth (the average-width field differs too much
//   between fonts to serve); 0 keeps the face's own proportions;
// - every quality renders FreeType's mono target (GDI's non-antialiased
//   quality, the only one the engine asks for): each pixel is ink or not;
// - TA_CENTER | TA_TOP puts the pen at the reference minus half the string's
//   advance and the baseline at the reference plus the ascent share of the
//   cell (cell height x winAscent / (winAscent + winDescent)).
// An escapement of -900 (or 2700) turns the text 90 degrees clockwise: it runs
// downward and the cell's top faces right. A face whose name starts with "@"
// is the vertical form of the face: with that escapement its full-width
// characters stand upright in their vertical forms (HarfBuzz's 'vert'
// substitution) and its half-width ones are turned like the text.
//
// Characters go from code page 932 to Unicode through a table built once;
// a character the face lacks is taken from another font that fontconfig
// finds for it. Face names resolve through the alias table (SetFontAliases)
// and fontconfig; a match is accepted only when it carries the requested
// family or covers U+3042 (fontconfig alone answers a Latin face for a
// Japanese name), else the default Japanese face serves.
//
// The face kBoxFontFace is a deterministic font for tests, drawn without
// FreeType: units per em 1000, winAscent 800, winDescent 200; single-byte
// characters advance 500 units, two-byte ones 1000; a glyph of advance a
// pixels in a cell of height h is ink on columns [a / 8, a - a / 8) and rows
// [h / 8, h - h / 8) of its cell, except the spaces 0x20 and 0x8140, which
// have none.
//
// Window thread only.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32.h"

constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  int32_t lfHeight;
  int32_t lfWidth;
  int32_t lfEscapement;
  int32_t lfOrientation;
  int32_t lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];  // Shift-JIS
};

struct SIZE {
  int32_t cx;
  int32_t cy;
};

typedef uint32_t COLORREF;  // 0x00BBGGRR

constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr int32_t FW_NORMAL = 400;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// The test font (see above).
constexpr const char* kBoxFontFace = "OvraniBox";

struct PlatformFont;
typedef PlatformFont* HFONT;
struct PlatformDc;
typedef PlatformDc* HDC;

// A font for the description, or null when lf is null. A face that cannot be
// found falls back as described above, so a font is always made.
HFONT CreateFontIndirectA(const LOGFONTA* lf);
// Frees the font; a device context that still has it selected draws nothing.
BOOL DeleteFont(HFONT font);

// A memory device context: no font and no surface, TA_LEFT | TA_TOP,
// opaque background, black text. The argument is ignored (as GDI's null).
HDC CreateCompatibleDC(HDC like);
BOOL DeleteDC(HDC dc);
// Selects the font; answers the one selected before.
HFONT SelectFont(HDC dc, HFONT font);
// Selects an 8-bit surface (a page's pixels, rows top first) to draw into;
// null bits deselect it. The text colour's red byte is the value written for
// ink (on a grey palette that is its level).
void SelectSurface8(HDC dc, uint8_t* bits, int32_t width, int32_t height, int32_t stride);
// Each answers the value set before.
UINT SetTextAlign(HDC dc, UINT align);
int SetBkMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF colour);

// Draws `count` bytes of Shift-JIS text at the reference point with the
// selected font, alignment and colour; only ink pixels are written (an
// opaque background is not painted either: the engine draws only
// transparently). Pixels outside the surface are skipped.
BOOL TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int32_t count);
// cx: the sum of the characters' advances; cy: the cell height.
BOOL GetTextExtentPoint32A(HDC dc, const char* text, int32_t count, SIZE* size);

// Registers a font file (an OS path, UTF-8) for this process only; later
// fonts find its families. The number of faces added, 0 when the file is not
// a font.
int AddFontResourceA(const char* os_path);

// The alias table: Windows face names (compared without case in ASCII and
// full-width Latin letters, a leading "@" ignored) and the families that
// stand in for them, both Shift-JIS. Replaces the table; fonts made before keep
// their faces.
void SetFontAliases(const std::vector<std::pair<std::string, std::string>>& face_to_family);

// What a font resolved to, for tests and diagnostics.
struct TFontFacts {
  std::string family;  // UTF-8; kBoxFontFace for the test font
  std::string file;    // empty for the test font
  bool box = false;
  bool vertical = false;   // "@" face
  int32_t cellHeight = 0;  // pixels
  int32_t ascent = 0;      // pixels, baseline below the cell top
  double emY = 0;          // em in pixels, vertical and horizontal
  double emX = 0;
};
bool GetFontFacts(HFONT font, TFontFacts* facts);
// Whether the font (its own face, without fallback) has a glyph for the
// Unicode character.
bool FontHasGlyph(HFONT font, uint32_t codepoint);
// The Unicode character of a Shift-JIS code (lead x 256 + trail, or the byte
// for a single-byte character); 0 when code page 932 has none.
uint32_t Cp932ToUnicode(uint32_t code);

// --- the installed font families -------------------------------------------------
// One family as the enumeration hands it on: the logical font (face name,
// character set, pitch), the full name, and the kind of font.
struct ENUMLOGFONTA {
  LOGFONTA elfLogFont;
  char elfFullName[64];  // Shift-JIS
  char elfStyle[32];
};
struct TEXTMETRICA {
  int32_t tmHeight;
  int32_t tmAscent;
  int32_t tmDescent;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
typedef int (*FONTENUMPROCA)(const ENUMLOGFONTA* font, const TEXTMETRICA* metric, DWORD font_type, LPARAM lp);
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE ANSI_CHARSET = 0;

// Calls `proc` once per installed family (and per font file this process
// registered), sorted by name, until it answers 0; the last answer. `family`
// non-null lists only that family. The names come from fontconfig: the
// family's Japanese name where it has one, else its first; a name that has
// no Shift-JIS form or does not fit the full name is left out. The
// character set is SHIFTJIS_CHARSET for a face that covers Japanese, else
// ANSI_CHARSET; the pitch is FIXED_PITCH for a face whose characters all
// advance by one or two cells (monospaced or dual width, as Japanese
// "gothic" faces are), else VARIABLE_PITCH; a face that is not an outline
// font is a RASTER_FONTTYPE. The device context is not used.
int EnumFontFamiliesA(HDC dc, const char* family, FONTENUMPROCA proc, LPARAM lp);

// Tests: the families the enumeration lists instead of the installed ones
// (in this order, not sorted); an empty list goes back to the installed ones.
struct TFontFamilyEntry {
  std::string name;  // Shift-JIS
  BYTE charset = SHIFTJIS_CHARSET;
  BYTE pitch = FIXED_PITCH;
  bool raster = false;
};
void SetFontFamiliesForTest(const std::vector<TFontFamilyEntry>& families);
