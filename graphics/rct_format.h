// The engine's own image formats, RCT (24-bit colour, decoded to 32-bit
// pixels B, G, R, 0) and RC8 (8-bit palette), as bytes: the headers and the
// shared LZ-style packed code. The loaders in graphics/rct.h build pages on
// top of this; the encoder in tools/ writes the same layout.
#pragma once
#include <cstddef>
#include <cstdint>

// "七枝" in code page 932, the magic of both formats.
inline constexpr unsigned char kRctMagic[4] = {0x8E, 0xB5, 0x8E, 0x7D};
inline constexpr size_t kRc8HeaderSize = 788;  // magic, tag, size, packed size, palette
inline constexpr size_t kRctHeaderSize = 20;   // magic, tag, width, height, packed size
inline constexpr int kRctNameMax = 259;        // longest difference base name kept

// A descrambled "TS" block ends in these two bytes; with a wrong key they
// come out as noise, so the loader can tell without decoding.
inline constexpr unsigned char kRctScrambleMarker[2] = {0x5A, 0xA5};

// The most pixels one byte of packed data can stand for: a copy run of the
// longest length (its code byte and a uint16: 65535 + 10 pixels in RC8,
// + 4 in RCT) takes three bytes.
inline constexpr int64_t kRctPixelsPer3Bytes = 65545;

enum class TRctKind { None, Rc8, Rct, RctScrambled, RctDiff, RctScrambledDiff };

struct TRctHeader {
  TRctKind kind = TRctKind::None;
  char tag[5] = {};
  int width = 0;
  int height = 0;
  uint32_t packedSize = 0;
  size_t dataOffset = 0;       // where the packed data starts in the file
  char baseName[kRctNameMax + 1] = {};  // "01" tags only
  const unsigned char* palette = nullptr;  // RC8: 256 x B, G, R inside the file bytes
};

// The kind a tag names after the magic (None for anything else).
TRctKind RctKindOf(const unsigned char* first8, size_t size);

// Parses and checks the header of a whole file: the magic and tag, a width
// and height of at least 1 that a page may have, a base name inside the
// file, a packed size that fits in the bytes after the header, and that many
// bytes can hold the image (the page a loader makes is sized from the
// header, so a few bytes must not claim a huge image).
// False for anything else (header.kind then tells what the tag was).
bool RctParseHeader(const unsigned char* file, size_t size, TRctHeader* header);

// Decode the packed code into an unpadded array of width x height pixels
// (RCT: 4 bytes each, RC8: 1). False for damaged data: a run that copies
// from before the first pixel or from pixels not yet decoded, a run past the
// last pixel, or data that ends before the image is full. What was decoded
// until then stays in `out`; nothing outside `packed`/`out` is touched.
bool RctUnpack(const unsigned char* packed, size_t packed_size, unsigned char* out, int width, int height);
bool Rc8Unpack(const unsigned char* packed, size_t packed_size, unsigned char* out, int width, int height);

// Offsets of the copy runs as (dx, dy) by index; the encoder uses them too.
struct TRctOffset {
  int dx;
  int dy;
};
extern const TRctOffset kRc8Offsets[16];
extern const TRctOffset kRctOffsets[32];
