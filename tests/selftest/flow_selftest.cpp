// The script self-test of the call, jump, wait, thread, clock and skip
// built-ins: a game of three script files that calls them from inside and
// ends with a failure code at the first wrong answer. A watchdog thread fails
// the game when a wait never ends. It waits 1 ms at a time: a thread waiting
// 0 ms each pass would keep the frame loop from sleeping, and in a headless
// run only the loop's sleeps move the clock on.
#include <string>

#include "tests/selftest/selftest_game.h"
#include "tools/lib/ovoasm.h"

namespace {

std::string Key(const char* name) { return SelfTestFunctionKey(name); }
std::string Wait(int ms) { return "    push.i " + std::to_string(ms) + "\n    builtin.drop wait 1\n"; }

// lib.ovo: its entry answers the sum of its two values; its $twice doubles.
const char* kLib =
    ".lines 10\n.entry entry\n.func \"$twice@GLOBAL\" twice\n"
    "entry:\n    load int _a slot=-2\n    load int _b slot=-3\n    add.i\n    ret\n"
    "twice:\n    load int _n slot=-2\n    push.i 2\n    mul.i\n    ret\n";

// final.ovo: the object change_file names; it ends the game.
const char* kFinal =
    ".lines 1\n.entry e\ne:\n    load int #started\n    jf fail\n    builtin.drop exit 0\n"
    "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";

std::string Listing(const std::string& wrong) {
  std::string main =
      // A second start of this object means change_file did not reach final.
      "    load int #started\n    jt fail\n    push.i " + Key("$watchdog@GLOBAL") +
      "\n    builtin.drop thread_create 1\n" +
      // calls into lib: its entry, its $twice (not this file's), by key and by name
      SelfTestCall("call_file", {"push.s \"lib\"", "push.i 20", "push.i 1"}) + SelfTestCheck("push.i 21", "eq.i") +
      SelfTestCall("call_file_function", {"push.s \"lib\"", "push.i " + Key("$twice@GLOBAL"), "push.i 21"}) +
      SelfTestCheck("push.i 42", "eq.i") +
      SelfTestCall("call_file_function_by_name", {"push.s \"lib\"", "push.s \"$twice@GLOBAL\"", "push.i 4"}) +
      SelfTestCheck("push.i 8", "eq.i") +
      // a worker gets its value and ends itself
      SelfTestCall("thread_create", {"push.i " + Key("$worker@GLOBAL"), "push.i 7"}) + "    set.i int @worker\n" +
      Wait(0) + Wait(0) + "    load int @got\n" + SelfTestCheck("push.i 7", "eq.i") +
      "    load int @worker\n    builtin thread_exists 1\n    jt fail\n" +
      // an owned thread goes with the thread that made it
      "    push.i " + Key("$owner@GLOBAL") + "\n    builtin.drop thread_create 1\n" + Wait(0) + Wait(0) + Wait(0) +
      "    load int @sleeper\n    builtin thread_exists 1\n    jt fail\n" +
      // wait 30: script time moves on by 30 ms at least
      "    builtin get_frame_time 0\n    set.i int @t0\n" + Wait(30) +
      "    builtin get_frame_time 0\n    load int @t0\n    sub.i\n" + SelfTestCheck("push.i 30", "ge.i") +
      // wait_until with a stamp 100 ms old wakes at once, answering at most
      // 10 ms before the frame
      "    push.i 50\n    builtin get_frame_time 0\n    push.i 100\n    sub.i\n    builtin wait_until 2\n"
      "    builtin get_frame_time 0\n    push.i 10\n    sub.i\n    ge.i\n    jf fail\n"
      // half speed, then real speed: the clock has moved on, never back
      "    builtin get_frame_time 0\n    set.i int @t0\n    push.f 0.5\n    builtin.drop clock_speed 1\n" +
      Wait(10) + "    push.f 1.0\n    builtin.drop clock_speed 1\n" + Wait(0) +
      "    builtin get_frame_time 0\n    load int @t0\n    sub.i\n" + SelfTestCheck("push.i 10", "ge.i") +
      "    builtin.drop clock_hold_frame 0\n" +
      // a frame is drawn at once when asked for, and at its interval otherwise
      "    builtin frame_wait 0\n    jt fail\n    push.i 1\n    builtin frame_wait 1\n    jt fail\n" +
      // no input is waiting
      "    builtin get_input_flags 0\n    jt fail\n    builtin wait_key_release 0\n    jt fail\n" +
      // skip and auto modes
      "    builtin.drop skip_start 0\n" + SelfTestCall("get_skip_mode") + SelfTestCheck("push.i 1", "eq.i") +
      "    builtin.drop auto_start 0\n" + SelfTestCall("get_skip_mode") + SelfTestCheck("push.i 4", "eq.i") +
      "    push.i 6\n    builtin.drop set_skip_mode_bits 1\n" + SelfTestCall("get_skip_mode") +
      SelfTestCheck("push.i 6", "eq.i") + "    builtin.drop skip_stop 0\n" + SelfTestCall("get_skip_mode") +
      "    jt fail\n" +
      // with FastModeFlg_AR set, skip mode skips read text only
      "    push.i 1\n    builtin.drop set_fast_mode 1\n    builtin.drop skip_start 0\n" + SelfTestCall("get_skip_mode") +
      SelfTestCheck("push.i 2", "eq.i") + "    builtin.drop skip_stop 0\n    push.i 0\n    builtin.drop set_fast_mode 1\n" +
      // this object keeps read marks; no object of that name was loaded
      SelfTestCall("is_script_read", {"push.s \"scenario\\\\start.txt\""}) + "    jf fail\n" +
      SelfTestCall("is_script_read", {"push.s \"nothing\""}) + "    jt fail\n" + wrong +
      // jump_function with two values: the thread starts afresh in $finish
      "    push.i 4\n    push.i 3\n    push.i " + Key("$finish@GLOBAL") +
      "\n    builtin.drop jump_function 3\n    jmp fail\n";
  return ".lines 100\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         ".func \"$twice@GLOBAL\" triple\n.func \"$watchdog@GLOBAL\" watchdog\n.func \"$worker@GLOBAL\" worker\n"
         ".func \"$owner@GLOBAL\" owner\n.func \"$sleeper@GLOBAL\" sleeper\n.func \"$finish@GLOBAL\" finish\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n" +
         main +
         // This file's $twice triples: the call to lib must not reach it.
         "triple:\n    load int _n slot=-2\n    push.i 3\n    mul.i\n    ret\n"
         "watchdog:\n    locals int\n    push.i 2000\n    set.i int _n slot=0\npass:\n" + Wait(1) +
         "    load int _n pre-- slot=0\n    jt pass\n    jmp fail\n" +
         "worker:\n    load int _v slot=-2\n    set.i int @got\n    builtin.drop thread_end 0\n    push.i 0\n    ret\n"
         "owner:\n    push.i " +
         Key("$sleeper@GLOBAL") +
         "\n    builtin thread_create_owned 1\n    set.i int @sleeper\n    push.i 0\n    ret\n"
         "sleeper:\n" +
         Wait(-1) + "    push.i 0\n    ret\n" +
         // The values and their count lie below the locals of the new start.
         "finish:\n    load int _n slot=-1\n" + SelfTestCheck("push.i 2", "eq.i") + "    load int _a slot=-2\n" +
         SelfTestCheck("push.i 3", "eq.i") + "    load int _b slot=-3\n" + SelfTestCheck("push.i 4", "eq.i") +
         // The next object is final.ovo; every thread here is asked to stop.
         "    push.i 1\n    set.i int #started\n    push.s \"final\"\n    builtin.drop change_file 1\n" + Wait(-1) +
         "    push.i 0\n    ret\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

class FlowSelfTest : public SelfTestGame {
 protected:
  int Play(const std::string& wrong) {
    std::vector<uint8_t> lib, final_object;
    std::string error;
    if (!AssembleObject(kLib, &lib, &error) || !AssembleObject(kFinal, &final_object, &error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    AddGameFile("lib.ovo", std::string(lib.begin(), lib.end()));
    AddGameFile("final.ovo", std::string(final_object.begin(), final_object.end()));
    // Enough frames that the watchdog fires before the window would close.
    return RunGame(Listing(wrong), "", 10000);
  }
};

TEST_F(FlowSelfTest, EveryAnswerIsRight) { EXPECT_EQ(Play(""), 0); }

// Run 1 finds lib unread and calls it; run 2 (#runs 1) finds it read through
// the read-mark file without loading it.
TEST_F(FlowSelfTest, ScriptsReadInAnEarlierRunCountAsRead) {
  std::vector<uint8_t> lib;
  std::string error;
  ASSERT_TRUE(AssembleObject(kLib, &lib, &error)) << error;
  AddGameFile("lib.ovo", std::string(lib.begin(), lib.end()));
  const std::string listing =
      ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
      "init:\n    push.i 0\n    ret\n"
      "main:\n    line 1\n    load int #runs\n    jt second\n" +
      SelfTestCall("is_script_read", {"push.s \"lib\""}) + "    jt fail\n" +
      SelfTestCall("call_file", {"push.s \"lib\"", "push.i 1", "push.i 2"}) +
      "    pop\n    push.i 1\n    set.i int #runs\n    builtin.drop exit 0\n"
      "second:\n" +
      SelfTestCall("is_script_read", {"push.s \"lib\""}) + "    jf fail\n" +
      SelfTestCall("is_script_read", {"push.s \"nothing\""}) + "    jt fail\n    builtin.drop exit 0\n"
      "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
  EXPECT_EQ(RunGame(listing), 0);
  EXPECT_EQ(RunGame(listing), 0);
}

TEST_F(FlowSelfTest, AWrongAnswerEndsTheGameWithAFailure) {
  EXPECT_EQ(Play(SelfTestCall("get_skip_mode") + SelfTestCheck("push.i 4", "eq.i")), 255);
}

TEST_F(FlowSelfTest, AWaitThatNeverEndsIsCaughtByTheWatchdog) { EXPECT_EQ(Play(Wait(-1)), 255); }

}  // namespace
