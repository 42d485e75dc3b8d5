/*
 * Holds one game's settings in file-level records shared by the loader, the setters and the
 * getters. LoadUserSettings fills the speeds, volumes and switches, and until it has run their
 * getters answer from the zero defaults. The font style and failsafe getters bypass the records
 * and ask the settings store on each call. Faces and captions go into fixed-size buffers, cut on a
 * character boundary.
 */
#include "files/user_settings.h"

#include <cstdio>
#include <cstring>

#include "files/env.h"
#include "files/registry.h"
#include "files/sjis.h"

namespace {
TUserSettings g_settings;
TUserSettingsExtra g_extra;
LOGFONTA g_preview_font{};

// Applied on reading only: a stored 1200 is answered as 1000 and -5 as 0, while the record keeps
// the raw number.
int ClampVolume(int v) { return v < 0 ? 0 : v > 1000 ? 1000 : v; }
}  // namespace

TUserSettings& UserSettings() { return g_settings; }
TUserSettingsExtra& UserSettingsExtra() { return g_extra; }

// Leaves registeredFonts, the faces and the captions alone, so a second load does not drop fonts
// already added.
void LoadUserSettings() {
  TUserSettings& s = g_settings;
  s.voiceContinue = RegTableInt("VoiceContinue");
  s.voicePanning = RegTableInt("VoicePanning");
  s.voiceMusicdown = RegTableInt("VoiceMusicdown");
  s.effectSpeed = RegTableInt("EffectSpeed");
  s.mojiSpeed = RegTableInt("MojiSpeed");
  s.autoSpeed = RegTableInt("AutoSpeed");
  s.musicVolume = RegTableInt("MusicVolume");
  s.voiceVolume = RegTableInt("VoiceVolume");
  s.soundVolume = RegTableInt("SoundVolume");
  s.talkMale = RegTableInt("TalkMale");
  s.talkFemale = RegTableInt("TalkFemale");
  s.playMusic = RegTableInt("PlayMusic");
  s.playSound = RegTableInt("PlaySound");
  g_extra.voiceMusicdownVol = RegTableInt("VoiceMusicdownVol");
  for (int i = 0; i < kVoiceSetupCount; ++i) {
    char name[32];
    // The names run from VoiceSetupLvl0 to VoiceSetupLvl29, at most 15 characters, well within the
    // buffer.
    snprintf(name, sizeof name, "VoiceSetupLvl%d", i);
    g_extra.voiceLevel[i] = ProgramRegReadInt(name, 1000);
  }
}

int GetMusicVolumeIfOn() { return g_settings.playMusic ? ClampVolume(g_settings.musicVolume) : 0; }
int GetVoiceVolume() { return ClampVolume(g_settings.voiceVolume); }
int GetSoundVolume() { return ClampVolume(g_settings.soundVolume); }
int IsMaleVoiceOn() { return g_settings.voiceVolume != 0 ? g_settings.talkMale : 0; }
int IsFemaleVoiceOn() { return g_settings.voiceVolume != 0 ? g_settings.talkFemale : 0; }
int IsSoundOn() { return g_settings.soundVolume != 0 ? g_settings.playSound : 0; }
int GetFontVertical() { return g_extra.fontVertical; }
int GetFontBold() { return RegTableInt("FontBold"); }
int GetFuchidori() { return RegTableInt("Fuchidori"); }
int GetFontShadow() { return RegTableInt("FontShadow"); }
int GetQuickloadFailsafe() { return RegTableInt("QuickloadFailsafe"); }
int GetQuicksaveFailsafe() { return RegTableInt("QuicksaveFailsafe"); }
void SetQuickloadFailsafe(int value) { ProgramRegWriteInt("QuickloadFailsafe", value); }
void SetQuicksaveFailsafe(int value) { ProgramRegWriteInt("QuicksaveFailsafe", value); }

int IsRegisteredFont(const char* face) {
  if (!face) return 0;
  // UserSettings() hands out the count for writing, so the loop is also bounded by the list size.
  for (int i = 0; i < g_settings.registeredFonts && i < kRegisteredFontMax; ++i) {
    if (strcmp(g_extra.registeredFont[i], face) == 0) return 1;
  }
  return 0;
}

int IsRegisteredFontNoCase(const char* face) {
  if (!face) return 0;
  for (int i = 0; i < g_settings.registeredFonts && i < kRegisteredFontMax; ++i) {
    if (SjisStrICmp(g_extra.registeredFont[i], face) == 0) return 1;
  }
  return 0;
}

int AddRegisteredFont(const char* face) {
  // The count never passes the list, so every reader's bound is the count.
  if (g_settings.registeredFonts < 0) g_settings.registeredFonts = 0;
  if (g_settings.registeredFonts >= kRegisteredFontMax) return 0;
  // The old count is the free slot: the sixteenth face goes into slot 15 and the count becomes 16,
  // after which further faces are refused. Duplicates are not looked for, so a face added twice
  // takes two slots.
  CopyFaceName(g_extra.registeredFont[g_settings.registeredFonts], face);
  ++g_settings.registeredFonts;
  return 1;
}

void SetCurrentFace(const char* face) { CopyFaceName(g_extra.currentFace, face); }

void SetCurrentFont(const char* face, int vertical) {
  SetCurrentFace(face);
  g_extra.fontVertical = vertical;
}

// Points into the shared record, so the text behind it changes with the next SetCurrentFace.
const char* GetCurrentFontFace() { return g_extra.currentFace; }

void SetAllowedProportional(const char* face) {
  CopyFaceName(g_extra.allowedProportional, face);
}

namespace {
// N comes from the array passed, so the same code bounds both the 30 names and the 15 labels.
template <int N>
void FillTexts(char (&list)[N][kVoiceSetupTextSize], const char* const* texts, int count) {
  // Emptying the whole list first keeps old captions from showing: three texts set after ten leave
  // entries 3 to 9 blank.
  for (int i = 0; i < N; ++i) list[i][0] = '\0';
  for (int i = 0; i < count && i < N; ++i) SjisCopyCut(list[i], kVoiceSetupTextSize, texts[i]);
}
}  // namespace

void SetVoiceSetupNames(const char* const* names, int count) {
  FillTexts(g_extra.voiceSetupName, names, count);
}

void SetVoiceSetupLabels(const char* const* labels, int count) {
  FillTexts(g_extra.voiceSetupLabel, labels, count);
}

// Sixteen two-byte characters take 32 bytes; with one byte kept for the terminator, fifteen of
// them (30 bytes) remain.
void CopyFaceName(char* out, const char* face) { SjisCopyCut(out, kFontFaceSize, face ? face : ""); }

LOGFONTA& PreviewFont() { return g_preview_font; }

void BuildPreviewFont(const char* face) {
  LOGFONTA& lf = g_preview_font;
  // PreviewFont() gives callers a writable reference, so every field is reset before the new
  // values go in.
  lf = LOGFONTA{};
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  // The current vertical flag decides the shape, so SetCurrentFont must come before this call for
  // a change of direction to show.
  if (g_extra.fontVertical == 0) {
    lf.lfHeight = 24;
    lf.lfWidth = 12;
    lf.lfPitchAndFamily = FIXED_PITCH;
  } else {
    lf.lfHeight = -24;
    lf.lfWidth = 0;
    lf.lfPitchAndFamily = VARIABLE_PITCH;
  }
  CopyFaceName(lf.lfFaceName, face);
}
