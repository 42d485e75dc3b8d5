// The script self-test of the menu built-ins (the choice flags that enable
// the menu's "previous choice" and "next choice" items): a game that calls
// them from inside and ends with a failure code at the first wrong answer.
#include <string>

#include "tests/selftest/selftest_game.h"

namespace {

// The checks; `wrong` is one more check whose answer is deliberately false.
std::string Listing(const std::string& wrong) {
  std::string body =
      // "on" answers 0; "off" answers the flag as it was, once.
      SelfTestCall("menu_prev_choice_on") + SelfTestCheck("push.i 0", "eq.i") +
      SelfTestCall("menu_prev_choice_off") + SelfTestCheck("push.i 1", "eq.i") +
      SelfTestCall("menu_prev_choice_off") + SelfTestCheck("push.i 0", "eq.i") +
      SelfTestCall("menu_next_choice_on") + SelfTestCheck("push.i 0", "eq.i") +
      SelfTestCall("menu_next_choice_on") + SelfTestCheck("push.i 0", "eq.i") +
      SelfTestCall("menu_next_choice_off") + SelfTestCheck("push.i 1", "eq.i") +
      SelfTestCall("menu_next_choice_off") + SelfTestCheck("push.i 0", "eq.i") +
      // The two flags are apart.
      SelfTestCall("menu_next_choice_on") + SelfTestCheck("push.i 0", "eq.i") +
      SelfTestCall("menu_prev_choice_off") + SelfTestCheck("push.i 0", "eq.i") +
      SelfTestCall("menu_next_choice_off") + SelfTestCheck("push.i 1", "eq.i");
  return ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n" +
         body + wrong +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

using MenuSelfTest = SelfTestGame;

TEST_F(MenuSelfTest, EveryAnswerIsRight) { EXPECT_EQ(RunGame(Listing("")), 0); }

TEST_F(MenuSelfTest, AWrongAnswerEndsTheGameWithAFailure) {
  EXPECT_EQ(RunGame(Listing(SelfTestCall("menu_prev_choice_on") + SelfTestCheck("push.i 1", "eq.i"))), 255);
}

}  // namespace
