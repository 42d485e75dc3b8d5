// The script self-test of the string, math, random and time built-ins: a
// game that calls them from inside and ends with a failure code at the first
// wrong answer.
#include <string>

#include "tests/selftest/selftest_game.h"

namespace {

// Returns a bare listing instruction with no indent or newline. The text goes between the quotes
// unchanged, so a quote inside it must already be escaped for the listing, as the string_field
// check does.
const std::string S(const std::string& text) { return "push.s \"" + text + "\""; }
const std::string I(int v) { return "push.i " + std::to_string(v); }

// The checks; `wrong` is one more check whose answer is deliberately false.
std::string Listing(const std::string& wrong) {
  // Arguments are pushed last first, so in the hand-written lines the 1 and 2 pushed before
  // date_string are string_mid's count and start. Each check uses up the value it tests, which is
  // why a random draw is stored in a local and loaded again for its second bound. The loop counts
  // _n down from 20 and leaves at 0, after twenty draws. time_progress gets a start, a length of
  // 1000 and a target of 200: 250 ms away gives 250 x 200 / 1000 = 50 on either side of the start,
  // and 5000 ms stops at 200.
  std::string body =
      // strings, two-byte characters counted once
      SelfTestCall("string_length", {S("ａｂｃ")}) + SelfTestCheck("push.i 3", "eq.i") +
      SelfTestCall("string_left", {S("ａｂｃｄ"), I(2)}) + SelfTestCheckText("ａｂ") +
      SelfTestCall("string_left", {S("abcd"), I(-1)}) + SelfTestCheckText("abcd") +
      SelfTestCall("string_right", {S("abあい"), I(1)}) + SelfTestCheckText("い") +
      SelfTestCall("string_mid", {S("abc"), I(3), I(1)}) + SelfTestCheckText("") +
      SelfTestCall("string_mid", {S("ａｂｃｄ"), I(1), I(2)}) + SelfTestCheckText("ｂｃ") +
      SelfTestCall("string_upper", {S("abcａ")}) + SelfTestCheckText("ABCＡ") +
      SelfTestCall("string_lower", {S("ABCＡ")}) + SelfTestCheckText("abcａ") +
      SelfTestCall("string_find", {S("あいうえ"), S("う")}) + SelfTestCheck("push.i 2", "eq.i") +
      SelfTestCall("string_find", {S("abc"), S("x")}) + SelfTestCheck("push.i -1", "eq.i") +
      SelfTestCall("string_compare", {S("b"), S("a")}) + SelfTestCheck("push.i -1", "eq.i") +
      SelfTestCall("string_compare", {S("a"), S("b")}) + SelfTestCheck("push.i 1", "eq.i") +
      SelfTestCall("string_compare_nocase", {S("ＡＢＣ"), S("ａｂｃ")}) + SelfTestCheck("push.i 0", "eq.i") +
      SelfTestCall("string_wildcard_match", {S("Abc"), S("a*")}) + SelfTestCheck("push.i -1", "eq.i") +
      SelfTestCall("string_wildcard_match", {S("abc"), S("a?c")}) + SelfTestCheck("push.i -1", "eq.i") +
      SelfTestCall("string_wildcard_match", {S("ab"), S("abc")}) + SelfTestCheck("push.i 0", "eq.i") +
      SelfTestCall("string_field", {S("a, \\\"b c\\\" ,c"), I(1)}) + SelfTestCheckText("b c") +
      SelfTestCall("string_field_count", {S("a,b,")}) + SelfTestCheck("push.i 3", "eq.i") +
      SelfTestCall("string_hash", {S("ABC")}) + SelfTestCheck("push.i 0x352441C2", "eq.i") +
      SelfTestCall("string_to_int", {S("  -42xyz")}) + SelfTestCheck("push.i -42", "eq.i") +
      SelfTestCall("int_to_string", {I(-7)}) + SelfTestCheckText("-7") +
      SelfTestCall("string_from_codes", {"push.i 0x4241", "push.i 0x43"}) + SelfTestCheckText("ABC") +
      // ints
      SelfTestCall("int_abs", {"push.i 0x80000000"}) + SelfTestCheck("push.i 0x80000000", "eq.i") +
      SelfTestCall("int_abs", {I(-5)}) + SelfTestCheck("push.i 5", "eq.i") +
      SelfTestCall("int_max", {I(3), I(9), I(-1)}) + SelfTestCheck("push.i 9", "eq.i") +
      SelfTestCall("int_min", {I(3), I(9), I(-1)}) + SelfTestCheck("push.i -1", "eq.i") +
      // angles
      SelfTestCall("sin_deg", {"push.f 90.0"}) + SelfTestCheck("push.f 1.0", "eq.f") +
      SelfTestCall("tan_deg", {"push.f 90.0"}) + SelfTestCheck("push.f 1e9", "gt.f") +
      // random numbers: twenty draws of random_int(-4) lie in 0..3
      "    push.i 20\n    set.i int _n slot=0\nrandom:\n" + SelfTestCall("random_int", {I(-4)}) +
      "    set.i int _r slot=1\n    load int _r slot=1\n" + SelfTestCheck("push.i 0", "ge.i") +
      "    load int _r slot=1\n" + SelfTestCheck("push.i 4", "lt.i") +
      "    load int _n pre-- slot=0\n    jt random\n" + SelfTestCall("random_float") +
      "    set.f float _f slot=2\n    load float _f slot=2\n" + SelfTestCheck("push.f 0.0", "ge.f") +
      "    load float _f slot=2\n" + SelfTestCheck("push.f 1.0", "lt.f") +
      // time_progress 250 ms after, long after and 250 ms before the start
      "    push.i 200\n    push.i 1000\n    builtin get_frame_time 0\n    push.i 250\n    sub.i\n"
      "    builtin time_progress 3\n" +
      SelfTestCheck("push.i 50", "eq.i") +
      "    push.i 200\n    push.i 1000\n    builtin get_frame_time 0\n    push.i 5000\n    sub.i\n"
      "    builtin time_progress 3\n" +
      SelfTestCheck("push.i 200", "eq.i") +
      "    push.i 200\n    push.i 1000\n    builtin get_frame_time 0\n    push.i 250\n    add.i\n"
      "    builtin time_progress 3\n" +
      SelfTestCheck("push.i 50", "eq.i") +
      // the date as YY/MM/DD, the time as HH:MM:SS
      "    builtin date_string 0\n    builtin string_length 1\n" + SelfTestCheck("push.i 8", "eq.i") +
      "    push.i 1\n    push.i 2\n    builtin date_string 0\n    builtin string_mid 3\n" + SelfTestCheckText("/") +
      "    push.i 1\n    push.i 5\n    builtin date_string 0\n    builtin string_mid 3\n" + SelfTestCheckText("/") +
      "    push.i 1\n    push.i 2\n    builtin time_string 0\n    builtin string_mid 3\n" + SelfTestCheckText(":") +
      "    push.i 1\n    push.i 5\n    builtin time_string 0\n    builtin string_mid 3\n" + SelfTestCheckText(":") +
      "    push.i 2\n    builtin time_string 0\n    builtin string_left 2\n    builtin string_to_int 1\n" +
      SelfTestCheck("push.i 24", "lt.i");
  // The order in `locals` must match the slots the body uses: _n is slot 0, _r slot 1 and the
  // float _f slot 2. A new local in the body needs its type added here. `wrong` runs after the
  // whole body, so it is reached only when the checks before it have passed. The exit call must
  // stay ahead of the fail label, because nothing else separates a good run from the failure
  // lines.
  return ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n    locals int int float\n" +
         body + wrong +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

using StringsSelfTest = SelfTestGame;

// With no extra check the listing runs through to its exit call, so 0 means that no check jumped
// to fail.
TEST_F(StringsSelfTest, EveryAnswerIsRight) { EXPECT_EQ(RunGame(Listing("")), 0); }

// Guards the test above: if a failed check did not reach the exit code, that test would pass
// whatever the built-ins answered. The two belong together, since 255 alone does not tell which
// check failed, while the first test shows that the body passes without the added one.
TEST_F(StringsSelfTest, AWrongAnswerEndsTheGameWithAFailure) {
  // The three characters take two bytes each in Shift-JIS, so 6 would be the byte count, while
  // string_length answers 3, as the body's first check expects.
  EXPECT_EQ(RunGame(Listing(SelfTestCall("string_length", {S("ａｂｃ")}) + SelfTestCheck("push.i 6", "eq.i"))), 255);
}

}  // namespace
