// The built-in calling protocol: keep and drop, waiting, self-managed calls,
// unknown keys, typed argument readers and the one table of keys.
#include <map>
#include <set>

#include "run_fixture.h"

namespace {

using Ints = std::vector<int>;

int g_self_calls = 0;
// A Self handler must clear its own arguments and push a result only if the call keeps one.
// Pushing under a.discard would leave a stray value on the stack.
int SelfPopsAll(TArgs& a) {
  ++g_self_calls;
  for (int i = 0; i < a.argc; ++i) PopValue();
  if (!a.discard) PushInt(5);
  return 0;
}

std::string g_str_read;
int g_int_read = -1;
// Arguments are numbered from the top of the stack: after "text" and 12345 are pushed, number 1 is
// 12345 and number 2 is "text". Both reads therefore ask for the wrong type on purpose.
int ReadTyped(TArgs& a) {
  g_str_read = a.Str(1);   // an int argument
  g_int_read = a.Int(2);   // a string argument
  PushInt(a.Int(9));       // past the count
  return 0;
}

class DispatchTest : public RunTest {};

TEST_F(DispatchTest, KeepLeavesOneResultAndDropLeavesNothing) {
  // rec_count records the base (the count before its arguments); the next
  // rec_count sees what the first one left behind.
  Run(Program(
      "    push.i 1\n    push.i 2\n    builtin.drop 0x11 2\n    builtin.drop 0x11 0\n"
      "    push.i 1\n    push.i 2\n    builtin 0x11 2\n    builtin.drop 0x11 0\n    pop"));
  // With B values stacked at the start, the four calls log B, B, B and B + 1. The last one sees
  // the single result kept by the third; the closing pop removes it.
  ASSERT_EQ(RunLog().size(), 4u);
  EXPECT_EQ(RunLog()[1], RunLog()[0]);      // dropped: back at base
  EXPECT_EQ(RunLog()[3], RunLog()[2] + 1);  // kept: base + 1
  EXPECT_TRUE(ScriptErrorLog().empty());
}

TEST_F(DispatchTest, WaitingCallRunsAgainWithItsArgumentsAndIpOnTheCall) {
  g_wait_runs_left = 3;
  Load(Program("    push.i 41\n    builtin 0x12 1\n    builtin.drop 0x10 1"));
  uint8_t* call_ip = nullptr;
  int turns = 0;
  // The turns are driven by hand so the thread can be examined between them. The cap of ten keeps
  // a wait that never ends from hanging the test.
  while (IsThreadListed(main_) && main_->state == kThreadRunning && turns < 10) {
    SetCurrentThread(main_);
    // A waiting call leaves the run state at kRunThreadWaits, so it has to be set back before each
    // turn.
    SetRunState(kRunOn);
    RunInterpreter();
    ++turns;
    if (GetRunState() == kRunThreadWaits) {
      // Between runs the instruction pointer stands on the call and the
      // argument is still stacked.
      if (call_ip == nullptr) call_ip = main_->frames[0].ip;
      EXPECT_EQ(main_->frames[0].ip, call_ip);
      // The opcode is stored low byte first: 0x34, then 0x08. Reading it at ip proves that ip is
      // at the start of the instruction and not past it.
      EXPECT_EQ(call_ip[0] | (call_ip[1] << 8), 0x834);
      EXPECT_EQ(StackTop()->i, 41);
    }
  }
  // Three waits and the run that finishes make four entries of -100; 7 is the kept result, logged
  // by 0x10.
  EXPECT_EQ(RunLog(), (Ints{-100, -100, -100, -100, 7}));
}

TEST_F(DispatchTest, SelfManagedCallDecidesItsOwnStack) {
  AddExtraBuiltin({"self", 0x13, TBuiltinKind::Self, SelfPopsAll});
  Run(Program(
      "    builtin.drop 0x11 0\n    push.i 1\n    push.s \"x\"\n    builtin.drop 0x13 2\n    builtin.drop 0x11 0\n"
      "    push.i 1\n    builtin 0x13 1\n    builtin.drop 0x10 1"));
  // One dropped call with two arguments and one kept call with a single argument. The first must
  // bring the stack back to its base, the second must leave just the 5.
  EXPECT_EQ(g_self_calls, 2);
  ASSERT_EQ(RunLog().size(), 3u);
  EXPECT_EQ(RunLog()[1], RunLog()[0]);
  EXPECT_EQ(RunLog()[2], 5);
}

TEST_F(DispatchTest, UnknownKeyIsReportedAndAnswersZero) {
  Run(Program(
      "    builtin.drop 0x11 0\n    push.i 1\n    push.i 2\n    builtin 0xDEADBEEF 2\n    builtin.drop 0x10 1\n"
      "    builtin.drop 0x11 0"));
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "組み込み関数[DEADBEEF]は定義されていません");
  // The log's first entry serves as the base. Between the two equal counts stands the 0 pushed for
  // the unknown key, so its two arguments were removed as well.
  EXPECT_EQ(RunLog(), (Ints{RunLog()[0], 0, RunLog()[0]}));
}

int PushesNothing(TArgs&) { return 0; }

// A handler that forgot its result: the dispatcher pushes int 0 in its place,
// so the stack keeps its balance (debug builds also assert).
TEST_F(DispatchTest, MissingResultIsReplacedByZero) {
#ifndef NDEBUG
  GTEST_SKIP() << "debug builds stop at the assertion";
#endif
  // The same handler is entered as Standard and as Wait, so the repair is checked for both kinds.
  AddExtraBuiltin({"forgets", 0x16, TBuiltinKind::Standard, PushesNothing});
  AddExtraBuiltin({"forgets_wait", 0x17, TBuiltinKind::Wait, PushesNothing});
  Run(Program(
      "    builtin.drop 0x11 0\n"
      "    push.i 1\n    push.s \"x\"\n    builtin 0x16 2\n    builtin.drop 0x10 1\n    builtin.drop 0x11 0\n"
      "    push.i 1\n    builtin.drop 0x16 1\n    builtin.drop 0x11 0\n"
      "    push.i 9\n    builtin 0x17 1\n    builtin.drop 0x10 1\n    builtin.drop 0x11 0"));
  ASSERT_EQ(RunLog().size(), 6u);
  int32_t base = RunLog()[0];
  // Kept 0x16 gives 0 and then base again; dropped 0x16 gets no substitute, so base follows
  // directly; kept 0x17 gives 0 and base once more.
  EXPECT_EQ(RunLog(), (Ints{base, 0, base, base, 0, base}));
}

TEST_F(DispatchTest, TypedReadersNeverMisreadAPayload) {
  AddExtraBuiltin({"typed", 0x14, TBuiltinKind::Standard, ReadTyped});
  Run(Program("    push.s \"text\"\n    push.i 12345\n    builtin 0x14 2\n    builtin.drop 0x10 1"));
  EXPECT_EQ(g_str_read, "");
  // The variable starts at -1, so 0 shows that the read took place and answered with the default.
  EXPECT_EQ(g_int_read, 0);
  EXPECT_EQ(RunLog(), (Ints{0}));
}

TEST_F(DispatchTest, DispatcherBodiesAnswerTheRunFlags) {
  SetSkipMode(4);  // skip-all
  Run(Program(
      "    builtin 0xA62AA5EB 0\n    builtin.drop 0x10 1\n"
      "    builtin 0x81CE0485 0\n    builtin.drop 0x10 1\n"   // suppression: 1 the first time
      "    builtin 0x81CE0485 0\n    builtin.drop 0x10 1\n"
      "    builtin 0xA62AA5EB 0\n    builtin.drop 0x10 1\n"   // suppressed: not skipping
      "    builtin.drop 0x8C7F4C1E 0\n    builtin 0xA62AA5EB 0\n    builtin.drop 0x10 1\n"
      "    builtin.drop 0x8FE5D6E7 0\n    builtin 0x45ACD4A7 0\n    builtin.drop 0x10 1\n"
      "    builtin 0x45ACD4A7 0\n    builtin.drop 0x10 1\n"
      "    push.i 0\n    builtin 0x9FB53FBE 1\n    builtin.drop 0x10 1\n"
      "    push.i 424242\n    builtin 0x9FB53FBE 1\n    builtin.drop 0x10 1"));
  // In order: skipping (1); suppression asked twice (1, then 0); skipping while suppressed (0);
  // skipping after 0x8C7F4C1E lifts that (1). The flag set by 0x8FE5D6E7 reads 1 once and then 0.
  // The last pair is 0x9FB53FBE answering 1 for 0 and 0 for 424242.
  EXPECT_EQ(RunLog(), (Ints{1, 1, 0, 0, 1, 1, 0, 1, 0}));
  EXPECT_TRUE(ScriptErrorLog().empty());
}

TEST_F(DispatchTest, NoKeyAppearsTwiceInTheTables) {
  size_t n = 0;
  const TBuiltinTable* const* tables = GetBuiltinTables(&n);
  std::map<uint32_t, std::string> seen;
  std::set<std::string> names;
  for (size_t t = 0; t < n; ++t) {
    for (size_t i = 0; i < tables[t]->count; ++i) {
      const TBuiltinDef& d = tables[t]->rows[i];
      // emplace leaves an existing entry alone, so on a clash "it" still names the first owner and
      // the message can give both.
      auto [it, fresh] = seen.emplace(d.key, d.name);
      EXPECT_TRUE(fresh) << d.name << " and " << it->second << " share " << std::hex << d.key;
      EXPECT_TRUE(names.insert(d.name).second) << d.name;
      // Addresses are compared, not contents: a lookup by key or by name must lead to this very
      // row.
      EXPECT_EQ(FindBuiltin(d.key), &d);
      EXPECT_EQ(FindBuiltinByName(d.name), &d);
    }
  }
  EXPECT_EQ(FindBuiltin(0xDEADBEEF), nullptr);
}

// A family row of another kind than the scripts expect would unbalance the
// stack (a waiting built-in run as a standard one pushes twice).
TEST_F(DispatchTest, EveryRowHasTheKindItsKeyRequires) {
  size_t nw = 0, ns = 0;
  const uint32_t* wait = WaitBuiltinKeys(&nw);
  const uint32_t* self = SelfBuiltinKeys(&ns);
  // The list lengths are fixed here, so adding or removing a key means changing these numbers too.
  EXPECT_EQ(nw, 21u);
  EXPECT_EQ(ns, 16u);
  std::set<uint32_t> listed(wait, wait + nw);
  listed.insert(self, self + ns);
  // The set merges equal keys, so its size matches the sum only if no key is repeated within a
  // list or shared by both.
  EXPECT_EQ(listed.size(), nw + ns);
  EXPECT_EQ(RequiredBuiltinKind(0x76EE6C90), TBuiltinKind::Self);
  EXPECT_EQ(RequiredBuiltinKind(0xF63CB36C), TBuiltinKind::Wait);
  EXPECT_EQ(RequiredBuiltinKind(0x8D8FB32E), TBuiltinKind::Exit);
  EXPECT_EQ(RequiredBuiltinKind(0x56BBBA3A), TBuiltinKind::Standard);
  size_t n = 0;
  const TBuiltinTable* const* tables = GetBuiltinTables(&n);
  for (size_t t = 0; t < n; ++t) {
    for (size_t i = 0; i < tables[t]->count; ++i) {
      const TBuiltinDef& d = tables[t]->rows[i];
      // Int rows are held to the Standard requirement; the other kinds must match exactly.
      TBuiltinKind kind = d.kind == TBuiltinKind::Int ? TBuiltinKind::Standard : d.kind;
      EXPECT_EQ(static_cast<int>(kind), static_cast<int>(RequiredBuiltinKind(d.key))) << d.name;
    }
  }
}

bool g_before_exit = false;
// The exit runs in a child process whose variables the test can't see, so the hook reports through
// stderr, which EXPECT_EXIT matches against "tidied".
void BeforeExit() {
  g_before_exit = true;
  fputs("tidied", stderr);
}

TEST_F(DispatchTest, ExitKeyTidiesUpAndEndsWithZero) {
  // In this style the child starts the test binary afresh and runs this test up to the
  // EXPECT_EXIT, so the hook must be set before it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  g_dispatch_hooks.before_exit = BeforeExit;
  // If the exit key returned, the script would go on to 0x10 and Run would come back, which
  // EXPECT_EXIT counts as a failure.
  EXPECT_EXIT(Run(Program("    push.i 1\n    builtin.drop 0x8D8FB32E 1\n    builtin.drop 0x10 1")),
              ::testing::ExitedWithCode(0), "tidied");
  // The hooks are global, so they are emptied again for the tests that follow.
  g_dispatch_hooks = TDispatchHooks{};
}

}  // namespace
