// The user settings record: defaults from the start-up keys, stored values,
// and the getters that combine a switch with its volume.
#include <string>

#include "env_fixture.h"
#include "files/registry.h"
#include "files/user_settings.h"

namespace {

class UserSettingsTest : public EnvTest {};

TEST_F(UserSettingsTest, DefaultsComeFromTheStartUpKeys) {
  // Load has to run before LoadUserSettings, which takes its defaults from the loaded keys. Level
  // and switch stay separate: with MUSICVOL 300 and ISPLAYMUSIC 0 the field still holds 300 while
  // the getter gives 0.
  Load("MUSICVOL 300\nSOUNDVOL 200\nVOICEVOL 100\nMOJISPEED 40\nISPLAYMUSIC 0\n");
  LoadUserSettings();
  EXPECT_EQ(UserSettings().musicVolume, 300);
  EXPECT_EQ(UserSettings().soundVolume, 200);
  EXPECT_EQ(UserSettings().voiceVolume, 100);
  EXPECT_EQ(UserSettings().mojiSpeed, 40);
  EXPECT_EQ(GetMusicVolumeIfOn(), 0);  // music switched off by its key
  // None of the loaded keys names the settings checked from here on, so these are the built-in
  // defaults.
  EXPECT_EQ(UserSettingsExtra().voiceMusicdownVol, 500);
  EXPECT_EQ(UserSettingsExtra().voiceLevel[0], 1000);
  EXPECT_EQ(UserSettingsExtra().voiceLevel[29], 1000);
  EXPECT_EQ(GetFuchidori(), 1);
  EXPECT_EQ(GetFontShadow(), 1);
  EXPECT_EQ(GetFontBold(), 0);
}

TEST_F(UserSettingsTest, StoredValuesWinAndSwitchesFollowTheirVolume) {
  Load("");
  ProgramRegWriteInt("MusicVolume", 700);
  ProgramRegWriteInt("PlayMusic", 1);
  ProgramRegWriteInt("VoiceVolume", 0);
  ProgramRegWriteInt("TalkMale", 1);
  ProgramRegWriteInt("TalkFemale", 1);
  ProgramRegWriteInt("SoundVolume", 0);
  ProgramRegWriteInt("PlaySound", 1);
  // The number at the end of the name picks the entry, here voiceLevel[7]. A stored 0 is a real
  // level and must not be replaced by the default of 1000.
  ProgramRegWriteInt("VoiceSetupLvl7", 0);
  LoadUserSettings();
  EXPECT_EQ(GetMusicVolumeIfOn(), 700);
  // A voice volume of 0 turns both voice switches off; likewise the sound.
  EXPECT_EQ(IsMaleVoiceOn(), 0);
  EXPECT_EQ(IsFemaleVoiceOn(), 0);
  EXPECT_EQ(IsSoundOn(), 0);
  EXPECT_EQ(UserSettingsExtra().voiceLevel[7], 0);
  // No reload follows: the getter combines switch and volume when it is called, so the stored
  // TalkFemale 1 shows again as soon as the volume is above 0.
  UserSettings().voiceVolume = 500;
  EXPECT_EQ(IsFemaleVoiceOn(), 1);
}

TEST_F(UserSettingsTest, RegisteredFontsCompareExactlyOrWithoutCase) {
  UserSettings().registeredFonts = 1;
  // Fills slot 0 and the count by hand, so the two lookups are tested without AddRegisteredFont.
  snprintf(UserSettingsExtra().registeredFont[0], kFontFaceSize, "%s", "MyFont");
  EXPECT_EQ(IsRegisteredFont("MyFont"), 1);
  EXPECT_EQ(IsRegisteredFont("myfont"), 0);
  EXPECT_EQ(IsRegisteredFontNoCase("myfont"), 1);
  EXPECT_EQ(IsRegisteredFontNoCase("Other"), 0);
  UserSettings().registeredFonts = 0;
}

// "あ" in Shift-JIS, two bytes.
std::string Kana(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "\x82\xa0";
  return out;
}

TEST_F(UserSettingsTest, FontListsKeepTheirSizesAndCutFacesAtACharacterBoundary) {
  UserSettings().registeredFonts = 0;
  // The result is 1 for a face that was taken and 0 once the list is full; F0 to F15 land in slots
  // 0 to 15 in order.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(AddRegisteredFont(("F" + std::to_string(i)).c_str()), 1);
  // The 17th is dropped; the sixteen before it stay.
  EXPECT_EQ(AddRegisteredFont("F16"), 0);
  EXPECT_EQ(UserSettings().registeredFonts, 16);
  EXPECT_STREQ(UserSettingsExtra().registeredFont[15], "F15");
  EXPECT_EQ(IsRegisteredFont("F16"), 0);
  UserSettings().registeredFonts = 0;

  // 31 bytes fit; a face of 32 bytes keeps the whole characters of its first 31.
  const struct {
    std::string face;
    std::string kept;
  } cases[] = {
      {Kana(15), Kana(15)},                    // 30 bytes
      {"a" + Kana(15), "a" + Kana(15)},        // 31 bytes
      {Kana(16), Kana(15)},                    // 32: the last character would be split
      {"a" + Kana(16), "a" + Kana(15)},        // 33
      {"abcdefghijklmnopqrstuvwxyz0123456789", "abcdefghijklmnopqrstuvwxyz01234"},
  };
  // Each face goes through three stores that share the same cut. "a" + Kana(16) is 33 bytes, and
  // its first 31 are "a" and 15 whole characters; Kana(16) would end on a lead byte at 31, so it
  // falls back to 30.
  for (const auto& c : cases) {
    EXPECT_EQ(AddRegisteredFont(c.face.c_str()), 1);
    EXPECT_EQ(UserSettingsExtra().registeredFont[0], c.kept);
    SetCurrentFont(c.face.c_str(), 1);
    EXPECT_EQ(std::string(GetCurrentFontFace()), c.kept);
    EXPECT_EQ(GetFontVertical(), 1);
    SetAllowedProportional(c.face.c_str());
    EXPECT_EQ(std::string(UserSettingsExtra().allowedProportional), c.kept);
    // Empties the list so that the next face goes to slot 0 again; otherwise the check of slot 0
    // would still see the previous face.
    UserSettings().registeredFonts = 0;
  }
  SetCurrentFont("", 0);
  SetAllowedProportional("");
}

TEST_F(UserSettingsTest, VoiceSetupTextsEmptyTheListThenFillItsFront) {
  // Filling far entries first gives the later checks their meaning: entries 3 and 29 and label 1
  // can be empty afterwards only if the setters clear old texts as well as writing new ones.
  const char* many[40];
  for (auto& m : many) m = "n";
  SetVoiceSetupNames(many, 40);
  SetVoiceSetupLabels(many, 40);
  EXPECT_STREQ(UserSettingsExtra().voiceSetupName[29], "n");
  EXPECT_STREQ(UserSettingsExtra().voiceSetupLabel[14], "n");
  const std::string long_name = "b" + Kana(70);  // 141 bytes
  const char* three[] = {"a", long_name.c_str(), "c"};
  SetVoiceSetupNames(three, 3);
  // The count decides how much is read, not the array: of three texts only "a" becomes a label.
  SetVoiceSetupLabels(three, 1);
  EXPECT_STREQ(UserSettingsExtra().voiceSetupName[0], "a");
  // 1 + 2 x 63 = 127 bytes are kept of the 141; the seven characters dropped are whole ones.
  EXPECT_EQ(std::string(UserSettingsExtra().voiceSetupName[1]), "b" + Kana(63));  // 127 bytes
  EXPECT_STREQ(UserSettingsExtra().voiceSetupName[2], "c");
  EXPECT_STREQ(UserSettingsExtra().voiceSetupName[3], "");
  EXPECT_STREQ(UserSettingsExtra().voiceSetupName[29], "");
  EXPECT_STREQ(UserSettingsExtra().voiceSetupLabel[0], "a");
  EXPECT_STREQ(UserSettingsExtra().voiceSetupLabel[1], "");
  SetVoiceSetupNames(nullptr, 0);
  SetVoiceSetupLabels(nullptr, 0);
}

}  // namespace
