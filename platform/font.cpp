/*
 * Turns Shift-JIS text into ink on an 8-bit surface through GDI-style calls, using fontconfig to
 * find a font file, FreeType to size and render it, and HarfBuzz to pick vertical forms. Creating
 * a font resolves its face name to an opened face and makes that face slot 0; when nothing usable
 * turns up, plain boxes are drawn instead. Measuring and drawing split the bytes into codes the
 * same way and share per-font glyph and advance tables that fill on first use, adding slots for
 * fallback faces. Text draws only after a font and a surface have been selected into the device
 * context. Opened faces, name resolutions and live contexts sit in process-wide containers without
 * locks, so all calls belong on one thread.
 */
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/codec.h"
#include "platform/paths.h"

namespace {

constexpr uint32_t kHiragana_A = 0x3042;  // the test of a Japanese face
constexpr int kCodeCount = 65536;         // Shift-JIS codes, lead x 256 + trail

// The gap 0xA0 to 0xDF between the two ranges holds the single-byte half-width katakana, so those
// bytes must not swallow the byte after them.
bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// --- code page 932 -> Unicode, built once --------------------------------------

uint32_t DecodeUtf8One(const std::string& s) {
  // Zero stands for "no mapping" throughout the table, so an empty conversion result and a real
  // absence look the same to callers.
  if (s.empty()) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  uint32_t cp;
  size_t n;
  if (p[0] < 0x80) {
    cp = p[0];
    n = 1;
  } else if ((p[0] & 0xE0) == 0xC0) {
    cp = p[0] & 0x1F;
    n = 2;
  } else if ((p[0] & 0xF0) == 0xE0) {
    cp = p[0] & 0x0F;
    n = 3;
  } else {
    cp = p[0] & 0x07;
    n = 4;
  }
  if (s.size() != n) return 0;  // more than one character: not a single mapping
  // Each continuation byte adds six bits. The Shift-JIS code 0x82A0 converts to E3 81 82: 0x03,
  // then 0xC1, then 0x3042. The size test above guarantees that p[i] lies inside the string.
  for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  // U+FFFD is the replacement character, so a code that converts to it counts as unmapped.
  return cp == 0xFFFD ? 0 : cp;
}

// Indexed directly by code, with 0 in every entry that has no character. The table is allocated
// once on first use and never freed, so the reference stays valid even while static objects are
// being destroyed.
const std::vector<uint32_t>& Cp932Table() {
  static const std::vector<uint32_t>* table = [] {
    auto* t = new std::vector<uint32_t>(kCodeCount, 0);
    // Starts at 1, which leaves code 0 unmapped. Lead bytes are skipped because alone they are
    // half a character.
    for (int b = 1; b < 256; ++b) {
      if (IsLead(static_cast<unsigned char>(b))) continue;
      const char one[1] = {static_cast<char>(b)};
      (*t)[b] = DecodeUtf8One(SjisToUtf8(std::string_view(one, 1)));
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsLead(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        // 0x7F is not a trail byte in Shift-JIS; its entries keep the 0 they were created with.
        if (trail == 0x7F) continue;
        const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        (*t)[lead * 256 + trail] = DecodeUtf8One(SjisToUtf8(std::string_view(two, 2)));
      }
    }
    return t;
  }();
  return *table;
}

// --- faces ---------------------------------------------------------------------

FT_Library Library() {
  // A failed FreeType start is remembered as null for the rest of the process, so callers test the
  // result before opening a face. The same first call also initialises fontconfig, which is why
  // some callers use it only for that effect.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    // fontconfig keeps its configuration where a leak check cannot see it:
    // a process that ends by returning from main lets it go.
    if (FcInit()) atexit(FcFini);
    return l;
  }();
  return lib;
}

// One font file's face, opened once and kept for the process.
struct TFace {
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;  // made when a vertical font first needs it
  std::string file;
  std::string family;
  int upem = 1000;
  int winAscent = 800;
  int winDescent = 200;
  // In font design units, like the three fields above; SizeFor uses it to scale lfWidth.
  int fullSpaceUnits = 0;  // advance of U+3000, 0 when the face lacks it
};

// Keyed by file and face index, because one collection file can hold several faces. Entries are
// not removed, so the raw TFace pointers held by slots and memo tables stay valid when fonts are
// deleted.
std::map<std::pair<std::string, int>, TFace*>& Faces() {
  static auto* faces = new std::map<std::pair<std::string, int>, TFace*>();
  return *faces;
}

// Answers the already opened face when there is one; `family` is then ignored and the name from
// the first opening stays. Null means the file could not be opened or the face cannot be scaled,
// and a failure is not remembered, so a later call tries again.
TFace* OpenFace(const std::string& file, int index, const std::string& family) {
  auto key = std::make_pair(file, index);
  auto it = Faces().find(key);
  if (it != Faces().end()) return it->second;
  FT_Library lib = Library();
  FT_Face ft = nullptr;
  if (!lib || FT_New_Face(lib, file.c_str(), index, &ft) != 0) return nullptr;
  // The sizing code divides by the units per em and requests arbitrary sizes, so bitmap-only faces
  // are refused here.
  if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
    FT_Done_Face(ft);
    return nullptr;
  }
  auto* face = new TFace();
  face->ft = ft;
  face->file = file;
  face->family = family;
  face->upem = ft->units_per_EM;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  // The Windows ascent and descent come first because GDI derives the cell height from them. The
  // branches below make sure that the sum is positive, since SizeFor divides by it.
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    face->winAscent = os2->usWinAscent;
    face->winDescent = os2->usWinDescent;
  } else if (ft->ascender - ft->descender > 0) {
    face->winAscent = ft->ascender;
    // FreeType gives the descender as a negative number below the baseline, while winDescent is
    // kept as a positive distance.
    face->winDescent = -ft->descender;
  } else {
    face->winAscent = face->upem * 4 / 5;
    face->winDescent = face->upem - face->winAscent;
  }
  FT_UInt space = FT_Get_Char_Index(ft, 0x3000);
  FT_Fixed adv = 0;
  // Glyph 0 means the face has no such character, so its advance must not be taken for that of the
  // full-width space.
  if (space != 0 && FT_Get_Advance(ft, space, FT_LOAD_NO_SCALE, &adv) == 0) face->fullSpaceUnits = static_cast<int>(adv);
  Faces()[key] = face;
  return face;
}

// Copies the string out, because fontconfig's pointer dies with the pattern. Empty marks a missing
// value, which callers looping over `n` use as the end of the list.
std::string PatternString(FcPattern* p, const char* object, int n = 0) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, n, &s) != FcResultMatch || !s) return std::string();
  return reinterpret_cast<const char*>(s);
}

// fontconfig's best font for the pattern, accepted only when it carries
// `family` (when given) or covers あ.
TFace* MatchPattern(FcPattern* pattern, const std::string& family) {
  Library();
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;
  bool accepted = false;
  // A font can carry its family name in several languages, so each one is compared; a Japanese
  // request may match the second or third name.
  for (int n = 0;; ++n) {
    std::string f = PatternString(match, FC_FAMILY, n);
    if (f.empty()) break;
    if (!family.empty() &&
        FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(f.c_str()), reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
      accepted = true;
  }
  FcCharSet* cs = nullptr;
  // FcFontMatch answers the nearest font it has, however unlike the request. Covering あ is the
  // weaker proof, tried only when no name matched.
  if (!accepted && FcPatternGetCharSet(match, FC_CHARSET, 0, &cs) == FcResultMatch && cs)
    accepted = FcCharSetHasChar(cs, kHiragana_A);
  TFace* face = nullptr;
  int index = 0;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  const std::string file = PatternString(match, FC_FILE);
  if (accepted && !file.empty()) face = OpenFace(file, index, PatternString(match, FC_FAMILY));
  FcPatternDestroy(match);
  return face;
}

TFace* MatchFamily(const std::string& family) {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  return MatchPattern(p, family);
}

TFace* MatchDefaultJapanese() {
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  return MatchPattern(p, std::string());
}

// A face that has the character, for what the font's own face lacks.
TFace* FallbackFace(uint32_t codepoint) {
  static auto* memo = new std::unordered_map<uint32_t, TFace*>();
  auto it = memo->find(codepoint);
  if (it != memo->end()) return it->second;
  Library();
  FcPattern* p = FcPatternCreate();
  FcCharSet* cs = FcCharSetCreate();
  FcCharSetAddChar(cs, codepoint);
  FcPatternAddCharSet(p, FC_CHARSET, cs);
  // The pattern holds its own reference to the character set, so this one can be released at once.
  FcCharSetDestroy(cs);
  FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, p, &result);
  FcPatternDestroy(p);
  TFace* face = nullptr;
  if (match) {
    FcCharSet* have = nullptr;
    // The match is only the closest font and may still lack the character, so its coverage is
    // checked before the file is opened.
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &have) == FcResultMatch && have && FcCharSetHasChar(have, codepoint)) {
      int index = 0;
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      face = OpenFace(PatternString(match, FC_FILE), index, PatternString(match, FC_FAMILY));
    }
    FcPatternDestroy(match);
  }
  (*memo)[codepoint] = face;
  return face;
}

// --- the alias table and resolution ------------------------------------------------

struct TResolved {
  TFace* face = nullptr;  // null: the test font
};

std::vector<std::pair<std::string, std::string>>& Aliases() {  // UTF-8 face, family
  static auto* aliases = new std::vector<std::pair<std::string, std::string>>();
  return *aliases;
}
// Keyed by the Shift-JIS name without its "@". A change to the aliases or to the registered font
// files clears it, because either can change what a name resolves to.
std::map<std::string, TResolved>& Resolutions() {
  static auto* memo = new std::map<std::string, TResolved>();
  return *memo;
}

// Tries three sources in order: the alias's family, then the requested name itself, then the
// default Japanese face. Without an alias `family` equals `name`, so the second try is skipped as
// a repeat of the first. An empty name with no alias goes straight to the default.
TResolved Resolve(const std::string& sjis_name) {
  auto it = Resolutions().find(sjis_name);
  if (it != Resolutions().end()) return it->second;
  TResolved r;
  // The test font is asked for by its exact name and leaves the face null, which makes
  // CreateFontIndirectA choose boxes without any font search.
  if (sjis_name != kBoxFontFace) {
    const std::string name = SjisToUtf8(sjis_name);
    std::string family = name;
    for (const auto& a : Aliases()) {
      if (OsNameEqualNoCase(a.first, name)) {
        family = a.second;
        break;
      }
    }
    if (!family.empty()) r.face = MatchFamily(family);
    if (!r.face && family != name && !name.empty()) r.face = MatchFamily(name);
    if (!r.face) r.face = MatchDefaultJapanese();
    // Without any usable font the test font still draws something.
  }
  Resolutions()[sjis_name] = r;
  return r;
}

}  // namespace

// --- fonts -------------------------------------------------------------------------

namespace {

// A face at the font's size.
struct TSlot {
  TFace* face = nullptr;
  FT_Size size = nullptr;
  double emX = 0;
};

// What a character of the font is: known, the slot that draws it, its glyph.
constexpr uint32_t kGlyphKnown = 0x80000000u;

}  // namespace

struct PlatformFont {
  LOGFONTA lf;
  bool box = false;
  bool vertical = false;  // "@" face
  bool turned = false;    // escapement -900: text runs down, cells turned clockwise
  int32_t cellHeight = 16;
  int32_t ascent = 13;
  double emY = 16;
  double emX = 16;
  std::vector<TSlot> slots;  // slot 0: the font's own face
  // This table and the next are allocated at full size for all 65536 codes and not resized
  // afterwards, which lets GlyphOf and AdvanceOf hold references into them.
  std::vector<uint32_t> glyphs;   // per code: kGlyphKnown | slot << 16 | glyph
  std::vector<int32_t> advances;  // per code: pixels, -1 not known yet
};

struct PlatformDc {
  HFONT font = nullptr;
  // Borrowed from whoever selected the surface; it must outlive the drawing.
  uint8_t* bits = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  UINT align = TA_LEFT | TA_TOP;
  int bkMode = OPAQUE;
  COLORREF colour = 0;
};

namespace {

// DeleteFont walks this list to deselect a font that is about to go, so a context has to be on it
// from creation to deletion.
std::vector<PlatformDc*>& LiveDcs() {
  static auto* dcs = new std::vector<PlatformDc*>();
  return *dcs;
}

// The em of a face for the font's requested sizes (GDI's rules, see the header).
void SizeFor(const LOGFONTA& lf, int upem, int winA, int winD, int fullSpaceUnits, double* emY, double* emX,
             int32_t* cell, int32_t* ascent) {
  // With upem 1000, winA 900 and winD 350, lfHeight 20 gives a cell of 20, an em of 20 x 1000 /
  // 1250 = 16 and an ascent of 14.4 rounded to 14. lfHeight -16 reaches the same cell from the
  // other side: em 16, cell 16 x 1250 / 1000 = 20.
  const double cellUnits = winA + winD;
  double em;
  double cellPx;
  if (lf.lfHeight > 0) {
    cellPx = lf.lfHeight;
    em = lf.lfHeight * static_cast<double>(upem) / cellUnits;
  } else if (lf.lfHeight < 0) {
    em = -static_cast<double>(lf.lfHeight);
    cellPx = std::lround(em * cellUnits / upem);
  } else {
    cellPx = 16;
    em = 16 * static_cast<double>(upem) / cellUnits;
  }
  *emY = em;
  // A face without U+3000 is treated as if that space were one em wide. With lfWidth 8, an em of
  // 1000 and a space of 1000, emX becomes 16, so the space advances 16 pixels.
  const int space = fullSpaceUnits > 0 ? fullSpaceUnits : upem;
  *emX = lf.lfWidth > 0 ? 2.0 * lf.lfWidth * upem / space : em;
  *cell = static_cast<int32_t>(cellPx);
  *ascent = static_cast<int32_t>(std::lround(cellPx * winA / cellUnits));
}

// Gives the face its own FT_Size, so fonts of different sizes can share one FT_Face. The scale
// comes from this face's own metrics, so a fallback face may get another em than slot 0 for the
// same lfHeight. On failure `slot` is left untouched and nothing is leaked.
bool MakeSlot(PlatformFont* f, TFace* face, TSlot* slot) {
  double emY, emX;
  int32_t cell, ascent;
  SizeFor(f->lf, face->upem, face->winAscent, face->winDescent, face->fullSpaceUnits, &emY, &emX, &cell, &ascent);
  FT_Size size = nullptr;
  if (FT_New_Size(face->ft, &size) != 0) return false;
  // FT_Request_Size acts on the face's active size, so the new one must be activated first or
  // another font's size would be changed.
  FT_Activate_Size(size);
  FT_Size_RequestRec req;
  req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  // Sizes are in 1/64 pixel; the lower bound of 64 keeps the em at one pixel or more.
  req.width = std::max<FT_Long>(64, std::lround(emX * 64));
  req.height = std::max<FT_Long>(64, std::lround(emY * 64));
  req.horiResolution = 0;
  req.vertResolution = 0;
  if (FT_Request_Size(face->ft, &req) != 0) {
    FT_Done_Size(size);
    return false;
  }
  slot->face = face;
  slot->size = size;
  slot->emX = emX;
  return true;
}

uint32_t CodeOf(const unsigned char* p, int32_t left, int* bytes) {
  // A lead byte at the end of the text, or before a zero byte, is taken as a single character, so
  // the scan never reads past `left` and always advances by at least one byte.
  if (left >= 2 && IsLead(p[0]) && p[1] != 0) {
    *bytes = 2;
    return p[0] * 256u + p[1];
  }
  *bytes = 1;
  return p[0];
}

bool IsSpaceCode(uint32_t code) { return code == 0x20 || code == 0x8140; }

// The vertical form of a full-width character through the face's 'vert' feature.
FT_UInt VerticalGlyph(TFace* face, uint32_t codepoint, FT_UInt plain) {
  // Made once and kept with the face; it holds its own reference to the FT_Face.
  if (!face->hb) face->hb = hb_ft_font_create_referenced(face->ft);
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf32(buf, &codepoint, 1, 0, 1);
  // Horizontal direction keeps HarfBuzz from applying its own vertical layout; the substitution
  // comes only from the feature requested below.
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  hb_buffer_set_script(buf, HB_SCRIPT_KATAKANA);
  hb_buffer_set_language(buf, hb_language_from_string("ja", -1));
  hb_feature_t feature;
  hb_feature_from_string("vert", -1, &feature);
  hb_shape(face->hb, buf, &feature, 1);
  unsigned int n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  // Only a result of exactly one real glyph is accepted. Otherwise the plain glyph is kept, so a
  // face without vertical forms still draws the character.
  FT_UInt gid = n == 1 && info[0].codepoint != 0 ? info[0].codepoint : plain;
  hb_buffer_destroy(buf);
  return gid;
}

// The slot and glyph of a code (box fonts: slot 0, glyph = the code).
uint32_t GlyphOf(PlatformFont* f, uint32_t code) {
  // The reference stays good while slots are added below, because `slots` is a separate vector.
  uint32_t& g = f->glyphs[code];
  if (g & kGlyphKnown) return g;
  if (f->box) {
    g = kGlyphKnown;
    return g;
  }
  const uint32_t cp = Cp932ToUnicode(code);
  uint32_t slot = 0;
  // An unmapped code skips both lookups and ends as glyph 0 of slot 0, the face's missing-glyph
  // shape.
  FT_UInt gid = cp ? FT_Get_Char_Index(f->slots[0].face->ft, cp) : 0;
  if (gid == 0 && cp != 0) {
    if (TFace* other = FallbackFace(cp)) {
      size_t k = 0;
      while (k < f->slots.size() && f->slots[k].face != other) ++k;
      if (k == f->slots.size()) {
        TSlot s;
        // The slot number has to fit the eight bits that readers mask out. If the list is full or
        // the face cannot be sized, `k` still equals the size and the character stays glyph 0 of
        // slot 0.
        if (k < 255 && MakeSlot(f, other, &s)) f->slots.push_back(s);
      }
      if (k < f->slots.size()) {
        slot = static_cast<uint32_t>(k);
        gid = FT_Get_Char_Index(other->ft, cp);
      }
    }
  }
  // Codes up to 0xFF are single-byte characters, which are turned with the text rather than
  // replaced by a vertical form.
  if (gid != 0 && f->vertical && code > 0xFF) gid = VerticalGlyph(f->slots[slot].face, cp, gid);
  g = kGlyphKnown | slot << 16 | (gid & 0xFFFF);
  return g;
}

// Measuring and drawing both take their steps from here, so the pen lands where the extent says.
// The value is scaled from design units, independent of hinting and of the active FT_Size: 500
// units at upem 1000 and emX 16 give 8 pixels.
int32_t AdvanceOf(PlatformFont* f, uint32_t code) {
  int32_t& a = f->advances[code];
  if (a >= 0) return a;
  if (f->box) {
    a = static_cast<int32_t>(std::lround((code > 0xFF ? 1000 : 500) * f->emX / 1000.0));
    return a;
  }
  const uint32_t g = GlyphOf(f, code);
  // Taken after GlyphOf, which may add a slot and move the vector's storage.
  const TSlot& s = f->slots[(g >> 16) & 0xFF];
  FT_Fixed units = 0;
  if (FT_Get_Advance(s.face->ft, g & 0xFFFF, FT_LOAD_NO_SCALE, &units) != 0) units = 0;
  a = static_cast<int32_t>(std::lround(units * s.emX / s.face->upem));
  return a;
}

// Where the ink of a glyph goes: cell coordinates (hx, hy) of the upright
// glyph, measured from the cell's top-left, to surface coordinates.
struct TPlacement {
  int mode;  // 0: as drawn; 1: turned clockwise
  int32_t ox, oy;
};

inline void Plot(PlatformDc* dc, const TPlacement& pl, int32_t hx, int32_t hy, uint8_t value) {
  int32_t x, y;
  if (pl.mode == 0) {
    x = pl.ox + hx;
    y = pl.oy + hy;
  } else {
    // A clockwise turn sends the glyph's downward axis to the left and its rightward axis down, so
    // hx = 3, hy = 2 lands at (ox - 2, oy + 3).
    x = pl.ox - hy;
    y = pl.oy + hx;
  }
  if (x < 0 || y < 0 || x >= dc->width || y >= dc->height) return;
  dc->bits[static_cast<ptrdiff_t>(y) * dc->stride + x] = value;
}

// Writes ink pixels only and leaves the rest of the cell as it was. A glyph that fails to load is
// skipped, and the caller still moves on by its advance.
void DrawInk(PlatformDc* dc, PlatformFont* f, uint32_t code, int32_t advance, const TPlacement& pl) {
  const uint8_t value = static_cast<uint8_t>(dc->colour & 0xFF);
  if (f->box) {
    if (IsSpaceCode(code)) return;
    const int32_t h = f->cellHeight;
    // Integer division sets the margins: a cell 16 high with an advance of 8 is inked on rows 2 to
    // 13 and columns 1 to 6.
    for (int32_t hy = h / 8; hy < h - h / 8; ++hy)
      for (int32_t hx = advance / 8; hx < advance - advance / 8; ++hx) Plot(dc, pl, hx, hy, value);
    return;
  }
  const uint32_t g = GlyphOf(f, code);
  const TSlot& s = f->slots[(g >> 16) & 0xFF];
  // Other fonts may have activated their own size on this shared face since the last glyph, so it
  // is set again before loading.
  FT_Activate_Size(s.size);
  FT_Face ft = s.face->ft;
  if (FT_Load_Glyph(ft, g & 0xFFFF, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME | FT_LOAD_NO_BITMAP) != 0) return;
  const FT_Bitmap& bm = ft->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return;
  const int32_t left = ft->glyph->bitmap_left;
  // bitmap_top counts upwards from the baseline. Using the font's ascent, not the slot's, puts
  // fallback glyphs on the same baseline as the rest.
  const int32_t top = f->ascent - ft->glyph->bitmap_top;
  for (unsigned int r = 0; r < bm.rows; ++r) {
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    const int32_t hy = top + static_cast<int32_t>(r);
    if (pl.mode == 0) {
      // The common case, clipped once per row, eight pixels a byte.
      const int32_t y = pl.oy + hy;
      if (y < 0 || y >= dc->height) continue;
      uint8_t* out = dc->bits + static_cast<ptrdiff_t>(y) * dc->stride;
      const int32_t x0 = pl.ox + left;
      // Columns c0 up to c1 are the part of the bitmap inside the surface. With x0 = -3, c0 is 3;
      // a surface 10 wide then caps c1 at 13.
      const int32_t c0 = std::max<int32_t>(0, -x0);
      const int32_t c1 = std::min<int32_t>(static_cast<int32_t>(bm.width), dc->width - x0);
      // Starts on a byte boundary at or before c0, so the first byte may contain clipped columns.
      // The test inside drops those, as well as the padding bits past the bitmap's width.
      for (int32_t c = c0 & ~7; c < c1; c += 8) {
        unsigned bits = row[c >> 3];
        if (!bits) continue;
        for (int32_t k = 0; k < 8; ++k, bits <<= 1) {
          if ((bits & 0x80) && c + k >= c0 && c + k < c1) out[x0 + c + k] = value;
        }
      }
    } else {
      for (unsigned int c = 0; c < bm.width; ++c)
        if (row[c >> 3] & (0x80 >> (c & 7))) Plot(dc, pl, left + static_cast<int32_t>(c), hy, value);
    }
  }
}

}  // namespace

// Codes of 65536 and above answer 0 instead of indexing past the table.
uint32_t Cp932ToUnicode(uint32_t code) { return code < static_cast<uint32_t>(kCodeCount) ? Cp932Table()[code] : 0; }

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) return nullptr;
  auto* f = new PlatformFont();
  f->lf = *lf;
  // Ends the caller's name even when it fills the whole array, so that it can be read as a string.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  const char* name = f->lf.lfFaceName;
  f->vertical = name[0] == '@';
  // The "@" is dropped before resolving, so a face and its vertical form share one resolution and
  // one opened face.
  if (f->vertical) ++name;
  f->turned = lf->lfEscapement == -900 || lf->lfEscapement == 2700;
  f->glyphs.assign(kCodeCount, 0);
  f->advances.assign(kCodeCount, -1);
  TResolved r = Resolve(name);
  TSlot slot;
  // A face that resolves but cannot be sized also leads to boxes. Slot 0 therefore exists exactly
  // when `box` is false, and the glyph code relies on that.
  if (r.face && MakeSlot(f, r.face, &slot)) {
    f->slots.push_back(slot);
    SizeFor(f->lf, r.face->upem, r.face->winAscent, r.face->winDescent, r.face->fullSpaceUnits, &f->emY, &f->emX,
            &f->cellHeight, &f->ascent);
  } else {
    f->box = true;
    SizeFor(f->lf, 1000, 800, 200, 1000, &f->emY, &f->emX, &f->cellHeight, &f->ascent);
  }
  return f;
}

BOOL DeleteFont(HFONT font) {
  if (!font) return 0;
  // Contexts that still hold this font are cleared first, so a later TextOutA finds null and
  // answers 0 instead of using freed memory.
  for (PlatformDc* dc : LiveDcs())
    if (dc->font == font) dc->font = nullptr;
  // Only the sizes belong to the font; the faces stay open for other fonts.
  for (TSlot& s : font->slots) FT_Done_Size(s.size);
  delete font;
  return 1;
}

HDC CreateCompatibleDC(HDC) {
  auto* dc = new PlatformDc();
  LiveDcs().push_back(dc);
  return dc;
}

// The selected font and surface are not freed with the context; they remain the caller's.
BOOL DeleteDC(HDC dc) {
  if (!dc) return 0;
  auto& live = LiveDcs();
  for (size_t i = 0; i < live.size(); ++i) {
    if (live[i] == dc) {
      live.erase(live.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  }
  delete dc;
  return 1;
}

HFONT SelectFont(HDC dc, HFONT font) {
  if (!dc) return nullptr;
  HFONT old = dc->font;
  dc->font = font;
  return old;
}

void SelectSurface8(HDC dc, uint8_t* bits, int32_t width, int32_t height, int32_t stride) {
  if (!dc) return;
  // Anything unusable clears all four fields together, so non-null bits imply a positive size and
  // a stride that covers a full row. The drawing code clips against that.
  const bool ok = bits && width > 0 && height > 0 && stride >= width;
  dc->bits = ok ? bits : nullptr;
  dc->width = ok ? width : 0;
  dc->height = ok ? height : 0;
  dc->stride = ok ? stride : 0;
}

UINT SetTextAlign(HDC dc, UINT align) {
  if (!dc) return 0;
  UINT old = dc->align;
  dc->align = align;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  if (!dc) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  if (!dc) return 0;
  COLORREF old = dc->colour;
  dc->colour = colour;
  return old;
}

BOOL GetTextExtentPoint32A(HDC dc, const char* text, int32_t count, SIZE* size) {
  if (!dc || !dc->font || !size || count < 0 || (count > 0 && !text)) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  // Summed in 64 bits and capped at INT32_MAX, so a very long text cannot wrap to a negative
  // width.
  int64_t sum = 0;
  for (int32_t i = 0; i < count;) {
    int n;
    const uint32_t code = CodeOf(p + i, count - i, &n);
    sum += AdvanceOf(dc->font, code);
    i += n;
  }
  size->cx = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
  size->cy = dc->font->cellHeight;
  return 1;
}

BOOL TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int32_t count) {
  if (!dc || !dc->font || count < 0 || (count > 0 && !text)) return 0;
  // With no surface the call still counts as a success, though nothing is drawn or measured.
  if (!dc->bits) return 1;
  PlatformFont* f = dc->font;
  SIZE extent;
  GetTextExtentPoint32A(dc, text, count, &extent);
  // Along the text: the start of the first cell.
  const UINT horiz = dc->align & 6;
  // Turned text advances down the surface, so alignment along the text moves y instead of x.
  int32_t along = f->turned ? y : x;
  if (horiz == TA_CENTER) {
    along -= extent.cx / 2;
  } else if (horiz == TA_RIGHT) {
    along -= extent.cx;
  }
  // Across the text: the cell's top.
  const UINT vert = dc->align & 24;
  // Offset from the reference point to the cell's top, measured across the text: 0 for TA_TOP,
  // negative for the other two. In turned text "up" is to the right, so it is subtracted from x
  // below.
  int32_t top = 0;
  if (vert == TA_BASELINE) {
    top = -f->ascent;
  } else if (vert == TA_BOTTOM) {
    top = -f->cellHeight;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (int32_t i = 0; i < count;) {
    int n;
    const uint32_t code = CodeOf(p + i, count - i, &n);
    i += n;
    const int32_t adv = AdvanceOf(f, code);
    TPlacement pl;
    if (!f->turned) {
      pl = TPlacement{0, along, y + top};
    } else if (f->vertical && code > 0xFF) {
      // Upright in the turned cell: the glyph's own cell, centred in it.
      const int32_t boxX = x - top - f->cellHeight;
      pl = TPlacement{0, boxX + (f->cellHeight - adv) / 2, along + (adv - f->cellHeight) / 2};
    } else {
      // Turned clockwise: the cell's top row lies at the right.
      pl = TPlacement{1, x - top - 1, along};
    }
    DrawInk(dc, f, code, adv, pl);
    along += adv;
  }
  return 1;
}

int AddFontResourceA(const char* os_path) {
  if (!os_path || !*os_path) return 0;
  Library();
  FT_Face probe = nullptr;
  // Index -1 only asks FreeType how many faces the file has; the probe is closed again before
  // fontconfig takes the file.
  if (!Library() || FT_New_Face(Library(), os_path, -1, &probe) != 0) return 0;
  const int faces = static_cast<int>(probe->num_faces);
  FT_Done_Face(probe);
  if (faces <= 0 || !FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(os_path))) return 0;
  // Names that fell back earlier may now find their family, so they are resolved afresh. Existing
  // fonts keep the faces they have.
  Resolutions().clear();
  return faces;
}

void SetFontAliases(const std::vector<std::pair<std::string, std::string>>& face_to_family) {
  auto& aliases = Aliases();
  aliases.clear();
  for (const auto& a : face_to_family) {
    std::string face = a.first;
    // Names reach Resolve without their "@", so the table must store them the same way or the
    // entry would never match.
    if (!face.empty() && face[0] == '@') face.erase(0, 1);
    aliases.emplace_back(SjisToUtf8(face), SjisToUtf8(a.second));
  }
  Resolutions().clear();
}

bool GetFontFacts(HFONT font, TFontFacts* facts) {
  if (!font || !facts) return false;
  *facts = TFontFacts();
  facts->box = font->box;
  // A font that fell back to boxes has no slots, so `box` is tested before slot 0 is read, here
  // and in the next field.
  facts->family = font->box ? kBoxFontFace : font->slots[0].face->family;
  facts->file = font->box ? std::string() : font->slots[0].face->file;
  facts->vertical = font->vertical;
  facts->cellHeight = font->cellHeight;
  facts->ascent = font->ascent;
  facts->emY = font->emY;
  facts->emX = font->emX;
  return true;
}

bool FontHasGlyph(HFONT font, uint32_t codepoint) {
  if (!font) return false;
  if (font->box) return true;
  return FT_Get_Char_Index(font->slots[0].face->ft, codepoint) != 0;
}

// --- the installed font families ---------------------------------------------------

namespace {

std::vector<TFontFamilyEntry>& TestFamilies() {
  static std::vector<TFontFamilyEntry> families;
  return families;
}

// The family's Japanese name where fontconfig knows one, else its first.
std::string FamilyName(FcPattern* p) {
  std::string first = PatternString(p, FC_FAMILY, 0);
  for (int n = 0;; ++n) {
    std::string f = PatternString(p, FC_FAMILY, n);
    if (f.empty()) break;
    std::string lang = PatternString(p, FC_FAMILYLANG, n);
    // The first name tagged as Japanese wins. The languages are listed in the same order as the
    // families, so one index serves both.
    if (lang == "ja") return f;
  }
  return first;
}

std::vector<TFontFamilyEntry> InstalledFamilies() {
  std::vector<TFontFamilyEntry> out;
  // The call also starts fontconfig, which the listing below needs.
  if (!Library()) return out;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_OUTLINE, FC_LANG, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (!set) return out;
  // fontconfig lists one entry per style; the map merges them by Shift-JIS name and also gives the
  // sorted order, which is by bytes.
  std::map<std::string, TFontFamilyEntry> by_name;
  FcLangSet* ja = FcLangSetCreate();
  FcLangSetAdd(ja, reinterpret_cast<const FcChar8*>("ja"));
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    std::string sjis;
    const std::string name = FamilyName(p);
    // The name must leave room for its terminator in elfFullName, so 63 bytes is the longest
    // accepted.
    if (name.empty() || !Utf8ToSjis(name, &sjis) || sjis.empty() || sjis.size() >= sizeof(ENUMLOGFONTA{}.elfFullName))
      continue;
    TFontFamilyEntry e;
    e.name = sjis;
    FcLangSet* langs = nullptr;
    const bool japanese = FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch && langs &&
                          FcLangSetContains(langs, ja);
    e.charset = japanese ? SHIFTJIS_CHARSET : ANSI_CHARSET;
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
    // fontconfig's spacing values rise from proportional through dual to mono and character cell,
    // so one comparison covers all the fixed kinds.
    e.pitch = spacing >= FC_DUAL ? FIXED_PITCH : VARIABLE_PITCH;
    FcBool outline = FcTrue;
    FcPatternGetBool(p, FC_OUTLINE, 0, &outline);
    e.raster = !outline;
    // One family has several styles; Shift-JIS coverage or a fixed pitch in
    // any of them counts for the family.
    auto it = by_name.find(sjis);
    if (it == by_name.end()) {
      by_name.emplace(sjis, e);
    } else {
      if (e.charset == SHIFTJIS_CHARSET) it->second.charset = SHIFTJIS_CHARSET;
      // One outline style is enough to report the whole family as an outline font.
      if (!e.raster) it->second.raster = false;
    }
  }
  FcLangSetDestroy(ja);
  FcFontSetDestroy(set);
  for (auto& kv : by_name) out.push_back(kv.second);
  return out;
}

}  // namespace

int EnumFontFamiliesA(HDC, const char* family, FONTENUMPROCA proc, LPARAM lp) {
  if (!proc) return 0;
  // Both branches yield a copy, so the loop is unaffected if the callback replaces the test
  // families.
  const std::vector<TFontFamilyEntry> families = TestFamilies().empty() ? InstalledFamilies() : TestFamilies();
  // This is also the answer when no family matches and the callback is not called.
  int answer = 1;
  for (const TFontFamilyEntry& f : families) {
    if (family && f.name != family) continue;
    // Zeroed first, so the names copied below without their terminators still end in a zero byte.
    ENUMLOGFONTA elf{};
    const size_t n = std::min(f.name.size(), sizeof elf.elfFullName - 1);
    memcpy(elf.elfFullName, f.name.data(), n);
    // The face name holds what fits a logical font, cut at a character.
    size_t face = 0;
    while (face < n) {
      // Steps by whole characters, so the cut cannot split a pair: sixteen two-byte characters
      // fill 32 bytes, and fifteen of them, 30 bytes, are kept within the limit of 31.
      size_t step = IsLead(static_cast<unsigned char>(f.name[face])) && face + 1 < n ? 2 : 1;
      if (face + step > static_cast<size_t>(LF_FACESIZE - 1)) break;
      face += step;
    }
    memcpy(elf.elfLogFont.lfFaceName, f.name.data(), face);
    elf.elfLogFont.lfCharSet = f.charset;
    elf.elfLogFont.lfPitchAndFamily = f.pitch;
    elf.elfLogFont.lfWeight = FW_NORMAL;
    // Eight bytes include the terminator.
    memcpy(elf.elfStyle, "Regular", 8);
    TEXTMETRICA tm{};
    tm.tmCharSet = f.charset;
    tm.tmPitchAndFamily = f.pitch;
    answer = proc(&elf, &tm, f.raster ? RASTER_FONTTYPE : TRUETYPE_FONTTYPE, lp);
    if (answer == 0) break;
  }
  return answer;
}

void SetFontFamiliesForTest(const std::vector<TFontFamilyEntry>& families) { TestFamilies() = families; }
