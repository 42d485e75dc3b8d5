#include "graphics/jpeg.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "graphics/image_file.h"
#include "graphics/image_page.h"
#include "graphics/jpeg_decode.h"
#include "graphics/page.h"

namespace {

constexpr int kNameMax = 260;

// Compared case-free with ASCII letters folded; no file has this name.
char g_name[kNameMax] = "NonCached";
int g_width = 0;
int g_height = 0;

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

TPage* JpegLoad(const char* file) {
  std::vector<unsigned char> bytes;
  if (!ImgReadFile(file, &bytes)) return nullptr;
  int w = 0, h = 0;
  if (!JpegReadHeaderMemory(bytes.data(), bytes.size(), &w, &h)) {
    Remember(file, 0, 0);
    return nullptr;
  }
  // A size query right after the load needs no reopen.
  Remember(file, w, h);
  TPage* page = PageCreate24(w, h, 0);
  if (page == nullptr) return nullptr;
  if (!JpegDecodeMemory(bytes.data(), bytes.size(), page->pixels, static_cast<size_t>(page->stride), w, h)) {
    PageFree(page, 1);
    Remember(file, 0, 0);
    return nullptr;
  }
  return page;
}

TPage* JpegLoad32(const char* file) { return ImgTo32(JpegLoad(file)); }

void JpegForget() { Remember("NonCached", 0, 0); }
