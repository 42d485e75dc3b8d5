// The script built-ins of the glyph caches and font files.
#include "text/glyph_cache.h"
#include "vm/dispatch.h"

namespace {

int BiFontCacheSelect(TArgs& a) {
  // The script passes face, size and width in that order; the result goes to the script through
  // PushInt, apart from the 0 returned here.
  PushInt(FontCacheSelect(a.Str(1), a.Int(2), a.Int(3)));
  return 0;
}

int BiLoadFont(TArgs& a) {
  PushInt(LoadFont(a.Str(1)));
  return 0;
}

const TBuiltinDef kGlyphCacheRows[] = {
    {"font_cache_select", 0x098399F2, TBuiltinKind::Standard, BiFontCacheSelect},
    {"load_font", 0x877445CE, TBuiltinKind::Standard, BiLoadFont},
};

}  // namespace

// A namespace-scope const has internal linkage by default; extern lets other files link to the
// table.
extern const TBuiltinTable kGlyphCacheBuiltins = {"glyph caches", kGlyphCacheRows,
                                                  sizeof kGlyphCacheRows / sizeof kGlyphCacheRows[0]};
