/*
 * Creates, shares, converts, clips, fills and frees pixel pages of 8, 24 or 32 bits. Each live
 * page sits both in a linked list, for walking, and in a handle map, for lookup, and the two
 * change together on creation and freeing. Pages can show the same pixels through a counted block,
 * so the fills here call PageOwnPixels before they write, which gives the page its own copy when
 * others still share. A page may also point at an 8-bit alpha page, which counts its users so that
 * freeing either side leaves no stale pointer.
 */
#include "graphics/page.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "files/msgbox.h"
#include "graphics/page_dirty.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "platform/exit.h"

namespace {

// The newest page is the head. Link and Unlink keep the count in step with the list.
TPage* g_head = nullptr;
int g_count = 0;
// Starts at 1 because PageFromHandle treats zero and negative handles as no page.
int32_t g_next_id = 1;

// A local static is built on first use, so the map is ready even for a call made during static
// initialisation.
std::unordered_map<int32_t, TPage*>& Handles() {
  static std::unordered_map<int32_t, TPage*> handles;
  return handles;
}

// Writes the low byte first whatever the byte order of the machine.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Link(TPage* page) {
  page->prev = nullptr;
  page->next = g_head;
  if (g_head) g_head->prev = page;
  g_head = page;
  ++g_count;
}

// A page without a predecessor is the head, so the head itself moves on.
void Unlink(TPage* page) {
  if (page->prev) page->prev->next = page->next;
  else g_head = page->next;
  if (page->next) page->next->prev = page->prev;
  page->prev = page->next = nullptr;
  --g_count;
}

// Every page that shows `alpha` as its alpha page lets go of it, so no page
// keeps pointing at a freed one.
void DetachAlphaUsers(TPage* alpha) {
  // The user count ends the walk as soon as the last user is found, so it must match the real
  // number of pages pointing here.
  for (TPage* p = g_head; p && alpha->alphaUsers > 0; p = p->next) {
    if (p->alphaPage == alpha) {
      p->alphaPage = nullptr;
      p->ownsAlpha = 0;
      --alpha->alphaUsers;
    }
  }
}

// Shared pixels are freed with the last page that shows them.
void ReleasePixels(TPage* page) {
  // A null pixelUsers means the page is the sole owner. While other users remain, this page just
  // drops its pointers, and the counter and pixels stay with them.
  if (page->pixelUsers) {
    if (--*page->pixelUsers > 0) {
      page->pixelUsers = nullptr;
      page->pixels = nullptr;
      return;
    }
    free(page->pixelUsers);
    page->pixelUsers = nullptr;
  }
  free(page->pixels);
  page->pixels = nullptr;
}

// The page must already be unlinked. Its palette needs no free of its own, as it lies inside
// bitmapInfo.
void Destroy(TPage* page) {
  Handles().erase(page->id);
  ReleasePixels(page);
  free(page->bitmapInfo);
  free(page);
}

}  // namespace

// Fields are written one by one at fixed offsets, so the 40 bytes do not depend on struct padding.
void BitmapInfoHeaderToBytes(const TBitmapInfoHeader& h, uint8_t out[kBitmapInfoHeaderBytes]) {
  Put32(out + 0, h.size);
  Put32(out + 4, static_cast<uint32_t>(h.width));
  Put32(out + 8, static_cast<uint32_t>(h.height));
  Put16(out + 12, h.planes);
  Put16(out + 14, h.bitCount);
  Put32(out + 16, h.compression);
  Put32(out + 20, h.sizeImage);
  Put32(out + 24, static_cast<uint32_t>(h.xPelsPerMeter));
  Put32(out + 28, static_cast<uint32_t>(h.yPelsPerMeter));
  Put32(out + 32, h.clrUsed);
  Put32(out + 36, h.clrImportant);
}

// Rows are padded to a multiple of four bytes: a width of 5 takes 8 bytes at 8 bits, and 15
// rounded up to 16 at 24 bits. Rows of 32 bits need no padding.
int32_t PageStride(int32_t width, int32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 8: return (width + 3) & ~3;
    case 24: return (3 * width + 3) & ~3;
    default: return 4 * width;
  }
}

int32_t PageNewHandle() {
  auto& handles = Handles();
  for (;;) {
    int32_t id = g_next_id;
    g_next_id = g_next_id == INT32_MAX ? 1 : g_next_id + 1;
    // Pages and sprites draw from one range of numbers, so an id in use by either is passed over.
    // This matters once the counter has wrapped back to 1.
    if (handles.find(id) == handles.end() && !SpriteFromHandle(id)) return id;
  }
}

// The 64-bit parameters let the lowest 32-bit height be negated without overflow. A negative
// height counts by its size, and the sides are checked before they are multiplied.
bool PageSizeAllowed(int64_t width, int64_t height) {
  if (height < 0) height = -height;
  return width >= 0 && width <= kPageMaxSide && height <= kPageMaxSide && width * height <= kPageMaxPixels;
}

namespace {
// A new linked page; its pixels are allocated unless `pixels` is given.
TPage* NewPage(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t keep, uint8_t* pixels) {
  if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return nullptr;
  if (!PageSizeAllowed(width, height)) return nullptr;
  if (height < 0) height = -height;

  TPage* page = static_cast<TPage*>(MemAlloc(sizeof(TPage)));
  if (!page) return nullptr;
  memset(page, 0, sizeof(TPage));
  page->width = width;
  page->height = height;
  page->bitsPerPixel = bitsPerPixel;
  page->is8Bit = bitsPerPixel == 8;
  page->keep = keep;
  page->stride = PageStride(width, bitsPerPixel);

  page->bitmapInfo = static_cast<TBitmapInfo*>(MemAlloc(sizeof(TBitmapInfo)));
  size_t bytes = static_cast<size_t>(page->stride) * static_cast<size_t>(height);
  // Pixels passed in are taken over without a copy. If creation fails they are not freed and still
  // belong to the caller.
  page->pixels = !page->bitmapInfo ? nullptr : pixels ? pixels : static_cast<uint8_t*>(MemAlloc(bytes));
  if (!page->pixels) {
    free(page->bitmapInfo);
    free(page);
    return nullptr;
  }
  new (page->bitmapInfo) TBitmapInfo{};  // zeroed header and palette
  TBitmapInfoHeader& h = page->bitmapInfo->header;
  h.size = 40;
  h.width = width;
  // A negative height in a bitmap header means the rows run from top to bottom.
  h.height = -height;
  h.planes = 1;
  h.bitCount = static_cast<uint16_t>(bitsPerPixel);
  h.compression = 0;
  if (bitsPerPixel == 8) {
    h.clrUsed = 256;
    // The palette points into bitmapInfo and stays null at other depths, so a non-null palette
    // marks an 8-bit page.
    page->palette = page->bitmapInfo->palette;
  }
  // The page is registered after every allocation has succeeded, so a failure leaves nothing in
  // the map or the list.
  page->id = PageNewHandle();
  Handles()[page->id] = page;
  Link(page);
  return page;
}
}  // namespace

TPage* PageCreate(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t keep) {
  return NewPage(width, height, bitsPerPixel, keep, nullptr);
}

// Makes a second page over the same pixels, with its own handle, header and palette copy; the
// alpha page is not carried over. The counter starts at 1 for the original page. If the new page
// then fails, a count of 1 remains, which PageSharesPixels reports as not shared.
TPage* PageShare(TPage* page, int32_t keep) {
  if (!page) return nullptr;
  if (!page->pixelUsers) {
    int32_t* users = static_cast<int32_t*>(MemAlloc(sizeof(int32_t)));
    if (!users) return nullptr;
    *users = 1;
    page->pixelUsers = users;
  }
  TPage* copy = NewPage(page->width, page->height, page->bitsPerPixel, keep, page->pixels);
  if (!copy) return nullptr;
  // 256 entries of four bytes.
  if (page->palette) memcpy(copy->palette, page->palette, 1024);
  copy->pixelUsers = page->pixelUsers;
  ++*copy->pixelUsers;
  return copy;
}

// Call this before writing to pixels. It returns false when the copy cannot be allocated, and the
// page then still shows the shared pixels. A null page counts as success.
bool PageOwnPixels(TPage* page) {
  if (!page || !page->pixelUsers) return true;
  if (*page->pixelUsers > 1) {
    const size_t bytes = static_cast<size_t>(page->stride) * static_cast<size_t>(page->height);
    uint8_t* own = static_cast<uint8_t*>(MemAlloc(bytes ? bytes : 1));
    if (!own) return false;
    memcpy(own, page->pixels, bytes);
    // The other pages keep the old block and its counter; this page leaves both.
    --*page->pixelUsers;
    page->pixels = own;
  } else {
    free(page->pixelUsers);  // the last of the pages that shared them
  }
  page->pixelUsers = nullptr;
  return true;
}

bool PageSharesPixels(const TPage* page) { return page && page->pixelUsers && *page->pixelUsers > 1; }

// A page without an alpha page passes, since PageOwnPixels accepts null.
bool PageOwnPixelsWithAlpha(TPage* page) {
  return PageOwnPixels(page) && (!page || PageOwnPixels(page->alphaPage));
}

namespace {
TPage* CreateWith(int32_t width, int32_t height, int32_t bits, int32_t keep, bool clear) {
  TPage* page = PageCreate(width, height, bits, keep);
  if (!page) return nullptr;
  if (page->palette) {
    // New 8-bit pages get a grey ramp, so index i shows as grey level i.
    for (int i = 0; i < 256; ++i) {
      uint8_t* e = page->palette + 4 * i;
      e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
      e[3] = 0;
    }
  }
  if (clear) memset(page->pixels, 0, static_cast<size_t>(page->stride) * page->height);
  return page;
}
}  // namespace

TPage* PageCreate8(int32_t w, int32_t h, int32_t keep) { return CreateWith(w, h, 8, keep, false); }
TPage* PageCreate8Clear(int32_t w, int32_t h, int32_t keep) { return CreateWith(w, h, 8, keep, true); }
TPage* PageCreate24(int32_t w, int32_t h, int32_t keep) { return CreateWith(w, h, 24, keep, false); }
TPage* PageCreate24Clear(int32_t w, int32_t h, int32_t keep) { return CreateWith(w, h, 24, keep, true); }
TPage* PageCreate32(int32_t w, int32_t h, int32_t keep) { return CreateWith(w, h, 32, keep, false); }
TPage* PageCreate32Clear(int32_t w, int32_t h, int32_t keep) { return CreateWith(w, h, 32, keep, true); }

// Returns 1 when a kept page is refused, and 0 when the page is freed or null. References from
// outside are cleared before the memory goes.
int PageFree(TPage* page, int force) {
  if (!page) return 0;
  if (!force && page->keep) return 1;
  // The window must never present freed memory.
  if (page == GetScreenPage()) SetScreenPage(nullptr);
  // No sprite or sprite target may keep pointing at the page.
  SpritePageFreed(page);
  if (page->alphaUsers > 0) DetachAlphaUsers(page);
  // The alpha page loses a user here but is not freed.
  if (page->alphaPage) {
    --page->alphaPage->alphaUsers;
    page->alphaPage = nullptr;
  }
  Unlink(page);
  Destroy(page);
  return 0;
}

void PageFreeUnkept() {
  // Freeing one page can free another (the screen page takes the scaled
  // page with it), so the pages are named first and looked up again.
  std::vector<int32_t> unkept;
  for (TPage* p = g_head; p; p = p->next)
    if (!p->keep) unkept.push_back(p->id);
  // A page already freed along the way is no longer found, and PageFree ignores the null.
  for (int32_t id : unkept) PageFree(PageFromHandle(id), 1);
}

void PageKeepAll() {
  for (TPage* p = g_head; p; p = p->next) p->keep = 1;
}

void PageStoreInit() { AddExitHook(PageFreeAll); }

// Restarting from the head each time avoids holding a next pointer that a nested free could leave
// dangling.
void PageFreeAll() {
  SetScreenPage(nullptr);
  while (g_head) PageFree(g_head, 1);
}

// Restarting the numbering gives each test the same handles.
void PageResetForTests() {
  PageFreeAll();
  g_next_id = 1;
}

int PageCount() { return g_count; }
TPage* PageListHead() { return g_head; }

TPage* PageFromHandle(int32_t handle) {
  if (handle <= 0) return nullptr;
  auto& handles = Handles();
  auto it = handles.find(handle);
  return it == handles.end() ? nullptr : it->second;
}

int PageMissing(int32_t handle) { return PageFromHandle(handle) ? 0 : 1; }

// Returns 1 when refused and 0 when attached. A null alpha detaches the current one; otherwise it
// must be another page, 8-bit and of the same size.
int PageAttachAlpha(TPage* page, TPage* alpha, int owns) {
  if (!page) return 1;
  if (alpha && (alpha == page || alpha->bitsPerPixel != 8 || alpha->width != page->width ||
                alpha->height != page->height)) {
    return 1;
  }
  // The old user is taken off before the new one is added, so attaching the same alpha again
  // leaves its count unchanged.
  if (page->alphaPage) --page->alphaPage->alphaUsers;
  page->alphaPage = alpha;
  page->ownsAlpha = alpha ? owns : 0;
  if (alpha) ++alpha->alphaUsers;
  return 0;
}

// A 24-bit page is consumed: it is freed and the result has a new handle, so callers must go on
// with the returned pointer. On failure the result is null and the old page stays alive. Other
// depths come back as they are.
TPage* PageConvert24To32(TPage* page) {
  if (!page || page->bitsPerPixel != 24) return page;
  TPage* out = PageCreate32(page->width, page->height, page->keep);
  if (!out) return nullptr;
  for (int32_t y = 0; y < page->height; ++y) {
    const uint8_t* s = PageRow(page, y);
    uint8_t* d = PageRow(out, y);
    for (int32_t x = 0; x < page->width; ++x) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = 0;
      s += 3;
      d += 4;
    }
  }
  PageFree(page, 1);
  return out;
}

// Returns 0 with the visible part in r, or 1 with r zeroed when nothing is left. On a page 100
// wide, x = -10 with w = 30 becomes x = 0 with w = 20.
int PageClipRect(const TPage* page, TPageRect* r) {
  // Worked in 64 bits: a script can hand any ints, and a negative x or y
  // added to a negative size must not overflow.
  int64_t x = r->x, y = r->y, w = r->w, h = r->h;
  if (x < 0) { w += x; x = 0; }
  if (y < 0) { h += y; y = 0; }
  if (x + w > page->width) w = page->width - x;
  if (y + h > page->height) h = page->height - y;
  if (w > 0 && h > 0) {
    *r = TPageRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return 0;
  }
  *r = TPageRect{0, 0, 0, 0};
  return 1;
}

// The size comes from s alone; the incoming w and h of d are ignored.
int PageClipCopy(const TPage* src, TPageRect* s, const TPage* dst, TPageRect* d) {
  // Worked in 64 bits so that extreme script values cannot overflow; every
  // result that survives lies inside both pages and fits 32 bits.
  int64_t sx = s->x, sy = s->y, sw = s->w, sh = s->h, dx = d->x, dy = d->y;
  // Cutting the source moves the destination by the same amount: sx = -5, sw = 20 and dx = 0
  // become sx = 0, sw = 15 and dx = 5.
  if (sx < 0) { dx -= sx; sw += sx; sx = 0; }
  if (sy < 0) { dy -= sy; sh += sy; sy = 0; }
  if (sx + sw > src->width) sw = src->width - sx;
  if (sy + sh > src->height) sh = src->height - sy;
  // Here sx grows by as much as sw shrinks, so the right edge already clipped to the source stays
  // where it was.
  if (dx < 0) { sx -= dx; sw += dx; dx = 0; }
  if (dy < 0) { sy -= dy; sh += dy; dy = 0; }
  if (dx + sw > dst->width) sw = dst->width - dx;
  if (dy + sh > dst->height) sh = dst->height - dy;
  if (sw > 0 && sh > 0) {
    *s = TPageRect{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sw),
                   static_cast<int32_t>(sh)};
    *d = TPageRect{static_cast<int32_t>(dx), static_cast<int32_t>(dy), static_cast<int32_t>(sw),
                   static_cast<int32_t>(sh)};
    return 0;
  }
  *s = TPageRect{0, 0, 0, 0};
  *d = TPageRect{0, 0, 0, 0};
  return 1;
}

void PageFillRect(TPage* page, const TPageRect* rect, uint32_t colour) {
  if (!page || !rect) return;
  TPageRect r = *rect;
  // Clipping comes first so that an empty rectangle never causes a copy of shared pixels.
  if (PageClipRect(page, &r) || !PageOwnPixels(page)) return;
  if (page->bitsPerPixel == 32) {
    uint8_t* first = PageRow(page, r.y) + 4 * r.x;
    for (int32_t x = 0; x < r.w; ++x) {
      first[4 * x + 0] = static_cast<uint8_t>(colour >> 16);
      first[4 * x + 1] = static_cast<uint8_t>(colour >> 8);
      first[4 * x + 2] = static_cast<uint8_t>(colour);
    }
    // The rows below are copies of the finished first row, fourth bytes included.
    for (int32_t y = 1; y < r.h; ++y) memcpy(PageRow(page, r.y + y) + 4 * r.x, first, 4 * static_cast<size_t>(r.w));
  } else if (page->bitsPerPixel == 8) {
    for (int32_t y = 0; y < r.h; ++y) memset(PageRow(page, r.y + y) + r.x, static_cast<uint8_t>(colour), r.w);
  } else {
    // A 24-bit page is not drawn on, so it is not marked dirty either.
    return;
  }
  PageMarkDirty(page, &r);
}

// The level is the weight of the old pixel, and the two weights add up to 257. Level 256 keeps the
// page as it is; levels 0 and 1 both give the exact colour, as (257 x c) >> 8 and (p + 256 x c) >>
// 8 are both c.
void PageFillRectBlend(TPage* page, const TPageRect* rect, uint32_t colour, int32_t level) {
  if (!page || !rect) return;
  if (level < 0) level = 0;
  if (level > 256) level = 256;
  TPageRect r = *rect;
  if (PageClipRect(page, &r) || !PageOwnPixels(page)) return;
  const uint32_t keep = static_cast<uint32_t>(level);
  const uint32_t mix = 257 - keep;
  if (page->bitsPerPixel == 32) {
    // The colour's share is the same for every pixel, so it is multiplied once outside the loops.
    const uint32_t cb = ((colour >> 16) & 255) * mix;
    const uint32_t cg = ((colour >> 8) & 255) * mix;
    const uint32_t cr = (colour & 255) * mix;
    for (int32_t y = 0; y < r.h; ++y) {
      uint8_t* p = PageRow(page, r.y + y) + 4 * r.x;
      for (int32_t x = 0; x < r.w; ++x, p += 4) {
        p[0] = static_cast<uint8_t>((p[0] * keep + cb) >> 8);
        p[1] = static_cast<uint8_t>((p[1] * keep + cg) >> 8);
        p[2] = static_cast<uint8_t>((p[2] * keep + cr) >> 8);
      }
    }
  } else if (page->bitsPerPixel == 8) {
    // On an 8-bit page the low byte of the colour is the value blended in.
    const uint32_t c = (colour & 255) * mix;
    for (int32_t y = 0; y < r.h; ++y) {
      uint8_t* p = PageRow(page, r.y + y) + r.x;
      for (int32_t x = 0; x < r.w; ++x) p[x] = static_cast<uint8_t>((p[x] * keep + c) >> 8);
    }
  } else {
    return;
  }
  PageMarkDirty(page, &r);
}
