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
// 0 (it has no meaning for display).
void HQGrpModifyCopy(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr, double sx, double sy);

// The part `area` of what HQGrpModifyCopy of the whole source page onto the
// whole destination page would write (every destination pixel is sampled
// from the same place whichever area it is drawn with), for redrawing a
// scaled picture piece by piece.
void HQGrpScaleArea(TPage* src, TPage* dst, const TPageRect* area, double sx, double sy);

// Nearest-neighbour stretch of sr onto dr (32->32, 8->8, 8->32 palette
// colours), both clipped with the scale between them kept.
void PageStretchRect(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr);

// 2 x 2 box average of B, G, R from sr (twice the size of dr) into dr, the
// fourth byte left alone; either page 8-bit: PageStretchRect. Blocks that
// would reach outside either page are left out.
void PageHalfRect(TPage* src, const TPageRect* sr, TPage* dst, const TPageRect* dr);
