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

}  // namespace
