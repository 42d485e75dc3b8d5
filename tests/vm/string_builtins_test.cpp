// The string, math, random and time built-ins, called from scripts. Texts
// here are Shift-JIS (this program's literals are); expected values come
// from the rules as written and from libc.
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/random.h"
#include "run_fixture.h"

namespace {

// One argument as the listing pushes it.
struct TArg {
  // A complete listing line with indent and newline, so that Call can join arguments by plain
  // concatenation.
  std::string push;
};
TArg I(int32_t v) { return {"    push.i " + std::to_string(v) + "\n"}; }
// Takes the number as text, so the listing holds exactly the literal written in the test.
TArg F(const char* v) { return {std::string("    push.f ") + v + "\n"}; }
// The text goes through ListingBytes because the cases contain quotes, tabs and characters such as
// 表, whose second byte is a backslash.
TArg S(const std::string& sjis) { return {"    push.s " + ListingBytes(sjis) + "\n"}; }

// Call does the work for each test; Int, Text and Float wrap it and check the type of the result
// before handing back the matching field.
class StringTest : public RunTest {
 protected:
  // Calls the built-in with the arguments (first argument first) and answers
  // what it left.
  TRecorded Call(const std::string& name, const std::vector<TArg>& args) {
    Recorded().clear();
    std::string body;
    // Arguments are pushed last to first, which leaves the first one on top. For
    // string_left("abcd", 2) the listing pushes 2 and then "abcd". Decrementing inside the
    // condition lets the unsigned index stop at 0 and skips the loop when there are no arguments.
    for (size_t i = args.size(); i-- > 0;) body += args[i].push;
    // The call keeps its result on the stack, and built-in 0x01 then takes it as its one argument
    // and records it.
    body += "    builtin " + name + " " + std::to_string(args.size()) + "\n    builtin.drop 0x01 1";
    // Each call gets a fresh main thread, so nothing an earlier call left on the stack can matter.
    // main_ has to be replaced at once, since the old thread is gone.
    FreeAllThreads();
    main_ = NewScriptThread(0);
    Run(Program(body));
    EXPECT_EQ(Recorded().size(), 1u) << name;
    // When nothing was recorded, type -1 makes the type check in the wrappers fail too, instead of
    // indexing an empty vector.
    return Recorded().empty() ? TRecorded{-1, 0, 0.0f, ""} : Recorded()[0];
  }
  int32_t Int(const std::string& name, const std::vector<TArg>& args) {
    TRecorded r = Call(name, args);
    EXPECT_EQ(r.type, kTypeInt) << name;
    return r.i;
  }
  std::string Text(const std::string& name, const std::vector<TArg>& args) {
    TRecorded r = Call(name, args);
    EXPECT_EQ(r.type, kTypeString) << name;
    return r.s;
  }
  float Float(const std::string& name, const std::vector<TArg>& args) {
    TRecorded r = Call(name, args);
    EXPECT_EQ(r.type, kTypeFloat) << name;
    return r.f;
  }
  void TearDown() override {
    // Done here and not at the end of the date test, so a failed assertion there cannot leave the
    // clock fixed for later tests.
    WallClockUseReal();
    RunTest::TearDown();
  }
};

// A negative count means everything that is left, while a negative start, or one at the end, gives
// "". Fields lose surrounding blanks and then one enclosing pair of quotes; an unpaired quote
// stays. string_from_codes uses the low 16 bits of each argument, low byte first: 0x4241 gives
// "AB", 0 gives nothing, and 0x00440045 gives just "E".
TEST_F(StringTest, TextCasesCountTwoByteCharactersOnce) {
  struct {
    const char* name;
    std::vector<TArg> args;
    std::string expected;
  } rows[] = {
      {"string_left", {S("abcd"), I(2)}, "ab"},
      {"string_left", {S("abcd"), I(-1)}, "abcd"},
      {"string_left", {S("ａｂｃｄ"), I(3)}, "ａｂｃ"},
      {"string_left", {S("aあb"), I(2)}, "aあ"},
      {"string_right", {S("abあい"), I(1)}, "い"},
      {"string_right", {S("abあい"), I(3)}, "bあい"},
      {"string_right", {S("abc"), I(-2)}, "abc"},
      {"string_mid", {S("abc"), I(3), I(1)}, ""},
      {"string_mid", {S("abc"), I(1), I(0)}, ""},
      {"string_mid", {S("ａｂｃｄ"), I(1), I(2)}, "ｂｃ"},
      {"string_mid", {S("abc"), I(1), I(-1)}, "bc"},
      {"string_mid", {S("abc"), I(-1), I(1)}, ""},
      {"string_lower", {S("ABCＡＢ表")}, "abcａｂ表"},
      {"string_upper", {S("abcａｂ表")}, "ABCＡＢ表"},
      {"string_field", {S("a, \"b c\" ,c"), I(1)}, "b c"},
      {"string_field", {S("a,b"), I(0)}, "a"},
      {"string_field", {S(" a ,\tb\t"), I(1)}, "b"},
      {"string_field", {S("a,\"x,y\""), I(1)}, "\"x"},  // quotes do not protect commas
      {"string_field", {S("a,\""), I(1)}, "\""},
      {"string_field", {S("a,b"), I(2)}, ""},
      {"string_field", {S("a,b"), I(-1)}, ""},
      {"string_field", {S("表,ソ,c"), I(1)}, "ソ"},
      {"int_to_string", {I(-2147483647 - 1)}, "-2147483648"},
      {"string_from_codes", {I(0x4241), I(0x43), I(0), I(0x00440045)}, "ABCE"},
      {"string_from_codes", {I(static_cast<int32_t>(0xA082))}, "\x82\xA0"},
  };
  for (const auto& r : rows) {
    // The rows share one expectation, so the trace is what tells which built-in failed.
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Text(r.name, r.args), r.expected);
  }
}

// Positions are counted in characters: う is found at 2 in あいう, not at byte 4. The search and the
// wildcard match ignore case, and either argument of the match may hold the pattern.
TEST_F(StringTest, CountsSearchesAndComparisons) {
  struct {
    const char* name;
    std::vector<TArg> args;
    // The signs are easy to misread. string_compare gives -1 when the first text sorts after the
    // second, the reverse of strcmp. string_wildcard_match gives -1 for a match and 0 for none,
    // whereas string_find uses -1 for "not found".
    int32_t expected;
  } rows[] = {
      {"string_length", {S("ａｂｃ")}, 3},
      {"string_length", {S("aあb")}, 3},
      {"string_length", {S("")}, 0},
      {"string_find", {S("abcABC"), S("CA")}, 2},
      {"string_find", {S("あいう"), S("う")}, 2},
      {"string_find", {S("ａｂｃ"), S("Ｃ")}, 2},
      {"string_find", {S("abc"), S("")}, 0},
      {"string_find", {S("abc"), S("x")}, -1},
      // "\x82\x60\x82\x61" holds the bytes "\x60\x82" only across two characters.
      {"string_find", {S("\x82\x60\x82\x61"), S("\x60\x82")}, -1},
      {"string_compare", {S("b"), S("a")}, -1},
      {"string_compare", {S("a"), S("b")}, 1},
      {"string_compare", {S("a"), S("a")}, 0},
      {"string_compare", {S("a"), S("A")}, -1},
      {"string_compare_nocase", {S("ABC"), S("abc")}, 0},
      {"string_compare_nocase", {S("Ａ"), S("ａ")}, 0},
      {"string_compare_nocase", {S("b"), S("A")}, -1},
      {"string_wildcard_match", {S("Abc"), S("a*")}, -1},
      {"string_wildcard_match", {S("abc"), S("a?c")}, -1},
      {"string_wildcard_match", {S("a?c"), S("abc")}, -1},
      {"string_wildcard_match", {S("ab"), S("abc")}, 0},
      {"string_wildcard_match", {S("ab"), S("AB")}, -1},
      {"string_wildcard_match", {S("abd"), S("abc")}, 0},
      {"string_wildcard_match", {S("*"), S("")}, -1},
      {"string_wildcard_match", {S("a"), S("a?")}, 0},
      {"string_field_count", {S("a,b,")}, 3},
      {"string_field_count", {S("")}, 1},
      {"string_field_count", {S("表,ソ")}, 2},
      {"string_to_int", {S("  -42xyz")}, -42},
      {"string_to_int", {S("+7")}, 7},
      {"string_to_int", {S("x1")}, 0},
      // The standard CRC-32 check value of "abc", taken of the lower-cased text.
      {"string_hash", {S("ABC")}, static_cast<int32_t>(0x352441C2)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Int(r.name, r.args), r.expected);
  }
}

TEST_F(StringTest, ResultsAreCutAtTheWorkArea) {
  // 1,500 two-byte characters: 3,000 bytes.
  std::string wide;
  for (int i = 0; i < 1500; ++i) wide += "あ";
  std::string upper = Text("string_upper", {S(wide)});
  EXPECT_EQ(upper.size(), 2046u);  // 2,047 bytes would split a character
  EXPECT_EQ(upper, wide.substr(0, 2046));
  // One-byte text fills all 2,047 bytes, although 2,500 characters were asked for.
  EXPECT_EQ(Text("string_left", {S(std::string(3000, 'a')), I(2500)}), std::string(2047, 'a'));
  // Only results are cut; the length is still counted over the whole 3,000-byte input.
  EXPECT_EQ(Int("string_length", {S(wide)}), 1500);
}

TEST_F(StringTest, IntHelpersHaveNoUndefinedCorners) {
  EXPECT_EQ(Int("int_abs", {I(-5)}), 5);
  EXPECT_EQ(Int("int_abs", {I(INT_MIN)}), INT_MIN);  // wraps
  EXPECT_EQ(Int("int_max", {I(3), I(9), I(-1)}), 9);
  EXPECT_EQ(Int("int_min", {I(3), I(9), I(-1)}), -1);
  EXPECT_EQ(Int("int_max", {I(4), I(2)}), 4);
  // With fewer than two arguments nothing below them is read: the value
  // pushed first stays out of it.
  Recorded().clear();
  // Reading too far would show at once: 1000 would win int_max and -1000 would win int_min. Those
  // two values stay on the stack through all three calls, and the closing pops remove them.
  Run(Program("    push.i 1000\n    push.i 5\n    builtin int_max 1\n    builtin.drop 0x01 1\n"
              "    push.i -1000\n    push.i 5\n    builtin int_min 1\n    builtin.drop 0x01 1\n"
              "    builtin int_max 0\n    builtin.drop 0x01 1\n    pop\n    pop"));
  ASSERT_EQ(Recorded().size(), 3u);
  EXPECT_EQ((std::vector<int>{Recorded()[0].i, Recorded()[1].i, Recorded()[2].i}), (std::vector<int>{5, 5, 0}));
}

TEST_F(StringTest, RandomNumbersFollowTheGenerator) {
  RandScript({5, 6, 7, 0});
  std::vector<int> got;
  for (int i = 0; i < 4; ++i) got.push_back(Int("random_int", {I(-4)}));
  // The remainder takes the sign of the drawn number, so a negative limit still gives 1, 2, 3 and
  // 0.
  EXPECT_EQ(got, (std::vector<int>{5 % -4, 6 % -4, 7 % -4, 0}));
  RandScript({10});
  EXPECT_EQ(Int("random_int", {I(3)}), 1);
  EXPECT_EQ(Int("random_int", {I(0)}), 0);
  // Exactly one report also shows that the negative limit was accepted without one.
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "乱数の種に０が指定されました。");
  // 32,767 is drawn again, so the result stays below 1.
  RandScript({32767, 16383});
  // A draw of 32,767 would give 32767 / 32767.0, exactly 1. The division is done in double and
  // narrowed afterwards.
  EXPECT_EQ(Float("random_float", {}), static_cast<float>(16383 / 32767.0));
  // Two rejected draws in a row show that the redraw repeats until another number comes.
  RandScript({32767, 32767, 0});
  EXPECT_EQ(Float("random_float", {}), 0.0f);
}

TEST_F(StringTest, AnglesUseTheEnginesPi) {
  EXPECT_EQ(Float("sin_deg", {F("90.0")}), 1.0f);
  EXPECT_EQ(Float("cos_deg", {F("0.0")}), 1.0f);
  EXPECT_EQ(Float("sin_deg", {F("30.0")}), static_cast<float>(std::sin(30.0 * 3.1415926535 / 180.0)));
  float t = Float("tan_deg", {F("90.0")});
  EXPECT_TRUE(std::isfinite(t));
  EXPECT_GT(t, 1e9f);
  // The constant stops at ten decimals, so 90 degrees lands about 4.5e-11 short of the pole and
  // the tangent is near 2.2e10. A more exact pi would give a far larger number and fail here.
  EXPECT_EQ(t, static_cast<float>(std::tan(90.0 * 3.1415926535 / 180.0)));
  EXPECT_EQ(Float("tan_deg", {F("45.0")}), static_cast<float>(std::tan(45.0 * 3.1415926535 / 180.0)));
}

// The result is value * elapsed / duration, with elapsed taken as a distance and capped at the
// duration: 200 * 250 / 1000 = 50 on either side of the start. A duration of 0 or less gives the
// full value. In the wrap case the clock runs from INT_MAX - 100 to INT_MIN + 99, which is 200 ms.
TEST_F(StringTest, TimeProgressScalesByTheElapsedPart) {
  struct {
    int32_t now, start, duration, value, expected;
  } rows[] = {
      {10250, 10000, 1000, 200, 50},         // 250 ms after the start
      {99999, 10000, 1000, 200, 200},        // long after the end
      {9750, 10000, 1000, 200, 50},          // 250 ms before the start
      {10250, 10000, 0, 200, 200},           // no duration
      {10250, 10000, -5, 200, 200},
      {10250, 10000, 1000, -200, -50},       // truncation toward zero
      {10001, 10000, 3, -2, 0},
      // The product does not fit 32 bits; the result does.
      {60000, 10000, 100000, 100000, 50000},
      // Across the wrap of the clock.
      {INT_MIN + 99, INT_MAX - 100, 1000, 1000, 200},
      {INT_MIN, INT_MAX, 2147483647, 2147483647, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.now);
    // The built-in takes the current time from g_run, not from an argument, so it is set before
    // the call.
    g_run.frame_time = r.now;
    EXPECT_EQ(Int("time_progress", {I(r.start), I(r.duration), I(r.value)}), r.expected);
  }
  g_run.frame_time = 12345;
  EXPECT_EQ(Int("get_frame_time", {}), 12345);
}

TEST_F(StringTest, DateAndTimeComeFromTheWallClockInItsZone) {
  // 2024-02-29 20:30:15 UTC; nine hours east it is already 1 March.
  WallClockFixInstant(1709238615);
  // 20:30:15 plus nine hours passes midnight, and the date has to move with the time.
  WallClockFixZone(9 * 3600);
  EXPECT_EQ(Text("date_string", {}), "24/03/01");
  EXPECT_EQ(Text("time_string", {}), "05:30:15");
  WallClockFixZone(0);
  EXPECT_EQ(Text("date_string", {}), "24/02/29");
  EXPECT_EQ(Text("time_string", {}), "20:30:15");
  // Three and a half hours west, so the minutes must shift as well as the hours.
  WallClockFixZone(-(3 * 3600 + 1800));
  EXPECT_EQ(Text("time_string", {}), "17:00:15");
}

}  // namespace
