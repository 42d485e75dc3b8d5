// The script self-test of the glyph-cache built-ins: the cache that start-up
// built from the keys is selected by font_cache_select, and load_font
// registers a font file from the game's font folder; a font file that is
// missing is reported.
#include <sys/stat.h>

#include <string>

#include "tests/selftest/selftest_game.h"
#include "tools/lib/host.h"

namespace {

std::string Listing(const std::string& font) {
  return ".lines 30\n.entry main\n"
         ".func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    line 1\n    push.i 0\n    ret\n"
         "main:\n    line 10\n"
         // font_cache_select("OvraniBox", 20, 10) answers 0
         "    push.i 10\n    push.i 20\n    push.s \"OvraniBox\"\n    builtin 0x098399F2 3\n"
         "    push.i 0\n    eq.i\n    jf fail\n"
         // load_font(font) answers 0
         "    line 12\n    push.s \"" + font + "\"\n    builtin 0x877445CE 1\n"
         "    push.i 0\n    eq.i\n    jf fail\n"
         "    builtin.drop 0x8D8FB32E 0\n"
         "fail:\n    line 20\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Any installed TrueType font serves as the game's font file.
std::string SomeFontFile() {
  for (const char* p : {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                        "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"}) {
    if (Exists(p)) return p;
  }
  return "";
}

using GlyphCacheSelfTest = SelfTestGame;

TEST_F(GlyphCacheSelfTest, BuiltCacheIsSelectedAndFontLoaded) {
  const std::string font = SomeFontFile();
  ASSERT_FALSE(font.empty());
  std::string bytes;
  ASSERT_TRUE(ReadHostFile(font.c_str(), &bytes));
  mkdir((root_ + "/font").c_str(), 0755);
  ASSERT_TRUE(WriteHostFile((root_ + "/font/game.ttf").c_str(), bytes));
  EXPECT_EQ(RunGame(Listing("game.ttf"), "FC_NAME OvraniBox\nFC_HEIGHT 20\nFC_WIDTH 10\n"), 0);
  EXPECT_TRUE(Exists(root_ + "/savedata/fc_OvraniBox_040x080.fcd"));
}

TEST_F(GlyphCacheSelfTest, MissingFontFileIsReported) {
  EXPECT_EQ(RunGame(Listing("missing.ttf"), "LOADSAVEDISABLE 1\nFC_NAME OvraniBox\nFC_HEIGHT 20\nFC_WIDTH 10\n"), 255);
  EXPECT_FALSE(Exists(root_ + "/savedata/fc_OvraniBox_040x080.fcd"));
}

}  // namespace
