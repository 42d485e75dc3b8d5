// Jumps, switch and case, calls and returns, argument checks, event targets,
// line marks, built-in and message hand-over, and the faults that end a thread.
#include <cstring>

#include "platform/msgbox.h"
#include "vm/opcodes.h"
#include "vm/run_control.h"
#include "vm_fixture.h"

namespace {

constexpr uint32_t kWaitKey = 0x00000003;      // waits while its counter runs
constexpr uint32_t kLineReadKey = 0x00000004;  // records the line-read flag
int g_wait_turns = 0;

int WaitBuiltin(int) {
  if (g_wait_turns > 0) {
    --g_wait_turns;
    return 1;
  }
  PushInt(StackTop()->i * 2);  // the argument is still there after every wait
  return 0;
}

int LineReadBuiltin(int) {
  Recorded().push_back(TRecorded{-3, IsLineRead(), 0.0f, ""});
  PushInt(0);
  return 0;
}

class ControlTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    VmRegisterBuiltin(kWaitKey, WaitBuiltin);
    VmRegisterBuiltin(kLineReadKey, LineReadBuiltin);
  }
  std::vector<int32_t> Got() {
    std::vector<int32_t> v;
    for (const TRecorded& r : Recorded()) v.push_back(r.i);
    return v;
  }
};

using Ints = std::vector<int32_t>;

TEST_F(ControlTest, ConditionalJumpsTestTruth) {
  struct Case {
    const char* push;
    int jt_taken;
  };
  const Case cases[] = {
      {"push.i 0", 0}, {"push.i -1", 1}, {"push.f 0.0", 0}, {"push.f -0.0", 0}, {"push.f 0.5", 1},
      {"push.s \"\"", 0}, {"push.s \"a\"", 1}, {"push.f bits:0x00000001", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.push);
    Recorded().clear();
    for (const char* op : {"jt", "jf"}) {
      Run(Program(std::string("    ") + c.push + "\n    " + op +
                  " yes\n    push.i 0\n    builtin.drop 0x1 1\n    ret\nyes:\n    push.i 1\n    builtin.drop 0x1 1"));
    }
    ASSERT_EQ(Recorded().size(), 2u);
    EXPECT_EQ(Recorded()[0].i, c.jt_taken);
    EXPECT_EQ(Recorded()[1].i, 1 - c.jt_taken);
  }
}

TEST_F(ControlTest, CaseInstructionsCompareByTheTopsType) {
  struct Case {
    const char* subject;
    const char* op;
    const char* top;
    int holds;
  };
  const Case cases[] = {
      {"push.i 2", "case.eq", "push.i 2", 1}, {"push.i 2", "case.eq", "push.i 3", 0},
      {"push.i -2", "case.lt", "push.i 1", 1}, {"push.i 2", "case.lt", "push.i 1", 0},
      {"push.i 2", "case.gt", "push.i 1", 1}, {"push.i 1", "case.gt", "push.i 1", 0},
      {"push.i 1", "case.ge", "push.i 1", 1}, {"push.i 0", "case.ge", "push.i 1", 0},
      {"push.i 1", "case.le", "push.i 1", 1}, {"push.i 2", "case.le", "push.i 1", 0},
      {"push.f 1.5", "case.eq", "push.f 1.5", 1}, {"push.i 2", "case.lt", "push.f 2.5", 1},
      {"push.s \"Abc\"", "case.eq", "push.s \"aBC\"", 1}, {"push.s \"a\"", "case.lt", "push.s \"B\"", 1},
      {"push.s \"b\"", "case.eq", "push.s \"a\"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.subject) + " " + c.op + " " + c.top);
    Recorded().clear();
    Run(Program(std::string("    ") + c.subject + "\n    select next\nnext:\n    " + c.top + "\n    " + c.op +
                " no\n    pop\n    push.i 1\n    builtin.drop 0x1 1\n    ret\nno:\n    pop\n    push.i 0\n"
                "    builtin.drop 0x1 1\n    builtin.drop 0x2 0"));
    ASSERT_GE(Recorded().size(), 1u);
    EXPECT_EQ(Recorded()[0].i, c.holds);
  }
}

TEST_F(ControlTest, SwitchTablesClampAndEmptyTablesDoNotJump) {
  const char* table =
      "    switch a b c\n    push.i 99\n    builtin.drop 0x1 1\n    ret\n"
      "a:\n    push.i 0\n    builtin.drop 0x1 1\n    ret\n"
      "b:\n    push.i 1\n    builtin.drop 0x1 1\n    ret\n"
      "c:\n    push.i 2\n    builtin.drop 0x1 1\n    ret\n";
  for (int i : {0, 1, 2, -5, 7}) {
    Run(Program("    push.i " + std::to_string(i) + "\n" + table));
  }
  EXPECT_EQ(Got(), (Ints{0, 1, 2, 2, 2}));
  Recorded().clear();
  Run(Program("    push.i 0\n    switch\n    push.i 99\n    builtin.drop 0x1 1"));
  EXPECT_EQ(Got(), (Ints{99}));
}

// f(a, b) answers a * 10 + b.
const char* kTwoParams =
    ".func f f\nf:\n    argcheck int int\n    load int _a slot=-3\n    push.i 10\n    mul.i\n"
    "    load int _b slot=-2\n    add.i\n    ret\n";

TEST_F(ControlTest, CallsPassArgumentsAndResults) {
  Run(Program(
      "    push.i 4\n    push.i 2\n    call f 2\n    builtin.drop 0x1 1\n"
      "    push.i 1\n    push.i 3\n    call.drop f 2\n    builtin.drop 0x2 0",
      kTwoParams));
  EXPECT_TRUE(ScriptErrorLog().empty());
  EXPECT_EQ(Got(), (Ints{42, 1}));
}

TEST_F(ControlTest, MissingParameterIsReportedAndDefaulted) {
  Run(Program("    push.i 4\n    call f 1\n    builtin.drop 0x1 1\n    builtin.drop 0x2 0", kTwoParams));
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "関数のパラメータが不足しています。");
  EXPECT_EQ(Got(), (Ints{0, 1}));  // both parameters 0; the stack is clean after
}

TEST_F(ControlTest, MistypedParameterIsReported) {
  Run(Program("    push.i 4\n    push.s \"x\"\n    call.drop f 2", kTwoParams));
  // The check converts nothing: the load of the string as an int is reported next.
  ASSERT_EQ(ScriptErrorLog().size(), 2u);
  EXPECT_EQ(ScriptErrorLog()[0], "関数のパラメータが(2個中、1番目)間違っています。");
}

// Calls itself while @d < limit; @d counts the frames above frame 0.
std::string Nest(int limit) {
  return Program("    push.i 0\n    set.i int @d\n    call.drop g 0\n    load int @d\n    builtin.drop 0x1 1",
                 ".func g g\ng:\n    load int @d pre++\n    push.i " + std::to_string(limit) +
                     "\n    lt.i\n    jf done\n    call.drop g 0\ndone:\n    push.i 0\n    ret\n");
}

TEST_F(ControlTest, TwoHundredFiftyFiveNestedCallsRun) {
  Run(Nest(255));
  EXPECT_EQ(Got(), (Ints{255}));
  EXPECT_TRUE(ScriptErrorLog().empty());
}

TEST_F(ControlTest, TheTwoHundredFiftySixthNestedCallEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Run(Nest(256)), ::testing::ExitedWithCode(255), "");
}

TEST_F(ControlTest, CallSiteResolvesOnceAndIgnoresABadCacheWord) {
  int before = CallResolveCount();
  Run(Program(
      "    push.i 0\nloop:\n    push.i 1\n    push.i 2\n    call f 2\n    builtin.drop 0x1 1\n"
      "    load int _i post++ slot=0\n    push.i 2\n    lt.i\n    jt loop\n"
      "    push.i 5\n    push.i 6\n    call f 2 cache=1\n    builtin.drop 0x1 1\n"  // f's entry: right hash, used
      "    call h 0 cache=1\n    builtin.drop 0x1 1\n"                             // f's entry: wrong hash, resolved again
      "    call h 0 cache=77777\n    builtin.drop 0x1 1",
      std::string(kTwoParams) + ".func h h\nh:\n    push.i 8\n    ret\n"));
  EXPECT_TRUE(ScriptErrorLog().empty());
  EXPECT_EQ(Got(), (Ints{12, 12, 12, 56, 8, 8}));
  EXPECT_EQ(CallResolveCount() - before, 3);
}

TEST_F(ControlTest, MissingFunctionIsReportedAndEndsTheThread) {
  Run(Program("    call nowhere 0\n    builtin.drop 0x1 1"));
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_NE(ScriptErrorLog()[0].find("がメモリ上に発見できませんでした"), std::string::npos);
  EXPECT_TRUE(Recorded().empty());
  EXPECT_EQ(IsThreadListed(main_), nullptr);
  EXPECT_EQ(GetRunState(), 5);  // the main thread ended
}

// The report of a missing function is shown even in a release game, which
// stays a release game afterwards (script errors silent again).
TEST_F(ControlTest, MissingFunctionReportLeavesTheReleaseModeAsItWas) {
  const int before = g_run.release_mode;
  SetReleaseMode(2);
  ASSERT_EQ(GetReleaseMode(), 1);
  Run(Program("    call nowhere 0"));
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_NE(ScriptErrorLog()[0].find("がメモリ上に発見できませんでした"), std::string::npos);
  EXPECT_EQ(GetReleaseMode(), 1);
  ScriptError("after : silent");
  EXPECT_EQ(ScriptErrorLog().size(), 1u);
  g_run.release_mode = before;
}

// A bounded run (the fuzzers): once the steps are spent the thread yields
// right after each jump and each return, going on from there at its next turn.
TEST_F(ControlTest, SpentBudgetYieldsAtJumpsAndReturns) {
  SetInterpreterBudget(10);
  Run(Program("    push.i 0\n    set.i int @n\nloop:\n    load int @n post++\n    pop\n    jmp loop"));
  EXPECT_EQ(GetRunState(), 4);
  EXPECT_EQ(main_->state, kThreadRunning);
  TValue key{};
  key.hash = 0;
  ASSERT_TRUE(AsmNameHash("@n", &key.hash));
  key.scope = kScopeSaveGlobal;
  EXPECT_EQ(FindVariable(&key, nullptr)->i, 11);  // ten jumps taken, the eleventh not
  RunMore(1);
  EXPECT_EQ(FindVariable(&key, nullptr)->i, 12);
  SetInterpreterBudget(0);
  Run(Program("    call.drop g 0\n    push.i 3\n    builtin.drop 0x1 1", ".func g g\ng:\n    push.i 0\n    ret\n"));
  EXPECT_EQ(main_->depth, 0);  // back from g, and stopped there
  EXPECT_TRUE(Got().empty());
  EXPECT_EQ(main_->state, kThreadRunning);
  SetInterpreterBudget(-1);
  RunMore(1);
  EXPECT_EQ(Got(), (Ints{3}));
  EXPECT_EQ(main_->state, kThreadStopRequested);
}

// Found by the interpreter fuzzer: loops that push without popping (values,
// or the defaults of a long type list) grew the stack without bound. The
// stack stops at kStackMaxEntries with a script error that ends the thread.
TEST_F(ControlTest, ALoopThatKeepsPushingEndsTheThread) {
  for (const char* push : {"push.i 1", "push.s \"x\"", "locals int str iarr float farr sarr"}) {
    SCOPED_TRACE(push);
    ClearScriptErrorLog();
    FreeAllThreads();
    main_ = NewScriptThread(0);
    SetCurrentThread(main_);
    Run(Program(std::string("loop:\n    ") + push + "\n    jmp loop"));
    ASSERT_EQ(ScriptErrorLog().size(), 1u);
    EXPECT_EQ(ScriptErrorLog()[0], "スタックオーバーフロー : 値が多すぎます");
    EXPECT_EQ(IsThreadListed(main_), nullptr);
  }
}

TEST_F(ControlTest, OutermostReturnRequestsAStopAndYields) {
  Run(Program("    push.i 1"));
  ASSERT_NE(IsThreadListed(main_), nullptr);
  EXPECT_EQ(main_->state, kThreadStopRequested);
  EXPECT_EQ(GetRunState(), 4);
  // Run again from the return (the frame loop's unwinding would otherwise
  // move it): it stays on the return and yields there each time.
  uint8_t* ip = main_->frames[0].ip - 2;
  main_->frames[0].ip = ip;
  RunMore(1);
  EXPECT_EQ(main_->frames[0].ip, ip);
  EXPECT_EQ(main_->state, kThreadStopRequested);
  // A restarted thread ends at its outermost return and is freed.
  main_->state = kThreadRestarted;
  RunMore(1);
  EXPECT_EQ(IsThreadListed(main_), nullptr);
}

TEST_F(ControlTest, BuiltinsWaitAndKeepTheirArguments) {
  g_wait_turns = 3;
  int turns = Run(Program("    push.i 21\n    builtin 0x3 1\n    builtin.drop 0x1 1\n    builtin.drop 0x2 0"), 10);
  EXPECT_EQ(turns, 4);
  EXPECT_EQ(Got(), (Ints{42, 1}));
}

TEST_F(ControlTest, UnknownBuiltinIsReportedAndAnswersZero) {
  Run(Program("    push.i 1\n    push.i 2\n    builtin 0x12345678 2\n    builtin.drop 0x1 1\n    builtin.drop 0x2 0"));
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "組み込み関数[12345678]は定義されていません");
  EXPECT_EQ(Got(), (Ints{0, 1}));
}

TEST_F(ControlTest, MessageInstructionsGoThroughTheHook) {
  Run(Program("    text \"abc\"\n    msg\n    textcmd \"w\"\n    push.i 3\n    builtin.drop 0x1 1"));
  EXPECT_EQ(Got(), (Ints{3}));  // no hook: operands skipped
  static std::vector<int> seen;
  seen.clear();
  SetMessageHook([](int opcode) {
    seen.push_back(opcode);
    if (opcode != 0x841) {
      int n = FetchCodeShort();
      seen.push_back(n);
      g_cur_frame->ip += n;
    }
  });
  Recorded().clear();
  Run(Program("    text \"abc\"\n    msg\n    textcmd x\"77\"\n    push.i 3\n    builtin.drop 0x1 1"));
  EXPECT_EQ(seen, (std::vector<int>{0x840, 3, 0x841, 0x842, 1}));
  EXPECT_EQ(Got(), (Ints{3}));
}

TEST_F(ControlTest, UndefinedOpcodeIsReportedAndSkipped) {
  Run(Program("    .byte 0x02 0x01\n    push.i 5\n    builtin.drop 0x1 1"));
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "コード[0102]は定義されていません");
  EXPECT_EQ(Got(), (Ints{5}));
}

TEST_F(ControlTest, OperandsLeavingTheCodeEndTheThread) {
  const char* cases[] = {
      "    jmp rel:100000",
      "    jmp rel:-100000",
      "    push.i 1\n    jt rel:-40",
      "    push.i 0\n    switch rel:5000",
      "    push.i 1\n    select rel:-3000",
      "    on.decide rel:9999",
  };
  for (const char* body : cases) {
    SCOPED_TRACE(body);
    ClearScriptErrorLog();
    FreeAllThreads();
    main_ = NewScriptThread(0);
    SetCurrentThread(main_);
    Run(Program(body));
    EXPECT_EQ(ScriptErrorLog().size(), 1u);
    EXPECT_EQ(IsThreadListed(main_), nullptr);
  }
  // Instructions cut off by the end of the code, with no return after them.
  const char* tails[] = {
      "main:\n    push.i 1",                     // runs off the end
      "main:\n    .byte 0x00 0x08",              // push.i without its operand
      "main:\n    .byte 0x01 0x08 0x10 0x00",    // a 16-byte string that is not there
      "main:\n    .byte 0x50 0x08 0x05 0x00",    // a switch table beyond the end
      "main:\n    .byte 0x0F 0x08 0x01",         // a call cut short
      "main:\n    .byte 0x29 0x08 0xFF 0x7F",    // a type list beyond the end
      "main:\n    .byte 0x35 0x08 0x01 0x00 0x00",  // a built-in call cut short
  };
  for (const char* tail : tails) {
    SCOPED_TRACE(tail);
    ClearScriptErrorLog();
    FreeAllThreads();
    main_ = NewScriptThread(0);
    SetCurrentThread(main_);
    Run(std::string(".lines 1\n.entry main\n") + tail + "\n");
    EXPECT_GE(ScriptErrorLog().size(), 1u);
    EXPECT_EQ(IsThreadListed(main_), nullptr);
  }
}

TEST_F(ControlTest, LocalSlotOutsideTheStackReadsADummy) {
  Run(Program("    load int _x slot=40\n    builtin.drop 0x1 1\n    push.i 3\n    set.i int _y slot=-7\n"
              "    builtin.drop 0x2 0"));
  EXPECT_EQ(ScriptErrorLog().size(), 2u);
  EXPECT_EQ(Got(), (Ints{0, 1}));
}

TEST_F(ControlTest, EventTargetsJumpWhenTheirFlagIsSet) {
  main_->decide_flag = 5;
  Run(Program("    on.decide hit\n    push.i 0\n    builtin.drop 0x1 1\n    ret\nhit:\n    push.i 1\n    builtin.drop 0x1 1"));
  EXPECT_EQ(Got(), (Ints{1}));
  EXPECT_EQ(main_->decide_flag, 0);
  EXPECT_EQ(main_->frames[0].decide_target, nullptr);
  // Without the flag the target is only noted; on.clear forgets it.
  Recorded().clear();
  Run(Program("    on.cancel hit\n    builtin.drop 0x2 0\n    on.clear\n    push.i 0\n    builtin.drop 0x1 1\n"
              "    ret\nhit:\n    push.i 1\n    builtin.drop 0x1 1"));
  EXPECT_EQ(Got(), (Ints{1, 0}));
  EXPECT_EQ(main_->frames[0].cancel_target, nullptr);
}

TEST_F(ControlTest, BreakAndReturnOverride) {
  Run(Program("    on.break out\n    push.i 1\n    builtin.drop 0x1 1\n    break\n    push.i 2\n    builtin.drop 0x1 1\n"
              "out:\n    on.return over\n    push.i 3\n    builtin.drop 0x1 1\n    ret\nover:\n    push.i 4\n"
              "    builtin.drop 0x1 1"));
  EXPECT_EQ(Got(), (Ints{1, 3, 4}));
}

TEST_F(ControlTest, LineInstructionMarksReadLinesInTheMainThreadOnly) {
  Run(Program("    line 5\n    builtin.drop 0x4 0\n    line 5\n    builtin.drop 0x4 0\n    line 20\n    builtin.drop 0x4 0"));
  EXPECT_EQ(Got(), (Ints{0, 1, 0}));
  EXPECT_EQ(main_->frames[0].line, 20);
  // A side thread running the same lines neither marks nor reads.
  Recorded().clear();
  TThread* side = NewScriptThread(7);
  SetCurrentThread(side);
  SetLineRead(0);
  StartScriptFile("TEST");
  RunInterpreter();
  EXPECT_EQ(Got(), (Ints{0, 0, 0}));
  // The read list makes every line of a named object read, in any thread.
  Recorded().clear();
  SetReadList("FOO.OVO TEST.OVO");
  StartScriptFile("TEST");
  RunInterpreter();
  EXPECT_EQ(Got(), (Ints{1, 1, 1}));
}

TEST_F(ControlTest, EveryOpcodeRowHasAHandler) {
  for (int i = 0; i < kOpcodeCount; ++i) EXPECT_TRUE(InterpreterHandles(kOpcodeTable[i].opcode)) << kOpcodeTable[i].mnemonic;
  int handled = 0;
  for (int op = 0; op < 0x10000; ++op) handled += InterpreterHandles(op) ? 1 : 0;
  EXPECT_EQ(handled, kOpcodeCount);
}

}  // namespace

namespace {

// The benchmark's counting loop, with locals and with save-globals (whose
// loads and stores go through the slot hints).
TEST_F(ControlTest, CountingLoopSumsWithLocalsAndGlobals) {
  for (bool locals : {true, false}) {
    std::string i = locals ? "int _i slot=0" : "int @i";
    std::string s = locals ? "int _s slot=1" : "int #s";
    std::string init = locals ? "    locals int int\n" : "    push.i 0\n    set.i " + i + "\n    push.i 0\n    set.i " + s + "\n";
    Recorded().clear();
    Run(Program(init + "loop:\n    line 2\n    load " + i + "\n    push.i 1000\n    lt.i\n    jf done\n"
                "    line 3\n    load " + s + "\n    load " + i + "\n    add.i\n    set.i " + s + "\n"
                "    line 4\n    load " + i + "\n    push.i 1\n    add.i\n    set.i " + i + "\n    jmp loop\n"
                "done:\n    load " + s + "\n    builtin.drop 0x1 1\n    builtin.drop 0x2 0"));
    EXPECT_TRUE(ScriptErrorLog().empty());
    EXPECT_EQ(Got(), (Ints{499500, locals ? 3 : 1}));
  }
}

}  // namespace

namespace {

// Every opcode on an empty stack, at the very end of the code, with its
// operands whole (zeros) or cut short at every length: the thread ends or
// stops, and nothing is read or written outside the blocks (the sanitizer
// build checks).
TEST_F(ControlTest, EveryOpcodeAtTheEndOfTheCodeOnAnEmptyStack) {
  for (int row = 0; row < kOpcodeCount; ++row) {
    const TOpcodeInfo& info = kOpcodeTable[row];
    int full;
    switch (info.operand) {
      case TOperand::None: full = 0; break;
      case TOperand::Var: full = 8; break;
      case TOperand::Call: full = 10; break;
      case TOperand::Builtin: full = 6; break;
      case TOperand::Line: full = 2; break;
      case TOperand::Imm32:
      case TOperand::Float:
      case TOperand::Jump: full = 4; break;
      default: full = 2; break;  // a count of 0
    }
    for (int k = 0; k <= full; ++k) {
      SCOPED_TRACE(std::string(info.mnemonic) + " with " + std::to_string(k) + " operand bytes");
      std::string listing = ".lines 1\n.entry main\nmain:\n    .byte " + std::to_string(info.opcode & 0xFF) + " " +
                            std::to_string(info.opcode >> 8);
      for (int b = 0; b < k; ++b) listing += " 0";
      FreeAllThreads();
      main_ = NewScriptThread(0);
      SetCurrentThread(main_);
      int turns = Run(listing + "\n", 3);
      EXPECT_LE(turns, 3);
      EXPECT_TRUE(IsThreadListed(main_) == nullptr || main_->state != kThreadRunning ||
                  GetRunState() == 1);
    }
  }
  ClearScriptErrorLog();
}

}  // namespace

namespace {

// Native code calls a script function with its arguments already pushed; the
// result is left on the caller's stack.
TEST_F(ControlTest, NativeCallIntoAScriptFunction) {
  PutObject("LIB", std::string(".lines 1\n") + kTwoParams);
  LoadScriptObject("LIB");
  PushInt(4);
  PushInt(2);
  uint32_t f;
  ASSERT_TRUE(AsmNameHash("f", &f));
  CallScriptFunction(f, 2);
  EXPECT_EQ(main_->depth, 1);
  RunInterpreter();
  EXPECT_TRUE(ScriptErrorLog().empty());
  EXPECT_EQ(main_->depth, 0);
  EXPECT_EQ(StackCount(), 2);
  EXPECT_EQ(StackTop()->i, 42);
}

}  // namespace
