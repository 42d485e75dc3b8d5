// Shared by the sprite tests: a 320 x 180 client (cells of 20 x 20, so the
// screen page has 16 x 9 of them) with its screen page and screen node, a
// main script thread to call built-ins on, images served from memory, and
// the script clock set by hand.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "graphics/sprite.h"

#include "tests/support/builtin_call.h"

using TBiArg = TBuiltinArg;
using TBiResult = TBuiltinResult;

class SpriteTest : public ::testing::Test {
 protected:
  static constexpr int kW = 320, kH = 180;
  void SetUp() override;
  void TearDown() override;
  // Calls the built-in of that script name as a script calls it.
  TBiResult Call(const char* name, const std::vector<TBiArg>& args) { return CallBuiltinForTest(name, args); }
  int32_t CallInt(const char* name, const std::vector<TBiArg>& args) { return Call(name, args).i; }
  // Sets the script time and runs one frame's sprite step and composition.
  void FrameAt(int32_t time);
  void SetTime(int32_t time);
  // The messages reported since the last look (Shift-JIS), then forgotten.
  std::vector<std::string> TakeErrors();
  TPage* screen_ = nullptr;
};

// A page of random pixels; an 8-bit alpha page of random or sprite-like
// (opaque, clear and soft runs) transparencies.
TPage* RandomPage(int w, int h, uint32_t seed);
TPage* RandomAlpha(int w, int h, uint32_t seed, bool spriteLike);
// Pixels of a page as bytes (32-bit: B, G, R, x), rows without padding.
std::vector<uint8_t> PagePixels(const TPage* page);
