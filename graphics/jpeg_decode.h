// JPEG decoding from memory on libjpeg-turbo. Output is always three
// components, B, G, R: colour and greyscale files decode, others (CMYK) are
// refused. The reader with its cache and pages is in graphics/jpeg.h.
#pragma once
#include <cstddef>

// What libjpeg may allocate for one image: a progressive image keeps every
// coefficient of the whole image (2 bytes each, 6 bytes a pixel for three
// full-size components), 384 MiB for the largest page, plus its buffers.
inline constexpr long kJpegMemoryLimit = 400L << 20;

// Width and height from the header; false when the data is not a JPEG the
// reader takes: a Huffman-coded image (arithmetic coding is refused, as the
// reader's library version of the format never had it) of a size a page may
// have, whose data can hold it (every 8 x 8 block of every component codes
// its DC value in one bit at least, so a file of n bytes has at most 8 n
// blocks).
bool JpegReadHeaderMemory(const unsigned char* data, size_t size, int* width, int* height);
// Decodes into rows of B, G, R `stride` bytes apart; the rows must hold the
// width and height that the header gives (checked against them).
bool JpegDecodeMemory(const unsigned char* data, size_t size, unsigned char* out, size_t stride, int width,
                      int height);
// The same into rows of B, G, R, 0 (a 32-bit page).
bool JpegDecodeMemory32(const unsigned char* data, size_t size, unsigned char* out, size_t stride, int width,
                        int height);
