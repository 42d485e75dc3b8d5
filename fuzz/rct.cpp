// RCT and RC8 files: the headers, the packed code of both formats, the
// scrambled and difference forms. The first byte picks the file's extension
// (even: .rct, odd: .rc8); a difference image may name the base "base",
// which exists as a small RCT.
#include <vector>

#include "fuzz/fuzz_common.h"
#include "graphics/image_file.h"
#include "graphics/rct.h"
#include "graphics/rct_format.h"
#include "tools/lib/imgenc.h"

namespace {

void MakeBase() {
  static bool made = false;
  if (made) return;
  made = true;
  std::vector<unsigned char> pixels(8 * 6 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
  ImgMemFileSet("base.rct", RctEncodeFile(pixels.data(), 8, 6, TRctEncodeOptions{}));
  // A key, so scrambled files descramble (to noise unless it is theirs).
  SetImageKey("fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  MakeBase();
  const bool rc8 = data[0] & 1;
  FuzzImageFile(rc8 ? "fuzz.rc8" : "fuzz.rct", data + 1, size - 1, rc8 ? Rc8Load : RctLoad);
  // The format layer alone, also with a size the header does not claim.
  TRctHeader h;
  if (RctParseHeader(data + 1, size - 1, &h)) {
    const int64_t pixels = int64_t{h.width} * h.height;
    if (pixels <= (1 << 22)) {
      std::vector<unsigned char> out(static_cast<size_t>(pixels) * 4);
      const unsigned char* packed = data + 1 + h.dataOffset;
      if (h.kind == TRctKind::Rc8) {
        Rc8Unpack(packed, h.packedSize, out.data(), h.width, h.height);
      } else {
        RctUnpack(packed, h.packedSize, out.data(), h.width, h.height);
      }
    }
  }
  return 0;
}
