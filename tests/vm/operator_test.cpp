// The stack operators, conversions and assignments, case by case.
#include <climits>
#include <cstring>

#include "vm_fixture.h"

namespace {


// Listings are UTF-8, while this file's plain literals become CP932.
const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

float Bits(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// The int column serves both number types. For a float it holds the bit pattern, so results are
// compared exactly and not within a tolerance.
struct TCase {
  const char* body;  // leaves one value on the stack
  int type;
  int32_t i;         // int result, or the float's expected bits when type is float
  const char* s;
};

class OperatorTest : public VmTest {
 protected:
  // Runs one body in a fresh thread and has built-in 0x1 record the value it leaves. The global
  // variables are not cleared here, so a body that reads a global should set it first or use a
  // name no other case sets. A failed ASSERT returns from Check alone, and the caller's loop goes
  // on with the next case.
  void Check(const TCase& c) {
    SCOPED_TRACE(c.body);
    Recorded().clear();
    ClearScriptErrorLog();
    // main_ is freed together with the others, so it must be replaced, and made current, before
    // Run uses it.
    FreeAllThreads();
    main_ = NewScriptThread(0);
    SetCurrentThread(main_);
    Run(Program(std::string(c.body) + "\n    builtin.drop 0x1 1"));
    ASSERT_EQ(Recorded().size(), 1u);
    const TRecorded& r = Recorded()[0];
    EXPECT_EQ(r.type, c.type);
    if (c.type == kTypeString) {
      EXPECT_EQ(r.s, c.s);
    } else if (c.type == kTypeFloat) {
      // For a float the recorded int field carries the bits. This comparison tells -0 from 0 and
      // can match a NaN, which == on floats could not do.
      EXPECT_EQ(static_cast<uint32_t>(r.i), static_cast<uint32_t>(c.i)) << r.f;
    } else {
      EXPECT_EQ(r.i, c.i);
    }
  }
};

// Copies the bits without converting the value: F(3.0f) is 0x40400000, not 3. memcpy is used
// because reading a float through an int pointer is undefined.
int32_t F(float f) {
  int32_t i;
  memcpy(&i, &f, 4);
  return i;
}

// Overflow wraps to 32 bits: 65536 * 65536 gives 0. Division by 0 multiplies by 10000, so 7 gives
// 70000, while 300000 gives 3000000000, which wraps to -1294967296. Shift counts use their low
// five bits, so 33 and -31 both shift by 1. Division rounds toward zero and the remainder takes
// the sign of the left side.
TEST_F(OperatorTest, IntArithmetic) {
  const TCase cases[] = {
      {"push.i 6\n push.i 7\n mul.i", kTypeInt, 42, ""},
      {"push.i 65536\n push.i 65536\n mul.i", kTypeInt, 0, ""},
      {"push.i 2147483647\n push.i 1\n add.i", kTypeInt, INT_MIN, ""},
      {"push.i -2147483648\n push.i 1\n sub.i", kTypeInt, INT_MAX, ""},
      {"push.i 7\n push.i 0\n div.i", kTypeInt, 70000, ""},
      {"push.i 300000\n push.i 0\n div.i", kTypeInt, static_cast<int32_t>(300000u * 10000u), ""},
      {"push.i 7\n push.i 0\n mod.i", kTypeInt, 0, ""},
      {"push.i -7\n push.i 2\n div.i", kTypeInt, -3, ""},
      {"push.i -7\n push.i 2\n mod.i", kTypeInt, -1, ""},
      {"push.i -2147483648\n push.i -1\n div.i", kTypeInt, INT_MIN, ""},
      {"push.i -2147483648\n push.i -1\n mod.i", kTypeInt, 0, ""},
      {"push.i 1\n push.i 33\n shl.i", kTypeInt, 2, ""},
      {"push.i 1\n push.i 31\n shl.i", kTypeInt, INT_MIN, ""},
      {"push.i -8\n push.i 33\n shr.i", kTypeInt, -4, ""},
      {"push.i -8\n push.i -31\n shr.i", kTypeInt, -4, ""},
      {"push.i 12\n push.i 10\n xor.i", kTypeInt, 6, ""},
      {"push.i 12\n push.i 10\n and.i", kTypeInt, 8, ""},
      {"push.i 12\n push.i 10\n or.i", kTypeInt, 14, ""},
      {"push.i 3\n push.i 0\n land", kTypeInt, 0, ""},
      {"push.i 3\n push.i -1\n land", kTypeInt, 1, ""},
      {"push.i 0\n push.i 0\n lor", kTypeInt, 0, ""},
      {"push.i 0\n push.i 9\n lor", kTypeInt, 1, ""},
      {"push.i 0\n lnot", kTypeInt, 1, ""},
      {"push.i 5\n lnot", kTypeInt, 0, ""},
      {"push.i 5\n not.i", kTypeInt, ~5, ""},
      {"push.i 5\n neg.i", kTypeInt, -5, ""},
      {"push.i -2147483648\n neg.i", kTypeInt, INT_MIN, ""},
      {"push.i 5\n nop.191\n nop.1a8\n nop.1a9", kTypeInt, 5, ""},
      // A string operand of an int operator counts as 0 and is released.
      {"push.s \"abc\"\n push.i 5\n add.i", kTypeInt, 5, ""},
      {"push.i 5\n push.s \"abc\"\n mul.i", kTypeInt, 0, ""},
      {"push.s \"abc\"\n neg.i", kTypeInt, 0, ""},
      {"push.s \"abc\"\n lnot", kTypeInt, 1, ""},
  };
  for (const TCase& c : cases) Check(c);
}

// True is not the same number everywhere: ge.i, lt.f and ge.f answer -1, the other comparisons
// here answer 1. Scripts can see the difference if they compute with the result, so it must be
// kept. A NaN is not equal to itself, and an int operand of a float comparison is converted first.
TEST_F(OperatorTest, Comparisons) {
  // String comparison ignores case, for full-width letters too. "a" against "B" shows it for
  // order: by plain bytes 0x61 is above 0x42 and le.s would answer 0.
  const TCase cases[] = {
      {"push.i 2\n push.i 3\n le.i", kTypeInt, 1, ""},
      {"push.i 3\n push.i 3\n le.i", kTypeInt, 1, ""},
      {"push.i 4\n push.i 3\n le.i", kTypeInt, 0, ""},
      {"push.i 2\n push.i 3\n lt.i", kTypeInt, 1, ""},
      {"push.i 3\n push.i 3\n lt.i", kTypeInt, 0, ""},
      {"push.i 3\n push.i 2\n ge.i", kTypeInt, -1, ""},
      {"push.i 2\n push.i 3\n ge.i", kTypeInt, 0, ""},
      {"push.i 3\n push.i 2\n gt.i", kTypeInt, 1, ""},
      {"push.i -1\n push.i 1\n gt.i", kTypeInt, 0, ""},
      {"push.i 3\n push.i 3\n eq.i", kTypeInt, 1, ""},
      {"push.i 3\n push.i 4\n ne.i", kTypeInt, 1, ""},
      {"push.f 2.0\n push.f 3.0\n lt.f", kTypeInt, -1, ""},
      {"push.f 3.0\n push.f 3.0\n lt.f", kTypeInt, 0, ""},
      {"push.f 3.0\n push.f 2.0\n ge.f", kTypeInt, -1, ""},
      {"push.f 2.0\n push.f 3.0\n le.f", kTypeInt, 1, ""},
      {"push.f 3.5\n push.f 2.0\n gt.f", kTypeInt, 1, ""},
      {"push.i 2\n push.f 2.0\n eq.f", kTypeInt, 1, ""},
      {"push.f 2.5\n push.i 2\n ne.f", kTypeInt, 1, ""},
      {"push.f bits:0x7FC00000\n push.f bits:0x7FC00000\n eq.f", kTypeInt, 0, ""},
      {"push.s \"abc\"\n push.s \"ABC\"\n eq.s", kTypeInt, 1, ""},
      {U8(u8"push.s \"ａｂ\"\n push.s \"ＡＢ\"\n eq.s"), kTypeInt, 1, ""},
      {"push.s \"abc\"\n push.s \"abd\"\n lt.s", kTypeInt, 1, ""},
      {"push.s \"b\"\n push.s \"A\"\n gt.s", kTypeInt, 1, ""},
      {"push.s \"b\"\n push.s \"B\"\n ge.s", kTypeInt, 1, ""},
      {"push.s \"a\"\n push.s \"B\"\n le.s", kTypeInt, 1, ""},
      {"push.s \"a\"\n push.s \"b\"\n ne.s", kTypeInt, 1, ""},
      {"push.s \"\"\n push.s \"\"\n eq.s", kTypeInt, 1, ""},
  };
  for (const TCase& c : cases) Check(c);
}

TEST_F(OperatorTest, FloatsAndStrings) {
  // 16777216 is 2 to the 24th, where a single can no longer hold odd numbers, so adding 1.0
  // changes nothing. The Japanese result is given as CP932 bytes because string literals are
  // converted from the listing's UTF-8. A string ends at its first NUL, so 41 00 42 00 reads as
  // "A".
  const TCase cases[] = {
      {"push.f 7.0\n push.f 0.0\n div.f", kTypeFloat, F(700000.0f), ""},
      {"push.f 1.0\n push.f 4.0\n div.f", kTypeFloat, F(0.25f), ""},
      {"push.f 1.5\n push.f 2.0\n mul.f", kTypeFloat, F(3.0f), ""},
      {"push.i 3\n push.f 0.5\n add.f", kTypeFloat, F(3.5f), ""},
      {"push.f 0.5\n push.i 3\n sub.f", kTypeFloat, F(-2.5f), ""},
      // Computed in double, stored as single: no double rounding surprise.
      {"push.f 0.1\n push.f 0.2\n add.f", kTypeFloat, F(static_cast<float>(double{0.1f} + double{0.2f})), ""},
      {"push.f 16777216.0\n push.f 1.0\n add.f", kTypeFloat, F(16777216.0f), ""},
      {"push.f 2.5\n neg.f", kTypeFloat, F(-2.5f), ""},
      {"push.f -2.7\n ftoi", kTypeInt, -2, ""},
      {"push.f 2.7\n ftoi", kTypeInt, 2, ""},
      {"push.f bits:0x7FC00000\n ftoi", kTypeInt, INT_MIN, ""},
      {"push.f 3e9\n ftoi", kTypeInt, INT_MIN, ""},
      {"push.f -3e9\n ftoi", kTypeInt, INT_MIN, ""},
      {"push.f bits:0x7F800000\n ftoi", kTypeInt, INT_MIN, ""},
      {"push.i -7\n itof", kTypeFloat, F(-7.0f), ""},
      {"push.s \"ab\"\n push.s \"cd\"\n add.s", kTypeString, 0, "abcd"},
      {U8(u8"push.s \"\"\n push.s \"日本\"\n add.s"), kTypeString, 0, "\x93\xfa\x96\x7b"},
      {"push.s x\"41 42\"", kTypeString, 0, "AB"},  // no NUL in the literal: one is added
      {"push.s x\"41 00 42 00\"", kTypeString, 0, "A"},
  };
  for (const TCase& c : cases) Check(c);
}

TEST_F(OperatorTest, ArrayIdentity) {
  // eq.ia compares which block is meant and not the contents: slot 1 loaded twice is one block,
  // while the empty array made for the mismatch is another. Built-in 0x2 then records the number
  // of values on the stack.
  Run(Program(
      "    push.i 0\n    locals iarr\n"
      "    load iarr _a slot=1\n    load iarr _a slot=1\n    eq.ia\n    builtin.drop 0x1 1\n"
      "    load iarr _a slot=1\n    load iarr _b slot=0\n    ne.ia\n    builtin.drop 0x1 1\n"
      "    load iarr _a slot=1\n    load iarr _b slot=0\n    eq.ia\n    builtin.drop 0x1 1\n"
      "    builtin.drop 0x2 0"));
  ASSERT_EQ(Recorded().size(), 4u);
  // slot 0 holds an int, so _b is a mismatch: reported, an empty array pushed.
  EXPECT_EQ(Recorded()[0].i, 1);
  // ne.ia answers 1 because the replacement array is a different block from the one in slot 1.
  EXPECT_EQ(Recorded()[1].i, 1);
  EXPECT_EQ(Recorded()[2].i, 0);
  EXPECT_EQ(Recorded()[3].i, 3);  // dummy, the int and the array: nothing left over
}

// Every assignment opcode on a variable: the value stored, the value left by
// the expression form, and the stack count after the statement form.
struct TAssignCase {
  const char* op;
  const char* init;  // instruction pushing the variable's first value
  const char* type;  // variable type name in the operand
  const char* rhs;
  int32_t var;       // expected variable (bits for floats)
  int32_t top;       // expected expression result (bits for floats)
};

// With variables the expression form yields the new value, with one exception: modset.i by 0
// leaves the variable at 7 but yields 0. Shift counts are masked as in the plain operators, so 36
// shifts by 4 and 1 becomes 16. The right side is converted to the variable's type, -2.9 becoming
// -2.
TEST_F(OperatorTest, AssignmentOperatorsOnVariables) {
  const TAssignCase cases[] = {
      {"set.i", "push.i 1", "int", "push.i 9", 9, 9},
      {"set.i", "push.i 1", "int", "push.f -2.9", -2, -2},
      {"set.f", "push.f 1.0", "float", "push.i 3", F(3.0f), F(3.0f)},
      {"mulset.i", "push.i 6", "int", "push.i 7", 42, 42},
      {"mulset.f", "push.f 1.5", "float", "push.f 2.0", F(3.0f), F(3.0f)},
      {"divset.i", "push.i 7", "int", "push.i 2", 3, 3},
      {"divset.i", "push.i 7", "int", "push.i 0", 70000, 70000},
      {"divset.f", "push.f 7.0", "float", "push.f 0.0", F(700000.0f), F(700000.0f)},
      {"divset.f", "push.f 7.0", "float", "push.i 2", F(3.5f), F(3.5f)},
      {"modset.i", "push.i 7", "int", "push.i 4", 3, 3},
      {"modset.i", "push.i 7", "int", "push.i 0", 7, 0},
      {"addset.i", "push.i 2147483647", "int", "push.i 1", INT_MIN, INT_MIN},
      {"addset.f", "push.f 1.0", "float", "push.i 2", F(3.0f), F(3.0f)},
      {"subset.i", "push.i 1", "int", "push.i 3", -2, -2},
      {"subset.f", "push.f 1.0", "float", "push.f 0.25", F(0.75f), F(0.75f)},
      {"shlset.i", "push.i 1", "int", "push.i 36", 16, 16},
      {"shrset.i", "push.i -64", "int", "push.i 34", -16, -16},
      {"andset.i", "push.i 12", "int", "push.i 10", 8, 8},
      {"xorset.i", "push.i 12", "int", "push.i 10", 6, 6},
      {"orset.i", "push.i 12", "int", "push.i 10", 14, 14},
  };
  // The same cases run on three kinds of global and on a local in slot 0, as each prefix must give
  // the same results.
  const char* scopes[] = {"@v", "%v", "#v", "_v slot=0"};
  for (const char* scope : scopes) {
    for (const TAssignCase& c : cases) {
      for (bool keep : {true, false}) {
        SCOPED_TRACE(std::string(c.op) + (keep ? ".v " : " ") + scope + " " + c.rhs);
        std::string var = std::string(c.type) + " " + scope;
        // A local needs another setup and leaves one more value on the stack, which is why the
        // expected count further down depends on it.
        bool local = scope[0] == '_';
        // For a local, the pushed first value simply stays on the stack and is slot 0. For a
        // global it has to be stored with set.i or set.f, which takes it off the stack again.
        std::string body = local ? std::string("    ") + c.init + "\n" : std::string("    ") + c.init + "\n    set" +
                                                                             (c.type[0] == 'f' ? ".f " : ".i ") + var + "\n";
        // The .v form leaves its value on the stack and the plain form does not. The next line
        // records and removes that value, so both forms should reach the count with the same
        // stack.
        body += std::string("    ") + c.rhs + "\n    " + c.op + (keep ? ".v " : " ") + var + "\n";
        body += keep ? "    builtin.drop 0x1 1\n" : "";
        // The count is taken before the variable is loaded; otherwise the loaded value would be
        // counted too.
        body += "    builtin.drop 0x2 0\n    load " + var + "\n    builtin.drop 0x1 1";
        Recorded().clear();
        FreeAllThreads();
        // v changes between int and float from case to case, so the globals of the previous run
        // must go before the name is used again.
        FreeGlobalTables();
        ResetSaveGlobals();
        main_ = NewScriptThread(0);
        SetCurrentThread(main_);
        ClearScriptErrorLog();
        Run(Program(body));
        EXPECT_TRUE(ScriptErrorLog().empty()) << (ScriptErrorLog().empty() ? "" : ScriptErrorLog()[0]);
        // The records come in a fixed order: the expression's value if it is kept, then the stack
        // count, then the variable.
        ASSERT_EQ(Recorded().size(), keep ? 3u : 2u);
        size_t at = 0;
        if (keep) {
          EXPECT_EQ(Recorded()[at++].i, c.top);
        }
        // Statement form: nothing left but the dummy (and the local).
        EXPECT_EQ(Recorded()[at++].i, local ? 2 : 1);
        EXPECT_EQ(Recorded()[at].i, c.var);
      }
    }
  }
}

// For a string, the recorded int is the number of references to its block. Assignment adds a
// reference and copies no text, while addset.s gives @a a new block, so @b still reads "shared".
// Appending to the unset @new works as if it held an empty string.
TEST_F(OperatorTest, StringAssignmentsShareAndFreeOnce) {
  Run(Program(
      "    push.s \"shared\"\n    set.s.v str @a\n    set.s.v str @b\n    builtin.drop 0x1 1\n"
      "    load str @a\n    builtin.drop 0x1 1\n"
      "    push.s \"x\"\n    addset.s.v str @a\n    builtin.drop 0x1 1\n"
      "    load str @b\n    builtin.drop 0x1 1\n"
      "    push.s \"y\"\n    addset.s str @new\n    load str @new\n    builtin.drop 0x1 1\n"
      "    push.i 0\n    set.i int @a\n    push.i 0\n    set.i int @b\n    builtin.drop 0x2 0"));
  ASSERT_EQ(Recorded().size(), 6u);
  EXPECT_EQ(Recorded()[0].s, "shared");
  EXPECT_EQ(Recorded()[0].i, 3);  // two variables and the stack
  EXPECT_EQ(Recorded()[1].i, 3);  // two variables and the load
  EXPECT_EQ(Recorded()[2].s, "sharedx");
  EXPECT_EQ(Recorded()[2].i, 2);  // the variable and the expression's copy
  EXPECT_EQ(Recorded()[3].s, "shared");
  EXPECT_EQ(Recorded()[3].i, 2);  // @b and the load: @a let go of it
  EXPECT_EQ(Recorded()[4].s, "y");
  // Storing ints into @a and @b releases their strings, and the count of 1 is the dummy alone, so
  // no form left a value behind.
  EXPECT_EQ(Recorded()[5].i, 1);
}

// An element assignment takes the value first and then the subscripts. The arrays made on first
// use have one element, yet subscripts 5 and -1 are used without another report, as they end up on
// that element.
TEST_F(OperatorTest, ElementAssignments) {
  // A 1 x 1 x 1 array from the report on first use, then elements of int,
  // float and string arrays with each operator family.
  Run(Program(
      "    push.i 7\n    push.i 0\n    eset.i int @ia subs=1\n"  // missing array: reported, made
      "    push.i 0\n    push.i 0\n    emodset.i.v int @ia subs=1\n    builtin.drop 0x1 1\n"
      "    push.i 0\n    eload int @ia subs=1\n    builtin.drop 0x1 1\n"
      "    push.i 6\n    push.i 5\n    emulset.i.v int @ia subs=1\n    builtin.drop 0x1 1\n"
      "    push.i 3\n    push.i 0\n    eaddset.i.v int @ia subs=1\n    builtin.drop 0x1 1\n"
      "    push.i 0\n    eload int @ia pre++ subs=1\n    builtin.drop 0x1 1\n"
      "    push.i 0\n    push.i 0\n    edivset.i int @ia subs=1\n"
      "    push.i 0\n    eload int @ia subs=1\n    builtin.drop 0x1 1\n"
      "    push.f 7.0\n    push.i 0\n    eset.f float @fa subs=1\n"
      "    push.f 0.0\n    push.i 0\n    edivset.f float @fa subs=1\n"
      "    push.i 0\n    eload float @fa subs=1\n    builtin.drop 0x1 1\n"
      "    push.i 2\n    push.i 0\n    emulset.f float @fa subs=1\n"
      "    push.i 0\n    eload float @fa neg subs=1\n    builtin.drop 0x1 1\n"
      "    push.s \"a\"\n    push.i 0\n    eset.s str @sa subs=1\n"
      "    push.s \"b\"\n    push.i 0\n    eaddset.s.v str @sa subs=1\n    builtin.drop 0x1 1\n"
      "    push.i -1\n    eload str @sa subs=1\n    builtin.drop 0x1 1\n"
      "    builtin.drop 0x2 0"));
  // @ia, @fa and @sa are each reported at their first use. Later uses find the array made then and
  // add nothing to the log.
  ASSERT_EQ(ScriptErrorLog().size(), 3u);  // three missing arrays
  EXPECT_EQ(ScriptErrorLog()[0], "Array : イニシャライズされていない配列を参照しました");
  ASSERT_EQ(Recorded().size(), 11u);
  EXPECT_EQ(Recorded()[0].i, 0);   // remainder by 0: the expression keeps the RHS 0
  EXPECT_EQ(Recorded()[1].i, 0);   // ... and the element becomes 0
  EXPECT_EQ(Recorded()[2].i, 0);   // 0 * 6: multiply writes the product into the top
  EXPECT_EQ(Recorded()[3].i, 3);   // add: the expression yields the RHS
  EXPECT_EQ(Recorded()[4].i, 4);   // pre-increment of the element
  // The element was 4 after the increment, so dividing by 0 gives 4 * 10000.
  EXPECT_EQ(Recorded()[5].i, 40000);  // divide by 0 multiplies by 10000
  EXPECT_EQ(Recorded()[6].type, kTypeFloat);
  EXPECT_EQ(Recorded()[6].f, 70000.0f);  // float divide by 0.0 multiplies by 10000.0
  // The 70000.0 from the division is multiplied by the int 2, converted to float, and the neg mark
  // on the load turns the sign. The element itself stays positive.
  EXPECT_EQ(Recorded()[7].f, -140000.0f);
  EXPECT_EQ(Recorded()[8].s, "ab");
  // Two references: the element and the value left by the expression form.
  EXPECT_EQ(Recorded()[8].i, 2);
  EXPECT_EQ(Recorded()[9].s, "ab");
  EXPECT_EQ(Recorded()[10].i, 1);
}

// The increment is applied before the unary mark: 5 with pre-- neg is -(5 - 1) = -4. post++ yields
// the old value and changes the variable afterwards, which is why that case drops the first result
// and loads again. A variable that was never set reads as 0 or as an empty string.
TEST_F(OperatorTest, LoadsApplyIncrementAndUnary) {
  const TCase cases[] = {
      {"push.i 5\n set.i int @x\n load int @x pre++", kTypeInt, 6, ""},
      {"push.i 5\n set.i int @x\n load int @x post++\n pop\n load int @x", kTypeInt, 6, ""},
      {"push.i 5\n set.i int @x\n load int @x post--", kTypeInt, 5, ""},
      {"push.i 5\n set.i int @x\n load int @x pre-- neg", kTypeInt, -4, ""},
      {"push.i 0\n set.i int @x\n load int @x not", kTypeInt, 1, ""},
      {"push.i 5\n set.i int @x\n load int @x bnot", kTypeInt, ~5, ""},
      {"push.f 1.5\n set.f float @y\n load float @y pre++", kTypeFloat, F(2.5f), ""},
      {"push.f 1.5\n set.f float @y\n load float @y neg", kTypeFloat, F(-1.5f), ""},
      // A float load of an int variable reads its bits unconverted.
      {"push.i 1\n set.i int @x\n load float @x", kTypeFloat, 1, ""},
      {"load int @never", kTypeInt, 0, ""},
      {"load str @never", kTypeString, 0, ""},
  };
  for (const TCase& c : cases) Check(c);
  (void)Bits;
}

// Unlike the float load of an int, a str load of an int variable cannot just reuse the bits, since
// 5 is no string. It logs one error and pushes an empty string, so the code after it still finds a
// value of the expected type.
TEST_F(OperatorTest, MismatchedLoadIsReportedAndSafe) {
  Run(Program("    push.i 5\n    set.i int @x\n    load str @x\n    builtin.drop 0x1 1"));
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "発見した変数のタイプが違うエラー\nスタックに積まれて居ないのに参照したんではないか？");
  ASSERT_EQ(Recorded().size(), 1u);
  EXPECT_EQ(Recorded()[0].type, kTypeString);
  EXPECT_EQ(Recorded()[0].s, "");
}

}  // namespace

namespace {

// Every element assignment opcode on int and float arrays: the element stored,
// the value left by the expression form and the stack count after the
// statement form.
TEST_F(OperatorTest, AssignmentOperatorsOnElements) {
  struct Case {
    const char* op;
    const char* elem;  // element type name
    const char* init;
    const char* rhs;
    int32_t element;   // bits for float arrays
    int32_t top;       // the expression's value (bits for floats)
  };
  // edivset.f by 0.0 multiplies by 10000, giving 70000.0, whereas divset.f on a variable gives
  // 700000.0. emodset.i by 0 sets the element to 0, whereas modset.i leaves the variable alone.
  // These differences belong to the expected behaviour and should not be evened out.
  const Case cases[] = {
      {"eset.i", "int", "push.i 1", "push.i 9", 9, 9},
      {"emulset.i", "int", "push.i 6", "push.i 7", 42, 42},
      {"edivset.i", "int", "push.i 7", "push.i 2", 3, 2},
      {"edivset.i", "int", "push.i 7", "push.i 0", 70000, 0},
      {"emodset.i", "int", "push.i 7", "push.i 4", 3, 4},
      {"emodset.i", "int", "push.i 7", "push.i 0", 0, 0},
      {"eaddset.i", "int", "push.i 2147483647", "push.i 1", INT_MIN, 1},
      {"esubset.i", "int", "push.i 1", "push.i 3", -2, 3},
      {"eshlset.i", "int", "push.i 1", "push.i 36", 16, 36},
      {"eshrset.i", "int", "push.i -64", "push.i 34", -16, 34},
      {"eandset.i", "int", "push.i 12", "push.i 10", 8, 10},
      {"exorset.i", "int", "push.i 12", "push.i 10", 6, 10},
      {"eorset.i", "int", "push.i 12", "push.i 10", 14, 10},
      {"eset.f", "float", "push.f 1.0", "push.f 2.5", F(2.5f), F(2.5f)},
      {"emulset.f", "float", "push.f 1.5", "push.f 2.0", F(3.0f), F(2.0f)},
      {"emulset.f", "float", "push.f 1.5", "push.i 2", F(3.0f), 2},
      {"edivset.f", "float", "push.f 7.0", "push.f 2.0", F(3.5f), F(2.0f)},
      {"edivset.f", "float", "push.f 7.0", "push.f 0.0", F(70000.0f), F(0.0f)},
      {"eaddset.f", "float", "push.f 1.0", "push.i 2", F(3.0f), 2},
      {"esubset.f", "float", "push.f 1.0", "push.f 0.25", F(0.75f), F(0.25f)},
  };
  for (const Case& c : cases) {
    for (bool keep : {true, false}) {
      SCOPED_TRACE(std::string(c.op) + (keep ? ".v " : " ") + c.rhs);
      std::string arr = std::string(c.elem) + " _a slot=0 subs=1";
      // The element is set through subscript 0, changed through 5 and read back through -1. The
      // array has one element, so the three must reach the same place, and a subscript out of
      // range must log nothing. A local array is used, so no globals have to be cleared between
      // cases.
      std::string body = std::string("    locals ") + (c.elem[0] == 'f' ? "farr" : "iarr") + "\n    " + c.init +
                         "\n    push.i 0\n    eset." + (c.elem[0] == 'f' ? "f " : "i ") + arr + "\n    " + c.rhs +
                         "\n    push.i 5\n    " + c.op + (keep ? ".v " : " ") + arr + "\n" +
                         (keep ? "    builtin.drop 0x1 1\n" : "") +
                         "    builtin.drop 0x2 0\n    push.i -1\n    eload " + arr + "\n    builtin.drop 0x1 1";
      Recorded().clear();
      ClearScriptErrorLog();
      Run(Program(body));
      EXPECT_TRUE(ScriptErrorLog().empty()) << (ScriptErrorLog().empty() ? "" : ScriptErrorLog()[0]);
      ASSERT_EQ(Recorded().size(), keep ? 3u : 2u);
      size_t at = 0;
      if (keep) {
        EXPECT_EQ(Recorded()[at++].i, c.top);
      }
      // Had the statement form left its right side behind, or had an operator not removed its
      // subscript, this count would be higher than 2.
      EXPECT_EQ(Recorded()[at++].i, 2);  // the dummy and the array
      EXPECT_EQ(Recorded()[at].i, c.element);
    }
  }
}

// Array and string assignment share the block: counts through a statement and
// an expression, then released exactly once.
TEST_F(OperatorTest, ArrayAssignmentsShareTheBlock) {
  // set.ia.v leaves the array on the stack, and the set.ia after it stores that same value in %y,
  // so one load serves two assignments. Recording then drops the second load, which gives back its
  // reference.
  Run(Program(
      "    locals iarr\n    load iarr _a slot=0\n    set.ia.v iarr @x\n    set.ia iarr %y\n"
      "    load iarr _a slot=0\n    builtin.drop 0x1 1\n"
      "    push.i 0\n    set.i int @x\n    load iarr %y\n    builtin.drop 0x1 1"));
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].i, 4);  // the local, @x, %y and the load
  // Storing an int in @x releases its reference, leaving the local, %y and the new load. A block
  // freed too early or counted twice would show up as another number here.
  EXPECT_EQ(Recorded()[1].i, 3);  // @x let go of it
}

}  // namespace
