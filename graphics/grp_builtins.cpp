#include "graphics/grp_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "files/env.h"
#include "graphics/kernel.h"
#include "graphics/page.h"
#include "graphics/page_dirty.h"
#include "graphics/scale.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "platform/random.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/value.h"

namespace {

TGraphicsBuiltinLinks g_links;
TViewRect g_view{0, 0, 0, 0};

TPage* PageArg(const TArgs& a, int k) { return PageFromHandle(a.Int(k)); }
// The page of argument k, or null after reporting `message`.
TPage* PageOr(const TArgs& a, int k, const char* message) {
  TPage* page = PageArg(a, k);
  if (!page) ScriptError("%s", message);
  return page;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
uint8_t Byte(int32_t v) { return static_cast<uint8_t>(Clamp(v, 0, 255)); }

// The first 256 elements of a table argument, or null when the argument is
// not an int array whose innermost dimension holds 256.
const int32_t* TableArg(const TArgs& a, int k) {
  TArray* t = a.Array(k);
  if (!t || t->type != kTypeIntArray || t->dim3 < 256) return nullptr;
  return ArrayInts(t);
}

void ByteTable(const int32_t* table, uint8_t out[256]) {
  for (int i = 0; i < 256; ++i) out[i] = Byte(table[i]);
}

// --- the copy family ----------------------------------------------------------

// The rectangles of a copy: source {sx, sy, w, h} from arguments 2 to 5, the
// destination position from 7 and 8 or, with fewer than 8 arguments, the
// source position.
void CopyRects(const TArgs& a, TPageRect* s, TPageRect* d) {
  *s = TPageRect{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
  *d = a.argc < 8 ? TPageRect{s->x, s->y, 0, 0} : TPageRect{a.Int(7), a.Int(8), 0, 0};
}

// The source (argument 1) and destination (argument 6), each reported under
// the built-in's name when missing; false when either is.
bool CopyPages(const TArgs& a, const char* name, TPage** src, TPage** dst) {
  *src = PageArg(a, 1);
  if (!*src) {
    ScriptError("%s : 転送元ページが存在しません", name);
    return false;
  }
  *dst = PageArg(a, 6);
  if (!*dst) {
    ScriptError("%s : 転送先ページが存在しません", name);
    return false;
  }
  return true;
}

bool BothHaveAlpha(const TPage* src, const TPage* dst) { return src->alphaPage && dst->alphaPage; }

int BiGrpCopy(TArgs& a) {
  TPage *src, *dst;
  if (!CopyPages(a, "grp_copy", &src, &dst)) return 0;
  TPageRect s, d;
  CopyRects(a, &s, &d);
  if (PageClipCopy(src, &s, dst, &d)) return 0;
  PageCopyRect(src, &s, dst, &d);
  if (BothHaveAlpha(src, dst)) PageCopyRect(src->alphaPage, &s, dst->alphaPage, &d);
  PageMarkDirty(dst, &d);
  return 0;
}

int BiGrpSwap(TArgs& a) {
  TPage *src, *dst;
  if (!CopyPages(a, "grp_swap", &src, &dst)) return 0;
  if (!src->is8Bit && dst->is8Bit) {
    ScriptError("grp_swap : 32Bit->8Bitのコピーです");
    return 0;
  }
  if (src->is8Bit && !dst->is8Bit) {
    ScriptError("grp_swap : 8Bit->32Bitのコピーです");
    return 0;
  }
  TPageRect s, d;
  CopyRects(a, &s, &d);
  if (PageClipCopy(src, &s, dst, &d)) return 0;
  PageSwapRect(src, &s, dst, &d);
  if (BothHaveAlpha(src, dst)) PageSwapRect(src->alphaPage, &s, dst->alphaPage, &d);
  PageMarkDirty(dst, &d);
  PageMarkDirty(src, &s);
  return 0;
}

int BiGrpExtCopy(TArgs& a) {
  TPage *src, *dst;
  if (!CopyPages(a, "grp_extcopy", &src, &dst)) return 0;
  if (dst->is8Bit && (!src->is8Bit || src->alphaPage)) {
    ScriptError("grp_extcopy : 転送先に8ビットは指定できません");
    return 0;
  }
  TPageRect s, d;
  CopyRects(a, &s, &d);
  const int32_t level = a.argc >= 9 ? a.Int(9) : 0;
  if (PageClipCopy(src, &s, dst, &d)) return 0;
  if (src->alphaPage) {
    PageAlphaBlend(src, &s, dst, &d, level);
  } else {
    PageLevelBlend(src, &s, dst, &d, level);
  }
  PageMarkDirty(dst, &d);
  return 0;
}

// grp_mulcopy and grp_revmulcopy: two 8-bit pages.
int Copy8(TArgs& a, const char* name, void (*kernel)(TPage*, const TPageRect*, TPage*, const TPageRect*)) {
  TPage *src, *dst;
  if (!CopyPages(a, name, &src, &dst)) return 0;
  if (!src->is8Bit || !dst->is8Bit) {
    ScriptError("%s : 転送元、転送先共にに8ビットしか指定できません", name);
    return 0;
  }
  TPageRect s, d;
  CopyRects(a, &s, &d);
  if (PageClipCopy(src, &s, dst, &d)) return 0;
  kernel(src, &s, dst, &d);
  PageMarkDirty(dst, &d);
  return 0;
}

int BiGrpMulCopy(TArgs& a) { return Copy8(a, "grp_mulcopy", &PageMulCopy8); }
int BiGrpRevMulCopy(TArgs& a) { return Copy8(a, "grp_revmulcopy", &PageScreenCopy8); }

// The source's transparencies for the call are the base page remapped
// through the table. Where the base page does not reach (it may be smaller
// than the source), the source does not show.
int BiGrpAlfaTabledCopy(TArgs& a) {
  TPage *src, *dst;
  if (!CopyPages(a, "grp_alfa_tabled_copy", &src, &dst)) return 0;
  TPage* base = PageOr(a, 9, "grp_alfa_tabled_copy : αのベースページが存在しません");
  if (!base) return 0;
  if (!base->is8Bit) {
    ScriptError("grp_alfa_tabled_copy : αのページが８ビットでは有りません");
    return 0;
  }
  if (!src->is8Bit && dst->is8Bit) {
    ScriptError("grp_alfa_tabled_copy : 24Bit->8Bitのコピーです");
    return 0;
  }
  const int32_t* table = TableArg(a, 10);
  if (!table) {
    ScriptError("grp_alfa_tabled_copy : 配列の要素が不足しています。");
    return 0;
  }
  TPageRect s, d;
  CopyRects(a, &s, &d);
  if (PageClipCopy(src, &s, dst, &d)) return 0;
  uint8_t bytes[256];
  ByteTable(table, bytes);
  TPage* alpha = PageCreate8(src->width, src->height, 0);
  if (!alpha) return 0;
  memset(alpha->pixels, 255, static_cast<size_t>(alpha->stride) * alpha->height);
  PageRemap(base, alpha, bytes);
  PageAlphaBlendThrough(src, alpha, &s, dst, &d, 0);
  PageFree(alpha, 0);
  PageMarkDirty(dst, &d);
  return 0;
}

// Arguments 7 to 10 as the destination rectangle.
TPageRect DestRect(const TArgs& a) { return TPageRect{a.Int(7), a.Int(8), a.Int(9), a.Int(10)}; }

int BiGrpModCopy(TArgs& a) {
  TPage *src, *dst;
  if (!CopyPages(a, "grp_modcopy", &src, &dst)) return 0;
  const TPageRect s{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
  const TPageRect d = DestRect(a);
  PageStretchRect(src, &s, dst, &d);
  if (BothHaveAlpha(src, dst)) PageStretchRect(src->alphaPage, &s, dst->alphaPage, &d);
  PageMarkDirty(dst, &d);
  return 0;
}

int BiGrpModifyCopy(TArgs& a) {
  TPage *src, *dst;
  if (!CopyPages(a, "grp_modify_copy", &src, &dst)) return 0;
  const TPageRect s{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
  const TPageRect d = DestRect(a);
  GrpModifyCopy(src, &s, dst, &d, static_cast<double>(a.Float(11)), static_cast<double>(a.Float(12)),
                static_cast<double>(a.Float(13)));
  PageMarkDirty(dst, &d);
  return 0;
}

int BiFuchidoriCopy(TArgs& a) {
  TPage* src = PageOr(a, 1, "fuchidori_copy : 転送元ページが存在しません");
  if (!src) return 0;
  TPage* dst = PageOr(a, 2, "fuchidori_copy : 転送先ページが存在しません");
  if (!dst) return 0;
  TPage* index = PageOr(a, 3, "fuchidori_copy : αテーブルページが存在しません");
  if (!index) return 0;
  if (!index->is8Bit) {
    ScriptError("fuchidori_copy : αテーブルページが８ビットでは有りません");
    return 0;
  }
  if (src->is8Bit || dst->is8Bit) {
    ScriptError("fuchidori_copy : 8bitには対応していません");
    return 0;
  }
  const int32_t* table = TableArg(a, 6);
  if (!table) {
    ScriptError("fuchidori_copy : 配列の要素が不足しています。");
    return 0;
  }
  TPageRect s{0, 0, std::min(index->width, src->width), std::min(index->height, src->height)};
  TPageRect d{a.Int(4), a.Int(5), 0, 0};
  if (PageClipCopy(src, &s, dst, &d)) return 0;
  PageTableEffect(src, dst, index, &s, &d, table);
  PageMarkDirty(dst, &d);
  return 0;
}

// --- box operations -------------------------------------------------------------

// The page of argument 1 and the clipped rectangle of arguments 2 to 5; null
// after reporting `missing`, or when nothing of the rectangle remains. An
// 8-bit page is reported with `no8Bit` when one is given.
TPage* BoxPage(const TArgs& a, const char* missing, const char* no8Bit, TPageRect* r) {
  TPage* page = PageArg(a, 1);
  if (!page) {
    ScriptError("%s", missing);
    return nullptr;
  }
  if (no8Bit && page->is8Bit) {
    ScriptError("%s", no8Bit);
    return nullptr;
  }
  *r = TPageRect{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
  if (PageClipRect(page, r)) return nullptr;
  return page;
}

// Applies f to the B, G, R bytes of every pixel of the clipped rectangle of
// a 32-bit page and marks it.
template <typename F>
void EachPixel(TPage* page, const TPageRect& r, F f) {
  if (!PageOwnPixels(page)) return;
  for (int32_t y = 0; y < r.h; ++y) {
    uint8_t* p = PageRow(page, r.y + y) + 4 * static_cast<ptrdiff_t>(r.x);
    for (int32_t x = 0; x < r.w; ++x, p += 4) f(p);
  }
  PageMarkDirty(page, &r);
}

int BiGrpBoxFill(TArgs& a) {
  TPageRect r;
  TPage* page = BoxPage(a, "grp_boxfill : ページが存在しません", nullptr, &r);
  if (page) PageFillRect(page, &r, static_cast<uint32_t>(a.Int(6)));
  return 0;
}

int BiGrpExtBoxFill(TArgs& a) {
  TPageRect r;
  TPage* page = BoxPage(a, "grp_extboxfill : ページが存在しません", nullptr, &r);
  if (page) {
    const int64_t level = int64_t{a.Int(7)} + 1;
    PageFillRectBlend(page, &r, static_cast<uint32_t>(a.Int(6)), static_cast<int32_t>(std::clamp<int64_t>(level, 1, 256)));
  }
  return 0;
}

// The colour's bytes in page order: B, G, R.
void ColourBytes(uint32_t colour, uint32_t c[3]) {
  c[0] = (colour >> 16) & 255;
  c[1] = (colour >> 8) & 255;
  c[2] = colour & 255;
}

int BiGrpMulBoxFill(TArgs& a) {
  TPageRect r;
  TPage* page = BoxPage(a, "grp_mulboxfill : ページが存在しません", "grp_mulboxfill : 256色には対応していません。", &r);
  if (!page) return 0;
  uint32_t c[3];
  ColourBytes(static_cast<uint32_t>(a.Int(6)), c);
  EachPixel(page, r, [&](uint8_t* p) {
    for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(((c[i] + 1) * p[i]) >> 8);
  });
  return 0;
}

int BiGrpOverlayBoxFill(TArgs& a) {
  TPageRect r;
  TPage* page = BoxPage(a, "grp_mulboxfill : ページが存在しません", "grp_mulboxfill : 256色には対応していません。", &r);
  if (!page) return 0;
  uint32_t c[3];
  ColourBytes(static_cast<uint32_t>(a.Int(6)), c);
  EachPixel(page, r, [&](uint8_t* p) {
    for (int i = 0; i < 3; ++i) {
      const uint32_t v = p[i];
      p[i] = static_cast<uint8_t>(v < 128 ? 2 * v * c[i] / 255 : 2 * (v + c[i] - v * c[i] / 255) - 255);
    }
  });
  return 0;
}

int BiGrpReverse(TArgs& a) {
  TPageRect r;
  TPage* page = BoxPage(a, "grp_reverse : ページが存在しません", "grp_reverse : 256色には対応していません。", &r);
  if (!page) return 0;
  EachPixel(page, r, [](uint8_t* p) {
    for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
  });
  return 0;
}

// Tones B, G, R in place by brightness between the two colours, mixed with
// the old value at weight g (0 to 256) when g is not negative.
void Sepia(uint8_t* p, const uint32_t dark[3], const uint32_t light[3], int32_t g) {
  const uint32_t k = 2u * p[2] + 4u * p[1] + p[0] + 1;
  for (int i = 0; i < 3; ++i) {
    const uint32_t toned = (light[i] * k + dark[i] * (2049 - k)) >> 11;
    p[i] = static_cast<uint8_t>(g < 0 ? toned : (static_cast<uint32_t>(g) * p[i] + toned * (257 - g)) / 256);
  }
}

int BiGrpSepia(TArgs& a) {
  TPageRect r;
  TPage* page = BoxPage(a, "grp_sepia : ページが存在しません", nullptr, &r);
  if (!page) return 0;
  uint32_t dark[3], light[3];
  ColourBytes(static_cast<uint32_t>(a.Int(6)), dark);
  ColourBytes(static_cast<uint32_t>(a.Int(7)), light);
  // The mixing weight level + 1 is kept within 0..256, where the mix stays
  // a byte.
  const int32_t g = a.argc >= 8 ? static_cast<int32_t>(std::clamp<int64_t>(int64_t{a.Int(8)} + 1, 0, 256)) : -1;
  if (page->is8Bit) {
    // The palette is toned: the whole page changes colour.
    for (int i = 0; i < 256; ++i) Sepia(page->palette + 4 * i, dark, light, g);
    PageMarkDirty(page, &r);
    return 0;
  }
  if (page->bitsPerPixel != 32) return 0;
  EachPixel(page, r, [&](uint8_t* p) { Sepia(p, dark, light, g); });
  return 0;
}

// --- single pixels, tables, mosaic, alpha pages ----------------------------------

bool Inside(const TPage* page, int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < page->width && y < page->height; }

int BiGrpPointGet(TArgs& a) {
  TPage* page = PageOr(a, 1, "grp_point_get : ページが存在しません");
  if (!page) return 0;
  const int32_t x = a.Int(2), y = a.Int(3);
  if (!Inside(page, x, y)) return -1;
  const uint8_t* p;
  if (page->is8Bit) {
    p = page->palette + 4 * PageRow(page, y)[x];
  } else if (page->bitsPerPixel == 32) {
    p = PageRow(page, y) + 4 * static_cast<ptrdiff_t>(x);
  } else {
    return -1;
  }
  return static_cast<int32_t>(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
}

int BiGrpPointSet(TArgs& a) {
  TPage* page = PageOr(a, 1, "grp_point_set : ページが存在しません");
  if (!page) return 0;
  const int32_t x = a.Int(2), y = a.Int(3);
  const uint32_t colour = static_cast<uint32_t>(a.Int(4));
  if (!Inside(page, x, y) || !PageOwnPixels(page)) return 0;
  if (page->is8Bit) {
    PageRow(page, y)[x] = static_cast<uint8_t>(colour);
  } else if (page->bitsPerPixel == 32) {
    uint8_t* p = PageRow(page, y) + 4 * static_cast<ptrdiff_t>(x);
    p[0] = static_cast<uint8_t>(colour >> 16);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour);
  } else {
    return 0;
  }
  const TPageRect r{x, y, 1, 1};
  PageMarkDirty(page, &r);
  return 0;
}

int BiMakeAlfaTable(TArgs& a) {
  TPage* src = PageOr(a, 1, "make_alfa_table : 転送元ページが存在しません");
  if (!src) return 0;
  TPage* dst = PageOr(a, 2, "make_alfa_table : 転送先ページが存在しません");
  if (!dst) return 0;
  if (!src->is8Bit) {
    ScriptError("make_alfa_table : 転送元αのページが８ビットでは有りません");
    return 0;
  }
  if (!dst->is8Bit) {
    ScriptError("make_alfa_table : 転送先αのページが８ビットでは有りません");
    return 0;
  }
  const int32_t* table = TableArg(a, 3);
  if (!table) {
    ScriptError("make_alfa_table : 配列の要素が不足しています。");
    return 0;
  }
  uint8_t bytes[256];
  ByteTable(table, bytes);
  PageRemap(src, dst, bytes);
  const TPageRect all{0, 0, dst->width, dst->height};
  PageMarkDirty(dst, &all);
  return 0;
}

int32_t Draw(int32_t n) { return Rand() % n; }

// Mosaic of size x size blocks: the grid is centred on the clipped
// destination rectangle D, edge blocks cut by D; each block takes the average
// of three source pixels picked at random within the matching source block.
void Mosaic(TPage* src, const TPageRect& s, TPage* dst, const TPageRect& D, int32_t size) {
  if (!PageOwnPixels(dst)) return;
  const int64_t X = D.x, Y = D.y, W = D.w, H = D.h;
  for (int64_t by = Y + (H % size) / 2 - size; by < Y + H; by += size) {
    const int64_t y0 = std::max(by, Y), y1 = std::min(by + size, Y + H);
    if (y1 <= y0) continue;
    for (int64_t bx = X + (W % size) / 2 - size; bx < X + W; bx += size) {
      const int64_t x0 = std::max(bx, X), x1 = std::min(bx + size, X + W);
      if (x1 <= x0) continue;
      const int32_t bw = static_cast<int32_t>(x1 - x0), bh = static_cast<int32_t>(y1 - y0);
      const int64_t sx = s.x + x0 - X, sy = s.y + y0 - Y;
      uint32_t sum[3] = {0, 0, 0};
      for (int pick = 0; pick < 3; ++pick) {
        const int32_t row = Draw(bh);
        const int32_t col = Draw(bw);
        const uint8_t* p = PageRow(src, static_cast<int32_t>(sy + row)) + 4 * (sx + col);
        for (int i = 0; i < 3; ++i) sum[i] += p[i];
      }
      uint8_t* first = PageRow(dst, static_cast<int32_t>(y0)) + 4 * x0;
      for (int32_t x = 0; x < bw; ++x) {
        for (int i = 0; i < 3; ++i) first[4 * x + i] = static_cast<uint8_t>(sum[i] / 3);
      }
      for (int64_t y = y0 + 1; y < y1; ++y) memcpy(PageRow(dst, static_cast<int32_t>(y)) + 4 * x0, first, 4 * static_cast<size_t>(bw));
    }
  }
}

int BiMakeMosaic(TArgs& a) {
  TPage *src, *dst;
  if (!CopyPages(a, "make_mosaic", &src, &dst)) return 0;
  if (src->bitsPerPixel != 32 || dst->bitsPerPixel != 32) {
    ScriptError("make_mosaic : 8Bitには対応していません");
    return 0;
  }
  TPageRect s{a.Int(2), a.Int(3), std::max(a.Int(4), 1), std::max(a.Int(5), 1)};
  TPageRect d{a.Int(7), a.Int(8), 0, 0};
  // A block size below 1 would divide by zero; it counts as 1 (each pixel
  // its own block).
  const int32_t size = std::max(a.Int(9), 1);
  if (PageClipCopy(src, &s, dst, &d)) return 0;
  Mosaic(src, s, dst, d, size);
  PageMarkDirty(dst, &d);
  return 0;
}

// A sprite handle answers the alpha page of the sprite's source page, the
// page whose transparencies the sprite shows.
int BiGetAlfaPage(TArgs& a) {
  TPage* page = PageArg(a, 1);
  if (!page) {
    if (const TSprite* sprite = SpriteFromHandle(a.Int(1))) page = sprite->source;
  }
  if (!page) {
    ScriptError("get_alfapage : 指定ページが存在しません");
    return 0;
  }
  return page->alphaPage ? page->alphaPage->id : 0;
}

// --- display ---------------------------------------------------------------------

int32_t PageW() { return GetScreenPage() ? GetScreenPage()->width : 0; }
int32_t PageH() { return GetScreenPage() ? GetScreenPage()->height : 0; }

// The picture's top-left corner in the window at (x, y), presented w x h
// large at scales in thousandths (see ViewScaleFactor). Setting the view
// leaves the centring offset at 0, so the corner is set afterwards.
void SetView(int32_t x, int32_t y, int32_t w, int32_t h, double zx, double zy) {
  ScreenSetView(x, y, w, h, ViewScaleFactor(zx, w, PageW()), ViewScaleFactor(zy, h, PageH()));
  const TScreenGeometry g = ScreenGetGeometry();
  if (g.presentW == w && g.presentH == h) ScreenSetCenterOffset(x, y);
}

int BiChangeScreenSize(TArgs& a) {
  const int32_t w = a.Int(1), h = a.Int(2);
  const int32_t zx = a.argc >= 4 ? a.Int(3) : 1000, zy = a.argc >= 4 ? a.Int(4) : 1000;
  SetView(g_view.x, g_view.y, g_view.w, g_view.h, zx, zy);
  ScreenClear();
  if (g_links.set_game_screen_size) g_links.set_game_screen_size(w, h, GetReleaseMode() == 1 ? 0 : 1);
  // Twice, as the window's size rules may need a second pass once the menu
  // bar has settled.
  for (int i = 0; i < 2 && g_links.refit_main_window; ++i) g_links.refit_main_window();
  return 0;
}

int BiChangeViewRect(TArgs& a) {
  const int32_t x = a.argc >= 4 ? a.Int(3) : 0, y = a.argc >= 4 ? a.Int(4) : 0;
  g_view = TViewRect{x, y, a.Int(1), a.Int(2)};
  SetView(x, y, g_view.w, g_view.h, -1.0, -1.0);
  ScreenClear();
  return 0;
}

int BiGrpZoom(TArgs& a) {
  const TZoomView v = ZoomView(a.Float(1), GetEnvClientWidth(), GetEnvClientHeight());
  SetView(v.centreX, v.centreY, v.presentW, v.presentH, v.e, v.e);
  return 0;
}

int BiGrpFrontOffset(TArgs& a) {
  ScreenSetScroll(a.Int(1), a.Int(2));
  return 0;
}

int BiFullScreenLenY(TArgs& a) {
  return g_links.pick_full_screen_height ? g_links.pick_full_screen_height(a.Int(1), a.Int(2)) : a.Int(2);
}

int BiFullScreenLenX(TArgs& a) {
  return g_links.pick_full_screen_width ? g_links.pick_full_screen_width(a.Int(1), a.Int(2)) : a.Int(1);
}

const TBuiltinDef kGraphicsRows[] = {
    {"grp_copy", 0x56bbba3a, TBuiltinKind::Int, BiGrpCopy},
    {"grp_swap", 0x87113971, TBuiltinKind::Int, BiGrpSwap},
    {"grp_extcopy", 0x30636d6e, TBuiltinKind::Int, BiGrpExtCopy},
    {"grp_mulcopy", 0xa361d9f7, TBuiltinKind::Int, BiGrpMulCopy},
    {"grp_revmulcopy", 0x4697d2dd, TBuiltinKind::Int, BiGrpRevMulCopy},
    {"grp_alfa_tabled_copy", 0xe5e4e2ff, TBuiltinKind::Int, BiGrpAlfaTabledCopy},
    {"grp_modcopy", 0xda675785, TBuiltinKind::Int, BiGrpModCopy},
    {"grp_modify_copy", 0xac796720, TBuiltinKind::Int, BiGrpModifyCopy},
    {"fuchidori_copy", 0x4afc5c07, TBuiltinKind::Int, BiFuchidoriCopy},
    {"grp_boxfill", 0xd01be374, TBuiltinKind::Int, BiGrpBoxFill},
    {"grp_extboxfill", 0xfddf6c40, TBuiltinKind::Int, BiGrpExtBoxFill},
    {"grp_mulboxfill", 0x61bae53c, TBuiltinKind::Int, BiGrpMulBoxFill},
    {"grp_overlayboxfill", 0x89b59d02, TBuiltinKind::Int, BiGrpOverlayBoxFill},
    {"grp_reverse", 0x053fac99, TBuiltinKind::Int, BiGrpReverse},
    {"grp_sepia", 0xfd128a61, TBuiltinKind::Int, BiGrpSepia},
    {"grp_point_get", 0x4c310b4b, TBuiltinKind::Int, BiGrpPointGet},
    {"grp_point_set", 0x7e277952, TBuiltinKind::Int, BiGrpPointSet},
    {"make_alfa_table", 0x3cad3884, TBuiltinKind::Int, BiMakeAlfaTable},
    {"make_mosaic", 0x9ac11f47, TBuiltinKind::Int, BiMakeMosaic},
    {"get_alfapage", 0x70612db5, TBuiltinKind::Int, BiGetAlfaPage},
    {"change_screen_size", 0x29098ec0, TBuiltinKind::Int, BiChangeScreenSize},
    {"change_view_rect", 0x09c43040, TBuiltinKind::Int, BiChangeViewRect},
    {"grp_zoom", 0x4fa8483f, TBuiltinKind::Int, BiGrpZoom},
    {"grp_front_offset", 0x171aee22, TBuiltinKind::Int, BiGrpFrontOffset},
    {"fullscreen_len_y", 0x2159ebe0, TBuiltinKind::Int, BiFullScreenLenY},
    {"fullscreen_len_x", 0xf63ed9ae, TBuiltinKind::Int, BiFullScreenLenX},
};

}  // namespace

double ViewScaleFactor(double thousandths, int32_t presented, int32_t pageSide) {
  if (thousandths > 0.0) return thousandths / 1000.0;
  return pageSide > 0 ? static_cast<double>(presented) / pageSide : 0.0;
}

TZoomView ZoomView(float factor, int32_t W, int32_t H) {
  const double t = std::trunc(static_cast<double>(factor) * 1000.0);
  int32_t e = !(t == t) ? 0 : static_cast<int32_t>(std::clamp(t, -2147483647.0, 2147483647.0));
  if (e % 2 != 0) --e;
  TZoomView v;
  v.e = e;
  // Presented at e / 1000 of the game size and shifted back by half of what
  // it grew, so that the window shows the middle of the picture.
  const int64_t pw = int64_t{W} * e / 1000, ph = int64_t{H} * e / 1000;
  v.presentW = static_cast<int32_t>(std::clamp<int64_t>(pw, INT32_MIN, INT32_MAX));
  v.presentH = static_cast<int32_t>(std::clamp<int64_t>(ph, INT32_MIN, INT32_MAX));
  v.centreX = static_cast<int32_t>(std::clamp<int64_t>(-((pw - W) / 2), INT32_MIN, INT32_MAX));
  v.centreY = static_cast<int32_t>(std::clamp<int64_t>(-((ph - H) / 2), INT32_MIN, INT32_MAX));
  return v;
}

void SetGraphicsBuiltinLinks(const TGraphicsBuiltinLinks& links) { g_links = links; }
TViewRect GraphicsViewRect() { return g_view; }
void GraphicsResetForTests() { g_view = TViewRect{0, 0, 0, 0}; }

extern const TBuiltinTable kGraphicsBuiltins = {"graphics", kGraphicsRows, sizeof kGraphicsRows / sizeof kGraphicsRows[0]};
