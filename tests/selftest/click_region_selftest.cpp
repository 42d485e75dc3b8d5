// The script self-test of the click-region and mouse built-ins: a title
// screen of three regions (New game, Load, Quit) run through the real
// start-up, played from outside by an input script: the mouse hovers and
// clicks the first, a click outside goes to the decide handler, the arrow
// keys and Enter reach the second, and a game pad plugged in mid-run moves
// to the third and presses it. A drag reaches the mouse callbacks. The game
// checks what its callbacks saw and ends with a failure code at the first
// wrong answer.
#include <string>

#include "tests/selftest/selftest_game.h"
#include "tools/lib/host.h"

namespace {

std::string Key(const char* name) { return SelfTestFunctionKey(name); }

std::string Region(int id, int x, int y, int w, int h, int shortcut) {
  return SelfTestCall("button_add", {"push.i " + std::to_string(id), "push.i " + std::to_string(x),
                                     "push.i " + std::to_string(y), "push.i " + std::to_string(w),
                                     "push.i " + std::to_string(h), "push.i " + Key("hover"), "push.i " + Key("leave"),
                                     "push.i " + Key("click"), "push.i " + std::to_string(shortcut)}) +
         "    pop\n";
}

// @var := @var * 10 + the callback's first argument (its region id).
std::string Append(const char* var) {
  return std::string("    load int @") + var + "\n    push.i 10\n    mul.i\n    load int _id slot=-2\n    add.i\n" +
         "    set.i int @" + var + "\n    push.i 0\n    ret\n";
}

std::string Expect(const char* var, int want) {
  return std::string("    load int @") + var + "\n" + SelfTestCheck("push.i " + std::to_string(want), "eq.i");
}

std::string Listing() {
  std::string main =
      // The pad is the player's choice: the first pad. None is plugged in yet.
      SelfTestCall("joy_set_use", {"push.i 1"}) + "    pop\n" +
      Region(1, 100, 60, 120, 30, -1) + Region(2, 100, 100, 120, 30, 1) + Region(3, 100, 140, 120, 30, 1) +
      SelfTestCall("button_set_handlers", {"push.i " + Key("decide"), "push.i 0"}) + "    pop\n" +
      SelfTestCall("mouse_begin", {"push.i 0", "push.i " + Key("moved")}) + "    pop\n" +
      SelfTestCall("mouse_set_left", {"push.i 0", "push.i 0", "push.i 0", "push.i " + Key("drag_start"), "push.i 0",
                                      "push.i " + Key("drag_end")}) +
      "    pop\n"
      // Poll until the drag has ended, for 2000 frames at most.
      "    push.i 2000\n    set.i int _n slot=0\nloop:\n"
      "    builtin.drop button_poll 0\n    builtin.drop mouse_poll 0\n"
      "    push.i 1\n    builtin.drop wait 1\n"
      "    load int @drag_end_x\n    jt done\n"
      "    load int _n pre-- slot=0\n    jt loop\n    jmp fail\n"
      "done:\n" +
      Expect("hovers", 123) + Expect("leaves", 123) + Expect("clicks", 123) + Expect("decides", 2) +
      Expect("decide_sum", 10010 + 50050) + Expect("drag_start_x", 50) + Expect("drag_start_y", 50) +
      Expect("drag_end_x", 70) + Expect("drag_end_y", 50) + Expect("moved_x", 70) + Expect("moved_held", 1) +
      SelfTestCall("mouse_end") + "    pop\n" + SelfTestCall("button_clear") + "    pop\n" +
      "    builtin.drop exit 0\n";
  return ".lines 100\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         ".func hover hover\n.func leave leave\n.func click click\n.func decide decide\n.func moved moved\n"
         ".func drag_start drag_start\n.func drag_end drag_end\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n    locals int\n" +
         main + "hover:\n" + Append("hovers") + "leave:\n" + Append("leaves") + "click:\n" + Append("clicks") +
         // The decide handler gets the origin-relative point, x on top.
         "decide:\n    load int @decides pre++\n    pop\n    load int @decide_sum\n    load int _x slot=-2\n"
         "    push.i 1000\n    mul.i\n    add.i\n    load int _y slot=-3\n    add.i\n    set.i int @decide_sum\n"
         "    push.i 0\n    ret\n"
         "moved:\n    load int _x slot=-2\n    set.i int @moved_x\n    load int _l slot=-4\n    set.i int @moved_held\n"
         "    push.i 0\n    ret\n"
         "drag_start:\n    load int _x slot=-2\n    set.i int @drag_start_x\n    load int _y slot=-3\n"
         "    set.i int @drag_start_y\n    push.i 0\n    ret\n"
         "drag_end:\n    load int _x slot=-2\n    set.i int @drag_end_x\n    load int _y slot=-3\n"
         "    set.i int @drag_end_y\n    push.i 0\n    ret\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

// Frames are pumps of the run; the game polls once a frame.
const char* kInput =
    "# the mouse: hover New game, click it\n"
    "30 move 150 75\n"
    "40 down left 150 75\n"
    "41 up left 150 75\n"
    "# a click outside every region: the decide handler\n"
    "60 down left 10 10\n"
    "61 up left 10 10\n"
    "# the keys: the focus starts on New game, whence Down goes to Load; Enter\n"
    "80 key 0x28\n81 keyup 0x28\n"
    "100 key 0x0D\n101 keyup 0x0D\n"
    "# a pad plugged in: down to Quit, its second button presses it\n"
    "120 pad-plug\n"
    "140 pad 0 32767 65535 0\n"
    "160 pad 0 32767 32767 0\n"
    "180 pad 0 32767 32767 2\n"
    "200 pad 0 32767 32767 0\n"
    "# a drag outside the regions\n"
    "600 down left 50 50\n"
    "602 move 70 50\n"
    "610 up left 70 50\n";

class ClickRegionSelfTest : public SelfTestGame {
 protected:
  int Play(const std::string& input) {
    std::string path = root_ + "/input.txt";
    if (!WriteHostFile(path.c_str(), input)) return -1;
    return RunGame(Listing(), "JOYUSE 1\n", 3000, {"--input=" + path});
  }
};

TEST_F(ClickRegionSelfTest, TheTitleScreenAnswersMouseKeysAndPad) { EXPECT_EQ(Play(kInput), 0); }

TEST_F(ClickRegionSelfTest, WithoutThePadTheLastButtonIsNeverPressed) {
  std::string input = kInput;
  input.erase(input.find("120 pad-plug\n"), 13);
  EXPECT_EQ(Play(input), 255);
}

TEST_F(ClickRegionSelfTest, ABrokenInputScriptIsRefused) {
  EXPECT_EQ(Play("30 move 150\n"), 2);
  EXPECT_EQ(Play("30 jump 1 2\n"), 2);
}

}  // namespace
