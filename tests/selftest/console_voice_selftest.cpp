// The script self-test of the message text's voices: a game starts voices
// through the inline voice command and the voice built-in, with the male
// and skip flags of the next command, then replays the window that holds
// the voiced quotation without waiting (the voice table is filled, nothing
// plays) and waiting (the voice plays again). The test then counts what the
// null sound device played: the voice twice, no more.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/selftest/text_selftest_game.h"
#include "tools/lib/wavenc.h"

namespace {

std::string Int(const std::string& builtin, int want, const std::vector<std::string>& args = {}) {
  return SelfTestCall(builtin, args) + SelfTestCheck("push.i " + std::to_string(want), "eq.i");
}

// The start of the window before the newest. Appending moves every item
// towards the front of the log, so positions are found right before use.
const char* const kWindowBefore = "push.i -1\n    builtin backlog_prev_window 1\n    builtin backlog_prev_window 1";

std::string Listing() {
  return ".lines 200\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    line 1\n    push.i 0\n    ret\n"
         "main:\n    line 10\n" + TextSelfTestSetUp() +
         TextCall("console_set", {"load int @page", "push.i 10", "push.i 20", "push.i 300", "push.i 200"}) +
         TextCall("console_font", {"push.s \"OvraniBox\"", "push.i 20"}) + TextCall("console_open") +
         // The skip flag silences the next voice command; the male flag
         // holds it to the male voices' switch, which is off.
         "    line 20\n" + TextCall("console_clear") + TextCall("voice_next_skip") + "    textcmd \"v0vo\\0\"\n" +
         Int("voice_stat", 0) + TextCall("voice_next_male") + TextCall("voice", {"push.s \"vo\""}) +
         Int("voice_stat", 0) +
         // Each flag was for one command: the voice of the quotation plays.
         "    line 30\n" + TextCall("console_clear") + TextCall("voice", {"push.s \"vo\""}) + Int("voice_stat", 1) +
         "    text \"太郎「こんにちは」\\0\"\n    msg\n" + TextCall("voice_wait") + Int("voice_stat", 0) +
         // Outside a replay the voice table stays empty.
         Int("console_voice_count", 0) +
         // Replayed without waiting: the table holds the quotation's line
         // and its voice, and nothing plays.
         "    line 40\n" + TextCall("console_clear") + TextCall("backlog_replay_nowait", {kWindowBefore}) +
         Int("voice_stat", 0) + Int("console_voice_count", 1) + SelfTestCall("console_voice_name", {"push.i 0"}) +
         SelfTestCheckText("vo") + SelfTestCall("console_voice_more", {"push.i 0"}) + SelfTestCheckText("") +
         Int("console_voice_y", 20, {"push.i 0"}) + Int("console_voice_height", 25, {"push.i 0"}) +
         SelfTestCall("console_get_window_text") + SelfTestCheckText("「こんにちは」") +
         // Replayed waiting: the voice plays again (the replay takes frames, so
         // the test counts it in what was played).
         "    line 50\n" + TextCall("console_clear") + TextCall("backlog_replay", {kWindowBefore}) +
         Int("console_voice_count", 1) + TextCall("voice_wait") + "    line 60\n" +
         TextSelfTestEnd();
}

using ConsoleVoiceSelfTest = SelfTestGame;

TEST_F(ConsoleVoiceSelfTest, TextVoicesFollowTheirFlagsAndOnlyTheWaitingReplayPlaysThem) {
  AddGameFile("bg.rct", TextSelfTestBackground());
  std::vector<uint8_t> voice = ConstantWavFixture(2, 44100, 44100u * 300u / 1000u, 4000);
  AddGameFile("vo.wav", std::string(voice.begin(), voice.end()));
  const std::string capture = root_ + "/capture.wav";
  ASSERT_EQ(RunGame(Listing(), "VOICEVOL 1000\nISTALKMALE 0\nISTALKFEMALE 1\n", 3000, {"--audio-capture=" + capture}),
            0);
  std::vector<int16_t> left = SelfTestCaptureLeft(capture);
  ASSERT_FALSE(left.empty());
  size_t silent = 0, voiced = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    // Full volume, within the mixer's rounding.
    if (left[i] == 0) {
      ++silent;
    } else {
      ASSERT_LE(std::abs(left[i] - 4000), 24) << "frame " << i << " holds " << left[i];
      ++voiced;
    }
  }
  EXPECT_EQ(voiced, 2u * 13230u);
  EXPECT_GT(silent, 0u);
}

}  // namespace
