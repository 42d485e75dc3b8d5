/*
 * Turns script names into running streams and keeps, in the single g_slots, what each slot holds.
 * A start looks the name up in the packs, asks the stream layer for an id at the pending volume
 * scaled by the user's setting, then makes the pending volume the current one and resets it to
 * 1000. Callers therefore set a pending volume or pan before the start. StartMusic and StartVoice
 * stop the old stream themselves; StartSoundSlot leaves that to its caller. Saving, restoring and
 * settings changes work from the same stored names and unscaled volumes.
 */
#include "media/sound_slots.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "files/pack.h"
#include "files/registry.h"
#include "files/sjis.h"
#include "files/user_settings.h"
#include "media/sound_builtin_support.h"
#include "media/sound_channels.h"
#include "media/stream.h"
#include "vm/run_control.h"
#include "vm/script_error.h"

namespace {

TSoundSlots g_slots;

// The stand-in for the text engine's command runner: only the voice
// command, as a message with no male or suppress flag runs it.
void RunVoiceCommandOnly(const char* text, int) {
  if (text[0] != 'v' || text[1] == '\0') return;
  // The cast matters: isdigit is undefined for negative values, which Shift-JIS bytes are where
  // char is signed. "v1abc" gives loop 1 and the name "abc".
  int loop = std::isdigit(static_cast<unsigned char>(text[1])) ? text[1] - '0' : 0;
  StartVoice(text + 2, loop, 0, 0, 0);
}
TTextCommandRunner g_text_command = RunVoiceCommandOnly;

// Clearing the first byte is enough, because the names are read as C strings.
void EmptyNames(TSoundSlot& s) {
  s.name[0] = '\0';
  s.loop_name[0] = '\0';
}

// Resolves the first name and a nonempty loop name; a miss is reported
// with `format` (the missing name as given) and answers false.
bool ResolvePair(const char* format, const char* name, const char* loop_name, char* out, char* loop_out) {
  if (!ResolveSoundFile(out, name)) {
    ReportMissingSound(format, name);
    return false;
  }
  // An empty loop name is no miss: it means a single file, and the output is then empty as well.
  loop_out[0] = '\0';
  if (loop_name[0] != '\0' && !ResolveSoundFile(loop_out, loop_name)) {
    ReportMissingSound(format, loop_name);
    return false;
  }
  return true;
}

// Indexed by slot number minus 1. Each needs exactly one %s, which takes the missing name.
const char* const kSoundFormats[kSoundSlotCount] = {
    "sound : ファイル[%s]が存在しません",
    "sound2 : ファイル[%s]が存在しません",
    "sound3 : ファイル[%s]が存在しません",
    "sound4 : ファイル[%s]が存在しません",
};

// Little-endian fields of the save block.
void PutInt(uint8_t* at, int32_t v) {
  // Shifting the unsigned copy gives the same bytes for negative values everywhere. 1000 (0x3E8)
  // is stored as E8 03 00 00.
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}
int32_t GetInt(const uint8_t* at) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | at[i];
  return static_cast<int32_t>(u);
}
// A name cut to its field, zero to the field's end.
void PutName(uint8_t* at, int size, const char* name) {
  std::memset(at, 0, static_cast<size_t>(size));
  sound_builtins::CopyCut(reinterpret_cast<char*>(at), static_cast<size_t>(size), name);
}
// A name read within its field, whatever the field holds.
void GetName(char* out, const uint8_t* at, int size) {
  // Stops at size - 1, so a 256-byte field without any NUL gives 255 bytes and still fits the
  // 260-byte output with its terminator.
  size_t n = strnlen(reinterpret_cast<const char*>(at), static_cast<size_t>(size - 1));
  std::memcpy(out, at, n);
  out[n] = '\0';
}
int32_t ClampVolume(int32_t v) { return std::clamp<int32_t>(v, 0, 1000); }

// A sound slot's loop value that repeats forever: nonzero without the
// counted bit.
bool LoopsForever(int32_t loop) { return loop != 0 && (loop & 0x40000000) == 0; }

}  // namespace

TSoundSlots& SoundSlots() { return g_slots; }

// The product is formed in 64 bits, since a script may pass a large volume: 1000 x 3000000 no
// longer fits 32 bits. The division drops the fraction, so setting 333 and volume 500 give 166.
int32_t ScaledVolume(int setting, int32_t v) { return static_cast<int32_t>(static_cast<int64_t>(setting) * v / 1000); }

void SetTextCommandRunner(TTextCommandRunner runner) { g_text_command = runner ? runner : RunVoiceCommandOnly; }

void RunSoundTextCommand(const char* text) { g_text_command(text, 1); }

// The extension given is ignored: "title.ogg" plays title.wav when the packs hold both.
int ResolveSoundFile(char* out, const char* name) {
  const char* part;
  const char* dot;
  SplitFileName(name, &part, &dot);
  // The stem keeps room for the extension, so the name stays within 259
  // bytes.
  char stem[kSlotNameSize];
  size_t length = std::min<size_t>(dot ? static_cast<size_t>(dot - part) : std::strlen(part), kSlotNameSize - 1);
  std::memcpy(stem, part, length);
  stem[length] = '\0';
  // 260 - 5 leaves four bytes for the extension and one for the NUL.
  const size_t n = SjisCutLength(stem, kSlotNameSize - 5);
  for (const char* ext : {".wav", ".ogg"}) {
    std::memcpy(out, stem, n);
    std::strcpy(out + n, ext);
    if (PackFileExists(out)) return 1;
  }
  out[0] = '\0';
  return 0;
}

void ReportMissingSound(const char* format, const char* name) {
  if (GetReprotNoVoice()) ScriptError(format, name);
  if (GetLogNoVoice()) {
    char text[1024];
    std::snprintf(text, sizeof text, format, name);
    DebugLogWrite(text);
  }
}

void StartMusic(const char* name, const char* loop_name, int32_t loop) {
  TSoundSlot& m = g_slots.music;
  // An empty name is a request for silence, not a missing file. RestoreSoundState relies on this
  // when the save holds no music.
  if (name[0] == '\0') {
    StopStream(m.id);
    m.id = 0;
    EmptyNames(m);
    m.pending_volume = 1000;
    return;
  }
  // Resolved into local buffers first, so a missing file leaves the playing music, its names and
  // the pending volume as they were.
  char file[kSlotNameSize], loop_file[kSlotNameSize];
  if (!ResolvePair("music : ファイル[%s]が存在しません", name, loop_name, file, loop_file)) return;
  // The same music goes on untouched, whatever case, folder or extension
  // the script gave this time.
  if (GetStreamStatus(m.id) != 0 && SjisStrICmp(file, m.name) == 0 && SjisStrICmp(loop_file, m.loop_name) == 0) return;
  std::strcpy(m.name, file);
  std::strcpy(m.loop_name, loop_file);
  m.loop = loop;
  StopStream(m.id);
  m.id = 0;
  // While everything is skipped the names are stored but no stream starts. The id of 0 beside a
  // name is what ApplySoundSwitches looks for to start the music later.
  if (!IsSkipEverything()) m.id = PlayStreamPair(m.name, m.loop_name, ScaledVolume(GetMusicVolumeIfOn(), m.pending_volume), loop);
  // Kept unscaled: a start at 500 with setting 800 plays at 400, and a later setting of 600 gives
  // 300.
  m.volume = m.pending_volume;
  m.pending_volume = 1000;
}

// The slot takes the new names at once, although the old files still sound, so a save made in
// between stores the new music. Volume and stream id stay. With no stream the queue call does
// nothing and only the names change.
void ReplaceMusic(const char* name, const char* loop_name, int32_t loop) {
  TSoundSlot& m = g_slots.music;
  char file[kSlotNameSize], loop_file[kSlotNameSize];
  if (!ResolvePair("music_replace : ファイル[%s]が存在しません", name, loop_name, file, loop_file)) return;
  std::strcpy(m.name, file);
  std::strcpy(m.loop_name, loop_file);
  m.loop = loop;
  if (!IsSkipEverything()) QueueStreamFiles(m.id, m.name, m.loop_name, loop);
}

void StartSoundSlot(int n, const char* name, const char* loop_name, int32_t loop) {
  if (n < 1 || n > kSoundSlotCount) return;
  TSoundSlot& s = g_slots.sound[n - 1];
  s.loop = loop;
  // The names are cleared before the lookup, so a miss leaves the slot nameless. The arguments
  // must not point into the slot's own name buffers, or they would be empty by the time they are
  // read.
  EmptyNames(s);
  char file[kSlotNameSize], loop_file[kSlotNameSize];
  if (!ResolvePair(kSoundFormats[n - 1], name, loop_name, file, loop_file)) return;
  std::strcpy(s.name, file);
  std::strcpy(s.loop_name, loop_file);
  // With sound effects off the names and volume are still recorded, and the pending values are
  // used up as in a real start.
  if (IsSoundOn()) {
    if (!IsSkipEverything()) s.id = PlayStreamPair(s.name, s.loop_name, ScaledVolume(GetSoundVolume(), s.pending_volume), loop);
    if (s.pending_pan != 0) SetStreamPan(s.id, s.pending_pan);
  }
  s.volume = s.pending_volume;
  s.pending_volume = 1000;
  s.pending_pan = 0;
}

void StartSound(const char* name, const char* loop_name, int32_t loop) { StartSoundSlot(1, name, loop_name, loop); }
void StartSound2(const char* name, const char* loop_name, int32_t loop) { StartSoundSlot(2, name, loop_name, loop); }
void StartSound3(const char* name, const char* loop_name, int32_t loop) { StartSoundSlot(3, name, loop_name, loop); }
void StartSound4(const char* name, const char* loop_name, int32_t loop) { StartSoundSlot(4, name, loop_name, loop); }

void StartVoice(const char* name, int32_t loop, int ungated, int male, int suppressed) {
  TSoundSlot& v = g_slots.voice;
  const int gender = male ? IsMaleVoiceOn() : IsFemaleVoiceOn();
  // Suppression wins over everything. Otherwise an ungated voice passes, and a gated one needs
  // both its switch and a voice volume other than 0.
  const bool allowed = !suppressed && (ungated || (gender && GetVoiceVolume() != 0));
  // Has to come before the stop, so that the playing voice and the pending volume and pan survive.
  if (SjisStrICmp(name, "##nw##") == 0) return;
  StopStream(v.id);
  v.id = 0;
  char file[kSlotNameSize];
  // The lookup comes before the test of `allowed`, so a missing file is reported even when the
  // voice would not have been played.
  if (!ResolveSoundFile(file, name)) {
    ReportMissingSound("voice : ファイル[%s]が存在しません", name);
  } else if (allowed && !(loop == 0 && IsSkipping())) {
    // Both SetNext calls have to precede PlayStream, because creating a stream takes these values
    // and clears them.
    if (GetFastVoicePlay()) SetNextStreamFast();
    if (v.pending_pan != 0) SetNextStreamPan(v.pending_pan);
    v.id = PlayStream(file, ScaledVolume(GetVoiceVolume(), v.pending_volume), loop);
    if (v.pending_pan != 0) SetStreamPan(v.id, v.pending_pan);
  }
  // Used up even when nothing was played, so a voice held back by a switch or by skipping does not
  // pass its volume and pan on to the next one.
  v.pending_pan = 0;
  v.volume = v.pending_volume;
  v.pending_volume = 1000;
}

void ResetSound() {
  if (g_slots.keep_once) {
    // A flag, not a count: calling KeepSoundOnce twice still spares only one reset.
    g_slots.keep_once = 0;
    return;
  }
  // Returns only when the stream list is empty. That includes streams the slots have already let
  // go, such as those fading out.
  InitDDS();
  TSoundSlot* all[] = {&g_slots.music, &g_slots.sound[0], &g_slots.sound[1], &g_slots.sound[2], &g_slots.sound[3],
                       &g_slots.voice};
  for (TSoundSlot* s : all) {
    // Current volumes and loop values stay.
    s->id = 0;
    s->pending_volume = 1000;
    s->pending_pan = 0;
    EmptyNames(*s);
  }
  g_slots.push_name[0] = '\0';
  g_slots.push_loop_name[0] = '\0';
  g_slots.push_loop = 0;
  ResetSoundChannels();
}

void KeepSoundOnce() { g_slots.keep_once = 1; }

void StoreSoundState(uint8_t* header) {
  using B = TSoundSaveBlock;
  // Every byte of the block is written, the unused ones as zero, so the
  // same state always saves the same bytes.
  std::memset(header + B::kStart, 0, B::kEnd - B::kStart);
  const TSoundSlot& m = g_slots.music;
  const bool music = m.name[0] != '\0';
  PutName(header + B::kMusicName, B::kMusicNameSize, music ? m.name : "");
  PutName(header + B::kMusicLoopName, B::kMusicNameSize, music ? m.loop_name : "");
  for (int n = 0; n < kSoundSlotCount; ++n) {
    const TSoundSlot& s = g_slots.sound[n];
    // A loop value of 1 is kept, while 0 or one with the 0x40000000 bit is not. One-shot and
    // counted sounds are thus not heard again after a load.
    const bool kept = LoopsForever(s.loop) && GetStreamStatus(s.id) != 0;
    // Slot 2 (n = 1) has its name at 1068 + 256 = 1324 and its loop name at 1452.
    uint8_t* at = header + B::kSoundName + 256 * n;
    PutName(at, B::kSoundNameSize, kept ? s.name : "");
    PutName(at + B::kSoundNameSize, B::kSoundNameSize, kept ? s.loop_name : "");
    PutInt(header + B::kSoundVolume + 4 * n, s.volume);
  }
  PutInt(header + B::kMusicVolume, m.volume);
  PutInt(header + B::kMusicLoop, m.loop);
  PutInt(header + B::kVoiceVolume, g_slots.voice.volume);
}

void RestoreSoundState(const uint8_t* header) {
  using B = TSoundSaveBlock;
  char name[kSlotNameSize], loop_name[kSlotNameSize];
  GetName(name, header + B::kMusicName, B::kMusicNameSize);
  GetName(loop_name, header + B::kMusicLoopName, B::kMusicNameSize);
  // Set before the start, which plays at the pending volume and then makes it the current one. A
  // stored 5000 becomes 1000.
  g_slots.music.pending_volume = ClampVolume(GetInt(header + B::kMusicVolume));
  StartMusic(name, loop_name, GetInt(header + B::kMusicLoop));
  for (int n = 0; n < kSoundSlotCount; ++n) {
    const uint8_t* at = header + B::kSoundName + 256 * n;
    GetName(name, at, B::kSoundNameSize);
    if (name[0] == '\0') continue;
    GetName(loop_name, at + B::kSoundNameSize, B::kSoundNameSize);
    g_slots.sound[n].pending_volume = ClampVolume(GetInt(header + B::kSoundVolume + 4 * n));
    // Only forever-looping sounds were saved, so 1 stands for any such loop value. StartSoundSlot
    // stops nothing, so the slots must have been emptied by the reset before.
    StartSoundSlot(n + 1, name, loop_name, 1);
  }
}

namespace {
// A setting from a dialog or a script may lie outside 0..1000; the stream
// never gets more than the full volume, nor less than silence.
int ClampSetting(int setting) { return setting < 0 ? 0 : setting > 1000 ? 1000 : setting; }
}  // namespace

void ApplyMusicVolume(int setting) {
  // SetStreamVolume also ends a running fade, so the stream jumps to the slot's volume under the
  // new setting.
  SetStreamVolume(g_slots.music.id, ScaledVolume(ClampSetting(setting), g_slots.music.volume));
}

void ApplySoundVolume(int setting) {
  for (TSoundSlot& s : g_slots.sound) SetStreamVolume(s.id, ScaledVolume(ClampSetting(setting), s.volume));
}

void ApplyVoiceVolume(int setting) {
  SetStreamVolume(g_slots.voice.id, ScaledVolume(ClampSetting(setting), g_slots.voice.volume));
}

void ApplySoundSwitches() {
  TSoundSlot& m = g_slots.music;
  if (m.id == 0 && m.name[0] != '\0') {
    // Uses the current volume, not the pending one: this brings back music the slot already holds
    // rather than making a new start.
    const int32_t volume = ScaledVolume(GetMusicVolumeIfOn(), m.volume);
    m.id = m.loop_name[0] != '\0' ? PlayStreamPair(m.name, m.loop_name, volume, m.loop) : PlayStream(m.name, volume, m.loop);
  }
  if (!IsSoundOn()) {
    // The names stay, but switching the effects on again does not restart them here.
    for (TSoundSlot& s : g_slots.sound) {
      StopStream(s.id);
      s.id = 0;
    }
  }
}

int MusicStatus() { return GetStreamStatus(g_slots.music.id); }
int SoundSlotStatus(int n) { return n >= 1 && n <= kSoundSlotCount ? GetStreamStatus(g_slots.sound[n - 1].id) : 0; }
int VoiceStatus() { return GetStreamStatus(g_slots.voice.id); }
