// Pages: the off-screen images that scripts and the engine draw into. A page
// is 8, 24 or 32 bits per pixel, rows top first; 32-bit pixels are bytes
// B, G, R, x (the fourth byte has no meaning for display), 8-bit pixels are
// palette indices or levels. An alpha page is an 8-bit page of the same size
// holding 255 minus alpha (0 opaque, 255 invisible). 24-bit pages exist only
// inside the image readers, which convert them with PageConvert24To32.
//
// Scripts hold a page as a positive 32-bit id (`id`), never 0 and not reused
// while the page lives; a handle from a script is looked up with
// PageFromHandle / PageMissing, never dereferenced.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/window.h"

// The image header every page carries, in the form BMP files store it (the
// BMP readers and writers use the same record). Written to a file field by
// field with BitmapInfoHeaderToBytes, never as a struct.
struct TBitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows top first
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;  // BI_RGB
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};
constexpr size_t kBitmapInfoHeaderBytes = 40;

// The header and, for 8-bit pages, 256 palette entries of bytes B, G, R, 0.
struct TBitmapInfo {
  TBitmapInfoHeader header;
  uint8_t palette[256 * 4];
};

// The 40 bytes of a BITMAPINFOHEADER, little-endian.
void BitmapInfoHeaderToBytes(const TBitmapInfoHeader& h, uint8_t out[kBitmapInfoHeaderBytes]);

struct TPage {
  int32_t width;
  int32_t height;        // always positive
  int32_t stride;        // bytes per row (see PageStride)
  int32_t keep;          // nonzero: survives an unforced PageFree and PageFreeUnkept
  int32_t is8Bit;        // 1 for an 8-bit page
  int32_t bitsPerPixel;  // 8, 24 or 32
  int32_t ownsAlpha;     // the alpha page belongs to this page
  int32_t drawMode;      // sprites: 0 normal, 1 additive, 3 multiply, 4 lighten
  // Set only through PageAttachAlpha, which keeps it from dangling.
  TPage* alphaPage;
  TBitmapInfo* bitmapInfo;
  uint8_t* palette;  // 256 x (B, G, R, 0) inside bitmapInfo for 8-bit pages, else null
  uint8_t* pixels;   // stride x height bytes, top row first
  TPage* prev;       // list links; the head is the newest page
  TPage* next;
  int32_t id;          // the script handle
  int32_t alphaUsers;  // pages that use this one as their alpha page
  // Null while the page's pixels are its own; else the count of the pages
  // that show the same pixels (see PageShare), shared by all of them.
  int32_t* pixelUsers;
};

// x, y, width, height in the coordinates of one page.
struct TPageRect {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
};

// Bytes per row: 8-bit rows and 24-bit rows are rounded up to a multiple of
// 4 bytes, 32-bit rows are 4 x width.
int32_t PageStride(int32_t width, int32_t bitsPerPixel);

// The largest page the engine makes: at most 32768 pixels a side and 2^26
// pixels (64 Mi, 8192 x 8192, 256 MiB as a 32-bit page) in all. Pages may be
// far larger than the window (a background scrolled across the screens of a
// whole scene, 32768 x 2048; one scrolled down, 2048 x 32768), and the
// screen page of the largest window the platform makes (kClientSideMax a
// side, an 8K display) fits. The image readers took images of up to
// 8192 x 8192 before, an image of the largest size is held about three times
// over while it loads (reader, page, cache copy), and every byte offset into
// a page stays inside 31 bits. Every page creation, every image reader and
// the page built-ins refuse larger sizes (null).
constexpr int32_t kPageMaxSide = 32768;
constexpr int64_t kPageMaxPixels = int64_t{1} << 26;
static_assert(kClientSideMax <= kPageMaxSide && int64_t{kClientSideMax} * kClientSideMax <= kPageMaxPixels,
              "the screen page of the largest window must be a page");
// Whether a page of width x height (the sign of a height ignored) is within
// the caps above; a width or height of 0 is allowed (an empty page).
bool PageSizeAllowed(int64_t width, int64_t height);

// A new page linked at the head of the list, pixels not cleared. Height may be
// negative (its sign never shows). Null when the size or depth is refused or
// memory runs out (MemAlloc shows its box).
TPage* PageCreate(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t keep);
// 8-bit pages get the grey ramp palette; the Clear forms zero the pixels.
TPage* PageCreate8(int32_t width, int32_t height, int32_t keep);
TPage* PageCreate8Clear(int32_t width, int32_t height, int32_t keep);
TPage* PageCreate24(int32_t width, int32_t height, int32_t keep);
TPage* PageCreate24Clear(int32_t width, int32_t height, int32_t keep);
TPage* PageCreate32(int32_t width, int32_t height, int32_t keep);
TPage* PageCreate32Clear(int32_t width, int32_t height, int32_t keep);

// A new page (linked, its own handle, keep as given) of the page's size,
// depth and palette that shows the page's pixels without copying them: the
// decoded-image cache and the loader's caller hold one image this way. The
// pixels stay until the last page showing them is freed. Null when memory
// runs out.
TPage* PageShare(TPage* page, int32_t keep);
// Gives the page pixels of its own, copied, when they are shared; every
// change of a page's pixels (or of its palette) comes after this call, so
// that a change never shows through another page. The alpha page is not
// included (PageOwnPixelsWithAlpha). False, with the pixels still shared,
// when memory runs out: the caller then writes nothing.
bool PageOwnPixels(TPage* page);
// Whether another page shows the page's pixels (so a change would need a
// copy first).
bool PageSharesPixels(const TPage* page);
// PageOwnPixels for the page and, when it has one, its alpha page: for the
// writers that also compose the destination's alpha page.
bool PageOwnPixelsWithAlpha(TPage* page);

// Null -> 0. A kept page without force: nothing, 1. Otherwise the page is
// unlinked and freed, 0. The alpha page is not freed here (its owner frees
// it); a page that was serving as another's alpha page is detached from it.
int PageFree(TPage* page, int force);
void PageFreeUnkept();
void PageKeepAll();
// Registers PageFreeAll as an exit hook.
void PageStoreInit();
// Drops the screen page, then frees every page, kept or not.
void PageFreeAll();
// Back to the state of a new process: every page freed and the handle
// counter at its start (tests and fuzzers; no sprite may hold a handle).
void PageResetForTests();
int PageCount();
TPage* PageListHead();

// 0 when the handle names a live page, else 1.
int PageMissing(int32_t handle);
// The live page of a handle, or null.
TPage* PageFromHandle(int32_t handle);
// The next id of the counter that pages and sprites share: positive, never 0,
// not one of a live page or sprite.
int32_t PageNewHandle();

// Attaches `alpha` as the alpha page of `page` (null detaches). Refused (1,
// nothing changes) unless alpha is an 8-bit page of the page's size and not
// the page itself. `owns` sets ownsAlpha.
int PageAttachAlpha(TPage* page, TPage* alpha, int owns);

// A new 32-bit page with the pixels of a 24-bit one (fourth byte 0) and the
// same keep; the 24-bit page is freed. Null input or a page of another depth
// is answered unchanged; null when the new page cannot be made (the old one
// then stays).
TPage* PageConvert24To32(TPage* page);

// Clips r in place to the page: 0 when something remains, else 1 with r
// set to {0, 0, 0, 0}.
int PageClipRect(const TPage* page, TPageRect* r);
// Clips the source rectangle s and the destination position d (only its x and
// y are read; w and h receive the clipped size) against both pages, in place:
// 0 when something remains, else 1 with both set to {0, 0, 0, 0}.
int PageClipCopy(const TPage* src, TPageRect* s, const TPage* dst, TPageRect* d);

// Fills the clipped rectangle with a colour 0x00BBGGRR (8-bit pages: its low
// byte) and marks it dirty. On 32-bit pages the fourth byte is kept.
void PageFillRect(TPage* page, const TPageRect* r, uint32_t colour);
// Blends a colour into the clipped rectangle; level is the weight of the
// existing pixel, 0 (the colour replaces it exactly) to 256 (it stays). Other
// levels are taken as the nearest of those two.
void PageFillRectBlend(TPage* page, const TPageRect* r, uint32_t colour, int32_t level);

inline uint8_t* PageRow(const TPage* page, int32_t y) {
  return page->pixels + static_cast<ptrdiff_t>(y) * page->stride;
}
