// A function may take values only from its own frame: pops, argument counts
// of calls and built-ins, and array subscripts that reach below the frame's
// locals base (into its arguments and its callers' values, which they still
// own) are script errors that end the thread.
#include <string>

#include "vm/dispatch.h"
#include "vm/interpreter.h"
#include "vm_fixture.h"

namespace {

using FrameBoundTest = VmTest;

// The caller keeps a string and an int of its own on the stack across the
// call; after a sound return it records both.
std::string CallerOf(const std::string& call, const std::string& callee) {
  return Program("    push.s \"caller\"\n    push.i 7\n" + call +
                     "\n    builtin.drop 0x1 1\n    builtin.drop 0x1 1\n    builtin.drop 0x1 1",
                 ".func f f\nf:\n" + callee + "\n    ret\n.func g g\ng:\n    push.i 0\n    ret\n");
}

TEST_F(FrameBoundTest, TakingBelowTheFramesBaseEndsTheThread) {
  struct Case {
    const char* what;
    const char* call;
    const char* callee;
  };
  const Case cases[] = {
      {"two pops more than pushed", "    call f 0", "    pop\n    pop\n    push.i 0"},
      {"a pop of the argument count", "    push.i 1\n    call f 1", "    pop\n    push.i 0"},
      {"a built-in whose count reaches the arguments", "    push.i 1\n    call f 1",
       "    push.i 2\n    builtin.drop 0x1 3\n    push.i 0"},
      {"a built-in whose count reaches the caller", "    call f 0", "    push.i 2\n    builtin 0x1 4"},
      {"a call whose count reaches the caller", "    call f 0", "    push.i 2\n    call g 3"},
      {"a statement store of a value not pushed", "    call f 0", "    set.i int _x slot=-1\n    push.i 0"},
      {"an operator on values not pushed", "    call f 0", "    push.i 1\n    add.i"},
      {"a conditional jump on a value not pushed", "    call f 0", "    jt done\ndone:\n    push.i 0"},
      {"subscripts not pushed", "    call f 0", "    push.i 1\n    eload int @arr subs=3"},
      {"an element store short of its subscripts", "    call f 0",
       "    push.i 5\n    push.i 1\n    eset.i int @arr subs=2\n    push.i 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearScriptErrorLog();
    Recorded().clear();
    FreeAllThreads();
    main_ = NewScriptThread(0);
    SetCurrentThread(main_);
    Run(CallerOf(c.call, c.callee));
    EXPECT_EQ(ScriptErrorLog().size(), 1u);
    EXPECT_TRUE(Recorded().empty());
    EXPECT_EQ(IsThreadListed(main_), nullptr);
    EXPECT_EQ(GetRunState(), 5);  // the main thread ended
  }
}

TEST_F(FrameBoundTest, CallsWithinTheFrameStillWork) {
  // The callee uses its argument by slot, leaves one result, and the caller's
  // values are intact afterwards.
  Run(CallerOf("    push.i 3\n    call f 1",
               "    argcheck int\n    load int _a slot=-2\n    push.i 2\n    builtin 0x1 1\n    add.i"));
  EXPECT_TRUE(ScriptErrorLog().empty());
  ASSERT_EQ(Recorded().size(), 4u);
  EXPECT_EQ(Recorded()[0].i, 2);  // the built-in's argument
  EXPECT_EQ(Recorded()[1].i, 3);  // 3 + the built-in's 0
  EXPECT_EQ(Recorded()[2].i, 7);
  EXPECT_EQ(Recorded()[3].s, "caller");
}

// Native code working on a frame pushed for a call: the value stack
// operations and the array subscripts keep to it too.
class FrameBoundNativeTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    PushString("caller");
    caller_ = StackTop()->s;
    PushFrame(main_);
    SetRunState(0);
  }
  TString* caller_ = nullptr;
};

TEST_F(FrameBoundNativeTest, PopValueStopsAtTheFramesBase) {
  PushInt(1);
  PopValue();
  EXPECT_TRUE(ScriptErrorLog().empty());
  PopValue();
  EXPECT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(main_->state, kThreadEnded);
  EXPECT_EQ(GetRunState(), 4);
  EXPECT_EQ(StackCount(), 2);
  EXPECT_EQ(caller_->count, 1);
  EXPECT_STREQ(caller_->text, "caller");
}

TEST_F(FrameBoundNativeTest, PopArrayIndexStopsAtTheFramesBase) {
  TValue v{};
  v.type = kTypeIntArray;
  v.a = NewArray(kTypeIntArray, 2, 3, 4);
  PushInt(1);
  EXPECT_EQ(PopArrayIndex(&v, 3), 0);
  EXPECT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(main_->state, kThreadEnded);
  EXPECT_EQ(caller_->count, 1);
  ReleaseValue(&v);
}

TEST_F(FrameBoundNativeTest, PopArgumentsStopsAtTheFramesBase) {
  PushInt(1);
  PushInt(0);  // a result
  PopArguments(StackCount() - 3, StackCount(), 0);
  EXPECT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(main_->state, kThreadEnded);
  EXPECT_EQ(StackCount(), 3);  // the result at the frame's base
  EXPECT_EQ(caller_->count, 1);
}

}  // namespace
