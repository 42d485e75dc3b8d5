// The one sound output device of the process: created on the first sound
// call, a primary format, a one-second silent buffer kept looping, and the
// secondary buffers that the streaming thread fills. Buffers are handed out
// as ids; a call on an id that is no longer live (released, or gone with a
// shutdown) does nothing.
#pragma once
#include <cstdint>

#include "platform/audio.h"

using TDSBufferId = int32_t;  // 0 = none

// 0 ready (or being set up), 1 this call failed to start it, -1 every call
// after a failure.
int EnsureDirectSound();
int IsDirectSoundActive();

// A secondary buffer of `bytes` bytes in `format`, filled from `data`; 0 on
// failure.
TDSBufferId NewSoundBuffer(const void* data, uint32_t bytes, const TWaveFormat& format);
void ReleaseSoundBuffer(TDSBufferId buffer);
void PlaySoundBuffer(TDSBufferId buffer, int looping);
void RestartSoundBuffer(TDSBufferId buffer, int looping);
void StopSoundBuffer(TDSBufferId buffer);
// Never passes the same value twice in a row to the device (see the .cpp).
void SetBufferVolume(TDSBufferId buffer, int32_t hundredths);
void SetBufferPan(TDSBufferId buffer, int32_t pan);
void SetBufferFrequency(TDSBufferId buffer, int32_t hertz);
// The play cursor; false when the buffer is not live.
bool GetSoundBufferPosition(TDSBufferId buffer, uint32_t* play);
// Lock and Unlock of the device, for the ring writer; false on failure.
bool LockSoundBuffer(TDSBufferId buffer, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                     uint32_t* n2);
bool UnlockSoundBuffer(TDSBufferId buffer, void* p1, uint32_t n1, void* p2, uint32_t n2);
// The last volume a buffer was given (0 for a new one, or a dead id).
int32_t GetBufferLastVolume(TDSBufferId buffer);
int SoundBufferCount();

// Taken only by the streaming thread, around its work on one stream.
void EnterBufferPassLock();
void LeaveBufferPassLock();

void ShutdownDirectSound();

// Hundredths of a decibel for a volume out of `full`: -10000 at or below 0,
// 0 for full or more.
int VolumeToAttenuation(int volume, int full);

// Tests only: forget a failed start, so a later test may start the device.
void DirectSoundForgetFailure();
