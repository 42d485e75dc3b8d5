// The user's settings of one game: speeds, volumes, sound and voice
// switches, voice levels and fonts, loaded once at start from the settings
// store and changed by the configuration dialogs and the settings built-ins.
// One record, window thread only; the sound, text and dialog code read it
// through the getters below.
#pragma once
#include <cstdint>

#include "platform/font.h"

constexpr int kVoiceSetupCount = 30;
constexpr int kVoiceSetupLabelCount = 15;
constexpr int kRegisteredFontMax = 16;
constexpr int kFontFaceSize = 32;      // a face name with its terminator
constexpr int kVoiceSetupTextSize = 128;

struct TUserSettings {
  int voiceContinue = 0;   // VoiceContinue: the voice goes on at the next text
  int voicePanning = 0;    // VoicePanning: voices panned by character position
  int voiceMusicdown = 0;  // VoiceMusicdown: music lowered while a voice plays
  int registeredFonts = 0; // 0..16
  int effectSpeed = 0;     // EffectSpeed
  int mojiSpeed = 0;       // MojiSpeed: text speed
  int autoSpeed = 0;       // AutoSpeed
  int musicVolume = 0;     // MusicVolume 0..1000
  int voiceVolume = 0;     // VoiceVolume 0..1000
  int soundVolume = 0;     // SoundVolume 0..1000
  int talkMale = 0;        // TalkMale
  int talkFemale = 0;      // TalkFemale (also the switch of all voices in the voice set-up)
  int playMusic = 0;       // PlayMusic
  int playSound = 0;       // PlaySound
};

// The record and what the configuration keeps beside it.
struct TUserSettingsExtra {
  int voiceMusicdownVol = 500;                       // VoiceMusicdownVol 0..1000
  int voiceLevel[kVoiceSetupCount] = {};             // "VoiceSetupLvl%d", 0 off or 1000 on
  char voiceSetupName[kVoiceSetupCount][kVoiceSetupTextSize] = {};
  char voiceSetupLabel[kVoiceSetupLabelCount][kVoiceSetupTextSize] = {};
  char registeredFont[kRegisteredFontMax][kFontFaceSize] = {};
  char currentFace[kFontFaceSize] = {};              // the face the text code uses; empty at start
  int fontVertical = 0;                              // the current face is vertical
  char allowedProportional[kFontFaceSize] = {};      // font_allow_proportional
};

TUserSettings& UserSettings();
TUserSettingsExtra& UserSettingsExtra();

// Reads every field with its default (the start-up keys), VoiceMusicdownVol
// and the 30 voice levels. The fast-mode flag, which belongs to run control,
// is read by start-up itself.
void LoadUserSettings();

// Music volume when music is on, else 0. The volume getters answer within
// 0..1000 whatever the settings store held; the record keeps what was read.
int GetMusicVolumeIfOn();
int GetVoiceVolume();
int GetSoundVolume();
// The switch when the voice volume is not 0, else 0.
int IsMaleVoiceOn();
int IsFemaleVoiceOn();
// The sound switch when the sound volume is not 0, else 0.
int IsSoundOn();
int GetFontVertical();
int GetFontBold();    // FontBold, default 0
int GetFuchidori();   // Fuchidori, default 1
int GetFontShadow();  // FontShadow, default 1
int GetQuickloadFailsafe();
int GetQuicksaveFailsafe();
// Each writes the setting at once.
void SetQuickloadFailsafe(int value);
void SetQuicksaveFailsafe(int value);

// The font lists. Faces keep at most 31 bytes, cut at a character boundary;
// the registered fonts are 16 at most, and a face past them is dropped
// (answers 0; 1 when it was added).
int AddRegisteredFont(const char* face);
// The current face and its vertical flag, as the text code and the font
// dialogs use them (the dialogs' OK sets the face alone).
void SetCurrentFace(const char* face);
void SetCurrentFont(const char* face, int vertical);
const char* GetCurrentFontFace();
// The one proportional face the font dialogs may list ("" none).
void SetAllowedProportional(const char* face);
// The captions of the voice set-up: all 30 names (15 labels) emptied, then
// the first `count` given (127 bytes each at most, cut at a character
// boundary); texts past the list are dropped.
void SetVoiceSetupNames(const char* const* names, int count);
void SetVoiceSetupLabels(const char* const* labels, int count);

// Whether the face is one of the registered fonts: exactly (text selection)
// or without case (the font dialogs).
int IsRegisteredFont(const char* face);
int IsRegisteredFontNoCase(const char* face);

// A face into a 32-byte face buffer, cut as the font lists cut it.
void CopyFaceName(char* out, const char* face);

// The font description the font dialogs preview with: weight 400, Shift-JIS,
// no italic, underline or strike-out; 24 x 12 with a fixed pitch for
// horizontal text, -24 x 0 with a variable pitch when the current face is
// vertical; the face as given (cut to the table's size).
LOGFONTA& PreviewFont();
void BuildPreviewFont(const char* face);
