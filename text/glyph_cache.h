// Glyph caches and font files. A glyph cache keeps the reduced 8-bit
// coverage (0 ink, 255 background) of every glyph drawn for one face and
// cell size, keyed by the character code, and is kept as a ".fcd" file in
// the save folder so that later runs (and games that ship such files in
// their packs) draw text without rendering it. One cache is current at a
// time; font_cache_select switches it. At start-up two caches named by
// start-up keys can be built from a list of common characters. load_font
// makes a font file available to this process.
//
// The file (little-endian), which is also the in-memory cache:
//   0       260      face, NUL-terminated Shift-JIS ("@" first: vertical)
//   260     4        int32 cell width = character width x 4
//   264     4        int32 cell height = size x 4
//   268     65,536   u8 width[code], output pixels (0: not cached)
//   65,804  262,144  int32 offset[code] in the data block (0: not cached)
//   327,948 4        u32 capacity of the data block in memory
//   327,952 4        u32 used bytes of the data block (starts at 4)
//   327,956 4        data pointer, written as 0
//   327,960 used     the data block
// A horizontal glyph is size rows of width bytes, a vertical one width rows
// of size bytes (size = cell height / 4). Window thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TTextState;

constexpr int kGlyphCacheFaceBytes = 260;
constexpr int kGlyphCacheCodes = 65536;
constexpr size_t kGlyphCacheHeaderBytes = 327960;
constexpr uint32_t kGlyphCacheGrowth = 0x80000;
constexpr int kFontFileNameMax = 259;  // load_font's name

struct TGlyphCache {
  char face[kGlyphCacheFaceBytes];  // empty: no cache
  int32_t cellWidth;
  int32_t cellHeight;
  uint8_t width[kGlyphCacheCodes];
  int32_t offset[kGlyphCacheCodes];
  uint32_t capacity;
  uint32_t used;
  std::vector<uint8_t> data;  // capacity bytes
};

// The file name of a cache: "fc_%s_%03dx%03d.fcd", or "fca_..." with the
// start-up key FONTCACHESMART set. Empty when the face would make the name a
// path ("\", "/", ":" or ".."): such a cache lives in memory only.
std::string GlyphCacheFileName(const char* face, int32_t cellWidth, int32_t cellHeight);

// An empty cache of that face and cell size: no glyphs, a data block of
// 0x80000 bytes, used 4.
void GlyphCacheClear(TGlyphCache* cache, const char* face, int32_t cellWidth, int32_t cellHeight);
// The 327,960 header bytes of a cache.
std::vector<uint8_t> GlyphCacheHeaderBytes(const TGlyphCache& cache);
// Reads a cache file's bytes for the face and cell size asked for. The file
// is checked before anything is taken from it: the header is whole, the
// face field has its NUL, face and cell sizes are those asked for, the used
// size lies within the file, and every glyph's offset and size lie within
// the used block. False (the cache then empty, with the face and sizes
// asked for) on any fault.
bool GlyphCacheParse(const uint8_t* bytes, size_t size, const char* face, int32_t cellWidth, int32_t cellHeight,
                     TGlyphCache* cache);

// Stores a glyph (horizontal: size rows of width bytes from source, rows
// `stride` apart; vertical: width rows of size bytes). The block grows by
// 0x80000 bytes until the glyph fits. A width of 0 or above 255 is not
// stored. Sets the dirty flag.
void GlyphCachePutInto(TGlyphCache* cache, uint32_t code, int32_t width, const uint8_t* source, int32_t stride,
                       bool vertical);
// Whether the cache holds the code (nonzero width and offset).
int GlyphCacheHoldsIn(const TGlyphCache& cache, uint32_t code);

// --- the current cache ---------------------------------------------------------

TGlyphCache& CurrentGlyphCache();
int GlyphCacheDirty();
// 1 when the current cache has the state's face and cell width x 4, size x
// 4, and the text is drawn at scale 4 (a cache is filled only at the scale
// it was made for).
int GlyphCacheMatches(const TTextState* state);
int GlyphCacheMatchesAt(const TTextState* state, int scale);
int GlyphCacheHolds(uint32_t code);
int32_t GlyphCacheWidth(uint32_t code);
void GlyphCachePut(uint32_t code, int32_t width, const uint8_t* source, int32_t stride);
void GlyphCachePutVertical(uint32_t code, int32_t width, const uint8_t* source, int32_t stride);
// Copies the stored glyph into a page at destination (rows `stride` apart).
void GlyphCacheGet(uint32_t code, uint8_t* destination, int32_t stride);
void GlyphCacheGetVertical(uint32_t code, uint8_t* destination, int32_t stride);

// Writes the current cache to the save folder when it is dirty, the packs
// do not hold a file of its name and LOADSAVEDISABLE is 0; then no cache is
// current.
void FlushGlyphCache();
// font_cache_select: makes the cache of the face ("@" + face in vertical
// writing, cut at 31 bytes) and cell size current, from the packs, else the
// save folder, else empty. The current face and sizes again: nothing. 0.
int FontCacheSelect(const char* face, int32_t size, int32_t width);

// The start-up builders of the caches named by FC_NAME, FC_HEIGHT, FC_WIDTH,
// FC_PROPORTIONAL (and the same keys ending in 2), written to the save
// folder unless a file of that name exists in the packs or there.
void BuildFontCache();
void BuildFontCache2();
// Both, as start-up runs them (only while LOADSAVEDISABLE is 0).
void BuildStartupFontCaches();
// The characters the builders render (two-byte Shift-JIS, in order).
const std::vector<uint16_t>& FontCacheCharacters();

// load_font: registers the font file (the name as given, else "font\" +
// name) for this process. Only files inside the game's folder are opened;
// a name that is absolute or climbs out with ".." is not found. A missing
// file is reported. 0.
int LoadFont(const char* file);
