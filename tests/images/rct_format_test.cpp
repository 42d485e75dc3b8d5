// The packed code of RCT and RC8: fixed byte vectors, random round trips
// through the encoder, and damaged data that must stay inside its buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/rct_format.h"
#include "tools/lib/imgenc.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(RctCode, FixedVectorsDecodeAsStated) {
  // RC8 10 x 1 of index 7: the first pixel, then one copy of 9 at (-1, 0).
  Bytes rc8 = {0x07, 0x86};
  Bytes out8(10, 0xEE);
  ASSERT_TRUE(Rc8Unpack(rc8.data(), rc8.size(), out8.data(), 10, 1));
  EXPECT_EQ(out8, Bytes(10, 7));

  // RCT 200 x 1 of colour (1, 2, 3): the first pixel and one long copy of 199.
  Bytes rct = {0x01, 0x02, 0x03, 0x83, 0xC3, 0x00};
  Bytes out(200 * 4, 0xEE);
  ASSERT_TRUE(RctUnpack(rct.data(), rct.size(), out.data(), 200, 1));
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(out[i * 4 + 0], 1);
    EXPECT_EQ(out[i * 4 + 1], 2);
    EXPECT_EQ(out[i * 4 + 2], 3);
    EXPECT_EQ(out[i * 4 + 3], 0);
  }
}

TEST(RctCode, EdgeCodes) {
  // A 1 x 1 RC8 image is its first byte.
  Bytes one = {0x42};
  unsigned char px = 0;
  ASSERT_TRUE(Rc8Unpack(one.data(), one.size(), &px, 1, 1));
  EXPECT_EQ(px, 0x42);

  // Literal 0x7F with uint16 0 is 128 pixels.
  Bytes lit = {0x00, 0x7F, 0x00, 0x00};
  for (int i = 0; i < 128; ++i) lit.push_back(static_cast<unsigned char>(i));
  Bytes out(129);
  ASSERT_TRUE(Rc8Unpack(lit.data(), lit.size(), out.data(), 129, 1));
  EXPECT_EQ(out[128], 127);

  // RCT length code 3 with uint16 0 copies 4 pixels.
  Bytes four = {9, 8, 7, 0x83, 0x00, 0x00};
  Bytes out4(5 * 4);
  ASSERT_TRUE(RctUnpack(four.data(), four.size(), out4.data(), 5, 1));
  EXPECT_EQ(out4[16], 9);

  // A copy one row up: RC8 (0, -1) is index 7.
  Bytes up = {1, 0x01, 2, 3, 0x80 | (7 << 3) | 0};  // row 0: 1 2 3; row 1 copies 3 from above
  Bytes out_up(6);
  ASSERT_TRUE(Rc8Unpack(up.data(), up.size(), out_up.data(), 3, 2));
  EXPECT_EQ(out_up, (Bytes{1, 2, 3, 1, 2, 3}));
}

// Every entry of both offset tables, each by a fixed vector whose expected
// pixels are typed from the formats' definitions (not from the tables the
// decoder and the encoder share). The images are 8 pixels wide: pixels 0-44
// are literals with distinct values, then one copy run with offset index k
// reads from (dx, dy), that is dx + 8 dy pixels away.
TEST(RctCode, EveryOffsetEntryCopiesFromWhereTheFormatSays) {
  // RC8: copy code 0x80 | k << 3 copies 3 pixels into 45-47.
  struct TRc8Case {
    int k, dx, dy;
    unsigned char copied[3];
  };
  const TRc8Case rc8[] = {
      {0, -1, 0, {44, 44, 44}},   {1, -2, 0, {43, 44, 43}},   {2, -3, 0, {42, 43, 44}},
      {3, -4, 0, {41, 42, 43}},   {4, 3, -1, {40, 41, 42}},   {5, 2, -1, {39, 40, 41}},
      {6, 1, -1, {38, 39, 40}},   {7, 0, -1, {37, 38, 39}},   {8, -1, -1, {36, 37, 38}},
      {9, -2, -1, {35, 36, 37}},  {10, -3, -1, {34, 35, 36}}, {11, 2, -2, {31, 32, 33}},
      {12, 1, -2, {30, 31, 32}},  {13, 0, -2, {29, 30, 31}},  {14, -1, -2, {28, 29, 30}},
      {15, -2, -2, {27, 28, 29}},
  };
  for (const TRc8Case& c : rc8) {
    SCOPED_TRACE("RC8 offset " + std::to_string(c.k) + " (" + std::to_string(c.dx) + ", " +
                 std::to_string(c.dy) + ")");
    Bytes packed = {0, 43};  // pixel 0, then a literal run of 44
    for (int i = 1; i <= 44; ++i) packed.push_back(static_cast<unsigned char>(i));
    packed.push_back(static_cast<unsigned char>(0x80 | c.k << 3));
    Bytes out(48, 0xEE);
    ASSERT_TRUE(Rc8Unpack(packed.data(), packed.size(), out.data(), 8, 6));
    for (int i = 0; i <= 44; ++i) ASSERT_EQ(out[i], i);
    EXPECT_EQ(out[45], c.copied[0]);
    EXPECT_EQ(out[46], c.copied[1]);
    EXPECT_EQ(out[47], c.copied[2]);
  }
  // RCT: copy code 0x80 | k << 2 copies 1 pixel into 45, from pixel `from`;
  // pixel i is (i, 0x40 + i, 0x80 + i).
  struct TRctCase {
    int k, dx, dy, from;
  };
  const TRctCase rct[] = {
      {0, -1, 0, 44},  {1, -2, 0, 43},  {2, -3, 0, 42},  {3, -4, 0, 41},  {4, -5, 0, 40},  {5, -6, 0, 39},
      {6, 3, -1, 40},  {7, 2, -1, 39},  {8, 1, -1, 38},  {9, 0, -1, 37},  {10, -1, -1, 36}, {11, -2, -1, 35},
      {12, -3, -1, 34}, {13, 3, -2, 32}, {14, 2, -2, 31}, {15, 1, -2, 30}, {16, 0, -2, 29}, {17, -1, -2, 28},
      {18, -2, -2, 27}, {19, -3, -2, 26}, {20, 3, -3, 24}, {21, 2, -3, 23}, {22, 1, -3, 22}, {23, 0, -3, 21},
      {24, -1, -3, 20}, {25, -2, -3, 19}, {26, -3, -3, 18}, {27, 2, -4, 15}, {28, 1, -4, 14}, {29, 0, -4, 13},
      {30, -1, -4, 12}, {31, -2, -4, 11},
  };
  auto pixel = [](Bytes* b, int i) {
    b->push_back(static_cast<unsigned char>(i));
    b->push_back(static_cast<unsigned char>(0x40 + i));
    b->push_back(static_cast<unsigned char>(0x80 + i));
  };
  for (const TRctCase& c : rct) {
    SCOPED_TRACE("RCT offset " + std::to_string(c.k) + " (" + std::to_string(c.dx) + ", " +
                 std::to_string(c.dy) + ")");
    Bytes packed;
    pixel(&packed, 0);
    packed.push_back(43);  // a literal run of 44
    for (int i = 1; i <= 44; ++i) pixel(&packed, i);
    packed.push_back(static_cast<unsigned char>(0x80 | c.k << 2));
    packed.push_back(1);  // a literal run of 2 fills the image
    pixel(&packed, 46);
    pixel(&packed, 47);
    Bytes out(48 * 4, 0xEE);
    ASSERT_TRUE(RctUnpack(packed.data(), packed.size(), out.data(), 8, 6));
    EXPECT_EQ(out[45 * 4 + 0], c.from);
    EXPECT_EQ(out[45 * 4 + 1], 0x40 + c.from);
    EXPECT_EQ(out[45 * 4 + 2], 0x80 + c.from);
    EXPECT_EQ(out[45 * 4 + 3], 0);
    EXPECT_EQ(out[47 * 4 + 0], 47);
  }
}

TEST(RctCode, DamageIsRefusedInBounds) {
  struct TCase {
    const char* what;
    Bytes data;
    int width, height;
    bool rct;
  };
  const TCase cases[] = {
      {"copy before the first pixel", {1, 0x80 | (7 << 3)}, 4, 4, false},  // (0,-1) on row 0
      {"copy past the end", {1, 0x86}, 5, 1, false},                        // 9 into 4
      {"data ends early", {1, 0x02, 2}, 5, 1, false},
      {"long length cut off", {1, 0x87, 0x01}, 50, 1, false},
      {"literal past the end", {1, 2, 3, 0x05, 1, 2, 3}, 3, 1, true},
      {"forward copy on a narrow image", {1, 2, 3, 0x80 | (6 << 2)}, 2, 3, true},  // (3,-1) at width 2
      {"empty data", {}, 1, 1, true},
      {"zero width", {1, 2, 3}, 0, 1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    size_t n = static_cast<size_t>(c.width) * c.height * (c.rct ? 4 : 1);
    std::vector<unsigned char> out(n + 1, 0xEE);  // one guard byte
    bool ok = c.rct ? RctUnpack(c.data.data(), c.data.size(), out.data(), c.width, c.height)
                    : Rc8Unpack(c.data.data(), c.data.size(), out.data(), c.width, c.height);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out[n], 0xEE);
  }
}

// Images with flat areas, gradients and noise so every code kind appears.
Bytes MakePixels(std::mt19937* rng, int w, int h, int channels) {
  Bytes px(static_cast<size_t>(w) * h * channels);
  std::uniform_int_distribution<int> any(0, 255), mode(0, 3);
  size_t i = 0;
  while (i < px.size()) {
    int m = mode(*rng);
    size_t run = static_cast<size_t>(any(*rng)) * (m == 0 ? 300 : 1) + 1;
    int v = any(*rng);
    for (size_t j = 0; j < run && i < px.size(); ++j, ++i) {
      px[i] = static_cast<unsigned char>(m == 1 ? any(*rng) : (m == 2 ? (v + static_cast<int>(j / channels)) : v));
    }
  }
  if (channels == 4) {
    for (size_t p = 3; p < px.size(); p += 4) px[p] = 0;
  }
  return px;
}

TEST(RctCode, RandomRoundTripsAreExact) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> side(1, 90);
  for (int round = 0; round < 60; ++round) {
    const int w = round == 0 ? 1 : side(rng), h = round == 1 ? 1 : side(rng);
    SCOPED_TRACE(testing::Message() << w << "x" << h << " round " << round);
    Bytes rgb = MakePixels(&rng, w, h, 4);
    Bytes packed = RctPackPixels(rgb.data(), w, h);
    Bytes out(rgb.size(), 0xEE);
    ASSERT_TRUE(RctUnpack(packed.data(), packed.size(), out.data(), w, h));
    ASSERT_EQ(out, rgb);

    Bytes idx = MakePixels(&rng, w, h, 1);
    Bytes packed8 = Rc8PackPixels(idx.data(), w, h);
    Bytes out8(idx.size(), 0xEE);
    ASSERT_TRUE(Rc8Unpack(packed8.data(), packed8.size(), out8.data(), w, h));
    ASSERT_EQ(out8, idx);
  }
  // Long runs need the uint16 forms of both codes.
  Bytes flat(70000 * 4, 0);
  Bytes packed = RctPackPixels(flat.data(), 70000, 1);
  Bytes out(flat.size(), 1);
  ASSERT_TRUE(RctUnpack(packed.data(), packed.size(), out.data(), 70000, 1));
  EXPECT_EQ(out, flat);
  EXPECT_LT(packed.size(), 20u);
}

TEST(RctCode, FuzzedDataStaysInBounds) {
  std::mt19937 rng(777);
  std::uniform_int_distribution<int> any(0, 255), side(1, 40);
  for (int round = 0; round < 3000; ++round) {
    const int w = side(rng), h = side(rng);
    Bytes px = MakePixels(&rng, w, h, round % 2 ? 4 : 1);
    Bytes packed = round % 2 ? RctPackPixels(px.data(), w, h) : Rc8PackPixels(px.data(), w, h);
    // Flip, cut or grow the valid stream.
    int flips = 1 + any(rng) % 4;
    for (int f = 0; f < flips && !packed.empty(); ++f) packed[static_cast<size_t>(any(rng) * 131 + any(rng)) % packed.size()] = static_cast<unsigned char>(any(rng));
    if (any(rng) < 64) packed.resize(packed.size() * any(rng) / 256);
    // Decoded as the other size too, so offsets meet unexpected widths.
    const int dw = any(rng) < 128 ? w : side(rng);
    Bytes out(static_cast<size_t>(dw) * h * (round % 2 ? 4 : 1));
    if (round % 2) {
      RctUnpack(packed.data(), packed.size(), out.data(), dw, h);
    } else {
      Rc8Unpack(packed.data(), packed.size(), out.data(), dw, h);
    }
  }
}

TEST(RctHeader, ParseChecksSizes) {
  Bytes px(4 * 4 * 4, 0);
  TRctEncodeOptions diff;
  diff.baseName = "bg01.rct";
  Bytes file = RctEncodeFile(px.data(), 4, 4, diff);
  TRctHeader h;
  ASSERT_TRUE(RctParseHeader(file.data(), file.size(), &h));
  EXPECT_EQ(h.kind, TRctKind::RctDiff);
  EXPECT_STREQ(h.baseName, "bg01.rct");
  EXPECT_EQ(h.width, 4);

  auto with = [&](size_t at, uint32_t v) {
    Bytes f = file;
    for (int b = 0; b < 4; ++b) f[at + b] = static_cast<unsigned char>(v >> (8 * b));
    return f;
  };
  struct TCase {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"zero width", with(8, 0)},
      {"negative height", with(12, 0xFFFFFFFFu)},
      {"huge side", with(8, 100000)},
      {"too many pixels", [&] { Bytes f = with(8, 16000); for (int b = 0; b < 4; ++b) f[12 + b] = static_cast<unsigned char>(16000u >> (8 * b)); return f; }()},
      {"packed size beyond the file", with(16, 1000)},
      {"name beyond the file", [&] { Bytes f = file; f[20] = 0xFF; f[21] = 0xFF; return f; }()},
      {"cut in the header", Bytes(file.begin(), file.begin() + 19)},
      {"wrong tag", [&] { Bytes f = file; f[4] = 'X'; return f; }()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(RctParseHeader(c.bytes.data(), c.bytes.size(), &h));
  }
  // A name without its NUL is cut to what the field holds.
  Bytes f = file;
  f[22 + 8] = 'x';
  ASSERT_TRUE(RctParseHeader(f.data(), f.size(), &h));
  EXPECT_STREQ(h.baseName, "bg01.rctx");
}

}  // namespace
