// JPEG files through the reader (libjpeg-turbo from memory) by name, as
// 24-bit and 32-bit pages.
#include "fuzz/fuzz_common.h"
#include "graphics/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzImageFile("fuzz.jpg", data, size, JpegLoad32);
  return 0;
}
