// Copies that change geometry: the rotate/zoom copy of modify sprites and
// grp_modify_copy, the bilinear scaled copy that also rescales the screen for
// the window, the nearest-neighbour stretch, the exact 2 x 2 downsample of
// the half-size window and the palette-table effect copy.
#pragma once
#include <cstdint>

#include "graphics/page.h"

// Draws the source rectangle turned by `angle` degrees and scaled by sx, sy
// about its centre into dr, centre on centre. Nothing when a scale is within
// 0.002 of 0 (or not a finite number, like the angle), or for a 32-bit source
// onto an 8-bit page. Without a turn (the angle's thousandths, truncated, a
// whole number of turns): scales 1 x 1 are a plain copy centred in dr, other
// positive scales the bilinear copy; alpha pages follow (the source's, else
// opaque). Otherwise each destination pixel takes the nearest source pixel in
// 16.16 fixed point (a negative scale mirrors) and 32->32, 8->32 (palette
// colours) and 8->8 are drawn, the destination's alpha page receiving the
// source's alpha byte or 0 (opaque). The destination may be the source page.
void GrpModifyCopy(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr, double angle, double sx,
                   double sy);

// Bilinear scaled copy of sr onto dr, centre on centre, 32->32 and 8->8.
// Both rectangles are clipped to their pages here; sample points keep both of
// their neighbours inside the clipped source. Scales must be above 0. The
// fourth byte of 32-bit destination pixels written with horizontal scaling is
// 0 (it has no meaning for display). The destination may be the source page.
//
// A copy whose clipped source is 100 rows or more is split into bands of
// destination rows (8, 4 or 2 by the processor count) drawn side by side by
// persistent worker threads and the calling thread, which returns once all
// are drawn; the result is the same for any number of bands. Window thread
// only: the parameters of the copy are one global block.
void HQGrpModifyCopy(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr, double sx, double sy);

// Destination rows [first, end) of the copy in progress, relative to its
// clipped destination area: what one worker draws.
struct TScaleBand {
  int64_t first;
  int64_t end;
};
constexpr int kScaleMaxBands = 8;

// Draws one band of the copy whose parameters are set (nothing when none
// is): the body of the workers, also run on the calling thread.
void HQGrpModifyCopyWorker(const TScaleBand& band);
// The bands of a copy of `rows` destination rows reading `sourceRows` source
// rows: one below 100 source rows or with one processor, else 8, 4 or 2 of
// rows / count rows each, the last taking the rest. Answers the count.
int HQGrpPlanBands(int64_t sourceRows, int64_t rows, int processors, TScaleBand out[kScaleMaxBands]);
// Tests: the processor count the split is planned for (0: the machine's).
void HQGrpSetProcessorCount(int count);
// Tests: how many bands the last copy was split into.
int HQGrpLastBandCount();

// The part `area` of what HQGrpModifyCopy of the whole source page onto the
// whole destination page would write (every destination pixel is sampled
// from the same place whichever area it is drawn with), for redrawing a
// scaled picture piece by piece; split into bands like HQGrpModifyCopy by the
// source rows the area reads.
void HQGrpScaleArea(TPage* src, TPage* dst, const TPageRect* area, double sx, double sy);

// Nearest-neighbour stretch of sr onto dr (32->32, 8->8, 8->32 palette
// colours), both clipped with the scale between them kept.
void PageStretchRect(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr);

// 2 x 2 box average of B, G, R from sr (twice the size of dr) into dr, the
// fourth byte left alone; either page 8-bit: PageStretchRect. Blocks that
// would reach outside either page are left out.
void PageHalfRect(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr);

// Per-pixel operations chosen through an 8-bit index page read at the source
// coordinates and a table of 256 entries 0xOORRGGBB (operation, red, green,
// blue), for two 32-bit pages; sr must lie inside the source and the index
// page, its size at dr inside the destination (the caller clips). By the
// operation byte op, with v = op & 15, s the source pixel, d the destination
// pixel and Tc the entry's colour byte: 0 d := s (four bytes); 1-15
// d := (d x v + s x (15 - v)) / 15; 16-31 d := min(255, Tc + s); 32-47
// d := max(0, s - Tc); 64-127 with op & 48 = 16 d := min(255, Tc + d), with 32
// d := max(0, d - Tc); 128-191 d := Tc; others leave d. When both pages have
// alpha pages, ops 0-47 take the source's alpha byte, 128 multiplies the two
// ((dA x sA) >> 8) and 129-191 take min(dA, sA, v x 17).
void PageTableEffect(TPage* src, TPage* dst, TPage* index, const TPageRect* sr, const TPageRect* dr,
                     const int32_t* table);
