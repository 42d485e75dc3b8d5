// The script self-test of the script core: arithmetic, strings, calls,
// events and threads, checked from inside a game run through start-up.
#include <string>

#include "files/crc.h"
#include "tests/selftest/selftest_game.h"

namespace {

// The checks every passing game makes, then `tail` (the exit, or a failing
// check). Each check leaves an int truth value; `jf fail` leaves the game.
std::string Listing(const std::string& tail) {
  const std::string on_event = SelfTestHex(Crc32String("$onev@GLOBAL"));
  return ".lines 60\n.entry main\n"
         ".func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n.func \"$onev@GLOBAL\" onev\n"
         ".func \"$twice@GLOBAL\" twice\n"
         "init:\n    line 1\n"
         // event_add("ev", $onev): the handler registered while initialising
         // survives the engine resets.
         "    push.i " + on_event + "\n    push.s \"ev\"\n    builtin.drop 0x078A756E 2\n"
         "    push.i 0\n    ret\n"
         "main:\n    line 10\n"
         // arithmetic, with the engine's own rule for division by zero
         "    push.i 6\n    push.i 7\n    mul.i\n    push.i 42\n    eq.i\n    jf fail\n"
         "    push.i 3\n    push.i 0\n    div.i\n    push.i 30000\n    eq.i\n    jf fail\n"
         // strings compare without case, full-width letters included
         "    line 20\n    push.s \"ＡＢＣ.png\"\n    push.s \"ａｂｃ.PNG\"\n    eq.s\n    jf fail\n"
         // a call with an argument and a result
         "    push.i 21\n    call \"$twice@GLOBAL\" 1\n    push.i 42\n    eq.i\n    jf fail\n"
         // event_send("ev", 5): the handler runs before the next instruction
         "    line 30\n    push.i 5\n    push.s \"ev\"\n    builtin.drop 0x76EE6C90 2\n"
         "    load int @got\n    push.i 5\n    eq.i\n    jf fail\n"
         // thread_exists(0): the main thread
         "    push.i 0\n    builtin 0x9FB53FBE 1\n    jf fail\n" +
         tail +
         "fail:\n    line 50\n    builtin.drop 0xBAD0BAD0 0\n    ret\n"
         "twice:\n    argcheck int\n    load int _n slot=-2\n    push.i 2\n    mul.i\n    ret\n"
         "onev:\n    load int _v slot=-2\n    set.i int @got\n    push.i 0\n    ret\n";
}

using SelfTest = SelfTestGame;

TEST_F(SelfTest, PassingGameEndsWithZero) {
  EXPECT_EQ(RunGame(Listing("    builtin.drop 0x8D8FB32E 0\n")), 0);
}

TEST_F(SelfTest, FailingCheckEndsWith255) {
  EXPECT_EQ(RunGame(Listing("    push.i 6\n    push.i 7\n    mul.i\n    push.i 41\n    eq.i\n    jf fail\n"
                            "    builtin.drop 0x8D8FB32E 0\n")),
            255);
}

// A game that never reaches its end must not pass by running out of frames.
TEST_F(SelfTest, GameThatNeverEndsFails) {
  EXPECT_EQ(RunGame(Listing("again:\n    push.i 1000\n    builtin.drop wait 1\n    jmp again\n"), "", 20), 3);
}

}  // namespace
