#include "graphics/png_decode.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "graphics/page.h"

// libpng reports errors by a long jump. Every function here that calls libpng
// sets its own jump target first and holds only plain data, so a jump never
// skips a destructor; state that must survive a jump lives in TPngJob.

namespace {

struct TPngJob {
  const unsigned char* data;
  size_t size;
  size_t pos;
  png_structp png;
  png_infop info;
  TPngHeader header;
  unsigned char* colour;
  size_t colourStride;
  int colourBytes;  // 3: B, G, R; 4: B, G, R, 0
  unsigned char* alpha;
  size_t alphaStride;
  unsigned char* scratch;  // the row buffer, or the whole raw image when interlaced
  png_colorp palette;
  int paletteCount;
  png_bytep transAlpha;
  int transCount;
  png_color_16p transColour;
};

// The most bytes deflate can make of one byte (a 258-byte match in two bits).
constexpr uint64_t kDeflateMaxRatio = 1032;
// The reader keeps no ancillary chunk but the palette and the transparency;
// libpng is told to drop the others unread and to hold no large chunk.
constexpr png_uint_32 kPngChunkCacheMax = 64;
constexpr png_alloc_size_t kPngChunkMallocMax = 1 << 20;

void PngReadFromMemory(png_structp png, png_bytep out, size_t n) {
  TPngJob* job = static_cast<TPngJob*>(png_get_io_ptr(png));
  if (n > job->size - job->pos) png_error(png, "unexpected end of data");
  memcpy(out, job->data + job->pos, n);
  job->pos += n;
}

// Silent handlers: libpng's defaults print on stderr.
void PngErrorJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarningIgnore(png_structp, png_const_charp) {}

TPngResult PngCheckHeader(TPngJob* job, png_uint_32 width, png_uint_32 height, int depth, int colour_type,
                          int interlace) {
  if (depth != 8) return kPngBadBitDepth;
  if ((colour_type & 3) == 1 || colour_type > 6) return kPngBadColourType;
  if (interlace != PNG_INTERLACE_NONE && interlace != PNG_INTERLACE_ADAM7) return kPngBadInterlace;
  if (width == 0 || height == 0 || !PageSizeAllowed(width, height)) return kPngLibraryError;
  // The rows (a filter byte and the pixels each) come out of deflate, which
  // turns one byte into at most 1032: a short file cannot claim a large image.
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  const uint64_t raw = uint64_t{height} * (1 + uint64_t{width} * static_cast<uint64_t>(kChannels[colour_type]));
  if (raw / kDeflateMaxRatio > job->size) return kPngLibraryError;
  TPngHeader& h = job->header;
  h.width = static_cast<int>(width);
  h.height = static_cast<int>(height);
  h.colourType = colour_type;
  h.interlace = interlace;
  h.hasTransparency = png_get_tRNS(job->png, job->info, &job->transAlpha, &job->transCount, &job->transColour) != 0;
  h.hasAlpha = h.hasTransparency || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA || colour_type == PNG_COLOR_TYPE_RGB_ALPHA;
  return kPngOk;
}

// Creates libpng's structures and reads up to the first image data.
TPngResult PngStart(TPngJob* job) {
  job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, PngErrorJump, PngWarningIgnore);
  if (job->png == nullptr) return kPngNoReadStruct;
  job->info = png_create_info_struct(job->png);
  if (job->info == nullptr) return kPngNoInfoStruct;
  if (setjmp(png_jmpbuf(job->png))) return kPngLibraryError;
  png_set_read_fn(job->png, job, PngReadFromMemory);
  png_set_user_limits(job->png, kPageMaxSide, kPageMaxSide);
  png_set_chunk_cache_max(job->png, kPngChunkCacheMax);
  png_set_chunk_malloc_max(job->png, kPngChunkMallocMax);
  // Every chunk libpng would otherwise decode and keep (text, profiles,
  // suggested palettes, ...) is skipped; PLTE and tRNS are read as before.
  png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  static const png_byte kSkipped[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
                                     "sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(job->png, PNG_HANDLE_CHUNK_NEVER, kSkipped, static_cast<int>(sizeof kSkipped / 5));
  png_read_info(job->png, job->info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0, interlace = 0, compression = 0, filter = 0;
  png_get_IHDR(job->png, job->info, &width, &height, &depth, &colour_type, &interlace, &compression, &filter);
  return PngCheckHeader(job, width, height, depth, colour_type, interlace);
}

void PngFinish(TPngJob* job) {
  if (job->png != nullptr) png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, nullptr);
  free(job->scratch);
  job->scratch = nullptr;
}

// Writes one colour pixel; a 4-byte pixel gets a fourth byte of 0.
inline unsigned char* PutColour(unsigned char* c, int bytes, unsigned char b, unsigned char g, unsigned char r) {
  c[0] = b;
  c[1] = g;
  c[2] = r;
  if (bytes == 4) c[3] = 0;
  return c + bytes;
}

// One row of raw pixels (after png_set_bgr) into row y of the planes.
void PngConvertRow(TPngJob* job, const unsigned char* in, int y) {
  const TPngHeader& h = job->header;
  unsigned char* c = job->colour + static_cast<size_t>(y) * job->colourStride;
  unsigned char* a = h.hasAlpha ? job->alpha + static_cast<size_t>(y) * job->alphaStride : nullptr;
  const int w = h.width;
  const int cb = job->colourBytes;
  const bool trns = h.hasTransparency;
  switch (h.colourType) {
    case PNG_COLOR_TYPE_PALETTE:
      for (int x = 0; x < w; ++x) {
        const int i = in[x];
        if (i < job->paletteCount) {
          c = PutColour(c, cb, job->palette[i].blue, job->palette[i].green, job->palette[i].red);
        } else {
          c = PutColour(c, cb, 0, 0, 0);
        }
        if (trns) a[x] = static_cast<unsigned char>(i < job->transCount ? 255 - job->transAlpha[i] : 0);
      }
      break;
    case PNG_COLOR_TYPE_RGB:
      if (!trns && cb == 3) {
        memcpy(c, in, static_cast<size_t>(w) * 3);
        break;
      }
      for (int x = 0; x < w; ++x, in += 3) {
        c = PutColour(c, cb, in[0], in[1], in[2]);
        if (trns) {
          a[x] = (in[0] == job->transColour->blue && in[1] == job->transColour->green &&
                  in[2] == job->transColour->red)
                     ? 255
                     : 0;
        }
      }
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      for (int x = 0; x < w; ++x, in += 4) {
        c = PutColour(c, cb, in[0], in[1], in[2]);
        a[x] = static_cast<unsigned char>(255 - in[3]);
      }
      break;
    case PNG_COLOR_TYPE_GRAY:
      for (int x = 0; x < w; ++x) {
        c = PutColour(c, cb, in[x], in[x], in[x]);
        if (trns) a[x] = in[x] == job->transColour->gray ? 255 : 0;
      }
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      for (int x = 0; x < w; ++x, in += 2) {
        c = PutColour(c, cb, in[0], in[0], in[0]);
        a[x] = static_cast<unsigned char>(255 - in[1]);
      }
      break;
  }
}

// Reads every row. Interlaced images are read pass by pass into the whole raw
// image and libpng places each pass's pixels, which also holds for images
// narrower or shorter than one 8 x 8 block.
TPngResult PngReadPixels(TPngJob* job) {
  if (setjmp(png_jmpbuf(job->png))) return kPngLibraryError;
  png_set_bgr(job->png);
  if (job->header.colourType == PNG_COLOR_TYPE_PALETTE) {
    if (png_get_PLTE(job->png, job->info, &job->palette, &job->paletteCount) == 0) job->paletteCount = 0;
  }
  const int passes = png_set_interlace_handling(job->png);
  png_read_update_info(job->png, job->info);
  const size_t row_bytes = png_get_rowbytes(job->png, job->info);
  const int h = job->header.height;
  if (passes <= 1) {
    job->scratch = static_cast<unsigned char*>(malloc(row_bytes));
    if (job->scratch == nullptr) return kPngLibraryError;
    for (int y = 0; y < h; ++y) {
      png_read_row(job->png, job->scratch, nullptr);
      PngConvertRow(job, job->scratch, y);
    }
    return kPngOk;
  }
  job->scratch = static_cast<unsigned char*>(calloc(static_cast<size_t>(h), row_bytes));
  if (job->scratch == nullptr) return kPngLibraryError;
  for (int p = 0; p < passes; ++p) {
    for (int y = 0; y < h; ++y) png_read_row(job->png, job->scratch + static_cast<size_t>(y) * row_bytes, nullptr);
  }
  for (int y = 0; y < h; ++y) PngConvertRow(job, job->scratch + static_cast<size_t>(y) * row_bytes, y);
  return kPngOk;
}

}  // namespace

TPngResult PngReadHeaderMemory(const unsigned char* data, size_t size, TPngHeader* header) {
  TPngJob job{};
  job.data = data;
  job.size = size;
  TPngResult r = PngStart(&job);
  if (r == kPngOk) *header = job.header;
  PngFinish(&job);
  return r;
}

TPngResult PngDecodeMemory(const unsigned char* data, size_t size, unsigned char* colour, size_t colour_stride,
                           unsigned char* alpha, size_t alpha_stride, int colour_bytes) {
  TPngJob job{};
  job.data = data;
  job.size = size;
  job.colour = colour;
  job.colourStride = colour_stride;
  job.colourBytes = colour_bytes == 4 ? 4 : 3;
  job.alpha = alpha;
  job.alphaStride = alpha_stride;
  TPngResult r = PngStart(&job);
  if (r == kPngOk && job.header.hasAlpha && alpha == nullptr) r = kPngLibraryError;
  if (r == kPngOk) r = PngReadPixels(&job);
  PngFinish(&job);
  return r;
}
