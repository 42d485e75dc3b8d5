// RCT and RC8 files loaded into pages: the fixed vectors as whole files, the
// header cache, difference base names, scrambled images and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "files/scramble.h"
#include "graphics/image_file.h"
#include "graphics/page.h"
#include "graphics/rct.h"
#include "graphics/rct_format.h"
#include "image_test_util.h"
#include "tools/lib/imgenc.h"

namespace {

class RctLoadTest : public ImagesTest {};

Bytes Rc8File(int w, int h, const Bytes& packed, const Bytes& palette) {
  Bytes f(kRctMagic, kRctMagic + 4);
  for (char c : {'8', '_', '0', '0'}) f.push_back(static_cast<unsigned char>(c));
  for (uint32_t v : {static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint32_t>(packed.size())})
    for (int b = 0; b < 4; ++b) f.push_back(static_cast<unsigned char>(v >> (8 * b)));
  f.insert(f.end(), palette.begin(), palette.end());
  f.insert(f.end(), packed.begin(), packed.end());
  return f;
}

Bytes RandomBgrx(std::mt19937* rng, int w, int h) {
  Bytes px(static_cast<size_t>(w) * h * 4);
  std::uniform_int_distribution<int> any(0, 255);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 0 : static_cast<unsigned char>(any(*rng) & 0xF0);
  return px;
}

TEST_F(RctLoadTest, FixedVectorsAsFiles) {
  Bytes palette(768);
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<unsigned char>(i);
    palette[3 * i + 1] = 1;
    palette[3 * i + 2] = 2;
  }
  ImgMemFileSet("a.rc8", Rc8File(10, 1, {0x07, 0x86}, palette));
  TPage* p = Rc8Load("a.rc8");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->bitsPerPixel, 8);
  EXPECT_EQ(p->keep, 0);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(p->pixels[x], 7);
  EXPECT_EQ(p->palette[4 * 7 + 0], 7);
  EXPECT_EQ(p->palette[4 * 7 + 1], 1);
  EXPECT_EQ(p->palette[4 * 7 + 2], 2);
  EXPECT_EQ(p->palette[4 * 7 + 3], 0);
  PageFree(p, 1);

  Bytes rct(kRctMagic, kRctMagic + 4);
  for (char c : {'T', 'C', '0', '0'}) rct.push_back(static_cast<unsigned char>(c));
  for (uint32_t v : {200u, 1u, 6u})
    for (int b = 0; b < 4; ++b) rct.push_back(static_cast<unsigned char>(v >> (8 * b)));
  for (unsigned char c : {0x01, 0x02, 0x03, 0x83, 0xC3, 0x00}) rct.push_back(c);
  ImgMemFileSet("b.rct", rct);
  p = RctLoad("b.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->bitsPerPixel, 32);
  for (int x = 0; x < 200; ++x) {
    ASSERT_EQ(p->pixels[4 * x], 1);
    ASSERT_EQ(p->pixels[4 * x + 1], 2);
    ASSERT_EQ(p->pixels[4 * x + 2], 3);
    ASSERT_EQ(p->pixels[4 * x + 3], 0);
  }
  PageFree(p, 1);
  // Width 5: rows decoded 5 bytes apart, then moved to the stride of 8.
  Bytes idx5 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  ImgMemFileSet("w5.rc8", Rc8EncodeFile(idx5.data(), 5, 3, palette.data()));
  p = Rc8Load("w5.rc8");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->stride, 8);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(Bytes(PageRow(p, y), PageRow(p, y) + 5), Bytes(idx5.begin() + 5 * y, idx5.begin() + 5 * y + 5));
  PageFree(p, 1);
    // Each loader takes only its own tags.
  EXPECT_EQ(RctLoad("a.rc8"), nullptr);
  EXPECT_EQ(Rc8Load("b.rct"), nullptr);
}

TEST_F(RctLoadTest, RandomRoundTripsThroughFiles) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> side(1, 70), any(0, 255);
  for (int round = 0; round < 20; ++round) {
    const int w = side(rng), h = side(rng);
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    Bytes px = RandomBgrx(&rng, w, h);
    ImgMemFileSet("r.rct", RctEncodeFile(px.data(), w, h, {}));
    TPage* p = RctLoad("r.rct");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(memcmp(p->pixels, px.data(), px.size()), 0);
    PageFree(p, 1);

    Bytes idx(static_cast<size_t>(w) * h);
    for (auto& v : idx) v = static_cast<unsigned char>(any(rng) & 0x07);
    Bytes palette(768);
    for (auto& v : palette) v = static_cast<unsigned char>(any(rng));
    ImgMemFileSet("r.rc8", Rc8EncodeFile(idx.data(), w, h, palette.data()));
    p = Rc8Load("r.rc8");
    ASSERT_NE(p, nullptr);
    // Rows sit at the page's stride (width 5 -> stride 8).
    for (int y = 0; y < h; ++y) ASSERT_EQ(memcmp(PageRow(p, y), idx.data() + static_cast<size_t>(y) * w, w), 0);
    ASSERT_EQ(memcmp(p->palette + 4 * 9, (Bytes{palette[27], palette[28], palette[29], 0}).data(), 4), 0);
    PageFree(p, 1);
  }
}

TEST_F(RctLoadTest, HeaderCacheSparesTheReopen) {
  Bytes px(5 * 3 * 4, 0);
  ImgMemFileSet("h.rct", RctEncodeFile(px.data(), 5, 3, {}));
  TPage* p = RctLoad("h.rct");
  ASSERT_NE(p, nullptr);
  PageFree(p, 1);
  const int opens = ImgFileOpenCount();
  EXPECT_EQ(RctHeaderWidth("h.rct"), 5);
  EXPECT_EQ(RctHeaderHeight("h.rct"), 3);
  EXPECT_EQ(ImgFileOpenCount(), opens);

  // Not ours: 0, and the next query reads the file again.
  ImgMemFileSet("x.rct", Bytes{'n', 'o', 'p', 'e'});
  EXPECT_EQ(RctHeaderWidth("x.rct"), 0);
  EXPECT_EQ(RctHeaderWidth("x.rct"), 0);
  EXPECT_EQ(ImgFileOpenCount(), opens + 2);
  // The name is compared exactly.
  EXPECT_EQ(RctHeaderWidth("h.rct"), 5);
  const int before = ImgFileOpenCount();
  EXPECT_EQ(RctHeaderWidth("H.RCT"), 5);
  EXPECT_EQ(ImgFileOpenCount(), before + 1);
}

TEST_F(RctLoadTest, DifferenceBaseNameFollowsTheLastLoad) {
  Bytes px(2 * 2 * 4, 0);
  TRctEncodeOptions diff;
  diff.baseName = "base.rct";
  ImgMemFileSet("d.rct", RctEncodeFile(px.data(), 2, 2, diff));
  ImgMemFileSet("p.rct", RctEncodeFile(px.data(), 2, 2, {}));
  ImgMemFileSet("p.rc8", Bytes(16, 0));  // not an RCT file
  TPage* p = RctLoad("d.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(RctDiffBaseName(), "base.rct");
  PageFree(p, 1);
  p = RctLoad("p.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(RctDiffBaseName(), "");
  PageFree(p, 1);
  // A load that fails, however early, leaves no base name behind.
  for (const char* failing : {"missing.rct", "p.rc8"}) {
    p = RctLoad("d.rct");
    ASSERT_NE(p, nullptr);
    PageFree(p, 1);
    EXPECT_EQ(RctLoad(failing), nullptr);
    EXPECT_STREQ(RctDiffBaseName(), "") << failing;
  }
}

TEST_F(RctLoadTest, ScrambledImagesNeedTheirKey) {
  std::mt19937 rng(5);
  Bytes px = RandomBgrx(&rng, 13, 7);
  TRctEncodeOptions opt;
  opt.scrambled = true;
  opt.key = "secret key";
  ImgMemFileSet("s.rct", RctEncodeFile(px.data(), 13, 7, opt));
  opt.baseName = "b.rct";
  ImgMemFileSet("sd.rct", RctEncodeFile(px.data(), 13, 7, opt));

  SetImageKey("secret key");
  SetImageKey("");  // an empty text keeps the key
  for (const char* name : {"s.rct", "sd.rct"}) {
    TPage* p = RctLoad(name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(p->pixels, px.data(), px.size()), 0);
    PageFree(p, 1);
  }
  EXPECT_STREQ(RctDiffBaseName(), "b.rct");

  // A wrong key: a blank page of the right size, nothing decoded.
  SetImageKey("wrong key");
  TPage* p = RctLoad("s.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 13);
  EXPECT_EQ(p->height, 7);
  EXPECT_EQ(p->bitsPerPixel, 32);
  EXPECT_EQ(Bytes(p->pixels, p->pixels + px.size()), Bytes(px.size(), 0));
  PageFree(p, 1);
}

// A copy run of three bytes makes at most 65,545 pixels, so a file whose
// packed data is too short for the image it claims is refused before its
// page is made: here a scrambled file read with a wrong key (which would
// give a blank page of the stated size) and plain files of both formats.
TEST_F(RctLoadTest, ImagesLargerThanTheirBytesCanHoldAreRefused) {
  std::mt19937 rng(8);
  Bytes px = RandomBgrx(&rng, 4, 4);
  TRctEncodeOptions opt;
  opt.scrambled = true;
  opt.key = "secret key";
  Bytes file = RctEncodeFile(px.data(), 4, 4, opt);
  // 4096 x 4096 from the few packed bytes of 16 pixels.
  for (int b = 0; b < 4; ++b) {
    file[8 + b] = static_cast<unsigned char>(4096 >> (8 * b));
    file[12 + b] = static_cast<unsigned char>(4096 >> (8 * b));
  }
  ImgMemFileSet("claims.rct", file);
  SetImageKey("wrong key");
  EXPECT_EQ(RctLoad("claims.rct"), nullptr);
  TRctHeader h;
  EXPECT_FALSE(RctParseHeader(file.data(), file.size(), &h));
  // The bound by the format: 30 packed bytes give at most 1 + 10 x 65,545
  // pixels.
  Bytes packed(30, 0x87);
  packed[0] = 1;
  Bytes palette(768, 0);
  EXPECT_TRUE(RctParseHeader(Rc8File(1000, 655, packed, palette).data(), 788 + 30, &h));
  EXPECT_FALSE(RctParseHeader(Rc8File(1000, 656, packed, palette).data(), 788 + 30, &h));
  ImgMemFileSet("claims.rc8", Rc8File(4096, 4096, packed, palette));
  EXPECT_EQ(Rc8Load("claims.rc8"), nullptr);
}

TEST_F(RctLoadTest, DamagedFilesYieldNoPage) {
  std::mt19937 rng(31);
  Bytes px = RandomBgrx(&rng, 20, 20);
  Bytes good = RctEncodeFile(px.data(), 20, 20, {});
  struct TCase {
    const char* what;
    Bytes bytes;
  };
  std::vector<TCase> cases = {
      {"cut in the packed data", Bytes(good.begin(), good.end() - 10)},
      {"cut in the header", Bytes(good.begin(), good.begin() + 12)},
      {"empty file", Bytes()},
  };
  Bytes lying = good;
  lying[16] = 0xFF;  // packed size far beyond the file
  lying[17] = 0xFF;
  cases.push_back({"packed size beyond the file", lying});
  Bytes zero = good;
  memset(zero.data() + 8, 0, 4);
  cases.push_back({"width 0", zero});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ImgMemFileSet("bad.rct", c.bytes);
    EXPECT_EQ(RctLoad("bad.rct"), nullptr);
    // The header cache reads only the file's start: an intact header still
    // gives its width, a damaged one gives 0.
    RctForgetHeader();
    const bool header_intact = c.what == std::string("packed size beyond the file") ||
                               c.what == std::string("cut in the packed data");
    EXPECT_EQ(RctHeaderWidth("bad.rct"), header_intact ? 20 : 0);
    RctForgetHeader();
  }
  EXPECT_EQ(RctLoad("missing.rct"), nullptr);
  EXPECT_EQ(Rc8Load("missing.rc8"), nullptr);
}

// Random damage to whole files: every load either fails or yields a page of
// the stated size, and nothing reads or writes outside (checked under ASan).
TEST_F(RctLoadTest, FuzzedFilesStayInBounds) {
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> any(0, 255), side(1, 30);
  SetImageKey("fuzz");
  Bytes palette(768, 3);
  for (int round = 0; round < 1500; ++round) {
    const int w = side(rng), h = side(rng);
    Bytes px = RandomBgrx(&rng, w, h);
    Bytes file;
    const int kind = round % 4;
    if (kind == 0) {
      file = RctEncodeFile(px.data(), w, h, {});
    } else if (kind == 1) {
      TRctEncodeOptions opt;
      opt.scrambled = true;
      opt.key = "fuzz";
      opt.baseName = "zz.rct";
      file = RctEncodeFile(px.data(), w, h, opt);
    } else {
      Bytes idx(static_cast<size_t>(w) * h);
      for (size_t i = 0; i < idx.size(); ++i) idx[i] = px[i] & 3;
      file = Rc8EncodeFile(idx.data(), w, h, palette.data());
    }
    const int flips = 1 + any(rng) % 6;
    for (int f = 0; f < flips; ++f) {
      file[static_cast<size_t>(any(rng) << 8 | any(rng)) % file.size()] = static_cast<unsigned char>(any(rng));
    }
    if (any(rng) < 40) file.resize(static_cast<size_t>(any(rng) << 4 | any(rng) >> 4) % (file.size() + 1));
    ImgMemFileSet("f.img", file);
    TPage* p = kind == 3 ? Rc8Load("f.img") : RctLoad("f.img");
    if (p != nullptr) {
      EXPECT_GT(p->width, 0);
      PageFree(p, 1);
    }
    RctHeaderWidth("f.img");
    RctForgetHeader();
  }
}

// The encoder's PNG input: the pixels the image reader gives, packed into
// RCT, or indexed into RC8 when there are few colours.
TEST_F(RctLoadTest, EncoderTakesPngInput) {
  std::mt19937 rng(21);
  std::uniform_int_distribution<int> any(0, 3);
  TPngSpec s{11, 6, 2, false, Bytes(11 * 6 * 3), {}, {}};
  for (auto& v : s.pixels) v = static_cast<unsigned char>(any(rng) * 80);
  int w = 0, h = 0;
  Bytes px;
  ASSERT_TRUE(ImgEncReadPng(WritePng(s), &w, &h, &px));
  ASSERT_EQ(w, 11);
  ASSERT_EQ(h, 6);
  EXPECT_EQ(px[0], s.pixels[2]);  // B from the PNG's third sample
  ImgMemFileSet("png.rct", RctEncodeFile(px.data(), w, h, {}));
  TPage* p = RctLoad("png.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(memcmp(p->pixels, px.data(), px.size()), 0);
  PageFree(p, 1);

  Bytes idx, palette;
  ASSERT_TRUE(ImgEncIndexColours(px.data(), w, h, &idx, &palette));
  ImgMemFileSet("png.rc8", Rc8EncodeFile(idx.data(), w, h, palette.data()));
  p = Rc8Load("png.rc8");
  ASSERT_NE(p, nullptr);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* entry = p->palette + 4 * PageRow(p, y)[x];
      ASSERT_EQ(memcmp(entry, px.data() + (static_cast<size_t>(y) * w + x) * 4, 3), 0);
    }
  }
  PageFree(p, 1);
  Bytes many(300 * 4);
  for (size_t i = 0; i < 300; ++i) many[4 * i] = static_cast<unsigned char>(i), many[4 * i + 1] = static_cast<unsigned char>(i >> 8);
  EXPECT_FALSE(ImgEncIndexColours(many.data(), 300, 1, &idx, &palette));
  EXPECT_FALSE(ImgEncReadPng(Bytes(10, 1), &w, &h, &px));
}

}  // namespace
