// Sound output: a small software mixer with DirectSound's vocabulary. One
// output device (SDL audio, or a null device that follows the clock and can
// capture what it "played") mixes any number of secondary buffers, each with
// its own PCM format, play position, looping, volume, pan and frequency.
//
// The rules are DirectSound's: volume is an attenuation in hundredths of a
// decibel (-10000..0), pan attenuates one side by that many hundredths
// (-10000 left only .. 10000 right only), frequency is 100..200000 Hz or 0
// for the buffer format's own rate; values outside are refused and change
// nothing. Buffers are handles (positive ids); a call on a released or
// unknown handle answers kAudioErrHandle and does nothing.
#pragma once
#include <cstdint>
#include <vector>

// The PCM format of a buffer: the fields of a WAVEFORMATEX without the
// extension bytes.
struct TWaveFormat {
  uint16_t format_tag = 0;         // 1 = PCM
  uint16_t channels = 0;
  uint32_t samples_per_sec = 0;
  uint32_t avg_bytes_per_sec = 0;
  uint16_t block_align = 0;
  uint16_t bits_per_sample = 0;
};

using TAudioBuffer = int32_t;  // 0 = none

constexpr int kAudioOk = 0;
constexpr int kAudioErrParam = -1;    // a value outside the accepted range
constexpr int kAudioErrHandle = -2;   // no such buffer
constexpr int kAudioErrDevice = -3;   // no device open
constexpr int kAudioErrFormat = -4;   // a format the device does not take
constexpr int kAudioErrLocked = -5;   // Lock while locked, Unlock while not

constexpr int32_t kAudioVolumeMin = -10000;
constexpr int32_t kAudioVolumeMax = 0;
constexpr int32_t kAudioPanLeft = -10000;
constexpr int32_t kAudioPanRight = 10000;
constexpr uint32_t kAudioFrequencyMin = 100;
constexpr uint32_t kAudioFrequencyMax = 200000;

// The device mixes to 44.1 kHz, 16-bit stereo whatever primary format is set.
constexpr uint32_t kAudioOutputRate = 44100;

// Opens the backend's device (SDL audio or the null device). False when
// there is none. Opening an open device answers true.
bool AudioOpenDevice();
// Releases every buffer and closes the device.
void AudioCloseDevice();
bool AudioDeviceIsOpen();
// The primary buffer's format: PCM, 8 or 16 bits, 1 or 2 channels, 8000 to
// 192000 Hz (the null device may be told to refuse more, for tests).
int AudioSetPrimaryFormat(const TWaveFormat& format);

// A secondary buffer of `bytes` bytes (whole blocks, at most 64 MiB) in a PCM
// format of 8 or 16 bits and 1 or 2 channels, filled with silence, stopped
// at position 0, full volume, centre, the format's own rate.
int AudioCreateBuffer(const TWaveFormat& format, uint32_t bytes, TAudioBuffer* out);
int AudioReleaseBuffer(TAudioBuffer buffer);
// Locks `bytes` bytes from `offset` for writing: the first region runs to the
// buffer's end at most, the second (the wrap) from offset 0; n2 is 0 when
// there is none. The bytes land in the buffer at Unlock, which takes the
// pointers Lock gave. The region stays valid until that Unlock even when the
// buffer is released (or the device closed) meanwhile; the Unlock then
// answers kAudioErrHandle.
int AudioLockBuffer(TAudioBuffer buffer, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1,
                    void** p2, uint32_t* n2);
int AudioUnlockBuffer(TAudioBuffer buffer, void* p1, uint32_t n1, void* p2, uint32_t n2);
int AudioPlayBuffer(TAudioBuffer buffer, bool looping);
int AudioStopBuffer(TAudioBuffer buffer);
int AudioSetBufferPosition(TAudioBuffer buffer, uint32_t offset);
// The play cursor (the byte being played) and the write cursor (the first
// byte safe to write, a little ahead of it).
int AudioGetBufferPosition(TAudioBuffer buffer, uint32_t* play, uint32_t* write);
int AudioIsBufferPlaying(TAudioBuffer buffer, bool* playing);
int AudioSetBufferVolume(TAudioBuffer buffer, int32_t hundredths);
int AudioSetBufferPan(TAudioBuffer buffer, int32_t pan);
int AudioSetBufferFrequency(TAudioBuffer buffer, uint32_t hertz);
int AudioBufferCount();

// Mixes `frames` stereo frames of every playing buffer into `out` and moves
// their play positions on. The device calls it; benchmarks may too.
void AudioMix(int16_t* out, int frames);

// --- null device: what the tests drive and read back ----------------------
// The null device renders, at every audio call, the frames that the clock
// says have played since the last one (44.1 per millisecond). AudioNullPump
// renders up to now without any other call.
void AudioNullPump();
// Starts (and empties) or stops keeping what is rendered; the capture holds
// interleaved left/right samples.
void AudioNullCapture(bool on);
const std::vector<int16_t>& AudioNullCaptured();
// Writes what was captured as a 44.1 kHz 16-bit stereo WAV file; false
// when the file cannot be written.
bool AudioNullSaveCapture(const char* path);
// Test faults: the next opens fail; a primary format is refused when the
// predicate says so (null: every valid format is taken).
void AudioNullSetFailOpen(bool fail);
void AudioNullSetFormatFilter(bool (*refuse)(const TWaveFormat& format));
