#include "graphics/bmp_decode.h"

#include <cstdint>
#include <cstring>

#include "graphics/page.h"

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kCoreHeader = 12;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitFields = 3;

uint32_t U32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
unsigned U16(const unsigned char* p) { return unsigned{p[0]} | unsigned{p[1]} << 8; }

size_t RowBytes(int width, int bits) {
  const size_t w = static_cast<size_t>(width);
  if (bits == 8) return (w + 3) & ~size_t{3};
  if (bits == 24) return (3 * w + 3) & ~size_t{3};
  return 4 * w;
}

// Whether the rows are stored as the reader reads them: uncompressed, or
// 32-bit with bit-field masks inside the header that give its own byte order
// (B, G, R, then the fourth byte, which it reads as alpha as it does in an
// uncompressed file). Run-length, JPEG and PNG compressions and other masks
// are refused, never decoded as garbage. The header size is at least 40.
bool CompressionRead(const unsigned char* dib, size_t header, unsigned bits) {
  const uint32_t compression = U32(dib + 16);
  if (compression == kBiRgb) return true;
  // Masks after a 40-byte header come before the rows the reader expects.
  if (compression != kBiBitFields || bits != 32 || header < 52) return false;
  if (U32(dib + 40) != 0x00FF0000 || U32(dib + 44) != 0x0000FF00 || U32(dib + 48) != 0x000000FF) return false;
  const uint32_t alpha = header >= 56 ? U32(dib + 52) : 0;
  return alpha == 0 || alpha == 0xFF000000;
}

}  // namespace

bool BmpParse(const unsigned char* file, size_t size, TBmpInfo* info) {
  *info = TBmpInfo{};
  if (size < kFileHeader + 4 || file[0] != 0x42 || file[1] != 0x4D) return false;
  const unsigned char* dib = file + kFileHeader;
  const size_t dib_size = size - kFileHeader;
  const size_t header = U32(dib);
  int64_t width = 0, height = 0;
  unsigned bits = 0;
  if (header == kCoreHeader) {
    if (dib_size < kCoreHeader) return false;
    width = U16(dib + 4);
    height = U16(dib + 6);
    bits = U16(dib + 10);  // a core header keeps its bit count at 10
  } else {
    if (header < 40 || header > dib_size) return false;
    width = static_cast<int32_t>(U32(dib + 4));
    height = static_cast<int32_t>(U32(dib + 8));
    bits = U16(dib + 14);
  }
  if (bits != 8 && bits != 24 && bits != 32) return false;
  if (header != kCoreHeader && !CompressionRead(dib, header, bits)) return false;
  info->topDown = height < 0;
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || !PageSizeAllowed(width, height)) return false;
  // Where the rows start: behind the header and the palette.
  size_t offset = 0;
  if (header == kCoreHeader) {
    offset = bits == 24 ? kCoreHeader : kCoreHeader + 3 * (size_t{1} << bits);
  } else {
    const uint32_t used = header > 35 ? U32(dib + 32) : 0;
    if (used != 0) {
      if (used > (1u << 16)) return false;
      offset = header + 4 * size_t{used};
    } else {
      offset = bits > 15 ? header : header + 4 * (size_t{1} << bits);
    }
  }
  // A file cut short still loads, its missing rows reading as 0, but at
  // least half of the pixel bytes must be there: the page is never more than
  // twice what the file holds, so a few bytes cannot claim a huge image.
  const size_t needed = RowBytes(static_cast<int>(width), static_cast<int>(bits)) * static_cast<size_t>(height);
  const size_t present = offset < dib_size ? dib_size - offset : 0;
  if (present < needed - needed / 2) return false;
  info->width = static_cast<int>(width);
  info->height = static_cast<int>(height);
  info->bits = static_cast<int>(bits);
  info->headerSize = header;
  info->pixelOffset = offset;
  return true;
}

bool BmpDecode(const unsigned char* file, size_t size, const TBmpInfo& info, unsigned char* colour,
               size_t colour_stride, unsigned char* plane8, size_t plane8_stride, unsigned char* palette) {
  const unsigned char* dib = file + kFileHeader;
  const size_t dib_size = size - kFileHeader;
  const size_t row_bytes = RowBytes(info.width, info.bits);
  const size_t w = static_cast<size_t>(info.width);
  // Row y of the image as it is shown, or null when the file ends before it;
  // `avail` tells how many of its bytes are there.
  auto row = [&](int y, size_t* avail) -> const unsigned char* {
    const size_t stored = info.topDown ? static_cast<size_t>(y) : static_cast<size_t>(info.height - 1 - y);
    const size_t at = info.pixelOffset + stored * row_bytes;
    if (at >= dib_size) {
      *avail = 0;
      return nullptr;
    }
    *avail = dib_size - at < row_bytes ? dib_size - at : row_bytes;
    return dib + at;
  };
  bool any_alpha = false;
  if (info.bits == 8) {
    memset(palette, 0, 1024);
    if (info.headerSize == kCoreHeader) {
      for (size_t i = 0; i < 256 && kCoreHeader + 3 * i + 3 <= dib_size; ++i) {
        memcpy(palette + 4 * i, dib + kCoreHeader + 3 * i, 3);
      }
    } else {
      // The palette ends where the rows begin.
      const size_t end = info.pixelOffset < dib_size ? info.pixelOffset : dib_size;
      for (size_t i = 0; i < 256 && info.headerSize + 4 * i + 4 <= end; ++i) {
        memcpy(palette + 4 * i, dib + info.headerSize + 4 * i, 3);
      }
    }
  }
  for (int y = 0; y < info.height; ++y) {
    size_t avail = 0;
    const unsigned char* src = row(y, &avail);
    if (info.bits == 8) {
      unsigned char* d = plane8 + static_cast<size_t>(y) * plane8_stride;
      const size_t n = avail < w ? avail : w;
      if (n) memcpy(d, src, n);
      memset(d + n, 0, w - n);
    } else if (info.bits == 24) {
      unsigned char* d = colour + static_cast<size_t>(y) * colour_stride;
      const size_t n = avail < 3 * w ? avail : 3 * w;
      if (n) memcpy(d, src, n);
      memset(d + n, 0, 3 * w - n);
    } else {
      unsigned char* c = colour + static_cast<size_t>(y) * colour_stride;
      unsigned char* a = plane8 + static_cast<size_t>(y) * plane8_stride;
      for (size_t x = 0; x < w; ++x) {
        const bool there = 4 * x + 4 <= avail;
        const unsigned char* p = there ? src + 4 * x : nullptr;
        c[3 * x + 0] = there ? p[0] : 0;
        c[3 * x + 1] = there ? p[1] : 0;
        c[3 * x + 2] = there ? p[2] : 0;
        const unsigned char alpha = there ? p[3] : 0;
        any_alpha |= alpha != 0;
        a[x] = static_cast<unsigned char>(255 - alpha);
      }
    }
  }
  return any_alpha;
}
