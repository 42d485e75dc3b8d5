// Shared by the text tests: each test starts with no start-up keys but the
// ones it loads, a save folder of its own, the default text quality, no
// render font, no glyph cache and no pages.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/env.h"
#include "files/pack.h"
#include "files/save_folder.h"
#include "graphics/page.h"
#include "platform/font.h"
#include "text/glyph_cache.h"
#include "text/layout.h"
#include "text/text_state.h"
#include "tools/lib/game_folder.h"
#include "vm/script_error.h"

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovrani_text_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    FreeEnvEntries();
    ResetEnvForTest();
    SetEnvFileOpener(EnvOpenAsPath);
    UnmountAllPacks();
    UseGameFolder(dir_);
    ForgetKinsokuLists();
    SetTextQuality(1);
    ClearScriptErrorLog();
  }
  void TearDown() override {
    FlushGlyphCache();
    ReleaseTextFonts();
    PageFreeAll();
    UnmountAllPacks();
    FreeEnvEntries();
    ResetEnvForTest();
    ForgetKinsokuLists();
    ClearSaveFolders();
    SetSaveFolderCurrent("");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Loads a key file of these lines (and forgets what was kept before).
  void Keys(const std::string& lines) {
    ForgetKinsokuLists();
    ASSERT_TRUE(LoadGameKeys(dir_, lines));
  }
  std::string Saved(const std::string& name) const { return dir_ + "/savedata/" + name; }
  std::string dir_;
};

// A state of the test font at a size, its window wide open.
inline TTextState BoxState(int size = 20, int width = 10) {
  TTextState s = TextStateDefault();
  SetTextStateFace(&s, kBoxFontFace);
  s.size = size;
  s.width = width;
  s.windowWidth = 2000;
  return s;
}

inline std::vector<uint8_t> PageBytes(const TPage* p) {
  std::vector<uint8_t> out;
  for (int y = 0; y < p->height; ++y) out.insert(out.end(), PageRow(p, y), PageRow(p, y) + p->width * (p->bitsPerPixel / 8));
  return out;
}
