// Damaged PNG and JPEG files: random bytes changed (PNG chunks keep valid
// CRCs, so the damage reaches the image data and the palette), files cut
// short. Every decode either fails or fills exactly its buffers; ASan checks
// the rest.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "graphics/jpeg_decode.h"
#include "graphics/png_decode.h"
#include "image_test_util.h"

namespace {

uint32_t Be32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Recomputes every chunk's CRC, so libpng reads past damage a CRC would catch.
void FixCrcs(Bytes* f) {
  size_t at = 8;
  while (at + 12 <= f->size()) {
    const uint32_t len = Be32(f->data() + at);
    if (len > f->size() - at - 12) return;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, f->data() + at + 4, len + 4));
    unsigned char* c = f->data() + at + 8 + len;
    c[0] = static_cast<unsigned char>(crc >> 24);
    c[1] = static_cast<unsigned char>(crc >> 16);
    c[2] = static_cast<unsigned char>(crc >> 8);
    c[3] = static_cast<unsigned char>(crc);
    at += 12 + len;
  }
}

void DecodePng(const Bytes& f) {
  TPngHeader h;
  if (PngReadHeaderMemory(f.data(), f.size(), &h) != kPngOk) return;
  const size_t cs = static_cast<size_t>(h.width) * 4, as = static_cast<size_t>(h.width);
  Bytes colour(cs * h.height), alpha(as * h.height);
  PngDecodeMemory(f.data(), f.size(), colour.data(), cs, alpha.data(), as, 4);
}

TEST(DecoderFuzz, DamagedPngsStayInBounds) {
  std::mt19937 rng(606);
  std::uniform_int_distribution<int> any(0, 255);
  std::vector<Bytes> seeds;
  for (int type : {0, 2, 3, 4, 6}) {
    for (bool interlaced : {false, true}) {
      TPngSpec s{13, 9, type, interlaced, {}, {}, {}};
      s.pixels.resize(13 * 9 * Channels(type));
      for (auto& v : s.pixels) v = static_cast<unsigned char>(type == 3 ? any(rng) % 6 : any(rng));
      if (type == 3) {
        s.palette.resize(6 * 3, 50);
        s.transAlpha = {1, 2};
      }
      seeds.push_back(WritePng(s));
    }
  }
  for (int round = 0; round < 3000; ++round) {
    Bytes f = seeds[static_cast<size_t>(round) % seeds.size()];
    const int flips = 1 + any(rng) % 4;
    for (int k = 0; k < flips; ++k) {
      f[8 + static_cast<size_t>(any(rng) << 8 | any(rng)) % (f.size() - 8)] = static_cast<unsigned char>(any(rng));
    }
    if (round % 3 != 0) FixCrcs(&f);
    if (any(rng) < 40) f.resize(static_cast<size_t>(any(rng) << 8 | any(rng)) % (f.size() + 1));
    DecodePng(f);
  }
}

TEST(DecoderFuzz, DamagedJpegsStayInBounds) {
  Bytes jpg;
  // A small colour JPEG from the library itself, by way of the test tools
  // when present; otherwise this test has nothing to start from.
  Bytes ppm;
  {
    std::string head = "P6\n21 17\n255\n";
    ppm.assign(head.begin(), head.end());
    for (int i = 0; i < 21 * 17 * 3; ++i) ppm.push_back(static_cast<unsigned char>(i * 7));
    const std::string in = TestTempFolder() + "/fuzz.ppm";
    WriteOsFile(in, ppm);
    if (RunProgram({"cjpeg", "-progressive", in}, &jpg) != 0 || jpg.empty()) GTEST_SKIP() << "cjpeg is not installed";
  }
  std::mt19937 rng(707);
  std::uniform_int_distribution<int> any(0, 255);
  for (int round = 0; round < 2000; ++round) {
    Bytes f = jpg;
    const int flips = 1 + any(rng) % 4;
    for (int k = 0; k < flips; ++k) f[static_cast<size_t>(any(rng) << 8 | any(rng)) % f.size()] = static_cast<unsigned char>(any(rng));
    if (any(rng) < 40) f.resize(static_cast<size_t>(any(rng) << 8 | any(rng)) % (f.size() + 1));
    int w = 0, h = 0;
    if (!JpegReadHeaderMemory(f.data(), f.size(), &w, &h)) continue;
    Bytes out(static_cast<size_t>(w) * 4 * h);
    JpegDecodeMemory32(f.data(), f.size(), out.data(), static_cast<size_t>(w) * 4, w, h);
    Bytes out24(static_cast<size_t>(w) * 3 * h);
    JpegDecodeMemory(f.data(), f.size(), out24.data(), static_cast<size_t>(w) * 3, w, h);
  }
}

}  // namespace
