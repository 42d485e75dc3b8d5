// Image loading by name and the decoded-image cache. Scripts name images
// without an extension; ImgResolveName finds the file, ImgLoad decodes it
// through the reader of its format and keeps it in a least-recently-used
// cache bounded by a byte budget. The cache and the pages it hands out share
// the decoded pixels (PageShare): neither a miss nor a hit copies them, and
// a page that is changed gets pixels of its own first. Window thread only.
#pragma once
#include <cstdint>

struct TPage;

constexpr int kImgNameMax = 260;

struct TImgCacheEntry {
  char baseName[kImgNameMax];  // file name without folder and extension; the key, case-free
  char extension[256];         // with its dot
  int32_t chargedBytes;        // stride x height + 632, plus 1,024 for an 8-bit page
  TPage* page;                 // a kept 8- or 32-bit page
  TImgCacheEntry* newer;       // toward the head (most recently used)
  TImgCacheEntry* older;       // toward the tail
};

// Finds the file behind an image name (any extension given is ignored):
// the cache first, then a one-name memo, then "%s.png", "%s.bmp", "%s.jpg",
// "%s.rct", "%s.rc8" in this order. 0 with the file name in `out` (260
// bytes, may be `name` itself); -1 with the base name in `out`.
int ImgResolveName(const char* name, char* out);
// Forgets the memo, so the next resolution asks the packs again. The packs
// call it when one is mounted or unmounted; ImgCacheClear does too.
void ImgForgetResolvedName();
// Forgets the memo and every reader's one-file cache: what a name stands for
// may have changed with the packs.
void ImgForgetFiles();

// A new page owned by the caller (8 or 32 bits, no alpha page), or null.
// With the cache on its pixels are shared with the cache's kept page until
// it is changed.
TPage* ImgLoad(const char* file);
// A page for reading only: on a cache hit the cache's kept page, else a fresh
// unkept one. Release it with PageFree(page, 0). A kept page lives only until
// the next insert into the cache (any load or add may evict it), so a caller
// that loads anything else while it reads the page takes ImgLoad instead.
TPage* ImgLoadShared(const char* file);
int ImgIsTrueColor(const char* file);
int ImgWidth(const char* file);
int ImgHeight(const char* file);
// Completes a difference image that RctLoad just produced from its base.
void ImgApplyDiff(TPage* page);

void ImgCacheAdd(TPage* page, const char* file);
void ImgCacheInsert(TImgCacheEntry* entry);
TImgCacheEntry* ImgCacheFind(const char* file);
TImgCacheEntry* ImgCacheTake(const char* file);
void ImgCacheClear();
void ImgCacheSetBudget(int64_t bytes);
// Half of `available` bytes, 16 MiB when less than 32 MiB are available, and
// at most 256 MiB.
int64_t ImgCacheBudgetFor(int64_t available);
int64_t ImgCacheBudget();
int ImgCacheHitRate();
int ImgCacheCount();
int64_t ImgCacheUsedBytes();

// The base name (no drive, folder or extension) and the extension with its
// dot ("" when none) of a file name; both buffers 260 bytes.
void ImgSplitName(const char* file, char* base, char* extension);
