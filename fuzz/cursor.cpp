// Cursor files: the image directory, the chosen bitmap with its palette and
// AND mask, brought to the cursor size (32, or 48 from the first byte's low
// bit).
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "platform/window_backend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  const int side = data[0] & 1 ? 48 : 32;
  std::vector<uint8_t> file(data + 1, data + size);
  TCursorImage image;
  std::string error;
  if (DecodeCursorFile(file, side, &image, &error)) {
    if (image.argb.size() != static_cast<size_t>(side) * side) __builtin_trap();
    if (image.hot_x < 0 || image.hot_x >= side || image.hot_y < 0 || image.hot_y >= side) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
