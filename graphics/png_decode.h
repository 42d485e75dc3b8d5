// PNG decoding from memory into caller-provided rows, on libpng 1.6. The
// readers with their caches and pages are in graphics/png.h.
#pragma once
#include <cstddef>

// What the reader answers; nonzero codes are its failures.
enum TPngResult : int {
  kPngOk = 0,
  kPngNotOpened = 1,      // the file did not open
  kPngNoReadStruct = 2,   // libpng's read structure could not be created
  kPngNoInfoStruct = 3,   // libpng's info structure could not be created
  kPngBadColourType = 4,  // a colour type the reader does not know
  kPngBadBitDepth = 5,    // bit depth other than 8
  kPngBadInterlace = 6,   // interlace method other than none and Adam7
  kPngLibraryError = 7,   // libpng reported an error
};

struct TPngHeader {
  int width = 0;
  int height = 0;
  int colourType = 0;  // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int interlace = 0;
  int hasTransparency = 0;  // a tRNS chunk
  int hasAlpha = 0;         // the decode makes an alpha plane
};

// Reads the header; every check of the reader applies (bit depth 8, a known
// colour type, a known interlace method, a size a page may have, and enough
// bytes for the image: deflate packs at most 1032 bytes into one, so a file
// of n bytes cannot hold rows of more than 1032 n bytes).
TPngResult PngReadHeaderMemory(const unsigned char* data, size_t size, TPngHeader* header);

// Decodes the whole image: colour rows of B, G, R (with `colour_bytes` 4:
// B, G, R, 0) into `colour` (rows `colour_stride` bytes apart) and, when
// header.hasAlpha, rows of 255 minus alpha into `alpha`. Both buffers hold
// width x height pixels.
TPngResult PngDecodeMemory(const unsigned char* data, size_t size, unsigned char* colour, size_t colour_stride,
                           unsigned char* alpha, size_t alpha_stride, int colour_bytes = 3);
