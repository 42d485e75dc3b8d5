/*
 * Resolves image names to files, decodes them through the reader for each format, and keeps
 * decoded pages in a list ordered from newest to oldest use. A load looks in the list first; a hit
 * moves its entry to the head, while a miss decodes, shares the page into the list and evicts from
 * the tail until the byte budget holds. Difference images re-enter the same load path to fetch
 * their base. The list, its byte total, the name memo and the nesting depth are plain globals
 * without locking, so everything must run on one thread.
 */
#include "graphics/image.h"

#include <cstdlib>
#include <cstring>

#include "files/msgbox.h"
#include "files/sjis.h"
#include "graphics/bmp.h"
#include "graphics/image_file.h"
#include "graphics/jpeg.h"
#include "graphics/page.h"
#include "graphics/png.h"
#include "graphics/rct.h"

namespace {

TImgCacheEntry* g_head = nullptr;  // newest
TImgCacheEntry* g_tail = nullptr;  // oldest
// The sum of chargedBytes over the linked entries; whoever links or unlinks an entry must keep it
// in step.
int64_t g_used = 0;
int64_t g_budget = 0;  // 0: the cache is off
int64_t g_lookups = 0;
int64_t g_hits = 0;
int g_count = 0;

// The last name resolved and its file; a failed or forgotten resolution
// leaves no memo, so no name matches it.
bool g_memo_valid = false;
char g_memo_base[kImgNameMax];
char g_memo_file[kImgNameMax];

// A difference image names its base, which may itself be a difference
// image; a name that leads back to itself must still end.
constexpr int kMaxDiffDepth = 8;
// Counts the base loads now in progress, one inside the other; ImgApplyDiff raises it only around
// its nested load.
int g_diff_depth = 0;

void CopyName(char* dst, const char* src, size_t cap) {
  const size_t n = strnlen(src, cap - 1);
  memmove(dst, src, n);
  dst[n] = '\0';
}

// Leaves g_used alone: callers subtract the charge themselves, or zero the total as ImgCacheClear
// does.
void Unlink(TImgCacheEntry* e) {
  if (e->newer) e->newer->older = e->older;
  else g_head = e->older;
  if (e->older) e->older->newer = e->newer;
  else g_tail = e->newer;
  e->newer = e->older = nullptr;
  --g_count;
}

void FreeEntry(TImgCacheEntry* e) {
  PageFree(e->page, 1);
  free(e);
}

void EvictOverBudget() {
  while (g_used > g_budget && g_tail != nullptr) {
    TImgCacheEntry* old = g_tail;
    g_used -= old->chargedBytes;
    Unlink(old);
    FreeEntry(old);
  }
}

// A stride of 2,560 and 480 rows charge 1,228,800 + 632 = 1,229,432 bytes; an 8-bit page adds
// 1,024.
int32_t ChargeOf(const TPage* page) {
  return static_cast<int32_t>(static_cast<int64_t>(page->stride) * page->height + 632 + (page->is8Bit ? 1024 : 0));
}

// The format's loader; 24-bit results arrive converted to 32 bits.
TPage* DecodeFile(const char* file) {
  if (HasExtension(file, ".png")) return PngLoad32(file);
  if (HasExtension(file, ".bmp")) return BmpLoad32(file);
  if (HasExtension(file, ".jpg")) return JpegLoad32(file);
  // This cannot recurse without end: ImgIsTrueColor calls back here only for .png, .bmp and .jpg,
  // which have already returned above.
  if (ImgIsTrueColor(file)) {
    TPage* page = RctLoad(file);
    if (page != nullptr) ImgApplyDiff(page);
    return page;
  }
  return Rc8Load(file);
}

// The cache keeps the decoded pixels themselves through a kept page that
// shares them with the page handed out: a miss costs the decode alone, and a
// change to the caller's page gives that page a copy of its own first.
void CacheAddShared(TPage* page, const char* file) {
  // Tested before sharing, because ImgCacheAdd drops out when the cache is off and would leave the
  // extra page without an owner.
  if (g_budget == 0 || page == nullptr) return;
  if (TPage* kept = PageShare(page, 1)) ImgCacheAdd(kept, file);
}

TPage* LoadMiss(const char* file) {
  TPage* page = DecodeFile(file);
  if (page == nullptr) return nullptr;
  CacheAddShared(page, file);
  return page;
}

}  // namespace

void ImgSplitName(const char* file, char* base, char* extension) {
  const char* start;
  const char* dot;
  SplitFileName(file, &start, &dot);
  const char* end = dot ? dot : start + strlen(start);
  size_t n = static_cast<size_t>(end - start);
  if (n > kImgNameMax - 1) n = kImgNameMax - 1;
  memcpy(base, start, n);
  base[n] = '\0';
  CopyName(extension, dot ? dot : "", 256);
}

int ImgResolveName(const char* name, char* out) {
  // A cached image answers without asking whether its file exists.
  if (TImgCacheEntry* e = ImgCacheFind(name)) {
    char found[kImgNameMax + 256];
    strcpy(found, e->baseName);
    strcat(found, e->extension);
    CopyName(out, found, kImgNameMax);
    return 0;
  }
  // The name is copied out before anything is written to out, which lets both be the same buffer.
  char base[kImgNameMax], ext[256];
  ImgSplitName(name, base, ext);
  if (g_memo_valid && SjisStrICmp(base, g_memo_base) == 0) {
    memmove(out, g_memo_file, strlen(g_memo_file) + 1);
    return 0;
  }
  strcpy(g_memo_base, base);
  // Set ahead of the search, which uses g_memo_file as its work buffer; when no candidate exists
  // the flag is cleared again below.
  g_memo_valid = true;
  struct TCandidate {
    const char* format;
    int (*exists)(const char*);
  };
  static const TCandidate kCandidates[] = {
      {"%s.png", PngExists}, {"%s.bmp", BmpExists}, {"%s.jpg", ImgFileExists},
      {"%s.rct", ImgFileExists}, {"%s.rc8", ImgFileExists},
  };
  for (const TCandidate& c : kCandidates) {
    snprintf(g_memo_file, sizeof g_memo_file, c.format, base);
    if (c.exists(g_memo_file)) {
      strcpy(out, g_memo_file);
      return 0;
    }
  }
  g_memo_valid = false;
  strcpy(out, base);
  return -1;
}

void ImgForgetResolvedName() { g_memo_valid = false; }

void ImgForgetFiles() {
  ImgForgetResolvedName();
  BmpForget();
  PngForget();
  JpegForget();
  RctForgetHeader();
}

TPage* ImgLoad(const char* file) {
  ++g_lookups;
  if (TImgCacheEntry* e = ImgCacheTake(file)) {
    ++g_hits;
    // Shared while the entry is off the list, so the caller's page does not depend on the entry
    // surviving later evictions.
    TPage* page = PageShare(e->page, 0);
    ImgCacheInsert(e);
    return page;
  }
  return LoadMiss(file);
}

TPage* ImgLoadShared(const char* file) {
  ++g_lookups;
  if (TImgCacheEntry* e = ImgCacheTake(file)) {
    ++g_hits;
    // Re-inserting what was taken never goes over the budget, so the entry
    // and its page stay.
    ImgCacheInsert(e);
    return e->page;
  }
  return LoadMiss(file);
}

int ImgIsTrueColor(const char* file) {
  if (TImgCacheEntry* e = ImgCacheFind(file)) return e->page->is8Bit ? 0 : 1;
  if (HasExtension(file, ".png") || HasExtension(file, ".bmp") || HasExtension(file, ".jpg")) {
    // The depth of these formats is known only after decoding, so the result goes into the cache
    // for the load that is likely to follow. A failed decode answers 0, the same as an 8-bit
    // image.
    TPage* page = DecodeFile(file);
    if (page == nullptr) return 0;
    CacheAddShared(page, file);
    const int true_colour = page->is8Bit ? 0 : 1;
    PageFree(page, 0);
    return true_colour;
  }
  return HasExtension(file, ".rct");
}

int ImgWidth(const char* file) {
  if (TImgCacheEntry* e = ImgCacheFind(file)) return e->page->width;
  if (HasExtension(file, ".png")) return PngWidth(file);
  if (HasExtension(file, ".bmp")) return BmpWidth(file);
  if (HasExtension(file, ".jpg")) return JpegWidth(file);
  return RctHeaderWidth(file);
}

int ImgHeight(const char* file) {
  if (TImgCacheEntry* e = ImgCacheFind(file)) return e->page->height;
  if (HasExtension(file, ".png")) return PngHeight(file);
  if (HasExtension(file, ".bmp")) return BmpHeight(file);
  if (HasExtension(file, ".jpg")) return JpegHeight(file);
  return RctHeaderHeight(file);
}

void ImgApplyDiff(TPage* page) {
  char name[kImgNameMax];
  // Copied first, because loading the base may run RctLoad again and replace the name it reports.
  CopyName(name, RctDiffBaseName(), kImgNameMax);
  if (name[0] == '\0' || page == nullptr || page->bitsPerPixel != 32) return;
  if (ImgFileExists(name) == 0) {
    MsgBoxErrorRetry("差分元画像[%s]が存在しません", name);
    return;
  }
  // An image naming itself gets eight nested loads; the ninth call stops here and leaves its page
  // uncompleted.
  if (g_diff_depth >= kMaxDiffDepth) return;
  ++g_diff_depth;
  TPage* base = ImgLoadShared(name);
  --g_diff_depth;
  if (base == nullptr) return;
  if (base->bitsPerPixel == 32) {
    // Only the area both pages cover is filled: an 800 x 600 page over a 640 x 480 base is
    // completed for 640 x 480 pixels.
    const int w = page->width < base->width ? page->width : base->width;
    const int h = page->height < base->height ? page->height : base->height;
    for (int y = 0; y < h; ++y) {
      uint8_t* d = PageRow(page, y);
      const uint8_t* s = PageRow(base, y);
      for (int x = 0; x < w; ++x, d += 4, s += 4) {
        // Bytes 0, 0, 255 mark a pixel to take from the base, whatever the fourth byte holds; all
        // four are then replaced. A pixel of 0, 0, 254 stays.
        if (d[0] == 0 && d[1] == 0 && d[2] == 255) memcpy(d, s, 4);
      }
    }
  }
  PageFree(base, 0);
}

// With the cache on, the page belongs to the cache from here: it is freed if no entry can be
// allocated, and may already be gone on return if it exceeds the budget.
void ImgCacheAdd(TPage* page, const char* file) {
  if (g_budget == 0 || page == nullptr) return;
  TImgCacheEntry* e = static_cast<TImgCacheEntry*>(MemAlloc(sizeof(TImgCacheEntry)));
  if (e == nullptr) {
    PageFree(page, 1);
    return;
  }
  memset(e, 0, sizeof *e);
  ImgSplitName(file, e->baseName, e->extension);
  e->chargedBytes = ChargeOf(page);
  e->page = page;
  ImgCacheInsert(e);
}

void ImgCacheInsert(TImgCacheEntry* e) {
  if (g_budget == 0) return;
  g_used += e->chargedBytes;
  e->newer = nullptr;
  e->older = g_head;
  if (g_head) g_head->newer = e;
  else g_tail = e;
  g_head = e;
  ++g_count;
  // An entry larger than the whole budget evicts every older one, then itself.
  EvictOverBudget();
}

// The extension plays no part, so sky.png and sky.bmp find the same entry. Searching from the head
// makes the newest of several equal names answer. The order of use is not changed.
TImgCacheEntry* ImgCacheFind(const char* file) {
  char base[kImgNameMax], ext[256];
  ImgSplitName(file, base, ext);
  for (TImgCacheEntry* e = g_head; e != nullptr; e = e->older) {
    if (SjisStrICmp(e->baseName, base) == 0) return e;
  }
  return nullptr;
}

// Takes the entry's charge off the total, which ImgCacheInsert adds back; until then the caller
// holds the entry and its page.
TImgCacheEntry* ImgCacheTake(const char* file) {
  TImgCacheEntry* e = ImgCacheFind(file);
  if (e == nullptr) return nullptr;
  g_used -= e->chargedBytes;
  Unlink(e);
  return e;
}

void ImgCacheClear() {
  while (g_head != nullptr) {
    TImgCacheEntry* e = g_head;
    // Moves g_head on to the next older entry, which is what ends the loop.
    Unlink(e);
    FreeEntry(e);
  }
  g_used = 0;
  ImgForgetResolvedName();
}

// Lowering the budget evicts at once, so the cache never holds more than it.
void ImgCacheSetBudget(int64_t bytes) {
  g_budget = bytes < 0 ? 0 : bytes;
  if (g_budget == 0) {
    ImgCacheClear();
  } else {
    EvictOverBudget();
  }
}

int64_t ImgCacheBudget() { return g_budget; }

int64_t ImgCacheBudgetFor(int64_t available) {
  constexpr int64_t kMiB = 1024 * 1024;
  // 20 MiB available gives 16, 200 MiB gives 100, and 1,024 MiB gives 256. At exactly 32 MiB the
  // half is also 16, so there is no jump.
  if (available < 32 * kMiB) return 16 * kMiB;
  const int64_t half = available / 2;
  return half > 256 * kMiB ? 256 * kMiB : half;
}

// A whole percentage, rounded down: 2 hits in 3 lookups give 66. Loads of difference bases count
// too, and clearing the cache does not reset the counts.
int ImgCacheHitRate() { return g_lookups == 0 ? 0 : static_cast<int>(g_hits * 100 / g_lookups); }
int ImgCacheCount() { return g_count; }
int64_t ImgCacheUsedBytes() { return g_used; }
