// The settings built-ins: what each reads and writes in the user settings
// record and the settings store, the keys scripts call them by, the voice
// levels and captions, the font lists with their sizes, and the two dialogs
// they open through the system hooks.
#include <string>
#include <vector>

#include "files/registry.h"
#include "files/user_settings.h"
#include "system/settings_builtins.h"
#include "system/system_hooks.h"
#include "tests/system/system_fixture.h"
#include "text/message.h"
#include "vm/dispatch.h"

namespace {

// The log is a function-local static, so the hook lambdas, which capture nothing, can append to
// it. It outlives each test, and SetUp therefore empties it before a test compares its contents.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Each test starts with no hooks linked, a fixed set of start-up keys, a record freshly loaded
// from them and no current font. The record, the font, the message state and the hooks are shared
// by the whole process, so TearDown puts them back before the base fixture ends.
class SettingsTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    Calls().clear();
    g_system_hooks = TSystemHooks{};
    ResetMessageStateForTests();
    LoadKeys(
        "EFFECTSPEED 300\nMOJISPEED 40\nAUTOSPEED 1200\nMUSICVOL 800\nSOUNDVOL 700\nVOICEVOL 600\n"
        "ISTALKMALE 0\nISTALKFEMALE 1\nISVOICECONTINUE 1\nISVOICEPANNING 0\nQUICKLOAD_FAILSAFE 1\n");
    // Has to come after LoadKeys: the record takes its defaults from the keys, so MOJISPEED 40
    // becomes the 40 that get_moji_speed answers. With the order reversed the expected numbers
    // below would not be there.
    LoadUserSettings();
    // The font test registers names until the list is full, so it needs a count that starts at
    // zero.
    UserSettings().registeredFonts = 0;
    SetCurrentFont("", 0);
  }
  void TearDown() override {
    g_system_hooks = TSystemHooks{};
    UserSettings().registeredFonts = 0;
    SetCurrentFont("", 0);
    SetAllowedProportional("");
    SetVoiceSetupNames(nullptr, 0);
    SetVoiceSetupLabels(nullptr, 0);
    ResetMessageStateForTests();
    SystemTest::TearDown();
  }
  // The default is a number that no case writes. A value missing from the store then fails the
  // comparison instead of passing as the 0 that some setters are given.
  static int Stored(const char* name) { return ProgramRegReadInt(name, -12345); }
};

// The keys as the compiled scripts call them.
TEST_F(SettingsTest, EveryBuiltinAnswersToItsKey) {
  const struct {
    const char* name;
    uint32_t key;
  } keys[] = {
      {"font_register", 0x321717d1}, {"config_open", 0x4ea2d1fc}, {"font_select", 0x95ff28f2},
      {"font_get_face", 0xc5270429}, {"font_set_face", 0x1ec3c6bb}, {"font_allow_proportional", 0xcd111b0e},
      {"get_effect_speed", 0x111bd910}, {"get_moji_speed", 0xe5c70196}, {"get_auto_speed", 0xee154520},
      {"set_effect_speed", 0x0c93fcb4}, {"set_moji_speed", 0x6501cc30}, {"set_auto_speed", 0x6ed38886},
      {"set_music_volume", 0x0c7a0e97}, {"set_sound_volume", 0x072e738c}, {"set_voice_volume", 0x6eaec2a0},
      {"get_talk_male", 0x02026ac6}, {"get_talk_female", 0x97bd691d}, {"get_voice_continue", 0xe5dcef92},
      {"get_voice_panning", 0x13c305da}, {"get_voice_musicdown", 0xc692be76},
      {"get_voice_musicdown_vol", 0xbfa74901}, {"voice_get_level", 0x1f9f3d5a},
      {"voice_setup_names", 0xb3ffdffa}, {"voice_setup_labels", 0x15d07df8}, {"get_font_anti", 0x3513ee87},
      {"get_font_bold", 0xf4f00701}, {"get_fuchidori", 0x22c23fa2}, {"get_font_shadow", 0x735c88f1},
      {"get_quickload_failsafe", 0x68ba0964}, {"get_quicksave_failsafe", 0xddd25909},
      {"set_quickload_failsafe", 0x6fcb7185}, {"set_quicksave_failsafe", 0xdaa321e8},
  };
  size_t count = 0;
  SettingBuiltins(&count);
  // The sizes must match, so a built-in added to the list without a row here fails the test, even
  // though the loop below would not notice it.
  EXPECT_EQ(count, sizeof keys / sizeof keys[0]);
  for (const auto& k : keys) {
    const TBuiltinDef* d = FindBuiltin(k.key);
    // Stops the test instead of going on, because the next checks read through the pointer.
    ASSERT_NE(d, nullptr) << k.name;
    EXPECT_STREQ(d->name, k.name);
    EXPECT_EQ(d->kind, TBuiltinKind::Standard) << k.name;
  }
}

// Getters answer the record (loaded from the store with the start-up keys
// as defaults) or the store at each call.
TEST_F(SettingsTest, GettersAnswerTheRecordOrTheStore) {
  // SetUp has already loaded the record, so these two are stored first and the record is loaded
  // again. The answers 1 and 250 then hold whether a getter reads the record or the store.
  ProgramRegWriteInt("VoiceMusicdown", 1);
  ProgramRegWriteInt("VoiceMusicdownVol", 250);
  LoadUserSettings();
  const struct {
    const char* name;
    int expected;
  } cases[] = {
      {"get_effect_speed", 300}, {"get_moji_speed", 40}, {"get_auto_speed", 1200},
      {"get_talk_male", 0}, {"get_talk_female", 1}, {"get_voice_continue", 1},
      {"get_voice_panning", 0}, {"get_voice_musicdown", 1}, {"get_voice_musicdown_vol", 250},
      {"get_font_anti", 1}, {"get_font_bold", 0}, {"get_fuchidori", 1}, {"get_font_shadow", 1},
      {"get_quickload_failsafe", 1},  // the start-up key
      {"get_quicksave_failsafe", 0},  // no key: its own default
  };
  for (const auto& c : cases) EXPECT_EQ(Int(c.name), c.expected) << c.name;

  // The record, not the store, for speeds and switches.
  ProgramRegWriteInt("EffectSpeed", 9);
  ProgramRegWriteInt("TalkMale", 1);
  // The two writes above went past the record, which still holds the loaded 300 and 0; a getter
  // that read the store would answer 9 and 1.
  EXPECT_EQ(Int("get_effect_speed"), 300);
  EXPECT_EQ(Int("get_talk_male"), 0);
  // The store at each call for the font options and the confirmations.
  const struct {
    const char* stored;
    const char* getter;
  } read_each_time[] = {{"FontAnti", "get_font_anti"},   {"FontBold", "get_font_bold"},
                        {"Fuchidori", "get_fuchidori"},  {"FontShadow", "get_font_shadow"},
                        {"QuickloadFailsafe", "get_quickload_failsafe"},
                        {"QuicksaveFailsafe", "get_quicksave_failsafe"}};
  for (const auto& r : read_each_time) {
    // 7 is neither 0 nor 1, so the check also shows that the getter hands the stored number
    // through without reducing it to a switch.
    ProgramRegWriteInt(r.stored, 7);
    EXPECT_EQ(Int(r.getter), 7) << r.getter;
  }
}

// Setters change the record and the store at once, out-of-range values
// included; the confirmations only reach the store.
TEST_F(SettingsTest, SettersWriteTheRecordAndTheStoreAsGiven) {
  // The field pointers refer into the one shared record, so they see what the setter changes
  // later. A null field marks a confirmation, which is checked in the store alone.
  const struct {
    const char* name;
    int value;
    const char* stored;
    const int* field;
  } cases[] = {
      {"set_effect_speed", 7000, "EffectSpeed", &UserSettings().effectSpeed},
      {"set_moji_speed", -3, "MojiSpeed", &UserSettings().mojiSpeed},
      {"set_auto_speed", 2500, "AutoSpeed", &UserSettings().autoSpeed},
      {"set_music_volume", 1200, "MusicVolume", &UserSettings().musicVolume},
      {"set_sound_volume", -1, "SoundVolume", &UserSettings().soundVolume},
      {"set_voice_volume", 0, "VoiceVolume", &UserSettings().voiceVolume},
      {"set_quickload_failsafe", 0, "QuickloadFailsafe", nullptr},
      {"set_quicksave_failsafe", 2, "QuicksaveFailsafe", nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Int(c.name, {I(c.value)}), 0) << c.name;
    EXPECT_EQ(Stored(c.stored), c.value) << c.name;
    if (c.field) {
      EXPECT_EQ(*c.field, c.value) << c.name;
    }
  }
  // Reads back through the getters: the speeds come from the record and the confirmations from the
  // store, so both ways are covered. The -3 comes through because no message has set a text speed
  // of its own.
  EXPECT_EQ(Int("get_effect_speed"), 7000);
  EXPECT_EQ(Int("get_moji_speed"), -3);
  EXPECT_EQ(Int("get_quickload_failsafe"), 0);
  EXPECT_EQ(Int("get_quicksave_failsafe"), 2);
}

// The getter prefers the speed set by a text command, here 7, to the 40 in the record. The command
// with 0xffffffff ends that override, and the record's 40 is answered again.
TEST_F(SettingsTest, TheTextSpeedOfTheCurrentMessageWins) {
  EXPECT_EQ(Int("get_moji_speed"), 40);
  RunTextCommand("s0x00000007", 1);
  EXPECT_EQ(GetTextSpeed(), 7);
  EXPECT_EQ(Int("get_moji_speed"), 7);
  RunTextCommand("s0xffffffff", 1);
  EXPECT_EQ(Int("get_moji_speed"), 40);
}

// Level i is 10 + i, so each answer tells which slot was read. Index -5 goes to slot 0 and gives
// 10; 30 and 40 go to the last slot, 29, and give 39.
TEST_F(SettingsTest, VoiceLevelsClampTheIndexAndFollowTheVoiceSwitch) {
  for (int i = 0; i < kVoiceSetupCount; ++i) UserSettingsExtra().voiceLevel[i] = 10 + i;
  const struct {
    int index;
    int level;
  } cases[] = {{-5, 10}, {0, 10}, {7, 17}, {29, 39}, {30, 39}, {40, 39}};
  for (const auto& c : cases) EXPECT_EQ(Int("voice_get_level", {I(c.index)}), c.level) << c.index;
  // SetUp loads talkMale as 0 and talkFemale as 1, so the levels above were answered with the male
  // switch off. Clearing the female one turns slot 7 from 17 into 0.
  UserSettings().talkFemale = 0;
  EXPECT_EQ(Int("voice_get_level", {I(7)}), 0);
}

TEST_F(SettingsTest, VoiceSetupTextsReplaceTheWholeList) {
  EXPECT_EQ(Int("voice_setup_names", {S("n0"), S("n1"), S("n2"), S("n3")}), 0);
  // One text fewer than before: slot 3 must lose its "n3" and not keep it from the longer list.
  EXPECT_EQ(Int("voice_setup_names", {S("a"), S("b"), S("c")}), 0);
  EXPECT_STREQ(UserSettingsExtra().voiceSetupName[2], "c");
  EXPECT_STREQ(UserSettingsExtra().voiceSetupName[3], "");
  std::vector<TSysArg> many;
  for (int i = 0; i < 20; ++i) many.push_back(S("l" + std::to_string(i)));
  EXPECT_EQ(Int("voice_setup_labels", many), 0);
  EXPECT_STREQ(UserSettingsExtra().voiceSetupLabel[14], "l14");
  // A call without arguments is a valid way to empty the list.
  EXPECT_EQ(Int("voice_setup_labels"), 0);
  EXPECT_STREQ(UserSettingsExtra().voiceSetupLabel[0], "");
}

TEST_F(SettingsTest, FontsAreRegisteredAndTheFaceIsSetWithItsVerticalFlag) {
  // Seventeen names, R0 to R16, meet a list of sixteen. The last call still answers 0, but its
  // name is dropped, so a script cannot tell from the result that the list was full.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(Int("font_register", {S("R" + std::to_string(i))}), 0);
  EXPECT_EQ(UserSettings().registeredFonts, 16);
  EXPECT_EQ(IsRegisteredFont("R15"), 1);
  EXPECT_EQ(IsRegisteredFont("R16"), 0);

  EXPECT_EQ(Int("font_set_face", {S("ＭＳ 明朝"), I(1)}), 0);
  EXPECT_EQ(Text("font_get_face"), "ＭＳ 明朝");
  EXPECT_EQ(GetFontVertical(), 1);
  // 32 bytes: the last full-width character would be split, so it goes.
  EXPECT_EQ(Int("font_set_face", {S("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰ"), I(0)}), 0);
  // Sixteen characters of two bytes make 32 bytes, which is over the limit; fifteen make 30 and
  // stay whole.
  EXPECT_EQ(Text("font_get_face"), "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ");
  EXPECT_EQ(GetFontVertical(), 0);

  EXPECT_EQ(Int("font_allow_proportional", {S("ＭＳ Ｐゴシック")}), 0);
  EXPECT_STREQ(UserSettingsExtra().allowedProportional, "ＭＳ Ｐゴシック");
}

TEST_F(SettingsTest, TheFontChoiceAnswersTheFaceItEndsWith) {
  // Without the dialog (a cancelled choice) the face passed in is the answer
  // and the current face.
  EXPECT_EQ(Text("font_select", {S("ＭＳ ゴシック"), I(1)}), "ＭＳ ゴシック");
  EXPECT_STREQ(GetCurrentFontFace(), "ＭＳ ゴシック");
  EXPECT_EQ(GetFontVertical(), 1);

  g_system_hooks.open_select_font = [] {
    Calls().push_back(std::string("dialog with ") + GetCurrentFontFace());
    SetCurrentFace("ＭＳ 明朝");  // the player chose it and pressed OK
  };
  EXPECT_EQ(Text("font_select", {S("ＭＳ ゴシック"), I(0)}), "ＭＳ 明朝");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"dialog with ＭＳ ゴシック"}));
  EXPECT_EQ(Text("font_get_face"), "ＭＳ 明朝");
}

// Both hooks append to the same log, so the comparison checks their order as well as the face
// handed to the preview. SetUp leaves the hooks null, which is what the first call relies on.
TEST_F(SettingsTest, ConfigOpenBuildsThePreviewFromTheCurrentFaceFirst) {
  EXPECT_EQ(Int("config_open"), 0);  // no dialog linked: nothing happens
  SetCurrentFont("ＭＳ 明朝", 0);
  g_system_hooks.build_preview_font = [](const char* face) { Calls().push_back(std::string("preview ") + face); };
  g_system_hooks.open_config_all = [] { Calls().push_back("config"); };
  EXPECT_EQ(Int("config_open"), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"preview ＭＳ 明朝", "config"}));
}

}  // namespace
