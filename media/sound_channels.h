// The twenty numbered sound channels and twenty voice channels: each holds
// one stream id and the name it was last given; the volume (and for sound
// channels the pan) of the next start is shared by the whole family, while
// each voice channel keeps its own pending pan. All their work happens in
// their built-ins; ResetSound empties them. Window thread only.
#pragma once
#include <cstdint>

#include "media/sound_slots.h"

constexpr int kSoundChannelCount = 20;

struct TSoundChannel {
  int32_t id = 0;
  char name[kSlotNameSize] = {};  // as the last start gave it, unresolved
  int32_t pending_pan = 0;        // voice channels only; 0 = none
};

struct TSoundChannels {
  TSoundChannel sound[kSoundChannelCount];
  TSoundChannel voice[kSoundChannelCount];
  int32_t sound_volume = 1000;  // of the next sound_ch start on any channel
  int32_t sound_pan = 0;        // of the next sound_ch start on any channel
  int32_t voice_volume = 1000;  // of the next voice_ch start on any channel
};
TSoundChannels& SoundChannels();

// Ids, names and pans emptied; both shared volumes 1000, the shared pan 0.
void ResetSoundChannels();

// Status for the waits of other built-ins (0 for a number outside 0..19).
int SoundChannelStatus(int channel);
int VoiceChannelStatus(int channel);
