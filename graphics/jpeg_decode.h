// JPEG decoding from memory on libjpeg-turbo. Output is always three
// components, B, G, R: colour and greyscale files decode, others (CMYK) are
// refused. The reader with its cache and pages is in graphics/jpeg.h.
#pragma once
#include <cstddef>

inline constexpr int kJpegMaxSide = 16384;
inline constexpr long long kJpegMaxPixels = 8192LL * 8192;

// Width and height from the header; false when the data is not a JPEG the
// reader takes.
bool JpegReadHeaderMemory(const unsigned char* data, size_t size, int* width, int* height);
// Decodes into rows of B, G, R `stride` bytes apart; the rows must hold the
// width and height that the header gives (checked against them).
bool JpegDecodeMemory(const unsigned char* data, size_t size, unsigned char* out, size_t stride, int width,
                      int height);
// The same into rows of B, G, R, 0 (a 32-bit page).
bool JpegDecodeMemory32(const unsigned char* data, size_t size, unsigned char* out, size_t stride, int width,
                        int height);
