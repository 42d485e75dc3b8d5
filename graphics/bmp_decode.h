// Windows BMP files of 8, 24 and 32 bits per pixel, read from memory into
// caller-provided rows. The reader with its one-file cache, pages and the
// alpha-name rule is in graphics/bmp.h.
#pragma once
#include <cstddef>

struct TBmpInfo {
  int width = 0;
  int height = 0;      // always positive
  int bits = 0;        // 8, 24 or 32
  bool topDown = false;
  size_t headerSize = 0;
  size_t pixelOffset = 0;  // in the bytes after the 14-byte file header
};

// Parses the file header and the DIB header. False for anything that is not
// an uncompressed 8-, 24- or 32-bit BMP of a size a page may have (bit-field
// masks only when they give the reader's own byte order), and for a file
// that holds less than half of the pixel bytes its rows need. Only the bytes
// really there count: the file-size field of the header is not trusted.
bool BmpParse(const unsigned char* file, size_t size, TBmpInfo* info);

// 8-bit: the indices into `plane8` and the palette (256 x B, G, R, 0) into
// `palette`. 24-bit: B, G, R rows into `colour`. 32-bit: B, G, R into
// `colour` and 255 minus the fourth byte into `plane8`; the result tells
// whether any fourth byte was nonzero. Pixel rows that the file lacks read
// as 0; nothing outside the file's bytes is read.
bool BmpDecode(const unsigned char* file, size_t size, const TBmpInfo& info, unsigned char* colour,
               size_t colour_stride, unsigned char* plane8, size_t plane8_stride, unsigned char* palette);
