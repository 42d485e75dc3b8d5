#include "graphics/image_page.h"

#include <cstring>

#include "graphics/page.h"

TPage* ImgDuplicatePage(const TPage* page, int keep) {
  if (page == nullptr) return nullptr;
  TPage* copy = nullptr;
  if (page->bitsPerPixel == 8) {
    copy = PageCreate8(page->width, page->height, keep);
    if (copy) memcpy(copy->palette, page->palette, 1024);
  } else if (page->bitsPerPixel == 24) {
    copy = PageCreate24(page->width, page->height, keep);
  } else {
    copy = PageCreate32(page->width, page->height, keep);
  }
  if (copy == nullptr) return nullptr;
  memcpy(copy->pixels, page->pixels, static_cast<size_t>(page->stride) * static_cast<size_t>(page->height));
  return copy;
}

TPage* ImgTo32(TPage* page) {
  if (page == nullptr || page->bitsPerPixel != 24) return page;
  TPage* out = PageConvert24To32(page);
  if (out == nullptr) PageFree(page, 1);
  return out;
}
