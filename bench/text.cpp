// Text drawing next to FreeType's own render of the same glyphs, measured in
// the same run: FreeType loading and rendering one glyph (grey, at the output
// size) is the anchor, and every text benchmark shows its time per glyph
// against it (the counter vs_freetype: our time / the anchor's time).
//   GlyphUncached / GlyphCached: the glyphs of a 28-character line rendered
//     into the coverage page (at four times the size and reduced: under 40 us
//     a glyph; from the glyph cache: about 1 us), per glyph;
//   DrawOneCharacter: DrawTextString of a single cached character, with the
//     work page, the fill and the settings it reads (FontBold);
//   message_line: LayoutTextLine and DrawTextString of one 28-character
//     message line with a shadow, from the cache and without (0.5 ms);
//   build_font_cache: BuildFontCache of the 2,222 characters (100 ms).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "platform/backend.h"
#include "platform/codec.h"
#include "platform/font.h"
#include "text/glyph_cache.h"
#include "text/layout.h"
#include "text/text_state.h"
#include "tools/lib/game_folder.h"

namespace {

// Kanji and kana of a message, cycled so no two glyphs in a row are alike.
const char kSample[] =
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。";

std::vector<std::string> SampleChars() {
  std::vector<std::string> out;
  for (const char* p = kSample; *p; p += 2) out.emplace_back(p, 2);
  return out;
}

struct TSetup {
  std::string dir;
  TSetup() {
    PlatformSelectBackend(TBackend::Headless);
    char tmpl[] = "/tmp/ovrani_bench_text_XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    setenv("OVRANI_SETTINGS_DIR", (dir + "/settings").c_str(), 1);
    LoadGameKeys(dir, "FC_NAME ＭＳ ゴシック\nFC_HEIGHT 20\nFC_WIDTH 10\n");
    UseGameFolder(dir);
  }
  ~TSetup() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};
const TSetup& Setup() {
  static TSetup s;
  return s;
}

TTextState Gothic(int cached) {
  Setup();
  TTextState s = TextStateDefault();  // "ＭＳ ゴシック" 20 x 10
  s.windowWidth = 600;
  if (cached) {
    FontCacheSelect(s.face, s.size, s.width);
    s.glyphCacheFlag = GlyphCacheMatches(&s);
  }
  return s;
}

// FreeType's own load and render of one glyph of the face the engine uses,
// at the em GDI's rules give the 20 x 10 font.
struct TFreeType {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  std::vector<uint32_t> codepoints;
  TFreeType() {
    TTextState s = Gothic(0);
    LOGFONTA lf;
    memset(&lf, 0, sizeof lf);
    lf.lfHeight = 20;
    lf.lfWidth = 10;
    memcpy(lf.lfFaceName, s.face, sizeof lf.lfFaceName);
    HFONT font = CreateFontIndirectA(&lf);
    TFontFacts facts;
    GetFontFacts(font, &facts);
    DeleteFont(font);
    FT_Init_FreeType(&lib);
    FT_New_Face(lib, facts.file.c_str(), 0, &face);
    FT_Set_Char_Size(face, std::lround(facts.emX * 64), std::lround(facts.emY * 64), 72, 72);
    for (const std::string& ch : SampleChars()) {
      const uint32_t code = static_cast<unsigned char>(ch[0]) * 256u + static_cast<unsigned char>(ch[1]);
      codepoints.push_back(Cp932ToUnicode(code));
    }
  }
  void Render(size_t i) {
    FT_Load_Char(face, codepoints[i % codepoints.size()], FT_LOAD_RENDER);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
};
TFreeType& FreeType() {
  static TFreeType ft;
  return ft;
}

// The anchor's seconds per glyph, timed once.
double AnchorSeconds() {
  static const double seconds = [] {
    TFreeType& ft = FreeType();
    for (size_t i = 0; i < 2000; ++i) ft.Render(i);
    const int n = 50000;
    // <chrono> cannot be built with Shift-JIS literals; the monotonic clock serves.
    // CPU time, as the benchmarks' rates use.
    timespec t0, t1;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    for (int i = 0; i < n; ++i) ft.Render(static_cast<size_t>(i));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    return ((t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) * 1e-9) / n;
  }();
  return seconds;
}

// Time per item against the anchor's time per glyph.
void VsFreeType(benchmark::State& state, int64_t glyphs_per_iteration) {
  state.SetItemsProcessed(state.iterations() * glyphs_per_iteration);
  state.counters["vs_freetype"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * glyphs_per_iteration * AnchorSeconds(),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FreeTypeGlyph(benchmark::State& state) {
  TFreeType& ft = FreeType();
  size_t i = 0;
  for (auto _ : state) ft.Render(i++);
  VsFreeType(state, 1);
}

// The line's glyphs into the coverage page, as DrawTextString renders them.
void RenderGlyphs(benchmark::State& state, int cached) {
  TTextState s = Gothic(cached);
  const std::string text(kSample, 2 * 28);
  TPage* work = PrepareTextWorkPage(640, s.size);
  MeasureText(&s, text.c_str(), 1, nullptr, nullptr);
  if (cached) RenderTextLine(0, 0, text.c_str(), &s, work);
  for (auto _ : state) {
    RenderTextLine(0, 0, text.c_str(), &s, work);
    benchmark::DoNotOptimize(work->pixels);
  }
  VsFreeType(state, 28);
  FlushGlyphCache();
}
void BM_GlyphUncached(benchmark::State& state) { RenderGlyphs(state, 0); }
void BM_GlyphCached(benchmark::State& state) { RenderGlyphs(state, 1); }

void BM_DrawOneCharacter(benchmark::State& state) {
  TTextState s = Gothic(1);
  TPage* page = PageCreate32Clear(640, 480, 0);
  const std::vector<std::string> chars = SampleChars();
  TPageRect r;
  for (const std::string& ch : chars) DrawTextString(&s, page, ch.c_str(), &r, 1);
  size_t i = 0;
  for (auto _ : state) {
    s.cursorX = static_cast<int32_t>(20 * (i % 30));
    DrawTextString(&s, page, chars[i++ % chars.size()].c_str(), &r, 1);
  }
  VsFreeType(state, 1);
  PageFree(page, 1);
  FlushGlyphCache();
}

void MessageLine(benchmark::State& state, int cached) {
  TTextState s = Gothic(cached);
  s.edge = 0x00000000;  // a black shadow
  TPage* page = PageCreate32Clear(640, 480, 0);
  const std::string text(kSample, 2 * 28);
  std::vector<char> source(text.size() + 1), line(text.size() + 1);
  TPageRect r;
  auto one = [&] {
    memcpy(source.data(), text.c_str(), text.size() + 1);
    s.cursorX = 10;
    LayoutTextLine(&s, source.data(), line.data(), 0, nullptr);
    DrawTextString(&s, page, line.data(), &r, 0);
  };
  if (cached) one();
  for (auto _ : state) one();
  VsFreeType(state, 28);
  PageFree(page, 1);
  FlushGlyphCache();
}
void BM_MessageLineCached(benchmark::State& state) { MessageLine(state, 1); }
void BM_MessageLineUncached(benchmark::State& state) { MessageLine(state, 0); }

void BM_BuildFontCache(benchmark::State& state) {
  Setup();
  // The file's OS name is UTF-8.
  const std::string file = Setup().dir + "/savedata/" + SjisToUtf8(GlyphCacheFileName("ＭＳ ゴシック", 40, 80));
  for (auto _ : state) {
    BuildFontCache();
    state.PauseTiming();
    if (!std::filesystem::exists(file)) state.SkipWithError("no cache file written");
    std::filesystem::remove(file);
    state.ResumeTiming();
  }
  VsFreeType(state, static_cast<int64_t>(FontCacheCharacters().size()));
}

BENCHMARK(BM_FreeTypeGlyph);
BENCHMARK(BM_GlyphUncached);
BENCHMARK(BM_GlyphCached);
BENCHMARK(BM_DrawOneCharacter);
BENCHMARK(BM_MessageLineCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageLineUncached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildFontCache)->Unit(benchmark::kMillisecond);

}  // namespace
