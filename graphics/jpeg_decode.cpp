#include "graphics/jpeg_decode.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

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

bool JpegSizeAllowed(const jpeg_decompress_struct* c) {
  return c->image_width > 0 && c->image_height > 0 && c->image_width <= kJpegMaxSide &&
         c->image_height <= kJpegMaxSide &&
         static_cast<long long>(c->image_width) * c->image_height <= kJpegMaxPixels;
}

// B, G, R pixels to B, G, R, 0, a word at a time (the fourth byte is the
// high one on this little-endian build); `in` has a spare byte at its end.
void JpegSpreadRow(const unsigned char* in, unsigned char* out, int width) {
  for (int x = 0; x < width; ++x) {
    uint32_t v;
    memcpy(&v, in + 3 * x, 4);
    v &= 0x00FFFFFFu;
    memcpy(out + 4 * x, &v, 4);
  }
}

constexpr int kJpegBlockRows = 16;

struct TJpegJob {
  jpeg_decompress_struct cinfo;
  TJpegError err;
  int created;
  unsigned char* scratch;
};

void JpegSetUp(TJpegJob* job) {
  job->cinfo.err = jpeg_std_error(&job->err.pub);
  job->err.pub.error_exit = JpegErrorExit;
  job->err.pub.output_message = JpegOutputNothing;
}

void JpegEnd(TJpegJob* job) {
  if (job->created) jpeg_destroy_decompress(&job->cinfo);
  job->created = 0;
  free(job->scratch);
  job->scratch = nullptr;
}

int JpegHeaderJob(TJpegJob* job, const unsigned char* data, size_t size) {
  JpegSetUp(job);
  if (setjmp(job->err.jump)) return 0;
  jpeg_create_decompress(&job->cinfo);
  job->created = 1;
  jpeg_mem_src(&job->cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) return 0;
  return JpegSizeAllowed(&job->cinfo) ? 1 : 0;
}

int JpegDecodeJob(TJpegJob* job, const unsigned char* data, size_t size, unsigned char* out, size_t stride,
                  int width, int height, int out_bytes) {
  JpegSetUp(job);
  if (setjmp(job->err.jump)) return 0;
  jpeg_create_decompress(&job->cinfo);
  job->created = 1;
  jpeg_mem_src(&job->cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) return 0;
  if (!JpegSizeAllowed(&job->cinfo)) return 0;
  if (job->cinfo.image_width != static_cast<JDIMENSION>(width) ||
      job->cinfo.image_height != static_cast<JDIMENSION>(height))
    return 0;
  // Colour and greyscale sources convert to three components B, G, R;
  // libjpeg refuses the conversion for CMYK, and a source of other than one
  // or three components or any other output is refused here.
  job->cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&job->cinfo);
  if ((job->cinfo.num_components != 1 && job->cinfo.num_components != 3) ||
      job->cinfo.output_components != 3 ||
      job->cinfo.output_width != static_cast<JDIMENSION>(width) ||
      job->cinfo.output_height != static_cast<JDIMENSION>(height))
    return 0;
  if (out_bytes == 3) {
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
      JSAMPROW row = out + static_cast<size_t>(job->cinfo.output_scanline) * stride;
      if (jpeg_read_scanlines(&job->cinfo, &row, 1) != 1) return 0;
    }
  } else {
    // Rows of B, G, R come into a small block buffer and are spread to
    // 32 bits a block at a time (the library has no output with a fourth
    // byte of 0).
    const size_t row_bytes = static_cast<size_t>(width) * 3 + 4;  // a spare byte for word reads
    job->scratch = static_cast<unsigned char*>(malloc(row_bytes * kJpegBlockRows));
    if (job->scratch == nullptr) return 0;
    JSAMPROW rows[kJpegBlockRows];
    for (int i = 0; i < kJpegBlockRows; ++i) rows[i] = job->scratch + row_bytes * static_cast<size_t>(i);
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
      const JDIMENSION first = job->cinfo.output_scanline;
      JDIMENSION got = 0;
      while (got < kJpegBlockRows && job->cinfo.output_scanline < job->cinfo.output_height) {
        const JDIMENSION n = jpeg_read_scanlines(&job->cinfo, rows + got, kJpegBlockRows - got);
        if (n == 0) return 0;
        got += n;
      }
      for (JDIMENSION i = 0; i < got; ++i) JpegSpreadRow(rows[i], out + static_cast<size_t>(first + i) * stride, width);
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
