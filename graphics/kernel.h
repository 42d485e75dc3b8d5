// Pixel kernels: the rectangle operations that move and mix pixels between
// pages. Results are fixed by integer formulas, bit for bit, whichever
// instruction set runs them.
//
// Arguments are (source page, source rectangle, destination page, destination
// rectangle[, level or colour]). The caller has clipped both rectangles with
// PageClipCopy, so they have the same size: a kernel reads only x and y of the
// destination and takes the size from the source rectangle. Rectangles that do
// not lie inside their pages are refused (nothing happens). A depth
// combination a kernel does not list does nothing. Kernels do not mark pages
// dirty; their callers do.
//
// A level or transparency t runs from 0 (the source shows fully) to 255 (the
// source does not show); alpha pages hold 255 minus alpha. Levels outside that
// range are taken as the nearest of 0 and 255 unless a kernel says otherwise.
#pragma once
#include <cstdint>

#include "graphics/page.h"

// Copy: 8->8, 32->32 (overlap-safe on one page), 8->32 (palette colours into
// B, G, R; the fourth byte stays), 32->8 (the red byte).
void PageCopyRect(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d);
// Exchanges the two rectangles: 8<->8, 32<->32.
void PageSwapRect(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d);
// 32->32, all four bytes. t = 255: nothing; t = 0: dst = min(255, dst + src);
// else dst = min(255, dst + ((src x clamp(255 - t, 0, 255)) >> 8)).
void PageAddBlend(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t);
// 32->32, all four bytes. t = 255: nothing; t = 0: max(dst, src); else with
// k = clamp(t, 0, 256) (0: nothing): (max(src, dst) x (256 - k) + dst x k) >> 8.
void PageLightenBlend(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t);
// 32->32, colour bytes: a = clamp(t + 1, 1, 256), m = ((src + 1) x dst) >> 8,
// dst = (m x (256 - a) + dst x a) >> 8.
void PageMultiplyBlend(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t);
// Cross-fade, t the weight of the destination: 32->32 and 8->8 through
// RowLerp; 8->32 through product tables on the colour bytes.
void PageLevelBlend(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t);
// Per-pixel transparency from the source's alpha page plus the level t, for a
// 32-bit or 8-bit source onto a 32-bit destination; then, when the
// destination has an alpha page, dstA = (dstA x (srcA + 1)) >> 8 whatever t
// is. A source without an alpha page: nothing.
void PageAlphaBlend(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t);
// PageAlphaBlend through `alpha` (an 8-bit page of the source's size) in
// place of the source's own alpha page, for this call only: the source's
// alpha page and its ownership are as before afterwards. Nothing when alpha
// cannot serve as the source's alpha page.
void PageAlphaBlendThrough(TPage* src, TPage* alpha, const TPageRect* sr, TPage* dst, const TPageRect* d, int32_t t);
// Fills a colour 0x00BBGGRR into a 32-bit page through an 8-bit mask of
// transparencies (0 ink, 255 none); composes the destination's alpha page.
void PageFillMasked(TPage* mask, const TPageRect* mr, TPage* dst, const TPageRect* d, uint32_t colour);
// 8->8: dst = ((src + 1) x dst) >> 8.
void PageMulCopy8(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d);
// 8->8: dst = 255 - (((255 - dst) x (256 - src)) >> 8).
void PageScreenCopy8(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* d);
// 8->8: dst = table[src] over the common top-left area of the two pages.
void PageRemap(const TPage* src, TPage* dst, const uint8_t table[256]);
// A new cleared, unkept 8-bit grey-ramp page of the source's size, remapped
// from it; null when the source is not 8-bit or the page cannot be made.
TPage* PageRemapNew(const TPage* src, const uint8_t table[256]);

// out[i] = (p[i] x (f + 1) + q[i] x (256 - f)) >> 8 for i < n, f 0..255; out
// may be p. Safe to call from the scaling workers.
void RowLerp(uint8_t* out, const uint8_t* p, const uint8_t* q, int n, int f);

// Which instruction set the kernels use. They start with the best the
// processor offers; tests force one to compare them.
enum class TKernelLevel { Scalar = 0, Sse2 = 1, Avx2 = 2 };
TKernelLevel KernelBestLevel();
TKernelLevel KernelLevel();
// Selects a level; one the processor lacks selects the best it has. Not to be
// called while scaling workers run.
void KernelSetLevel(TKernelLevel level);
