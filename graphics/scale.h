// Copies that change geometry: the bilinear scaled copy that also rescales
// the screen for the window, the nearest-neighbour stretch and the exact
// 2 x 2 downsample of the half-size window.
#pragma once
#include "graphics/page.h"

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
