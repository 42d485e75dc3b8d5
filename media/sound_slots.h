// The music slot, the four sound-effect slots and the voice slot: each
// remembers what it plays (resolved names, loop value, volumes, pan), starts
// and steers one stream by id, scales its volume by the user's sound
// settings, reports missing files to the author, hands the music and the
// forever-looping effects to the save header, and is cleared by the engine
// reset. Window thread only; streams are reached through media/stream.h.
#pragma once
#include <cstdint>

constexpr int kSoundSlotCount = 4;     // sound slots 1 to 4
constexpr int kSlotNameSize = 260;     // 259 bytes and the NUL

struct TSoundSlot {
  int32_t id = 0;  // the stream, 0 when the slot holds none
  // The resolved bare name ("title.ogg"); for the voice slot the name as the
  // last voice call gave it.
  char name[kSlotNameSize] = {};
  char loop_name[kSlotNameSize] = {};  // music and sound slots; empty when none
  int32_t loop = 0;                    // music and sound slots
  int32_t pending_volume = 1000;       // of the next start; back to 1000 after it
  int32_t volume = 0;                  // the slot volume of what plays now
  int32_t pending_pan = 0;             // sound slots and voice; 0 = none
};

struct TSoundSlots {
  TSoundSlot music;
  TSoundSlot sound[kSoundSlotCount];
  TSoundSlot voice;
  // music_push's copy: one level.
  char push_name[kSlotNameSize] = {};
  char push_loop_name[kSlotNameSize] = {};
  int32_t push_loop = 0;
  int32_t keep_once = 0;  // the next ResetSound does nothing
};
TSoundSlots& SoundSlots();

// The audio part of the save header, by offsets from the header's start.
// Names are NUL-terminated and zero-filled to the end of their field; int32
// values are little-endian.
struct TSoundSaveBlock {
  static constexpr int kStart = 556;  // the block is [kStart, kEnd) of the header
  static constexpr int kEnd = 2332;
  static constexpr int kMusicName = 556, kMusicLoopName = 812, kMusicNameSize = 256;
  // Sound slot n (1..4): its name at kSoundName + 256 (n - 1), its loop
  // name 128 bytes further.
  static constexpr int kSoundName = 1068, kSoundNameSize = 128;
  static constexpr int kMusicVolume = 2092, kMusicLoop = 2100, kVoiceVolume = 2124;
  static constexpr int kSoundVolume = 2228;  // slot n at + 4 (n - 1)
};

// The stream volume of a slot or channel volume v: setting x v / 1000 (the
// setting is the user's music, sound or voice volume).
int32_t ScaledVolume(int setting, int32_t v);

// The bare name that plays: the name's file part without folder and
// extension, as ".wav" when the packs hold that, else as ".ogg". 1 found,
// else 0 and `out` (260 bytes) empty.
int ResolveSoundFile(char* out, const char* name);
// The development report of a missing sound file: a script error with
// ReprotNoVoice, a debug-log line with LogNoVoice.
void ReportMissingSound(const char* format, const char* name);

void StartMusic(const char* name, const char* loop_name, int32_t loop);
// The names follow the playing music at its next end, without a gap.
void ReplaceMusic(const char* name, const char* loop_name, int32_t loop);
void StartSound(const char* name, const char* loop_name, int32_t loop);
void StartSound2(const char* name, const char* loop_name, int32_t loop);
void StartSound3(const char* name, const char* loop_name, int32_t loop);
void StartSound4(const char* name, const char* loop_name, int32_t loop);
// Slot n of 1..4.
void StartSoundSlot(int n, const char* name, const char* loop_name, int32_t loop);
// The voice worker. `ungated` plays it whatever the voice switches say;
// `male` picks the switch; `suppressed` plays nothing (but still stops the
// voice that plays). "##nw##" leaves the playing voice alone.
void StartVoice(const char* name, int32_t loop, int ungated, int male, int suppressed);

// The engine reset's sound step (also the movie built-ins' and the exit's):
// every stream stopped and the slots and channels emptied.
void ResetSound();
// The next ResetSound does nothing: sounds survive one engine restart.
void KeepSoundOnce();

// `header` is the start of the 42,336-byte save header; the block lies at
// TSoundSaveBlock's offsets. Store writes the whole block (unused bytes zero).
void StoreSoundState(uint8_t* header);
// After the engine reset of a load: the music and the sound slots that
// looped forever start again. Names are read within their fields and
// volumes clamped to 0..1000.
void RestoreSoundState(const uint8_t* header);

// Live application of changed settings (the configuration dialogs and the
// settings built-ins call them): each stream's volume := setting x the
// slot's current volume / 1000.
void ApplyMusicVolume(int setting);
void ApplySoundVolume(int setting);
void ApplyVoiceVolume(int setting);
// After the sound switches change: stored music that holds no stream
// starts; with sound effects off the four sound slots stop.
void ApplySoundSwitches();

// Status for the waits of other built-ins: the stream status of what the
// slot plays (0 none or stopped, 1 playing, -1 its end has been heard).
int MusicStatus();
int SoundSlotStatus(int n);  // 1..4; 0 for another number
int VoiceStatus();

// How the voice built-in reaches the message text's inline command "v"
// (loop digit and file). Until the text engine sets its command runner, a
// stand-in runs the voice command alone, with no male or suppress flag.
using TTextCommandRunner = void (*)(const char* text, int from_script);
void SetTextCommandRunner(TTextCommandRunner runner);
// The voice built-in's inline command, run as from a script.
void RunSoundTextCommand(const char* text);
