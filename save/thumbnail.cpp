/*
 * Shrinks a page into a small 32-bit image for a save and draws such images back. A capture
 * samples the page into the snapshot state and records its size in the save header; drawing checks
 * that size against the buffer before using it. A slot's image is read straight from its file,
 * leaving the snapshot untouched. Both drawing paths end in the same clipped copy.
 */
#include "save/thumbnail.h"

#include <cstring>
#include <string>

#include "files/le_field.h"
#include "graphics/page_dirty.h"
#include "platform/file_replace.h"
#include "save/save_file.h"
#include "save/slots.h"

bool SampleThumbnail(const TPage* src, TPageRect rect, int32_t w, int32_t h, uint8_t* out, int32_t out_stride) {
  if (src == nullptr || src->bitsPerPixel != 32 || w < 1 || h < 1) return false;
  if (PageClipRect(src, &rect) != 0) return false;
  const int64_t W = rect.w, H = rect.h;
  const int64_t cw = W / w, ch = H / h;
  // For 800 x 600 shrunk to 160 x 120, cells are 5 x 5 and the samples lie at (1,1), (2,3), (3,4)
  // and (4,2). When enlarging, cw or ch is 0 and the four samples share that coordinate, which
  // still lies inside the rectangle.
  const int64_t sx[4] = {cw / 5, 2 * cw / 5, 3 * cw / 5, 4 * cw / 5};
  const int64_t sy[4] = {ch / 5, 3 * ch / 5, 4 * ch / 5, 2 * ch / 5};
  for (int32_t r = 0; r < h; ++r) {
    const int64_t y0 = rect.y + r * H / h;
    uint8_t* row = out + static_cast<int64_t>(r) * out_stride;
    for (int32_t c = 0; c < w; ++c) {
      const int64_t x0 = rect.x + c * W / w;
      int sum[3] = {0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const uint8_t* p = PageRow(src, static_cast<int32_t>(y0 + sy[k])) + 4 * (x0 + sx[k]);
        for (int b = 0; b < 3; ++b) sum[b] += p[b];
      }
      for (int b = 0; b < 3; ++b) row[4 * c + b] = static_cast<uint8_t>(sum[b] / 4);
    }
  }
  return true;
}

bool DrawThumbnailPixels(const uint8_t* pixels, int32_t w, int32_t h, TPage* page, int32_t x, int32_t y) {
  if (pixels == nullptr || page == nullptr || page->bitsPerPixel != 32 || w < 1 || h < 1) return false;
  TPageRect d{x, y, w, h};
  if (PageClipRect(page, &d) != 0 || !PageOwnPixels(page)) return false;
  // Clipping at the left or top skips source pixels: 100 pixels drawn at x = -10 give d.x = 0, d.w
  // = 90 and from_x = 10. Source rows still advance by the full w.
  const int32_t from_x = d.x - x, from_y = d.y - y;
  for (int32_t r = 0; r < d.h; ++r) {
    memcpy(PageRow(page, d.y + r) + 4 * static_cast<int64_t>(d.x),
           pixels + (static_cast<int64_t>(from_y + r) * w + from_x) * 4, static_cast<size_t>(d.w) * 4);
  }
  PageMarkDirty(page, &d);
  return true;
}

void CaptureSaveThumbnail(const TPage* page, int32_t w, int32_t h) {
  TSaveState& s = SaveState();
  TSaveHeader* header = GetSaveHeader();
  if (w == 0 && h == 0) {
    s.thumbnail.clear();
    s.has_thumbnail = false;
    SetSaveHeaderWord(header, TSaveField::ThumbWidth, 0);
    SetSaveHeaderWord(header, TSaveField::ThumbHeight, 0);
    return;
  }
  if (page == nullptr || page->bitsPerPixel != 32 || w < 1 || h < 1 || w > kPageMaxSide || h > kPageMaxSide) return;
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  // New buffers start zeroed because sampling leaves the fourth byte of each pixel alone.
  if (s.thumbnail.size() != bytes) s.thumbnail.assign(bytes, 0);
  TPageRect all{0, 0, page->width, page->height};
  if (!SampleThumbnail(page, all, w, h, s.thumbnail.data(), w * 4)) return;
  s.has_thumbnail = true;
  SetSaveHeaderWord(header, TSaveField::ThumbWidth, static_cast<uint32_t>(w));
  SetSaveHeaderWord(header, TSaveField::ThumbHeight, static_cast<uint32_t>(h));
}

int DrawSaveThumbnail(TPage* page, int32_t x, int32_t y) {
  const TSaveState& s = SaveState();
  int32_t w = static_cast<int32_t>(SaveHeaderWord(GetSaveHeader(), TSaveField::ThumbWidth));
  int32_t h = static_cast<int32_t>(SaveHeaderWord(GetSaveHeader(), TSaveField::ThumbHeight));
  // The header words and the buffer are separate state, so a size that disagrees with the bytes
  // held counts as no thumbnail.
  if (!s.has_thumbnail || w < 1 || h < 1 || s.thumbnail.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4)
    return -1;
  return DrawThumbnailPixels(s.thumbnail.data(), w, h, page, x, y) ? 0 : -1;
}

int DrawSlotThumbnail(int slot, TPage* page, int32_t x, int32_t y) {
  std::string path = SaveOsPath(SlotFileName(slot));
  std::string head;
  // The header is read alone first, since its dimensions decide how much the second read needs.
  if (!ReadOsFilePrefix(path, kSaveHeaderSize, &head) || head.size() < static_cast<size_t>(kSaveHeaderSize) ||
      memcmp(head.data(), kSaveMagic, sizeof kSaveMagic) != 0)
    return -1;
  const auto* h = reinterpret_cast<const uint8_t*>(head.data());
  int32_t w = LoadLe32s(h + SaveFieldPlace(TSaveField::ThumbWidth).offset);
  int32_t ht = LoadLe32s(h + SaveFieldPlace(TSaveField::ThumbHeight).offset);
  // Bounding both sides before multiplying keeps a damaged header from asking for a huge read.
  if (w < 1 || ht < 1 || w > kPageMaxSide || ht > kPageMaxSide) return -1;
  size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(ht) * 4;
  std::string file;
  // The pixels directly follow the header; a file that ends before the last one is refused.
  if (!ReadOsFilePrefix(path, kSaveHeaderSize + bytes, &file) || file.size() != kSaveHeaderSize + bytes) return -1;
  return DrawThumbnailPixels(reinterpret_cast<const uint8_t*>(file.data()) + kSaveHeaderSize, w, ht, page, x, y) ? 0
                                                                                                              : -1;
}
