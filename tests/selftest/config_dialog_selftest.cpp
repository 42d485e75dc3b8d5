// The script self-test of the built-ins that open the configuration dialogs
// (speed_config_dialog, volume_config_dialog, config_open): a game opens them, the
// scripted user answers them, and the game reads back from inside what OK
// wrote and what Cancel left alone.
#include <string>

#include "tests/selftest/selftest_game.h"

namespace {

std::string S(const std::string& text) { return "push.s \"" + text + "\""; }
std::string Is(int v) { return SelfTestCheck("push.i " + std::to_string(v), "eq.i"); }
std::string Drop(const std::string& builtin, const std::vector<std::string>& args = {}) {
  std::string out = SelfTestCall(builtin, args);
  return out.replace(out.rfind("builtin "), 8, "builtin.drop ");
}

std::string Listing(const std::string& wrong) {
  std::string body;
  // Nothing stored yet.
  body += SelfTestCall("reg_read_int", {S("EffectSpeed"), "push.i -1"}) + Is(-1);
  // Reset, then OK: the start-up speeds are written.
  body += Drop("speed_config_dialog");
  body += SelfTestCall("reg_read_int", {S("EffectSpeed"), "push.i -1"}) + Is(777);
  body += SelfTestCall("reg_read_int", {S("MojiSpeed"), "push.i -1"}) + Is(55);
  // The sound box off, then OK: sound effects off, the rest as they were.
  body += Drop("volume_config_dialog");
  body += SelfTestCall("reg_read_int", {S("PlaySound"), "push.i -1"}) + Is(0);
  body += SelfTestCall("reg_read_int", {S("PlayMusic"), "push.i -1"}) + Is(1);
  body += SelfTestCall("reg_read_int", {S("SoundVolume"), "push.i -1"}) + Is(430);
  // The music box off, then Cancel: nothing changes.
  body += Drop("volume_config_dialog");
  body += SelfTestCall("reg_read_int", {S("PlayMusic"), "push.i -1"}) + Is(1);
  // The all-in-one dialog: reset of the page shown first (the speeds), then
  // OK, which writes every page's values and the page shown.
  body += SelfTestCall("reg_read_int", {S("VoiceMusicdownVol"), "push.i -1"}) + Is(-1);
  body += Drop("config_open");
  body += SelfTestCall("reg_read_int", {S("VoiceMusicdownVol"), "push.i -1"}) + Is(500);
  body += SelfTestCall("reg_read_int", {S("CONFIG_LASTPAGE"), "push.i -1"}) + Is(0);
  body += SelfTestCall("reg_read_int", {S("EffectSpeed"), "push.i -1"}) + Is(777);
  body += SelfTestCall("reg_read_int", {S("PlaySound"), "push.i -1"}) + Is(0);
  // The screen page is the screen options' own: its OK stores the kept
  // window position.
  body += SelfTestCall("reg_read_int", {S("SaveScreenpos"), "push.i -1"}) + SelfTestCheck("push.i 0", "ge.i");
  return ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n" +
         body + wrong +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

const char* kKeys = "EFFECTSPEED 777\nMOJISPEED 55\nSOUNDVOL 430\n";
const std::vector<std::string> kAnswers = {"--dialog-click=1000", "--dialog-click=1", "--dialog-click=1008",
                                           "--dialog-click=1", "--dialog-click=1006", "--dialog-click=2",
                                           "--dialog-click=1000", "--dialog-click=1"};

using ConfigDialogSelfTest = SelfTestGame;

TEST_F(ConfigDialogSelfTest, EveryAnswerIsRight) { EXPECT_EQ(RunGame(Listing(""), kKeys, 100, kAnswers), 0); }

TEST_F(ConfigDialogSelfTest, AWrongAnswerEndsTheGameWithAFailure) {
  EXPECT_EQ(RunGame(Listing(SelfTestCall("reg_read_int", {S("PlaySound"), "push.i -1"}) + Is(1)), kKeys, 100, kAnswers),
            255);
}

}  // namespace
