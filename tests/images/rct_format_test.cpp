// The packed code of RCT and RC8: fixed byte vectors, random round trips
// through the encoder, and damaged data that must stay inside its buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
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
