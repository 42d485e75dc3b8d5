/*
 * Reads the headers of RCT and RC8 images and expands their packed pixels, working on plain bytes
 * without files or pages. A loader parses the header first, takes the data offset, packed size and
 * dimensions from it, then passes these to the unpacker of that kind. Both unpackers run one
 * template that writes literal pixels and copies of earlier ones, steered by constant offset
 * tables. The output size isn't passed in, so the caller must provide width x height pixels.
 */
#include "graphics/rct_format.h"

#include <cstring>

#include "graphics/page.h"

namespace {

uint32_t ReadU32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// A stored value above 0x7FFFFFFF comes out negative, so the header's test for sizes of 0 or less
// rejects it too.
int32_t ReadI32(const unsigned char* p) { return static_cast<int32_t>(ReadU32(p)); }
unsigned ReadU16(const unsigned char* p) { return unsigned{p[0]} | unsigned{p[1]} << 8; }

// Indexes 0 to 5 step left on the same row; later ones sweep from dx 3 down to -3 on each row
// above. So 6 gives (3, -1), 13 gives (3, -2) and 31 gives (-2, -4).
constexpr TRctOffset MakeRctOffset(int k) {
  if (k <= 5) return {-1 - k, 0};
  if (k <= 12) return {9 - k, -1};
  if (k <= 19) return {16 - k, -2};
  if (k <= 26) return {23 - k, -3};
  return {29 - k, -4};
}

// One decoder for both formats: they differ in pixel size, in how a copy
// code splits into length and offset index, and in their offset tables.
template <int kPixelBytes, int kStoredBytes>
bool Unpack(const unsigned char* in, size_t n, unsigned char* out, int width, int height,
            const TRctOffset* offsets, unsigned length_mask, unsigned length_base, unsigned offset_shift,
            unsigned offset_mask) {
  if (width <= 0 || height <= 0) return false;
  const size_t total = static_cast<size_t>(width) * static_cast<size_t>(height);
  size_t pos = 0;  // in pixels
  size_t i = 0;    // in packed bytes
  auto put_literal = [&](size_t count) -> bool {
    if (count > total - pos) return false;
    // Dividing the bytes left avoids an overflow that multiplying count could cause; i never
    // passes n, so the subtraction can't wrap.
    if (count > (n - i) / kStoredBytes) return false;
    for (size_t j = 0; j < count; ++j) {
      unsigned char* o = out + pos * kPixelBytes;
      for (int b = 0; b < kStoredBytes; ++b) o[b] = in[i + b];
      for (int b = kStoredBytes; b < kPixelBytes; ++b) o[b] = 0;
      i += kStoredBytes;
      ++pos;
    }
    return true;
  };
  // The first pixel has no code byte, since a copy would have nothing behind it to read.
  if (!put_literal(1)) return false;
  while (pos < total) {
    if (i >= n) return false;
    unsigned c = in[i++];
    if (c < 0x80) {
      // Codes 0 to 0x7E mean 1 to 127 literal pixels; 0x7F takes a uint16 and carries on from 128.
      size_t count = c + 1;
      if (c == 0x7F) {
        if (n - i < 2) return false;
        count = ReadU16(in + i) + 128;
        i += 2;
      }
      if (!put_literal(count)) return false;
      continue;
    }
    size_t length = (c & length_mask) + length_base;
    if ((c & length_mask) == length_mask) {
      if (n - i < 2) return false;
      // The long form starts where the short one ends: RCT's short lengths stop at 3, and a uint16
      // of 0 means 4.
      length = ReadU16(in + i) + length_base + length_mask;
      i += 2;
    }
    // RCT code 0x9A: the low two bits are 2, so length 3; the next five are 6, so offset (3, -1).
    // At width 100 that copies from 97 pixels back.
    const TRctOffset& o = offsets[(c >> offset_shift) & offset_mask];
    const int64_t back = -(int64_t{o.dx} + int64_t{o.dy} * width);  // pixels behind pos
    // In narrow images a positive dx can cancel the row step: (3, -1) at width 3 gives 0, which
    // points at the pixel being written.
    if (back <= 0 || static_cast<uint64_t>(back) > pos) return false;
    if (length > total - pos) return false;
    unsigned char* dst = out + pos * kPixelBytes;
    const unsigned char* src = dst - static_cast<size_t>(back) * kPixelBytes;
    // Byte by byte forwards: a source that overlaps the output repeats it.
    for (size_t b = 0; b < length * kPixelBytes; ++b) dst[b] = src[b];
    pos += length;
  }
  return true;
}

}  // namespace

// Packed files store indexes into this table, so reordering its entries would garble existing
// images.
const TRctOffset kRc8Offsets[16] = {{-1, 0},  {-2, 0},  {-3, 0},  {-4, 0},  {3, -1},  {2, -1},
                                    {1, -1},  {0, -1},  {-1, -1}, {-2, -1}, {-3, -1}, {2, -2},
                                    {1, -2},  {0, -2},  {-1, -2}, {-2, -2}};

const TRctOffset kRctOffsets[32] = {
    MakeRctOffset(0),  MakeRctOffset(1),  MakeRctOffset(2),  MakeRctOffset(3),  MakeRctOffset(4),
    MakeRctOffset(5),  MakeRctOffset(6),  MakeRctOffset(7),  MakeRctOffset(8),  MakeRctOffset(9),
    MakeRctOffset(10), MakeRctOffset(11), MakeRctOffset(12), MakeRctOffset(13), MakeRctOffset(14),
    MakeRctOffset(15), MakeRctOffset(16), MakeRctOffset(17), MakeRctOffset(18), MakeRctOffset(19),
    MakeRctOffset(20), MakeRctOffset(21), MakeRctOffset(22), MakeRctOffset(23), MakeRctOffset(24),
    MakeRctOffset(25), MakeRctOffset(26), MakeRctOffset(27), MakeRctOffset(28), MakeRctOffset(29),
    MakeRctOffset(30), MakeRctOffset(31)};

TRctKind RctKindOf(const unsigned char* p, size_t size) {
  // The size test must come first, as the comparisons read eight bytes.
  if (size < 8 || memcmp(p, kRctMagic, 4) != 0) return TRctKind::None;
  const char* tag = reinterpret_cast<const char*>(p + 4);
  if (memcmp(tag, "8_00", 4) == 0) return TRctKind::Rc8;
  if (memcmp(tag, "TC00", 4) == 0) return TRctKind::Rct;
  if (memcmp(tag, "TS00", 4) == 0) return TRctKind::RctScrambled;
  if (memcmp(tag, "TC01", 4) == 0) return TRctKind::RctDiff;
  if (memcmp(tag, "TS01", 4) == 0) return TRctKind::RctScrambledDiff;
  return TRctKind::None;
}

bool RctParseHeader(const unsigned char* file, size_t size, TRctHeader* h) {
  *h = TRctHeader{};
  h->kind = RctKindOf(file, size);
  if (h->kind == TRctKind::None) return false;
  memcpy(h->tag, file + 4, 4);
  const size_t fixed = h->kind == TRctKind::Rc8 ? kRc8HeaderSize : kRctHeaderSize;
  if (size < fixed) return false;
  h->width = ReadI32(file + 8);
  h->height = ReadI32(file + 12);
  h->packedSize = ReadU32(file + 16);
  if (h->width <= 0 || h->height <= 0 || !PageSizeAllowed(h->width, h->height)) return false;
  size_t offset = fixed;
  if (h->kind == TRctKind::Rc8) {
    h->palette = file + 20;
  } else if (h->kind == TRctKind::RctDiff || h->kind == TRctKind::RctScrambledDiff) {
    if (size < kRctHeaderSize + 2) return false;
    const size_t n = ReadU16(file + 20);
    if (size - (kRctHeaderSize + 2) < n) return false;
    const char* name = reinterpret_cast<const char*>(file + kRctHeaderSize + 2);
    // The name ends at its NUL within the n bytes; a longer one is cut.
    size_t len = 0;
    while (len < n && len < static_cast<size_t>(kRctNameMax) && name[len] != '\0') ++len;
    memcpy(h->baseName, name, len);
    h->baseName[len] = '\0';
    // Skips all n name bytes, even when the kept name is shorter: with n = 300 the data starts at
    // 322.
    offset = kRctHeaderSize + 2 + n;
  }
  if (h->packedSize > size - offset) return false;
  // The first pixel, then at most kRctPixelsPer3Bytes for every three bytes
  // begun (a scrambled block's two marker bytes count too: it only loosens
  // the bound by one run).
  const int64_t most = 1 + (int64_t{h->packedSize} + 2) / 3 * kRctPixelsPer3Bytes;
  // For 640 x 480, 12 packed bytes allow 1 + 4 * 65545 = 262181 pixels and fail; 13 allow 327726
  // and pass.
  if (int64_t{h->width} * h->height > most) return false;
  h->dataOffset = offset;
  return true;
}

// For scrambled images, packed_size must already exclude the two marker bytes.
bool RctUnpack(const unsigned char* packed, size_t packed_size, unsigned char* out, int width, int height) {
  // Copy length: (c & 3) + 1, or the next uint16 + 4 when c & 3 is 3.
  return Unpack<4, 3>(packed, packed_size, out, width, height, kRctOffsets, 3, 1, 2, 31);
}

bool Rc8Unpack(const unsigned char* packed, size_t packed_size, unsigned char* out, int width, int height) {
  // Copy length: (c & 7) + 3, or the next uint16 + 10 when c & 7 is 7.
  return Unpack<1, 1>(packed, packed_size, out, width, height, kRc8Offsets, 7, 3, 3, 15);
}
