// The script self-test of the backlog built-ins: a game shows two windows
// of messages, walks and counts the log, replays the first window, records
// nothing while suppressed, drops the newest window and clears the log,
// checking positions worked out from the item layout; restarted, it finds
// the log emptied and the window closed by the engine reset.
#include <string>

#include "tests/selftest/text_selftest_game.h"

namespace {

std::string Int(const std::string& builtin, int want, const std::vector<std::string>& args = {}) {
  return SelfTestCall(builtin, args) + SelfTestCheck("push.i " + std::to_string(want), "eq.i");
}

// The log after the first messages: \w 一行目 \n 二行目 \p \w 三行目. Each text
// of three full-width characters is an item of 6 + 3 bytes, each command of
// one letter 5 bytes, packed against byte 40,000.
constexpr int kSecondWindow = 40000 - 9 - 5;
constexpr int kFirstWindow = kSecondWindow - 5 - 9 - 5 - 9 - 5;

std::string Listing() {
  return ".lines 200\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    line 1\n    push.i 0\n    ret\n"
         "main:\n    line 10\n    push.i 1\n    addset.i int #runs\n    load int #runs\n    push.i 2\n    eq.i\n"
         "    jt again\n" + TextSelfTestSetUp() +
         TextCall("console_set", {"load int @page", "push.i 10", "push.i 20", "push.i 300", "push.i 200"}) +
         TextCall("console_font", {"push.s \"OvraniBox\"", "push.i 20"}) + TextCall("console_open") +
         TextCall("console_clear") + "    text \"一行目\\0\"\n    msg\n    textcmd \"n\\0\"\n"
         "    text \"二行目\\0\"\n    msg\n    textcmd \"p\\0\"\n" + TextCall("console_clear") +
         "    text \"三行目\\0\"\n    msg\n"
         "    line 20\n" + Int("backlog_window_count", 2) + Int("backlog_block_count", 2) +
         Int("backlog_prev_window", kSecondWindow, {"push.i -1"}) +
         Int("backlog_prev_window", kFirstWindow, {"push.i " + std::to_string(kSecondWindow)}) +
         Int("backlog_block_pos", kSecondWindow, {"push.i 1"}) + Int("backlog_block_pos", kFirstWindow, {"push.i 2"}) +
         Int("backlog_next_window", kSecondWindow, {"push.i " + std::to_string(kFirstWindow)}) +
         Int("backlog_prev_block", kFirstWindow, {"push.i " + std::to_string(kSecondWindow)}) +
         Int("backlog_next_block", kSecondWindow, {"push.i " + std::to_string(kFirstWindow)}) +
         // The first window again, without waiting: its lines and the page
         // wait's line break; the clear before it is the newest window.
         "    line 30\n" + TextCall("console_clear") +
         TextCall("backlog_replay_nowait", {"push.i " + std::to_string(kFirstWindow)}) +
         SelfTestCall("console_get_window_text") + SelfTestCheckText("一行目二行目") + Int("console_get_y", 50) +
         Int("backlog_window_count", 3) +
         // Nothing is recorded while suppressed, however often it is asked.
         "    line 40\n" + TextCall("backlog_record_off") + TextCall("backlog_record_off") +
         TextCall("backlog_record_on") + "    text \"消える\\0\"\n    msg\n" + TextCall("backlog_record_on") +
         TextCall("backlog_record_on") + Int("backlog_window_count", 3) +
         Int("backlog_prev_window", 40000 - 5, {"push.i -1"}) +
         // Dropping the newest window keeps the log up to the window before it.
         "    line 50\n" + TextCall("backlog_drop_last") + Int("backlog_window_count", 2) +
         Int("backlog_prev_window", 40000 - 5, {"push.i -1"}) + TextCall("backlog_clear") +
         Int("backlog_window_count", 1) + Int("backlog_block_count", 1) +
         Int("backlog_prev_block", 40000, {"push.i -2"}) +
         // A log and an open window left to the engine reset of a restart.
         "    line 60\n    text \"四\\0\"\n    msg\n" + Int("backlog_window_count", 1) + Int("console_is_open", 1) +
         TextCall("restart_with_file", {"push.s \"start\""}) + "    ret\n"
         // The restarted game finds the log empty and the window closed.
         "again:\n    line 70\n" + TextSelfTestSetUp() + Int("console_is_open", 0) +
         Int("backlog_prev_window", 40000, {"push.i -1"}) + "    line 80\n" + TextSelfTestEnd();
}

using BacklogSelfTest = SelfTestGame;

TEST_F(BacklogSelfTest, WalksReplayDropClearAndTheEngineReset) {
  AddGameFile("bg.rct", TextSelfTestBackground());
  EXPECT_EQ(RunGame(Listing(), "", 3000), 0);
}

}  // namespace
