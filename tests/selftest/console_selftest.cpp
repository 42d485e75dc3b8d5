// The script self-test of the message window built-ins and the message
// instructions: a game registers handlers for the window's events, shows a
// speaker's quotation, moves the cursor, opens, closes and clears the
// window and checks all of it from inside; the test then finds the lines in
// the last presented frame where the box font's glyphs must be.
#include <string>

#include "tests/selftest/selftest_game.h"
#include "tests/selftest/text_selftest_game.h"

namespace {

std::string Handler(const char* function, uint32_t event) {
  return "    push.i " + SelfTestFunctionKey(function) + "\n    push.s " + SelfTestEventName(event) +
         "\n    builtin.drop event_add 2\n";
}

std::string Int(const std::string& builtin, int want, const std::vector<std::string>& args = {}) {
  return SelfTestCall(builtin, args) + SelfTestCheck("push.i " + std::to_string(want), "eq.i");
}

std::string Listing() {
  return ".lines 200\n.entry main\n"
         ".func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n.func \"$online@GLOBAL\" online\n"
         ".func \"$onname@GLOBAL\" onname\n.func \"$onopen@GLOBAL\" onopen\n.func \"$onclose@GLOBAL\" onclose\n"
         "init:\n    line 1\n" +
         Handler("$online@GLOBAL", 0x47BB540C) + Handler("$onname@GLOBAL", 0x44A4FF72) +
         Handler("$onopen@GLOBAL", 0xF7A4C8D8) + Handler("$onclose@GLOBAL", 0x0D9B7F0E) +
         "    push.i 0\n    ret\n"
         "main:\n    line 10\n" + TextSelfTestSetUp() +
         TextCall("console_set", {"load int @page", "push.i 10", "push.i 20", "push.i 300", "push.i 200"}) +
         TextCall("console_font", {"push.s \"OvraniBox\"", "push.i 20"}) + TextCall("console_color", {"push.i 0xFFFFFF"}) +
         // A name and a quotation: the name goes to its handler, the
         // quotation is drawn, the window opened on the way.
         "    line 20\n    text \"太郎「こんにちは」\\0\"\n    msg\n"
         "    load str @name\n" + SelfTestCheckText("太郎") +
         "    load int @lines\n    push.i 1\n    eq.i\n    jf fail\n"
         "    load int @lastx\n    push.i 10\n    eq.i\n    jf fail\n"
         "    load int @lastw\n    push.i 140\n    eq.i\n    jf fail\n"
         "    load int @opens\n    push.i 1\n    eq.i\n    jf fail\n" +
         Int("console_is_open", 1) + SelfTestCall("console_get_window_text") + SelfTestCheckText("「こんにちは」") +
         Int("console_get_x", 140) + Int("console_get_y", 0) + Int("console_get_font_size", 20) +
         // A line break ends the block.
         "    line 30\n    textcmd \"n\\0\"\n" + Int("console_get_y", 25) + Int("console_get_x", 0) +
         SelfTestCall("console_get_block_text") + SelfTestCheckText("") +
         // Opening an open window raises nothing; closed, the first opening
         // does.
         "    line 40\n" + TextCall("console_open") + TextCall("console_open") +
         "    load int @opens\n    push.i 1\n    eq.i\n    jf fail\n" + TextCall("console_close", {"push.i 4", "push.i 5"}) +
         "    load int @closed\n    push.i 9\n    eq.i\n    jf fail\n" + Int("console_is_open", 0) +
         TextCall("console_open") + TextCall("console_open") +
         "    load int @opens\n    push.i 2\n    eq.i\n    jf fail\n"
         // The clear puts the cursor back and forgets the window's text.
         "    line 50\n" + TextCall("console_clear") + Int("console_get_x", 0) + Int("console_get_y", 0) +
         SelfTestCall("console_get_window_text") + SelfTestCheckText("") + Int("console_voice_count", 0) +
         SelfTestCall("console_voice_name", {"push.i 25"}) + SelfTestCheckText("") +
         Int("console_voice_height", 0, {"push.i 0"}) + TextCall("voice_next_male") + TextCall("voice_next_skip") +
         // The cursor in window and page terms.
         "    line 60\n" + TextCall("console_locate", {"push.i 5", "push.i 7"}) + Int("console_get_x", -5) +
         Int("console_get_locate_y", 7) + TextCall("console_set_locate", {"push.i 10", "push.i 120"}) +
         Int("console_get_y", 100) + TextCall("console_nowait_on") + "    text \"あいう\\0\"\n    msg\n" +
         "    load int @nowait\n    push.i 1\n    eq.i\n    jf fail\n" + TextCall("console_nowait_off") +
         "    line 70\n" + TextSelfTestEnd() +
         "online:\n    push.i 1\n    addset.i int @lines\n    load int _x slot=-3\n    set.i int @lastx\n"
         "    load int _w slot=-5\n    set.i int @lastw\n    load int _n slot=-7\n    set.i int @nowait\n"
         "    push.i 0\n    ret\n"
         "onname:\n    load str _n slot=-2\n    set.s str @name\n    push.i 0\n    ret\n"
         "onopen:\n    push.i 1\n    addset.i int @opens\n    push.i 0\n    ret\n"
         "onclose:\n    load int _a slot=-2\n    load int _b slot=-3\n    add.i\n    set.i int @closed\n"
         "    push.i 0\n    ret\n";
}

using ConsoleSelfTest = TextSelfTest;

TEST_F(ConsoleSelfTest, MessagesReachTheirHandlersAndTheScreen) {
  ASSERT_TRUE(RunForFrame(Listing()));
  // A glyph of the box font, 20 x 20 at size 20, has ink on [2, 18) of its
  // cell both ways. The quotation's seven glyphs from (10, 20), and nothing
  // where the name would have stood; "あいう" from (10, 120).
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(At(10 + 20 * k + 10, 30), 0xFFFFFFu) << k;
    EXPECT_EQ(At(10 + 20 * k + 1, 30), 0u) << k;
  }
  EXPECT_EQ(At(155, 30), 0u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(At(10 + 20 * k + 10, 130), 0xFFFFFFu) << k;
  EXPECT_EQ(At(75, 130), 0u);
  EXPECT_EQ(At(20, 150), 0u);
}

}  // namespace
