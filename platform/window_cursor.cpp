// Cursor files (".cur"): the directory of images, one device-independent
// bitmap with its AND mask chosen and brought to the cursor size. Every
// count, size and offset is checked against the file.
#include <cstring>

#include "platform/window_backend.h"

namespace {

// Puts the value together byte by byte, low byte first, so neither the host's byte order nor an
// odd offset in the file matters. The caller must already have checked that the bytes are there.
uint32_t U16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Picks a directory entry, checks its bitmap, unpacks it to ARGB at its own size and then
// resamples it. out is written only after the last check has passed, so a failure leaves it as it
// was. error may be null; size must be positive.
bool DecodeCursorFile(const std::vector<uint8_t>& file, int size, TCursorImage* out, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  const uint8_t* d = file.data();
  const size_t n = file.size();
  if (n < 6 || U16(d) != 0 || (U16(d + 2) != 2 && U16(d + 2) != 1)) return fail("not a cursor file");
  const bool is_cursor = U16(d + 2) == 2;
  const uint32_t count = U16(d + 4);
  // The product is 64-bit, so the largest count cannot wrap round the comparison.
  if (count == 0 || 6 + 16ull * count > n) return fail("directory beyond the file");
  // The entry of the wanted size, else the largest.
  uint32_t best = 0;
  // Starting below any real width makes the first entry count. Among equally wide entries the
  // earlier one stays.
  int best_w = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = d + 6 + 16 * i;
    // One byte cannot hold 256, so the format writes it as 0.
    int w = e[0] == 0 ? 256 : e[0];
    int h = e[1] == 0 ? 256 : e[1];
    if (w == size && h == size) {
      best = i;
      break;
    }
    if (w > best_w) {
      best_w = w;
      best = i;
    }
  }
  const uint8_t* e = d + 6 + 16 * best;
  const uint32_t bytes = U32(e + 8);
  const uint32_t offset = U32(e + 12);
  // Testing offset first keeps n - offset from wrapping below zero. The minimum of 40 bytes covers
  // the fixed header fields read next.
  if (offset > n || bytes > n - offset || bytes < 40) return fail("image beyond the file");
  const uint8_t* img = d + offset;
  if (img[0] == 0x89 && img[1] == 'P') return fail("PNG cursor images are not read");
  const uint32_t header = U32(img);
  const int32_t w = static_cast<int32_t>(U32(img + 4));
  // The stored height counts the colour rows and the mask rows together: 64 for an image 32 rows
  // high. A negative height is refused below.
  const int32_t h2 = static_cast<int32_t>(U32(img + 8));
  const uint32_t bpp = U16(img + 14);
  const uint32_t compression = U32(img + 16);
  uint32_t colours = U32(img + 32);
  if (header < 40 || header > bytes) return fail("bad bitmap header");
  if (w < 1 || w > 256 || h2 < 2 || h2 > 512 || (h2 & 1)) return fail("bad bitmap size");
  if (compression != 0) return fail("compressed bitmap");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return fail("bad bit depth");
  const int32_t h = h2 / 2;
  if (bpp <= 8) {
    if (colours == 0) colours = 1u << bpp;
    if (colours > (1u << bpp)) return fail("bad palette size");
  } else {
    colours = 0;
  }
  const uint64_t palette_at = header;
  const uint64_t xor_at = palette_at + 4ull * colours;
  // Rows are padded to whole 32-bit units: 33 pixels at 1 bit take 8 bytes, not 5.
  const uint64_t xor_stride = ((static_cast<uint64_t>(w) * bpp + 31) / 32) * 4;
  const uint64_t and_at = xor_at + xor_stride * static_cast<uint64_t>(h);
  const uint64_t and_stride = ((static_cast<uint64_t>(w) + 31) / 32) * 4;
  // Palette, colour rows and mask follow one another, so this one bound covers every read below.
  // The mask must be present even at 32 bits.
  if (and_at + and_stride * static_cast<uint64_t>(h) > bytes) return fail("bitmap beyond its image");

  // The bitmap as ARGB, top row first.
  std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
  bool any_alpha = false;
  for (int32_t y = 0; y < h; ++y) {
    // Rows are stored bottom first, hence the reversed index.
    const uint8_t* row = img + xor_at + xor_stride * static_cast<uint64_t>(h - 1 - y);
    const uint8_t* mask = img + and_at + and_stride * static_cast<uint64_t>(h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t b, g, r, a = 0xFF;
      if (bpp <= 8) {
        uint32_t bit = static_cast<uint32_t>(x) * bpp;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12: byte 1,
        // shift 0, the low half.
        uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        // A short palette can leave indices without an entry; those take the first colour.
        if (index >= colours) index = 0;
        const uint8_t* c = img + palette_at + 4 * index;
        b = c[0];
        g = c[1];
        r = c[2];
      } else {
        const uint8_t* c = row + static_cast<size_t>(x) * (bpp / 8);
        b = c[0];
        g = c[1];
        r = c[2];
        if (bpp == 32) {
          a = c[3];
          any_alpha |= a != 0;
        }
      }
      bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
      // A masked pixel with colour would invert the screen, which a colour
      // cursor cannot do: it shows as black instead.
      if (transparent && bpp != 32) a = (r | g | b) ? 0xFF : 0;
      if (transparent && bpp != 32 && a) r = g = b = 0;
      if (bpp == 32 && !transparent && a == 0) a = 0xFF;  // fixed later when the file has alpha
      argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // For 32-bit images the alpha set in the first pass is provisional: one of these two branches
  // replaces it for every pixel.
  if (bpp == 32 && any_alpha) {
    // The file has real alpha: the mask is only a fallback for old systems.
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = img + xor_at + xor_stride * static_cast<uint64_t>(h - 1 - y);
      for (int32_t x = 0; x < w; ++x) {
        uint32_t& p = argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        p = (p & 0x00FFFFFF) | (static_cast<uint32_t>(row[static_cast<size_t>(x) * 4 + 3]) << 24);
      }
    }
  } else if (bpp == 32) {
    // With alpha zero throughout, the image would be invisible, so the mask alone decides.
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* mask = img + and_at + and_stride * static_cast<uint64_t>(h - 1 - y);
      for (int32_t x = 0; x < w; ++x) {
        uint32_t& p = argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
        p = (p & 0x00FFFFFF) | (transparent ? 0u : 0xFF000000u);
      }
    }
  }

  // Brought to size x size by nearest pixel, as the system loads it.
  out->width = out->height = size;
  out->argb.assign(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
  // From 48 to 32 pixels, column 2 reads source column 3 and column 31 reads 46, always inside the
  // source.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      out->argb[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] =
          argb[static_cast<size_t>(y * h / size) * static_cast<size_t>(w) + static_cast<size_t>(x * w / size)];
  // Only cursor entries carry a hot spot in these fields; an icon gets its centre.
  int hx = is_cursor ? static_cast<int>(U16(e + 4)) : w / 2;
  int hy = is_cursor ? static_cast<int>(U16(e + 6)) : h / 2;
  // Clamping before scaling keeps the hot spot inside the result: 47 of 48 becomes 31 of 32.
  if (hx >= w) hx = w - 1;
  if (hy >= h) hy = h - 1;
  out->hot_x = hx * size / w;
  out->hot_y = hy * size / h;
  return true;
}
