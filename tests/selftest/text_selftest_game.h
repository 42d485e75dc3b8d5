// What the message window, fontout and backlog self-tests share: a black
// background sprite at the origin whose page the text goes to, a read of
// the last presented frame, and short listing lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
// The pixels (0x00RRGGBB) of a binary PPM; empty when it cannot be read.
std::vector<uint32_t> ReadFrame(const std::string& path, int* width, int* height);
