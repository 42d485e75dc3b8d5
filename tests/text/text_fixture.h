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

// The start of such a test: a new folder as the game's folder and save base,
// no start-up keys, no packs, no kept kinsoku lists, the default text
// quality. Answers the folder.
inline std::string BeginTextTestFolder() {
  char tmpl[] = "/tmp/ovrani_text_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    ADD_FAILURE() << "no folder for the test";
    return "";
  }
  FreeEnvEntries();
  ResetEnvForTest();
  SetEnvFileOpener(EnvOpenAsPath);
  UnmountAllPacks();
  UseGameFolder(tmpl);
  ForgetKinsokuLists();
  SetTextQuality(1);
  ClearScriptErrorLog();
  return tmpl;
}

// The end: the glyph cache written, fonts, pages, packs and keys let go,
// the folder removed.
inline void EndTextTestFolder(const std::string& dir) {
  FlushGlyphCache();
  ReleaseTextFonts();
  PageFreeAll();
  UnmountAllPacks();
  FreeEnvEntries();
  ResetEnvForTest();
  ForgetKinsokuLists();
  ClearSaveFolders();
  SetSaveFolderCurrent("");
  SetTextQuality(1);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

// Loads a key file of these lines (and forgets what was kept before).
inline void LoadTextTestKeys(const std::string& dir, const std::string& lines) {
  ForgetKinsokuLists();
  ASSERT_TRUE(LoadGameKeys(dir, lines));
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = BeginTextTestFolder(); }
  void TearDown() override { EndTextTestFolder(dir_); }
  void Keys(const std::string& lines) { LoadTextTestKeys(dir_, lines); }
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
