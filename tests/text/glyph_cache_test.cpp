// Glyph caches: the ".fcd" file laid out byte by byte, written and read
// back, cache hits drawing what misses draw, damaged files giving an empty
// cache, and the start-up builders; load_font's file lookup.
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <tuple>

#include "files/sjis.h"
#include "platform/codec.h"
#include "tests/text/text_fixture.h"
#include "text/glyph_render.h"
#include "tools/lib/host.h"
#include "tools/lib/le_bytes.h"
#include "vm/run_control.h"

namespace {

constexpr uint32_t kCodeA = 0xA082;  // "あ" as a little-endian code

std::string ReadBytes(const std::string& path) {
  std::string out;
  ReadHostFile(path.c_str(), &out);
  return out;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(WriteHostFile(path.c_str(), std::string(bytes.begin(), bytes.end()))) << path;
}

uint32_t Le32At(const std::string& b, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A cache file laid out by hand: face, cells 40 x 80, glyphs (code, width,
// offset), capacity, used and a data block of `data` bytes.
struct TFcd {
  std::string face = kBoxFontFace;
  int32_t cellWidth = 40, cellHeight = 80;
  std::vector<std::tuple<uint32_t, uint8_t, uint32_t>> glyphs = {{kCodeA, 20, 4}};
  uint32_t capacity = 0x80000, used = 404;
  size_t data = 404;
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b(260, 0);
    memcpy(b.data(), face.data(), std::min<size_t>(face.size(), 260));
    PutLe32(&b, static_cast<uint32_t>(cellWidth));
    PutLe32(&b, static_cast<uint32_t>(cellHeight));
    std::vector<uint8_t> widths(65536, 0);
    std::vector<uint32_t> offsets(65536, 0);
    for (auto [code, w, off] : glyphs) {
      widths[code] = w;
      offsets[code] = off;
    }
    b.insert(b.end(), widths.begin(), widths.end());
    for (uint32_t off : offsets) PutLe32(&b, off);
    PutLe32(&b, capacity);
    PutLe32(&b, used);
    PutLe32(&b, 0);
    for (size_t i = 0; i < data; ++i) b.push_back(static_cast<uint8_t>(i * 7));
    return b;
  }
};

TTextState CachedBox(int size = 20, int width = 10) {
  TTextState s = BoxState(size, width);
  FontCacheSelect(s.face, size, width);
  s.glyphCacheFlag = GlyphCacheMatches(&s);
  return s;
}

TEST_F(TextTest, CacheNamesAndCells) {
  FontCacheSelect("ＭＳ ゴシック", 20, 10);
  EXPECT_STREQ(CurrentGlyphCache().face, "ＭＳ ゴシック");
  EXPECT_EQ(CurrentGlyphCache().cellWidth, 40);
  EXPECT_EQ(CurrentGlyphCache().cellHeight, 80);
  EXPECT_EQ(GlyphCacheFileName("ＭＳ ゴシック", 40, 80), "fc_ＭＳ ゴシック_040x080.fcd");
  EXPECT_EQ(GlyphCacheFileName("@A", 8, 1200), "fc_@A_008x1200.fcd");
  // Faces that would make the name a path have no file.
  for (const char* bad : {"a\\b", "a/b", "c:x", "..", "a..b"}) EXPECT_EQ(GlyphCacheFileName(bad, 40, 80), "") << bad;
  // A two-byte character whose trail byte is 0x5C is no separator.
  EXPECT_EQ(GlyphCacheFileName("表示", 40, 80), "fc_表示_040x080.fcd");
  Keys("FONTCACHESMART 1\n");
  EXPECT_EQ(GlyphCacheFileName("ＭＳ ゴシック", 40, 80), "fca_ＭＳ ゴシック_040x080.fcd");
  Keys("TATEGAKI 1\n");
  FontCacheSelect("ＭＳ ゴシック", 20, 10);
  EXPECT_STREQ(CurrentGlyphCache().face, "@ＭＳ ゴシック");
  // Faces are cut at 31 bytes, on a character boundary.
  FontCacheSelect("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰ", 20, 10);
  EXPECT_EQ(strlen(CurrentGlyphCache().face), 31u);  // "@" and 15 characters
}

// Drawn glyphs go to the cache, the file holds them at the stated offsets,
// and reading it back gives the same bytes.
TEST_F(TextTest, CacheFileRoundTrip) {
  TTextState s = CachedBox();
  ASSERT_EQ(s.glyphCacheFlag, 1);
  TPage* page = PageCreate32Clear(200, 40, 0);
  TPageRect r;
  DrawTextString(&s, page, "あいAう漢", &r, 1);
  ASSERT_EQ(GlyphCacheHolds(kCodeA), 1);
  ASSERT_EQ(GlyphCacheHolds('A'), 1);
  EXPECT_EQ(GlyphCacheDirty(), 1);
  const TGlyphCache& c = CurrentGlyphCache();
  EXPECT_EQ(c.offset[kCodeA], 4);  // the first glyph stored
  EXPECT_EQ(c.width[kCodeA], 20);
  EXPECT_EQ(c.width['A'], 9);
  const uint32_t used = c.used;
  EXPECT_EQ(used, 4u + 4 * 20 * 20 + 9 * 20);
  const std::vector<uint8_t> data(c.data.begin(), c.data.begin() + used);
  std::vector<uint8_t> widths(c.width, c.width + 65536);
  std::vector<int32_t> offsets(c.offset, c.offset + 65536);
  FlushGlyphCache();
  EXPECT_EQ(CurrentGlyphCache().face[0], 0);

  const std::string file = ReadBytes(Saved("fc_OvraniBox_040x080.fcd"));
  ASSERT_EQ(file.size(), 327960u + used);
  EXPECT_EQ(std::string(file.c_str()), "OvraniBox");
  EXPECT_EQ(Le32At(file, 260), 40u);
  EXPECT_EQ(Le32At(file, 264), 80u);
  EXPECT_EQ(static_cast<uint8_t>(file[268 + kCodeA]), 20);
  EXPECT_EQ(static_cast<uint8_t>(file[268 + 'A']), 9);
  EXPECT_EQ(Le32At(file, 65804 + 4 * kCodeA), 4u);
  EXPECT_EQ(Le32At(file, 327952), used);
  EXPECT_EQ(Le32At(file, 327956), 0u);  // the pointer slot
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 327960, file.end()), data);

  FontCacheSelect(kBoxFontFace, 20, 10);
  const TGlyphCache& back = CurrentGlyphCache();
  EXPECT_EQ(back.used, used);
  EXPECT_EQ(back.capacity, used + 0x80000);
  EXPECT_EQ(std::vector<uint8_t>(back.data.begin(), back.data.begin() + used), data);
  EXPECT_EQ(std::vector<uint8_t>(back.width, back.width + 65536), widths);
  EXPECT_EQ(std::vector<int32_t>(back.offset, back.offset + 65536), offsets);
  EXPECT_EQ(GlyphCacheDirty(), 0);
  // A glyph never drawn has neither width nor offset.
  EXPECT_EQ(back.width[0xF082], 0);
  EXPECT_EQ(back.offset[0xF082], 0);
}

void ExpectHitDrawsMiss(TTextState s, const char* text) {
  TPage* miss = PageCreate32Clear(400, 60, 0);
  TPage* hit = PageCreate32Clear(400, 60, 0);
  TPageRect r;
  s.cursorX = 3;
  s.cursorY = 5;
  s.edge = 0x01000000;
  TTextState uncached = s;
  uncached.glyphCacheFlag = 0;
  DrawTextString(&uncached, miss, text, &r, 1);
  DrawTextString(&s, hit, text, &r, 1);  // fills the cache
  for (const char* p = text; *p; p = SjisNextChar(p)) {
    int n;
    uint32_t code = static_cast<unsigned char>(p[0]);
    n = SjisNextChar(p) - p;
    if (n == 2) code |= static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8;
    ASSERT_EQ(GlyphCacheHolds(code), 1) << s.face;
  }
  EXPECT_EQ(PageBytes(hit), PageBytes(miss)) << s.face << " filling";
  TPage* again = PageCreate32Clear(400, 60, 0);
  DrawTextString(&s, again, text, &r, 1);  // every glyph from the cache
  EXPECT_EQ(PageBytes(again), PageBytes(miss)) << s.face << " hits";
}

TEST_F(TextTest, CacheHitDrawsWhatAMissDraws) {
  for (const char* face : {kBoxFontFace, "ＭＳ ゴシック", "ＭＳ 明朝"}) {
    TTextState s = BoxState(20, 10);
    SetTextStateFace(&s, face);
    FontCacheSelect(face, 20, 10);
    s.glyphCacheFlag = GlyphCacheMatches(&s);
    ASSERT_EQ(s.glyphCacheFlag, 1);
    ExpectHitDrawsMiss(s, "あ漢字、「A」g。");
    FlushGlyphCache();
  }
  // An odd size (the font is asked for 2 more width) and vertical writing.
  TTextState s = BoxState(21, 10);
  SetTextStateFace(&s, "ＭＳ ゴシック");
  FontCacheSelect(s.face, 21, 10);
  s.glyphCacheFlag = GlyphCacheMatches(&s);
  ExpectHitDrawsMiss(s, "あ漢字");
  FlushGlyphCache();
  Keys("TATEGAKI 1\n");
  SetTextStateFace(&s, "@ＭＳ ゴシック");
  FontCacheSelect("ＭＳ ゴシック", 21, 10);
  s.glyphCacheFlag = GlyphCacheMatches(&s);
  ASSERT_EQ(s.glyphCacheFlag, 1);
  ExpectHitDrawsMiss(s, "あ漢ー、");
}

// The start-up builder's glyphs are the renderer's: drawing from a built
// cache gives what drawing without one gives.
TEST_F(TextTest, BuiltCacheDrawsWhatTheRendererDraws) {
  struct Case {
    const char* keys;
    const char* face;
    int size;
  } cases[] = {
      {"FC_NAME ＭＳ ゴシック\nFC_HEIGHT 20\nFC_WIDTH 10\n", "ＭＳ ゴシック", 20},
      {"FC_NAME ＭＳ 明朝\nFC_HEIGHT 21\nFC_WIDTH 10\nFC_PROPORTIONAL 1\n", "ＭＳ 明朝", 21},
      {"TATEGAKI 1\nFC_NAME2 ＭＳ ゴシック\nFC_HEIGHT2 20\nFC_WIDTH2 10\n", "@ＭＳ ゴシック", 20},
  };
  for (const Case& c : cases) {
    Keys(c.keys);
    BuildStartupFontCaches();
    char name[64];
    snprintf(name, sizeof name, "fc_%s_%03dx%03d.fcd", c.face, 40, 4 * c.size);
    ASSERT_TRUE(Exists(Saved(SjisToUtf8(name)))) << name;
    TTextState s = BoxState(c.size, 10);
    SetTextStateFace(&s, c.face);
    s.heightMode = strstr(c.keys, "PROPORTIONAL") ? 1 : 0;
    FontCacheSelect(c.face[0] == '@' ? c.face + 1 : c.face, c.size, 10);
    s.glyphCacheFlag = GlyphCacheMatches(&s);
    ASSERT_EQ(s.glyphCacheFlag, 1) << c.face;
    const char* text = "「あ漢、ー」";
    for (const char* p = text; *p; p += 2)
      ASSERT_EQ(GlyphCacheHolds(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8), 1);
    TPage* cached = PageCreate32Clear(400, 60, 0);
    TPage* plain = PageCreate32Clear(400, 60, 0);
    TPageRect r;
    s.cursorX = 40;
    DrawTextString(&s, cached, text, &r, 1);
    EXPECT_EQ(GlyphCacheDirty(), 0) << "every glyph was a hit";
    s.glyphCacheFlag = 0;
    DrawTextString(&s, plain, text, &r, 1);
    EXPECT_EQ(PageBytes(cached), PageBytes(plain)) << c.face;
    FlushGlyphCache();
  }
}

TEST_F(TextTest, BuilderListAndSkips) {
  const std::vector<uint16_t>& list = FontCacheCharacters();
  EXPECT_EQ(list.size(), 2222u);
  const char* lead = "　、。・：？！゛々ー―～…“”（）｛｝「」『』＝＜＞％＆☆♪ｗぁあぃいぅうぇえぉお";
  size_t i = 0;
  for (const char* p = lead; *p; p += 2, ++i) {
    ASSERT_LT(i, list.size());
    EXPECT_EQ(list[i], static_cast<unsigned char>(p[0]) << 8 | static_cast<unsigned char>(p[1])) << i;
  }
  for (uint16_t ch : list) EXPECT_TRUE((ch >> 8) >= 0x81 && (ch & 0xFF) >= 0x40 && (ch & 0xFF) != 0x7F);
  // No size, no width or no face: nothing is built.
  Keys("FC_NAME ＭＳ ゴシック\nFC_HEIGHT 20\n");
  BuildStartupFontCaches();
  EXPECT_FALSE(Exists(dir_ + "/savedata"));
  // A file of that name in the save folder, or in the packs: nothing either.
  Keys("FC_NAME OvraniBox\nFC_HEIGHT 20\nFC_WIDTH 10\n");
  WriteBytes(Saved("fc_OvraniBox_040x080.fcd"), {1, 2, 3});
  BuildStartupFontCaches();
  EXPECT_EQ(ReadBytes(Saved("fc_OvraniBox_040x080.fcd")).size(), 3u);
  std::filesystem::remove(Saved("fc_OvraniBox_040x080.fcd"));
  WriteBytes(dir_ + "/pack/fc_OvraniBox_040x080.fcd", {1, 2, 3});
  ASSERT_EQ(MountPack((dir_ + "/pack").c_str(), 0), 0);
  BuildStartupFontCaches();
  EXPECT_FALSE(Exists(Saved("fc_OvraniBox_040x080.fcd")));
  // LOADSAVEDISABLE: nothing is built at start-up.
  UnmountAllPacks();
  Keys("FC_NAME OvraniBox\nFC_HEIGHT 20\nFC_WIDTH 10\nLOADSAVEDISABLE 1\n");
  BuildStartupFontCaches();
  EXPECT_FALSE(Exists(Saved("fc_OvraniBox_040x080.fcd")));
  Keys("FC_NAME OvraniBox\nFC_HEIGHT 20\nFC_WIDTH 10\n");
  BuildStartupFontCaches();
  EXPECT_TRUE(Exists(Saved("fc_OvraniBox_040x080.fcd")));
}

// Damaged files: the header whole, the face terminated and the one asked
// for, the cells asked for, the used size within the file, every glyph
// within the used block. Any fault: an empty cache of the face asked for.
TEST_F(TextTest, DamagedCacheFilesGiveAnEmptyCache) {
  struct Case {
    const char* what;
    std::function<void(TFcd*)> damage;
    size_t cut;  // bytes cut off the end
  } cases[] = {
      {"sound", [](TFcd*) {}, 0},
      {"header cut short", [](TFcd* f) { f->data = 0; }, 1000},
      {"data cut short", [](TFcd*) {}, 1},
      {"face without its NUL", [](TFcd* f) { f->face = std::string(260, 'A'); }, 0},
      {"another face", [](TFcd* f) { f->face = "Other"; }, 0},
      {"another cell width", [](TFcd* f) { f->cellWidth = 44; }, 0},
      {"another cell height", [](TFcd* f) { f->cellHeight = 84; }, 0},
      {"used 0", [](TFcd* f) { f->used = 0; }, 0},
      {"used 3", [](TFcd* f) { f->used = 3; }, 0},
      {"used beyond the file", [](TFcd* f) { f->used = 405; }, 0},
      {"used all ones", [](TFcd* f) { f->used = 0xFFFFFFFF; }, 0},
      {"glyph beyond used", [](TFcd* f) { f->glyphs = {{kCodeA, 20, 5}}; }, 0},
      {"glyph offset 1", [](TFcd* f) { f->glyphs = {{kCodeA, 20, 1}}; }, 0},
      {"negative offset", [](TFcd* f) { f->glyphs = {{kCodeA, 20, 0x80000004u}}; }, 0},
      {"width without offset", [](TFcd* f) { f->glyphs = {{kCodeA, 20, 0}}; }, 0},
      {"offset without width", [](TFcd* f) { f->glyphs = {{kCodeA, 0, 4}}; }, 0},
      {"a second glyph beyond", [](TFcd* f) { f->glyphs = {{kCodeA, 20, 4}, {0x41, 255, 300}}; }, 0},
  };
  for (const Case& c : cases) {
    TFcd fcd;
    c.damage(&fcd);
    std::vector<uint8_t> bytes = fcd.Bytes();
    bytes.resize(bytes.size() - std::min(c.cut, bytes.size()));
    WriteBytes(Saved("fc_OvraniBox_040x080.fcd"), bytes);
    FontCacheSelect(kBoxFontFace, 20, 10);
    const TGlyphCache& cache = CurrentGlyphCache();
    EXPECT_STREQ(cache.face, kBoxFontFace) << c.what;
    EXPECT_EQ(cache.cellWidth, 40) << c.what;
    EXPECT_EQ(cache.cellHeight, 80) << c.what;
    const bool sound = std::string(c.what) == "sound";
    EXPECT_EQ(GlyphCacheHolds(kCodeA), sound ? 1 : 0) << c.what;
    EXPECT_EQ(cache.used, sound ? 404u : 4u) << c.what;
    // The cache works on: a glyph drawn now is stored.
    TTextState s = BoxState();
    s.glyphCacheFlag = GlyphCacheMatches(&s);
    TPage* page = PageCreate32Clear(64, 32, 0);
    TPageRect r;
    DrawTextString(&s, page, "い", &r, 1);
    EXPECT_EQ(GlyphCacheHolds(0xA282), 1) << c.what;
    PageFree(page, 1);
    // Forget the glyph without writing over the fixture.
    Keys("LOADSAVEDISABLE 1\n");
    FlushGlyphCache();
    Keys("");
  }
}

TEST_F(TextTest, PutsGrowTheBlockAndKeepTheirBounds) {
  auto cache = std::make_unique<TGlyphCache>();
  GlyphCacheClear(cache.get(), "F", 4 * 255, 4 * 1000);
  EXPECT_EQ(cache->capacity, 0x80000u);
  EXPECT_EQ(cache->used, 4u);
  std::vector<uint8_t> glyph(static_cast<size_t>(255) * 1000);
  for (size_t i = 0; i < glyph.size(); ++i) glyph[i] = static_cast<uint8_t>(i % 251);
  // One glyph of 255 x 1000 bytes needs two steps of 0x80000.
  GlyphCachePutInto(cache.get(), 0x41, 255, glyph.data(), 255, false);
  EXPECT_EQ(cache->capacity, 0x100000u);
  EXPECT_EQ(cache->used, 4u + 255000);
  EXPECT_EQ(std::vector<uint8_t>(cache->data.begin() + 4, cache->data.begin() + 4 + 255000), glyph);
  // Widths beyond what a byte holds, and 0, are not stored.
  GlyphCachePutInto(cache.get(), 0x42, 256, glyph.data(), 256, false);
  GlyphCachePutInto(cache.get(), 0x43, 0, glyph.data(), 1, false);
  EXPECT_EQ(GlyphCacheHoldsIn(*cache, 0x42), 0);
  EXPECT_EQ(GlyphCacheHoldsIn(*cache, 0x43), 0);
  // Vertical glyphs: width rows of size bytes.
  GlyphCacheClear(cache.get(), "F", 8, 12);
  const uint8_t src[4 * 3] = {1, 2, 3, 0, 4, 5, 6, 0};  // 2 rows of 3, stride 4
  GlyphCachePutInto(cache.get(), 0x44, 2, src, 4, true);
  EXPECT_EQ(std::vector<uint8_t>(cache->data.begin() + 4, cache->data.begin() + 10),
            (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

// A cache is used and filled only at the scale it was made for, and only
// for the face and cells it holds, whatever a state's flag says.
TEST_F(TextTest, CacheServesOnlyItsScaleAndCells) {
  TTextState s = CachedBox();
  TPage* page = PageCreate32Clear(100, 40, 0);
  TPageRect r;
  SetTextQuality(0);
  EXPECT_EQ(GlyphCacheMatches(&s), 0);
  DrawTextString(&s, page, "あ", &r, 1);
  EXPECT_EQ(GlyphCacheHolds(kCodeA), 0);
  SetTextQuality(2);
  SetSkipMode(4);
  DrawTextString(&s, page, "あ", &r, 1);
  EXPECT_EQ(GlyphCacheHolds(kCodeA), 0);
  SetSkipMode(0);
  // A flag left from another cache.
  FontCacheSelect(kBoxFontFace, 30, 15);
  DrawTextString(&s, page, "あ", &r, 1);
  EXPECT_EQ(GlyphCacheHolds(kCodeA), 0);
  // Its own cache at scale 4.
  FontCacheSelect(kBoxFontFace, 20, 10);
  DrawTextString(&s, page, "あ", &r, 1);
  EXPECT_EQ(GlyphCacheHolds(kCodeA), 1);
}

TEST_F(TextTest, SelectingTheSameCacheKeepsItsGlyphs) {
  TTextState s = CachedBox();
  TPage* page = PageCreate32Clear(100, 40, 0);
  TPageRect r;
  DrawTextString(&s, page, "あ", &r, 1);
  FontCacheSelect(kBoxFontFace, 20, 10);
  EXPECT_EQ(GlyphCacheHolds(kCodeA), 1);
  EXPECT_EQ(GlyphCacheDirty(), 1);
  EXPECT_FALSE(Exists(Saved("fc_OvraniBox_040x080.fcd")));
  FontCacheSelect(kBoxFontFace, 30, 15);  // writes the first
  EXPECT_TRUE(Exists(Saved("fc_OvraniBox_040x080.fcd")));
  // A clean cache is not written.
  FontCacheSelect(kBoxFontFace, 20, 10);
  EXPECT_FALSE(Exists(Saved("fc_OvraniBox_060x120.fcd")));
}

// A cache file from the packs is never written back, even with new glyphs;
// with LOADSAVEDISABLE nothing is written at all.
TEST_F(TextTest, PackCachesAndDisabledSavesAreNotWritten) {
  TFcd fcd;
  WriteBytes(dir_ + "/pack/fc_OvraniBox_040x080.fcd", fcd.Bytes());
  ASSERT_EQ(MountPack((dir_ + "/pack").c_str(), 0), 0);
  TTextState s = CachedBox();
  EXPECT_EQ(GlyphCacheHolds(kCodeA), 1);
  TPage* page = PageCreate32Clear(100, 40, 0);
  TPageRect r;
  DrawTextString(&s, page, "い", &r, 1);
  EXPECT_EQ(GlyphCacheDirty(), 1);
  FlushGlyphCache();
  EXPECT_FALSE(Exists(Saved("fc_OvraniBox_040x080.fcd")));
  UnmountAllPacks();
  Keys("LOADSAVEDISABLE 1\n");
  s = CachedBox();
  DrawTextString(&s, page, "い", &r, 1);
  FlushGlyphCache();
  EXPECT_FALSE(Exists(Saved("fc_OvraniBox_040x080.fcd")));
}

TEST_F(TextTest, LoadFontOpensOnlyGameFiles) {
  const int mode = GetReleaseMode();
  SetReleaseMode(0);  // development mode: errors are reported
  LOGFONTA lf = GlyphLogFont("IPAGothic", 20, 10, 0, 0);
  HFONT probe = CreateFontIndirectA(&lf);
  TFontFacts facts;
  GetFontFacts(probe, &facts);
  DeleteFont(probe);
  ASSERT_FALSE(facts.file.empty());
  const std::string font = ReadBytes(facts.file);
  WriteBytes(dir_ + "/game.ttf", std::vector<uint8_t>(font.begin(), font.end()));
  WriteBytes(dir_ + "/font/other.ttf", std::vector<uint8_t>(font.begin(), font.end()));
  WriteBytes(dir_ + "/../ovrani_outside_" + std::to_string(getpid()) + ".ttf", {1});
  struct Case {
    std::string name;
    bool found;
  } cases[] = {
      {"game.ttf", true},
      {"other.ttf", true},  // from the font folder
      {"font\\other.ttf", true},
      {"missing.ttf", false},
      {"../ovrani_outside_" + std::to_string(getpid()) + ".ttf", false},
      {"..\\ovrani_outside_" + std::to_string(getpid()) + ".ttf", false},
      {facts.file, false},  // an absolute path
  };
  for (const Case& c : cases) {
    ClearScriptErrorLog();
    EXPECT_EQ(LoadFont(c.name.c_str()), 0);
    ASSERT_EQ(ScriptErrorLog().size(), c.found ? 0u : 1u) << c.name;
    if (!c.found) {
      EXPECT_EQ(ScriptErrorLog()[0], "load_font: ファイル[" + c.name + "]が存在しません");
    }
  }
  std::filesystem::remove(dir_ + "/../ovrani_outside_" + std::to_string(getpid()) + ".ttf");
  SetReleaseMode(mode == 1 ? 2 : mode);
}

}  // namespace
