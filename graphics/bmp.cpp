#include "graphics/bmp.h"

#include <cstring>
#include <vector>

#include "files/sjis.h"
#include "graphics/bmp_decode.h"
#include "graphics/image_file.h"
#include "graphics/image_page.h"
#include "graphics/page.h"

namespace {

constexpr int kNameMax = 260;

char g_name[kNameMax];
TPage* g_colour = nullptr;  // 24-bit: the colour of a 24- or 32-bit file
TPage* g_alpha = nullptr;   // 8-bit: an 8-bit file, or 255 minus alpha of a 32-bit file

// The last loaded file's bytes, kept so the next load reuses the memory.
std::vector<unsigned char> g_bytes;

void CopyName(char* dst, const char* src) {
  strncpy(dst, src, kNameMax - 1);
  dst[kNameMax - 1] = '\0';
}

int CacheUse(const char* file, char* name) {
  const int a = BmpResolveAlphaName(file, name);
  if (SjisStrICmp(name, g_name) != 0) BmpRead(name);
  return a;
}

}  // namespace

int IsAlphaImageName(const char* name) {
  char probe[kNameMax + 2];
  strncpy(probe, name, kNameMax - 1);
  probe[kNameMax - 1] = '\0';
  strcat(probe, ".");
  return SjisStrStr(probe, "_.") != nullptr ? 1 : 0;
}

int BmpResolveAlphaName(const char* file, char* out) {
  char name[kNameMax];
  CopyName(name, file);
  // The base name runs from after the last folder separator (or drive colon)
  // to the last "." after it; walked by characters, since a trail byte can
  // be 0x5C.
  const char* base = name;
  const char* dot = nullptr;
  for (const char* p = name; *p != '\0'; p = SjisNextChar(p)) {
    if (*p == '\\' || *p == '/' || *p == ':') {
      base = p + 1;
      dot = nullptr;
    } else if (*p == '.') {
      dot = p;
    }
  }
  const size_t base_at = static_cast<size_t>(base - name);
  const size_t ext_at = dot ? static_cast<size_t>(dot - name) : strlen(name);
  char base_name[kNameMax];
  memcpy(base_name, name + base_at, ext_at - base_at);
  base_name[ext_at - base_at] = '\0';
  int dropped = 0;
  if (ext_at > base_at && IsAlphaImageName(base_name) && ImgFileExists(name) == 0 &&
      name[ext_at - 1] == '_') {
    memmove(name + ext_at - 1, name + ext_at, strlen(name + ext_at) + 1);
    dropped = 1;
  }
  memcpy(out, name, strlen(name) + 1);  // `name` is a copy, so out may be file
  return dropped;
}

void BmpRead(const char* file) {
  CopyName(g_name, file);
  PageFree(g_colour, 1);
  PageFree(g_alpha, 1);
  g_colour = g_alpha = nullptr;
  std::vector<unsigned char>& bytes = g_bytes;  // reused: fresh memory is slow to touch
  if (!ImgReadFile(file, &bytes)) return;
  TBmpInfo info;
  if (!BmpParse(bytes.data(), bytes.size(), &info)) return;
  if (info.bits == 8) {
    g_alpha = PageCreate8(info.width, info.height, 1);
    if (g_alpha == nullptr) return;
    BmpDecode(bytes.data(), bytes.size(), info, nullptr, 0, g_alpha->pixels, static_cast<size_t>(g_alpha->stride),
              g_alpha->palette);
    return;
  }
  g_colour = PageCreate24(info.width, info.height, 1);
  if (g_colour == nullptr) return;
  if (info.bits == 24) {
    BmpDecode(bytes.data(), bytes.size(), info, g_colour->pixels, static_cast<size_t>(g_colour->stride), nullptr, 0,
              nullptr);
    return;
  }
  g_alpha = PageCreate8(info.width, info.height, 1);
  if (g_alpha == nullptr) {
    PageFree(g_colour, 1);
    g_colour = nullptr;
    return;
  }
  const bool any_alpha = BmpDecode(bytes.data(), bytes.size(), info, g_colour->pixels,
                                   static_cast<size_t>(g_colour->stride), g_alpha->pixels,
                                   static_cast<size_t>(g_alpha->stride), nullptr);
  // A file whose fourth bytes are all 0 carries no alpha channel.
  if (!any_alpha) {
    PageFree(g_alpha, 1);
    g_alpha = nullptr;
  }
}

TPage* BmpLoad(const char* file) {
  char name[kNameMax];
  const int a = CacheUse(file, name);
  if (a == 0 && g_colour != nullptr) return ImgDuplicatePage(g_colour, 0);
  if (g_alpha != nullptr) return ImgDuplicatePage(g_alpha, 0);
  return nullptr;
}

// As BmpLoad, with the colour going to 32 bits as it is copied out.
TPage* BmpLoad32(const char* file) {
  char name[kNameMax];
  const int a = CacheUse(file, name);
  if (a == 0 && g_colour != nullptr) return ImgCopyAs32(g_colour, 0);
  if (g_alpha != nullptr) return ImgDuplicatePage(g_alpha, 0);
  return nullptr;
}

namespace {
const TPage* SizePage(const char* file) {
  char name[kNameMax];
  const int a = CacheUse(file, name);
  if (a == 1) return g_alpha;
  return g_colour != nullptr ? g_colour : g_alpha;
}
}  // namespace

int BmpWidth(const char* file) {
  const TPage* p = SizePage(file);
  return p ? p->width : 0;
}

int BmpHeight(const char* file) {
  const TPage* p = SizePage(file);
  return p ? p->height : 0;
}

int BmpExists(const char* file) {
  char name[kNameMax];
  const int a = BmpResolveAlphaName(file, name);
  if (a == 0) return ImgFileExists(name);
  if (ImgFileExists(name) == 0) return 0;
  CacheUse(name, name);
  return g_colour != nullptr && g_alpha != nullptr ? 1 : 0;
}

void BmpForget() {
  PageFree(g_colour, 1);
  PageFree(g_alpha, 1);
  g_colour = g_alpha = nullptr;
  g_name[0] = '\0';
}
