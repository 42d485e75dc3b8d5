// The array and variable built-ins: dimensions, copies, empty arrays, and
// variables read and written by name.
#include <string>
#include <vector>

#include "files/crc.h"
#include "run_fixture.h"

namespace {

using Ints = std::vector<int>;

// What 0x30 saw of the array it was given.
struct TArrayShape {
  int type;
  int dim1, dim2, dim3;
  // The reference count while the built-in runs, when its argument is still held.
  int refs;
  int64_t elements;
  bool zero;               // every int or float element 0
  std::vector<std::string> texts;  // string elements ("<null>" for none)
  // Addresses for identity checks only. No reference is taken, so they must not be followed once
  // the script has run.
  std::vector<const TString*> blocks;
};
// RecArray is a free function and can reach the tests only through a global. SetUp clears it, and
// tests that run several scripts clear it between rows.
std::vector<TArrayShape> g_arrays;

int RecArray(TArgs& a) {
  TArray* arr = a.Array(1);
  // With no array the dimensions stay 0, which no real array has, so a missing one cannot pass as
  // empty.
  TArrayShape s{a.Type(1), 0, 0, 0, 0, 0, true, {}, {}};
  if (arr != nullptr) {
    s.dim1 = arr->dim1;
    s.dim2 = arr->dim2;
    s.dim3 = arr->dim3;
    s.refs = arr->count;
    int64_t n = ArrayElementCount(arr);
    s.elements = n;
    for (int64_t i = 0; i < n; ++i) {
      if (arr->type == kTypeStringArray) {
        TString* e = ArrayStrings(arr)[i];
        // The size includes the terminator, hence the - 1. Taking the length from it also keeps
        // zero bytes inside a text.
        s.texts.push_back(e ? std::string(e->text, static_cast<size_t>(e->size - 1)) : "<null>");
        s.blocks.push_back(e);
      } else if (ArrayInts(arr)[i] != 0) {
        // Float elements are read through ArrayInts as well, so zero here means that all bits are
        // clear.
        s.zero = false;
      }
    }
  }
  g_arrays.push_back(s);
  // Callers discard this with builtin.drop, but a result has to be there to discard.
  PushInt(0);
  return 0;
}

class VariableTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    g_arrays.clear();
    AddExtraBuiltin({"rec_array", 0x30, TBuiltinKind::Standard, RecArray});
  }
  // The variable with this full name, in any table.
  TValue* Var(const char* name) { return FindVariableAnyScope(Crc32String(name)); }
  // Writes straight to a table, past the name handling of the built-ins. The name must therefore
  // be complete, group included, because its CRC is the key.
  TValue* Put(int16_t scope, const char* name, int32_t v) {
    TValue key{};
    key.hash = Crc32String(name);
    key.scope = scope;
    key.type = kTypeInt;
    key.i = v;
    return StoreVariable(&key, nullptr);
  }
};

// Pushes the last dimension first, so that the first one ends on top as argument 1: {2, 3} gives a
// push of 3 and then of 2.
std::string Args(const Ints& dims) {
  std::string out;
  for (size_t i = dims.size(); i-- > 0;) out += "    push.i " + std::to_string(dims[i]) + "\n";
  return out;
}

// Missing leading dimensions are 1, so {5} becomes 1 x 1 x 5 and {2, 3} becomes 1 x 2 x 3. Four
// arguments set all three dimensions to 4, whatever their values, which makes 64 elements.
TEST_F(VariableTest, DimensionsFollowTheArgumentCountWithTheLastFastest) {
  struct {
    const char* name;
    Ints dims;
    Ints expected;
    int64_t elements;
    int type;
  } rows[] = {
      {"new_int_array", {5}, {1, 1, 5}, 5, kTypeIntArray},
      {"new_int_array", {2, 3}, {1, 2, 3}, 6, kTypeIntArray},
      {"new_int_array", {2, 3, 4}, {2, 3, 4}, 24, kTypeIntArray},
      {"new_int_array", {1, 1, 1, 1}, {4, 4, 4}, 64, kTypeIntArray},  // any other count: the count itself
      {"new_float_array", {3, 2}, {1, 3, 2}, 6, kTypeFloatArray},
      {"new_string_array", {2}, {1, 1, 2}, 2, kTypeStringArray},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name + ::testing::PrintToString(r.dims));
    g_arrays.clear();
    // The new array stays on the stack as the single argument of 0x30, which records it.
    Run(Program(Args(r.dims) + "    builtin " + r.name + " " + std::to_string(r.dims.size()) +
                "\n    builtin.drop 0x30 1"));
    ASSERT_EQ(g_arrays.size(), 1u);
    const TArrayShape& s = g_arrays[0];
    EXPECT_EQ(s.type, r.type);
    EXPECT_EQ((Ints{s.dim1, s.dim2, s.dim3}), r.expected);
    EXPECT_EQ(s.elements, r.elements);
    // Only the stack holds the new array; a higher count would mean it is never freed.
    EXPECT_EQ(s.refs, 1);
    EXPECT_TRUE(s.zero);
    if (r.type == kTypeStringArray) {
      // The built-in gives each element an empty string of its own; "<null>" would appear here if
      // it left the elements unset.
      EXPECT_EQ(s.texts, (std::vector<std::string>{"", ""}));
    }
  }
  // No row clears the log, so this covers them all.
  EXPECT_TRUE(ScriptErrorLog().empty());
}

// Whatever the reason for refusing, the script still receives a usable 1 x 1 x 1 array and runs
// on. {1024, 1025} is the closest miss, at 2^20 + 1,024 string elements.
TEST_F(VariableTest, DimensionsBelowOneAndHugeTotalsGiveTheEmptyArrayAfterAReport) {
  struct {
    const char* name;
    Ints dims;
    const char* report;
  } rows[] = {
      {"new_int_array", {-1}, "配列数は1以上を指定してください。"},
      {"new_int_array", {3, 0}, "配列数は1以上を指定してください。"},
      {"new_float_array", {-5, 2, 2}, "配列数は1以上を指定してください。"},
      {"new_string_array", {0}, "配列数は1以上を指定してください。"},
      {"new_int_array", {0}, "配列数は1以上を指定してください。"},
      // 2^33 elements: the product is taken in 64 bits and refused.
      {"new_int_array", {65536, 65536, 2}, nullptr},
      {"new_int_array", {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, nullptr},
      // Found by the interpreter fuzzer: 2^24 elements, each with a string
      // block of its own, were a gigabyte; a string array has at most 2^20.
      {"new_string_array", {16, 1024, 1024}, nullptr},
      {"new_string_array", {1024, 1025}, nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name + ::testing::PrintToString(r.dims));
    g_arrays.clear();
    // Each row must produce exactly one report, so the previous row's must go first.
    ClearScriptErrorLog();
    Run(Program(Args(r.dims) + "    builtin " + r.name + " " + std::to_string(r.dims.size()) +
                "\n    builtin.drop 0x30 1"));
    ASSERT_EQ(g_arrays.size(), 1u);
    EXPECT_EQ((Ints{g_arrays[0].dim1, g_arrays[0].dim2, g_arrays[0].dim3}), (Ints{1, 1, 1}));
    ASSERT_EQ(ScriptErrorLog().size(), 1u);
    // Rows with a null report fix only the number of reports and leave the wording open.
    if (r.report) {
      EXPECT_EQ(ScriptErrorLog()[0], r.report);
    }
  }
}

TEST_F(VariableTest, EmptyArraysHoldOneDefaultElement) {
  Run(Program(
      "    builtin empty_int_array 0\n    builtin.drop 0x30 1\n    builtin empty_float_array 0\n    builtin.drop 0x30 1\n"
      "    builtin empty_string_array 0\n    builtin.drop 0x30 1"));
  ASSERT_EQ(g_arrays.size(), 3u);
  Ints types;
  for (const TArrayShape& s : g_arrays) {
    types.push_back(s.type);
    EXPECT_EQ((Ints{s.dim1, s.dim2, s.dim3}), (Ints{1, 1, 1}));
    EXPECT_TRUE(s.zero);
  }
  EXPECT_EQ(types, (Ints{kTypeIntArray, kTypeFloatArray, kTypeStringArray}));
  // An empty string, not a missing one.
  EXPECT_EQ(g_arrays[2].texts, (std::vector<std::string>{""}));
}

// The copy must have its own array block and its own string blocks, so a write to either side
// cannot show in the other. The script records _a, then _b, then _a again after _b[0] has been
// changed to "w".
TEST_F(VariableTest, CopiesShareNothingWithTheirSource) {
  // _a = new_string_array(2); _a[0] = "x"; _a[1] = "yz"; _b = copy; _b[0] = "w"
  Run(Program("    locals sarr sarr iarr iarr\n    push.i 2\n    builtin new_string_array 1\n    set.sa sarr _a slot=0\n"
              "    push.s \"x\"\n    push.i 0\n    eset.s str _a slot=0 subs=1\n"
              "    push.s \"yz\"\n    push.i 1\n    eset.s str _a slot=0 subs=1\n"
              "    load sarr _a slot=0\n    builtin copy_string_array 1\n    set.sa sarr _b slot=1\n"
              "    load sarr _a slot=0\n    builtin.drop 0x30 1\n    load sarr _b slot=1\n    builtin.drop 0x30 1\n"
              "    push.s \"w\"\n    push.i 0\n    eset.s str _b slot=1 subs=1\n"
              "    load sarr _a slot=0\n    builtin.drop 0x30 1\n"
              // an int array of 2 x 3 copied element by element
              "    push.i 3\n    push.i 2\n    builtin new_int_array 2\n    set.ia iarr _c slot=2\n"
              "    push.i 7\n    push.i 1\n    push.i 2\n    eset.i int _c slot=2 subs=2\n"
              "    load iarr _c slot=2\n    builtin copy_int_array 1\n    set.ia iarr _d slot=3\n"
              "    push.i 1\n    push.i 2\n    eload int _d slot=3 subs=2\n    builtin.drop 0x10 1\n"
              "    load iarr _d slot=3\n    load iarr _c slot=2\n    eq.ia\n    builtin.drop 0x10 1"));
  ASSERT_EQ(g_arrays.size(), 3u);
  const TArrayShape &src = g_arrays[0], &copy = g_arrays[1], &after = g_arrays[2];
  EXPECT_EQ(copy.texts, (std::vector<std::string>{"x", "yz"}));
  EXPECT_EQ((Ints{copy.dim1, copy.dim2, copy.dim3}), (Ints{1, 1, 2}));
  // Equal texts alone would also fit two arrays holding the same strings; different addresses rule
  // that out.
  for (size_t i = 0; i < 2; ++i) EXPECT_NE(copy.blocks[i], src.blocks[i]);
  // A shared array would show "w" in the first place.
  EXPECT_EQ(after.texts, (std::vector<std::string>{"x", "yz"}));
  // 7 was stored at row 1, column 2, the last element of the 2 x 3 array, so all six had to be
  // copied to find it. The 0 is eq.ia, which compares the arrays themselves and not their
  // contents.
  EXPECT_EQ(RunLog(), (Ints{7, 0}));  // the element came along; the blocks differ
  EXPECT_TRUE(ScriptErrorLog().empty());
}

// Being an array is not enough, as the second row shows: an int array is refused by
// copy_string_array.
TEST_F(VariableTest, CopyOfAValueThatIsNotAnArrayOfItsTypeIsReported) {
  struct {
    std::string arg;
    const char* name;
    int type;
  } rows[] = {
      {"    push.i 5\n", "copy_int_array", kTypeIntArray},
      {"    push.i 1\n    builtin new_int_array 1\n", "copy_string_array", kTypeStringArray},
      {"    push.s \"x\"\n", "copy_float_array", kTypeFloatArray},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    g_arrays.clear();
    ClearScriptErrorLog();
    Run(Program(r.arg + "    builtin " + r.name + " 1\n    builtin.drop 0x30 1"));
    ASSERT_EQ(g_arrays.size(), 1u);
    // The fallback has the type named by the built-in, not the type of the argument.
    EXPECT_EQ(g_arrays[0].type, r.type);
    EXPECT_EQ((Ints{g_arrays[0].dim1, g_arrays[0].dim2, g_arrays[0].dim3}), (Ints{1, 1, 1}));
    ASSERT_EQ(ScriptErrorLog().size(), 1u);
    // The message starts with the name the script called, so one check serves all three built-ins.
    EXPECT_EQ(ScriptErrorLog()[0], std::string(r.name) + " : 配列の型が違います");
  }
}

// A name without a group gets "@GLOBAL" added before it is hashed. The first character is the
// sigil and never starts a group, so "@" alone becomes "@@GLOBAL".
TEST_F(VariableTest, NamesWithoutAGroupReadTheGlobalGroup) {
  Put(kScopeSaveGlobal, "@flag@GLOBAL", 11);
  Put(kScopeSaveGlobal, "@flag@SCENE", 22);
  Put(kScopeSaveGlobal, "@@GLOBAL", 33);
  // The same key in two tables: the persistent one wins.
  Put(kScopeSaveGlobal, "#both@GLOBAL", 1);
  Put(kScopePersistent, "#both@GLOBAL", 2);
  // Thread-local variables are found too.
  Put(kScopeThread, "%t@GLOBAL", 44);
  Run(Program("    push.s \"@flag\"\n    builtin get_variable 1\n    builtin.drop 0x10 1\n"
              "    push.s \"@flag@SCENE\"\n    builtin get_variable 1\n    builtin.drop 0x10 1\n"
              "    push.s \"@\"\n    builtin get_variable 1\n    builtin.drop 0x10 1\n"
              "    push.s \"#both\"\n    builtin get_variable 1\n    builtin.drop 0x10 1\n"
              "    push.s \"%t\"\n    builtin get_variable 1\n    builtin.drop 0x10 1\n"
              "    push.s \"@none\"\n    builtin get_variable_quiet 1\n    builtin.drop 0x10 1\n"
              "    push.s \"@none\"\n    builtin get_variable 1\n    builtin.drop 0x10 1"));
  // In call order; the last two zeros are the missing variable, read by the quiet form and then by
  // the reporting one.
  EXPECT_EQ(RunLog(), (Ints{11, 22, 33, 2, 44, 0, 0}));
  // Six variables' worth of calls and the quiet miss leave no report; only the final call does,
  // and it names the completed variable.
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "get_variable : 変数[ @none@GLOBAL ]は存在しません");
}

TEST_F(VariableTest, ATwoByteCharacterEndingInTheAtByteIsNoGroup) {
  // 0x8140 (the full-width space) has 0x40, "@", as its trail byte.
  Put(kScopeSaveGlobal, "@\x81\x40@GLOBAL", 5);
  // The name is given as bytes with its terminator. A plain byte search would take the second 40
  // for the start of a group, leave out "@GLOBAL" and find nothing.
  Run(Program("    push.s x\"40 81 40 00\"\n    builtin get_variable 1\n    builtin.drop 0x10 1"));
  EXPECT_EQ(RunLog(), (Ints{5}));
}

TEST_F(VariableTest, StringReadsCopyTheTextAndRefuseOtherTypes) {
  Run(Program("    push.s \"hello\"\n    set.s str @name\n    push.i 4\n    set.i int @count\n"
              "    push.s \"@name\"\n    builtin get_variable$ 1\n    builtin.drop 0x01 1\n"
              "    push.s \"@count\"\n    builtin get_variable$ 1\n    builtin.drop 0x01 1\n"
              "    push.s \"@count\"\n    builtin get_variable_quiet$ 1\n    builtin.drop 0x01 1\n"
              "    push.s \"@none\"\n    builtin get_variable_quiet$ 1\n    builtin.drop 0x01 1\n"
              "    push.s \"@none\"\n    builtin get_variable$ 1\n    builtin.drop 0x01 1\n"
              "    push.s \"@name\"\n    builtin get_variable 1\n    builtin.drop 0x10 1"));
  // Only the string reads go to 0x01; the last read uses the number form and lands in RunLog.
  ASSERT_EQ(Recorded().size(), 5u);
  EXPECT_EQ(Recorded()[0].s, "hello");
  // Sharing the variable's block would make the count at least 2, one for the variable and one for
  // the stack.
  EXPECT_EQ(Recorded()[0].i, 1);  // a copy of its own, held by the stack only
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(Recorded()[i].s, "") << i;
  EXPECT_EQ(RunLog(), (Ints{0}));  // a string has no number
  // Five reads fail, but the two quiet ones say nothing.
  ASSERT_EQ(ScriptErrorLog().size(), 3u);
  EXPECT_EQ(ScriptErrorLog()[0], "get_variable$ : 変数[ @count@GLOBAL ]は文字列ではありません");
  EXPECT_EQ(ScriptErrorLog()[1], "get_variable$ : 変数[ @none@GLOBAL ]は存在しません");
  EXPECT_EQ(ScriptErrorLog()[2], "get_variable : 変数[ @name@GLOBAL ]は数値ではありません");
}

// The value is pushed first and the name last, so the name is argument 1. The sigil picks the
// table: % for the thread, # for persistent and @ for save-global. @f is set twice, to cover both
// making the variable and finding it again.
TEST_F(VariableTest, SetVariableChoosesTheTableBySigilAndCreatesMissingOnes) {
  Run(Program("    push.i 5\n    push.s \"%count\"\n    builtin set_variable 2\n    builtin.drop 0x10 1\n"
              "    push.i 6\n    push.s \"#p\"\n    builtin.drop set_variable 2\n"
              "    push.i 7\n    push.s \"@g@SCENE\"\n    builtin.drop set_variable 2\n"
              "    push.f 2.5\n    push.s \"@f\"\n    builtin.drop set_variable 2\n"
              "    push.i 3\n    builtin new_int_array 1\n    push.s \"@arr\"\n    builtin.drop set_variable 2\n"
              "    push.f 2.5\n    push.s \"@f\"\n    builtin.drop set_variable 2"));
  // Only the first call keeps its result, and success gives 0.
  EXPECT_EQ(RunLog(), (Ints{0}));
  TValue key{};
  key.hash = Crc32String("%count@GLOBAL");
  key.scope = kScopeThread;
  // FindVariable looks only in the table of the key's scope, so this proves where the variable
  // went; Var would accept it in any table.
  TValue* count = FindVariable(&key, nullptr);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->i, 5);
  key.hash = Crc32String("#p@GLOBAL");
  key.scope = kScopePersistent;
  ASSERT_NE(FindVariable(&key, nullptr), nullptr);
  EXPECT_EQ(FindVariable(&key, nullptr)->i, 6);
  key.hash = Crc32String("@g@SCENE");
  key.scope = kScopeSaveGlobal;
  ASSERT_NE(FindVariable(&key, nullptr), nullptr);
  EXPECT_EQ(FindVariable(&key, nullptr)->i, 7);
  // Floats and arrays only make the variable.
  TValue* f = Var("@f@GLOBAL");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type, kTypeFloat);
  // 2.5 was given twice and still does not arrive, whether the variable was new or already there.
  EXPECT_EQ(f->f, 0.0f);
  TValue* arr = Var("@arr@GLOBAL");
  ASSERT_NE(arr, nullptr);
  EXPECT_EQ(arr->type, kTypeIntArray);
  // The array passed in had three elements; the variable has the default of one.
  EXPECT_EQ(arr->a->dim3, 1);
  EXPECT_TRUE(ScriptErrorLog().empty());
}

// The second call replaces a string with a string, so the reference to "text" must be given up as
// "other" comes in.
TEST_F(VariableTest, SetVariableSharesAString) {
  Run(Program("    push.s \"text\"\n    push.s \"@s\"\n    builtin.drop set_variable 2\n"
              "    push.s \"other\"\n    push.s \"@s\"\n    builtin.drop set_variable 2"));
  TValue* s = Var("@s@GLOBAL");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->type, kTypeString);
  EXPECT_STREQ(StringText(s->s), "other");
  EXPECT_EQ(s->s->count, 1);  // the stack's reference went with the call
}

// Four refusals in turn: a local name, a name without a sigil, a string for an int variable and an
// int for a string variable. The last two need variables that already exist, since a missing one
// would take the type of the value.
TEST_F(VariableTest, SetVariableRefusesLocalsBadNamesAndValuesOfAnotherType) {
  Put(kScopeSaveGlobal, "@n@GLOBAL", 9);
  Run(Program("    push.s \"s\"\n    set.s str @s\n"
              "    push.i 1\n    push.s \"_x\"\n    builtin set_variable 2\n    builtin.drop 0x10 1\n"
              "    push.i 1\n    push.s \"x\"\n    builtin.drop set_variable 2\n"
              "    push.s \"t\"\n    push.s \"@n\"\n    builtin.drop set_variable 2\n"
              "    push.i 1\n    push.s \"@s\"\n    builtin.drop set_variable 2"));
  // A refused call still answers 0, the same as a successful one, so only the log tells them
  // apart.
  EXPECT_EQ(RunLog(), (Ints{0}));
  ASSERT_EQ(ScriptErrorLog().size(), 4u);
  EXPECT_EQ(ScriptErrorLog()[0], "set_variable : [ _x@GLOBAL ]ローカル変数は設定できません");
  EXPECT_EQ(ScriptErrorLog()[1], "set_variable : [ x@GLOBAL ]変数名が間違っています");
  EXPECT_EQ(ScriptErrorLog()[2], "set_variable : [ @n@GLOBAL ]変数の型が違います");
  EXPECT_EQ(ScriptErrorLog()[3], "set_variable : [ @s@GLOBAL ]変数の型が違います");
  // A refused name must not leave an empty variable behind.
  EXPECT_EQ(Var("_x@GLOBAL"), nullptr);
  EXPECT_EQ(Var("x@GLOBAL"), nullptr);
  EXPECT_EQ(Var("@n@GLOBAL")->type, kTypeInt);
  // A type mismatch leaves both the type and the old value as they were.
  EXPECT_EQ(Var("@n@GLOBAL")->i, 9);
  EXPECT_EQ(Var("@s@GLOBAL")->type, kTypeString);
  EXPECT_STREQ(StringText(Var("@s@GLOBAL")->s), "s");
}

}  // namespace
