// Loads of a 1920 x 1080 picture as PNG, JPEG (4:2:0 and 4:4:4) and RCT
// through the engine's loaders with the decoded-image cache on and every
// load a miss (four names of the same bytes in turn, a budget for two), as a
// game loading scene after scene. Each iteration first decodes the same file
// with the bare library (libpng, libjpeg-turbo; the RCT unpacker for RCT)
// into a fresh 32-bit buffer, then loads it; "x_bare" is the load's time
// over the bare decode's. The "owned" loads hand the caller a page of its own
// (ImgLoad: page_create_file, sprite_create_file), the "shared" ones a page
// for reading (ImgLoadShared: pic_unpack). A loaded page is freed before the
// next load, as a sprite released before the next scene's.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <time.h>

#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/page.h"
#include "graphics/rct_format.h"
#include "tools/lib/imgenc.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr int kW = 1920, kH = 1080;
constexpr size_t kPageBytes = static_cast<size_t>(kW) * kH * 4;

// Gradients, soft shapes and some noise: close to a game background.
Bytes Picture() {
  Bytes rgb(static_cast<size_t>(kW) * kH * 3);
  uint32_t seed = 1;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & 7);
      unsigned char* p = rgb.data() + (static_cast<size_t>(y) * kW + x) * 3;
      const int dx = x - kW / 2, dy = y - kH / 2;
      const bool disc = dx * dx + dy * dy < 300 * 300;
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

// Quality 90 with the chroma sampled at 2 x 2 (4:2:0) or 1 x 1 (4:4:4).
Bytes EncodeJpeg(const Bytes& rgb, int sampling) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  c.comp_info[0].h_samp_factor = sampling;
  c.comp_info[0].v_samp_factor = sampling;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(rgb.data()) + static_cast<size_t>(c.next_scanline) * kW * 3;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

enum Format { kPng, kJpeg420, kJpeg444, kRct };
const char* const kExtension[] = {".png", ".jpg", ".jpg", ".rct"};
const char* const kStem[] = {"png", "j420", "j444", "rct"};
constexpr int kNames = 4;

struct TFixtures {
  Bytes file[4];
  TFixtures() {
    Bytes rgb = Picture();
    file[kPng] = EncodePng(rgb);
    file[kJpeg420] = EncodeJpeg(rgb, 2);
    file[kJpeg444] = EncodeJpeg(rgb, 1);
    Bytes bgrx(kPageBytes, 0);
    for (size_t i = 0; i < static_cast<size_t>(kW) * kH; ++i) {
      bgrx[4 * i] = rgb[3 * i + 2];
      bgrx[4 * i + 1] = rgb[3 * i + 1];
      bgrx[4 * i + 2] = rgb[3 * i];
    }
    file[kRct] = RctEncodeFile(bgrx.data(), kW, kH, {});
    ImgUseMemoryFiles();
    for (int f = 0; f < 4; ++f) {
      for (int n = 0; n < kNames; ++n) ImgMemFileSet(Name(static_cast<Format>(f), n).c_str(), file[f]);
    }
  }
  static std::string Name(Format f, int n) { return std::string(kStem[f]) + std::to_string(n) + kExtension[f]; }
};

const TFixtures& Fixtures() {
  static TFixtures f;
  return f;
}

// --- the bare decodes, into 32-bit pixels -------------------------------------
struct TMemReader {
  const Bytes* data;
  size_t pos;
};
void GetBytes(png_structp png, png_bytep out, size_t n) {
  TMemReader* r = static_cast<TMemReader*>(png_get_io_ptr(png));
  if (n > r->data->size() - r->pos) png_error(png, "short");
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
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  for (int y = 0; y < kH; ++y) png_read_row(png, out + static_cast<size_t>(y) * kW * 4, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void BareJpeg(const Bytes& file, unsigned char* out) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), file.size());
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&c);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = out + static_cast<size_t>(c.output_scanline) * kW * 4;
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
}

void BareRct(const Bytes& file, unsigned char* out) {
  TRctHeader h;
  if (RctParseHeader(file.data(), file.size(), &h)) RctUnpack(file.data() + h.dataOffset, h.packedSize, out, kW, kH);
}

void Bare(Format f, const Bytes& file, unsigned char* out) {
  if (f == kPng) BarePng(file, out);
  else if (f == kRct) BareRct(file, out);
  else BareJpeg(file, out);
}

// The thread's own processor time, the kernel's work on its page faults
// included: other load on the machine does not count.
double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// range(0): the format; range(1): 1 for the owned load, 0 for the shared one.
void BM_LoadCacheOn(benchmark::State& state) {
  const Format f = static_cast<Format>(state.range(0));
  const bool owned = state.range(1) != 0;
  const Bytes& file = Fixtures().file[f];
  // Room for two of the four pages: each name is evicted before it comes
  // round again.
  ImgCacheClear();
  ImgCacheSetBudget(static_cast<int64_t>(kPageBytes) * 2 + 4096);
  double bare_ms = 0, load_ms = 0;
  int turn = 0;
  for (auto _ : state) {
    const double t0 = NowMs();
    {
      // A fresh buffer, as every load needs memory for its page.
      std::unique_ptr<unsigned char[]> out(new unsigned char[kPageBytes]);
      Bare(f, file, out.get());
      benchmark::DoNotOptimize(out.get());
    }
    const double t1 = NowMs();
    const std::string name = TFixtures::Name(f, turn++ % kNames);
    TPage* p = owned ? ImgLoad(name.c_str()) : ImgLoadShared(name.c_str());
    const double t2 = NowMs();
    if (p == nullptr || p->width != kW || p->height != kH) {
      state.SkipWithError("no page");
      break;
    }
    benchmark::DoNotOptimize(p->pixels);
    PageFree(p, owned ? 1 : 0);
    bare_ms += t1 - t0;
    load_ms += t2 - t1;
  }
  if (ImgCacheHitRate() != 0) state.SkipWithError("a load hit the cache");
  ImgCacheSetBudget(0);
  if (state.iterations() == 0) return;
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_ms"] = bare_ms / n;
  state.counters["load_ms"] = load_ms / n;
  state.counters["x_bare"] = bare_ms > 0 ? load_ms / bare_ms : 0;
  state.SetLabel(std::string(kStem[f]) + (owned ? " owned" : " shared"));
}

}  // namespace

BENCHMARK(BM_LoadCacheOn)
    ->ArgNames({"format", "owned"})
    ->ArgsProduct({{kPng, kJpeg420, kJpeg444, kRct}, {1, 0}})
    ->Unit(benchmark::kMillisecond);
