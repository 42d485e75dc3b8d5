// The configuration dialogs driven by messages as a player would: what each
// shows of the settings, what OK stores (in the record and the settings
// store), what Cancel leaves, reset, and the all-in-one dialog's pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/env.h"
#include "files/registry.h"
#include "files/user_settings.h"
#include "platform/codec.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "shell/config_dialogs.h"
#include "tools/lib/game_folder.h"
#include "vm/run_control.h"

namespace {

// These tests are compiled as UTF-8; the engine's texts are Shift-JIS.
std::string S(const char* utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToSjis(utf8, &out));
  return out;
}

// Returned by Stored for a value that was never written. It must differ from every number these
// tests expect to find in the store.
constexpr int kAbsent = -7777;

// Base of all the dialog tests. A test drives a dialog in one of two ways: it queues actions and
// calls an Open...Config style function, which blocks until the dialog ends, or it creates the
// dialog with Open, acts on it with Do and Press, and finishes with Close.
class ConfigDialogs : public ::testing::Test {
 protected:
  // The order matters: the settings root must point at the temporary folder before Keys loads the
  // settings, and the record is emptied first so that nothing from an earlier test survives the
  // load.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("ovrani_config_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    SettingsSetRoot((dir_ / "config").string());
    RegisterResources();
    HeadlessClearDialogs();
    ResetRunControlForTests();
    Fresh();
    Keys("");
  }
  void TearDown() override {
    HeadlessClearDialogs();
    SetFontFamiliesForTest({});
    Fresh();
    FreeEnvEntries();
    ResetEnvForTest();
    SetEnvFileOpener(nullptr);  // back to the packs, for the runs after this test
    ResetRunControlForTests();
    SettingsSetRoot("");
    // The error code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // The records are overwritten in place, so references to them stay valid.
  static void Fresh() {
    UserSettings() = TUserSettings{};
    UserSettingsExtra() = TUserSettingsExtra{};
  }
  // New start-up keys (Shift-JIS lines), and the settings loaded with them.
  void Keys(const std::string& lines) {
    // If loading the keys fails, ASSERT leaves this helper before the settings are loaded, but the
    // test itself continues. Tests that change the record do so after calling Keys, because the
    // load fills the record.
    ASSERT_TRUE(LoadGameKeys(dir_.string(), lines));
    LoadUserSettings();
  }
  // Reads the settings store and not the record in memory, which lets a test tell a setting that
  // was written from one that was merely changed.
  static int Stored(const char* name) { return ProgramRegReadInt(name, kAbsent); }
  // A modeless dialog (a page inside a holder) shown, for driving by actions.
  HWND Open(const char* name, DLGPROC proc) {
    HWND parent = nullptr;
    // rfind with position 0 is a starts-with test: SUB_SPEEDCONFIG is a page and gets a holder as
    // its parent, SPEEDCONFIG is a dialog of its own and gets none. The holder is created without
    // a dialog procedure, so it does not react to what the page does.
    if (std::string(name).rfind("SUB_", 0) == 0) {
      holder_ = CreateDialogParamA(nullptr, "CONFIG_ALL", nullptr, nullptr, 0);
      ShowWindow(holder_, SW_SHOW);
      parent = holder_;
    }
    HWND d = CreateDialogParamA(nullptr, name, parent, proc, 0);
    EXPECT_NE(d, nullptr) << name;
    ShowWindow(d, SW_SHOW);
    return d;
  }
  void Close(HWND d) {
    // OK or Cancel may already have destroyed the window, so both handles are checked. Clearing
    // holder_ keeps a later Close of a plain dialog from using a stale handle.
    if (IsWindow(d)) DestroyWindow(d);
    if (holder_ && IsWindow(holder_)) DestroyWindow(holder_);
    holder_ = nullptr;
  }
  // False means the action could not be applied to the dialog. Callers assert on it so that a
  // missing or unreachable control does not pass unnoticed.
  static bool Do(HWND d, const TDialogUserAction& a) { return DialogApplyUserAction(d, a); }
  // OK, Cancel or reset: the dialog's own button, or for a page the command
  // the dialog holding it sends.
  static void Press(HWND d, int id) {
    if (GetDlgItem(d, id)) {
      EXPECT_TRUE(Do(d, DialogUserClick(id)));
    } else {
      // SendMessageA returns after the page has handled the command, so the settings can be
      // checked on the next line.
      SendMessageA(d, WM_COMMAND, static_cast<WPARAM>(id), 0);
    }
  }
  static int Pos(HWND d, int id) { return static_cast<int>(SendDlgItemMessageA(d, id, TBM_GETPOS, 0, 0)); }
  static bool On(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
  static std::string Text(HWND d, int id) {
    char text[256] = "";
    GetDlgItemTextA(d, id, text, sizeof text);
    return text;
  }
  static std::vector<std::string> Faces(HWND d) {
    std::vector<std::string> out;
    // 1009 is the face list of both font dialogs. CB_GETLBTEXT takes no buffer length, so the
    // buffer below must be longer than the longest entry.
    const int n = static_cast<int>(SendDlgItemMessageA(d, 1009, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[64] = "";
      SendDlgItemMessageA(d, 1009, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  std::filesystem::path dir_;
  HWND holder_ = nullptr;
};

// --- speeds ---

TEST_F(ConfigDialogs, TheSpeedPageShowsSpeedsRelativeToTheStartUpDefault) {
  Keys("EFFECTSPEED 500\nMOJISPEED 40\nAUTOSPEED 2000\n");
  // The page shows value * 1000 / default: 750 of 500 gives 1500, 10 of 40 gives 250, and 2000 of
  // 2000 gives 1000.
  UserSettings().effectSpeed = 750;
  UserSettings().mojiSpeed = 10;
  UserSettings().autoSpeed = 2000;
  HWND d = Open("SUB_SPEEDCONFIG", &SubSpeedConfigProc);
  EXPECT_EQ(Pos(d, 1001), 1500);
  EXPECT_EQ(Pos(d, 1002), 250);
  EXPECT_EQ(Pos(d, 1003), 1000);
  // OK converts back with position * default / 1000: 1000 becomes 500 and 3000 becomes 3000 * 40 /
  // 1000 = 120. The third bar is not moved and its speed stays 2000.
  ASSERT_TRUE(Do(d, DialogUserTrack(1001, 1000)));
  ASSERT_TRUE(Do(d, DialogUserTrack(1002, 3000)));
  Press(d, IDOK);
  EXPECT_FALSE(IsWindow(d)) << "the page destroys itself";
  EXPECT_EQ(UserSettings().effectSpeed, 500);
  EXPECT_EQ(UserSettings().mojiSpeed, 120);
  EXPECT_EQ(UserSettings().autoSpeed, 2000);
  // The page keeps the speeds in memory; the all-in-one dialog writes them.
  EXPECT_EQ(Stored("EffectSpeed"), kAbsent);
  Close(d);
}

TEST_F(ConfigDialogs, AStartUpSpeedOfZeroOrLessGivesAbsolutePositions) {
  // A default of 0 cannot be divided by and a negative one gives no usable scale, so these two
  // bars show and store the speed itself: 300 is position 300, and 700 is stored as 700.
  Keys("EFFECTSPEED 0\nMOJISPEED -5\n");
  UserSettings().effectSpeed = 300;
  UserSettings().mojiSpeed = 20;
  HWND d = Open("SUB_SPEEDCONFIG", &SubSpeedConfigProc);
  EXPECT_EQ(Pos(d, 1001), 300);
  EXPECT_EQ(Pos(d, 1002), 20);
  ASSERT_TRUE(Do(d, DialogUserTrack(1001, 700)));
  Press(d, IDOK);
  EXPECT_EQ(UserSettings().effectSpeed, 700);
  EXPECT_EQ(UserSettings().mojiSpeed, 20);
  Close(d);
  // Reset (sent by the dialog that holds the page) puts such a bar at the
  // default itself.
  d = Open("SUB_SPEEDCONFIG", &SubSpeedConfigProc);
  // The page has no reset button of its own here, so the command is sent as its holder would send
  // it.
  SendMessageA(d, WM_COMMAND, 1000, 0);
  EXPECT_EQ(Pos(d, 1001), 0);
  EXPECT_EQ(Pos(d, 1003), 1000) << "AUTOSPEED 1000 stays relative";
  Close(d);
}

TEST_F(ConfigDialogs, TheSpeedDialogShowsTheSettingsAndOkWritesThem) {
  // Unlike the page, this dialog shows the speeds as they are, whatever the start-up defaults: 100
  // stays 100 although EFFECTSPEED is 800.
  Keys("EFFECTSPEED 800\nMOJISPEED 30\nAUTOSPEED 1500\nCTRLKEYDEF 1\n");
  UserSettings().effectSpeed = 100;
  UserSettings().mojiSpeed = 200;
  UserSettings().autoSpeed = 300;
  // Fast mode starts off so that the box checked by the reset is a visible change.
  SetFastMode(0);
  std::vector<int> shown, after_reset;
  bool fast_box = false;
  // The queue looks at the bars, resets, looks again, moves one bar and presses OK. The stored
  // 4000 shows that a move after the reset wins over the default of 30, while the other two keep
  // their reset values.
  HeadlessQueueDialogActions({
      DialogUserCall([&](HWND d) { shown = {Pos(d, 1001), Pos(d, 1002), Pos(d, 1003)}; }, "SPEEDCONFIG"),
      DialogUserClick(1000, "SPEEDCONFIG"),
      DialogUserCall(
          [&](HWND d) {
            after_reset = {Pos(d, 1001), Pos(d, 1002), Pos(d, 1003)};
            fast_box = On(d, 1004);
          },
          "SPEEDCONFIG"),
      DialogUserTrack(1002, 4000, "SPEEDCONFIG"),
      DialogUserClick(IDOK, "SPEEDCONFIG"),
  });
  OpenSpeedConfig();
  EXPECT_EQ(shown, (std::vector<int>{100, 200, 300}));
  EXPECT_EQ(after_reset, (std::vector<int>{800, 30, 1500}));
  EXPECT_TRUE(fast_box) << "reset checks the box when CTRLKEYDEF is 1";
  EXPECT_EQ(Stored("EffectSpeed"), 800);
  EXPECT_EQ(Stored("MojiSpeed"), 4000);
  EXPECT_EQ(Stored("AutoSpeed"), 1500);
  EXPECT_EQ(GetFastMode(), 1);
  EXPECT_EQ(Stored("FastModeFlg_AR"), 1);
  // Cancel stores nothing.
  HeadlessQueueDialogActions({DialogUserTrack(1001, 5000, "SPEEDCONFIG"), DialogUserClick(IDCANCEL, "SPEEDCONFIG")});
  OpenSpeedConfig();
  EXPECT_EQ(UserSettings().effectSpeed, 800);
  EXPECT_EQ(Stored("EffectSpeed"), 800);
}

TEST_F(ConfigDialogs, TheCtrlKeyBoxExistsOnlyWithItsKey) {
  // The presence of the key decides whether the box exists, and its value decides what reset does.
  // The first round has no key; the second has 2, with which the box exists but reset leaves it
  // unchecked.
  for (const char* keys : {"", "CTRLKEYDEF 2\n"}) {
    Keys(keys);
    SetFastMode(1);
    HWND d = Open("SPEEDCONFIG", &SpeedConfigProc);
    const bool with = *keys != '\0';
    EXPECT_EQ(GetDlgItem(d, 1004) != nullptr, with) << keys;
    if (with) {
      EXPECT_TRUE(On(d, 1004));
      Press(d, 1000);
      EXPECT_FALSE(On(d, 1004)) << "reset: checked only for CTRLKEYDEF 1";
    }
    // 5 is a marker that the box itself would not store. After OK it is replaced by 0 when the box
    // exists, and it is still there when the box does not, which proves that nothing was written.
    ProgramRegWriteInt("FastModeFlg_AR", 5);
    Press(d, IDOK);
    EXPECT_EQ(Stored("FastModeFlg_AR"), with ? 0 : 5) << keys;
    Close(d);
  }
}

TEST_F(ConfigDialogs, QuickConfirmationBoxesFollowTheirKeys) {
  // QUICKLOAD_FAILSAFE 2 (its default): neither box, neither value written.
  Keys("");
  HWND d = Open("SUB_SPEEDCONFIG", &SubSpeedConfigProc);
  EXPECT_EQ(GetDlgItem(d, 1006), nullptr);
  EXPECT_EQ(GetDlgItem(d, 1008), nullptr);
  // 1005 is the box for KEEPFASTSKIP, which does not depend on the two confirmation keys and is
  // stored in either case.
  ASSERT_TRUE(Do(d, DialogUserCheck(1005, true)));
  Press(d, IDOK);
  EXPECT_EQ(Stored("QuickloadFailsafe"), kAbsent);
  EXPECT_EQ(Stored("QuicksaveFailsafe"), kAbsent);
  EXPECT_EQ(Stored("KEEPFASTSKIP"), 1);
  Close(d);
  Keys("QUICKLOAD_FAILSAFE 1\nQUICKSAVE_FAILSAFE 0\n");
  // The stored 1 contradicts the key's 0. On opening, the stored value wins; for quick load
  // nothing is stored, so its key supplies the state. Reset then ignores the store and goes back
  // to both keys.
  ProgramRegWriteInt("QuicksaveFailsafe", 1);
  d = Open("SUB_SPEEDCONFIG", &SubSpeedConfigProc);
  EXPECT_TRUE(On(d, 1006)) << "from the key";
  EXPECT_TRUE(On(d, 1008)) << "from the stored value";
  EXPECT_TRUE(On(d, 1005)) << "KEEPFASTSKIP";
  SendMessageA(d, WM_COMMAND, 1000, 0);
  EXPECT_TRUE(On(d, 1006));
  EXPECT_FALSE(On(d, 1008)) << "reset: QUICKSAVE_FAILSAFE";
  ASSERT_TRUE(Do(d, DialogUserCheck(1006, false)));
  Press(d, IDOK);
  EXPECT_EQ(Stored("QuickloadFailsafe"), 0);
  EXPECT_EQ(Stored("QuicksaveFailsafe"), 0);
  Close(d);
}

// A stored value the bar cannot show stays as it was unless the bar moves.
TEST_F(ConfigDialogs, OutOfRangeValuesAreKeptWhenTheBarIsLeftAlone) {
  // The speed bars run from 0 to 5000, so 9000 is shown at 5000 and -40 at 0. Writing those
  // positions back would change settings the player never touched, so OK takes over a bar's
  // position only if it was moved.
  UserSettings().effectSpeed = 9000;
  UserSettings().mojiSpeed = -40;
  UserSettings().autoSpeed = 7000;
  HWND d = Open("SPEEDCONFIG", &SpeedConfigProc);
  EXPECT_EQ(Pos(d, 1001), 5000);
  EXPECT_EQ(Pos(d, 1002), 0);
  ASSERT_TRUE(Do(d, DialogUserTrack(1003, 4000)));
  Press(d, IDOK);
  EXPECT_EQ(UserSettings().effectSpeed, 9000);
  EXPECT_EQ(UserSettings().mojiSpeed, -40);
  EXPECT_EQ(UserSettings().autoSpeed, 4000);
  Close(d);
  // The same rule with the volume bars, which end at 1000: the untouched 1500 survives OK, and the
  // moved bar replaces 1200 with 400.
  UserSettings().musicVolume = 1500;
  UserSettings().voiceVolume = 1200;
  d = Open("VOLUMECONFIG", &VolumeConfigProc);
  EXPECT_EQ(Pos(d, 1001), 1000);
  ASSERT_TRUE(Do(d, DialogUserTrack(1002, 400)));
  Press(d, IDOK);
  EXPECT_EQ(UserSettings().musicVolume, 1500);
  EXPECT_EQ(UserSettings().voiceVolume, 400);
  Close(d);
}

// --- volumes ---

TEST_F(ConfigDialogs, TheVolumeDialogStoresVolumesAndTheInverseOfItsBoxes) {
  Keys("MUSICVOL 600\nVOICEVOL 700\nSOUNDVOL 800\nISTALKMALE 0\n");
  // The reference stays usable for the whole test, because the dialogs and the loader change this
  // same record.
  TUserSettings& s = UserSettings();
  s.musicVolume = 100;
  s.voiceVolume = 200;
  s.soundVolume = 300;
  s.talkMale = 1;
  s.talkFemale = 0;
  s.playMusic = 1;
  s.playSound = 1;
  // The boxes switch something off, so a checked box stands for a setting of 0. In order they are
  // male voices, female voices, music and sound; only talkFemale is 0 here, so only the second is
  // checked.
  std::vector<bool> boxes;
  HeadlessQueueDialogActions({
      DialogUserCall([&](HWND d) { boxes = {On(d, 1004), On(d, 1005), On(d, 1006), On(d, 1008)}; }, "VOLUMECONFIG"),
      DialogUserTrack(1001, 111, "VOLUMECONFIG"),
      DialogUserTrack(1002, 222, "VOLUMECONFIG"),
      DialogUserTrack(1003, 333, "VOLUMECONFIG"),
      DialogUserCheck(1004, true, "VOLUMECONFIG"),
      DialogUserCheck(1005, false, "VOLUMECONFIG"),
      DialogUserCheck(1008, true, "VOLUMECONFIG"),
      DialogUserClick(IDOK, "VOLUMECONFIG"),
  });
  OpenVolumeConfig();
  EXPECT_EQ(boxes, (std::vector<bool>{false, true, false, false}));
  // 1004 and 1008 were checked and store 0, 1005 was unchecked and stores 1. The music box was not
  // touched and keeps 1.
  EXPECT_EQ(Stored("MusicVolume"), 111);
  EXPECT_EQ(Stored("VoiceVolume"), 222);
  EXPECT_EQ(Stored("SoundVolume"), 333);
  EXPECT_EQ(Stored("TalkMale"), 0);
  EXPECT_EQ(Stored("TalkFemale"), 1);
  EXPECT_EQ(Stored("PlayMusic"), 1);
  EXPECT_EQ(Stored("PlaySound"), 0);
  EXPECT_EQ(s.playSound, 0);
  // Reset puts the start-up values in the record at once; Cancel takes them
  // back with everything else the dialog previewed.
  std::vector<int> reset_pos;
  // These start at -1, which is neither state, so a callback that did not run fails the checks.
  // playSound is 0 before the dialog and 1 after the reset, which shows that the record changes
  // before OK is pressed.
  int male_after_reset = -1, sound_after_reset = -1;
  HeadlessQueueDialogActions({
      DialogUserClick(1000, "VOLUMECONFIG"),
      DialogUserCall(
          [&](HWND d) {
            reset_pos = {Pos(d, 1001), Pos(d, 1002), Pos(d, 1003)};
            male_after_reset = UserSettings().talkMale;
            sound_after_reset = UserSettings().playSound;
          },
          "VOLUMECONFIG"),
      DialogUserClick(IDCANCEL, "VOLUMECONFIG"),
  });
  OpenVolumeConfig();
  EXPECT_EQ(reset_pos, (std::vector<int>{600, 700, 800}));
  EXPECT_EQ(male_after_reset, 0) << "ISTALKMALE 0";
  EXPECT_EQ(sound_after_reset, 1) << "ISPLAYSOUND's default";
  EXPECT_EQ(s.talkMale, 0) << "as before the dialog";
  EXPECT_EQ(s.playSound, 0) << "as before the dialog";
  // The bar stood at 600 after the reset, but Cancel brings back the 111 stored by the first
  // dialog.
  EXPECT_EQ(s.musicVolume, 111);
  EXPECT_EQ(Stored("PlaySound"), 0);
}

TEST_F(ConfigDialogs, GenderCaptionsFollowTheKeys) {
  // The neutral caption is used for the female box as soon as the male box has its own text from
  // ALTGENDER or is removed by GENDERFREE, since it then no longer needs to name a gender.
  const std::string voice_off = S("音声をＯＦＦ");
  Keys(S("ALTGENDER 主人公の声をＯＦＦ\n"));
  HWND d = Open("VOLUMECONFIG", &VolumeConfigProc);
  EXPECT_EQ(Text(d, 1004), S("主人公の声をＯＦＦ"));
  EXPECT_EQ(Text(d, 1005), voice_off);
  Close(d);
  Keys("GENDERFREE 1\n");
  d = Open("SUB_VOLUMECONFIG", &SubVolumeConfigProc);
  EXPECT_EQ(GetDlgItem(d, 1004), nullptr);
  EXPECT_EQ(Text(d, 1005), voice_off);
  // With the male box gone, OK turns male voices on.
  UserSettings().talkMale = 0;
  Press(d, IDOK);
  EXPECT_EQ(UserSettings().talkMale, 1);
  Close(d);
  Keys("");
  d = Open("VOLUMECONFIG", &VolumeConfigProc);
  EXPECT_EQ(Text(d, 1004), S("男性の音声をＯＦＦ"));
  Close(d);
}

TEST_F(ConfigDialogs, TheSoundPageStoresVoiceOptionsAndResetsToTheKeys) {
  Keys("ISVOICEPANNING 1\nISPLAYMUSIC 1\nMUSICVOL 650\n");
  TUserSettings& s = UserSettings();
  // Panning and music start opposite to their keys, so that the later reset shows as a change in
  // both.
  s.voiceContinue = 1;
  s.voicePanning = 0;
  s.voiceMusicdown = 0;
  s.playMusic = 0;
  UserSettingsExtra().voiceMusicdownVol = 300;
  HWND d = Open("SUB_VOLUMECONFIG", &SubVolumeConfigProc);
  EXPECT_EQ(Pos(d, 1062), 300);
  // Not all boxes read the same way: 1015 and 1006 are checked when their setting is 0, while 1014
  // and 1016 are checked when it is 1.
  EXPECT_FALSE(On(d, 1015)) << "the inverse of voice-continues";
  EXPECT_FALSE(On(d, 1014));
  EXPECT_TRUE(On(d, 1006));
  ASSERT_TRUE(Do(d, DialogUserCheck(1015, true)));
  ASSERT_TRUE(Do(d, DialogUserCheck(1016, true)));
  ASSERT_TRUE(Do(d, DialogUserTrack(1062, 900)));
  Press(d, IDOK);
  EXPECT_EQ(s.voiceContinue, 0);
  EXPECT_EQ(s.voiceMusicdown, 1);
  EXPECT_EQ(s.voicePanning, 0);
  EXPECT_EQ(UserSettingsExtra().voiceMusicdownVol, 900);
  Close(d);
  // The page is opened again so that what it finds, and must give back on Cancel, is the result of
  // the OK above: panning 0, music lowering on, music off and a level of 900.
  d = Open("SUB_VOLUMECONFIG", &SubVolumeConfigProc);
  SendMessageA(d, WM_COMMAND, 1000, 0);
  EXPECT_EQ(s.voicePanning, 1);
  EXPECT_EQ(s.voiceContinue, 1);
  EXPECT_EQ(s.voiceMusicdown, 0);
  EXPECT_EQ(s.playMusic, 1);
  // No key here sets the level, so the reset uses the built-in default of 500.
  EXPECT_EQ(UserSettingsExtra().voiceMusicdownVol, 500);
  EXPECT_EQ(Pos(d, 1062), 500);
  EXPECT_EQ(Pos(d, 1001), 650);
  EXPECT_FALSE(On(d, 1006));
  EXPECT_TRUE(On(d, 1014));
  // Cancel after the reset: what the page found.
  Press(d, IDCANCEL);
  EXPECT_EQ(s.voicePanning, 0);
  EXPECT_EQ(s.voiceMusicdown, 1);
  EXPECT_EQ(s.playMusic, 0);
  EXPECT_EQ(UserSettingsExtra().voiceMusicdownVol, 900);
  Close(d);
}

// --- the all-in-one dialog ---

TEST_F(ConfigDialogs, TheAllInOneDialogShowsTheLastPageAndWritesOnOk) {
  Keys("EFFECTSPEED 500\n");
  UserSettings().effectSpeed = 750;
  std::vector<std::string> tabs;
  bool speed_page_shown = false;
  // Selecting tab 1 must come before the actions on 1062 and 1015, as those controls belong to the
  // sound page. The tab captions are fetched with TCM_GETITEMA, which copies into the buffer given
  // in the item and needs its size.
  HeadlessQueueDialogActions({
      DialogUserCall(
          [&](HWND d) {
            for (int i = 0; i < 4; ++i) {
              char text[64] = "";
              TCITEMA item{};
              item.mask = TCIF_TEXT;
              item.pszText = text;
              item.cchTextMax = sizeof text;
              SendDlgItemMessageA(d, 1048, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
              tabs.push_back(text);
            }
          },
          "CONFIG_ALL"),
      // Tab 0 (the speed page) shows first: its bar is reachable.
      DialogUserCall([&](HWND d) { speed_page_shown = DialogApplyUserAction(d, DialogUserTrack(1001, 1000)); },
                     "CONFIG_ALL"),
      DialogUserSelect(1048, 1, "CONFIG_ALL"),
      DialogUserTrack(1062, 777, "CONFIG_ALL"),
      DialogUserCheck(1015, true, "CONFIG_ALL"),
      DialogUserClick(IDOK, "CONFIG_ALL"),
  });
  OpenConfigAll();
  EXPECT_EQ(tabs, (std::vector<std::string>{S("システム"), S("サウンド"), S("スクリーン"), S("フォント")}));
  EXPECT_TRUE(speed_page_shown);
  EXPECT_EQ(Stored("EffectSpeed"), 500) << "1000 on the page is the default speed";
  EXPECT_EQ(Stored("VoiceMusicdownVol"), 777);
  EXPECT_EQ(Stored("VoiceContinue"), 0);
  // OK writes settings that were not changed as well, so the music volume is in the store although
  // its bar was never moved.
  EXPECT_EQ(Stored("MusicVolume"), UserSettings().musicVolume);
  EXPECT_EQ(Stored("CONFIG_LASTPAGE"), 1);
  // Opened again it shows the sound page; Cancel keeps the page chosen last
  // and stores nothing else.
  bool sound_page_first = false;
  // That 1062 can be moved at once shows that the sound page opened first. The move to 100 must be
  // undone by Cancel, and the chosen tab 3 must still be remembered.
  HeadlessQueueDialogActions({
      DialogUserCall([&](HWND d) { sound_page_first = DialogApplyUserAction(d, DialogUserTrack(1062, 100)); },
                     "CONFIG_ALL"),
      DialogUserSelect(1048, 3, "CONFIG_ALL"),
      DialogUserClick(IDCANCEL, "CONFIG_ALL"),
  });
  OpenConfigAll();
  EXPECT_TRUE(sound_page_first);
  EXPECT_EQ(Stored("CONFIG_LASTPAGE"), 3);
  EXPECT_EQ(Stored("VoiceMusicdownVol"), 777);
  EXPECT_EQ(UserSettingsExtra().voiceMusicdownVol, 777);
  // A right click on a page's control cancels the whole dialog.
  HeadlessQueueDialogActions({DialogUserSelect(1048, 0, "CONFIG_ALL"), DialogUserTrack(1001, 2000, "CONFIG_ALL"),
                              DialogUserRightClick(1002, "CONFIG_ALL")});
  OpenConfigAll();
  // This has to be an assertion that stops the test, because back() on an empty list is undefined.
  ASSERT_FALSE(HeadlessDialogs().empty());
  EXPECT_EQ(HeadlessDialogs().back().result, 2);
  EXPECT_FALSE(HeadlessDialogs().back().unanswered);
  EXPECT_EQ(Stored("EffectSpeed"), 500);
  EXPECT_EQ(Stored("CONFIG_LASTPAGE"), 0);
}

TEST_F(ConfigDialogs, ResetInTheAllInOneDialogReachesOnlyTheShownPage) {
  Keys("MUSICVOL 650\n");
  UserSettings().musicVolume = 100;
  UserSettings().effectSpeed = 3000;
  // Page 1, the sound page, is the one shown on opening, so the reset reaches the volumes. The
  // speed is still written by OK, but with its old value of 3000.
  ProgramRegWriteInt("CONFIG_LASTPAGE", 1);
  HeadlessQueueDialogActions({DialogUserClick(1000, "CONFIG_ALL"), DialogUserClick(IDOK, "CONFIG_ALL")});
  OpenConfigAll();
  EXPECT_EQ(Stored("MusicVolume"), 650);
  EXPECT_EQ(Stored("EffectSpeed"), 3000) << "the speed page was not reset";
  // A stored page that does not exist opens the first.
  ProgramRegWriteInt("CONFIG_LASTPAGE", 9);
  HeadlessQueueDialogActions({DialogUserClick(IDCANCEL, "CONFIG_ALL")});
  OpenConfigAll();
  EXPECT_EQ(Stored("CONFIG_LASTPAGE"), 0);
}

// --- fonts ---

class FontDialogs : public ConfigDialogs {
 protected:
  void SetUp() override {
    ConfigDialogs::SetUp();
    // The families cover the rules of the list one by one: a proportional face, a charset other
    // than Shift-JIS, a vertical name with @, one face left out although its charset and pitch
    // fit, a raster face, a name already registered in other case, a duplicate, and a name of 33
    // characters where a LOGFONTA face name holds 31. Just Alpha Mono and Epsilon qualify without
    // further settings.
    SetFontFamiliesForTest({
        {"Alpha Mono", SHIFTJIS_CHARSET, FIXED_PITCH, false},
        {"Beta Prop", SHIFTJIS_CHARSET, VARIABLE_PITCH, false},
        {"Gamma Latin", ANSI_CHARSET, FIXED_PITCH, false},
        {"@Alpha Mono", SHIFTJIS_CHARSET, FIXED_PITCH, false},
        {S("メイリオ"), SHIFTJIS_CHARSET, FIXED_PITCH, false},
        {"Delta Raster", SHIFTJIS_CHARSET, FIXED_PITCH, true},
        {"My Font", SHIFTJIS_CHARSET, FIXED_PITCH, false},  // registered as "MY FONT"
        {"Epsilon", SHIFTJIS_CHARSET, FIXED_PITCH, false},
        {"Epsilon", SHIFTJIS_CHARSET, FIXED_PITCH, false},
        {"A face name that is much too long", SHIFTJIS_CHARSET, FIXED_PITCH, false},
        {"Zeta Prop", SHIFTJIS_CHARSET, VARIABLE_PITCH, false},
    });
    AddRegisteredFont("MY FONT");
  }
};

TEST_F(FontDialogs, TheListHoldsRegisteredFontsThenTheFacesThatQualify) {
  SetCurrentFace("epsilon");
  HWND d = Open("SELFONT", &SelFontProc);
  EXPECT_EQ(Faces(d), (std::vector<std::string>{"MY FONT", "Alpha Mono", "Epsilon"}));
  EXPECT_EQ(SendDlgItemMessageA(d, 1009, CB_GETCURSEL, 0, 0), 2) << "the current face, without case";
  Close(d);
  // The proportional face the game allows; every proportional one with a
  // vertical current face.
  SetAllowedProportional("Zeta Prop");
  SetCurrentFace("nothing listed");
  d = Open("SELFONT", &SelFontProc);
  EXPECT_EQ(Faces(d), (std::vector<std::string>{"MY FONT", "Alpha Mono", "Epsilon", "Zeta Prop"}));
  EXPECT_EQ(SendDlgItemMessageA(d, 1009, CB_GETCURSEL, 0, 0), 0) << "none matched: the first";
  Close(d);
  UserSettingsExtra().fontVertical = 1;
  d = Open("SUB_SELFONT", &SubSelFontProc);
  EXPECT_EQ(Faces(d), (std::vector<std::string>{"MY FONT", "Alpha Mono", "Beta Prop", "Epsilon", "Zeta Prop"}));
  Close(d);
}

TEST_F(FontDialogs, OkTakesTheChosenFaceAndCancelLeavesIt) {
  SetCurrentFace("Alpha Mono");
  bool drew_ink = false;
  // Index 2 is Epsilon, after MY FONT and Alpha Mono. The pixels are read after the selection and
  // before OK, while the preview control exists; the mask drops the top byte, so any black pixel
  // counts as ink.
  HeadlessQueueDialogActions({
      DialogUserSelect(1009, 2, "SELFONT"),
      DialogUserCall(
          [&](HWND d) {
            int w = 0, h = 0;
            std::vector<uint32_t> px = DialogItemPixels(GetDlgItem(d, kFontPreviewControl), &w, &h);
            for (uint32_t p : px) drew_ink |= (p & 0xFFFFFF) == 0;
          },
          "SELFONT"),
      DialogUserClick(IDOK, "SELFONT"),
  });
  OpenSelectFont();
  EXPECT_STREQ(UserSettingsExtra().currentFace, "Epsilon");
  EXPECT_TRUE(drew_ink) << "the preview shows the face's name and sample";
  EXPECT_STREQ(PreviewFont().lfFaceName, "Epsilon");
  // Selecting Alpha Mono rebuilds the preview font at once, so Cancel must rebuild it again from
  // the face that is still current.
  HeadlessQueueDialogActions({DialogUserSelect(1009, 1, "SELFONT"), DialogUserClick(IDCANCEL, "SELFONT")});
  OpenSelectFont();
  EXPECT_STREQ(UserSettingsExtra().currentFace, "Epsilon");
  EXPECT_STREQ(PreviewFont().lfFaceName, "Epsilon") << "the previewed face is dropped";
}

TEST_F(FontDialogs, TheFontPageStoresItsOptions) {
  // Two options are stored against their defaults and two are left absent. The absent ones, 1004
  // for FontAnti and 1006 for Fuchidori, therefore show their default of checked.
  ProgramRegWriteInt("FontShadow", 0);
  ProgramRegWriteInt("FontBold", 1);
  HWND d = Open("SUB_SELFONT", &SubSelFontProc);
  EXPECT_TRUE(On(d, 1004));
  EXPECT_FALSE(On(d, 1005));
  EXPECT_TRUE(On(d, 1006));
  EXPECT_TRUE(On(d, 1008));
  ASSERT_TRUE(Do(d, DialogUserCheck(1004, false)));
  ASSERT_TRUE(Do(d, DialogUserSelect(1009, 1)));
  EXPECT_STREQ(PreviewFont().lfFaceName, "Alpha Mono") << "the page rebuilds the preview font";
  Press(d, IDOK);
  EXPECT_EQ(Stored("FontAnti"), 0);
  EXPECT_EQ(Stored("FontShadow"), 0);
  EXPECT_EQ(Stored("Fuchidori"), 1);
  EXPECT_EQ(Stored("FontBold"), 1);
  EXPECT_STREQ(UserSettingsExtra().currentFace, "Alpha Mono");
  Close(d);
  d = Open("SUB_SELFONT", &SubSelFontProc);
  // Reset shows the defaults and not the stored values: shadow comes back on and bold goes off. It
  // changes just the boxes, so after Cancel the stored FontAnti is still 0.
  SendMessageA(d, WM_COMMAND, 1000, 0);
  EXPECT_TRUE(On(d, 1004));
  EXPECT_TRUE(On(d, 1005));
  EXPECT_TRUE(On(d, 1006));
  EXPECT_FALSE(On(d, 1008));
  Press(d, IDCANCEL);
  EXPECT_EQ(Stored("FontAnti"), 0) << "Cancel stores nothing";
  Close(d);
}

TEST_F(FontDialogs, ThePreviewFontFollowsTheVerticalFlag) {
  BuildPreviewFont("Alpha Mono");
  // The reference is taken once and read again after the second build, so BuildPreviewFont has to
  // update the same object.
  const LOGFONTA& lf = PreviewFont();
  EXPECT_EQ(lf.lfHeight, 24);
  EXPECT_EQ(lf.lfWidth, 12);
  EXPECT_EQ(lf.lfPitchAndFamily, FIXED_PITCH);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfCharSet, 128);
  EXPECT_EQ(lf.lfItalic + lf.lfUnderline + lf.lfStrikeOut + lf.lfQuality + lf.lfEscapement, 0);
  UserSettingsExtra().fontVertical = 1;
  BuildPreviewFont("Alpha Mono");
  // In a LOGFONTA a negative height asks for the character height instead of the cell height, and
  // a width of 0 leaves the width to the font's own proportions.
  EXPECT_EQ(lf.lfHeight, -24);
  EXPECT_EQ(lf.lfWidth, 0);
  EXPECT_EQ(lf.lfPitchAndFamily, VARIABLE_PITCH);
}

// --- voices and game options ---

TEST_F(ConfigDialogs, TheVoiceDialogNamesItsBoxesAndStoresTheLevels) {
  TUserSettingsExtra& x = UserSettingsExtra();
  // Only voices 0 and 4 get names, so the boxes of the other voices are removed when the dialog
  // opens. The label is set separately and appears in control 1057.
  snprintf(x.voiceSetupName[0], kVoiceSetupTextSize, "%s", "Aoi");
  snprintf(x.voiceSetupName[4], kVoiceSetupTextSize, "%s", "Ren");
  snprintf(x.voiceSetupLabel[2], kVoiceSetupTextSize, "%s", "Heroines");
  // A level of 0 is a silent voice and 1000 a voice that is on. The boxes switch voices off, so
  // 1013, the box of voice 4, opens checked.
  x.voiceLevel[4] = 0;
  UserSettings().talkFemale = 1;
  std::string caption;
  // Each flag starts as the opposite of what is expected, so a callback that did not run would
  // fail the checks.
  bool label_shown = false, box_gone = false, ren_off = false, all_off = true;
  HeadlessQueueDialogActions({
      DialogUserCall(
          [&](HWND d) {
            caption = Text(d, 1004);
            label_shown = IsWindowVisible(GetDlgItem(d, 1057)) != 0 && Text(d, 1057) == "Heroines";
            box_gone = GetDlgItem(d, 1005) == nullptr && GetDlgItem(d, 1038) == nullptr;
            ren_off = On(d, 1013);
            all_off = On(d, 1039);
          },
          "VOICE_SETUP"),
      DialogUserCheck(1004, true, "VOICE_SETUP"),
      DialogUserCheck(1039, true, "VOICE_SETUP"),
      DialogUserClick(IDOK, "VOICE_SETUP"),
  });
  OpenVoiceSetup();
  EXPECT_EQ(caption, "Aoi");
  EXPECT_TRUE(label_shown);
  EXPECT_TRUE(box_gone);
  EXPECT_TRUE(ren_off);
  EXPECT_FALSE(all_off);
  EXPECT_EQ(x.voiceLevel[0], 0);
  EXPECT_EQ(x.voiceLevel[4], 0);
  EXPECT_EQ(x.voiceLevel[1], 1000) << "a destroyed box counts as unchecked";
  EXPECT_EQ(Stored("VoiceSetupLvl0"), 0);
  EXPECT_EQ(Stored("VoiceSetupLvl4"), 0);
  EXPECT_EQ(Stored("VoiceSetupLvl29"), 1000);
  // 1039 switches the voices off as a whole. Its state goes into the record once but into the
  // store under two names, and both must agree.
  EXPECT_EQ(UserSettings().talkFemale, 0);
  EXPECT_EQ(Stored("IsTalkFemale"), 0);
  EXPECT_EQ(Stored("TalkFemale"), 0);
  // Reset, then OK: every voice on, and the voices as a whole.
  HeadlessQueueDialogActions({DialogUserCall([](HWND d) { SendMessageA(d, WM_COMMAND, 1000, 0); }, "VOICE_SETUP"),
                              DialogUserClick(IDOK, "VOICE_SETUP")});
  OpenVoiceSetup();
  // This includes voices 0 and 4, which the first dialog left at 0, and the voices without a box.
  for (int i = 0; i < kVoiceSetupCount; ++i) EXPECT_EQ(x.voiceLevel[i], 1000) << i;
  EXPECT_EQ(UserSettings().talkFemale, 1);
  EXPECT_EQ(Stored("TalkFemale"), 1);
  EXPECT_EQ(Stored("IsTalkFemale"), 1);
}

TEST_F(ConfigDialogs, TheExtraSetupStoresItsValuesForTheScripts) {
  // A stored value selects one button of its group: WindowColor 3 checks 1076. Values that are not
  // stored fall back to defaults, which is why 1081 and 1083 are checked as well.
  ProgramRegWriteInt("WindowColor", 3);
  ProgramRegWriteInt("HOnseiFemale", 1);
  ProgramRegWriteInt("HSceneYuri", 7);  // beyond its group
  std::vector<bool> seen;
  // Clicking a radio button moves the choice within its group, for example from 1083 to 1085,
  // which stores HSceneNormal as 2. The group of HSceneYuri is left without a click, so it has no
  // checked button when OK is pressed.
  HeadlessQueueDialogActions({
      DialogUserCall(
          [&](HWND d) {
            seen = {On(d, 1076), On(d, 1054), On(d, 1081), On(d, 1005), On(d, 1004), On(d, 1083),
                    On(d, 1086) || On(d, 1087) || On(d, 1088)};
          },
          "EXTRASETUP"),
      DialogUserClick(1089, "EXTRASETUP"),
      DialogUserClick(1082, "EXTRASETUP"),
      DialogUserCheck(1004, true, "EXTRASETUP"),
      DialogUserClick(1085, "EXTRASETUP"),
      DialogUserClick(1091, "EXTRASETUP"),
      DialogUserClick(IDOK, "EXTRASETUP"),
  });
  OpenExtraSetup();
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true, true, false, true, false}));
  EXPECT_EQ(Stored("WindowColor"), 7);
  EXPECT_EQ(Stored("KokkaWait"), 1);
  EXPECT_EQ(Stored("HOnseiMale"), 1);
  EXPECT_EQ(Stored("HOnseiFemale"), 1);
  EXPECT_EQ(Stored("HSceneNormal"), 2);
  EXPECT_EQ(Stored("HSceneYuri"), 7) << "no button was checked: the value stays";
  EXPECT_EQ(Stored("SpkCont"), 1);
  // Another colour is picked and then cancelled; the 7 from the first dialog must remain in the
  // store.
  HeadlessQueueDialogActions({DialogUserClick(1054, "EXTRASETUP"), DialogUserClick(IDCANCEL, "EXTRASETUP")});
  OpenExtraSetup();
  EXPECT_EQ(Stored("WindowColor"), 7);
}

}  // namespace
