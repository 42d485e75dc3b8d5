#include "graphics/rct.h"

#include <cstring>
#include <vector>

#include "files/scramble.h"
#include "graphics/image_file.h"
#include "graphics/page.h"
#include "graphics/rct_format.h"

namespace {

constexpr int kNameMax = 260;

// One file: its name (compared exactly) and the start of its bytes.
char g_header_name[kNameMax];
unsigned char g_header[kRc8HeaderSize];
char g_diff_base[kRctNameMax + 1];

// The last loaded file's bytes, kept so the next load reuses the memory.
std::vector<unsigned char> g_bytes;

void CopyName(char* dst, const char* src) {
  strncpy(dst, src, kNameMax - 1);
  dst[kNameMax - 1] = '\0';
}

void StoreHeader(const char* file, const std::vector<unsigned char>& bytes, size_t n) {
  CopyName(g_header_name, file);
  memset(g_header, 0, sizeof g_header);
  memcpy(g_header, bytes.data(), n < bytes.size() ? n : bytes.size());
}

int32_t HeaderInt(size_t at) {
  return static_cast<int32_t>(uint32_t{g_header[at]} | uint32_t{g_header[at + 1]} << 8 |
                              uint32_t{g_header[at + 2]} << 16 | uint32_t{g_header[at + 3]} << 24);
}

}  // namespace

void RctReadHeader(const char* file) {
  if (g_header_name[0] != '\0' && strcmp(g_header_name, file) == 0) return;
  CopyName(g_header_name, file);
  memset(g_header, 0, sizeof g_header);
  std::vector<unsigned char> bytes;
  // Width, height and packed size stand in the first 20 bytes of every kind;
  // a file shorter than that has no header to answer from.
  if (ImgReadFileStart(file, sizeof g_header, &bytes) && bytes.size() >= kRctHeaderSize) {
    memcpy(g_header, bytes.data(), bytes.size() < sizeof g_header ? bytes.size() : sizeof g_header);
  }
  if (RctKindOf(g_header, sizeof g_header) == TRctKind::None) {
    // Not ours: forget it, so the next query reads the file again.
    memset(g_header, 0, sizeof g_header);
    g_header_name[0] = '\0';
  }
}

int RctHeaderWidth(const char* file) {
  RctReadHeader(file);
  return g_header_name[0] != '\0' ? HeaderInt(8) : 0;
}

int RctHeaderHeight(const char* file) {
  RctReadHeader(file);
  return g_header_name[0] != '\0' ? HeaderInt(12) : 0;
}

const char* RctDiffBaseName() { return g_diff_base; }

void SetImageKey(const char* text) {
  if (text != nullptr && text[0] != '\0') InitImageDescrambler(text);
}

TPage* Rc8Load(const char* file) {
  g_diff_base[0] = '\0';  // a failed load names no base either
  std::vector<unsigned char>& bytes = g_bytes;  // reused: fresh memory is slow to touch
  if (!ImgReadFile(file, &bytes)) return nullptr;
  TRctHeader h;
  if (RctKindOf(bytes.data(), bytes.size()) != TRctKind::Rc8) return nullptr;
  if (!RctParseHeader(bytes.data(), bytes.size(), &h)) return nullptr;
  TPage* page = PageCreate8(h.width, h.height, 0);
  if (page == nullptr) return nullptr;
  for (int i = 0; i < 256; ++i) {
    page->palette[4 * i + 0] = h.palette[3 * i + 0];
    page->palette[4 * i + 1] = h.palette[3 * i + 1];
    page->palette[4 * i + 2] = h.palette[3 * i + 2];
    page->palette[4 * i + 3] = 0;
  }
  // Decoded unpadded, so the code's row offsets are in pixels of the image;
  // then the rows move to their places, last first so none is overwritten.
  if (!Rc8Unpack(bytes.data() + h.dataOffset, h.packedSize, page->pixels, h.width, h.height)) {
    PageFree(page, 1);
    return nullptr;
  }
  const size_t w = static_cast<size_t>(h.width);
  if (static_cast<size_t>(page->stride) != w) {
    for (int y = h.height - 1; y > 0; --y) {
      memmove(page->pixels + static_cast<size_t>(y) * page->stride, page->pixels + static_cast<size_t>(y) * w, w);
    }
  }
  StoreHeader(file, bytes, kRc8HeaderSize);
  return page;
}

TPage* RctLoad(const char* file) {
  g_diff_base[0] = '\0';  // a failed load names no base either
  std::vector<unsigned char>& bytes = g_bytes;  // reused: fresh memory is slow to touch
  if (!ImgReadFile(file, &bytes)) return nullptr;
  const TRctKind kind = RctKindOf(bytes.data(), bytes.size());
  if (kind == TRctKind::None || kind == TRctKind::Rc8) return nullptr;
  TRctHeader h;
  if (!RctParseHeader(bytes.data(), bytes.size(), &h)) return nullptr;
  unsigned char* packed = bytes.data() + h.dataOffset;
  size_t packed_size = h.packedSize;
  bool blank = false;
  if (kind == TRctKind::RctScrambled || kind == TRctKind::RctScrambledDiff) {
    DescrambleImage(packed, packed_size);
    if (packed_size < 2 || memcmp(packed + packed_size - 2, kRctScrambleMarker, 2) != 0) {
      blank = true;  // wrong or missing key
    }
    packed_size -= packed_size < 2 ? packed_size : 2;
  }
  TPage* page = blank ? PageCreate32Clear(h.width, h.height, 0) : PageCreate32(h.width, h.height, 0);
  if (page == nullptr) return nullptr;
  if (!blank && !RctUnpack(packed, packed_size, page->pixels, h.width, h.height)) {
    PageFree(page, 1);
    return nullptr;
  }
  StoreHeader(file, bytes, kRctHeaderSize);
  memcpy(g_diff_base, h.baseName, sizeof g_diff_base);
  return page;
}

void RctForgetHeader() {
  g_header_name[0] = '\0';
  memset(g_header, 0, sizeof g_header);
}
