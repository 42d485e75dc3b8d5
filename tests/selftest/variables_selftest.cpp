// The script self-test of the array and variable built-ins: a game that
// makes, copies and empties arrays and reaches variables by name, ending
// with a failure code at the first wrong answer.
#include <string>

#include "tests/selftest/selftest_game.h"

namespace {

// Pushes the subscripts of an element (the last one last).
std::string Subs(int a, int b, int c) {
  return "    push.i " + std::to_string(a) + "\n    push.i " + std::to_string(b) + "\n    push.i " +
         std::to_string(c) + "\n";
}

std::string Listing(const std::string& wrong) {
  std::string body =
      // _a = new_int_array(2, 3, 4); _a[1][2][3] = 9
      SelfTestCall("new_int_array", {"push.i 2", "push.i 3", "push.i 4"}) + "    set.ia iarr _a slot=0\n" +
      "    push.i 9\n" + Subs(1, 2, 3) + "    eset.i int _a slot=0 subs=3\n" +
      // subscripts wrap by each dimension: [3][5][7] of 2 x 3 x 4 is [1][2][3]
      Subs(3, 5, 7) + "    eload int _a slot=0 subs=3\n" + SelfTestCheck("push.i 9", "eq.i") +
      Subs(-1, -1, -1) + "    eload int _a slot=0 subs=3\n" + SelfTestCheck("push.i 9", "eq.i") +
      Subs(1, 2, 2) + "    eload int _a slot=0 subs=3\n    jt fail\n" +
      // a copy is a block of its own
      "    load iarr _a slot=0\n    builtin copy_int_array 1\n    set.ia iarr _b slot=1\n"
      "    push.i 1\n" + Subs(1, 2, 3) + "    eset.i int _b slot=1 subs=3\n" +
      Subs(1, 2, 3) + "    eload int _a slot=0 subs=3\n" + SelfTestCheck("push.i 9", "eq.i") +
      Subs(1, 2, 3) + "    eload int _b slot=1 subs=3\n" + SelfTestCheck("push.i 1", "eq.i") +
      "    load iarr _a slot=0\n    load iarr _b slot=1\n    ne.ia\n    jf fail\n" +
      // string arrays start with empty strings; a copy's element changes alone
      SelfTestCall("new_string_array", {"push.i 2"}) + "    set.sa sarr _s slot=2\n"
      "    push.i 1\n    eload str _s slot=2 subs=1\n" + SelfTestCheckText("") +
      "    push.s \"x\"\n    push.i 0\n    eset.s str _s slot=2 subs=1\n"
      "    load sarr _s slot=2\n    builtin copy_string_array 1\n    set.sa sarr _t slot=3\n"
      "    push.s \"y\"\n    push.i 0\n    eaddset.s str _t slot=3 subs=1\n"
      "    push.i 0\n    eload str _s slot=2 subs=1\n" + SelfTestCheckText("x") +
      "    push.i 0\n    eload str _t slot=3 subs=1\n" + SelfTestCheckText("xy") +
      // the empty array has one element, 0, that every subscript reaches
      "    builtin empty_int_array 0\n    set.ia iarr _a slot=0\n    push.i 5\n    eload int _a slot=0 subs=1\n"
      "    jt fail\n    builtin empty_string_array 0\n    set.sa sarr _s slot=2\n"
      "    push.i 3\n    eload str _s slot=2 subs=1\n" + SelfTestCheckText("") +
      // variables by name: a name without a group is in "@GLOBAL"
      "    push.i 5\n    push.s \"@flag\"\n    builtin.drop set_variable 2\n    load int @flag@GLOBAL\n" +
      SelfTestCheck("push.i 5", "eq.i") + SelfTestCall("get_variable", {"push.s \"@flag\""}) +
      SelfTestCheck("push.i 5", "eq.i") + SelfTestCall("get_variable", {"push.s \"@flag@GLOBAL\""}) +
      SelfTestCheck("push.i 5", "eq.i") +
      "    push.i 3\n    push.s \"%count\"\n    builtin.drop set_variable 2\n    load int %count\n" +
      SelfTestCheck("push.i 3", "eq.i") +
      "    push.i 8\n    push.s \"#kept\"\n    builtin.drop set_variable 2\n    load int #kept\n" +
      SelfTestCheck("push.i 8", "eq.i") +
      "    push.s \"abc\"\n    push.s \"@name\"\n    builtin.drop set_variable 2\n" +
      SelfTestCall("get_variable$", {"push.s \"@name\""}) + SelfTestCheckText("abc") + "    load str @name\n" +
      SelfTestCheckText("abc") + SelfTestCall("get_variable_quiet", {"push.s \"@none\""}) + "    jt fail\n" +
      SelfTestCall("get_variable_quiet$", {"push.s \"@none\""}) + SelfTestCheckText("") + wrong;
  return ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n    locals iarr iarr sarr sarr\n" +
         body +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

using VariablesSelfTest = SelfTestGame;

TEST_F(VariablesSelfTest, EveryAnswerIsRight) { EXPECT_EQ(RunGame(Listing("")), 0); }

TEST_F(VariablesSelfTest, AWrongAnswerEndsTheGameWithAFailure) {
  EXPECT_EQ(RunGame(Listing(SelfTestCall("get_variable", {"push.s \"@flag\""}) + SelfTestCheck("push.i 6", "eq.i"))),
            255);
}

}  // namespace
