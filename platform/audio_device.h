// Internal to platform/: how the mixer meets its two devices. The mixer owns
// the buffers and one lock; a device either pulls mixed frames from its own
// thread (SDL) or is asked to catch up with the clock under that lock (null).
#pragma once
#include <cstdint>

#include "platform/audio.h"

// Mixing with the mixer lock already held.
void AudioMixLocked(int16_t* out, int frames);

bool SdlAudioOpenDevice();
void SdlAudioCloseDevice();

bool NullAudioOpenDevice();
void NullAudioCloseDevice();
// Renders what the clock says has played since the last call (mixer lock held).
void NullAudioCatchUpLocked();
bool NullAudioRefusesFormat(const TWaveFormat& format);
