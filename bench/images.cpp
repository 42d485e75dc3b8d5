// Decode time of a 1280 x 720 PNG, JPEG and RCT through the engine's loaders
// (ImgLoad with the cache off: file read, decode, page and conversion to 32
// bits) next to the bare decode into one buffer, in the same run.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/page.h"
#include "graphics/rct_format.h"
#include "tools/lib/imgenc.h"
#include "tools/lib/jpegenc.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr int kW = 1280, kH = 720;

// Gradients, soft shapes and some noise: close to a game background.
Bytes Picture() {
  Bytes rgb(static_cast<size_t>(kW) * kH * 3);
  uint32_t seed = 1;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & 7);
      unsigned char* p = rgb.data() + (static_cast<size_t>(y) * kW + x) * 3;
      const int dx = x - 640, dy = y - 360;
      const bool disc = dx * dx + dy * dy < 200 * 200;
      p[0] = static_cast<unsigned char>((x * 255 / kW + noise) & 255);
      p[1] = static_cast<unsigned char>((disc ? 200 : y * 255 / kH) + noise / 2);
      p[2] = static_cast<unsigned char>(((x + y) / 8) & 255);
    }
  }
  return rgb;
}

void PutBytes(png_structp png, png_bytep data, size_t n) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

Bytes EncodePng(const Bytes& rgb) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PutBytes, NoFlush);
  png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kH; ++y) png_write_row(png, rgb.data() + static_cast<size_t>(y) * kW * 3);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeJpeg(const Bytes& rgb) { return EncodeJpegFixture(rgb.data(), kW, kH, 3, 90, false); }

struct TFixtures {
  Bytes png, jpeg, rct, bgrx;
  TFixtures() {
    Bytes rgb = Picture();
    png = EncodePng(rgb);
    jpeg = EncodeJpeg(rgb);
    bgrx.assign(static_cast<size_t>(kW) * kH * 4, 0);
    for (size_t i = 0; i < static_cast<size_t>(kW) * kH; ++i) {
      bgrx[4 * i] = rgb[3 * i + 2];
      bgrx[4 * i + 1] = rgb[3 * i + 1];
      bgrx[4 * i + 2] = rgb[3 * i];
    }
    rct = RctEncodeFile(bgrx.data(), kW, kH, {});
    ImgUseMemoryFiles();
    ImgMemFileSet("bench.png", png);
    ImgMemFileSet("bench2.png", png);
    ImgMemFileSet("bench.jpg", jpeg);
    ImgMemFileSet("bench.rct", rct);
    ImgCacheSetBudget(0);
  }
};

const TFixtures& Fixtures() {
  static TFixtures f;
  return f;
}

// --- the bare decodes -------------------------------------------------------
struct TMemReader {
  const Bytes* data;
  size_t pos;
};
void GetBytes(png_structp png, png_bytep out, size_t n) {
  TMemReader* r = static_cast<TMemReader*>(png_get_io_ptr(png));
  memcpy(out, r->data->data() + r->pos, n);
  r->pos += n;
}

void BarePng(const Bytes& file, unsigned char* out) {
  TMemReader reader{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_read_fn(png, &reader, GetBytes);
  png_read_info(png, info);
  png_set_bgr(png);
  png_read_update_info(png, info);
  for (int y = 0; y < kH; ++y) png_read_row(png, out + static_cast<size_t>(y) * kW * 3, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void BareJpeg(const Bytes& file, unsigned char* out) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), file.size());
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&c);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = out + static_cast<size_t>(c.output_scanline) * kW * 3;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
}

void BM_PngBare(benchmark::State& state) {
  Fixtures();
  Bytes out(static_cast<size_t>(kW) * kH * 3);
  for (auto _ : state) {
    BarePng(Fixtures().png, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_PngImgLoad(benchmark::State& state) {
  Fixtures();
  unsigned turn = 0;
  for (auto _ : state) {
    // Two files in turn, as a game shows one background after another: the
    // reader keeps the last file decoded.
    TPage* p = ImgLoad((++turn & 1) ? "bench.png" : "bench2.png");
    if (p == nullptr) {
      state.SkipWithError("no page");
      break;
    }
    benchmark::DoNotOptimize(p);
    PageFree(p, 1);
  }
}
// The bare decodes again, each into a buffer of its own as a load needs: the
// first touch of fresh memory is part of any decode into a new page.
void BM_PngBareNewBuffer(benchmark::State& state) {
  Fixtures();
  for (auto _ : state) {
    Bytes out(static_cast<size_t>(kW) * kH * 3);
    BarePng(Fixtures().png, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_JpegBareNewBuffer(benchmark::State& state) {
  Fixtures();
  for (auto _ : state) {
    Bytes out(static_cast<size_t>(kW) * kH * 3);
    BareJpeg(Fixtures().jpeg, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_JpegBare(benchmark::State& state) {
  Fixtures();
  Bytes out(static_cast<size_t>(kW) * kH * 3);
  for (auto _ : state) {
    BareJpeg(Fixtures().jpeg, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_JpegImgLoad(benchmark::State& state) {
  Fixtures();
  for (auto _ : state) {
    TPage* p = ImgLoad("bench.jpg");
    if (p == nullptr) {
      state.SkipWithError("no page");
      break;
    }
    benchmark::DoNotOptimize(p);
    PageFree(p, 1);
  }
}
void BM_RctBare(benchmark::State& state) {
  Fixtures();
  const Bytes& f = Fixtures().rct;
  TRctHeader h;
  RctParseHeader(f.data(), f.size(), &h);
  Bytes out(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    RctUnpack(f.data() + h.dataOffset, h.packedSize, out.data(), kW, kH);
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_RctImgLoad(benchmark::State& state) {
  Fixtures();
  for (auto _ : state) {
    TPage* p = ImgLoad("bench.rct");
    if (p == nullptr) {
      state.SkipWithError("no page");
      break;
    }
    benchmark::DoNotOptimize(p);
    PageFree(p, 1);
  }
}

}  // namespace

BENCHMARK(BM_PngBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngBareNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngImgLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBareNewBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegImgLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RctBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RctImgLoad)->Unit(benchmark::kMillisecond);
