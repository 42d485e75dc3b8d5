// Save thumbnails: a shrunk copy of a page, each pixel the average of four
// samples of its cell. For a source rectangle W x H shrunk to w x h, pixel
// (c, r) has its cell at (x0 + c W / w, y0 + r H / h), of cw = W / w by
// ch = H / h, and samples it at (cw/5, ch/5), (2cw/5, 3ch/5), (3cw/5, 4ch/5)
// and (4cw/5, 2ch/5) from there (each term an integer division); blue, green
// and red are the sums / 4, truncated; the fourth byte is left as it was.
#pragma once
#include <cstdint>

#include "graphics/page.h"

// Samples the rectangle of a 32-bit page, clipped to the page, into w x h
// pixels of 4 bytes (rows `out_stride` bytes apart). False, nothing written,
// for a page of another depth, a size below 1 or a rectangle off the page.
bool SampleThumbnail(const TPage* src, TPageRect rect, int32_t w, int32_t h, uint8_t* out, int32_t out_stride);
// Copies w x h pixels of 4 bytes to (x, y) of a 32-bit page, clipped, and
// marks what changed; false when nothing of them lies on the page.
bool DrawThumbnailPixels(const uint8_t* pixels, int32_t w, int32_t h, TPage* page, int32_t x, int32_t y);

// save_thumbnail_capture: the whole page into the snapshot thumbnail (the
// buffer kept when the size is unchanged); 0 x 0 removes it. Other sizes
// below 1, larger than a page can be, or a page that is not 32-bit change
// nothing.
void CaptureSaveThumbnail(const TPage* page, int32_t w, int32_t h);
// save_thumbnail_draw: 0 drawn, -1 no thumbnail or nothing on the page.
int DrawSaveThumbnail(TPage* page, int32_t x, int32_t y);
// save_slot_thumbnail_draw: the thumbnail stored in a slot file.
int DrawSlotThumbnail(int slot, TPage* page, int32_t x, int32_t y);
