// Values, the value stack, the variable tables and array subscripts.
#include <gtest/gtest.h>

#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

// Exercises the value layer directly, without running a script: values go onto the current
// thread's stack, from there into the variable tables, and are looked up again by hash and scope.
// The fixture makes a new thread current before each test, because the stack and the thread-scope
// table belong to it, and frees threads and global tables afterwards. Strings and arrays are
// shared by reference count, so a test that copies a value must add a reference before storing the
// copy. The error log starts empty, which lets tests count reports.
class ValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetScriptErrorEcho(false);
    ClearScriptErrorLog();
    thread_ = NewScriptThread(0);
    SetCurrentThread(thread_);
  }
  void TearDown() override {
    FreeAllThreads();
    FreeGlobalTables();
  }
  TThread* thread_ = nullptr;
};

// Starts zeroed, so a key stored without setting its value writes an int 0.
TValue Key(uint32_t hash, int16_t scope, int16_t type = kTypeInt) {
  TValue v{};
  v.hash = hash;
  v.scope = scope;
  v.type = type;
  return v;
}

TEST_F(ValueTest, PushesGrowTheStackAndKeepValues) {
  // A new thread already holds one entry, the dummy int 0 that keeps the stack from ever being
  // empty.
  EXPECT_EQ(StackCount(), 1);
  EXPECT_EQ(StackEntry(0)->type, kTypeInt);
  EXPECT_EQ(StackEntry(0)->i, 0);
  // 1,015 pushes on top of the dummy make 1,016 entries: capacity - 8 reached.
  for (int i = 1; i < 1016; ++i) PushInt(i);
  EXPECT_EQ(StackCount(), 1016);
  // The stack grows by 256 entries while eight are still free: 1024 becomes 1280.
  EXPECT_EQ(thread_->stack_capacity, 1280);
  // Growing must carry the old entries over. ASSERT stops at the first wrong one instead of
  // reporting a thousand.
  for (int i = 1; i < 1016; ++i) ASSERT_EQ(StackEntry(i)->i, i);
  EXPECT_EQ(StackTop()->i, 1015);
  EXPECT_EQ(StackTop()->scope, kScopeLocal);
  // Entry 0 is never popped.
  for (int i = 0; i < 2000; ++i) PopValue();
  EXPECT_EQ(StackCount(), 1);
}

TEST_F(ValueTest, StringSharedByTwoVariablesAndTheStackIsFreedOnce) {
  PushString("shared");
  TString* s = StackTop()->s;
  TValue a = *StackTop();
  a.hash = 0x100;
  a.scope = kScopeSaveGlobal;
  // Copying the TValue copied only the pointer. StoreVariable keeps the reference it is handed, so
  // the copy needs one of its own before it goes into the table.
  AddValueRef(&a);
  StoreVariable(&a, nullptr);
  TValue b = *StackTop();
  b.hash = 0x200;
  b.scope = kScopeThread;
  AddValueRef(&b);
  StoreVariable(&b, nullptr);
  EXPECT_EQ(s->count, 3);
  PopValue();
  EXPECT_EQ(s->count, 2);
  TValue k = Key(0x100, kScopeSaveGlobal);
  k.i = 5;
  // Storing an int over the string must give up the table's reference: the count goes 3, 2 after
  // the pop, and 1 here.
  StoreVariable(&k, nullptr);
  EXPECT_EQ(s->count, 1);
  EXPECT_STREQ(s->text, "shared");
  TValue k2 = Key(0x200, kScopeThread);
  StoreVariable(&k2, nullptr);  // frees it; LeakSanitizer and ASan watch both ways
  EXPECT_EQ(FindVariable(&k, nullptr)->i, 5);
}

TEST_F(ValueTest, StringArrayReleasesItsElementsButSharedOnesSurvive) {
  TArray* a = NewArray(kTypeStringArray, 1, 1, 3);
  ASSERT_NE(a, nullptr);
  TString* kept = NewStringZ("kept");
  ArrayStrings(a)[0] = kept;
  // The array owns the reference the string was created with; this second one belongs to the test
  // and is what keeps the block alive past the array.
  ++kept->count;
  ArrayStrings(a)[1] = NewStringZ("dropped");
  // element 2 stays null (reads as "")
  EXPECT_STREQ(StringText(ArrayStrings(a)[2]), "");
  TValue v{};
  v.type = kTypeStringArray;
  v.a = a;
  ReleaseValue(&v);
  EXPECT_EQ(kept->count, 1);
  EXPECT_STREQ(kept->text, "kept");
  ReleaseString(kept);
}

TEST_F(ValueTest, InitValueGivesTheEmptyDefaultOfEachType) {
  // Relies on the type constants being consecutive from kTypeInt to kTypeStringArray.
  for (int16_t type = kTypeInt; type <= kTypeStringArray; ++type) {
    TValue v = Key(0x42, kScopeThread, type);
    // A non-zero start makes sure that the zero found below was written by InitValue.
    v.i = 77;
    InitValue(&v);
    EXPECT_EQ(v.hash, 0x42u);
    EXPECT_EQ(v.type, type);
    switch (type) {
      case kTypeInt: EXPECT_EQ(v.i, 0); break;
      case kTypeFloat: EXPECT_EQ(v.f, 0.0f); break;
      case kTypeString:
        // The size counts the terminator, so an empty string has size 1.
        EXPECT_EQ(v.s->size, 1);
        EXPECT_EQ(v.s->count, 1);
        break;
      default:
        EXPECT_EQ(v.a->dim1, 1);
        EXPECT_EQ(v.a->dim2, 1);
        EXPECT_EQ(v.a->dim3, 1);
        // Here the single string element is a real empty string, unlike the null elements NewArray
        // leaves. Float arrays take the other branch, since 0.0f has all bits clear.
        if (type == kTypeStringArray) EXPECT_EQ(ArrayStrings(v.a)[0]->size, 1);
        else EXPECT_EQ(ArrayInts(v.a)[0], 0);
    }
    ReleaseValue(&v);
  }
}

TEST_F(ValueTest, ArraySizesAreCheckedIn64Bits) {
  struct Case { int32_t d1, d2, d3; bool ok; };
  const Case cases[] = {
      {1, 1, 1, true},
      {2, 3, 4, true},
      {0, 1, 1, false},
      {1, -1, 1, false},
      {65536, 65536, 2, false},  // 2^33 elements: would wrap in 32 bits
      {2147483647, 2147483647, 2147483647, false},
      {1, 1, static_cast<int32_t>(kArrayMaxElements), true},
      {1, 1, static_cast<int32_t>(kArrayMaxElements) + 1, false},
  };
  for (const Case& c : cases) {
    ClearScriptErrorLog();
    TArray* a = NewArray(kTypeIntArray, c.d1, c.d2, c.d3);
    EXPECT_EQ(a != nullptr, c.ok) << c.d1 << "x" << c.d2 << "x" << c.d3;
    // A refusal must be reported and a success must not.
    EXPECT_EQ(ScriptErrorLog().empty(), c.ok);
    if (a != nullptr) {
      ArrayInts(a)[ArrayElementCount(a) - 1] = 1;  // the last element is inside the block
      ReleaseArray(a);
    }
  }
  // String arrays, whose elements each hold a string block, stop sooner.
  TArray* s = NewArray(kTypeStringArray, 1, 1024, 1024);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ArrayElementCount(s), kStringArrayMaxElements);
  ReleaseArray(s);
  ClearScriptErrorLog();
  // 1025 * 1024 is 1,024 elements over the limit of 2^20 that the array above just met.
  EXPECT_EQ(NewArray(kTypeStringArray, 1, 1025, 1024), nullptr);
  EXPECT_EQ(ScriptErrorLog().size(), 1u);
}

// The last subscript moves fastest and each one wraps within its own dimension, negative ones from
// the end. In the 1 x 2 x 3 array, {3, 4} becomes row 1, column 1, so index 1 * 3 + 1 = 4, and
// {-1} becomes 2.
TEST_F(ValueTest, SubscriptsWrap) {
  TValue v{};
  v.type = kTypeIntArray;
  v.a = NewArray(kTypeIntArray, 1, 2, 3);
  struct Case { std::vector<int32_t> subs; int32_t index; };
  const Case cases[] = {
      {{-1}, 2}, {{7}, 1}, {{3}, 0}, {{4}, 1},
      {{1, -1}, 5}, {{-1, -1}, 5}, {{0, 0}, 0}, {{3, 4}, 4},
      {{0, 1, 2}, 5}, {{5, 1, 2}, 5},
  };
  for (const Case& c : cases) {
    // Subscripts are pushed in written order, which leaves the last one on top.
    for (int32_t s : c.subs) PushInt(s);
    EXPECT_EQ(PopArrayIndex(&v, static_cast<int>(c.subs.size())), c.index);
    EXPECT_EQ(StackCount(), 1);
  }
  // Only the dimensions are read, so an array without elements on the C++ stack will do; it must
  // not be released.
  TArray five{};
  five.dim1 = five.dim2 = 1;
  five.dim3 = 5;
  int32_t s = -1;
  EXPECT_EQ(ArrayIndexOf(&five, &s, 1), 4);
  s = 7;
  EXPECT_EQ(ArrayIndexOf(&five, &s, 1), 2);
  ReleaseValue(&v);
}

TEST_F(ValueTest, UninitialisedArrayIsReportedAndStaysInside) {
  TArray empty{};
  TValue v{};
  v.type = kTypeIntArray;
  v.a = &empty;
  PushInt(3);
  PushInt(9);
  // Wrapping by a dimension of 0 would divide by zero, so index 0 is answered instead. Both
  // subscripts still have to leave the stack.
  EXPECT_EQ(PopArrayIndex(&v, 2), 0);
  EXPECT_EQ(StackCount(), 1);
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "配列が初期化されていません。");
}

TEST_F(ValueTest, SlotHintsAreUsedWhenRightAndRewrittenWhenNot) {
  for (uint32_t h = 1; h <= 5; ++h) {
    TValue k = Key(h, kScopeSaveGlobal);
    k.i = static_cast<int32_t>(h * 10);
    int16_t hint = -1;
    StoreVariable(&k, &hint);
    // A hint that did not fit is rewritten with the index of the new entry.
    EXPECT_EQ(hint, static_cast<int16_t>(h - 1));
  }
  TValue k = Key(4, kScopeSaveGlobal);
  // Below the table, past its end, and on an existing entry with another hash; each must end at
  // index 3, where hash 4 lives.
  for (int16_t bad : {int16_t{-3}, int16_t{99}, int16_t{0}}) {
    int16_t hint = bad;
    TValue* v = FindVariable(&k, &hint);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->i, 40);
    EXPECT_EQ(hint, 3);
  }
  // A hint on the right entry answers it even when an earlier entry has the
  // same hash (no search is made).
  TValue dup = Key(4, kScopeSaveGlobal);
  // Appending directly is needed to get a duplicate, because StoreVariable would find the first
  // entry and overwrite it.
  TValue* extra = AppendVariable(GetSaveGlobalTable());
  *extra = dup;
  extra->i = 99;
  int16_t hint = 5;
  EXPECT_EQ(FindVariable(&k, &hint)->i, 99);
  EXPECT_EQ(FindVariable(&k, nullptr)->i, 40);
}

// The scopes are filled from the weakest to the strongest, so each store must hide the one before:
// thread, then save-global, then persistent.
TEST_F(ValueTest, LookupOrderAcrossScopes) {
  TValue t = Key(7, kScopeThread);
  t.i = 3;
  StoreVariable(&t, nullptr);
  EXPECT_EQ(FindVariableAnyScope(7)->i, 3);
  EXPECT_EQ(FindGlobalVariable(7), nullptr);
  TValue g = Key(7, kScopeSaveGlobal);
  g.i = 2;
  StoreVariable(&g, nullptr);
  EXPECT_EQ(FindVariableAnyScope(7)->i, 2);
  TValue p = Key(7, kScopePersistent);
  p.i = 1;
  StoreVariable(&p, nullptr);
  EXPECT_EQ(FindVariableAnyScope(7)->i, 1);
  EXPECT_EQ(FindGlobalVariable(7)->i, 1);
  EXPECT_EQ(FindVariableAnyScope(8), nullptr);
  // Scope 4 has no table, so nothing may be added for it.
  TValue bad = Key(7, 4);
  EXPECT_EQ(FindOrAddVariable(&bad, nullptr), nullptr);
}

TEST_F(ValueTest, ThreadTableGrowsAt1016) {
  // Hashes run from 1 to 1015, so the 5000 stored later is certain to be a new entry.
  for (uint32_t h = 0; h < 1015; ++h) {
    TValue k = Key(h + 1, kScopeThread);
    StoreVariable(&k, nullptr);
  }
  EXPECT_EQ(thread_->locals.capacity, 1024);
  TValue k = Key(5000, kScopeThread);
  StoreVariable(&k, nullptr);
  EXPECT_EQ(thread_->locals.count, 1016);
  // The same rule as for the stack: eight free entries trigger a growth of 256.
  EXPECT_EQ(thread_->locals.capacity, 1280);
}

TEST_F(ValueTest, LocalSlotsOutsideTheStackReadADummy) {
  PushInt(11);  // slot 0 (locals base 1)
  int16_t slot = 0;
  TValue k = Key(0, kScopeLocal);
  EXPECT_EQ(FindVariable(&k, &slot)->i, 11);
  // With two entries on the stack, slot 1 is just past the top, slot -1 is the dummy below the
  // locals and slot -2 lies before the block. The large values test the range check far outside.
  for (int16_t bad : {int16_t{1}, int16_t{-1}, int16_t{-2}, int16_t{30000}, int16_t{-30000}}) {
    ClearScriptErrorLog();
    slot = bad;
    TValue* v = FindVariable(&k, &slot);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, LocalSlotDummy());
    EXPECT_EQ(v->i, 0);
    EXPECT_EQ(ScriptErrorLog().size(), 1u);
  }
}

}  // namespace
