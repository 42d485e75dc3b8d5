// Cursor files built byte by byte: bitmap depths, the mask, alpha, scaling to
// 32 x 32 and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_backend.h"
#include "tools/lib/le_bytes.h"

namespace {

// One image: w x h at bpp, pixels given top row first (palette indexes or
// BGRA words), mask bits 1 = transparent.
std::vector<uint8_t> MakeCur(int w, int h, int bpp, int hx, int hy, const std::vector<uint32_t>& palette,
                             const std::vector<uint32_t>& pixels, const std::vector<bool>& mask) {
  std::vector<uint8_t> img;
  PutLe32(&img, 40);
  PutLe32(&img, static_cast<uint32_t>(w));
  // The header's height counts both bitmaps, the colour rows and the mask rows, so an 8-row cursor
  // stores 16. An odd value therefore cannot be halved, which the "height" case below relies on.
  PutLe32(&img, static_cast<uint32_t>(2 * h));
  PutLe16(&img, 1);
  PutLe16(&img, static_cast<uint32_t>(bpp));
  PutLe32(&img, 0);
  PutLe32(&img, 0);
  PutLe32(&img, 0);
  PutLe32(&img, 0);
  PutLe32(&img, static_cast<uint32_t>(palette.size()));
  PutLe32(&img, 0);
  for (uint32_t c : palette) PutLe32(&img, c);
  // Rows are padded to whole 4-byte units in both bitmaps. At w = 8 and 1 bpp this is ((8 + 31) /
  // 32) * 4 = 4 bytes, though the pixels fill only one.
  size_t xor_stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  size_t and_stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  // The format stores the bottom row first, while pixels and mask are given top row first, hence
  // the downward loop here and for the mask.
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(xor_stride, 0);
    for (int x = 0; x < w; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y * w + x)];
      if (bpp == 32) {
        for (int k = 0; k < 4; ++k) row[static_cast<size_t>(x) * 4 + k] = (p >> (8 * k)) & 0xFF;
      } else {
        size_t bit = static_cast<size_t>(x) * bpp;
        // The leftmost pixel takes the highest bits of its byte. At 1 bpp, x = 9 gives bit 9, so
        // byte 1 is changed with a shift of 8 - 1 - 1 = 6. The palette index must fit in bpp bits,
        // or it spills into a neighbour.
        row[bit / 8] |= static_cast<uint8_t>(p << (8 - bpp - bit % 8));
      }
    }
    img.insert(img.end(), row.begin(), row.end());
  }
  for (int y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(and_stride, 0);
    for (int x = 0; x < w; ++x)
      if (mask[static_cast<size_t>(y * w + x)]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    img.insert(img.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> file;
  PutLe16(&file, 0);
  PutLe16(&file, 2);
  PutLe16(&file, 1);
  file.push_back(static_cast<uint8_t>(w));
  file.push_back(static_cast<uint8_t>(h));
  file.push_back(0);
  file.push_back(0);
  PutLe16(&file, static_cast<uint32_t>(hx));
  PutLe16(&file, static_cast<uint32_t>(hy));
  PutLe32(&file, static_cast<uint32_t>(img.size()));
  // The image starts right after the 6-byte directory header and its single 16-byte entry: 6 + 16
  // = 22. The damage cases below count their offsets from this number.
  PutLe32(&file, 22);
  file.insert(file.end(), img.begin(), img.end());
  return file;
}

TEST(CursorFile, MonochromeWithMask) {
  const int n = 32;
  std::vector<uint32_t> pixels(n * n), palette = {0x000000, 0xFFFFFF};
  std::vector<bool> mask(n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Neighbours differ in both directions, and row 0 differs from row 31 in each column, so a
      // decoder that forgot the bottom-up order would swap black and white at (9, 0).
      pixels[y * n + x] = (x + y) & 1;
      mask[y * n + x] = x < 8;  // the left quarter is see-through
    }
  pixels[0] = 0;  // masked and black: transparent
  pixels[1] = 1;  // masked with colour: would invert, shows black
  TCursorImage img;
  std::string error;
  ASSERT_TRUE(DecodeCursorFile(MakeCur(n, n, 1, 3, 5, palette, pixels, mask), 32, &img, &error)) << error;
  EXPECT_EQ(img.hot_x, 3);
  EXPECT_EQ(img.hot_y, 5);
  EXPECT_EQ(img.argb[0], 0x00000000u);
  EXPECT_EQ(img.argb[1], 0xFF000000u);
  EXPECT_EQ(img.argb[9], 0xFFFFFFFFu);   // (9, 0): white, opaque
  EXPECT_EQ(img.argb[10], 0xFF000000u);  // (10, 0): black, opaque
  EXPECT_EQ(img.argb[n + 9], 0xFF000000u);  // next row flips: rows are read bottom-up
}

TEST(CursorFile, TrueColourAlphaIsScaledTo32) {
  const int n = 16;
  std::vector<uint32_t> pixels(n * n);
  std::vector<bool> mask(n * n, false);
  for (int i = 0; i < n * n; ++i) pixels[i] = 0x80112233u;
  pixels[0] = 0x00000000u;
  TCursorImage img;
  // Going from 16 to 32 doubles everything: hot spot (15, 7) becomes (30, 14), and target column x
  // reads source column x / 2. The half-transparent pixels must keep their colour bytes unchanged,
  // not multiplied by alpha.
  ASSERT_TRUE(DecodeCursorFile(MakeCur(n, n, 32, 15, 7, {}, pixels, mask), 32, &img, nullptr));
  EXPECT_EQ(img.width, 32);
  EXPECT_EQ(img.hot_x, 30);
  EXPECT_EQ(img.hot_y, 14);
  EXPECT_EQ(img.argb[0], 0x00000000u);
  EXPECT_EQ(img.argb[1], 0x00000000u);  // (1, 0) comes from (0, 0)
  EXPECT_EQ(img.argb[2], 0x80112233u);
  EXPECT_EQ(img.argb[32 * 32 - 1], 0x80112233u);
}

TEST(CursorFile, DamagedFilesAreRefused) {
  const int n = 8;
  std::vector<uint32_t> pixels(n * n, 1), palette = {0, 0xFFFFFF};
  std::vector<bool> mask(n * n, false);
  std::vector<uint8_t> good = MakeCur(n, n, 1, 0, 0, palette, pixels, mask);
  TCursorImage img;
  // The undamaged file has to decode first; otherwise the refusals below would not show that the
  // single change in each case caused them.
  ASSERT_TRUE(DecodeCursorFile(good, 32, &img, nullptr));
  struct TCase {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<TCase> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"cut in the image", std::vector<uint8_t>(good.begin(), good.end() - 3)});
  // Twelve bytes end inside the directory entry, which runs from byte 6 to byte 21.
  cases.push_back({"cut in the directory", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
  std::vector<uint8_t> b = good;
  b[2] = 3;  // neither cursor nor icon
  cases.push_back({"type", b});
  b = good;
  // The offset's low byte goes from 22 to 255, while the file has only 22 + 40 + 8 + 32 + 32 = 134
  // bytes.
  b[18] = 0xFF;  // image offset far beyond the file
  cases.push_back({"offset", b});
  b = good;
  b[22 + 14] = 2;  // two bits per pixel
  cases.push_back({"depth", b});
  b = good;
  b[22 + 8] = 7;  // odd doubled height
  cases.push_back({"height", b});
  b = good;
  b[22 + 32] = 200;  // more colours than one bit holds
  cases.push_back({"palette", b});
  b = good;
  // These are the first two bytes of a PNG signature, placed where the bitmap header's size of 40
  // stood.
  b[22] = 0x89;
  b[23] = 'P';
  cases.push_back({"png", b});
  for (const TCase& c : cases) {
    std::string error;
    EXPECT_FALSE(DecodeCursorFile(c.bytes, 32, &img, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

}  // namespace
