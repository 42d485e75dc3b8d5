// The BMP reader: 8-, 24- and 32-bit files, bottom-up and top-down, against
// Pillow and ImageMagick; the alpha-name rule and the one-file cache; lying
// and short files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "graphics/bmp.h"
#include "graphics/bmp_decode.h"
#include "graphics/image_file.h"
#include "graphics/page.h"
#include "image_test_util.h"

namespace {

class BmpTest : public ImagesTest {};

void Put(Bytes* b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b->push_back(static_cast<unsigned char>(v >> (8 * i)));
}

struct TBmpSpec {
  int bits = 24;
  int width = 1;
  int height = 1;
  bool topDown = false;
  int header = 40;  // 12 (core), 40 or 108 (with bit-field masks, for 32-bit alpha)
  Bytes pixels;     // top row first: indices, B G R, or B G R A
  Bytes palette;    // 256 x B G R
};

Bytes MakeBmp(const TBmpSpec& s) {
  const int bpp = s.bits / 8;
  const size_t row = (static_cast<size_t>(s.width) * bpp + 3) & ~size_t{3};
  const size_t pal = s.bits == 8 ? 256 * (s.header == 12 ? 3 : 4) : 0;
  const size_t offset = 14 + s.header + pal;
  Bytes b = {'B', 'M'};
  Put(&b, static_cast<uint32_t>(offset + row * s.height), 4);
  Put(&b, 0, 4);
  Put(&b, static_cast<uint32_t>(offset), 4);
  Put(&b, static_cast<uint32_t>(s.header), 4);
  if (s.header == 12) {
    Put(&b, static_cast<uint32_t>(s.width), 2);
    Put(&b, static_cast<uint32_t>(s.height), 2);
    Put(&b, 1, 2);
    Put(&b, static_cast<uint32_t>(s.bits), 2);
  } else {
    Put(&b, static_cast<uint32_t>(s.width), 4);
    Put(&b, static_cast<uint32_t>(s.topDown ? -s.height : s.height), 4);
    Put(&b, 1, 2);
    Put(&b, static_cast<uint32_t>(s.bits), 2);
    Put(&b, s.header == 108 ? 3 : 0, 4);  // BI_BITFIELDS with the masks inside the header
    Put(&b, static_cast<uint32_t>(row * s.height), 4);
    Put(&b, 2835, 4);
    Put(&b, 2835, 4);
    Put(&b, s.bits == 8 ? 256 : 0, 4);
    Put(&b, 0, 4);
    if (s.header == 108) {
      Put(&b, 0x00FF0000, 4);
      Put(&b, 0x0000FF00, 4);
      Put(&b, 0x000000FF, 4);
      Put(&b, 0xFF000000, 4);
      Put(&b, 0x73524742, 4);  // sRGB
      for (int i = 0; i < 12; ++i) Put(&b, 0, 4);
    }
  }
  for (int i = 0; s.bits == 8 && i < 256; ++i) {
    b.insert(b.end(), s.palette.begin() + 3 * i, s.palette.begin() + 3 * i + 3);
    if (s.header != 12) b.push_back(0);
  }
  for (int y = 0; y < s.height; ++y) {
    const int src = s.topDown ? y : s.height - 1 - y;
    const unsigned char* p = s.pixels.data() + static_cast<size_t>(src) * s.width * bpp;
    b.insert(b.end(), p, p + static_cast<size_t>(s.width) * bpp);
    b.resize(b.size() + row - static_cast<size_t>(s.width) * bpp, 0);
  }
  return b;
}

TBmpSpec RandomSpec(std::mt19937* rng, int bits, int w, int h, bool top_down, int header) {
  std::uniform_int_distribution<int> any(0, 255);
  TBmpSpec s;
  s.bits = bits;
  s.width = w;
  s.height = h;
  s.topDown = top_down;
  s.header = header;
  s.pixels.resize(static_cast<size_t>(w) * h * (bits / 8));
  for (auto& v : s.pixels) v = static_cast<unsigned char>(any(*rng));
  s.palette.resize(768);
  for (auto& v : s.palette) v = static_cast<unsigned char>(any(*rng));
  return s;
}

// ImageMagick's pixels of a file as RGBA; false when it is missing.
bool MagickRgba(const std::string& path, Bytes* rgba) {
  return RunProgram({"convert", path, "-depth", "8", "RGBA:-"}, rgba) == 0 && !rgba->empty();
}

TEST_F(BmpTest, MatchesIndependentDecoders) {
  if (PillowPython().empty()) GTEST_SKIP() << "Pillow is not installed";
  std::mt19937 rng(8);
  struct TCase {
    int bits, w, h;
    bool topDown;
    int header;
  } cases[] = {
      {8, 5, 3, false, 40},  {8, 7, 4, true, 40},   {8, 6, 2, false, 12}, {24, 5, 3, false, 40},
      {24, 3, 7, true, 40},  {24, 9, 2, false, 12}, {32, 4, 3, false, 108}, {32, 5, 6, true, 108},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.w << "x" << c.h << (c.topDown ? " top-down" : "")
                                    << " header " << c.header);
    TBmpSpec s = RandomSpec(&rng, c.bits, c.w, c.h, c.topDown, c.header);
    if (c.bits == 32) {
      for (size_t i = 3; i < s.pixels.size(); i += 4) s.pixels[i] = static_cast<unsigned char>(i * 37);
    }
    Bytes file = MakeBmp(s);
    const std::string path = TestTempFolder() + "/t.bmp";
    WriteOsFile(path, file);
    Bytes ref;
    int w = 0, h = 0;
    ASSERT_TRUE(PillowRgba(path, &ref, &w, &h));
    ASSERT_EQ(w, c.w);
    ASSERT_EQ(h, c.h);
    Bytes magick;
    const bool have_magick = c.bits == 32 && MagickRgba(path, &magick);
    if (c.bits == 32 && have_magick) {
      ASSERT_EQ(magick.size(), ref.size());
    }

    ImgMemFileSet("t.bmp", file);
    BmpForget();
    TPage* p = BmpLoad("t.bmp");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->bitsPerPixel, c.bits == 8 ? 8 : 24);
    EXPECT_EQ(BmpWidth("t.bmp"), c.w);
    EXPECT_EQ(BmpHeight("t.bmp"), c.h);
    TPage* alpha = c.bits == 32 ? BmpLoad("t_.bmp") : nullptr;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned char* want = ref.data() + (static_cast<size_t>(y) * w + x) * 4;
        unsigned char bgr[3];
        if (c.bits == 8) {
          memcpy(bgr, p->palette + 4 * PageRow(p, y)[x], 3);
        } else {
          memcpy(bgr, PageRow(p, y) + 3 * x, 3);
        }
        ASSERT_EQ(bgr[0], want[2]) << x << "," << y;
        ASSERT_EQ(bgr[1], want[1]) << x << "," << y;
        ASSERT_EQ(bgr[2], want[0]) << x << "," << y;
        if (c.bits == 32) {
          ASSERT_NE(alpha, nullptr);
          const unsigned char a = have_magick ? magick[(static_cast<size_t>(y) * w + x) * 4 + 3] : want[3];
          ASSERT_EQ(PageRow(alpha, y)[x], 255 - a) << x << "," << y;
        }
      }
    }
    PageFree(alpha, 1);
    PageFree(p, 1);
  }
}

TEST_F(BmpTest, AlphaNamesAndTheCache) {
  std::mt19937 rng(3);
  // 32 bits with every fourth byte 0: no alpha page.
  TBmpSpec s = RandomSpec(&rng, 32, 4, 2, false, 40);
  for (size_t i = 3; i < s.pixels.size(); i += 4) s.pixels[i] = 0;
  ImgMemFileSet("x.bmp", MakeBmp(s));
  EXPECT_EQ(BmpExists("x_.bmp"), 0);
  EXPECT_EQ(BmpExists("x.bmp"), 1);
  TPage* c = BmpLoad32("x.bmp");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->bitsPerPixel, 32);
  EXPECT_EQ(memcmp(c->pixels, s.pixels.data(), 3), 0);
  PageFree(c, 1);
  EXPECT_EQ(BmpLoad("x_.bmp"), nullptr);

  // With alpha: x_ exists and loads 255 minus alpha; one read serves it all.
  s.pixels[3] = 10;
  ImgMemFileSet("y.bmp", MakeBmp(s));
  const int opens = ImgFileOpenCount();
  EXPECT_EQ(BmpExists("y_.bmp"), 1);
  EXPECT_EQ(BmpWidth("y_.bmp"), 4);
  EXPECT_EQ(BmpHeight("y_.bmp"), 2);
  TPage* a = BmpLoad32("y_.bmp");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->bitsPerPixel, 8);
  EXPECT_EQ(a->pixels[0], 245);
  EXPECT_EQ(a->pixels[1], 255);
  PageFree(a, 1);
  TPage* col = BmpLoad("y.bmp");
  ASSERT_NE(col, nullptr);
  EXPECT_EQ(col->bitsPerPixel, 24);
  PageFree(col, 1);
  EXPECT_EQ(ImgFileOpenCount(), opens + 1);

  // A file of the "_" name itself is read as an ordinary BMP.
  TBmpSpec own = RandomSpec(&rng, 8, 3, 3, false, 40);
  ImgMemFileSet("y_.bmp", MakeBmp(own));
  TPage* o = BmpLoad("y_.bmp");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->width, 3);
  EXPECT_EQ(o->bitsPerPixel, 8);
  PageFree(o, 1);

  char out[260];
  EXPECT_EQ(BmpResolveAlphaName("cg\\sub\\z_.bmp", out), 1);
  EXPECT_STREQ(out, "cg\\sub\\z.bmp");
  EXPECT_EQ(BmpResolveAlphaName("y_.bmp", out), 0);  // exists as a file
  EXPECT_STREQ(out, "y_.bmp");
  strcpy(out, "q_.bmp");
  EXPECT_EQ(BmpResolveAlphaName(out, out), 1);
  EXPECT_STREQ(out, "q.bmp");

  struct {
    const char* name;
    int alpha;
  } names[] = {{"a_", 1}, {"a_.bmp", 1}, {"a", 0}, {"a_b", 0}, {"_", 1}, {"dir_\\a", 0}, {"", 0}};
  for (auto& n : names) EXPECT_EQ(IsAlphaImageName(n.name), n.alpha) << n.name;
}

TEST_F(BmpTest, LyingAndShortFilesStayInBounds) {
  std::mt19937 rng(17);
  TBmpSpec s = RandomSpec(&rng, 24, 9, 5, false, 40);
  Bytes good = MakeBmp(s);
  // The file-size field lies both ways: the bytes that are there count.
  for (uint32_t lie : {0u, 20u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    Bytes f = good;
    for (int b = 0; b < 4; ++b) f[2 + b] = static_cast<unsigned char>(lie >> (8 * b));
    ImgMemFileSet("lie.bmp", f);
    BmpForget();
    TPage* p = BmpLoad("lie.bmp");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(PageRow(p, 0), s.pixels.data(), 27), 0);
    PageFree(p, 1);
  }
  // Cut: the missing rows (the top ones, stored last) read as 0.
  Bytes cut(good.begin(), good.end() - 32 * 2);
  ImgMemFileSet("cut.bmp", cut);
  BmpForget();
  TPage* p = BmpLoad("cut.bmp");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(PageRow(p, 0), PageRow(p, 0) + 27), Bytes(27, 0));
  EXPECT_EQ(memcmp(PageRow(p, 4), s.pixels.data() + 4 * 27, 27), 0);
  PageFree(p, 1);

  // Fuzzed headers and sizes.
  std::uniform_int_distribution<int> any(0, 255);
  for (int round = 0; round < 2000; ++round) {
    TBmpSpec r = RandomSpec(&rng, round % 3 == 0 ? 8 : (round % 3 == 1 ? 24 : 32), 1 + any(rng) % 9,
                            1 + any(rng) % 9, any(rng) & 1, round % 5 == 0 ? 12 : 40);
    Bytes f = MakeBmp(r);
    for (int k = 0; k < 3; ++k) f[static_cast<size_t>(any(rng)) % 60 % f.size()] = static_cast<unsigned char>(any(rng));
    if (any(rng) < 60) f.resize(static_cast<size_t>(any(rng)) % (f.size() + 1));
    ImgMemFileSet("f.bmp", f);
    BmpForget();
    PageFree(BmpLoad32("f.bmp"), 1);
    PageFree(BmpLoad("f_.bmp"), 1);
  }
  // Other depths and non-BMP files: nothing.
  TBmpSpec other = RandomSpec(&rng, 24, 2, 2, false, 40);
  Bytes f16 = MakeBmp(other);
  f16[14 + 14] = 16;
  ImgMemFileSet("d16.bmp", f16);
  EXPECT_EQ(BmpLoad("d16.bmp"), nullptr);
  EXPECT_EQ(BmpWidth("d16.bmp"), 0);
  ImgMemFileSet("png.bmp", Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(BmpLoad("png.bmp"), nullptr);
}

// Compressed bitmaps and bit-field layouts the reader does not decode are
// refused like the other depths (no page, size 0), never read as rows. Bit
// fields in the header that give the reader's own byte order (B, G, R and
// alpha in the fourth byte) are what it reads, and load.
TEST_F(BmpTest, CompressionsTheReaderDoesNotDecodeAreRefused) {
  std::mt19937 rng(23);
  struct TCase {
    const char* what;
    int bits, header;
    uint32_t compression;
    uint32_t masks[4];  // R, G, B, A at 40, 44, 48, 52 (inside a header of 52 or more)
    bool loads;
  };
  const TCase cases[] = {
      {"RLE8", 8, 40, 1, {}, false},
      {"RLE4 in an 8-bit header", 8, 40, 2, {}, false},
      {"bit fields after a 40-byte header", 32, 40, 3, {}, false},
      {"JPEG inside", 24, 40, 4, {}, false},
      {"PNG inside", 32, 40, 5, {}, false},
      {"alpha bit fields after a 40-byte header", 32, 40, 6, {}, false},
      {"bit fields of another order", 32, 108, 3, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, false},
      {"bit fields of 24-bit pixels", 24, 108, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, false},
      {"bit fields with the alpha elsewhere", 32, 56, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x0000FF00}, false},
      {"bit fields in the reader's order", 32, 108, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, true},
      {"bit fields in the reader's order, no alpha mask", 32, 52, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, true},
      {"an unknown compression", 24, 40, 0x1000, {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBmpSpec spec = RandomSpec(&rng, c.bits, 4, 3, false, c.header == 108 ? 108 : 40);
    Bytes f = MakeBmp(spec);
    if (c.header != 108 && c.header != 40) {
      // A 52- or 56-byte header: the masks move in behind the 40 bytes.
      Bytes extra;
      for (int i = 0; i < (c.header - 40) / 4; ++i) Put(&extra, c.masks[i], 4);
      f.insert(f.begin() + 14 + 40, extra.begin(), extra.end());
      for (int b = 0; b < 4; ++b) f[14 + b] = static_cast<unsigned char>(c.header >> (8 * b));
    }
    for (int b = 0; b < 4; ++b) f[14 + 16 + b] = static_cast<unsigned char>(c.compression >> (8 * b));
    if (c.header == 108) {
      for (int m = 0; m < 4; ++m)
        for (int b = 0; b < 4; ++b) f[14 + 40 + 4 * m + b] = static_cast<unsigned char>(c.masks[m] >> (8 * b));
    }
    ImgMemFileSet("c.bmp", f);
    BmpForget();
    TPage* p = BmpLoad("c.bmp");
    if (!c.loads) {
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(BmpWidth("c.bmp"), 0);
      EXPECT_EQ(BmpHeight("c.bmp"), 0);
      PageFree(p, 1);
      continue;
    }
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 4; ++x) {
        const unsigned char* want = spec.pixels.data() + (static_cast<size_t>(y) * 4 + x) * 4;
        EXPECT_EQ(Bytes(PageRow(p, y) + 3 * x, PageRow(p, y) + 3 * x + 3), Bytes(want, want + 3));
      }
    }
    PageFree(p, 1);
  }
}

// The page a file makes is tied to the pixel bytes it holds: a file may be
// cut short (its missing rows read as 0, above), but a few bytes that claim
// a huge image get nothing, and no image is larger than a page may be.
TEST_F(BmpTest, PagesAreTiedToTheRowsInTheFile) {
  struct TCase {
    const char* what;
    int bits, width, height;
    size_t keep;  // pixel bytes left in the file
    bool loads;
  };
  const TCase cases[] = {
      {"54 bytes that claim 8192 x 8192", 32, 8192, 8192, 0, false},
      {"no rows at all for 4096 x 4096", 32, 4096, 4096, 0, false},
      {"one row of 4096 x 4096", 32, 4096, 4096, 4096 * 4, false},
      {"a quarter of the rows", 24, 64, 64, 64 * 192 / 4, false},
      {"half of the rows", 24, 64, 64, 64 * 192 / 2, true},
      {"every row", 8, 64, 64, 64 * 64, true},
      {"wider than a page may be", 8, kPageMaxSide + 4, 1, kPageMaxSide + 4, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBmpSpec spec;
    spec.bits = c.bits;
    spec.width = 1;
    spec.height = 1;
    spec.pixels.assign(static_cast<size_t>(c.bits / 8), 7);
    spec.palette.assign(768, 1);
    Bytes f = MakeBmp(spec);
    const size_t offset = f.size() - ((static_cast<size_t>(c.bits / 8) + 3) & ~size_t{3});
    f.resize(offset);
    f.resize(offset + c.keep, 5);
    for (int b = 0; b < 4; ++b) {
      f[14 + 4 + b] = static_cast<unsigned char>(c.width >> (8 * b));
      f[14 + 8 + b] = static_cast<unsigned char>(c.height >> (8 * b));
    }
    ImgMemFileSet("big.bmp", f);
    BmpForget();
    TPage* p = BmpLoad("big.bmp");
    EXPECT_EQ(p != nullptr, c.loads);
    EXPECT_EQ(BmpWidth("big.bmp"), c.loads ? c.width : 0);
    PageFree(p, 1);
  }
}

}  // namespace
