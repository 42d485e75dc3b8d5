// The script self-test of the settings built-ins and the screen options: a
// game reads and changes every user setting from inside and checks what
// reached the settings store, a second run finds the changes loaded; the
// music is silenced at once by its volume; a face set by the built-ins is
// the one the next message line is drawn in; the screen options dialog,
// opened from the menu and answered by the scripted user, stores the chosen
// full-screen mode.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/selftest/selftest_game.h"
#include "tests/selftest/text_selftest_game.h"
#include "tools/lib/wavenc.h"

namespace {

std::string S(const std::string& text) { return "push.s \"" + text + "\""; }
std::string N(int v) { return "push.i " + std::to_string(v); }
std::string Is(int v) { return SelfTestCheck(N(v), "eq.i"); }

std::string Int(const std::string& builtin, int want, const std::vector<std::string>& args = {}) {
  return SelfTestCall(builtin, args) + Is(want);
}
// The stored value (reg_read_int with a default no setting has).
std::string Stored(const std::string& name, int want) { return Int("reg_read_int", want, {S(name), N(-12345)}); }

std::string Game(const std::string& body) {
  return ".lines 100\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n" +
         body +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

const char* kKeys =
    "EFFECTSPEED 300\nMOJISPEED 40\nAUTOSPEED 1200\nMUSICVOL 800\nSOUNDVOL 700\nVOICEVOL 600\n"
    "ISTALKMALE 0\nISTALKFEMALE 1\nISVOICECONTINUE 1\nISVOICEPANNING 0\nQUICKLOAD_FAILSAFE 1\n";

std::string FirstRun() {
  std::string body =
      // Speeds: the record's value, then the new one in the record and the store.
      "    line 10\n" + Int("get_effect_speed", 300) + Int("set_effect_speed", 0, {N(7000)}) +
      Int("get_effect_speed", 7000) + Stored("EffectSpeed", 7000) + Int("get_moji_speed", 40) +
      Int("set_moji_speed", 0, {N(55)}) + Int("get_moji_speed", 55) + Stored("MojiSpeed", 55) +
      Int("get_auto_speed", 1200) + Int("set_auto_speed", 0, {N(-2)}) + Int("get_auto_speed", -2) +
      Stored("AutoSpeed", -2) +
      // A speed the current message set for itself wins, until it is undone.
      "    push.i 7\n    textcmd \"s\\0\"\n" + Int("get_moji_speed", 7) + "    push.i -1\n    textcmd \"s\\0\"\n" +
      Int("get_moji_speed", 55) +
      // Volumes, stored as given.
      "    line 20\n" + Int("set_music_volume", 0, {N(1200)}) + Stored("MusicVolume", 1200) +
      Int("set_sound_volume", 0, {N(0)}) + Stored("SoundVolume", 0) + Int("set_voice_volume", 0, {N(333)}) +
      Stored("VoiceVolume", 333) +
      // Switches and levels from the start-up keys.
      "    line 30\n" + Int("get_talk_male", 0) + Int("get_talk_female", 1) + Int("get_voice_continue", 1) +
      Int("get_voice_panning", 0) + Int("get_voice_musicdown", 0) + Int("get_voice_musicdown_vol", 500) +
      Int("voice_get_level", 1000, {N(-5)}) + Int("voice_get_level", 1000, {N(40)}) +
      Int("voice_setup_names", 0, {S("太郎"), S("花子"), S("次郎")}) + Int("voice_setup_labels", 0, {S("男性")}) +
      // Font options and confirmations, read from the store each time.
      "    line 40\n" + Int("get_font_anti", 1) + Int("get_font_bold", 0) + Int("get_fuchidori", 1) +
      Int("get_font_shadow", 1) + Int("get_quickload_failsafe", 1) + Int("get_quicksave_failsafe", 0) +
      Int("set_quickload_failsafe", 0, {N(0)}) + Int("get_quickload_failsafe", 0) +
      Int("set_quicksave_failsafe", 0, {N(2)}) + Int("get_quicksave_failsafe", 2) + Stored("QuicksaveFailsafe", 2) +
      "    line 50\n";
  // Seventeen registrations: the last is dropped without harm.
  for (int i = 0; i < 17; ++i) body += Int("font_register", 0, {S("Font" + std::to_string(i))});
  body += "    line 60\n" + Int("font_set_face", 0, {S("ＭＳ 明朝"), N(1)}) + SelfTestCall("font_get_face") +
          SelfTestCheckText("ＭＳ 明朝") +
          // A face of 32 bytes keeps the whole characters of its first 31.
          Int("font_set_face", 0, {S("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰ"), N(0)}) + SelfTestCall("font_get_face") +
          SelfTestCheckText("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ") + Int("font_allow_proportional", 0, {S("ＭＳ Ｐゴシック")}) +
          // Nobody answers the font choice: the face passed in stays.
          SelfTestCall("font_select", {S("ＭＳ ゴシック"), N(0)}) + SelfTestCheckText("ＭＳ ゴシック") +
          SelfTestCall("font_get_face") + SelfTestCheckText("ＭＳ ゴシック") + Int("config_open", 0);
  return Game(body);
}

// The second run loads what the first stored.
std::string SecondRun() {
  return Game("    line 10\n" + Int("get_effect_speed", 7000) + Int("get_moji_speed", 55) + Int("get_auto_speed", -2) +
              Int("get_quickload_failsafe", 0) + Int("get_quicksave_failsafe", 2) + Stored("MusicVolume", 1200));
}

using SettingsSelfTest = SelfTestGame;

TEST_F(SettingsSelfTest, EverySettingReadsAndWritesTheStore) {
  ASSERT_EQ(RunGame(FirstRun(), kKeys), 0);
  EXPECT_EQ(RunGame(SecondRun(), kKeys), 0);
}

TEST_F(SettingsSelfTest, AWrongAnswerEndsTheGameWithAFailure) {
  EXPECT_EQ(RunGame(Game(Int("get_effect_speed", 301)), kKeys), 255);
}

// The music plays at full volume for a while, then set_music_volume 0
// silences it from the next mix on.
TEST_F(SettingsSelfTest, AMusicVolumeOfZeroSilencesTheMusicAtOnce) {
  std::vector<uint8_t> wav = ConstantWavFixture(2, 44100, 44100u * 3u, 1000);
  AddGameFile("bgm.wav", std::string(wav.begin(), wav.end()));
  const std::string body =
      "    push.s \"bgm\"\n    builtin.drop music 1\n" +
      // About half a second of music (five frames of stream turns).
      std::string("    push.i 0\n    set.i int @n\nloop1:\n    push.i 1\n    addset.i int @n\n"
                  "    builtin.drop frame_wait 0\n    load int @n\n    push.i 6\n    lt.i\n    jt loop1\n") +
      Int("set_music_volume", 0, {N(0)}) + Stored("MusicVolume", 0) +
      "    push.i 0\n    set.i int @n\nloop2:\n    push.i 1\n    addset.i int @n\n"
      "    builtin.drop frame_wait 0\n    load int @n\n    push.i 6\n    lt.i\n    jt loop2\n";
  const std::string capture = root_ + "/capture.wav";
  ASSERT_EQ(RunGame(Game(body), "MUSICVOL 1000\n", 200, {"--audio-capture=" + capture}), 0);
  std::vector<int16_t> left = SelfTestCaptureLeft(capture);
  ASSERT_FALSE(left.empty());
  // Loud first, then silent to the end.
  size_t first_loud = left.size(), last_loud = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::abs(left[i]) > 900) {
      if (first_loud == left.size()) first_loud = i;
      last_loud = i;
    }
  }
  ASSERT_LT(first_loud, left.size());
  EXPECT_GT(left.size() - last_loud, 4410u) << "the music went on after its volume became 0";
  for (size_t i = last_loud + 1; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << "sample " << i;
}

using SettingsFontSelfTest = TextSelfTest;

// A line in the box font, then the face set by font_set_face and read back
// by font_get_face goes into the font command: the next line is drawn in
// it. "一" in the box font fills its cell; in a real face it is one stroke
// across the middle.
TEST_F(SettingsFontSelfTest, AFaceSetByTheBuiltinsTakesEffectOnTheNextMessageLine) {
  const std::string listing =
      ".lines 200\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
      "init:\n    push.i 0\n    ret\n"
      "main:\n    line 10\n" +
      TextSelfTestSetUp() +
      TextCall("console_set", {"load int @page", "push.i 10", "push.i 20", "push.i 300", "push.i 200"}) +
      TextCall("console_font", {"push.s \"OvraniBox\"", "push.i 20"}) + TextCall("console_color", {"push.i 0xFFFFFF"}) +
      "    text \"一一\\0\"\n    msg\n    textcmd \"n\\0\"\n" +
      TextCall("font_set_face", {"push.s \"ＭＳ ゴシック\"", "push.i 0"}) +
      "    builtin font_get_face 0\n    push.i 20\n    push.i -1\n    push.i -1\n    push.i -1\n    textcmd \"f\\0\"\n"
      "    text \"一一\\0\"\n    msg\n" +
      TextSelfTestEnd();
  ASSERT_TRUE(RunForFrame(listing));
  // The box font's first line: ink near the top of each cell.
  EXPECT_NE(At(20, 24), 0u);
  EXPECT_NE(At(40, 24), 0u);
  // The second line, 25 pixels lower: nothing near the top of the cell, a
  // stroke somewhere in its middle rows.
  EXPECT_EQ(At(20, 49), 0u);
  EXPECT_EQ(At(20, 47), 0u);
  bool stroke = false;
  for (int y = 50; y < 62; ++y) stroke = stroke || At(20, y) != 0u;
  EXPECT_TRUE(stroke);
}

// The menu's screen options, answered by the scripted user: the second row
// (the display's one mode), the fit box on, OK. The game waits, then finds
// the stored choice.
TEST_F(SettingsSelfTest, TheScreenOptionsFromTheMenuStoreTheChosenMode) {
  const std::string body =
      "    push.i 0\n    set.i int @n\nloop:\n    push.i 1\n    addset.i int @n\n"
      "    builtin.drop frame_wait 0\n    load int @n\n    push.i 10\n    lt.i\n    jt loop\n" +
      Stored("RegWidth3", 1024) + Stored("RegHeight3", 768) + Stored("FullScWide5", 0) + Stored("FullScreenFit", 1) +
      Stored("SaveScreenpos", -12345);
  ASSERT_EQ(RunGame(Game(body), "FITTOSCREEN 1\n", 100,
                    {"--menu=40034@3", "--dialog-select=1009:1", "--dialog-check=1006:1", "--dialog-click=1"}),
            0);
}

// config_open and font_select open the engine's dialogs, answered by the
// scripted user: the configuration dialog's OK has every page store (the
// screen page its save-position choice, the font page its face: the
// registered font, listed first, is chosen when the current face is not
// listed), the font choice's OK sets the face, and a font choice nobody
// answers keeps the face passed in.
TEST_F(SettingsSelfTest, TheBuiltinsOpenTheConfigurationAndFontDialogs) {
  const std::string body = Int("font_register", 0, {S("MyFace")}) + Int("font_set_face", 0, {S("NoSuchFace"), N(0)}) +
                           Stored("SaveScreenpos", -12345) + Int("config_open", 0) + Stored("SaveScreenpos", 1) +
                           SelfTestCall("font_get_face") + SelfTestCheckText("MyFace") +
                           SelfTestCall("font_select", {S("NoSuchFace"), N(0)}) + SelfTestCheckText("MyFace") +
                           SelfTestCall("font_select", {S("OtherFace"), N(0)}) + SelfTestCheckText("OtherFace");
  ASSERT_EQ(RunGame(Game(body), "", 100, {"--dialog-click=1", "--dialog-click=1"}), 0);
}

}  // namespace
