/*
 * Duplicates pages and moves their pixels between 24 and 32 bits. Three of the functions leave the
 * source as it was and fill a newly created page, while ImgTo32 takes over a 24-bit argument, so
 * its caller goes on with the returned pointer only. A null page or a failed creation gives null.
 */
#include "graphics/image_page.h"

#include <cstring>

#include "graphics/page.h"

TPage* ImgDuplicatePage(const TPage* page, int keep) {
  if (page == nullptr) return nullptr;
  TPage* copy = nullptr;
  if (page->bitsPerPixel == 8) {
    copy = PageCreate8(page->width, page->height, keep);
    // 256 palette entries of 4 bytes; only 8-bit pages get this copy.
    if (copy) memcpy(copy->palette, page->palette, 1024);
  } else if (page->bitsPerPixel == 24) {
    copy = PageCreate24(page->width, page->height, keep);
  } else {
    copy = PageCreate32(page->width, page->height, keep);
  }
  if (copy == nullptr) return nullptr;
  // Whole rows go over, padding included, so both pages must have the same stride.
  memcpy(copy->pixels, page->pixels, static_cast<size_t>(page->stride) * static_cast<size_t>(page->height));
  return copy;
}

TPage* ImgTo32(TPage* page) {
  if (page == nullptr || page->bitsPerPixel != 24) return page;
  TPage* out = PageConvert24To32(page);
  if (out == nullptr) PageFree(page, 1);
  return out;
}

TPage* ImgCopyAs32(const TPage* page24, int keep) {
  if (page24 == nullptr) return nullptr;
  TPage* out = PageCreate32(page24->width, page24->height, keep);
  if (out == nullptr) return nullptr;
  for (int32_t y = 0; y < page24->height; ++y) {
    const uint8_t* s = PageRow(page24, y);
    uint8_t* d = PageRow(out, y);
    // Four bytes read per pixel, the fourth masked off; the last pixel of a
    // row is read by bytes so no read passes the row.
    const int32_t w = page24->width;
    if (w <= 0) continue;
    // With w = 3 the steps read bytes 0-3 and 3-6, leaving bytes 6-8 for the code below.
    for (int32_t x = 0; x + 1 < w; ++x, s += 3, d += 4) {
      uint32_t v;
      memcpy(&v, s, 4);
      v &= 0x00FFFFFFu;  // B, G, R, 0 in memory order on this little-endian build
      memcpy(d, &v, 4);
    }
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 0;
  }
  return out;
}

TPage* ImgCopyAs24(const TPage* page32, int keep) {
  if (page32 == nullptr) return nullptr;
  TPage* out = PageCreate24(page32->width, page32->height, keep);
  if (out == nullptr) return nullptr;
  for (int32_t y = 0; y < page32->height; ++y) {
    const uint8_t* s = PageRow(page32, y);
    uint8_t* d = PageRow(out, y);
    // The source's fourth byte is dropped.
    for (int32_t x = 0; x < page32->width; ++x, s += 4, d += 3) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return out;
}
