// The characters the start-up glyph caches are built from: 2,222 common
// full-width characters. The punctuation and symbols of message text come
// first, then the rest of the hiragana, the katakana, and the first level-1
// kanji in code order, which hold the most frequent ones.
#include <string>
#include <vector>

#include "files/sjis.h"
#include "text/glyph_cache.h"

namespace {

constexpr size_t kFontCacheCharacterCount = 2222;

const char kLeading[] =
    "　、。・：？！゛々ー―～…“”（）｛｝「」『』＝＜＞％＆☆♪ｗぁあぃいぅうぇえぉお";

// Two-byte codes from first to last (lead x 256 + trail), skipping the trail
// bytes Shift-JIS never uses.
void AppendRange(std::vector<uint16_t>* out, unsigned first, unsigned last) {
  for (unsigned c = first; c <= last && out->size() < kFontCacheCharacterCount; ++c) {
    const unsigned trail = c & 0xFF;
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) continue;
    bool seen = false;
    for (uint16_t v : *out) seen = seen || v == c;
    if (!seen) out->push_back(static_cast<uint16_t>(c));
  }
}

}  // namespace

const std::vector<uint16_t>& FontCacheCharacters() {
  static const std::vector<uint16_t> list = [] {
    std::vector<uint16_t> out;
    for (const char* p = kLeading; *p;) {
      const char* next = SjisNextChar(p);
      if (next - p == 2) out.push_back(static_cast<uint16_t>(static_cast<unsigned char>(p[0]) << 8 |
                                                             static_cast<unsigned char>(p[1])));
      p = next;
    }
    AppendRange(&out, 0x829F, 0x82F1);  // hiragana
    AppendRange(&out, 0x8340, 0x8396);  // katakana
    AppendRange(&out, 0x889F, 0x9872);  // level-1 kanji
    return out;
  }();
  return list;
}
