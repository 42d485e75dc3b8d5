// The user settings record: defaults from the start-up keys, stored values,
// and the getters that combine a switch with its volume.
#include "env_fixture.h"
#include "files/registry.h"
#include "files/user_settings.h"

namespace {

class UserSettingsTest : public EnvTest {};

TEST_F(UserSettingsTest, DefaultsComeFromTheStartUpKeys) {
  Load("MUSICVOL 300\nSOUNDVOL 200\nVOICEVOL 100\nMOJISPEED 40\nISPLAYMUSIC 0\n");
  LoadUserSettings();
  EXPECT_EQ(UserSettings().musicVolume, 300);
  EXPECT_EQ(UserSettings().soundVolume, 200);
  EXPECT_EQ(UserSettings().voiceVolume, 100);
  EXPECT_EQ(UserSettings().mojiSpeed, 40);
  EXPECT_EQ(GetMusicVolumeIfOn(), 0);  // music switched off by its key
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
  ProgramRegWriteInt("VoiceSetupLvl7", 0);
  LoadUserSettings();
  EXPECT_EQ(GetMusicVolumeIfOn(), 700);
  // A voice volume of 0 turns both voice switches off; likewise the sound.
  EXPECT_EQ(IsMaleVoiceOn(), 0);
  EXPECT_EQ(IsFemaleVoiceOn(), 0);
  EXPECT_EQ(IsSoundOn(), 0);
  EXPECT_EQ(UserSettingsExtra().voiceLevel[7], 0);
  UserSettings().voiceVolume = 500;
  EXPECT_EQ(IsFemaleVoiceOn(), 1);
}

TEST_F(UserSettingsTest, RegisteredFontsCompareExactlyOrWithoutCase) {
  UserSettings().registeredFonts = 1;
  snprintf(UserSettingsExtra().registeredFont[0], kFontFaceSize, "%s", "MyFont");
  EXPECT_EQ(IsRegisteredFont("MyFont"), 1);
  EXPECT_EQ(IsRegisteredFont("myfont"), 0);
  EXPECT_EQ(IsRegisteredFontNoCase("myfont"), 1);
  EXPECT_EQ(IsRegisteredFontNoCase("Other"), 0);
  UserSettings().registeredFonts = 0;
}

// The tables hold 16 faces of 31 bytes each: a 17th is dropped and a longer
// face is cut on a character boundary, never written past its table.
TEST_F(UserSettingsTest, FaceTablesKeepTheirSizes) {
  UserSettings().registeredFonts = 0;
  for (int i = 0; i < kRegisteredFontMax; ++i) {
    char face[16];
    snprintf(face, sizeof face, "Face%02d", i);
    EXPECT_EQ(AddRegisteredFont(face), 1) << i;
  }
  EXPECT_EQ(AddRegisteredFont("Seventeenth"), 0);
  EXPECT_EQ(UserSettings().registeredFonts, kRegisteredFontMax);
  EXPECT_EQ(IsRegisteredFont("Seventeenth"), 0);
  EXPECT_EQ(IsRegisteredFont("Face15"), 1);
  // 30 ASCII bytes and a two-byte character: the character does not fit.
  const std::string ascii30(30, 'a');
  const std::string face = ascii30 + "\x83\x41" + "tail";  // "ア"
  SetCurrentFace(face.c_str());
  EXPECT_EQ(std::string(UserSettingsExtra().currentFace), ascii30);
  SetAllowedProportional((std::string(29, 'b') + "\x83\x41zz").c_str());
  EXPECT_EQ(std::string(UserSettingsExtra().allowedProportional), std::string(29, 'b') + "\x83\x41");
  UserSettings().registeredFonts = 0;
  EXPECT_EQ(AddRegisteredFont((std::string(40, 'c')).c_str()), 1);
  EXPECT_EQ(std::string(UserSettingsExtra().registeredFont[0]), std::string(31, 'c'));
  UserSettings().registeredFonts = 0;
}

}  // namespace
