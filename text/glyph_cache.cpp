/*
 * Keeps one current cache of reduced glyph bitmaps for a face and cell size: per-code widths and
 * offsets into a single growing data block. FontCacheSelect flushes the cache in use, then loads a
 * matching file from the pack or the save folder, or starts an empty one. Puts append glyphs and
 * set the dirty flag, gets copy them out, and FlushGlyphCache writes a dirty cache back. The
 * start-up builders render the common characters into a separate cache and save it without
 * touching the current one. LoadFont stands apart: it finds a font file inside the game's folder
 * and registers it.
 */
#include "text/glyph_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/env.h"
#include "files/pack.h"
#include "files/save_folder.h"
#include "files/sjis.h"
#include "platform/paths.h"
#include "text/glyph_render.h"
#include "text/text_state.h"
#include "vm/script_error.h"

namespace {

// The header is a file format of 327,960 bytes: 65,536 one-byte widths from 268, as many four-byte
// offsets from 65,804, then three words. The asserts stop the build when a table size and these
// offsets no longer agree.
constexpr size_t kFaceOffset = 0;
constexpr size_t kCellWidthOffset = 260;
constexpr size_t kCellHeightOffset = 264;
constexpr size_t kWidthOffset = 268;
constexpr size_t kOffsetOffset = 65804;
constexpr size_t kCapacityOffset = 327948;
constexpr size_t kUsedOffset = 327952;
constexpr size_t kPointerOffset = 327956;
static_assert(kOffsetOffset == kWidthOffset + kGlyphCacheCodes);
static_assert(kCapacityOffset == kOffsetOffset + 4 * kGlyphCacheCodes);
static_assert(kGlyphCacheHeaderBytes == kPointerOffset + 4);

// The data block never holds more than offsets can address.
constexpr uint64_t kDataMax = INT32_MAX;

// The top byte is widened to unsigned first, because shifting a value of 128 or more by 24 would
// reach the sign bit of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void PutLe32At(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Made on first use and kept on the heap, as the tables alone take over 300 KB. An empty face
// means that no cache is selected; puts and matches then do nothing.
std::unique_ptr<TGlyphCache>& Current() {
  static std::unique_ptr<TGlyphCache> cache = [] {
    auto c = std::make_unique<TGlyphCache>();
    memset(c->face, 0, sizeof c->face);
    c->cellWidth = c->cellHeight = 0;
    memset(c->width, 0, sizeof c->width);
    memset(c->offset, 0, sizeof c->offset);
    c->capacity = c->used = 0;
    return c;
  }();
  return cache;
}
int g_dirty = 0;

// Cell sizes are kept at four times the stored glyph's: a cell height of 96 gives 24 rows.
int32_t GlyphRows(const TGlyphCache& c) { return c.cellHeight / 4; }

// The save-folder name of a cache file.
std::string SavedName(const std::string& name) { return "savedata\\" + name; }

bool ReadFile(FILE* f, long size, std::vector<uint8_t>* out) {
  if (size < 0) return false;
  out->resize(static_cast<size_t>(size));
  // An empty read succeeds without calling fread, since an empty vector may have no storage to
  // point at.
  return size == 0 || fread(out->data(), 1, out->size(), f) == out->size();
}

// The header, then the used bytes it names, from a stream of `size` bytes;
// reads no more than the file holds.
bool ReadCacheStream(FILE* f, long size, std::vector<uint8_t>* bytes) {
  // This check also keeps the subtraction below from wrapping round.
  if (size < static_cast<long>(kGlyphCacheHeaderBytes)) return false;
  std::vector<uint8_t> head;
  if (!ReadFile(f, static_cast<long>(kGlyphCacheHeaderBytes), &head)) return false;
  const uint64_t used = Le32(head.data() + kUsedOffset);
  // The count comes from the file, so it is held against the bytes that really follow the header
  // before a vector is sized by it.
  if (used > static_cast<uint64_t>(size) - kGlyphCacheHeaderBytes) return false;
  std::vector<uint8_t> data;
  if (!ReadFile(f, static_cast<long>(used), &data)) return false;
  *bytes = std::move(head);
  // Header and data end up in one run, the form GlyphCacheParse takes.
  bytes->insert(bytes->end(), data.begin(), data.end());
  return true;
}

bool ReadSavedFile(const std::string& name, std::vector<uint8_t>* bytes) {
  const std::string os = SaveFolderOsPath(SavedName(name).c_str());
  if (os.empty()) return false;
  FILE* f = fopen(os.c_str(), "rb");
  if (!f) return false;
  struct stat st;
  // The size is taken from the open handle, so it belongs to the file being read. It must fit a
  // long before the cast.
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= LONG_MAX &&
            ReadCacheStream(f, static_cast<long>(st.st_size), bytes);
  fclose(f);
  return ok;
}

bool ReadPackFile(const std::string& name, std::vector<uint8_t>* bytes) {
  long size = -1;
  FILE* f = OpenPackFileSized(name.c_str(), &size);
  if (!f) return false;
  bool ok = ReadCacheStream(f, size, bytes);
  fclose(f);
  return ok;
}

bool SavedFileExists(const std::string& name) {
  const std::string os = SaveFolderOsPath(SavedName(name).c_str());
  struct stat st;
  return !os.empty() && stat(os.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Header, then the used bytes, into the save folder. The file appears under
// its name only when it was written whole, so a failed write never leaves a
// truncated cache behind.
bool WriteSavedFile(const TGlyphCache& c, const std::string& name) {
  MakeFolderPath(PrefixSaveFolder("savedata"));
  const std::string os = SaveFolderOsPath(SavedName(name).c_str());
  if (os.empty()) return false;
  const std::string tmp = os + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const std::vector<uint8_t> head = GlyphCacheHeaderBytes(c);
  bool ok = fwrite(head.data(), 1, head.size(), f) == head.size();
  if (ok && c.used > 0) ok = fwrite(c.data.data(), 1, c.used, f) == c.used;
  // Buffered bytes may fail to reach the disk only at the close, so its result counts too. It
  // stands first in the condition so that the file is closed even after a failed write.
  ok = fclose(f) == 0 && ok;
  if (ok) ok = rename(tmp.c_str(), os.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

}  // namespace

std::string GlyphCacheFileName(const char* face, int32_t cellWidth, int32_t cellHeight) {
  // The face becomes part of a file name, so anything that could lead to another folder answers an
  // empty name, which callers take as "no file". The search goes by characters because the second
  // byte of a Shift-JIS character can equal a backslash.
  if (!face || SjisStrChr(face, '\\') || SjisStrChr(face, '/') || SjisStrChr(face, ':') || SjisStrStr(face, ".."))
    return std::string();
  char name[kGlyphCacheFaceBytes + 64];
  // Width comes before height: face X with a 48 by 96 cell gives fc_X_048x096.fcd. The smart
  // setting has its own prefix, so caches made under the two settings are never mixed up.
  snprintf(name, sizeof name, GetEnvFontCacheSmart() != 0 ? "fca_%s_%03dx%03d.fcd" : "fc_%s_%03dx%03d.fcd", face,
           cellWidth, cellHeight);
  return name;
}

// Empties the cache under a new face and cell. The dirty flag is left alone, so a fresh current
// cache that receives no glyph is not written at the flush.
void GlyphCacheClear(TGlyphCache* cache, const char* face, int32_t cellWidth, int32_t cellHeight) {
  memset(cache->face, 0, sizeof cache->face);
  SjisCopyCut(cache->face, sizeof cache->face, face);
  cache->cellWidth = cellWidth;
  cache->cellHeight = cellHeight;
  memset(cache->width, 0, sizeof cache->width);
  memset(cache->offset, 0, sizeof cache->offset);
  cache->data.assign(kGlyphCacheGrowth, 0);
  cache->capacity = kGlyphCacheGrowth;
  cache->used = 4;  // no glyph has offset 0
}

std::vector<uint8_t> GlyphCacheHeaderBytes(const TGlyphCache& c) {
  std::vector<uint8_t> out(kGlyphCacheHeaderBytes, 0);
  memcpy(out.data() + kFaceOffset, c.face, sizeof c.face);
  PutLe32At(out.data() + kCellWidthOffset, static_cast<uint32_t>(c.cellWidth));
  PutLe32At(out.data() + kCellHeightOffset, static_cast<uint32_t>(c.cellHeight));
  memcpy(out.data() + kWidthOffset, c.width, sizeof c.width);
  for (int code = 0; code < kGlyphCacheCodes; ++code)
    PutLe32At(out.data() + kOffsetOffset + 4 * static_cast<size_t>(code), static_cast<uint32_t>(c.offset[code]));
  PutLe32At(out.data() + kCapacityOffset, c.capacity);
  PutLe32At(out.data() + kUsedOffset, c.used);
  // The last word is written as 0, and GlyphCacheParse does not read it.
  PutLe32At(out.data() + kPointerOffset, 0);
  return out;
}

// Fills the cache from file bytes only when all of them agree with what was asked for. After a
// false answer the tables may hold the entries checked so far, so a caller that goes on using the
// cache must clear it again, as FontCacheSelect does.
bool GlyphCacheParse(const uint8_t* bytes, size_t size, const char* face, int32_t cellWidth, int32_t cellHeight,
                     TGlyphCache* cache) {
  GlyphCacheClear(cache, face, cellWidth, cellHeight);
  if (!bytes || size < kGlyphCacheHeaderBytes) return false;
  const uint8_t* h = bytes;
  // The name must end inside its field, or the strcmp below would run on into the rest of the
  // header.
  if (!memchr(h + kFaceOffset, 0, kGlyphCacheFaceBytes)) return false;
  // The file must be the cache asked for; its header never renames the cache.
  if (strcmp(reinterpret_cast<const char*>(h + kFaceOffset), cache->face) != 0) return false;
  if (static_cast<int32_t>(Le32(h + kCellWidthOffset)) != cellWidth ||
      static_cast<int32_t>(Le32(h + kCellHeightOffset)) != cellHeight)
    return false;
  const uint64_t used = Le32(h + kUsedOffset);
  // The count includes the 4 reserved bytes, must be covered by the bytes given, and must leave
  // room for one growth step within what an offset can address.
  if (used < 4 || used > size - kGlyphCacheHeaderBytes || used + kGlyphCacheGrowth > kDataMax) return false;
  const int64_t rows = cellHeight / 4;
  if (rows <= 0) return false;
  for (int code = 0; code < kGlyphCacheCodes; ++code) {
    const uint32_t w = h[kWidthOffset + code];
    const int64_t off = static_cast<int32_t>(Le32(h + kOffsetOffset + 4 * static_cast<size_t>(code)));
    if (w == 0 && off == 0) continue;
    // Width and offset must be both zero or both set; one bad entry refuses the whole file. With
    // 24 rows, width 10 and offset 4, the glyph ends at 244, so the used count must be at least
    // 244.
    if (w == 0 || off < 4 || off + rows * w > static_cast<int64_t>(used)) return false;
    cache->width[code] = static_cast<uint8_t>(w);
    cache->offset[code] = static_cast<int32_t>(off);
  }
  cache->used = static_cast<uint32_t>(used);
  // The capacity is worked out anew, one growth step past the used bytes; the file's own capacity
  // word is not consulted.
  cache->capacity = static_cast<uint32_t>(used + kGlyphCacheGrowth);
  cache->data.assign(cache->capacity, 0);
  memcpy(cache->data.data(), bytes + kGlyphCacheHeaderBytes, used);
  return true;
}

void GlyphCachePutInto(TGlyphCache* c, uint32_t code, int32_t width, const uint8_t* source, int32_t stride,
                       bool vertical) {
  // A width is stored in one byte and 0 stands for "no glyph", which leaves 1 to 255.
  if (!c->face[0] || code >= static_cast<uint32_t>(kGlyphCacheCodes) || width <= 0 || width > 255 || !source) return;
  const int64_t rows = GlyphRows(*c);
  if (rows <= 0) return;
  const uint64_t bytes = static_cast<uint64_t>(rows) * width;
  if (c->used + bytes > kDataMax) return;
  // Grow in the block's steps until the glyph fits.
  uint64_t capacity = c->capacity;
  while (capacity <= static_cast<uint64_t>(c->cellHeight) * width + 16 + c->used) capacity += kGlyphCacheGrowth;
  // The loop asks for cell height times width plus 16 spare bytes, about four times what is
  // copied: 976 for a cell height of 96 and width 10, where the glyph takes 240. Nothing in the
  // cache has changed yet, so giving up here leaves it as it was.
  if (capacity > kDataMax + kGlyphCacheGrowth) return;
  if (capacity != c->capacity) {
    c->data.resize(capacity, 0);
    c->capacity = static_cast<uint32_t>(capacity);
  }
  // The glyph is appended even when the code is already held: the tables then point at the new
  // copy, and the earlier bytes stay in the block.
  c->width[code] = static_cast<uint8_t>(width);
  c->offset[code] = static_cast<int32_t>(c->used);
  // Taken after the resize, which may have moved the block.
  uint8_t* out = c->data.data() + c->used;
  // Horizontal: size rows of width bytes; vertical: width rows of size bytes.
  const int64_t lines = vertical ? width : rows;
  const int64_t run = vertical ? rows : width;
  // The stride applies to the source alone; in the cache the lines lie without gaps.
  for (int64_t r = 0; r < lines; ++r) memcpy(out + r * run, source + r * stride, static_cast<size_t>(run));
  c->used += static_cast<uint32_t>(bytes);
  // A cache being built by BuildFrom must not mark the current one as changed.
  if (c == Current().get()) g_dirty = 1;
}

int GlyphCacheHoldsIn(const TGlyphCache& c, uint32_t code) {
  return code < static_cast<uint32_t>(kGlyphCacheCodes) && c.width[code] != 0 && c.offset[code] != 0 ? 1 : 0;
}

// --- the current cache -----------------------------------------------------------------

TGlyphCache& CurrentGlyphCache() { return *Current(); }
int GlyphCacheDirty() { return g_dirty; }

int GlyphCacheMatchesAt(const TTextState* state, int scale) {
  const TGlyphCache& c = *Current();
  // Cells are four times the state's size and width, so a match is possible only at text scale 4.
  // A state of width 12 and size 24 fits a 48 by 96 cell.
  if (!state || !c.face[0] || scale != 4) return 0;
  return strcmp(c.face, state->face) == 0 && int64_t{state->width} * 4 == c.cellWidth &&
                 int64_t{state->size} * 4 == c.cellHeight
             ? 1
             : 0;
}

int GlyphCacheMatches(const TTextState* state) { return GlyphCacheMatchesAt(state, TextScale()); }
int GlyphCacheHolds(uint32_t code) { return GlyphCacheHoldsIn(*Current(), code); }
int32_t GlyphCacheWidth(uint32_t code) { return GlyphCacheHolds(code) ? Current()->width[code] : 0; }

void GlyphCachePut(uint32_t code, int32_t width, const uint8_t* source, int32_t stride) {
  GlyphCachePutInto(Current().get(), code, width, source, stride, false);
}
void GlyphCachePutVertical(uint32_t code, int32_t width, const uint8_t* source, int32_t stride) {
  GlyphCachePutInto(Current().get(), code, width, source, stride, true);
}

namespace {
// The reverse of GlyphCachePutInto. The cache does not record a glyph's direction, so it must be
// fetched the way it was put: width 10 with 24 rows is 10 lines of 24 bytes when vertical, 24
// lines of 10 otherwise. A code that is not held leaves the destination untouched.
void GetGlyph(uint32_t code, uint8_t* destination, int32_t stride, bool vertical) {
  const TGlyphCache& c = *Current();
  if (!GlyphCacheHolds(code) || !destination) return;
  const int64_t rows = GlyphRows(c);
  const int64_t w = c.width[code];
  const int64_t lines = vertical ? w : rows;
  const int64_t run = vertical ? rows : w;
  const uint8_t* in = c.data.data() + c.offset[code];
  for (int64_t r = 0; r < lines; ++r) memcpy(destination + r * stride, in + r * run, static_cast<size_t>(run));
}
}  // namespace

void GlyphCacheGet(uint32_t code, uint8_t* destination, int32_t stride) { GetGlyph(code, destination, stride, false); }
void GlyphCacheGetVertical(uint32_t code, uint8_t* destination, int32_t stride) {
  GetGlyph(code, destination, stride, true);
}

void FlushGlyphCache() {
  TGlyphCache& c = *Current();
  if (!c.face[0]) return;
  const std::string name = GlyphCacheFileName(c.face, c.cellWidth, c.cellHeight);
  // A cache whose file is in the pack is not saved, since FontCacheSelect reads the pack first.
  // The write's result is not looked at: the glyphs are dropped either way.
  if (!GetEnvLoadSaveDisable() && !name.empty() && !PackFileExists(name.c_str()) && g_dirty) WriteSavedFile(c, name);
  c.data.clear();
  c.data.shrink_to_fit();
  c.capacity = c.used = 0;
  // Without a face, a second flush returns at once and puts are ignored until the next selection.
  memset(c.face, 0, sizeof c.face);
  g_dirty = 0;
}

int FontCacheSelect(const char* face, int32_t size, int32_t width) {
  char name[kTextFaceSize];
  // On Windows a leading "@" names the vertical form of a font. As part of the face it also gives
  // vertical text cache files of its own.
  const std::string full = (GetEnvTategaki() != 0 ? std::string("@") : std::string()) + (face ? face : "");
  SjisCopyCut(name, sizeof name, full.c_str());
  TGlyphCache& c = *Current();
  // Cells beyond what a page side may be could never be drawn.
  if (size < 0 || width < 0 || size > kPageMaxSide || width > kPageMaxSide) {
    FlushGlyphCache();
    return 0;
  }
  const int32_t cellWidth = width * 4, cellHeight = size * 4;
  // Selecting the same face and cell again keeps the cache, with any glyphs not yet saved.
  if (c.face[0] && strcmp(c.face, name) == 0 && c.cellWidth == cellWidth && c.cellHeight == cellHeight) return 0;
  // The flush must come before the parse, which overwrites the cache in place.
  FlushGlyphCache();
  const std::string file = GlyphCacheFileName(name, cellWidth, cellHeight);
  std::vector<uint8_t> bytes;
  // The save folder is tried only when the pack file cannot be read. A pack file that reads but
  // does not parse leads to an empty cache, not to the saved one.
  bool read = !file.empty() && (ReadPackFile(file, &bytes) || ReadSavedFile(file, &bytes));
  if (!read || !GlyphCacheParse(bytes.data(), bytes.size(), name, cellWidth, cellHeight, &c))
    GlyphCacheClear(&c, name, cellWidth, cellHeight);
  return 0;
}

// --- the start-up builders ---------------------------------------------------------------

namespace {

// Renders the common characters at four times their size, reduces each and saves the result. Work
// is done only when neither the pack nor the save folder has the file, so it is not repeated at
// later starts.
void BuildFrom(const char* face_key, int32_t size, int32_t width, int32_t proportional) {
  // The page below is four times the size on one side and about sixteen times the width on the
  // other, hence the two divisors.
  if (!face_key || !*face_key || size <= 0 || width <= 0 || size > kPageMaxSide / 4 || width > kPageMaxSide / 16)
    return;
  const int vertical = GetEnvTategaki() != 0;
  char face[kTextFaceSize];
  SjisCopyCut(face, sizeof face, ((vertical ? std::string("@") : std::string()) + face_key).c_str());
  const int32_t cellWidth = width * 4, cellHeight = size * 4;
  const std::string name = GlyphCacheFileName(face, cellWidth, cellHeight);
  if (name.empty() || PackFileExists(name.c_str()) || SavedFileExists(name)) return;

  auto cache = std::make_unique<TGlyphCache>();
  GlyphCacheClear(cache.get(), face, cellWidth, cellHeight);
  const int32_t lfHeight = size * 4;
  // An odd size widens the font by 2 while the cell keeps its width: size 25 and width 12 give a
  // font width of 50 and a cell width of 48.
  const int32_t lfWidth = width * 4 + ((size & 1) ? 2 : 0);
  TGlyphFont font;
  const LOGFONTA lf = GlyphLogFont(face, lfHeight, lfWidth, vertical, proportional);
  if (vertical) {
    // The page is long in the direction of the text, so the vertical case swaps its two sides.
    MakeGlyphFont(&font, lf, lfHeight, 4 * lfWidth);
  } else {
    MakeGlyphFont(&font, lf, 4 * lfWidth, lfHeight);
  }
  TPage* render = GlyphFontPage(font);
  const bool strokes = IsThickenedFace(face) && GetEnvFontCacheSmart() == 0;
  std::vector<uint8_t> glyph;
  if (render) {
    for (uint16_t ch : FontCacheCharacters()) {
      const char bytes[3] = {static_cast<char>(ch >> 8), static_cast<char>(ch & 0xFF), 0};
      SIZE extent = {0, 0};
      GetTextExtentPoint32A(font.dc, bytes, 2, &extent);
      // Rounded up so that a partly covered last column is kept: an extent of 97 gives 25.
      const int32_t w = (extent.cx + 3) / 4;
      if (w <= 0 || w > 255) continue;
      // The page is shared by all characters, so the previous one has to be wiped first.
      memset(render->pixels, 255, static_cast<size_t>(render->stride) * render->height);
      glyph.assign(static_cast<size_t>(w) * size, 255);
      // The cache's code has the lead byte in its low half: 0x82A0 is stored under 0xA082.
      const uint32_t code = static_cast<uint32_t>(ch >> 8) | static_cast<uint32_t>(ch & 0xFF) << 8;
      if (vertical) {
        // The turned twin: the cell's top faces right, the text runs down.
        DrawGlyphStrokes(font, render->width, render->height / 2 + 1, bytes, 2, strokes);
        // The 4 * w page rows around the middle are taken, and each four of them become one line
        // of size bytes. With a page height of 192 and w 24, they are rows 48 to 143.
        const int32_t top = render->height / 2 - 2 * w;
        for (int32_t j = 0; j < w; ++j) Reduce4x4Row(render, 0, top + 4 * j, size, &glyph[static_cast<size_t>(j) * size]);
        GlyphCachePutInto(cache.get(), code, w, glyph.data(), size, true);
      } else {
        DrawGlyphStrokes(font, render->width / 2 + 1, 1, bytes, 2, strokes);
        // The same cut, made across the page: with a page width of 200 and w 25, columns 50 to 149
        // are reduced.
        const int32_t left = render->width / 2 - 2 * w;
        for (int32_t j = 0; j < size; ++j) Reduce4x4Row(render, left, 4 * j, w, &glyph[static_cast<size_t>(j) * w]);
        GlyphCachePutInto(cache.get(), code, w, glyph.data(), w, false);
      }
    }
    // Without a page no file is written, so the next start tries again.
    WriteSavedFile(*cache, name);
  }
  ReleaseGlyphFont(&font);
}

}  // namespace

void BuildFontCache() {
  BuildFrom(GetEnvFcName(), GetEnvFcHeight(), GetEnvFcWidth(), GetEnvFcProportional());
}

void BuildFontCache2() {
  BuildFrom(GetEnvFcName2(), GetEnvFcHeight2(), GetEnvFcWidth2(), GetEnvFcProportional2());
}

void BuildStartupFontCaches() {
  // The builders' only result is a file in the save folder, so they have nothing to do when saving
  // is disabled.
  if (GetEnvLoadSaveDisable()) return;
  BuildFontCache();
  BuildFontCache2();
}

// --- font files ---------------------------------------------------------------------------

namespace {

// The OS path of a game file named relative to the game's folder, or "" when
// the name is absolute, names a drive, climbs out with "..", or resolves
// (through links) to a place outside that folder.
std::string GameFilePath(const std::string& name) {
  if (name.empty() || name[0] == '\\' || name[0] == '/' || SjisStrChr(name.c_str(), ':')) return std::string();
  // Components are separated by "\" or "/" (found by characters).
  const char* p = name.c_str();
  while (*p) {
    const char* end = p;
    while (*end && *end != '\\' && *end != '/') end = SjisNextChar(end);
    // Only a component that is exactly ".." is refused; a name such as "a..b" passes.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return std::string();
    p = *end ? end + 1 : end;
  }
  std::string os;
  if (!SjisToOsPath(name, &os)) return std::string();
  const std::string base = GetSaveFolderCurrent();
  const std::string path = ResolveCaseFree(os, base);
  char real_base[PATH_MAX], real_path[PATH_MAX];
  // Both paths are resolved so that links count by where they lead. realpath fails for a file that
  // does not exist, so a missing file answers "" as well.
  if (!realpath(base.c_str(), real_base) || !realpath(path.c_str(), real_path)) return std::string();
  const std::string rb = real_base, rp = real_path;
  // The character after the shared prefix must be a separator: with the base /g/game, the path
  // /g/game2/a begins alike but lies outside.
  if (rp.size() <= rb.size() || rp.compare(0, rb.size(), rb) != 0 || (rb != "/" && rp[rb.size()] != '/'))
    return std::string();
  return rp;
}

bool OpensForReading(const std::string& os) {
  if (os.empty()) return false;
  struct stat st;
  // Opening alone would not do as a test, because fopen can succeed on a folder.
  if (stat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FILE* f = fopen(os.c_str(), "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

}  // namespace

int LoadFont(const char* file) {
  char name[kFontFileNameMax + 1];
  SjisCopyCut(name, sizeof name, file);
  std::string os = GameFilePath(name);
  // The second try, in the font folder, goes through the same path checks as the first.
  if (!OpensForReading(os)) os = GameFilePath(std::string("font\\") + name);
  if (!OpensForReading(os)) {
    // A missing file is reported to the script log, but the answer is 0 in either case.
    ScriptError("load_font: ファイル[%s]が存在しません", name);
    return 0;
  }
  AddFontResourceA(os.c_str());
  return 0;
}
