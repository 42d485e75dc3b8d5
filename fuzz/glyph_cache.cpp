// Glyph-cache files (".fcd"). The first byte picks the form of the rest:
//   even: the rest is the file itself;
//   odd: a compact description expanded into a file, so that the fuzzer
//     reaches the glyph tables without writing 327,960 bytes: cell width and
//     cell height (2 bytes each), used (4), capacity (4), a glyph count (1)
//     and that many glyphs (code 2, width 1, offset 4), then the data block
//     (the rest). Bit 1 fills the face field without its NUL.
// The file is read by GlyphCacheParse and, from the save folder, by
// font_cache_select for the face and cells its header names; the glyphs of
// a cache that was accepted are copied out, and text is drawn through it.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "graphics/page.h"
#include "platform/font.h"
#include "text/glyph_cache.h"
#include "text/text_state.h"
#include "tools/lib/game_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
void Put32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

Bytes Expand(const uint8_t* d, size_t n, bool unterminated) {
  Bytes f(kGlyphCacheHeaderBytes, 0);
  if (unterminated) {
    memset(f.data(), 'F', 260);
  } else {
    memcpy(f.data(), kBoxFontFace, strlen(kBoxFontFace));
  }
  if (n < 13) return f;
  Put32(&f, 260, Le(d, 2));
  Put32(&f, 264, Le(d + 2, 2));
  Put32(&f, 327952, Le(d + 4, 4));
  Put32(&f, 327948, Le(d + 8, 4));
  size_t count = d[12], at = 13;
  for (size_t i = 0; i < count && at + 7 <= n; ++i, at += 7) {
    const uint32_t code = Le(d + at, 2);
    f[268 + code] = d[at + 2];
    Put32(&f, 65804 + 4 * code, Le(d + at + 3, 4));
  }
  f.insert(f.end(), d + std::min(at, n), d + n);
  return f;
}

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string folder = FuzzPrivateFolder();
  // Saves stay off, so the cache is read at every input but never written.
  LoadGameKeys(folder, "LOADSAVEDISABLE 1\n");
  UseGameFolder(folder);
}

void WriteSaved(const std::string& name, const Bytes& bytes) {
  const std::string path = std::string(FuzzPrivateFolder()) + "/savedata";
  mkdir(path.c_str(), 0755);
  FILE* f = fopen((path + "/" + name).c_str(), "wb");
  if (!f) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  SetUpOnce();
  const Bytes file = data[0] & 1 ? Expand(data + 1, size - 1, data[0] & 2) : Bytes(data + 1, data + size);
  const int32_t cellWidth = file.size() >= 268 ? static_cast<int32_t>(Le(file.data() + 260, 4)) : 40;
  const int32_t cellHeight = file.size() >= 268 ? static_cast<int32_t>(Le(file.data() + 264, 4)) : 80;

  // The parser alone, then every glyph it accepted copied out.
  auto cache = std::make_unique<TGlyphCache>();
  if (GlyphCacheParse(file.data(), file.size(), kBoxFontFace, cellWidth, cellHeight, cache.get())) {
    const size_t rows = static_cast<size_t>(cellHeight / 4);
    Bytes out;
    int copied = 0;
    for (uint32_t code = 0; code < 65536 && copied < 256; ++code) {
      if (!GlyphCacheHoldsIn(*cache, code)) continue;
      const size_t bytes = rows * cache->width[code];
      out.assign(cache->data.begin() + cache->offset[code], cache->data.begin() + cache->offset[code] + bytes);
      ++copied;
    }
  }
  cache.reset();

  // The same file through font_cache_select, and text drawn through it.
  if (cellWidth % 4 == 0 && cellHeight % 4 == 0 && cellWidth >= 0 && cellHeight >= 0 && cellWidth <= 4 * 64 &&
      cellHeight <= 4 * 64) {
    const int32_t width = cellWidth / 4, fontSize = cellHeight / 4;
    WriteSaved(GlyphCacheFileName(kBoxFontFace, cellWidth, cellHeight), file);
    FontCacheSelect(kBoxFontFace, fontSize, width);
    TTextState s = TextStateDefault();
    SetTextStateFace(&s, kBoxFontFace);
    s.size = fontSize;
    s.width = width;
    s.glyphCacheFlag = GlyphCacheMatches(&s);
    s.edge = 0x01000000;
    if (TPage* page = PageCreate32Clear(320, 160, 0)) {
      TPageRect r;
      DrawTextString(&s, page, "\x82\xa0\x82\xa2" "Ab\x8a\xbf", &r, 1);
      PageFree(page, 1);
    }
    FlushGlyphCache();
  }
  return 0;
}
