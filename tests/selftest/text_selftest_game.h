// What the message window, fontout and backlog self-tests share: a black
// background sprite at the origin whose page the text goes to, a read of
// the last presented frame, and short listing lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/selftest/selftest_game.h"

// The background image "bg" (320 x 240, black) for AddGameFile.
std::string TextSelfTestBackground();
// Listing lines: the sprite of "bg" at (0, 0) in @bg, its page in @page,
// text quality 0 (the box font's glyphs exact).
std::string TextSelfTestSetUp();
// Some frames are drawn (a short move of the background in place), then the
// game ends with exit code 0; the label "fail" follows.
std::string TextSelfTestEnd();
// Calls with the arguments written first argument first, result dropped.
std::string TextCall(const std::string& name, const std::vector<std::string>& args = {});

class TextSelfTest : public SelfTestGame {
 protected:
  // Runs the game with the background image to its end and reads the last
  // presented frame (the game's 320 x 240 client area is its top-left; a
  // development window may be taller). False when either fails.
  bool RunForFrame(const std::string& listing);
  // A pixel of that frame, 0x00RRGGBB.
  uint32_t At(int x, int y) const { return frame_[static_cast<size_t>(y) * width_ + x]; }
  std::vector<uint32_t> frame_;
  int width_ = 0;
};
