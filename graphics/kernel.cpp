#include "graphics/kernel.h"

#include <cstdlib>
#include <cstring>

#include "graphics/kernel_rows.h"

namespace {

TKernelLevel DetectBest() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return TKernelLevel::Avx2;
  if (__builtin_cpu_supports("sse2")) return TKernelLevel::Sse2;
  return TKernelLevel::Scalar;
}

const TKernelRows* RowsOf(TKernelLevel level) {
  switch (level) {
    case TKernelLevel::Avx2: return &kKernelRowsAvx2;
    case TKernelLevel::Sse2: return &kKernelRowsSse2;
    default: return &kKernelRowsScalar;
  }
}

// Constant-initialised to the scalar loops, so a kernel run before this
// file's start-up code still gives the right result; then the best level.
TKernelLevel g_level = TKernelLevel::Scalar;
const TKernelRows* g_rows = &kKernelRowsScalar;
const bool g_selected = [] {
  g_level = DetectBest();
  g_rows = RowsOf(g_level);
  return true;
}();

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool Inside(const TPage* page, const TPageRect& r) {
  return r.x >= 0 && r.y >= 0 && r.w >= 0 && r.h >= 0 && r.x <= page->width - r.w &&
         r.y <= page->height - r.h;
}

// The shared checks of every two-page kernel: both pages present, the source
// rectangle inside the source and the same size at d inside the destination.
bool Fits(const TPage* src, const TPageRect* sr, const TPage* dst, const TPageRect* d) {
  if (!src || !sr || !dst || !d) return false;
  if (sr->w <= 0 || sr->h <= 0) return false;
  return Inside(src, *sr) && Inside(dst, TPageRect{d->x, d->y, sr->w, sr->h});
}

// Fits, and the destination (with the alpha page it may compose) has pixels
// of its own to write: a page loaded while the image cache keeps the same
// image shares the cache's pixels until its first change.
bool FitsForWrite(const TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d) {
  return Fits(src, sr, dst, d) && PageOwnPixelsWithAlpha(dst);
}

// The vector row loops read a whole block before writing it; on one page
// with overlapping rectangles only the pixel-by-pixel order of the scalar
// loops gives the defined result.
const TKernelRows& RowsFor(const TPage* src, const TPageRect* sr, const TPage* dst, const TPageRect* d) {
  if (src == dst && sr->x < d->x + sr->w && d->x < sr->x + sr->w && sr->y < d->y + sr->h &&
      d->y < sr->y + sr->h) {
    return kKernelRowsScalar;
  }
  return *g_rows;
}

uint8_t* Px(const TPage* page, int32_t x, int32_t y) {
  return PageRow(page, y) + static_cast<ptrdiff_t>(x) * (page->bitsPerPixel / 8);
}

// Runs body(row) for rows 0..h-1 top first, or bottom first when asked.
template <typename F>
void ForRows(int32_t h, bool bottomFirst, F body) {
  if (bottomFirst) {
    for (int32_t r = h - 1; r >= 0; --r) body(r);
  } else {
    for (int32_t r = 0; r < h; ++r) body(r);
  }
}

}  // namespace

const TKernelRows& KernelRows() { return *g_rows; }
TKernelLevel KernelBestLevel() { return DetectBest(); }
TKernelLevel KernelLevel() { return g_level; }

void KernelSetLevel(TKernelLevel level) {
  TKernelLevel best = DetectBest();
  if (static_cast<int>(level) > static_cast<int>(best)) level = best;
  g_level = level;
  g_rows = RowsOf(level);
}

void RowLerp(uint8_t* out, const uint8_t* p, const uint8_t* q, int n, int f) {
  g_rows->rowLerp(out, p, q, n, f);
}

void PageCopyRect(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d) {
  if (!FitsForWrite(src, sr, dst, d)) return;
  const int32_t w = sr->w, h = sr->h;
  const int sb = src->bitsPerPixel, db = dst->bitsPerPixel;
  if ((sb == 8 && db == 8) || (sb == 32 && db == 32)) {
    const size_t bytes = static_cast<size_t>(w) * (sb / 8);
    // Same rows on one page: each row is moved overlap-safe; otherwise the
    // row order keeps an overlapping copy from reading rows it already wrote.
    // Between two pages nothing overlaps and rows go top first.
    const bool bottomFirst = src == dst && sr->y != d->y && d->y >= sr->y;
    ForRows(h, bottomFirst, [&](int32_t r) {
      memmove(Px(dst, d->x, d->y + r), Px(src, sr->x, sr->y + r), bytes);
    });
  } else if (sb == 8 && db == 32) {
    const uint8_t* pal = src->palette;
    for (int32_t r = 0; r < h; ++r) {
      const uint8_t* s = Px(src, sr->x, sr->y + r);
      uint8_t* o = Px(dst, d->x, d->y + r);
      for (int32_t i = 0; i < w; ++i, o += 4) {
        const uint8_t* e = pal + 4 * s[i];
        o[0] = e[0];
        o[1] = e[1];
        o[2] = e[2];
      }
    }
  } else if (sb == 32 && db == 8) {
    for (int32_t r = 0; r < h; ++r) {
      const uint8_t* s = Px(src, sr->x, sr->y + r);
      uint8_t* o = Px(dst, d->x, d->y + r);
      for (int32_t i = 0; i < w; ++i) o[i] = s[4 * i + 2];
    }
  }
}

void PageSwapRect(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d) {
  if (!FitsForWrite(src, sr, dst, d) || !PageOwnPixels(src)) return;
  const int sb = src->bitsPerPixel, db = dst->bitsPerPixel;
  if (!((sb == 8 && db == 8) || (sb == 32 && db == 32))) return;
  const size_t bytes = static_cast<size_t>(sr->w) * (sb / 8);
  uint8_t* buffer = static_cast<uint8_t*>(malloc(bytes));
  if (!buffer) return;
  const bool bottomFirst = !(src == dst && sr->y == d->y) && d->y >= sr->y;
  ForRows(sr->h, bottomFirst, [&](int32_t r) {
    uint8_t* s = Px(src, sr->x, sr->y + r);
    uint8_t* o = Px(dst, d->x, d->y + r);
    memcpy(buffer, o, bytes);
    memmove(o, s, bytes);
    memmove(s, buffer, bytes);
  });
  free(buffer);
}

void PageAddBlend(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t) {
  if (!FitsForWrite(src, sr, dst, d) || src->bitsPerPixel != 32 || dst->bitsPerPixel != 32) return;
  if (t == 255) return;
  const int k = t == 0 ? -1 : Clamp(255 - Clamp(t, -1, 256), 0, 255);
  const TKernelRows& rows = RowsFor(src, sr, dst, d);
  for (int32_t r = 0; r < sr->h; ++r)
    rows.addRow(Px(dst, d->x, d->y + r), Px(src, sr->x, sr->y + r), 4 * sr->w, k);
}

void PageLightenBlend(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t) {
  if (!FitsForWrite(src, sr, dst, d) || src->bitsPerPixel != 32 || dst->bitsPerPixel != 32) return;
  if (t == 255) return;
  int k = 0;
  if (t != 0) {
    k = Clamp(t, 0, 256);
    if (k == 0) return;  // a negative level
  }
  const TKernelRows& rows = RowsFor(src, sr, dst, d);
  for (int32_t r = 0; r < sr->h; ++r)
    rows.lightenRow(Px(dst, d->x, d->y + r), Px(src, sr->x, sr->y + r), 4 * sr->w, k);
}

void PageMultiplyBlend(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t) {
  if (!FitsForWrite(src, sr, dst, d) || src->bitsPerPixel != 32 || dst->bitsPerPixel != 32) return;
  const int a = Clamp(Clamp(t, -1, 256) + 1, 1, 256);
  const TKernelRows& rows = RowsFor(src, sr, dst, d);
  for (int32_t r = 0; r < sr->h; ++r)
    rows.multiplyRow(Px(dst, d->x, d->y + r), Px(src, sr->x, sr->y + r), sr->w, a);
}

void PageLevelBlend(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t) {
  if (!FitsForWrite(src, sr, dst, d)) return;
  const int sb = src->bitsPerPixel, db = dst->bitsPerPixel;
  t = Clamp(t, 0, 255);
  // The row order matters only within one page; between two pages rows go
  // top first, the order memory is read fastest in.
  const bool bottomFirst = src == dst && d->y >= sr->y;
  if ((sb == 32 && db == 32) || (sb == 8 && db == 8)) {
    const TKernelRows& rows = RowsFor(src, sr, dst, d);
    const int n = sr->w * (sb / 8);
    ForRows(sr->h, bottomFirst, [&](int32_t r) {
      uint8_t* o = Px(dst, d->x, d->y + r);
      rows.rowLerp(o, o, Px(src, sr->x, sr->y + r), n, t);
    });
  } else if (sb == 8 && db == 32) {
    uint8_t ta[256], tb[256];
    for (unsigned i = 0; i < 256; ++i) {
      ta[i] = static_cast<uint8_t>((i * (static_cast<unsigned>(t) + 1)) >> 8);
      tb[i] = static_cast<uint8_t>((i * (256 - static_cast<unsigned>(t))) >> 8);
    }
    const uint8_t* pal = src->palette;
    ForRows(sr->h, bottomFirst, [&](int32_t r) {
      const uint8_t* s = Px(src, sr->x, sr->y + r);
      uint8_t* o = Px(dst, d->x, d->y + r);
      for (int32_t i = 0; i < sr->w; ++i, o += 4) {
        const uint8_t* e = pal + 4 * s[i];
        o[0] = static_cast<uint8_t>(ta[o[0]] + tb[e[0]]);
        o[1] = static_cast<uint8_t>(ta[o[1]] + tb[e[1]]);
        o[2] = static_cast<uint8_t>(ta[o[2]] + tb[e[2]]);
      }
    });
  }
}

void PageAlphaBlendThrough(TPage* src, TPage* alpha, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t) {
  if (!src || !alpha) return;
  TPage* own = src->alphaPage;
  const int32_t owns = src->ownsAlpha;
  if (PageAttachAlpha(src, alpha, 0) != 0) return;
  PageAlphaBlend(src, sr, dst, d, t);
  PageAttachAlpha(src, own, owns);
}

void PageAlphaBlend(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t) {
  if (!FitsForWrite(src, sr, dst, d) || dst->bitsPerPixel != 32) return;
  const TPage* sa = src->alphaPage;
  // The alpha page attaches only at its page's size, so sr fits it too.
  if (!sa) return;
  if (t < 0) t = 0;
  const int32_t w = sr->w, h = sr->h;
  const TKernelRows& rows = RowsFor(src, sr, dst, d);
  if (t < 255) {
    if (src->bitsPerPixel == 32) {
      for (int32_t r = 0; r < h; ++r)
        rows.alphaRow32(Px(dst, d->x, d->y + r), Px(src, sr->x, sr->y + r), Px(sa, sr->x, sr->y + r), w, t);
    } else if (src->bitsPerPixel == 8) {
      const uint8_t* pal = src->palette;
      for (int32_t r = 0; r < h; ++r) {
        const uint8_t* s = Px(src, sr->x, sr->y + r);
        const uint8_t* a = Px(sa, sr->x, sr->y + r);
        uint8_t* o = Px(dst, d->x, d->y + r);
        for (int32_t i = 0; i < w; ++i, o += 4) {
          const unsigned k = a[i] + static_cast<unsigned>(t) + 1;
          if (k >= 255) continue;
          const uint8_t* e = pal + 4 * s[i];
          if (k <= 2) {
            memcpy(o, e, 4);
            continue;
          }
          const unsigned ke = 257 - k;
          o[0] = static_cast<uint8_t>((e[0] * ke + o[0] * k) >> 8);
          o[1] = static_cast<uint8_t>((e[1] * ke + o[1] * k) >> 8);
          o[2] = static_cast<uint8_t>((e[2] * ke + o[2] * k) >> 8);
        }
      }
    } else {
      return;
    }
  } else if (src->bitsPerPixel != 32 && src->bitsPerPixel != 8) {
    return;
  }
  if (TPage* da = dst->alphaPage) {
    const TKernelRows& mul = RowsFor(sa, sr, da, d);  // pages may share an alpha page
    for (int32_t r = 0; r < h; ++r) mul.alphaMul(Px(da, d->x, d->y + r), Px(sa, sr->x, sr->y + r), w);
  }
}

void PageFillMasked(TPage* mask, const TPageRect* mr, TPage* dst, const TPageRect* d, uint32_t colour) {
  if (!FitsForWrite(mask, mr, dst, d) || mask->bitsPerPixel != 8 || dst->bitsPerPixel != 32) return;
  const TKernelRows& rows = *g_rows;  // the two pages differ in depth, so never overlap
  for (int32_t r = 0; r < mr->h; ++r)
    rows.fillMaskedRow(Px(dst, d->x, d->y + r), Px(mask, mr->x, mr->y + r), mr->w, colour);
  if (TPage* da = dst->alphaPage) {
    const TKernelRows& mul = RowsFor(mask, mr, da, d);  // the mask may be that alpha page
    for (int32_t r = 0; r < mr->h; ++r) mul.alphaMul(Px(da, d->x, d->y + r), Px(mask, mr->x, mr->y + r), mr->w);
  }
}

void PageMulCopy8(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d) {
  if (!FitsForWrite(src, sr, dst, d) || src->bitsPerPixel != 8 || dst->bitsPerPixel != 8) return;
  const TKernelRows& rows = RowsFor(src, sr, dst, d);
  for (int32_t r = 0; r < sr->h; ++r) rows.mulCopy8(Px(dst, d->x, d->y + r), Px(src, sr->x, sr->y + r), sr->w);
}

void PageScreenCopy8(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d) {
  if (!FitsForWrite(src, sr, dst, d) || src->bitsPerPixel != 8 || dst->bitsPerPixel != 8) return;
  const TKernelRows& rows = RowsFor(src, sr, dst, d);
  for (int32_t r = 0; r < sr->h; ++r) rows.screenCopy8(Px(dst, d->x, d->y + r), Px(src, sr->x, sr->y + r), sr->w);
}

void PageRemap(const TPage* src, TPage* dst, const uint8_t table[256]) {
  if (!src || !dst || !table || src->bitsPerPixel != 8 || dst->bitsPerPixel != 8 || !PageOwnPixels(dst)) return;
  const int32_t h = src->height < dst->height ? src->height : dst->height;
  const int32_t w = src->width < dst->width ? src->width : dst->width;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = PageRow(src, y);
    uint8_t* o = PageRow(dst, y);
    for (int32_t x = 0; x < w; ++x) o[x] = table[s[x]];
  }
}

TPage* PageRemapNew(const TPage* src, const uint8_t table[256]) {
  if (!src || !table || src->bitsPerPixel != 8) return nullptr;
  TPage* page = PageCreate8Clear(src->width, src->height, 0);
  if (page) PageRemap(src, page, table);
  return page;
}
