// The frame loop: thread order, stopping, unwinding and restarting threads,
// input-event jumps, the clock, and the skip modes.
#include <cmath>

#include "files/env.h"
#include "platform/clock.h"
#include "run_fixture.h"

namespace {

using Ints = std::vector<int>;

// What the recording built-in got, leaving out the zeros and negative tags.
Ints PositiveRunLog() {
  Ints got;
  for (int v : RunLog()) {
    if (v > 0) got.push_back(v);
  }
  return got;
}

int g_decide_once = 0;
int TakeTrigger(int slot) {
  if (slot == 130 && g_decide_once > 0) {
    --g_decide_once;
    return 1;
  }
  return 0;
}

class RunControlTest : public RunTest {};

// Each function records its tag, calls the wait built-in, records again and
// ends.
const char* kTagged =
    ".func a a\na:\n    push.i 1\n    builtin.drop 0x10 1\n    builtin.drop 0x12 0\n    push.i 11\n"
    "    builtin.drop 0x10 1\n    push.i 0\n    ret\n"
    ".func b b\nb:\n    push.i 2\n    builtin.drop 0x10 1\n    builtin.drop 0x12 0\n    push.i 12\n"
    "    builtin.drop 0x10 1\n    push.i 0\n    ret\n";

TEST_F(RunControlTest, NewestThreadRunsFirstAndMainEndStopsTheRest) {
  g_wait_runs_left = 0;
  Load(Program("    push.i 0\n    builtin.drop 0x10 1", kTagged));
  StartAt("a");
  StartAt("b");
  EXPECT_EQ(RunMainLoop(), kRunToStart);
  // b (newest), a, then main, which ends and stops the others.
  Ints tags;
  for (int v : RunLog()) {
    if (v >= 0 && v <= 2) tags.push_back(v);
  }
  EXPECT_EQ(tags, (Ints{2, 1, 0}));
  EXPECT_EQ(GetThreadCount(), 0);
}

TEST_F(RunControlTest, StoppedThreadWithOverridesUnwindsThenRestarts) {
  // Thread t: r sets a return override in its own frame and calls w, which
  // waits forever. Stopping t makes both frames jump to their overrides.
  const char* body =
      ".func t t\nt:\n    on.return t_over\n    call.drop w 0\n    push.i 0\n    ret\n"
      "t_over:\n    push.i 21\n    builtin.drop 0x10 1\n    push.i 0\n    ret\n"
      ".func w w\nw:\n    on.return w_over\nspin:\n    builtin.drop 0x12 0\n    jmp spin\n"
      "w_over:\n    push.i 22\n    builtin.drop 0x10 1\n    push.i 0\n    ret\n"
      ".func again again\nagain:\n    push.i 23\n    builtin.drop 0x10 1\n    push.i 0\n    ret\n";
  for (bool restart : {true, false}) {
    SCOPED_TRACE(restart ? "restarted" : "freed");
    RunLog().clear();
    FreeAllThreads();
    main_ = NewScriptThread(0);
    Load(Program("    push.i 0\n    ret", body));
    TThread* t = StartAt("t");
    int32_t id = t->id;
    // One pass each by hand: run t into its wait, then stop it.
    g_wait_runs_left = 1000;
    SetCurrentThread(t);
    RunInterpreter();
    ASSERT_EQ(t->depth, 1);
    uint32_t again = 0;
    AsmNameHash("again", &again);
    if (restart) t->restart = FindFunction(again);
    t->state = kThreadStopRequested;
    // The main thread is done already; let the loop handle t alone.
    FreeThread(main_);
    main_ = nullptr;
    int r = RunMainLoop();
    EXPECT_EQ(r, kRunToStart);
    // Both overrides ran (innermost first), then the restart address ran.
    EXPECT_EQ(PositiveRunLog(), restart ? (Ints{22, 21, 23}) : (Ints{22, 21}));
    EXPECT_EQ(FindThread(id), nullptr);
  }
}

TEST_F(RunControlTest, DecideJumpsOnlyForwardTargets) {
  g_run_hooks.take_input_trigger = TakeTrigger;
  g_decide_once = 1;
  g_wait_runs_left = 1000000;
  Load(Program(
      "    on.decide hit\nspin:\n    builtin.drop 0x12 0\n    jmp spin\n"
      "hit:\n    push.i 5\n    builtin.drop 0x10 1"));
  EXPECT_EQ(RunMainLoop(), kRunToStart);
  EXPECT_EQ(RunLog().back(), 5);
  EXPECT_EQ(main_ == nullptr || IsThreadListed(main_) == nullptr, true);
}

TEST_F(RunControlTest, BackwardDecideTargetIsNotTaken) {
  g_run_hooks.take_input_trigger = TakeTrigger;
  g_decide_once = 1;
  g_wait_runs_left = 3;
  Load(Program(
      "back:\n    push.i 9\n    builtin.drop 0x10 1\n    on.decide back\n    builtin.drop 0x12 0\n"
      "    push.i 6\n    builtin.drop 0x10 1"));
  EXPECT_EQ(RunMainLoop(), kRunToStart);
  EXPECT_EQ(PositiveRunLog(), (Ints{9, 6}));
}

TEST_F(RunControlTest, ClockFollowsSpeedAndOffset) {
  ClockUseVirtual(5000);
  EXPECT_EQ(GetScriptClock(), 5000);
  AddScriptClockOffset(100);
  EXPECT_EQ(GetScriptClock(), 5100);
  SetScriptClockSpeed(2.0);
  ClockAdvance(50);
  EXPECT_EQ(GetScriptClock(), 5200);
  SetScriptClockSpeed(1.0);
  ClockAdvance(10);
  EXPECT_EQ(GetScriptClock(), 5210);
  // Absurd factors never overflow the conversion: a huge one counts modulo
  // 2^32, one without a value stands still.
  SetScriptClockSpeed(std::nan(""));
  int32_t held = GetScriptClock();
  ClockAdvance(10);
  EXPECT_EQ(GetScriptClock(), held);
  SetScriptClockSpeed(HUGE_VAL);
  ClockAdvance(10);
  EXPECT_EQ(GetScriptClock(), held);
  SetScriptClockSpeed(4294967296.0 + 1.0);
  int32_t start = GetScriptClock();
  ClockAdvance(3);
  EXPECT_EQ(GetScriptClock() - start, 3);
}

TEST_F(RunControlTest, WakeTimesStayOffTheSentinels) {
  EXPECT_EQ(WakeTimeAfter(-10, 10), 1);
  EXPECT_EQ(WakeTimeAfter(-10, 9), -2);
  EXPECT_EQ(WakeTimeAfter(100, 5), 105);
  EXPECT_EQ(WakeTimeAfter(0x7FFFFFFF, 1), static_cast<int32_t>(0x80000000u));
  EXPECT_TRUE(WakeTimeReached(static_cast<int32_t>(0x80000000u), static_cast<int32_t>(0x80000001u)));
  EXPECT_FALSE(WakeTimeReached(5, 4));
}

TEST_F(RunControlTest, SkipModesTable) {
  struct { int mode; int fast_ar; int auto_f, read, all, every; } rows[] = {
      {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0}, {1, 1, 0, 1, 0, 0}, {2, 0, 0, 1, 0, 0},
      {3, 0, 1, 0, 0, 0}, {4, 0, 0, 0, 1, 0}, {5, 0, 0, 0, 1, 0}, {6, 0, 0, 0, 1, 1},
      {7, 0, 0, 0, 0, 0},
  };
  for (const auto& r : rows) {
    g_run.fast_mode_ar = r.fast_ar;
    SetSkipMode(r.mode);
    EXPECT_EQ((Ints{g_run.auto_flag, g_run.skip_read, g_run.skip_all, g_run.skip_everything}),
              (Ints{r.auto_f, r.read, r.all, r.every}))
        << r.mode;
  }
  SetSkipMode(3);
  SetSkipMode(8);
  EXPECT_EQ(g_run.auto_flag, 1);  // 8 keeps auto
  SetSkipMode(9);                 // above 8 only clears skip-everything
  EXPECT_EQ(g_run.auto_flag, 1);
}

TEST_F(RunControlTest, SkipReadStopsAtTheFirstUnreadLine) {
  SetSkipMode(2);
  SetLineRead(1);
  EXPECT_EQ(IsSkipping(), 1);
  SetLineRead(0);
  EXPECT_EQ(IsSkipping(), 0);
  EXPECT_EQ(g_run.skip_read, 0);
  SetLineRead(1);
  EXPECT_EQ(IsSkipping(), 0);
}

TEST_F(RunControlTest, ReleaseModeFromTheMountResult) {
  SetReleaseMode(1);
  EXPECT_EQ(GetReleaseMode(), -1);
  SetReleaseMode(2);
  EXPECT_EQ(GetReleaseMode(), 1);
  SetReleaseMode(0);
  EXPECT_EQ(GetReleaseMode(), 0);
  SetReleaseMode(-2);
  EXPECT_EQ(GetReleaseMode(), -2);
}

TEST_F(RunControlTest, ResetLeavesOneMainThreadAndKeepsPersistentValues) {
  ResetEngine();
  TValue key{};
  key.hash = 0x1234;
  key.type = kTypeInt;
  key.scope = kScopePersistent;
  key.i = 77;
  StoreVariable(&key, nullptr);
  key.scope = kScopeSaveGlobal;
  StoreVariable(&key, nullptr);
  NewScriptThread(-1);
  ResetEngine();
  ASSERT_EQ(GetThreadCount(), 1);
  EXPECT_EQ(GetThreadList()->id, 0);
  EXPECT_EQ(g_cur_thread, GetThreadList());
  main_ = g_cur_thread;
  ASSERT_NE(FindGlobalVariable(0x1234), nullptr);
  EXPECT_EQ(FindGlobalVariable(0x1234)->scope, kScopePersistent);
  EXPECT_EQ(FindGlobalVariable(0x1234)->i, 77);
  EXPECT_EQ(GetSaveGlobalTable()->count, 0);
}

// A thread freed during a pass is not run from the pass's list, even when a
// thread created in the same pass gets its address; the new one waits for
// the next pass.
TThread* g_victim = nullptr;
uint8_t* g_spawn_at = nullptr;
int KillAndSpawn(TArgs&) {
  TThread* running = g_cur_thread;
  FreeThread(g_victim);
  TThread* c = NewScriptThread(-1);
  c->frames[0].ip = g_spawn_at;
  SetCurrentThread(running);
  PushInt(0);
  return 0;
}

TEST_F(RunControlTest, ThreadFreedInAPassIsNotRunAndItsSuccessorWaits) {
  AddExtraBuiltin({"kill_and_spawn", 0x15, TBuiltinKind::Standard, KillAndSpawn});
  const char* tail =
      ".func a a\na:\n    push.i 1\n    builtin.drop 0x10 1\n    builtin.drop 0x15 0\n    push.i 0\n    ret\n"
      ".func b b\nb:\n    push.i 2\n    builtin.drop 0x10 1\n    push.i 0\n    ret\n"
      ".func c c\nc:\n    push.i 99\n    builtin.drop 0x10 1\n    push.i 0\n    ret\n";
  Load(Program("    push.i 3\n    builtin.drop 0x10 1\n    builtin.drop 0x12 0\n    push.i 10\n"
               "    builtin.drop 0x10 1",
               tail));
  g_victim = StartAt("b");
  StartAt("a");
  uint32_t c = 0;
  AsmNameHash("c", &c);
  g_spawn_at = FindFunction(c);
  g_wait_runs_left = 1;
  EXPECT_EQ(RunMainLoop(), kRunToStart);
  EXPECT_EQ(PositiveRunLog(), (Ints{1, 3, 99, 10}));
}

// A decide click while the thread waits in a callee: the caller's frame takes
// its target, and the thread's flag stays set because the jump was not in the
// innermost frame (so the next decide target is taken at once).
TEST_F(RunControlTest, DecideInACallerFrameKeepsTheThreadsFlag) {
  g_run_hooks.take_input_trigger = TakeTrigger;
  g_decide_once = 1;
  g_wait_runs_left = 3;
  Load(Program(
      "    on.decide hit\n    call.drop w 0\n    push.i 1\n    builtin.drop 0x10 1\n    push.i 0\n    ret\n"
      "hit:\n    push.i 5\n    builtin.drop 0x10 1\n    on.decide hit2\n    push.i 7\n    builtin.drop 0x10 1\n"
      "    push.i 0\n    ret\n"
      "hit2:\n    push.i 6\n    builtin.drop 0x10 1",
      ".func w w\nw:\n    builtin.drop 0x12 0\n    push.i 0\n    ret\n"));
  EXPECT_EQ(RunMainLoop(), kRunToStart);
  EXPECT_EQ(PositiveRunLog(), (Ints{5, 6}));
}

}  // namespace
