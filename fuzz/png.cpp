// PNG files through the reader (libpng from memory, every colour type,
// transparency and interlacing) by name, as 24-bit and 32-bit pages.
#include "fuzz/fuzz_common.h"
#include "graphics/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzImageFile("fuzz.png", data, size, PngLoad32);
  return 0;
}
