// The sound settings dialogs let the player hear the music volume while the
// bar moves: what the null device plays follows the bar, and Cancel brings
// the stored volume back. Also: a setting beyond 0..1000 never plays louder
// than full volume.
#include <gtest/gtest.h>

#include "files/user_settings.h"
#include "media/sound_slots.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "resources/resources.h"
#include "shell/config_dialogs.h"
#include "tests/media/slot_fixture.h"

namespace {

class VolumePreview : public SlotTest {
 protected:
  // The music's volume out of 1000 as heard over the next 20 ms (the WAV
  // holds a constant 10000).
  int Heard() {
    Turns(1);
    AudioNullCapture(true);
    ClockAdvance(20);
    auto runs = Runs();
    return runs.empty() ? 0 : (runs.back().first * 1000 + 5000) / 10000;
  }
};

TEST_F(VolumePreview, TheMusicFollowsTheBarAndCancelPutsItBack) {
  RegisterResources();
  ConstantWav("bgm.wav", 5000, 10000);
  Mount();
  UserSettings().musicVolume = 800;
  Call("music", {"bgm", 1});
  EXPECT_NEAR(Heard(), 800, 2);
  for (const char* name : {"VOLUMECONFIG", "SUB_VOLUMECONFIG"}) {
    const bool page = std::string(name) == "SUB_VOLUMECONFIG";
    // A page lives inside the dialog that holds it.
    HWND holder = page ? CreateDialogParamA(nullptr, "CONFIG_ALL", nullptr, nullptr, 0) : nullptr;
    if (holder) ShowWindow(holder, SW_SHOW);
    HWND d = CreateDialogParamA(nullptr, name, holder, page ? &SubVolumeConfigProc : &VolumeConfigProc, 0);
    ASSERT_NE(d, nullptr) << name;
    ShowWindow(d, SW_SHOW);
    for (int pos : {600, 300, 900}) {
      TDialogUserAction move = DialogUserTrack(1001, pos);
      move.kind = TDialogUserAction::Kind::TrackMove;  // still held under the pointer
      ASSERT_TRUE(DialogApplyUserAction(d, move));
      // The page previews by its timer, every 100 ms.
      if (page) SendMessageA(d, WM_TIMER, kVolumePreviewTimerId, 0);
      EXPECT_NEAR(Heard(), pos, 2) << name << " at " << pos;
    }
    // The music box of the page silences the preview.
    if (page) {
      ASSERT_TRUE(DialogApplyUserAction(d, DialogUserCheck(1006, true)));
      SendMessageA(d, WM_TIMER, kVolumePreviewTimerId, 0);
      EXPECT_EQ(Heard(), 0) << name;
    }
    if (page) {
      SendMessageA(d, WM_COMMAND, IDCANCEL, 0);  // as the holding dialog passes it on
    } else {
      ASSERT_TRUE(DialogApplyUserAction(d, DialogUserClick(IDCANCEL)));
    }
    EXPECT_NEAR(Heard(), 800, 2) << name << " after Cancel";
    EXPECT_EQ(UserSettings().musicVolume, 800) << name;
    EXPECT_EQ(UserSettings().playMusic, 1) << name;
    if (IsWindow(d)) DestroyWindow(d);
    if (holder) DestroyWindow(holder);
  }
}

TEST_F(VolumePreview, SettingsBeyondTheRangeAreClampedWhenApplied) {
  ConstantWav("bgm.wav", 5000, 10000);
  Mount();
  UserSettings().musicVolume = 400;
  Call("music", {"bgm", 1});
  EXPECT_NEAR(Heard(), 400, 2);
  ApplyMusicVolume(2500);
  EXPECT_NEAR(Heard(), 1000, 2);
  ApplyMusicVolume(-300);
  EXPECT_EQ(Heard(), 0);
  // A stored volume beyond the range starts the music at full volume.
  UserSettings().musicVolume = 4000;
  EXPECT_EQ(GetMusicVolumeIfOn(), 1000);
  UserSettings().soundVolume = -5;
  EXPECT_EQ(GetSoundVolume(), 0);
  UserSettings().voiceVolume = 1001;
  EXPECT_EQ(GetVoiceVolume(), 1000);
  EXPECT_EQ(UserSettings().musicVolume, 4000) << "the record keeps what was stored";
}

}  // namespace
