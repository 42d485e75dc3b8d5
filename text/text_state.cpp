#include "text/text_state.h"

#include <algorithm>
#include <cstring>

#include "files/env.h"
#include "files/sjis.h"
#include "files/user_settings.h"
#include "graphics/kernel.h"
#include "graphics/page_dirty.h"
#include "text/glyph_cache.h"
#include "text/glyph_render.h"
#include "vm/run_control.h"

namespace {

TTextState MakeTemplate() {
  TTextState t;
  memset(&t, 0, sizeof t);
  SjisCopyCut(t.face, sizeof t.face, "ＭＳ ゴシック");
  t.size = 20;
  t.width = 10;
  t.linePitch = 25;
  t.textColour = 0xFFFFFF;
  t.edge = -1;
  t.speed = -1;
  t.windowWidth = 640;
  t.windowHeight = 480;
  return t;
}

TTextState g_template = MakeTemplate();
int g_quality = 1;
int32_t g_widths[kTextWidthTableSize];

// The render font: the glyph font of the state drawn last, with the logical
// font it was asked for (before the height mode's change) and that mode.
struct TRenderFont {
  TGlyphFont glyph;
  LOGFONTA lf;
  int heightMode = 0;
  int vertical = 0;
  bool made = false;
};
TRenderFont g_render;

TPage* g_work = nullptr;
int32_t g_work_id = 0;

const TTextState* Or(const TTextState* state) { return state ? state : &g_template; }
int Vertical() { return GetEnvTategaki() != 0 ? 1 : 0; }

// The cache serves a state only when its flag says so and the current cache
// really is the state's: a flag left from another cache never reads or fills
// a cache of another face or cell size.
bool CacheServes(const TTextState* s, int scale) {
  return s->glyphCacheFlag != 0 && GlyphCacheMatchesAt(s, scale) != 0;
}

// Both sizes a page side may have; the font is made only for such sizes.
bool SideFits(int64_t v) { return v > 0 && v <= kPageMaxSide; }

// The width of one character; *cached tells where it came from.
int32_t CharWidth(const TTextState* s, const char* ch, int bytes, int scale, bool cacheServes, bool* cached) {
  int n;
  const uint32_t code = TextCharCode(ch, &n);
  *cached = false;
  if (cacheServes && GlyphCacheHolds(code)) {
    *cached = true;
    return GlyphCacheWidth(code);
  }
  (void)s;
  SIZE size = {0, 0};
  if (!g_render.made || !GetTextExtentPoint32A(g_render.glyph.dc, ch, bytes, &size)) return 0;
  return scale == 4 ? (size.cx + 3) / 4 : size.cx;
}

// A rendered glyph (w x h coverage from the render page's block at (sx, sy),
// scale 1 copies, scale 4 reduces) written into the target at (x, y); pixels
// outside the target are skipped, so a glyph left of or above the page is
// drawn from its visible part on.
void PutRendered(const TPage* render, int scale, int32_t sx, int32_t sy, int32_t w, int32_t h, TPage* page,
                 int32_t x, int32_t y) {
  for (int32_t j = 0; j < h; ++j) {
    const int32_t ty = y + j;
    if (ty < 0) continue;
    if (ty >= page->height) break;
    uint8_t* out = PageRow(page, ty);
    const int32_t i0 = std::max<int32_t>(0, -x);
    const int32_t i1 = std::min<int32_t>(w, page->width - x);
    if (scale == 4) {
      Reduce4x4Row(render, sx + 4 * i0, sy + 4 * j, i1 - i0, out + x + i0);
      continue;
    }
    for (int32_t i = i0; i < i1; ++i) {
      const int32_t px = sx + i, py = sy + j;
      out[x + i] = px >= 0 && py >= 0 && px < render->width && py < render->height ? PageRow(render, py)[px] : 255;
    }
  }
}

bool ExtraStrokes(const TTextState* s) { return s->thickened != 0 && GetEnvFontCacheSmart() == 0; }

// FontBold: each pixel becomes the minimum of itself and its right, lower and
// lower-right neighbours, so every stroke grows by one pixel (0 is ink, so
// it grows up and to the left, which the range below, ending one pixel short
// of the last row and column, is made for). Walking forward reads only
// pixels not yet changed.
void Embolden(TPage* page, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  x0 = std::max<int32_t>(x0, 0);
  y0 = std::max<int32_t>(y0, 0);
  x1 = std::min<int32_t>(x1, page->width - 2);
  y1 = std::min<int32_t>(y1, page->height - 2);
  for (int32_t y = y0; y <= y1; ++y) {
    uint8_t* a = PageRow(page, y);
    const uint8_t* b = PageRow(page, y + 1);
    for (int32_t x = x0; x <= x1; ++x) {
      uint8_t v = std::min(std::min(a[x], a[x + 1]), std::min(b[x], b[x + 1]));
      a[x] = v;
    }
  }
}

}  // namespace

TTextState& TextStateTemplate() { return g_template; }
TTextState TextStateDefault() { return g_template; }

int IsThickenedFace(const char* face) { return face && SjisStrStr(face, "明朝") ? 1 : 0; }

void SetTextStateFace(TTextState* state, const char* face) {
  SjisCopyCut(state->face, sizeof state->face, face);
  state->thickened = IsThickenedFace(state->face);
}

void SetTextStatePage(TTextState* state, TPage* page) {
  state->page = page;
  state->pageId = page ? page->id : 0;
}

TPage* TextStatePage(const TTextState* state) {
  if (!state || !state->page) return nullptr;
  if (state->pageId == 0) return state->page;
  return PageFromHandle(state->pageId) == state->page ? state->page : nullptr;
}

void SetTextQuality(int quality) { g_quality = quality; }
int GetTextQuality() { return g_quality; }
int TextScale() { return g_quality == 0 || (g_quality == 2 && IsSkipping()) ? 1 : 4; }

int32_t* TextWidthTable() { return g_widths; }

int SelectGlyphFont(const TTextState* state, int scale) {
  const TTextState* s = Or(state);
  const int64_t lfHeight = int64_t{s->size} * scale;
  const int64_t lfWidth = int64_t{s->width} * scale + ((s->size & 1) ? scale / 2 : 0);
  const int vertical = Vertical();
  // The height mode is compared too: a state of another mode needs another font.
  if (g_render.made && GlyphFontPage(g_render.glyph) && g_render.lf.lfHeight == lfHeight &&
      g_render.lf.lfWidth == lfWidth && g_render.heightMode == (s->heightMode != 0) &&
      g_render.vertical == vertical && strcmp(g_render.lf.lfFaceName, s->face) == 0)
    return s->glyphCacheFlag;
  ReleaseGlyphFont(&g_render.glyph);
  g_render.made = false;
  if (!SideFits(lfHeight) || !SideFits(lfWidth * 8)) return s->glyphCacheFlag;
  const int32_t h = static_cast<int32_t>(lfHeight), w = static_cast<int32_t>(lfWidth);
  g_render.lf = GlyphLogFont(s->face, h, w, vertical, 0);
  g_render.heightMode = s->heightMode != 0;
  g_render.vertical = vertical;
  const LOGFONTA made = GlyphLogFont(s->face, h, w, vertical, s->heightMode);
  if (vertical) {
    MakeGlyphFont(&g_render.glyph, made, h, w * 8);
  } else {
    MakeGlyphFont(&g_render.glyph, made, w * 8, h);
  }
  g_render.made = true;
  return s->glyphCacheFlag;
}

int32_t TextCharWidth(const TTextState* state, const char* ch, int bytes, int scale) {
  const TTextState* s = Or(state);
  SelectGlyphFont(s, scale);
  bool cached;
  return CharWidth(s, ch, bytes, scale, CacheServes(s, scale), &cached);
}

void MeasureText(const TTextState* state, const char* text, int keepWidths, int32_t* outWidth, int32_t* outHeight) {
  const TTextState* s = Or(state);
  const int scale = TextScale();
  SelectGlyphFont(s, scale);
  const bool serves = CacheServes(s, scale);
  int64_t sum = 0;
  int k = 0;
  for (const char* p = text ? text : ""; *p && k < kTextWidthTableSize; ++k) {
    int n;
    const uint32_t code = TextCharCode(p, &n);
    bool cached;
    int32_t w = CharWidth(s, p, n, scale, serves, &cached);
    // A half-width glyph at scale 4 takes one pixel less than its extent.
    if (!cached && scale == 4 && code < 0x101) --w;
    if (keepWidths) g_widths[k] = w;
    sum += w;
    p += n;
  }
  if (outWidth) *outWidth = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  if (outHeight) *outHeight = s->size;
}

namespace {

// Renders one character into the render page and puts its coverage into the
// target at (x, y): horizontal glyphs are w wide and size tall, turned ones
// size wide and w tall. Scale 1 copies the glyph, scale 4 reduces it.
void RenderGlyph(const TTextState* s, TPage* render, int scale, bool vertical, const char* p, int n, int32_t w,
                 TPage* page, int32_t x, int32_t y) {
  const TGlyphFont& f = g_render.glyph;
  const int32_t size = s->size;
  memset(render->pixels, 255, static_cast<size_t>(render->stride) * render->height);
  if (!vertical && scale == 1) {
    DrawGlyphStrokes(f, w, s->baselineOffset, p, n, false);
    if (ExtraStrokes(s)) TextOutA(f.dc, w + 1, s->baselineOffset, p, n);
    PutRendered(render, 1, w / 2, 0, w, size, page, x, y);
  } else if (!vertical) {
    DrawGlyphStrokes(f, 4 * w + 1, s->baselineOffset + 1, p, n, ExtraStrokes(s));
    PutRendered(render, 4, 2 * w, 0, w, size, page, x, y);
  } else if (scale == 1) {
    // The unscaled glyph, as the horizontal renderer copies it; the extra
    // stroke goes one pixel along the text.
    DrawGlyphStrokes(f, render->width, w, p, n, false);
    if (ExtraStrokes(s)) TextOutA(f.dc, render->width, w + 1, p, n);
    PutRendered(render, 1, 0, w / 2, size, w, page, x, y);
  } else {
    DrawGlyphStrokes(f, render->width, 2 * w + 1, p, n, ExtraStrokes(s));
    PutRendered(render, 4, 0, 0, size, w, page, x, y);
  }
}

bool Inside(const TPage* page, int32_t x, int32_t y, int64_t w, int64_t h) {
  return x >= 0 && y >= 0 && x + w <= page->width && y + h <= page->height;
}

// The characters advance by their widths from the width table, along x or,
// turned, along y. A glyph lying wholly inside the page is copied from the
// glyph cache when it holds it, and stored there after rendering otherwise.
void RenderLine(int32_t x, int32_t y, const char* text, const TTextState* state, TPage* page, bool vertical) {
  const TTextState* s = Or(state);
  if (!page || page->bitsPerPixel != 8 || !text || !PageOwnPixels(page)) return;
  const int scale = TextScale();
  SelectGlyphFont(s, scale);
  TPage* render = GlyphFontPage(g_render.glyph);
  const bool serves = CacheServes(s, scale);
  const int32_t size = s->size;
  const int32_t x0 = x;
  int k = 0;
  for (const char* p = text; *p && k < kTextWidthTableSize; ++k) {
    int n;
    const uint32_t code = TextCharCode(p, &n);
    const int32_t w = g_widths[k];
    const bool held = serves && GlyphCacheHolds(code);
    const int32_t cw = GlyphCacheWidth(code);
    if (held && Inside(page, x, y, vertical ? size : cw, vertical ? cw : size)) {
      if (vertical) {
        GlyphCacheGetVertical(code, PageRow(page, y) + x, page->stride);
      } else {
        GlyphCacheGet(code, PageRow(page, y) + x, page->stride);
      }
    } else if (render && w > 0) {
      RenderGlyph(s, render, scale, vertical, p, n, w, page, x, y);
      if (serves && !held && Inside(page, x, y, vertical ? size : w, vertical ? w : size)) {
        if (vertical) {
          GlyphCachePutVertical(code, w, PageRow(page, y) + x, page->stride);
        } else {
          GlyphCachePut(code, w, PageRow(page, y) + x, page->stride);
        }
      }
    }
    (vertical ? y : x) += w;
    p += n;
  }
  // FontBold thickens horizontal text only.
  if (!vertical && GetFontBold()) Embolden(page, x0, y, x - 2, y + size - 2);
}

}  // namespace

void RenderTextLine(int32_t x, int32_t y, const char* text, const TTextState* state, TPage* page) {
  RenderLine(x, y, text, state, page, false);
}

void RenderTextLineVertical(int32_t x, int32_t y, const char* text, const TTextState* state, TPage* page) {
  RenderLine(x, y, text, state, page, true);
}

TPage* PrepareTextWorkPage(int32_t width, int32_t height) {
  TPage* work = g_work && PageFromHandle(g_work_id) == g_work ? g_work : nullptr;
  if (work && (work->width != width || work->height != height)) {
    PageFree(work, 1);
    work = nullptr;
  }
  if (!work && SideFits(width) && SideFits(height)) {
    work = PageCreate8(width, height, 1);
    g_work_id = work ? work->id : 0;
  }
  g_work = work;
  if (work) memset(work->pixels, 255, static_cast<size_t>(work->stride) * work->height);
  return work;
}

void FreeTextWorkPage() {
  if (g_work && PageFromHandle(g_work_id) == g_work) PageFree(g_work, 1);
  g_work = nullptr;
  g_work_id = 0;
}

void ReleaseTextFonts() {
  ReleaseGlyphFont(&g_render.glyph);
  g_render.made = false;
  FreeTextWorkPage();
}

// --- edges -------------------------------------------------------------------------

namespace {

using C = TEdgeColour;
using W = TEdgeWhen;

#define OVRANI_OUTLINE(when)                                                                                \
  {0, 1, 0, 1, C::Edge, when}, {0, -1, 0, 1, C::Edge, when}, {0, 1, 0, -1, C::Edge, when},                 \
      {0, -1, 0, -1, C::Edge, when}, {0, 1, 0, 0, C::Edge, when}, {0, -1, 0, 0, C::Edge, when},            \
      {0, 0, 0, -1, C::Edge, when}, {0, 0, 0, 1, C::Edge, when}

// 0: a shadow s right and m down.
const TEdgeStamp kShadow[] = {{1, 0, 0, 1, C::Edge, W::Always}};
// 1: the outline, the eight neighbours at distance m.
const TEdgeStamp kOutline[] = {OVRANI_OUTLINE(W::Always)};
// 2 and 8: the outline with a deep shadow below right.
const TEdgeStamp kOutlineShadow[] = {OVRANI_OUTLINE(W::Always), {0, 2, 0, 2, C::Edge, W::Always},
                                     {0, 2, 0, 1, C::Edge, W::Always}};
// 3: a light shadow first, the outline over it.
const TEdgeStamp kLightShadowOutline[] = {{0, 2, 0, 2, C::EdgeOr808080, W::Always},
                                          {0, 2, 0, 1, C::EdgeOr808080, W::Always}, OVRANI_OUTLINE(W::Always)};
// 4 to 7 follow the player's settings: the shadow (twice, so its soft edges
// darken) with FontShadow, the outline with Fuchidori.
const TEdgeStamp kUserGrey[] = {{0, 2, 0, 2, C::EdgeOr505050, W::FontShadow},
                                {0, 2, 0, 2, C::EdgeOr505050, W::FontShadow}, OVRANI_OUTLINE(W::Fuchidori)};
const TEdgeStamp kUserGreyWide[] = {{0, 2, 1, 2, C::EdgeOr505050, W::FontShadow},
                                    {0, 2, 1, 2, C::EdgeOr505050, W::FontShadow}, OVRANI_OUTLINE(W::Fuchidori)};
const TEdgeStamp kUserEdge[] = {{0, 2, 0, 2, C::Edge, W::FontShadow},
                                {0, 2, 0, 2, C::Edge, W::FontShadow}, OVRANI_OUTLINE(W::Fuchidori)};
#undef OVRANI_OUTLINE

#define OVRANI_STYLE(rows, ws, hm) {rows, static_cast<int>(sizeof rows / sizeof rows[0]), ws, hm}
const TEdgeStyle kEdgeStyles[] = {
    OVRANI_STYLE(kShadow, 1, 1),              OVRANI_STYLE(kOutline, 1, 1),
    OVRANI_STYLE(kOutlineShadow, 2, 2),       OVRANI_STYLE(kLightShadowOutline, 2, 2),
    OVRANI_STYLE(kUserGrey, 2, 2),            OVRANI_STYLE(kUserGreyWide, 2, 2),
    OVRANI_STYLE(kUserEdge, 2, 2),            OVRANI_STYLE(kUserEdge, 2, 2),
    OVRANI_STYLE(kOutlineShadow, 2, 2),
};
#undef OVRANI_STYLE

uint32_t StampColour(TEdgeColour kind, int32_t edge) {
  const uint32_t c = static_cast<uint32_t>(edge) & 0xFFFFFF;
  switch (kind) {
    case C::EdgeOr808080: return c | 0x808080;
    case C::EdgeOr505050: return c | 0x505050;
    default: return c;
  }
}

bool StampApplies(TEdgeWhen when) {
  switch (when) {
    case W::FontShadow: return GetFontShadow() != 0;
    case W::Fuchidori: return GetFuchidori() != 0;
    default: return true;
  }
}

// A clipped copy of the rendered string to (x, y), filled through in a colour.
void Stamp(TPage* work, const TPageRect& source, TPage* page, int32_t x, int32_t y, uint32_t colour) {
  TPageRect s = source;
  TPageRect d = {x, y, 0, 0};
  if (PageClipCopy(work, &s, page, &d) != 0) return;
  PageFillMasked(work, &s, page, &d, colour);
}

}  // namespace

const TEdgeStyle* EdgeStyleOf(int32_t edge) {
  const int style = (edge >> 24) & 0x7F;
  return style < static_cast<int>(sizeof kEdgeStyles / sizeof kEdgeStyles[0]) ? &kEdgeStyles[style] : nullptr;
}

int32_t DrawTextString(const TTextState* state, TPage* page, const char* text, TPageRect* outRect, int keepWidths) {
  if (!text || !*text) return 0;
  const TTextState* s = Or(state);
  if (!page) page = TextStatePage(s);
  if (page && page->bitsPerPixel != 32) page = nullptr;
  const int vertical = Vertical();
  const int32_t size = s->size;
  // The text is drawn in the state's font.
  SelectGlyphFont(s, TextScale());
  TPage* work = vertical ? PrepareTextWorkPage(size, GetEnvClientHeight()) : PrepareTextWorkPage(GetEnvClientWidth(), size);
  int32_t width = 0, height = 0;
  MeasureText(s, text, keepWidths, &width, &height);
  TPageRect rect = vertical ? TPageRect{Wrap32(int64_t{s->cursorX} - size), s->cursorY, size, width}
                            : TPageRect{s->cursorX, s->cursorY, width, size};
  const int32_t sd = std::max(size / 9, 1);
  const int32_t m = std::max(size / 18, 1);
  if (work && page) {
    if (vertical) {
      RenderTextLineVertical(0, 0, text, s, work);
    } else {
      RenderTextLine(0, 0, text, s, work);
    }
    const TPageRect source = {0, 0, std::min(rect.w, work->width), std::min(rect.h, work->height)};
    if (const TEdgeStyle* style = EdgeStyleOf(s->edge)) {
      for (int i = 0; i < style->count; ++i) {
        const TEdgeStamp& st = style->stamps[i];
        if (!StampApplies(st.when)) continue;
        Stamp(work, source, page, Wrap32(int64_t{rect.x} + int64_t{st.xs} * sd + int64_t{st.xm} * m + st.x1),
              Wrap32(int64_t{rect.y} + int64_t{st.ym} * m),
              StampColour(st.colour, s->edge));
      }
    }
    Stamp(work, source, page, rect.x, rect.y, static_cast<uint32_t>(s->textColour) & 0xFFFFFF);
  }
  if (const TEdgeStyle* style = EdgeStyleOf(s->edge)) {
    rect.w = Wrap32(int64_t{rect.w} + int64_t{style->growWidthS} * sd + 1);
    rect.h = Wrap32(int64_t{rect.h} + int64_t{style->growHeightM} * m);
  }
  if (page) PageMarkDirty(page, &rect);
  if (outRect) *outRect = rect;
  return width;
}
