#include "graphics/jpeg.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "graphics/image_file.h"
#include "graphics/jpeg_decode.h"
#include "graphics/page.h"

namespace {

constexpr int kNameMax = 260;

// Compared case-free with ASCII letters folded; no file has this name.
char g_name[kNameMax] = "NonCached";
int g_width = 0;
int g_height = 0;

// The last loaded file's bytes, kept so the next load reuses the memory.
std::vector<unsigned char> g_bytes;

void Remember(const char* file, int width, int height) {
  strncpy(g_name, file, kNameMax - 1);
  g_name[kNameMax - 1] = '\0';
  g_width = width;
  g_height = height;
}

}  // namespace

void JpegReadHeader(const char* file) {
  if (strcasecmp(file, g_name) == 0) return;
  Remember(file, 0, 0);
  std::vector<unsigned char> bytes;
  int w = 0, h = 0;
  if (ImgReadFile(file, &bytes) && JpegReadHeaderMemory(bytes.data(), bytes.size(), &w, &h)) Remember(file, w, h);
}

int JpegWidth(const char* file) {
  JpegReadHeader(file);
  return g_width;
}

int JpegHeight(const char* file) {
  JpegReadHeader(file);
  return g_height;
}

int JpegExists(const char* file) { return ImgFileExists(file); }

namespace {
// The load at 24 bits, or straight into a 32-bit page: the same pixels as
// converting the 24-bit page, without making it.
TPage* JpegLoadAs(const char* file, int bits) {
  std::vector<unsigned char>& bytes = g_bytes;  // reused: fresh memory is slow to touch
  if (!ImgReadFile(file, &bytes)) return nullptr;
  int w = 0, h = 0;
  if (!JpegReadHeaderMemory(bytes.data(), bytes.size(), &w, &h)) {
    Remember(file, 0, 0);
    return nullptr;
  }
  // A size query right after the load needs no reopen.
  Remember(file, w, h);
  TPage* page = bits == 32 ? PageCreate32(w, h, 0) : PageCreate24(w, h, 0);
  if (page == nullptr) return nullptr;
  const size_t stride = static_cast<size_t>(page->stride);
  const bool ok = bits == 32 ? JpegDecodeMemory32(bytes.data(), bytes.size(), page->pixels, stride, w, h)
                             : JpegDecodeMemory(bytes.data(), bytes.size(), page->pixels, stride, w, h);
  if (!ok) {
    PageFree(page, 1);
    Remember(file, 0, 0);
    return nullptr;
  }
  return page;
}

}  // namespace

TPage* JpegLoad(const char* file) { return JpegLoadAs(file, 24); }
TPage* JpegLoad32(const char* file) { return JpegLoadAs(file, 32); }

void JpegForget() { Remember("NonCached", 0, 0); }
