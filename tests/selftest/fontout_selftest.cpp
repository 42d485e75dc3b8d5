// The script self-test of the fontout built-ins: a game writes text into a
// sprite's page, in a box and plainly, with a second state pushed and
// popped; the test finds each glyph of the box font in the last presented
// frame where the alignment puts it.
#include <string>

#include "tests/selftest/selftest_game.h"
#include "tests/selftest/text_selftest_game.h"

namespace {

std::string Listing() {
  return ".lines 200\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    line 1\n    push.i 0\n    ret\n"
         "main:\n    line 10\n" + TextSelfTestSetUp() + TextCall("fontout_pop") +
         TextCall("fontout_locate", {"load int @page", "push.i 10", "push.i 50"}) +
         TextCall("fontout_font", {"push.s \"OvraniBox\"", "push.i 20"}) + TextCall("fontout_color", {"push.i 0xFFFFFF"}) +
         // 120 pixels in a box of 200 x 40: 40 across and 10 down; then one
         // more glyph where the first ended, on the cursor's own line.
         TextCall("fontout", {"push.s \"あいうえおか\"", "push.i 200", "push.i 40"}) +
         TextCall("fontout", {"push.s \"き\""}) +
         // A pushed state of its own, in red; popped, the first goes on.
         "    line 20\n" + TextCall("fontout_push") +
         TextCall("fontout_locate", {"load int @page", "push.i 0", "push.i 150"}) +
         TextCall("fontout_font", {"push.s \"OvraniBox\"", "push.i 20"}) + TextCall("fontout_color", {"push.i 0x0000FF"}) +
         TextCall("fontout", {"push.s \"く\""}) + TextCall("fontout_pop") +
         TextCall("fontout", {"push.s \"け\"", "push.i 40", "push.i 20", "push.i -2"}) + "    line 30\n" +
         TextSelfTestEnd();
}

using FontoutSelfTest = TextSelfTest;

TEST_F(FontoutSelfTest, BoxAlignmentAndTheStack) {
  ASSERT_TRUE(RunForFrame(Listing()));
  // A box-font glyph 20 x 20 has ink on [2, 18) of its cell both ways.
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(At(50 + 20 * k + 10, 70), 0xFFFFFFu) << k;
    EXPECT_EQ(At(50 + 20 * k + 10, 61), 0u) << k;
  }
  EXPECT_EQ(At(20, 70), 0u);         // not at the box's left edge
  EXPECT_EQ(At(180, 60), 0xFFFFFFu);  // "き" at (170, 50)
  EXPECT_EQ(At(180, 75), 0u);
  EXPECT_EQ(At(10, 160), 0xFF0000u);  // "く" in red at (0, 150)
  EXPECT_EQ(At(220, 60), 0xFFFFFFu);  // "け" right in a box of 40 from (190, 50): at 210
  EXPECT_EQ(At(200, 60), 0u);
}

}  // namespace
