/*
 * Wraps a test's listing lines in a common start and end, and turns the last frame of the run into
 * pixels. The set-up lines must come first, since they fill @bg and @page, and the end lines last,
 * since they use @bg and hold the label for failed checks. RunForFrame leaves frame_ and width_
 * for At, and changes neither when it returns false.
 */
#include "tests/selftest/text_selftest_game.h"

#include <cstdio>

#include "tools/lib/host.h"
#include "tools/lib/imgenc.h"

std::string TextSelfTestBackground() {
  std::vector<unsigned char> px(320 * 240 * 4, 0);
  std::vector<unsigned char> file = RctEncodeFile(px.data(), 320, 240, TRctEncodeOptions{});
  return std::string(file.begin(), file.end());
}

std::string TextCall(const std::string& name, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = args.size(); i-- > 0;) out += "    " + args[i] + "\n";
  return out + "    builtin.drop " + name + " " + std::to_string(args.size()) + "\n";
}

std::string TextSelfTestSetUp() {
  return "    push.s \"bg\"\n    builtin sprite_create_file 1\n    set.i int @bg\n" +
         TextCall("sprite_move", {"load int @bg", "push.i 0", "push.i 0"}) +
         "    load int @bg\n    builtin sprite_get_page 1\n    set.i int @page\n" + TextCall("text_quality", {"push.i 0"});
}

std::string TextSelfTestEnd() {
  return TextCall("sprite_move", {"load int @bg", "push.i 0", "push.i 0", "push.i 100"}) +
         TextCall("sprite_move_wait", {"load int @bg"}) + "    builtin.drop 0x8D8FB32E 0\n"
         "fail:\n    line 190\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

bool TextSelfTest::RunForFrame(const std::string& listing) {
  AddGameFile("bg.rct", TextSelfTestBackground());
  const std::string dump = root_ + "/frame.ppm";
  if (RunGame(listing, "", 3000, {"--dump-frame=" + dump}) != 0) return false;
  std::string bytes;
  if (!ReadHostFile(dump.c_str(), &bytes)) return false;
  int w = 0, h = 0, max = 0, used = 0;
  if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || w < 320 || h < 240) return false;
  // Exactly one whitespace byte follows the maximum value: for "P6 320 240 255" used is 14 and the
  // pixels start at 15. Letting sscanf skip whitespace here could swallow pixel bytes that look
  // like it.
  const size_t start = static_cast<size_t>(used) + 1;
  if (bytes.size() < start + static_cast<size_t>(w) * h * 3) return false;
  frame_.clear();
  for (int i = 0; i < w * h; ++i) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + start + 3 * i;
    frame_.push_back(static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
  }
  // The frame may be wider than 320, so At needs the real row length.
  width_ = w;
  return true;
}
