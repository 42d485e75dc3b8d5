// The script self-test of the screen-mode built-ins: a game run through the
// real start-up switches to full screen and back with fullscreen_set, asks
// for the full-screen display size its game size gets, and waits until the
// full-screen key (pressed by the run) has switched the window.
#include <string>

#include "tests/selftest/selftest_game.h"

namespace {

std::string I(int v) { return "push.i " + std::to_string(v); }

std::string Listing(int wrong_len) {
  const std::string body =
      SelfTestCall("fullscreen_set") + SelfTestCheck(I(0), "eq.i") +
      SelfTestCall("fullscreen_set", {I(1)}) + SelfTestCheck(I(1), "eq.i") +
      SelfTestCall("fullscreen_set") + SelfTestCheck(I(1), "eq.i") +
      SelfTestCall("fullscreen_set", {I(0)}) + SelfTestCheck(I(0), "eq.i") +
      // The headless screen offers 1024 x 768 alone: the smallest mode that
      // holds the game.
      SelfTestCall("fullscreen_len_x", {I(320), I(240)}) + SelfTestCheck(I(wrong_len), "eq.i") +
      SelfTestCall("fullscreen_len_y", {I(320), I(240)}) + SelfTestCheck(I(768), "eq.i") +
      // The run presses the full-screen key at frame 20.
      "    push.i 0\n    set.i int _n slot=0\n"
      "waiting:\n    push.i 16\n    builtin.drop wait 1\n" +
      SelfTestCall("fullscreen_set") + "    push.i 1\n    eq.i\n    jt switched\n"
      "    load int _n pre++ slot=0\n    push.i 200\n    lt.i\n    jt waiting\n    jmp fail\n"
      "switched:\n";
  return ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n    locals int\n" +
         body +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

using ScreenModeSelfTest = SelfTestGame;

TEST_F(ScreenModeSelfTest, FullScreenSetSwitchesAndTheKeyTogglesOnce) {
  EXPECT_EQ(RunGame(Listing(1024), "USEDIRECT3D 1\n", 300, {"--key=115@20"}), 0);
}

TEST_F(ScreenModeSelfTest, AWrongAnswerEndsTheGameWithAFailure) {
  EXPECT_NE(RunGame(Listing(1000), "USEDIRECT3D 1\n", 300, {"--key=115@20"}), 0);
}

}  // namespace
