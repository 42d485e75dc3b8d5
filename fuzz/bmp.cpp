// BMP files through the reader (header, palette, rows, the alpha plane of
// 32-bit files) by name, as 8/24-bit and 32-bit pages.
#include "fuzz/fuzz_common.h"
#include "graphics/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzImageFile("fuzz.bmp", data, size, BmpLoad32);
  return 0;
}
