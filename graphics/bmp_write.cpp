/*
 * Checks the request before creating the file, then writes header, rows and trailer under one ok
 * flag, so the first failed write skips the rest. Rows pass through a buffer, leaving the page
 * unaltered.
 */
#include "graphics/bmp_write.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool Inside(const TPage* page, const TPageRect& r) {
  // Summed in 64 bits, since x + w near the int32 limit would overflow.
  return r.x >= 0 && r.y >= 0 && r.w >= 0 && r.h >= 0 && int64_t{r.x} + r.w <= page->width &&
         int64_t{r.y} + r.h <= page->height;
}

bool WriteAll(FILE* f, const void* data, size_t n) { return fwrite(data, 1, n, f) == n; }

}  // namespace

int Bmp32WriteFile(const std::string& osPath, const TPage* page, const TPageRect& r, TBmpFourthByte fourth) {
  if (!page || page->bitsPerPixel != 32 || !Inside(page, r)) return 1;
  const uint64_t pixelBytes = uint64_t{4} * static_cast<uint32_t>(r.w) * static_cast<uint32_t>(r.h);
  // 54 header bytes plus 2 trailing ones: a 3 x 2 rectangle has 24 pixel bytes and gives 80. The
  // total must fit the 32-bit size field.
  if (pixelBytes + 56 > 0xFFFFFFFFull) return 1;
  FILE* f = fopen(osPath.c_str(), "wb");
  if (!f) return 1;
  uint8_t head[14 + kBitmapInfoHeaderBytes] = {};
  head[0] = 'B';
  head[1] = 'M';
  Put32(head + 2, static_cast<uint32_t>(pixelBytes + 56));
  Put32(head + 10, 54);
  TBitmapInfoHeader info;
  info.width = r.w;
  info.height = r.h;
  info.planes = 1;
  info.bitCount = 32;
  BitmapInfoHeaderToBytes(info, head + 14);
  bool ok = WriteAll(f, head, sizeof head);
  std::vector<uint8_t> row(4 * static_cast<size_t>(r.w));
  const TPage* alpha = fourth == TBmpFourthByte::FromAlpha ? page->alphaPage : nullptr;
  for (int32_t y = r.y + r.h - 1; ok && y >= r.y; --y) {
    const uint8_t* src = PageRow(page, y) + 4 * static_cast<size_t>(r.x);
    std::copy(src, src + row.size(), row.begin());
    if (fourth == TBmpFourthByte::FromAlpha) {
      const uint8_t* a = alpha ? PageRow(alpha, y) + r.x : nullptr;
      for (int32_t x = 0; x < r.w; ++x) row[4 * x + 3] = a ? static_cast<uint8_t>(255 - a[x]) : 255;
    }
    ok = WriteAll(f, row.data(), row.size());
  }
  const uint8_t trailer[2] = {0, 0};
  ok = ok && WriteAll(f, trailer, sizeof trailer);
  // fclose stands first so that it runs even after a failed write; it flushes buffered data, so it
  // can itself fail.
  ok = (fclose(f) == 0) && ok;
  if (!ok) {
    remove(osPath.c_str());
    return 1;
  }
  return 0;
}
