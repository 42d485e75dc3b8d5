#include "graphics/png.h"

#include <cstring>
#include <vector>

#include "files/sjis.h"
#include "graphics/bmp.h"
#include "graphics/image_file.h"
#include "graphics/image_page.h"
#include "graphics/page.h"
#include "graphics/png_decode.h"
#include "platform/msgbox.h"

namespace {

constexpr int kNameMax = 260;

struct TSizeRecord {
  bool present;
  int width;
  int height;
};

char g_decode_name[kNameMax];
// The decode cache. The colour page is kept at 32 bits (B, G, R, 0): every
// load the engine makes wants 32 bits, so a load hands out a page sharing
// its pixels (no copy); PngLoad's 24-bit result is made from it.
TPage* g_colour = nullptr;
TPage* g_alpha = nullptr;

char g_header_name[kNameMax];
TSizeRecord g_colour_record;
TSizeRecord g_alpha_record;

// The decode and header caches would each box the same refused file; one
// box per file is enough.
char g_refused_name[kNameMax];

void UpperName(char* dst, const char* src) {
  strncpy(dst, src, kNameMax - 1);
  dst[kNameMax - 1] = '\0';
  SjisToUpper(dst);
}

void Refuse(const char* upper_name) {
  if (strcmp(g_refused_name, upper_name) == 0) return;
  strcpy(g_refused_name, upper_name);
  PlatformMessageBox(nullptr, "PNG エラー", "PNG エラー", MB_OK | MB_ICONERROR);
}

}  // namespace

namespace {

// The last file's bytes; kept so that the next read reuses the memory.
std::vector<unsigned char> g_bytes;

// The cached page again when it has the size and depth asked for (games
// decode image after image of one screen size, and fresh memory is slow to
// touch) and no page handed out still shows its pixels, else a new kept
// page. So the reuse is invisible.
TPage* ReusePage(TPage* old, int width, int height, int bits) {
  if (old != nullptr && !PageSharesPixels(old) && old->width == width && old->height == height &&
      old->bitsPerPixel == bits) {
    return old;
  }
  PageFree(old, 1);
  // Not cleared: the decode writes every row.
  return bits == 8 ? PageCreate8(width, height, 1) : PageCreate32(width, height, 1);
}

}  // namespace

void PngDecode(const char* file) {
  if (SjisStrICmp(file, g_decode_name) == 0 && g_decode_name[0] != '\0') return;
  UpperName(g_decode_name, file);
  TPngResult r = kPngNotOpened;
  TPngHeader h;
  if (ImgReadFile(file, &g_bytes)) r = PngReadHeaderMemory(g_bytes.data(), g_bytes.size(), &h);
  if (r == kPngOk) {
    g_colour = ReusePage(g_colour, h.width, h.height, 32);
    if (h.hasAlpha) {
      g_alpha = ReusePage(g_alpha, h.width, h.height, 8);
    } else {
      PageFree(g_alpha, 1);
      g_alpha = nullptr;
    }
    if (g_colour == nullptr || (h.hasAlpha && g_alpha == nullptr)) {
      r = kPngLibraryError;
    } else {
      r = PngDecodeMemory(g_bytes.data(), g_bytes.size(), g_colour->pixels, static_cast<size_t>(g_colour->stride),
                          g_alpha ? g_alpha->pixels : nullptr, g_alpha ? static_cast<size_t>(g_alpha->stride) : 0, 4);
    }
  }
  if (r != kPngOk) {
    // The name stays cached with no pages, so the file is not tried again
    // until another PNG is decoded.
    PageFree(g_colour, 1);
    PageFree(g_alpha, 1);
    g_colour = g_alpha = nullptr;
    Refuse(g_decode_name);
  }
}

TPage* PngLoad(const char* file) {
  char name[kNameMax];
  const int a = BmpResolveAlphaName(file, name);
  PngDecode(name);
  if (a == 1) return ImgDuplicatePage(g_alpha, 0);
  return ImgCopyAs24(g_colour, 0);
}

TPage* PngLoad32(const char* file) {
  char name[kNameMax];
  const int a = BmpResolveAlphaName(file, name);
  PngDecode(name);
  return PageShare(a == 1 ? g_alpha : g_colour, 0);
}

void PngReadHeader(const char* file) {
  if (SjisStrICmp(file, g_header_name) == 0 && g_header_name[0] != '\0') return;
  UpperName(g_header_name, file);
  g_colour_record = TSizeRecord{};
  g_alpha_record = TSizeRecord{};
  TPngResult r = kPngNotOpened;
  TPngHeader h;
  if (ImgReadFile(file, &g_bytes)) r = PngReadHeaderMemory(g_bytes.data(), g_bytes.size(), &h);
  if (r != kPngOk) {
    Refuse(g_header_name);
    return;
  }
  const TSizeRecord rec = {true, h.width, h.height};
  // Which records a colour type makes: grey and palette images answer only
  // under the alpha name's record, RGB only under the colour one.
  switch (h.colourType) {
    case 0: g_alpha_record = rec; break;
    case 2: g_colour_record = rec; break;
    case 3: g_alpha_record = rec; break;
    case 4:
    case 6:
      g_colour_record = rec;
      g_alpha_record = rec;
      break;
  }
}

namespace {
const TSizeRecord* SizeRecord(const char* file) {
  char name[kNameMax];
  const int a = BmpResolveAlphaName(file, name);
  PngReadHeader(name);
  if (a == 1) return g_alpha_record.present ? &g_alpha_record : nullptr;
  if (g_colour_record.present) return &g_colour_record;
  return g_alpha_record.present ? &g_alpha_record : nullptr;
}
}  // namespace

int PngWidth(const char* file) {
  const TSizeRecord* r = SizeRecord(file);
  return r ? r->width : 0;
}

int PngHeight(const char* file) {
  const TSizeRecord* r = SizeRecord(file);
  return r ? r->height : 0;
}

int PngExists(const char* file) {
  char name[kNameMax];
  const int a = BmpResolveAlphaName(file, name);
  if (a == 0) return ImgFileExists(name);
  if (ImgFileExists(name) == 0) return 0;
  PngReadHeader(name);
  return g_alpha_record.present ? 1 : 0;
}

void PngForget() {
  PageFree(g_colour, 1);
  PageFree(g_alpha, 1);
  g_colour = g_alpha = nullptr;
  g_decode_name[0] = '\0';
  g_header_name[0] = '\0';
  g_refused_name[0] = '\0';
  g_colour_record = TSizeRecord{};
  g_alpha_record = TSizeRecord{};
}
