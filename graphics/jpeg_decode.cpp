#include "graphics/jpeg_decode.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <immintrin.h>
#include <jpeglib.h>

#include "graphics/page.h"

// libjpeg's error exit must not return. Ours jumps back into the function
// that called libjpeg; those functions hold only plain data, so the jump
// never skips a destructor.

namespace {

struct TJpegError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<TJpegError*>(cinfo->err)->jump, 1); }
// libjpeg's default prints warnings and errors on stderr.
void JpegOutputNothing(j_common_ptr) {}

// A size a page may have, with the data to hold it: nothing of the image's
// size is allocated for a file that could not describe it.
bool JpegSizeAllowed(const jpeg_decompress_struct* c, size_t size) {
  if (c->image_width == 0 || c->image_height == 0 || !PageSizeAllowed(c->image_width, c->image_height)) return false;
  if (c->arith_code) return false;
  uint64_t blocks = 0;
  for (int i = 0; i < c->num_components; ++i) {
    blocks += uint64_t{c->comp_info[i].width_in_blocks} * c->comp_info[i].height_in_blocks;
  }
  return blocks <= 8 * uint64_t{size};
}

// The fourth byte of every pixel of a row := 0, four pixels per step. The
// pass costs as much as a tenth of a decode, so processors that have AVX2
// take eight pixels per step.
void JpegClearFourth(unsigned char* row, int width) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(row + 4 * x);
    _mm_storeu_si128(p, _mm_and_si128(_mm_loadu_si128(p), colour));
  }
  for (; x < width; ++x) row[4 * x + 3] = 0;
}

__attribute__((target("avx2"))) void JpegClearFourthAvx2(unsigned char* row, int width) {
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    __m256i* p = reinterpret_cast<__m256i*>(row + 4 * x);
    _mm256_storeu_si256(p, _mm256_and_si256(_mm256_loadu_si256(p), colour));
  }
  JpegClearFourth(row + 4 * x, width - x);
}

void ClearFourth(unsigned char* row, int width) {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (avx2) {
    JpegClearFourthAvx2(row, width);
  } else {
    JpegClearFourth(row, width);
  }
}

constexpr int kJpegBlockRows = 16;

struct TJpegJob {
  jpeg_decompress_struct cinfo;
  TJpegError err;
  int created;
};

void JpegSetUp(TJpegJob* job) {
  job->cinfo.err = jpeg_std_error(&job->err.pub);
  job->err.pub.error_exit = JpegErrorExit;
  job->err.pub.output_message = JpegOutputNothing;
}

// The decompressor on the bytes, with libjpeg's own memory limit.
void JpegCreate(TJpegJob* job, const unsigned char* data, size_t size) {
  jpeg_create_decompress(&job->cinfo);
  job->created = 1;
  job->cinfo.mem->max_memory_to_use = kJpegMemoryLimit;
  jpeg_mem_src(&job->cinfo, data, static_cast<unsigned long>(size));
}

void JpegEnd(TJpegJob* job) {
  if (job->created) jpeg_destroy_decompress(&job->cinfo);
  job->created = 0;
}

int JpegHeaderJob(TJpegJob* job, const unsigned char* data, size_t size) {
  JpegSetUp(job);
  if (setjmp(job->err.jump)) return 0;
  JpegCreate(job, data, size);
  if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) return 0;
  return JpegSizeAllowed(&job->cinfo, size) ? 1 : 0;
}

int JpegDecodeJob(TJpegJob* job, const unsigned char* data, size_t size, unsigned char* out, size_t stride,
                  int width, int height, int out_bytes) {
  JpegSetUp(job);
  if (setjmp(job->err.jump)) return 0;
  JpegCreate(job, data, size);
  if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) return 0;
  if (!JpegSizeAllowed(&job->cinfo, size)) return 0;
  if (job->cinfo.image_width != static_cast<JDIMENSION>(width) ||
      job->cinfo.image_height != static_cast<JDIMENSION>(height))
    return 0;
  // Colour and greyscale sources convert to B, G, R (for a 32-bit page with
  // a pad byte after each pixel, which libjpeg sets to 255 and the rows here
  // clear); libjpeg refuses the conversion for CMYK, and a source of other
  // than one or three components is refused here.
  job->cinfo.out_color_space = out_bytes == 4 ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_start_decompress(&job->cinfo);
  if ((job->cinfo.num_components != 1 && job->cinfo.num_components != 3) ||
      job->cinfo.output_components != out_bytes ||
      job->cinfo.output_width != static_cast<JDIMENSION>(width) ||
      job->cinfo.output_height != static_cast<JDIMENSION>(height))
    return 0;
  // A block of rows at a time straight into the output; 32-bit rows then get
  // their fourth byte cleared while they are still in the cache.
  JSAMPROW rows[kJpegBlockRows];
  while (job->cinfo.output_scanline < job->cinfo.output_height) {
    const JDIMENSION first = job->cinfo.output_scanline;
    const JDIMENSION left = job->cinfo.output_height - first;
    const JDIMENSION want = left < kJpegBlockRows ? left : kJpegBlockRows;
    for (JDIMENSION i = 0; i < want; ++i) rows[i] = out + static_cast<size_t>(first + i) * stride;
    const JDIMENSION n = jpeg_read_scanlines(&job->cinfo, rows, want);
    if (n == 0) return 0;
    if (out_bytes == 4) {
      for (JDIMENSION i = 0; i < n; ++i) ClearFourth(rows[i], width);
    }
  }
  jpeg_finish_decompress(&job->cinfo);
  return 1;
}

}  // namespace

bool JpegReadHeaderMemory(const unsigned char* data, size_t size, int* width, int* height) {
  TJpegJob job{};
  const int ok = JpegHeaderJob(&job, data, size);
  if (ok) {
    *width = static_cast<int>(job.cinfo.image_width);
    *height = static_cast<int>(job.cinfo.image_height);
  }
  JpegEnd(&job);
  return ok != 0;
}

bool JpegDecodeMemory(const unsigned char* data, size_t size, unsigned char* out, size_t stride, int width,
                      int height) {
  TJpegJob job{};
  const int ok = JpegDecodeJob(&job, data, size, out, stride, width, height, 3);
  JpegEnd(&job);
  return ok != 0;
}

bool JpegDecodeMemory32(const unsigned char* data, size_t size, unsigned char* out, size_t stride, int width,
                        int height) {
  TJpegJob job{};
  const int ok = JpegDecodeJob(&job, data, size, out, stride, width, height, 4);
  JpegEnd(&job);
  return ok != 0;
}
