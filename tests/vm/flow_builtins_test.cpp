// The call, jump, wait, thread, clock and skip built-ins, run through the
// dispatcher and the frame loop on the virtual clock.
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "files/env.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "run_fixture.h"
#include "vm/flow_builtins.h"

namespace {

using Ints = std::vector<int>;

// What the pass-stamped recorder saw.
struct TSeen {
  int pass;
  int value;
  bool operator==(const TSeen& o) const { return pass == o.pass && value == o.value; }
};
std::ostream& operator<<(std::ostream& os, const TSeen& s) { return os << "(" << s.pass << ", " << s.value << ")"; }
using Seen = std::vector<TSeen>;

Seen g_seen;
int g_pass = 0;
int g_passes_left = 0;
uint32_t g_step = 10;
std::vector<int32_t> g_frame_times;
std::vector<int> g_forced;             // the force argument of each due check
std::vector<int> g_frames_due;         // passes at which a frame is drawn
std::vector<std::pair<int, int>> g_triggers;  // (pass, slot) pressed
std::vector<std::pair<int, int>> g_held;      // (pass, slot) held
std::vector<std::string> g_next_scripts, g_prepared;
int g_kept_sound = 0, g_taps = 0, g_locked = 0;

// 0x20 records its int with the pass; 0x21 the stack count and the depth;
// 0x22 spends real time inside the frame (as a dialog would); 0x23 records
// how far the clock is past the frame time.
int RecPass(TArgs& a) {
  g_seen.push_back({g_pass, a.Int(1)});
  PushInt(0);
  return 0;
}
int RecShape(TArgs& a) {
  g_seen.push_back({g_pass, a.base});
  g_seen.push_back({g_pass, g_cur_thread->depth});
  PushInt(0);
  return 0;
}
int Spend(TArgs& a) {
  ClockAdvance(static_cast<uint32_t>(a.Int(1)));
  PushInt(0);
  return 0;
}
int RecInFrame(TArgs&) {
  g_seen.push_back({g_pass, GetScriptClock() - GetFrameTime()});
  PushInt(0);
  return 0;
}

// Each pass ends with one pump: the pass count moves and real time goes on.
int Pump() {
  g_frame_times.push_back(GetFrameTime());
  ++g_pass;
  ClockAdvance(g_step);
  return 0;
}
// The loop comes back after so many passes (as for a load).
int EndAfterPasses() { return --g_passes_left <= 0 ? 1 : 0; }
int FrameDue(int force) {
  g_forced.push_back(force);
  for (int p : g_frames_due) {
    if (p == g_pass) return 1;
  }
  return 0;
}
int Triggered(int slot) {
  for (auto [p, s] : g_triggers) {
    if (p == g_pass && s == slot) return 1;
  }
  return 0;
}
int Held(int slot) {
  for (auto [p, s] : g_held) {
    if (p == g_pass && s == slot) return 1;
  }
  return 0;
}
int Locked() { return g_locked; }

std::string Key(const char* function) {
  uint32_t hash = 0;
  AsmNameHash(function, &hash);
  char text[16];
  snprintf(text, sizeof text, "0x%08X", hash);
  return text;
}

// An int pushed and recorded with the pass.
std::string Rec(int v) { return "    push.i " + std::to_string(v) + "\n    builtin.drop 0x20 1\n"; }
std::string Wait(int ms) { return "    push.i " + std::to_string(ms) + "\n    builtin.drop wait 1\n"; }

class FlowTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    g_seen.clear();
    g_pass = 0;
    g_step = 10;
    g_frame_times.clear();
    g_forced.clear();
    g_frames_due.clear();
    g_triggers.clear();
    g_held.clear();
    g_next_scripts.clear();
    g_prepared.clear();
    g_kept_sound = g_taps = g_locked = 0;
    g_run_hooks.pump_messages = Pump;
    g_run_hooks.run_system_command = EndAfterPasses;
    g_run_hooks.take_input_trigger = Triggered;
    g_run_hooks.is_input_held = Held;
    g_flow_hooks = TFlowHooks{};
    g_flow_hooks.set_next_script = [](const char* n) { g_next_scripts.push_back(n); };
    g_flow_hooks.load_object = [](const char* n) { g_prepared.push_back(n); };
    g_flow_hooks.keep_sound_once = [] { ++g_kept_sound; };
    g_flow_hooks.tap_skip_input = [] { ++g_taps; };
    AddExtraBuiltin({"rec_pass", 0x20, TBuiltinKind::Standard, RecPass});
    AddExtraBuiltin({"rec_shape", 0x21, TBuiltinKind::Standard, RecShape});
    AddExtraBuiltin({"spend", 0x22, TBuiltinKind::Standard, Spend});
    AddExtraBuiltin({"rec_in_frame", 0x23, TBuiltinKind::Standard, RecInFrame});
  }
  void TearDown() override {
    g_flow_hooks = TFlowHooks{};
    HeadlessResetWindows();
    RunTest::TearDown();
  }
  // Runs the frame loop for at most `n` passes; answers how it returned.
  int Passes(int n) {
    g_passes_left = n;
    return RunMainLoop();
  }
};

// --- subroutine calls ----------------------------------------------------------

// The called file's entry records its count and its two values, then
// answers 99; its function $f records 2.
const char* kOther =
    ".lines 10\n.entry entry\n.func \"$f@GLOBAL\" f\n"
    "entry:\n    load int _n slot=-1\n    builtin.drop 0x10 1\n    load int _a slot=-2\n    builtin.drop 0x10 1\n"
    "    load int _b slot=-3\n    builtin.drop 0x10 1\n    push.i 99\n    ret\n"
    "f:\n    push.i 2\n    builtin.drop 0x10 1\n    push.i 0\n    ret\n";

TEST_F(FlowTest, CallFileHandsOverItsValuesInStackOrderAndKeepsOrDropsTheResult) {
  PutObject("OTHER", kOther);
  std::string call = "    push.i 8\n    push.i 7\n    push.s \"scenario\\\\other.txt\"\n";
  Run(Program("    builtin.drop 0x11 0\n" + call + "    builtin.drop call_file 3\n    builtin.drop 0x11 0\n" + call +
              "    builtin call_file 3\n    builtin.drop 0x10 1\n    push.i 8\n    push.i 7\n    push.s \"other\"\n"
              "    builtin load_library 3\n"
              "    builtin.drop 0x10 1"));
  ASSERT_EQ(RunLog().size(), 13u) << ::testing::PrintToString(RunLog());
  int base = RunLog()[0];
  // As a statement nothing of the callee stays; in an expression its value
  // is the result. The values lie as they were pushed: the first value just
  // below the count.
  EXPECT_EQ(RunLog(), (Ints{base, 2, 7, 8, base, 2, 7, 8, 99, 2, 7, 8, 99}));
  EXPECT_EQ(g_prepared, (std::vector<std::string>{"scenario\\other.txt", "scenario\\other.txt", "other"}));
  EXPECT_TRUE(ScriptErrorLog().empty());
}

TEST_F(FlowTest, CallFileFunctionRunsTheCalledFilesFunction) {
  PutObject("OTHER", kOther);
  Run(Program("    push.i " + Key("$f@GLOBAL") +
                  "\n    push.s \"other\"\n    builtin call_file_function 2\n    builtin.drop 0x10 1\n"
                  "    push.s \"$f@GLOBAL\"\n    push.s \"other\"\n    builtin call_file_function_by_name 2\n"
                  "    builtin.drop 0x10 1\n    call.drop \"$f@GLOBAL\" 0",
              ".func \"$f@GLOBAL\" f\nf:\n    push.i 1\n    builtin.drop 0x10 1\n    push.i 0\n    ret\n"));
  // Both built-ins reach OTHER's $f; the file's own call still finds its own.
  EXPECT_EQ(RunLog(), (Ints{2, 0, 2, 0, 1}));
}

TEST_F(FlowTest, CallsThatCannotHappenAreReportedAndLeaveTheStackBalanced) {
  PutObject("NOENTRY", ".lines 1\n.entry none\n.func \"$g@GLOBAL\" g\ng:\n    push.i 0\n    ret\n");
  PutObject("OTHER", kOther);
  Run(Program("    builtin.drop 0x11 0\n    push.i 5\n    push.s \"noentry\"\n    builtin call_file 2\n"
              "    builtin.drop 0x10 1\n    push.i 5\n    push.i 0x12345678\n    push.s \"other\"\n"
              "    builtin call_file_function 3\n    builtin.drop 0x10 1\n    push.i 5\n    push.s \"noentry\"\n"
              "    builtin.drop call_file 2\n    builtin.drop 0x11 0"));
  ASSERT_EQ(RunLog().size(), 4u);
  EXPECT_EQ(RunLog()[1], 0);
  EXPECT_EQ(RunLog()[2], 0);
  EXPECT_EQ(RunLog()[3], RunLog()[0]);
  ASSERT_EQ(ScriptErrorLog().size(), 3u);
  EXPECT_EQ(ScriptErrorLog()[0], "[noentry]実行関数が設定されていません。");
  EXPECT_NE(ScriptErrorLog()[1].find("12345678"), std::string::npos);
}

// --- jumps -------------------------------------------------------------------

TEST_F(FlowTest, JumpsRestartTheThreadWithTheValuesThenTheirCountBelowItsLocals) {
  const std::string start =
      "    builtin.drop 0x21 0\n    load int _n slot=-1\n    builtin.drop 0x20 1\n    load int _a slot=-2\n"
      "    builtin.drop 0x20 1\n    load int _b slot=-3\n    builtin.drop 0x20 1\n    push.i 0\n    ret\n";
  struct {
    const char* name;
    std::string jump;
  } cases[] = {
      {"jump_file", "    push.s \"other\"\n    builtin.drop jump_file 3\n"},
      {"jump_function", "    push.i " + Key("$j@GLOBAL") + "\n    builtin.drop jump_function 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_seen.clear();
    g_pass = 0;
    FreeAllThreads();
    main_ = NewScriptThread(0);
    PutObject("OTHER", ".lines 1\n.entry e\ne:\n" + start);
    // The jump is made two calls deep; nothing of those frames survives.
    Load(Program("    call.drop \"$deep@GLOBAL\" 0\n" + Rec(1),
                 ".func \"$deep@GLOBAL\" deep\ndeep:\n    call.drop \"$deeper@GLOBAL\" 0\n" + Rec(2) +
                     "    push.i 0\n    ret\n.func \"$deeper@GLOBAL\" deeper\ndeeper:\n    push.i 22\n    push.i 11\n" +
                     c.jump + Rec(3) + "    push.i 0\n    ret\n.func \"$j@GLOBAL\" j\nj:\n" + start));
    EXPECT_EQ(Passes(5), kRunToStart);
    // The new start runs at the next pass on a fresh stack: entry 0, the two
    // values, their count.
    EXPECT_EQ(g_seen, (Seen{{1, 4}, {1, 0}, {1, 2}, {1, 11}, {1, 22}}));
  }
}

TEST_F(FlowTest, JumpToAFileWithoutEntryEndsTheThread) {
  PutObject("NOENTRY", ".lines 1\n.entry none\n");
  Load(Program("    push.i 4\n    push.s \"noentry\"\n    builtin.drop jump_file 2\n" + Rec(1)));
  EXPECT_EQ(Passes(5), kRunToStart);
  EXPECT_TRUE(g_seen.empty());
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "[noentry]実行関数が設定されていません。");
}

// --- threads -----------------------------------------------------------------

TEST_F(FlowTest, ThreadCreateAnswersTheIdOfAThreadThatStartsAtTheNextPass) {
  SetThreadIdCounter(777, false);
  Load(Program("    push.i 5\n    push.i 4\n    push.i " + Key("$t@GLOBAL") +
                   "\n    builtin thread_create 3\n    builtin.drop 0x20 1\n" + Wait(0) + Wait(0),
               ".func \"$t@GLOBAL\" t\nt:\n    load int _n slot=-1\n    builtin.drop 0x20 1\n"
               "    load int _a slot=-2\n    builtin.drop 0x20 1\n    load int _b slot=-3\n    builtin.drop 0x20 1\n"
               "    push.i 0\n    ret\n"));
  EXPECT_EQ(Passes(10), kRunToStart);
  // Copies of the values, in their order, then their count.
  EXPECT_EQ(g_seen, (Seen{{0, 777}, {1, 2}, {1, 4}, {1, 5}}));
}

TEST_F(FlowTest, OwnedThreadsStopWithTheirCreator) {
  SetThreadIdCounter(100, false);
  // c makes an owned and a plain thread of w (which waits for ever), then ends.
  Load(Program("    push.i " + Key("$c@GLOBAL") + "\n    builtin.drop thread_create 1\n" + Wait(-1),
               ".func \"$c@GLOBAL\" c\nc:\n    push.i " + Key("$w@GLOBAL") +
                   "\n    builtin.drop thread_create_owned 1\n    push.i " + Key("$w@GLOBAL") +
                   "\n    builtin.drop thread_create 1\n" + Wait(0) + "    push.i 0\n    ret\n"
                   ".func \"$w@GLOBAL\" w\nw:\n" + Wait(-1) + "    push.i 0\n    ret\n"));
  EXPECT_EQ(Passes(6), kRunLoadGame);
  EXPECT_EQ(FindThread(100), nullptr);  // c
  EXPECT_EQ(FindThread(101), nullptr);  // owned by c
  EXPECT_NE(FindThread(102), nullptr);  // not owned
  EXPECT_NE(FindThread(0), nullptr);
}

// Found by the interpreter fuzzer: a thread that makes two more of itself
// doubled the threads every pass until memory ran out. At kThreadMax threads
// thread_create reports and answers -1, and the threads there are run on.
TEST_F(FlowTest, ThreadsThatKeepMakingThreadsStopAtTheLimit) {
  Load(Program("    push.i " + Key("$t@GLOBAL") + "\n    builtin.drop thread_create 1\n" + Wait(-1),
               ".func \"$t@GLOBAL\" t\nt:\n    push.i " + Key("$t@GLOBAL") + "\n    builtin thread_create 1\n"
               "    builtin.drop 0x20 1\n    push.i " + Key("$t@GLOBAL") +
                   "\n    builtin.drop thread_create_owned 1\n" + Wait(-1) + "    push.i 0\n    ret\n"));
  EXPECT_EQ(Passes(14), kRunLoadGame);
  EXPECT_EQ(GetThreadCount(), kThreadMax);
  ASSERT_FALSE(ScriptErrorLog().empty());
  EXPECT_EQ(ScriptErrorLog()[0], "thread_create : スレッドが多すぎます (1024)");
  EXPECT_EQ(g_seen.back().value, -1);
}

TEST_F(FlowTest, ThreadEndWithoutArgumentEndsTheTurnAtOnceAndStopsTheThread) {
  SetThreadIdCounter(300, false);
  Load(Program("    push.i " + Key("$t@GLOBAL") + "\n    builtin.drop thread_create 1\n" + Wait(0) + Wait(0) +
                   Rec(9) + Wait(-1),
               ".func \"$t@GLOBAL\" t\nt:\n" + Rec(1) + "    builtin.drop thread_end 0\n" + Rec(2) +
                   Wait(-1) + "    push.i 0\n    ret\n"));
  EXPECT_EQ(Passes(4), kRunLoadGame);
  EXPECT_EQ(g_seen, (Seen{{1, 1}, {2, 9}}));
  EXPECT_EQ(FindThread(300), nullptr);
}

TEST_F(FlowTest, ThreadEndOfTheMainThreadIsReportedAndOfNoThreadDoesNothing) {
  Run(Program("    push.i 0\n    builtin thread_end 1\n    builtin.drop 0x10 1\n    builtin thread_end 0\n"
              "    builtin.drop 0x10 1\n    push.i 4242\n    builtin thread_end 1\n    builtin.drop 0x10 1"));
  EXPECT_EQ(RunLog(), (Ints{0, 0, 0}));
  ASSERT_EQ(ScriptErrorLog().size(), 2u);
  EXPECT_EQ(ScriptErrorLog()[0], "thread(0)の終了には$system_end()を使用してください");
}

TEST_F(FlowTest, ThreadStopAllKeepsTheSoundForNonzeroAndStopsForNonNegative) {
  struct {
    std::string args;
    int kept;
    bool stopped;
  } rows[] = {
      {"    builtin.drop thread_stop_all 0\n", 0, true},
      {"    push.i 1\n    builtin.drop thread_stop_all 1\n", 1, true},
      {"    push.i 0\n    builtin.drop thread_stop_all 1\n", 0, true},
      {"    push.i -1\n    builtin.drop thread_stop_all 1\n", 1, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args);
    RunLog().clear();
    g_kept_sound = 0;
    FreeAllThreads();
    main_ = NewScriptThread(0);
    Run(Program(r.args + "    push.i 5\n    builtin.drop 0x10 1"));
    EXPECT_EQ(g_kept_sound, r.kept);
    EXPECT_EQ(RunLog().empty(), r.stopped);
  }
}

TEST_F(FlowTest, ChangeAndRestartNameTheNextScriptAndStopEveryThread) {
  TThread* side = NewScriptThread(-1);
  Run(Program("    push.s \"title\"\n    builtin.drop change_file 1\n" + Rec(1)));
  EXPECT_EQ(GetRunState(), kRunLeaveThread);
  EXPECT_EQ(side->state, kThreadStopRequested);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(g_kept_sound, 0);

  FreeAllThreads();
  main_ = NewScriptThread(0);
  Load(Program("    push.s \"ending\"\n    builtin.drop restart_with_file 1\n" + Rec(1)));
  EXPECT_EQ(Passes(5), kRunRestart);
  EXPECT_EQ(g_kept_sound, 1);
  EXPECT_EQ(g_next_scripts, (std::vector<std::string>{"title", "ending"}));
  EXPECT_EQ(g_prepared, (std::vector<std::string>{"title", "ending"}));
}

// --- waits -------------------------------------------------------------------

TEST_F(FlowTest, WaitZeroGoesOnAtTheNextPassAndMinusTwoInTheSameFrame) {
  Load(Program(Rec(1) + Wait(0) + Rec(2) + Wait(-2) + Rec(3)));
  EXPECT_EQ(Passes(10), kRunToStart);
  // The fast turn runs the next pass at once, without pumping.
  EXPECT_EQ(g_seen, (Seen{{0, 1}, {1, 2}, {1, 3}}));
  EXPECT_EQ(g_run.fast_turn, 0);
}

TEST_F(FlowTest, WaitZeroWithNoUpdateOnWait0IsAFastTurn) {
  char folder[] = "/tmp/ovrani-flow-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/ovrani.env";
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("NOUPDATEONWAIT0 1\n", f);
  fclose(f);
  FreeEnvEntries();
  ResetEnvForTest();
  SetEnvFileOpener(EnvOpenAsPath);
  ASSERT_GT(LoadEnvFile(path.c_str()), 0);
  Load(Program(Rec(1) + Wait(0) + Rec(2) + Wait(5) + Rec(3)));
  EXPECT_EQ(Passes(10), kRunToStart);
  // wait 0 goes on in a pass of the same frame; other waits are not fast.
  EXPECT_EQ(g_seen, (Seen{{0, 1}, {0, 2}, {1, 3}}));
  FreeEnvEntries();
  ResetEnvForTest();
  SetEnvFileOpener(nullptr);
  remove(path.c_str());
  rmdir(folder);
}

TEST_F(FlowTest, WaitMinusOneEndsOnlyOnAStopOrOnTheMainThreadWhileSkipping) {
  SetThreadIdCounter(50, false);
  Load(Program("    push.i " + Key("$t@GLOBAL") + "\n    builtin.drop thread_create 1\n" + Rec(1) + Wait(-1) + Rec(2) +
                   "again:\n" + Wait(-1) + "    jmp again\n",
               ".func \"$t@GLOBAL\" t\nt:\n" + Wait(-1) + Rec(3) + "    push.i 0\n    ret\n"));
  EXPECT_EQ(Passes(5), kRunLoadGame);
  EXPECT_EQ(g_seen, (Seen{{0, 1}}));
  g_run.skip_all = 1;  // skipping ends the main thread's wait, not another's
  EXPECT_EQ(Passes(3), kRunLoadGame);
  EXPECT_EQ(g_seen, (Seen{{0, 1}, {5, 2}}));
  g_run.skip_all = 0;
  // A stop request ends it; the thread runs on to the end of its turn and
  // then goes.
  FindThread(50)->state = kThreadStopRequested;
  EXPECT_EQ(Passes(2), kRunLoadGame);
  EXPECT_EQ(FindThread(50), nullptr);
  EXPECT_EQ(g_seen, (Seen{{0, 1}, {5, 2}, {8, 3}}));
}

TEST_F(FlowTest, WakeTimeMoreThanTwelveHoursAheadHasPassed) {
  Load(Program(Rec(1) + Wait(1000) + Rec(2)));
  EXPECT_EQ(Passes(2), kRunLoadGame);
  // The clock set back by 11 hours: the wait goes on.
  AddScriptClockOffset(-11 * 3600 * 1000);
  EXPECT_EQ(Passes(1), kRunLoadGame);
  EXPECT_EQ(g_seen, (Seen{{0, 1}}));
  // Two hours more and the wake time lies beyond the 12-hour cap.
  AddScriptClockOffset(-2 * 3600 * 1000);
  EXPECT_EQ(Passes(3), kRunToStart);
  EXPECT_EQ(g_seen, (Seen{{0, 1}, {3, 2}}));
}

TEST_F(FlowTest, WaitUntilWakesAfterARecentStampAndOtherwiseAfterNow) {
  g_step = 7;
  for (int age : {100, 60000}) {
    SCOPED_TRACE(age);
    g_seen.clear();
    g_frame_times.clear();
    g_pass = 0;
    FreeAllThreads();
    main_ = NewScriptThread(0);
    Load(Program("    push.i 50\n    builtin get_frame_time 0\n    push.i " + std::to_string(age) +
                 "\n    sub.i\n    builtin wait_until 2\n    builtin.drop 0x20 1\n    builtin get_frame_time 0\n"
                 "    builtin.drop 0x20 1"));
    EXPECT_EQ(Passes(30), kRunToStart);
    ASSERT_EQ(g_seen.size(), 2u);
    int32_t first = g_frame_times[0];
    int32_t woke = g_seen[1].value;
    if (age == 100) {
      // stamp + 50 lies in the past: awake at the next pass, answering no
      // more than 10 ms before then.
      EXPECT_EQ(g_seen[1].pass, 1);
      EXPECT_EQ(g_seen[0].value, woke - 10);
    } else {
      // The stamp is too old to count from: 50 ms from the call.
      EXPECT_GE(woke - first, 50);
      EXPECT_LT(woke - first, 50 + 7 + 2);
      EXPECT_EQ(g_seen[0].value, std::max(first + 50, woke - 10));
    }
  }
}

TEST_F(FlowTest, WaitInputIgnoresAWheelTurnFromBeforeTheCall) {
  // Wheel turns (slot 33) at passes 0 and 2; a decide press that the frame
  // loop takes after the threads of pass 2 (its pump counts pass 3).
  g_triggers = {{0, 33}, {2, 33}, {3, 130}};
  Load(Program("    builtin wait_input 0\n    builtin.drop 0x20 1\n    builtin wait_input 0\n    builtin.drop 0x20 1\n"
               "    builtin get_input_flags 0\n    builtin.drop 0x20 1"));
  EXPECT_EQ(Passes(10), kRunToStart);
  // The second call starts in the pass of the second turn, so only the press
  // wakes it; it clears the thread's flags.
  EXPECT_EQ(g_seen, (Seen{{2, 8}, {3, 1}, {3, 0}}));
}

TEST_F(FlowTest, WaitKeyReleaseWaitsWhileAKeyIsHeldAndClearsTheFlags) {
  g_held = {{0, 130}, {1, 131}, {2, 147}};
  Load(Program("    builtin get_input_flags 0\n    builtin.drop 0x20 1\n    builtin.drop wait_key_release 0\n"
               "    builtin get_input_flags 0\n    builtin.drop 0x20 1"));
  main_->decide_flag = 5;
  EXPECT_EQ(Passes(10), kRunToStart);
  EXPECT_EQ(g_seen, (Seen{{0, 1}, {3, 0}}));
}

TEST_F(FlowTest, FrameWaitEndsOnceAFrameWasDrawnAndForcesOneUnlessFlagged) {
  g_frames_due = {2, 5};
  g_run_hooks.frame_is_due = FrameDue;
  Load(Program(Rec(1) + "    builtin.drop frame_wait 0\n" + Rec(2) + "    push.i 1\n    builtin.drop frame_wait 1\n" +
               Rec(3)));
  EXPECT_EQ(Passes(20), kRunToStart);
  EXPECT_EQ(g_seen, (Seen{{0, 1}, {3, 2}, {6, 3}}));
  ASSERT_GE(g_forced.size(), 5u);
  EXPECT_EQ((Ints{g_forced[0], g_forced[2], g_forced[3], g_forced[4]}), (Ints{1, 1, 0, 0}));
  EXPECT_EQ(g_run.frame_counter, 2);
}

TEST_F(FlowTest, FrameWaitLetsTheLoopSleepWhenTimeMovesOnlyByItsSleeps) {
  // The pump leaves the clock alone: only the frame loop's own sleeps move
  // it. A frame wait that went on through its wake-up millisecond would keep
  // the loop from sleeping, and the clock would stand still for ever.
  g_step = 0;
  g_frames_due = {2};
  g_run_hooks.frame_is_due = FrameDue;
  Load(Program("    push.i 1\n    builtin.drop frame_wait 1\n" + Rec(2)));
  EXPECT_EQ(Passes(20), kRunToStart);
  EXPECT_EQ(g_seen, (Seen{{3, 2}}));
}

TEST_F(FlowTest, FrameWaitEndsWhileDrawingIsSuppressed) {
  g_locked = 1;
  g_run_hooks.sprite_is_locked = Locked;
  Load(Program("    builtin.drop frame_wait 0\n" + Rec(2)));
  EXPECT_EQ(Passes(5), kRunToStart);
  EXPECT_EQ(g_seen, (Seen{{1, 2}}));
}

// --- the clock ---------------------------------------------------------------

TEST_F(FlowTest, ClockAtHalfSpeedThenRealSpeedNeverGoesBack) {
  Load(Program("    push.f 0.5\n    builtin.drop clock_speed 1\n" + Wait(100) + Rec(1) +
               "    push.f 1.0\n    builtin.drop clock_speed 1\n" + Wait(100) + Rec(2)));
  EXPECT_EQ(Passes(100), kRunToStart);
  ASSERT_EQ(g_seen.size(), 2u);
  for (size_t i = 1; i < g_frame_times.size(); ++i) EXPECT_GE(g_frame_times[i], g_frame_times[i - 1]) << i;
  // 100 ms of script time took about twice as many passes at half speed.
  int slow = g_seen[0].pass, real = g_seen[1].pass - g_seen[0].pass;
  EXPECT_GE(slow, 2 * real - 2);
  EXPECT_LE(slow, 2 * real + 2);
}

TEST_F(FlowTest, ClockHoldFrameTakesBackAtMostOneSecondOfTheFrame) {
  Load(Program("    push.i 3000\n    builtin.drop 0x22 1\n    builtin.drop clock_hold_frame 0\n"
               "    builtin.drop 0x23 0\n" +
               Wait(0) + "    push.i 400\n    builtin.drop 0x22 1\n    builtin.drop clock_hold_frame 0\n"
               "    builtin.drop 0x23 0\n"));
  EXPECT_EQ(Passes(5), kRunToStart);
  EXPECT_EQ(g_seen, (Seen{{0, 2000}, {1, 0}}));
}

// --- skip and auto modes -------------------------------------------------------

TEST_F(FlowTest, ModeBuiltinsSetTheFourFlags) {
  struct {
    std::string call;
    int start;          // every flag starts as this
    int fast_ar, next_choice;
    Ints flags;         // auto, skip-read, skip-all, skip-everything after
    int result, taps;
  } rows[] = {
      {"builtin skip_stop 0", 1, 0, 0, {0, 0, 0, 0}, 0, 0},
      {"builtin take_skip_everything 0", 1, 0, 0, {0, 0, 0, 0}, 1, 0},
      {"builtin auto_start 0", 1, 0, 0, {1, 0, 0, 0}, 0, 0},
      {"builtin skip_start 0", 1, 0, 0, {0, 0, 1, 0}, 0, 0},
      {"builtin skip_start 0", 1, 1, 0, {0, 1, 0, 0}, 0, 0},
      {"builtin skip_read_start 0", 1, 0, 0, {0, 1, 0, 0}, 0, 0},
      {"builtin skip_all_start 0", 1, 0, 0, {0, 0, 1, 0}, 0, 0},
      {"push.i 5\n    builtin set_skip_mode_bits 1", 1, 0, 0, {1, 0, 1, 1}, 0, 0},
      {"push.i 2\n    builtin set_skip_mode_bits 1", 0, 0, 0, {0, 1, 0, 0}, 0, 0},
      {"builtin skip_to_next_choice 0", 0, 0, 1, {0, 0, 1, 1}, 0, 1},
      {"builtin skip_to_next_choice 0", 0, 0, 0, {0, 0, 0, 0}, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.call + " fast " + std::to_string(r.fast_ar));
    RunLog().clear();
    g_taps = 0;
    g_run.auto_flag = g_run.skip_read = g_run.skip_all = g_run.skip_everything = r.start;
    g_run.fast_mode_ar = r.fast_ar;
    g_run.next_choice = r.next_choice;
    FreeAllThreads();
    main_ = NewScriptThread(0);
    Run(Program("    " + r.call + "\n    builtin.drop 0x10 1"));
    EXPECT_EQ((Ints{g_run.auto_flag, g_run.skip_read, g_run.skip_all, g_run.skip_everything}), r.flags);
    EXPECT_EQ(RunLog(), (Ints{r.result}));
    EXPECT_EQ(g_taps, r.taps);
  }
  // take_skip_everything without skip-everything leaves the others alone.
  g_run.auto_flag = g_run.skip_read = g_run.skip_all = 1;
  g_run.skip_everything = 0;
  RunLog().clear();
  Run(Program("    builtin take_skip_everything 0\n    builtin.drop 0x10 1"));
  EXPECT_EQ((Ints{g_run.auto_flag, g_run.skip_read, g_run.skip_all, g_run.skip_everything}), (Ints{1, 1, 1, 0}));
  EXPECT_EQ(RunLog(), (Ints{0}));
}

TEST_F(FlowTest, GetSkipModeIsZeroWhileCtrlIsDown) {
  g_run.auto_flag = 1;
  g_run.skip_read = 1;
  Run(Program("    builtin get_skip_mode 0\n    builtin.drop 0x10 1"));
  HeadlessKeyDown(nullptr, 0x11);
  Run(Program("    builtin get_skip_mode 0\n    builtin.drop 0x10 1"));
  HeadlessKeyUp(nullptr, 0x11);
  g_run.auto_flag = 0;
  g_run.skip_all = 1;
  Run(Program("    builtin get_skip_mode 0\n    builtin.drop 0x10 1"));
  EXPECT_EQ(RunLog(), (Ints{6, 0, 3}));
}

TEST_F(FlowTest, ReadListIsKeptUpperCasedAndReadScriptsAreFoundByBaseName) {
  FindReadMark("START.OVO", 10);
  Run(Program("    push.s " + ListingBytes("start.ovo,ａｂｃ.ovo") +
              "\n    builtin.drop set_read_list 1\n    push.s \"scenario\\\\Start.txt\"\n    builtin is_script_read 1\n"
              "    builtin.drop 0x10 1\n    push.s \"other\"\n    builtin is_script_read 1\n    builtin.drop 0x10 1"));
  EXPECT_STREQ(GetReadList(), "START.OVO,ＡＢＣ.OVO");
  EXPECT_EQ(RunLog(), (Ints{1, 0}));
}

}  // namespace
