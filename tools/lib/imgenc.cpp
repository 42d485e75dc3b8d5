/*
 * Turns pixels into compressed RCT and RC8 files. Both encoders run one greedy packer, Pack,
 * steered by a TPackFormat table, and put a header holding the packed size in front; packing and
 * any scrambling therefore come before the header is written. RctMakeDiff alters the pixels ahead
 * of a difference encode, while ImgEncReadPng and ImgEncIndexColours prepare the pixels or indices
 * the encoders take. Colour pixels occupy four bytes in memory, but the fourth is neither compared
 * nor packed.
 */
#include "tools/lib/imgenc.h"

#include <cstring>
#include <map>

#include "files/scramble.h"
#include "graphics/png_decode.h"
#include "graphics/rct_format.h"
#include "tools/lib/le_bytes.h"

namespace {

// The largest value the 16-bit length field can hold.
constexpr size_t kLongCount = 0xFFFF;

// The shared greedy packer: at every pixel the longest copy among the
// offsets wins when it reaches the format's shortest run, else the pixel
// joins the pending literal run.
struct TPackFormat {
  int pixelBytes;     // bytes compared per pixel
  const TRctOffset* offsets;
  int offsetCount;
  size_t minCopy;     // shortest run worth a copy code
  size_t shortMax;    // longest run without the uint16
  size_t lengthBase;  // length of short code 0
  unsigned lengthMask;
  unsigned offsetShift;
  size_t longBase;    // uint16 + longBase = length
};

std::vector<unsigned char> Pack(const unsigned char* px, int width, int height, int stride_bytes,
                                const TPackFormat& f) {
  std::vector<unsigned char> out;
  const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (total == 0) return out;
  auto same = [&](size_t a, size_t b) {
    return memcmp(px + a * stride_bytes, px + b * stride_bytes, static_cast<size_t>(f.pixelBytes)) == 0;
  };
  auto put_pixel = [&](size_t p) {
    for (int b = 0; b < f.pixelBytes; ++b) out.push_back(px[p * stride_bytes + b]);
  };
  // The first pixel has nothing before it to copy, so it is stored bare, without a code, and the
  // search starts at pixel 1.
  put_pixel(0);
  size_t pending_start = 1, pending = 0;
  // Writes the pending literals. Up to 127 pixels take one code byte, n - 1, so 5 pixels give
  // 0x04; from 128 on, 0x7F is followed by n - 128, so 300 pixels store 172. Runs above 65535 +
  // 128 = 65663 pixels are split.
  auto flush = [&]() {
    while (pending > 0) {
      size_t n = pending;
      if (n >= 128) {
        if (n > kLongCount + 128) n = kLongCount + 128;
        out.push_back(0x7F);
        PutLe16(&out, static_cast<unsigned>(n - 128));
      } else {
        out.push_back(static_cast<unsigned char>(n - 1));
      }
      for (size_t j = 0; j < n; ++j) put_pixel(pending_start + j);
      pending_start += n;
      pending -= n;
    }
  };
  const size_t max_copy = kLongCount + f.longBase;
  size_t pos = 1;
  while (pos < total) {
    size_t best_len = 0;
    int best_k = 0;
    for (int k = 0; k < f.offsetCount; ++k) {
      // Turns a 2D offset into a distance back in pixel order: dx 0, dy -1 at width 640 gives 640.
      // In a narrow image an offset may point at the current pixel or a later one (dx 2, dy -1 at
      // width 2 gives 0), and near the start it may reach before the first pixel; both are
      // skipped.
      const int64_t back = -(int64_t{f.offsets[k].dx} + int64_t{f.offsets[k].dy} * width);
      if (back <= 0 || static_cast<uint64_t>(back) > pos) continue;
      const size_t src = pos - static_cast<size_t>(back);
      size_t len = 0;
      // The source may run into the pixels being matched: with a distance of 1, a hundred equal
      // pixels become one copy. Such a copy is only right when carried out pixel by pixel from the
      // front.
      const size_t limit = total - pos < max_copy ? total - pos : max_copy;
      while (len < limit && same(src + len, pos + len)) ++len;
      // On a tie the lowest offset index stays.
      if (len > best_len) {
        best_len = len;
        best_k = k;
      }
    }
    if (best_len < f.minCopy) {
      if (pending == 0) pending_start = pos;
      ++pending;
      ++pos;
      continue;
    }
    // Literals before this position must precede the copy code in the stream.
    flush();
    unsigned c = 0x80u | static_cast<unsigned>(best_k) << f.offsetShift;
    if (best_len <= f.shortMax) {
      out.push_back(static_cast<unsigned char>(c | static_cast<unsigned>(best_len - f.lengthBase)));
    } else {
      out.push_back(static_cast<unsigned char>(c | f.lengthMask));
      PutLe16(&out, static_cast<unsigned>(best_len - f.longBase));
    }
    pos += best_len;
    pending_start = pos;
  }
  flush();
  return out;
}

// Copies of 1 to 3 pixels store length - 1 in the low two bits; the value 3 there announces a
// uint16 holding length - 4. Offset index 5 with length 3 gives 0x80 | 5 << 2 | 2 = 0x96; length
// 10 gives 0x97 and then 6.
const TPackFormat kRctPack = {3, kRctOffsets, 32, 1, 3, 1, 3, 2, 4};
// Lengths 3 to 9 store 0 to 6 in the low three bits, and 7 announces a uint16 holding length - 10.
// Runs of 1 or 2 have no copy code and stay literals.
const TPackFormat kRc8Pack = {1, kRc8Offsets, 16, 3, 9, 3, 7, 3, 10};

void PutHeader(std::vector<unsigned char>* out, const char* tag, int width, int height, uint32_t packed) {
  out->insert(out->end(), kRctMagic, kRctMagic + 4);
  out->insert(out->end(), tag, tag + 4);
  PutLe32(out, static_cast<uint32_t>(width));
  PutLe32(out, static_cast<uint32_t>(height));
  PutLe32(out, packed);
}

}  // namespace

std::vector<unsigned char> RctPackPixels(const unsigned char* bgrx, int width, int height) {
  return Pack(bgrx, width, height, 4, kRctPack);
}

std::vector<unsigned char> Rc8PackPixels(const unsigned char* indices, int width, int height) {
  return Pack(indices, width, height, 1, kRc8Pack);
}

std::vector<unsigned char> RctEncodeFile(const unsigned char* bgrx, int width, int height,
                                         const TRctEncodeOptions& options) {
  std::vector<unsigned char> packed = RctPackPixels(bgrx, width, height);
  if (options.scrambled) {
    // The marker is added before scrambling, so it is scrambled too and counted in the header's
    // packed size. ScrambleImage takes no key, so the key must be set up just before it.
    packed.insert(packed.end(), kRctScrambleMarker, kRctScrambleMarker + 2);
    InitImageDescrambler(options.key.c_str());
    ScrambleImage(packed.data(), packed.size());
  }
  const bool diff = !options.baseName.empty();
  // The ending 01 goes with the base-name block written after the header; 00 means the packed data
  // follows directly.
  const char* tag = options.scrambled ? (diff ? "TS01" : "TS00") : (diff ? "TC01" : "TC00");
  std::vector<unsigned char> out;
  PutHeader(&out, tag, width, height, static_cast<uint32_t>(packed.size()));
  if (diff) {
    const size_t n = options.baseName.size() + 1;  // with its NUL
    PutLe16(&out, static_cast<unsigned>(n));
    out.insert(out.end(), options.baseName.begin(), options.baseName.end());
    out.push_back(0);
  }
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

std::vector<unsigned char> Rc8EncodeFile(const unsigned char* indices, int width, int height,
                                         const unsigned char* palette) {
  std::vector<unsigned char> packed = Rc8PackPixels(indices, width, height);
  std::vector<unsigned char> out;
  PutHeader(&out, "8_00", width, height, static_cast<uint32_t>(packed.size()));
  out.insert(out.end(), palette, palette + 768);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

// Works in place, with pure red (B 0, G 0, R 255) standing for "same as the base". A differing
// pixel that is itself pure red would be mistaken for that mark, so its red drops to 254 and is
// counted. Pixels outside the base are left as they are, even pure red ones.
int RctMakeDiff(unsigned char* bgrx, int width, int height, const unsigned char* base, int base_width,
                int base_height) {
  int nudged = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = bgrx + (static_cast<size_t>(y) * width + x) * 4;
      const bool inside = x < base_width && y < base_height;
      const unsigned char* b = inside ? base + (static_cast<size_t>(y) * base_width + x) * 4 : nullptr;
      if (b != nullptr && p[0] == b[0] && p[1] == b[1] && p[2] == b[2]) {
        p[0] = 0;
        p[1] = 0;
        p[2] = 255;
      } else if (p[0] == 0 && p[1] == 0 && p[2] == 255 && b != nullptr) {
        p[2] = 254;
        ++nudged;
      }
    }
  }
  return nudged;
}

bool ImgEncReadPng(const std::vector<unsigned char>& file, int* width, int* height, std::vector<unsigned char>* bgrx) {
  TPngHeader h;
  if (PngReadHeaderMemory(file.data(), file.size(), &h) != kPngOk) return false;
  const size_t w = static_cast<size_t>(h.width);
  std::vector<unsigned char> bgr(w * 3 * static_cast<size_t>(h.height));
  // Alpha is decoded into its own buffer and then dropped, as the output has no use for it.
  std::vector<unsigned char> alpha(h.hasAlpha ? w * static_cast<size_t>(h.height) : 0);
  if (PngDecodeMemory(file.data(), file.size(), bgr.data(), w * 3, h.hasAlpha ? alpha.data() : nullptr, w) != kPngOk)
    return false;
  bgrx->assign(w * 4 * static_cast<size_t>(h.height), 0);
  for (size_t i = 0; i < w * static_cast<size_t>(h.height); ++i) memcpy(bgrx->data() + 4 * i, bgr.data() + 3 * i, 3);
  *width = h.width;
  *height = h.height;
  return true;
}

bool ImgEncIndexColours(const unsigned char* bgrx, int width, int height, std::vector<unsigned char>* indices,
                        std::vector<unsigned char>* palette) {
  // Palette entries are given out in order of first appearance, and unused ones stay zero.
  palette->assign(768, 0);
  indices->assign(static_cast<size_t>(width) * height, 0);
  std::map<uint32_t, int> seen;
  for (size_t i = 0; i < indices->size(); ++i) {
    const unsigned char* p = bgrx + 4 * i;
    const uint32_t key = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    auto it = seen.find(key);
    if (it == seen.end()) {
      // Only a new colour reaches this test, so exactly 256 colours pass and the 257th fails,
      // leaving both outputs partly filled.
      if (seen.size() == 256) return false;
      const int n = static_cast<int>(seen.size());
      memcpy(palette->data() + 3 * n, p, 3);
      it = seen.emplace(key, n).first;
    }
    (*indices)[i] = static_cast<unsigned char>(it->second);
  }
  return true;
}
