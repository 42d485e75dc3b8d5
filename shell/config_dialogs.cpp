/*
 * Runs the player's settings dialogs for speeds, volumes, fonts, voices and script options, and an
 * all-in-one dialog that holds four of these subjects as pages behind tabs. An opener at the end
 * runs a dialog modally. The dialog's procedure fills the controls from the settings on
 * WM_INITDIALOG and puts them back into the settings on IDOK. Speeds, volumes and sound switches
 * go to memory first, and the opener writes them to the registry only when the dialog ended with
 * 1; other options are written by the procedures themselves. Reset mostly just moves controls, but
 * the volume dialogs also change live settings, so they keep a snapshot for Cancel.
 */
#include "shell/config_dialogs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/env.h"
#include "files/msgbox.h"
#include "files/registry.h"
#include "files/sjis.h"
#include "files/user_settings.h"
#include "media/sound_slots.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "vm/run_control.h"

// ConfigAllProc reads screen_page_proc when it creates its pages, so the hook has to be set before
// the all-in-one dialog opens.
TConfigDialogHooks g_config_dialog_hooks;

namespace {

// The reset button has this id in the all-in-one dialog and in its pages alike, which lets
// ConfigAllProc pass the command on unchanged.
constexpr int kReset = 1000;
constexpr int kTab = 1048;
// On the relative scale, where 1000 is the default speed, the end of the bar is five times the
// default.
constexpr int kSpeedMax = 5000;
constexpr int kVolumeMax = 1000;
constexpr int kTabCount = 4;

// --- what every dialog does alike ------------------------------------------------

int TrackPos(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessageA(dialog, id, TBM_GETPOS, 0, 0)); }
// The 1 asks the bar to redraw. Code that moves the music bar this way applies the new volume
// itself instead of waiting for a scroll message.
void SetTrack(HWND dialog, int id, int pos) { SendDlgItemMessageA(dialog, id, TBM_SETPOS, 1, pos); }
// The minimum is set without a redraw and the maximum with one, so the bar repaints once for both.
// Set the range before the position, or the bar would limit the position to its old range.
void SetTrackRange(HWND dialog, int id, int max) {
  SendDlgItemMessageA(dialog, id, TBM_SETRANGEMIN, 0, 0);
  SendDlgItemMessageA(dialog, id, TBM_SETRANGEMAX, 1, max);
}
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
// Calls for an id that is already gone do nothing, so reset code may still use Check on a box
// removed here. Reading such a box gives unchecked, which the OK code has to allow for.
void DestroyItem(HWND dialog, int id) {
  if (HWND h = GetDlgItem(dialog, id)) DestroyWindow(h);
}
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A track bar shows a setting within its range. A stored value the bar
// cannot show stays as it was unless the player moved the bar (or reset it):
// OK never overwrites it with the end of the range.
struct TTrackValue {
  int id = 0;
  int shown = 0;     // the position the dialog opened with
  int original = 0;  // the setting it was made from
  // False when the setting's position lay outside the bar; TrackResult then has to tell an
  // untouched bar from a moved one.
  bool fits = true;
};

// Setting and position are separate because the speed page scales one into the other. For example,
// a setting of 7000 on a bar up to 5000 gives shown 5000 and fits false, with 7000 kept in
// original.
TTrackValue ShowTrack(HWND dialog, int id, int setting, int position, int max) {
  TTrackValue t;
  t.id = id;
  t.original = setting;
  t.fits = position >= 0 && position <= max;
  t.shown = Clamp(position, 0, max);
  SetTrackRange(dialog, id, max);
  SetTrack(dialog, id, t.shown);
  return t;
}

// The setting OK stores: the original when it did not fit and the bar was
// left where it opened, else what `from_position` makes of the position.
template <typename F>
int TrackResult(HWND dialog, const TTrackValue& t, F from_position) {
  // With original 7000 and shown 5000, a bar still at 5000 gives back 7000, while one moved to
  // 4000 gives what from_position makes of 4000. Only the final position counts: a bar moved away
  // and back to 5000 also keeps 7000.
  const int pos = TrackPos(dialog, t.id);
  if (!t.fits && pos == t.shown) return t.original;
  return from_position(pos);
}

// A right button press, on the dialog or reported by one of its controls:
// Cancel. A page hands it to the dialog that holds it. The close box of a
// dialog is its Cancel too.
bool Common(HWND dialog, UINT msg, WPARAM wp, bool page) {
  // A page leaves WM_CLOSE alone, since the dialog around it decides when pages end.
  if (msg == WM_CLOSE && !page) {
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return true;
  }
  if (msg == WM_RBUTTONDOWN || (msg == WM_PARENTNOTIFY && LOWORD(wp) == WM_RBUTTONDOWN)) {
    if (page) {
      // Sent in the form a control's press would take, so the outer dialog's WM_PARENTNOTIFY case
      // handles presses on its own controls and on pages with the same code.
      if (HWND parent = GetParent(dialog)) SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_RBUTTONDOWN, 0), 0);
    } else {
      // Posted rather than sent, so the mouse message is finished before Cancel ends the dialog.
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
    return true;
  }
  return false;
}

// --- speeds ------------------------------------------------------------------------

struct TSpeedRow {
  // Ties a track bar to the setting it edits and to the function giving its start-up default, so
  // that showing, storing and resetting loop over one table. TSpeedState::track uses the same
  // order and length.
  int id;
  int TUserSettings::*field;
  int (*startup_default)();
};
const TSpeedRow kSpeedRows[] = {
    {1001, &TUserSettings::effectSpeed, &GetEnvEffectSpeed},
    {1002, &TUserSettings::mojiSpeed, &GetEnvMojiSpeed},
    {1003, &TUserSettings::autoSpeed, &GetEnvAutoSpeed},
};
// Control ids count within one dialog only: 1004 is this box here, but a voice box in the volume
// dialogs and a font box on the font page.
constexpr int kFastModeBox = 1004;
constexpr int kKeepFastSkipBox = 1005;
constexpr int kQuickloadBox = 1006;
constexpr int kQuicksaveBox = 1008;

struct TSpeedState {
  TTrackValue track[3];
};
// Two states, because the dialog keeps absolute positions and the page keeps relative ones. Each
// state must be stored with the same `relative` flag it was shown with.
TSpeedState g_speed, g_sub_speed;

// The page shows speeds relative to the start-up default (1000 is the
// default speed). A default of 0 or less cannot be divided by: the page then
// shows the speeds themselves, as the speed dialog does.
int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// A setting of 150 with a default of 100 gives position 1500. The product is taken in 64 bits and
// the quotient limited to int, so a huge setting ends up beyond the bar and is kept by TrackResult
// rather than wrapping round.
int SpeedToPosition(int setting, int def) {
  if (def <= 0) return setting;
  return ToInt(static_cast<int64_t>(setting) * 1000 / def);
}
// The inverse of SpeedToPosition: position 1500 with a default of 100 gives 150. The division
// drops any fraction.
int PositionToSpeed(int pos, int def) {
  if (def <= 0) return pos;
  return ToInt(static_cast<int64_t>(pos) * def / 1000);
}

void InitFastModeBox(HWND dialog) {
  // A key definition of 0 removes the box. StoreFastModeBox tests the same condition, because a
  // removed box reads unchecked and would otherwise switch fast mode off.
  if (GetEnvCtrlKeyDef() == 0) {
    DestroyItem(dialog, kFastModeBox);
  } else {
    Check(dialog, kFastModeBox, GetFastMode() != 0);
  }
}

void StoreFastModeBox(HWND dialog) {
  if (GetEnvCtrlKeyDef() != 0) SetFastMode(Checked(dialog, kFastModeBox) ? 1 : 0);
}

// The state remembers the raw setting beside the position shown, so StoreSpeeds can return a
// setting the bar had no room for.
void ShowSpeeds(HWND dialog, TSpeedState* state, bool relative) {
  for (int i = 0; i < 3; ++i) {
    const TSpeedRow& r = kSpeedRows[i];
    const int setting = UserSettings().*r.field;
    const int pos = relative ? SpeedToPosition(setting, r.startup_default()) : setting;
    state->track[i] = ShowTrack(dialog, r.id, setting, pos, kSpeedMax);
  }
}

void StoreSpeeds(HWND dialog, const TSpeedState& state, bool relative) {
  for (int i = 0; i < 3; ++i) {
    const TSpeedRow& r = kSpeedRows[i];
    const int def = r.startup_default();
    // Changes the record in memory only; WriteSpeeds puts it in the registry once the dialog has
    // returned 1.
    UserSettings().*r.field =
        TrackResult(dialog, state.track[i], [&](int pos) { return relative ? PositionToSpeed(pos, def) : pos; });
  }
}

// A start-up value of 2 hides both quick boxes. Init, OK and reset all ask here, so boxes that
// were removed are neither read nor stored.
bool QuickBoxesShown() { return GetEnvQuickloadFailsafe() != 2; }

}  // namespace

// The modal speed dialog, with absolute positions on its bars. It ends with 1 for OK and 2 for
// Cancel, and OpenSpeedConfig writes the speeds only for 1.
INT_PTR SpeedConfigProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (Common(dialog, msg, wp, false)) return 1;
  switch (msg) {
    case WM_INITDIALOG:
      CenterWindow(dialog, GetParent(dialog));
      ShowSpeeds(dialog, &g_speed, false);
      InitFastModeBox(dialog);
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          StoreSpeeds(dialog, g_speed, false);
          StoreFastModeBox(dialog);
          EndDialog(dialog, 1);
          return 1;
        case IDCANCEL:
          // Nothing to undo: up to OK only the controls have changed, even after a reset.
          EndDialog(dialog, 2);
          return 1;
        case kReset:
          for (const TSpeedRow& r : kSpeedRows) SetTrack(dialog, r.id, r.startup_default());
          // The box exists for any nonzero key definition, but reset checks it only when the
          // definition is exactly 1.
          Check(dialog, kFastModeBox, GetEnvCtrlKeyDef() == 1);
          return 1;
      }
      return 0;
  }
  return 0;
}

// The speed page of the all-in-one dialog. It is created modeless, so it ends with DestroyWindow
// where the modal dialogs use EndDialog.
INT_PTR SubSpeedConfigProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (Common(dialog, msg, wp, true)) return 1;
  switch (msg) {
    case WM_INITDIALOG:
      ShowSpeeds(dialog, &g_sub_speed, true);
      InitFastModeBox(dialog);
      Check(dialog, kKeepFastSkipBox, RegTableInt("KEEPFASTSKIP") != 0);
      if (QuickBoxesShown()) {
        Check(dialog, kQuicksaveBox, GetQuicksaveFailsafe() != 0);
        Check(dialog, kQuickloadBox, GetQuickloadFailsafe() != 0);
      } else {
        DestroyItem(dialog, kQuicksaveBox);
        DestroyItem(dialog, kQuickloadBox);
      }
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          // The speeds stay in memory; the all-in-one dialog writes them.
          StoreSpeeds(dialog, g_sub_speed, true);
          StoreFastModeBox(dialog);
          // Written to the registry right here, unlike the speeds, which wait in memory until
          // OpenConfigAll writes them.
          ProgramRegWriteInt("KEEPFASTSKIP", Checked(dialog, kKeepFastSkipBox) ? 1 : 0);
          if (QuickBoxesShown()) {
            SetQuickloadFailsafe(Checked(dialog, kQuickloadBox) ? 1 : 0);
            SetQuicksaveFailsafe(Checked(dialog, kQuicksaveBox) ? 1 : 0);
          }
          DestroyWindow(dialog);
          return 1;
        case IDCANCEL:
          DestroyWindow(dialog);
          return 1;
        case kReset:
          for (const TSpeedRow& r : kSpeedRows) {
            // 1000 is the default speed; with absolute positions the default itself.
            const int def = r.startup_default();
            SetTrack(dialog, r.id, def <= 0 ? def : 1000);
          }
          Check(dialog, kFastModeBox, GetEnvCtrlKeyDef() == 1);
          // Reset brings this box back to the stored value, not to a start-up default; the quick
          // boxes below do take their start-up values.
          Check(dialog, kKeepFastSkipBox, RegTableInt("KEEPFASTSKIP") != 0);
          if (QuickBoxesShown()) {
            Check(dialog, kQuickloadBox, GetEnvQuickloadFailsafe() != 0);
            Check(dialog, kQuicksaveBox, GetEnvQuicksaveFailsafe() != 0);
          }
          return 1;
      }
      return 0;
  }
  return 0;
}

// --- volumes and sound switches ------------------------------------------------------------

namespace {

constexpr int kVoiceTrack = 1002;
constexpr int kMusicTrack = 1001;
constexpr int kSoundTrack = 1003;
constexpr int kMusicDownTrack = 1062;
constexpr int kNoMaleBox = 1004;
constexpr int kNoFemaleBox = 1005;
constexpr int kNoMusicBox = 1006;
constexpr int kNoSoundBox = 1008;
constexpr int kVoiceStopsBox = 1015;
constexpr int kPanningBox = 1014;
constexpr int kMusicDownBox = 1016;

struct TVolumeState {
  // `music_down` is filled by the sound page alone; the modal volume dialog has no such bar.
  TTrackValue voice, music, sound, music_down;
  // The record as the dialog found it: Cancel puts back what reset changed
  // at once and the music volume the preview played.
  TUserSettings settings;
  // Kept apart from `settings` because this level lives in the extra record, which the copy of
  // TUserSettings does not cover.
  int voice_musicdown_vol = 0;
};
TVolumeState g_volume, g_sub_volume;

void CaptionGenderBoxes(HWND dialog) {
  // An alternative text takes over the first box and keeps both. Without one, a gender-free game
  // loses the first box and the second becomes the switch for voices as a whole. In the remaining
  // case the dialog template's own captions stay.
  if (const char* alt = GetEnvAltGender()) {
    SetDlgItemTextA(dialog, kNoMaleBox, alt);
    SetDlgItemTextA(dialog, kNoFemaleBox, "音声をＯＦＦ");
  } else if (GetEnvGenderFree() != 0) {
    DestroyItem(dialog, kNoMaleBox);
    SetDlgItemTextA(dialog, kNoFemaleBox, "音声をＯＦＦ");
  }
}

// The "OFF" boxes show the inverse of the switches.
void ShowSwitchBoxes(HWND dialog) {
  // A switch at 0 gives a checked box. StoreSwitchBoxes inverts the same way, so the two must be
  // changed together.
  const TUserSettings& s = UserSettings();
  Check(dialog, kNoMaleBox, s.talkMale == 0);
  Check(dialog, kNoFemaleBox, s.talkFemale == 0);
  Check(dialog, kNoMusicBox, s.playMusic == 0);
  Check(dialog, kNoSoundBox, s.playSound == 0);
}

void StoreSwitchBoxes(HWND dialog) {
  TUserSettings& s = UserSettings();
  // A box the dialog destroyed reads unchecked: that switch is on.
  s.talkMale = Checked(dialog, kNoMaleBox) ? 0 : 1;
  s.talkFemale = Checked(dialog, kNoFemaleBox) ? 0 : 1;
  s.playMusic = Checked(dialog, kNoMusicBox) ? 0 : 1;
  s.playSound = Checked(dialog, kNoSoundBox) ? 0 : 1;
}

// Writes to the live record at once, before OK. This is why ShowVolumes takes a snapshot and
// Cancel has to put these four switches back.
void ResetSwitchesToStartup() {
  TUserSettings& s = UserSettings();
  s.talkMale = GetEnvIsTalkMale();
  s.talkFemale = GetEnvIsTalkFemale();
  s.playMusic = GetEnvIsPlayMusic();
  s.playSound = GetEnvIsPlaySound();
}

int Identity(int pos) { return pos; }

void ShowVolumes(HWND dialog, TVolumeState* state) {
  const TUserSettings& s = UserSettings();
  // The snapshot is taken while the dialog opens, before a reset can change the record;
  // UndoVolumePreview depends on that.
  state->settings = s;
  state->voice_musicdown_vol = UserSettingsExtra().voiceMusicdownVol;
  state->voice = ShowTrack(dialog, kVoiceTrack, s.voiceVolume, s.voiceVolume, kVolumeMax);
  state->music = ShowTrack(dialog, kMusicTrack, s.musicVolume, s.musicVolume, kVolumeMax);
  state->sound = ShowTrack(dialog, kSoundTrack, s.soundVolume, s.soundVolume, kVolumeMax);
  CaptionGenderBoxes(dialog);
  ShowSwitchBoxes(dialog);
}

// Memory only; the openers write the registry. The bars may show less than the setting holds, so
// the results go through TrackResult and not straight from the positions.
void StoreVolumes(HWND dialog, const TVolumeState& state) {
  TUserSettings& s = UserSettings();
  s.voiceVolume = TrackResult(dialog, state.voice, &Identity);
  s.musicVolume = TrackResult(dialog, state.music, &Identity);
  s.soundVolume = TrackResult(dialog, state.sound, &Identity);
  StoreSwitchBoxes(dialog);
}

// Back to what the dialog found, and the music at its stored volume again.
void UndoVolumePreview(const TVolumeState& state) {
  // The three volumes need no restoring, because they are stored only on OK. What may have changed
  // is the switches and voice options set by reset, and the volume being played.
  TUserSettings& s = UserSettings();
  const TUserSettings& was = state.settings;
  s.talkMale = was.talkMale;
  s.talkFemale = was.talkFemale;
  s.playMusic = was.playMusic;
  s.playSound = was.playSound;
  s.voiceContinue = was.voiceContinue;
  s.voicePanning = was.voicePanning;
  s.voiceMusicdown = was.voiceMusicdown;
  UserSettingsExtra().voiceMusicdownVol = state.voice_musicdown_vol;
  ApplyMusicVolume(GetMusicVolumeIfOn());
}

// Moves the bars without touching the settings or the sound. Both callers apply the music bar's
// position afterwards.
void ResetVolumeTracks(HWND dialog) {
  SetTrack(dialog, kMusicTrack, GetEnvMusicVol());
  SetTrack(dialog, kVoiceTrack, GetEnvVoiceVol());
  SetTrack(dialog, kSoundTrack, GetEnvSoundVol());
}

// The sound page previews the music as its box and bar say.
void PreviewPageMusic(HWND dialog) { ApplyMusicVolume(Checked(dialog, kNoMusicBox) ? 0 : TrackPos(dialog, kMusicTrack)); }

}  // namespace

// The modal volume dialog. It previews music from scroll messages, while the page version polls
// with a timer; the two share the show, store and undo helpers.
INT_PTR VolumeConfigProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  if (Common(dialog, msg, wp, false)) return 1;
  switch (msg) {
    case WM_INITDIALOG:
      CenterWindow(dialog, GetParent(dialog));
      ShowVolumes(dialog, &g_volume);
      return 1;
    case WM_HSCROLL:
      // Moving the music bar lets the player hear the volume at once.
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lp)) == kMusicTrack) ApplyMusicVolume(TrackPos(dialog, kMusicTrack));
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          StoreVolumes(dialog, g_volume);
          EndDialog(dialog, 1);
          return 1;
        case IDCANCEL:
          // Needed even when nothing was reset, since dragging the music bar has already changed
          // the volume heard.
          UndoVolumePreview(g_volume);
          EndDialog(dialog, 2);
          return 1;
        case kReset:
          ResetVolumeTracks(dialog);
          ResetSwitchesToStartup();
          ShowSwitchBoxes(dialog);
          // Follows ResetVolumeTracks, because it reads the position that call has just set.
          ApplyMusicVolume(TrackPos(dialog, kMusicTrack));
          return 1;
      }
      return 0;
  }
  return 0;
}

// The sound page: the shared volume controls plus voice stop, panning and the lowering of music
// during voices. What it stores on OK stays in memory until OpenConfigAll writes it.
INT_PTR SubVolumeConfigProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (Common(dialog, msg, wp, true)) return 1;
  switch (msg) {
    case WM_INITDIALOG: {
      ShowVolumes(dialog, &g_sub_volume);
      const int level = UserSettingsExtra().voiceMusicdownVol;
      // Has to follow ShowVolumes, which fills the rest of the same state. Like the other volumes,
      // this level runs from 0 to 1000 and is its own bar position.
      g_sub_volume.music_down = ShowTrack(dialog, kMusicDownTrack, level, level, kVolumeMax);
      const TUserSettings& s = UserSettings();
      // The box says that voices stop, the setting that they continue, so it is shown and stored
      // inverted; panning and music-down are stored straight.
      Check(dialog, kVoiceStopsBox, s.voiceContinue == 0);
      Check(dialog, kPanningBox, s.voicePanning != 0);
      Check(dialog, kMusicDownBox, s.voiceMusicdown != 0);
      // Ten times a second the music follows both the bar and the OFF box, so the page needs no
      // scroll handler.
      SetTimer(dialog, kVolumePreviewTimerId, 100, nullptr);
      return 1;
    }
    case WM_TIMER:
      if (wp == kVolumePreviewTimerId) PreviewPageMusic(dialog);
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: {
          StoreVolumes(dialog, g_sub_volume);
          TUserSettings& s = UserSettings();
          UserSettingsExtra().voiceMusicdownVol = TrackResult(dialog, g_sub_volume.music_down, &Identity);
          s.voiceContinue = Checked(dialog, kVoiceStopsBox) ? 0 : 1;
          s.voicePanning = Checked(dialog, kPanningBox) ? 1 : 0;
          s.voiceMusicdown = Checked(dialog, kMusicDownBox) ? 1 : 0;
          // One last preview with the final controls. It reads the bar and the box, so it has to
          // run before DestroyWindow.
          PreviewPageMusic(dialog);
          KillTimer(dialog, kVolumePreviewTimerId);
          DestroyWindow(dialog);
          return 1;
        }
        case IDCANCEL:
          // The timer stops before the undo, so no later tick can apply the bar's volume over the
          // restored one.
          KillTimer(dialog, kVolumePreviewTimerId);
          UndoVolumePreview(g_sub_volume);
          DestroyWindow(dialog);
          return 1;
        case kReset: {
          ResetSwitchesToStartup();
          TUserSettings& s = UserSettings();
          s.voicePanning = GetEnvIsVoicePanning();
          // These three have fixed reset values instead of start-up keys: voices continue, music
          // is not lowered, and the lowering level is 500, half of the bar. Like the switches,
          // they go into the live record at once and Cancel restores them.
          s.voiceContinue = 1;
          s.voiceMusicdown = 0;
          UserSettingsExtra().voiceMusicdownVol = 500;
          ResetVolumeTracks(dialog);
          SetTrack(dialog, kMusicDownTrack, 500);
          ShowSwitchBoxes(dialog);
          Check(dialog, kVoiceStopsBox, false);
          Check(dialog, kPanningBox, s.voicePanning != 0);
          Check(dialog, kMusicDownBox, false);
          ApplyMusicVolume(TrackPos(dialog, kMusicTrack));
          return 1;
        }
      }
      return 0;
  }
  return 0;
}

// --- fonts ---------------------------------------------------------------------------------

namespace {

constexpr int kFaceCombo = 1009;
constexpr int kAntiBox = 1004;
constexpr int kShadowBox = 1005;
constexpr int kEdgeBox = 1006;
constexpr int kBoldBox = 1008;

// The name FontEnumProc added last. It carries over from one callback to the next and is cleared
// by ListFaces.
char g_previous_face[kFontFaceSize];
// One preview name for the modal font dialog and one for the font page, holding the face picked
// but not yet accepted.
char g_selfont_preview[kFontFaceSize];
char g_page_preview[kFontFaceSize];

// The message gives the new entry's index, or a negative value when adding failed; such an entry
// is not selected.
void AddFace(HWND combo_dialog, const char* face) {
  const LRESULT at = SendDlgItemMessageA(combo_dialog, kFaceCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
  // The last entry equal to the current face stays selected.
  if (at >= 0 && SjisStrICmp(face, UserSettingsExtra().currentFace) == 0)
    SendDlgItemMessageA(combo_dialog, kFaceCombo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

void ListFaces(HWND dialog) {
  // Without this, a second listing whose first face equals the last one added before would drop
  // that face as a repeat.
  g_previous_face[0] = '\0';
  SendDlgItemMessageA(dialog, kFaceCombo, CB_RESETCONTENT, 0, 0);
  // The count comes from the settings, so the table size limits the loop as well.
  for (int i = 0; i < UserSettings().registeredFonts && i < kRegisteredFontMax; ++i)
    AddFace(dialog, UserSettingsExtra().registeredFont[i]);
  HDC dc = CreateCompatibleDC(nullptr);
  // A null family lists the installed families. The dialog handle travels through the callback's
  // parameter so that FontEnumProc can find the combo box.
  EnumFontFamiliesA(dc, nullptr, &FontEnumProc, reinterpret_cast<LPARAM>(dialog));
  DeleteDC(dc);
  // AddFace selected nothing when the current face is not in the list; the first entry is then
  // chosen.
  if (SendDlgItemMessageA(dialog, kFaceCombo, CB_GETCURSEL, 0, 0) < 0)
    SendDlgItemMessageA(dialog, kFaceCombo, CB_SETCURSEL, 0, 0);
}

// The chosen entry's text; false when none is chosen.
bool SelectedFace(HWND dialog, char* out) {
  // `out` must hold kFontFaceSize bytes. It is an empty string when the result is false.
  out[0] = '\0';
  const LRESULT sel = SendDlgItemMessageA(dialog, kFaceCombo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return false;
  GetDlgItemTextA(dialog, kFaceCombo, out, kFontFaceSize);
  return true;
}

// The preview: four lines cleared to the button face, the name on the first
// and a sample (or, for a registered font, which has no sample glyphs for
// sure, "- No Sample -") on the third, in the preview font, black.
void PaintPreview(HWND dialog, const char* name) {
  HWND picture = GetDlgItem(dialog, kFontPreviewControl);
  // A dialog without the picture control, or with one of no size, is left unpainted.
  if (!picture) return;
  RECT r{};
  GetClientRect(picture, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  constexpr uint8_t kButtonFace = 0xF0;
  constexpr int kLine = 15;  // the distance of two lines
  // One grey byte per pixel, row after row without padding, so w is also the distance between
  // rows.
  std::vector<uint8_t> grey(static_cast<size_t>(w) * static_cast<size_t>(h), kButtonFace);
  // Uses the preview font as last built, so a caller that wants `name` drawn in its own face must
  // call BuildPreviewFont first.
  HFONT font = CreateFontIndirectA(&PreviewFont());
  HDC dc = CreateCompatibleDC(nullptr);
  SelectSurface8(dc, grey.data(), w, h, w);
  HFONT old = SelectFont(dc, font);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SetTextColor(dc, 0);
  TextOutA(dc, 3, 0, name, static_cast<int32_t>(strlen(name)));
  const char* sample = IsRegisteredFontNoCase(name) ? "- No Sample -" : "文字サンプルです。１２３４";
  TextOutA(dc, 3, 2 * kLine, sample, static_cast<int32_t>(strlen(sample)));
  // The old font goes back and the DC is deleted before the font is: GDI does not free a font that
  // is still selected.
  SelectFont(dc, old);
  DeleteDC(dc);
  DeleteFont(font);
  std::vector<uint32_t> argb(grey.size());
  // Copies the grey into the three colour bytes and makes the pixel opaque: 0xF0 becomes
  // 0xFFF0F0F0.
  for (size_t i = 0; i < grey.size(); ++i) argb[i] = 0xFF000000u | grey[i] * 0x010101u;
  SetDialogItemPixels(picture, argb.data(), w, h);
}

void PaintSelFont(HWND dialog) {
  // This dialog builds its preview font from the name at every paint.
  BuildPreviewFont(g_selfont_preview);
  PaintPreview(dialog, g_selfont_preview);
}

bool FontCommon(HWND dialog, WPARAM wp, char* preview, bool page) {
  // True means the message was the combo box's selection change and is dealt with, even if no
  // entry was chosen. Only the preview changes; the face in use waits for TakeSelectedFace.
  if (LOWORD(wp) != kFaceCombo || HIWORD(wp) != CBN_SELCHANGE) return false;
  char face[kFontFaceSize];
  if (!SelectedFace(dialog, face)) return true;
  CopyFaceName(preview, face);
  if (page) {
    BuildPreviewFont(preview);
    PaintPreview(dialog, preview);
  } else {
    PaintSelFont(dialog);
  }
  return true;
}

void TakeSelectedFace(HWND dialog) {
  char face[kFontFaceSize];
  // With no entry chosen, the current face stays as it is.
  if (SelectedFace(dialog, face)) SetCurrentFace(face);
}

}  // namespace

// Filters the installed faces for the combo box. Returning 1 keeps the enumeration going, so a
// rejected face is merely skipped; a 0 would end the list there.
int FontEnumProc(const ENUMLOGFONTA* font, const TEXTMETRICA*, DWORD font_type, LPARAM lp) {
  if (!font) return 1;
  const LOGFONTA& lf = font->elfLogFont;
  const char* name = font->elfFullName;
  if (lf.lfCharSet != SHIFTJIS_CHARSET) return 1;
  // Windows lists the faces turned for vertical writing under names that begin with "@".
  if (name[0] == '@') return 1;
  if (strcmp(name, "メイリオ") == 0) return 1;
  // The two low bits hold the pitch; the family bits above them are masked off before the
  // comparison.
  const bool fixed = (lf.lfPitchAndFamily & 3) == FIXED_PITCH;
  // A proportional face passes only when the vertical font setting is nonzero or its name is
  // exactly the allowed one.
  if (!fixed && GetFontVertical() == 0 && strcmp(name, UserSettingsExtra().allowedProportional) != 0) return 1;
  if (font_type & RASTER_FONTTYPE) return 1;
  // The current face holds 31 bytes: a longer name could not be chosen whole.
  if (strlen(name) >= static_cast<size_t>(kFontFaceSize)) return 1;
  // ListFaces has already added the registered fonts, so they would appear twice.
  if (IsRegisteredFontNoCase(name)) return 1;
  // Catches repeats that follow each other directly; only the last added name is remembered.
  if (strcmp(name, g_previous_face) == 0) return 1;
  AddFace(reinterpret_cast<HWND>(lp), name);
  CopyFaceName(g_previous_face, name);
  return 1;
}

// The modal font dialog. Picking a face repaints the preview, and the face in use changes only on
// OK.
INT_PTR SelFontProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (Common(dialog, msg, wp, false)) return 1;
  switch (msg) {
    case WM_INITDIALOG:
      CenterWindow(dialog, GetParent(dialog));
      CopyFaceName(g_selfont_preview, UserSettingsExtra().currentFace);
      ListFaces(dialog);
      PaintSelFont(dialog);
      return 1;
    case WM_COMMAND:
      // Comes first, so the combo box's selection change is used up before the button ids are
      // looked at.
      if (FontCommon(dialog, wp, g_selfont_preview, false)) return 1;
      if (LOWORD(wp) == IDOK) {
        TakeSelectedFace(dialog);
        EndDialog(dialog, 1);
        return 1;
      }
      if (LOWORD(wp) == IDCANCEL) {
        // The preview font goes back to the face in use.
        BuildPreviewFont(UserSettingsExtra().currentFace);
        EndDialog(dialog, 2);
        return 1;
      }
      return 0;
  }
  return 0;
}

// The font page: the face list plus four style boxes. On OK it writes the boxes to the registry
// itself, so OpenConfigAll has nothing to add for them.
INT_PTR SubSelFontProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (Common(dialog, msg, wp, true)) return 1;
  switch (msg) {
    case WM_INITDIALOG:
      CopyFaceName(g_page_preview, UserSettingsExtra().currentFace);
      ListFaces(dialog);
      Check(dialog, kAntiBox, RegTableInt("FontAnti") != 0);
      Check(dialog, kShadowBox, GetFontShadow() != 0);
      Check(dialog, kEdgeBox, GetFuchidori() != 0);
      Check(dialog, kBoldBox, GetFontBold() != 0);
      PaintPreview(dialog, g_page_preview);
      return 1;
    case WM_COMMAND:
      if (FontCommon(dialog, wp, g_page_preview, true)) return 1;
      switch (LOWORD(wp)) {
        case IDOK:
          TakeSelectedFace(dialog);
          ProgramRegWriteInt("FontAnti", Checked(dialog, kAntiBox) ? 1 : 0);
          ProgramRegWriteInt("FontShadow", Checked(dialog, kShadowBox) ? 1 : 0);
          ProgramRegWriteInt("Fuchidori", Checked(dialog, kEdgeBox) ? 1 : 0);
          ProgramRegWriteInt("FontBold", Checked(dialog, kBoldBox) ? 1 : 0);
          DestroyWindow(dialog);
          return 1;
        case IDCANCEL:
          // The preview font is shared, and picking entries has rebuilt it; Cancel builds it again
          // from the face in use.
          BuildPreviewFont(UserSettingsExtra().currentFace);
          DestroyWindow(dialog);
          return 1;
        case kReset:
          // Fixed values, not start-up keys. The chosen face is left alone.
          Check(dialog, kAntiBox, true);
          Check(dialog, kShadowBox, true);
          Check(dialog, kEdgeBox, true);
          Check(dialog, kBoldBox, false);
          return 1;
      }
      return 0;
  }
  return 0;
}

// --- per-character voices ------------------------------------------------------------------

namespace {

// Index i links a box to voiceSetupName[i], voiceLevel[i] and the registry value "VoiceSetupLvl"
// followed by i. The ids have gaps (1006, 1008, 1013), so they are listed rather than counted up.
constexpr int kVoiceBoxes[kVoiceSetupCount] = {1004, 1005, 1006, 1008, 1013, 1014, 1015, 1016, 1017, 1018,
                                               1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028,
                                               1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038};
constexpr int kVoiceLabels[kVoiceSetupLabelCount] = {1049, 1050, 1057, 1063, 1064, 1065, 1066, 1067,
                                                     1068, 1069, 1070, 1071, 1072, 1073, 1074};
constexpr int kAllVoicesOffBox = 1039;

}  // namespace

// The modal dialog for single voices. A checked box means that voice is off. On OK it updates the
// levels in memory and writes them to the registry itself.
INT_PTR VoiceSetupProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (Common(dialog, msg, wp, false)) return 1;
  TUserSettingsExtra& x = UserSettingsExtra();
  switch (msg) {
    case WM_INITDIALOG:
      CenterWindow(dialog, GetParent(dialog));
      for (int i = 0; i < kVoiceSetupCount; ++i) {
        // The names are the game's: a text cut to its table, never longer.
        char name[kVoiceSetupTextSize];
        SjisCopyCut(name, sizeof name, x.voiceSetupName[i]);
        // An empty name means the game has no such voice, so its box goes. OK then reads the
        // missing box as unchecked and stores level 1000.
        if (name[0] == '\0') {
          DestroyItem(dialog, kVoiceBoxes[i]);
          continue;
        }
        SetDlgItemTextA(dialog, kVoiceBoxes[i], name);
        // Only level 0 counts as off. The boxes know two states, so OK stores either 0 or 1000.
        Check(dialog, kVoiceBoxes[i], x.voiceLevel[i] == 0);
      }
      for (int i = 0; i < kVoiceSetupLabelCount; ++i) {
        char label[kVoiceSetupTextSize];
        SjisCopyCut(label, sizeof label, x.voiceSetupLabel[i]);
        // A label without text is neither set nor shown.
        if (label[0] == '\0') continue;
        SetDlgItemTextA(dialog, kVoiceLabels[i], label);
        if (HWND h = GetDlgItem(dialog, kVoiceLabels[i])) ShowWindow(h, SW_SHOW);
      }
      Check(dialog, kAllVoicesOffBox, UserSettings().talkFemale == 0);
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK: {
          UserSettings().talkFemale = Checked(dialog, kAllVoicesOffBox) ? 0 : 1;
          // OpenVoiceSetup writes the same switch again under "TalkFemale" after the dialog has
          // ended with 1.
          ProgramRegWriteInt("IsTalkFemale", UserSettings().talkFemale);
          for (int i = 0; i < kVoiceSetupCount; ++i) {
            x.voiceLevel[i] = Checked(dialog, kVoiceBoxes[i]) ? 0 : 1000;
            char value[32];
            snprintf(value, sizeof value, "VoiceSetupLvl%d", i);
            ProgramRegWriteInt(value, x.voiceLevel[i]);
          }
          EndDialog(dialog, 1);
          return 1;
        }
        case IDCANCEL:
          EndDialog(dialog, 2);
          return 1;
        case kReset:
          // Turns all voices on in the controls only; Cancel can still drop it, as nothing is
          // stored before OK.
          for (int id : kVoiceBoxes) Check(dialog, id, false);
          Check(dialog, kAllVoicesOffBox, false);
          return 1;
      }
      return 0;
  }
  return 0;
}

// --- game options for the scripts ----------------------------------------------------------

namespace {

// Each value with its controls in value order: a group of radio buttons, or
// one check box (0/1).
struct TExtraOption {
  // The registry value's name. The options live in the registry alone, with no copy in the
  // settings records.
  const char* value;
  std::vector<int> controls;
  bool box;
};
// A control's place in its list is the stored value, not its id: WindowColor 2 is control 1075,
// and 1089 is value 7. Inserting a control in the middle would change the meaning of values
// already stored.
const TExtraOption kExtraOptions[] = {
    {"WindowColor", {1054, 1055, 1075, 1076, 1077, 1078, 1079, 1089}, false},
    {"KokkaWait", {1081, 1082}, false},
    {"HOnseiMale", {1004}, true},
    {"HOnseiFemale", {1005}, true},
    {"HSceneNormal", {1083, 1084, 1085}, false},
    {"HSceneYuri", {1086, 1087, 1088}, false},
    {"SpkCont", {1090, 1091}, false},
};

}  // namespace

INT_PTR ExtraSetupProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (Common(dialog, msg, wp, false)) return 1;
  switch (msg) {
    case WM_INITDIALOG:
      CenterWindow(dialog, GetParent(dialog));
      for (const TExtraOption& o : kExtraOptions) {
        // A value never stored reads as 0, which checks the first button of a group or leaves a
        // box unchecked.
        const int v = ProgramRegReadInt(o.value, 0);
        if (o.box) {
          Check(dialog, o.controls[0], v != 0);
          continue;
        }
        // A value outside the group checks no button.
        for (size_t i = 0; i < o.controls.size(); ++i) Check(dialog, o.controls[i], v == static_cast<int>(i));
      }
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          for (const TExtraOption& o : kExtraOptions) {
            if (o.box) {
              ProgramRegWriteInt(o.value, Checked(dialog, o.controls[0]) ? 1 : 0);
              continue;
            }
            // Stays -1 unless a checked button is found.
            int v = -1;
            for (size_t i = 0; i < o.controls.size(); ++i)
              if (Checked(dialog, o.controls[i])) v = static_cast<int>(i);
            // With no button checked (a stored value outside the group) the
            // value is kept as it was.
            if (v >= 0) ProgramRegWriteInt(o.value, v);
          }
          EndDialog(dialog, 1);
          return 1;
        case IDCANCEL:
          EndDialog(dialog, 2);
          return 1;
      }
      return 0;
  }
  return 0;
}

// --- the all-in-one dialog -----------------------------------------------------------------

namespace {

// The pages in the order they are made and told of OK and Cancel.
enum TPage { kVolumePage, kScreenPage, kSpeedPage, kFontPage, kPageCount };
// Set when the all-in-one dialog opens and back to null when it ends. A page that could not be
// created is null too, so users of the array test for that.
HWND g_pages[kPageCount];
// Tab index 0 shows the speed page, 1 the sound page, 2 the screen page, 3
// the font page.
constexpr TPage kTabPage[kTabCount] = {kSpeedPage, kVolumePage, kScreenPage, kFontPage};
// In tab order, like kTabPage; the two must be changed together.
const char* const kTabTexts[kTabCount] = {"システム", "サウンド", "スクリーン", "フォント"};

// The screen page when the screen options give none: it only closes.
INT_PTR PlainPageProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) return 1;
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    DestroyWindow(dialog);
    return 1;
  }
  return 0;
}

int CurrentTab(HWND dialog) {
  // No selection (-1) or an unexpected index counts as tab 0, so the result can index kTabPage
  // without a further check.
  const int tab = static_cast<int>(SendDlgItemMessageA(dialog, kTab, TCM_GETCURSEL, 0, 0));
  return tab >= 0 && tab < kTabCount ? tab : 0;
}

void ShowTabPage(HWND dialog) {
  // The pages all exist from the start and are only shown or hidden, so what the player changed on
  // one survives a switch of tabs.
  const TPage shown = kTabPage[CurrentTab(dialog)];
  for (int p = 0; p < kPageCount; ++p)
    if (g_pages[p]) ShowWindow(g_pages[p], p == shown ? SW_SHOW : SW_HIDE);
}

void PlacePages(HWND dialog, int width, int height) {
  HWND tab = GetDlgItem(dialog, kTab);
  if (!tab) return;
  // Leaves 40 pixels free below the tab control: a dialog 400 high gets a tab control of 360.
  SetWindowPos(tab, nullptr, 0, 0, width, height - 40, SWP_NOZORDER);
  RECT area{};
  GetClientRect(tab, &area);
  // Shrinks the tab control's rectangle to the area under its tabs. The control sits at 0,0 of the
  // dialog, so the result also serves as the pages' position there.
  SendMessageA(tab, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&area));
  for (HWND page : g_pages)
    if (page) SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top, SWP_NOZORDER);
}

void EndConfigAll(HWND dialog, int command) {
  // Each page stores (or only drops) what it shows and destroys itself.
  for (HWND& page : g_pages) {
    // IDOK makes a page store its controls and IDCANCEL makes it undo its previews. Hidden pages
    // get the command too.
    if (page && IsWindow(page)) SendMessageA(page, WM_COMMAND, static_cast<WPARAM>(command), 0);
    // For a page whose procedure did not destroy itself on the command, as a hooked screen page
    // may not.
    if (page && IsWindow(page)) DestroyWindow(page);
    page = nullptr;
  }
  // Done for Cancel as well as OK, and before EndDialog, while the tab control can still be asked.
  ProgramRegWriteInt("CONFIG_LASTPAGE", CurrentTab(dialog));
  EndDialog(dialog, command == IDOK ? 1 : 2);
}

}  // namespace

// Holds the pages and sends them the commands. It has its own right-click and close cases in place
// of Common, because ending here must go through EndConfigAll.
INT_PTR ConfigAllProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      CenterWindow(dialog, GetParent(dialog));
      for (int i = 0; i < kTabCount; ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        // The structure wants a non-const pointer, but inserting a tab only reads the text.
        item.pszText = const_cast<char*>(kTabTexts[i]);
        SendDlgItemMessageA(dialog, kTab, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      }
      // Without a hook the plain procedure stands in, so the screen tab still has a page.
      DLGPROC screen = g_config_dialog_hooks.screen_page_proc ? g_config_dialog_hooks.screen_page_proc : &PlainPageProc;
      g_pages[kVolumePage] = CreateDialogParamA(nullptr, "SUB_VOLUMECONFIG", dialog, &SubVolumeConfigProc, 0);
      g_pages[kScreenPage] = CreateDialogParamA(nullptr, "SUB_SCREENOPTION", dialog, screen, 0);
      g_pages[kSpeedPage] = CreateDialogParamA(nullptr, "SUB_SPEEDCONFIG", dialog, &SubSpeedConfigProc, 0);
      g_pages[kFontPage] = CreateDialogParamA(nullptr, "SUB_SELFONT", dialog, &SubSelFontProc, 0);
      // A page stored in an older layout (or by hand) may not exist: the first.
      int last = RegTableInt("CONFIG_LASTPAGE");
      if (last < 0 || last >= kTabCount) last = 0;
      SendDlgItemMessageA(dialog, kTab, TCM_SETCURSEL, static_cast<WPARAM>(last), 0);
      // Selecting a tab by message sends no TCN_SELCHANGE, so the matching page has to be shown
      // here.
      ShowTabPage(dialog);
      RECT client{};
      GetClientRect(dialog, &client);
      // Lays out the pages for the first time; it comes after their creation, since PlacePages
      // skips pages that do not exist yet.
      SendMessageA(dialog, WM_SIZE, 0, MAKELPARAM(client.right - client.left, client.bottom - client.top));
      return 1;
    }
    case WM_SIZE:
      PlacePages(dialog, LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)));
      return 1;
    case WM_NOTIFY: {
      const NMHDR* h = reinterpret_cast<const NMHDR*>(lp);
      if (h && h->idFrom == static_cast<uintptr_t>(kTab) && h->code == TCN_SELCHANGE) ShowTabPage(dialog);
      return 1;
    }
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
        case IDCANCEL:
          EndConfigAll(dialog, LOWORD(wp));
          return 1;
        case kReset: {
          // Only the page in view is reset; the others keep what the player set on them.
          HWND page = g_pages[kTabPage[CurrentTab(dialog)]];
          if (page) SendMessageA(page, WM_COMMAND, kReset, 0);
          return 1;
        }
      }
      return 0;
    case WM_RBUTTONDOWN:
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      return 1;
    case WM_PARENTNOTIFY:
      if (LOWORD(wp) == WM_RBUTTONDOWN) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      return 1;
    case WM_CLOSE:
      EndConfigAll(dialog, IDCANCEL);
      return 1;
  }
  return 0;
}

// --- the openers ---------------------------------------------------------------------------

namespace {

INT_PTR Run(const char* name, DLGPROC proc) {
  // Called before the modal loop starts, for whichever dialog is opened.
  RunDialogHook();
  // Blocks until EndDialog and returns its code. The openers compare with 1, so a dialog that
  // could not be created counts as cancelled.
  return DialogBoxParamA(nullptr, name, GetMainWindow(), proc, 0);
}

void WriteSpeeds() {
  const TUserSettings& s = UserSettings();
  ProgramRegWriteInt("EffectSpeed", s.effectSpeed);
  ProgramRegWriteInt("MojiSpeed", s.mojiSpeed);
  ProgramRegWriteInt("AutoSpeed", s.autoSpeed);
}

void WriteVolumesAndSwitches() {
  // Reads the record in memory, so it must run after the dialog has stored its controls there.
  const TUserSettings& s = UserSettings();
  ProgramRegWriteInt("MusicVolume", s.musicVolume);
  ProgramRegWriteInt("VoiceVolume", s.voiceVolume);
  ProgramRegWriteInt("SoundVolume", s.soundVolume);
  ProgramRegWriteInt("TalkMale", s.talkMale);
  ProgramRegWriteInt("TalkFemale", s.talkFemale);
  ProgramRegWriteInt("PlayMusic", s.playMusic);
  ProgramRegWriteInt("PlaySound", s.playSound);
}

}  // namespace

// By the time Run returns 1 the pages have stored their values in memory. The speed, sound and
// voice values are written here; the page procedures wrote their other options themselves.
void OpenConfigAll() {
  if (Run("CONFIG_ALL", &ConfigAllProc) != 1) return;
  const TUserSettings& s = UserSettings();
  WriteVolumesAndSwitches();
  ProgramRegWriteInt("VoiceContinue", s.voiceContinue);
  ProgramRegWriteInt("VoicePanning", s.voicePanning);
  ProgramRegWriteInt("VoiceMusicdown", s.voiceMusicdown);
  ProgramRegWriteInt("VoiceMusicdownVol", UserSettingsExtra().voiceMusicdownVol);
  ApplySoundSwitches();
  WriteSpeeds();
}

void OpenSpeedConfig() {
  if (Run("SPEEDCONFIG", &SpeedConfigProc) == 1) WriteSpeeds();
}

void OpenVolumeConfig() {
  if (Run("VOLUMECONFIG", &VolumeConfigProc) != 1) return;
  WriteVolumesAndSwitches();
  ApplySoundSwitches();
}

void OpenSelectFont() {
  // Starts the shared preview font from the face in use. The dialog's result is not needed,
  // because SelFontProc has then already taken over the face or restored the preview font.
  BuildPreviewFont(UserSettingsExtra().currentFace);
  Run("SELFONT", &SelFontProc);
}

void OpenVoiceSetup() {
  if (Run("VOICE_SETUP", &VoiceSetupProc) != 1) return;
  ProgramRegWriteInt("TalkFemale", UserSettings().talkFemale);
  ApplySoundSwitches();
}

// The result is ignored: ExtraSetupProc writes to the registry itself on OK and changes nothing on
// Cancel.
void OpenExtraSetup() { Run("EXTRASETUP", &ExtraSetupProc); }
