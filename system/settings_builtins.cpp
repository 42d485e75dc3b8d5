/*
 * Scripts reach the user settings and the font and configuration dialogs through one constant
 * table, from which the dispatcher's rows are built at compile time. A row either names a handler
 * of its own or is served by the shared BiSetting, which finds the row again by the called key and
 * carries out its operation. Changes go to the live settings record, the settings store or both,
 * depending on that operation. Every handler pushes exactly one answer and returns 0, so the
 * return value is not what the script receives.
 */
#include "system/settings_builtins.h"

#include <array>
#include <vector>

#include "files/registry.h"
#include "files/user_settings.h"
#include "media/sound_slots.h"
#include "system/system_hooks.h"
#include "text/message.h"
#include "vm/value.h"

namespace {

TUserSettings& U() { return UserSettings(); }

// --- the built-ins with handlers of their own ------------------------------------

int BiFontRegister(TArgs& a) {
  // A 17th face is dropped: the list the font dialogs show holds sixteen.
  AddRegisteredFont(a.Str(1));
  PushInt(0);
  return 0;
}

int BiConfigOpen(TArgs&) {
  // The preview is built first so that the dialog opens with the current face to show. Each hook
  // is tested separately: with either one null the other still runs, and the answer stays 0.
  if (g_system_hooks.build_preview_font) g_system_hooks.build_preview_font(GetCurrentFontFace());
  if (g_system_hooks.open_config_all) g_system_hooks.open_config_all();
  PushInt(0);
  return 0;
}

int BiFontSelect(TArgs& a) {
  // The face passed in becomes the current one before the dialog opens, so
  // a cancelled choice answers it; only OK changes it again.
  SetCurrentFont(a.Str(1), a.Int(2));
  if (g_system_hooks.open_select_font) g_system_hooks.open_select_font();
  // Read after the hook returns, because OK in the dialog replaces the current face; an earlier
  // read would answer the old one.
  PushString(GetCurrentFontFace());
  return 0;
}

int BiFontGetFace(TArgs&) {
  PushString(GetCurrentFontFace());
  return 0;
}

int BiFontSetFace(TArgs& a) {
  SetCurrentFont(a.Str(1), a.Int(2));
  PushInt(0);
  return 0;
}

int BiFontAllowProportional(TArgs& a) {
  SetAllowedProportional(a.Str(1));
  PushInt(0);
  return 0;
}

int BiGetMojiSpeed(TArgs&) {
  // A speed the current message set for itself wins over the setting.
  const int inside = GetTextSpeed();
  // -1 means that the message has set no speed. A message speed of 0 is a real value and is
  // answered, even when the setting is, say, 5.
  PushInt(inside != -1 ? inside : U().mojiSpeed);
  return 0;
}

// An index outside the list is moved to its nearest end, so -3 reads level 0 and a too large index
// reads the last level. With the talkFemale switch off the answer is 0 for every index, whatever
// levels are kept.
int BiVoiceGetLevel(TArgs& a) {
  int index = a.Int(1);
  if (index < 0) index = 0;
  if (index > kVoiceSetupCount - 1) index = kVoiceSetupCount - 1;
  PushInt(U().talkFemale ? UserSettingsExtra().voiceLevel[index] : 0);
  return 0;
}

// Gathers all arguments of the call, which count from 1, into an array counted from 0. Only the
// pointers are kept, not copies of the texts, so the array is meant for use within the same call.
std::vector<const char*> StringArgs(TArgs& a) {
  std::vector<const char*> texts;
  for (int k = 1; k <= a.argc; ++k) texts.push_back(a.Str(k));
  return texts;
}

int BiVoiceSetupNames(TArgs& a) {
  const std::vector<const char*> names = StringArgs(a);
  // A call without arguments passes a count of 0, and data() may then be null.
  SetVoiceSetupNames(names.data(), static_cast<int>(names.size()));
  PushInt(0);
  return 0;
}

int BiVoiceSetupLabels(TArgs& a) {
  const std::vector<const char*> labels = StringArgs(a);
  SetVoiceSetupLabels(labels.data(), static_cast<int>(labels.size()));
  PushInt(0);
  return 0;
}

// --- the table ----------------------------------------------------------------------

constexpr TSettingOp kGet = TSettingOp::GetField;
constexpr TSettingOp kSet = TSettingOp::SetField;
constexpr TSettingOp kGetStored = TSettingOp::GetStored;
constexpr TSettingOp kSetStored = TSettingOp::SetStored;
constexpr TSettingOp kOwn = TSettingOp::Own;

// The stored name, field and apply stay null here, so such a row must never reach the field or
// store branches of BiSetting.
constexpr TSettingBuiltin Own(const char* name, uint32_t key, TBuiltinFn fn) {
  return {name, key, kOwn, nullptr, nullptr, nullptr, fn};
}
// The field is given as a function because the record's address is not known at compile time,
// while the table is constexpr; the address is asked for at each call. Rows that read or set a
// field must supply one, since BiSetting calls it without a null test.
constexpr TSettingBuiltin Field(const char* name, uint32_t key, TSettingOp op, const char* stored,
                                int* (*field)(), void (*apply)(int) = nullptr) {
  return {name, key, op, stored, field, apply, nullptr};
}
constexpr TSettingBuiltin Stored(const char* name, uint32_t key, TSettingOp op, const char* stored) {
  return {name, key, op, stored, nullptr, nullptr, nullptr};
}

// The speed, volume and switch getters answer the record; the font options
// and the confirmations are read from the store at each call. No setter
// checks a range: what a script gives is stored and applied as given.
constexpr TSettingBuiltin kSettings[] = {
    Own("font_register", 0x321717d1, BiFontRegister),
    Own("config_open", 0x4ea2d1fc, BiConfigOpen),
    Own("font_select", 0x95ff28f2, BiFontSelect),
    Own("font_get_face", 0xc5270429, BiFontGetFace),
    Own("font_set_face", 0x1ec3c6bb, BiFontSetFace),
    Own("font_allow_proportional", 0xcd111b0e, BiFontAllowProportional),
    Field("get_effect_speed", 0x111bd910, kGet, "EffectSpeed", [] { return &U().effectSpeed; }),
    Own("get_moji_speed", 0xe5c70196, BiGetMojiSpeed),
    Field("get_auto_speed", 0xee154520, kGet, "AutoSpeed", [] { return &U().autoSpeed; }),
    Field("set_effect_speed", 0x0c93fcb4, kSet, "EffectSpeed", [] { return &U().effectSpeed; }),
    Field("set_moji_speed", 0x6501cc30, kSet, "MojiSpeed", [] { return &U().mojiSpeed; }),
    Field("set_auto_speed", 0x6ed38886, kSet, "AutoSpeed", [] { return &U().autoSpeed; }),
    Field("set_music_volume", 0x0c7a0e97, kSet, "MusicVolume", [] { return &U().musicVolume; }, &ApplyMusicVolume),
    Field("set_sound_volume", 0x072e738c, kSet, "SoundVolume", [] { return &U().soundVolume; }, &ApplySoundVolume),
    Field("set_voice_volume", 0x6eaec2a0, kSet, "VoiceVolume", [] { return &U().voiceVolume; }, &ApplyVoiceVolume),
    Field("get_talk_male", 0x02026ac6, kGet, "TalkMale", [] { return &U().talkMale; }),
    Field("get_talk_female", 0x97bd691d, kGet, "TalkFemale", [] { return &U().talkFemale; }),
    Field("get_voice_continue", 0xe5dcef92, kGet, "VoiceContinue", [] { return &U().voiceContinue; }),
    Field("get_voice_panning", 0x13c305da, kGet, "VoicePanning", [] { return &U().voicePanning; }),
    Field("get_voice_musicdown", 0xc692be76, kGet, "VoiceMusicdown", [] { return &U().voiceMusicdown; }),
    Field("get_voice_musicdown_vol", 0xbfa74901, kGet, "VoiceMusicdownVol",
          [] { return &UserSettingsExtra().voiceMusicdownVol; }),
    Own("voice_get_level", 0x1f9f3d5a, BiVoiceGetLevel),
    Own("voice_setup_names", 0xb3ffdffa, BiVoiceSetupNames),
    Own("voice_setup_labels", 0x15d07df8, BiVoiceSetupLabels),
    Stored("get_font_anti", 0x3513ee87, kGetStored, "FontAnti"),
    Stored("get_font_bold", 0xf4f00701, kGetStored, "FontBold"),
    Stored("get_fuchidori", 0x22c23fa2, kGetStored, "Fuchidori"),
    Stored("get_font_shadow", 0x735c88f1, kGetStored, "FontShadow"),
    Stored("get_quickload_failsafe", 0x68ba0964, kGetStored, "QuickloadFailsafe"),
    Stored("get_quicksave_failsafe", 0xddd25909, kGetStored, "QuicksaveFailsafe"),
    Stored("set_quickload_failsafe", 0x6fcb7185, kSetStored, "QuickloadFailsafe"),
    Stored("set_quicksave_failsafe", 0xdaa321e8, kSetStored, "QuicksaveFailsafe"),
};
constexpr size_t kSettingCount = sizeof kSettings / sizeof kSettings[0];

// The first match wins, so two rows sharing a key would leave the second unreachable.
const TSettingBuiltin* RowOf(uint32_t key) {
  for (const TSettingBuiltin& row : kSettings) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// Every row that is not its own handler runs here, found by the key called.
int BiSetting(TArgs& a) {
  const TSettingBuiltin* row = RowOf(a.key);
  int result = 0;
  if (row) {
    switch (row->op) {
      case TSettingOp::GetField:
        result = *row->field();
        break;
      case TSettingOp::SetField: {
        const int value = a.Int(1);
        *row->field() = value;
        // The record is already changed when apply runs, and the store is written last. For
        // example, set_music_volume with 40 sets musicVolume to 40, calls ApplyMusicVolume(40),
        // writes "MusicVolume" and answers 0. Rows without an apply function, such as the speeds,
        // skip the middle step.
        if (row->apply) row->apply(value);
        ProgramRegWriteInt(row->stored, value);
        break;
      }
      case TSettingOp::GetStored:
        // Defaults as the settings table has them (the confirmations' come
        // from the start-up keys).
        result = RegTableInt(row->stored);
        break;
      case TSettingOp::SetStored:
        // No record field changes here; the matching getter reads the store under the same name.
        ProgramRegWriteInt(row->stored, a.Int(1));
        break;
      // MakeRows sends these rows straight to their own handlers; the case keeps the switch
      // complete.
      case TSettingOp::Own:
        break;
    }
  }
  // Setters, and a key without a row, leave the result at 0, so one value is pushed on every path.
  PushInt(result);
  return 0;
}

// Keeps the order of the settings table and picks each row's handler from its operation, so a new
// setting needs only one new row there.
constexpr std::array<TBuiltinDef, kSettingCount> MakeRows() {
  std::array<TBuiltinDef, kSettingCount> rows{};
  for (size_t i = 0; i < kSettingCount; ++i) {
    const TSettingBuiltin& s = kSettings[i];
    rows[i] = {s.name, s.key, TBuiltinKind::Standard, s.op == TSettingOp::Own ? s.own : &BiSetting};
  }
  return rows;
}
constexpr std::array<TBuiltinDef, kSettingCount> kSettingRows = MakeRows();

}  // namespace

// Hands out the constant table itself, not a copy; count must not be null.
const TSettingBuiltin* SettingBuiltins(size_t* count) {
  *count = kSettingCount;
  return kSettings;
}

// A const object at namespace scope is private to its source file by default; extern makes this
// one visible to the rest of the program.
extern const TBuiltinTable kSettingsBuiltins = {"settings", kSettingRows.data(), kSettingRows.size()};
