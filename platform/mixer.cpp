// The software mixer behind platform/audio.h: secondary buffers, their
// cursors and gains, and the mix into 44.1 kHz 16-bit stereo.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_device.h"
#include "platform/backend.h"

namespace {

constexpr uint32_t kMaxBufferBytes = 64u << 20;
constexpr uint64_t kUnitStep = 1ull << 32;  // positions are frames in 32.32 fixed point

struct TMixBuffer {
  TAudioBuffer id = 0;
  TWaveFormat format;
  std::vector<uint8_t> data;
  uint32_t frames = 0;
  // Lock hands out this scratch; Unlock copies it in under the mixer lock,
  // so the device thread never reads bytes that are being written.
  std::vector<uint8_t> scratch;
  bool locked = false;
  uint32_t lock_offset = 0;
  uint32_t lock_n1 = 0;
  uint32_t lock_n2 = 0;
  bool playing = false;
  bool looping = false;
  uint64_t position = 0;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;
  float gain_left = 1.0f;
  float gain_right = 1.0f;
  uint64_t step = kUnitStep;
};

enum class TDevice { None, Sdl, Null };

std::mutex g_lock;
TDevice g_device = TDevice::None;
std::vector<std::unique_ptr<TMixBuffer>> g_buffers;
TAudioBuffer g_last_id = 0;
// The locked regions of buffers released while locked: the writer fills
// them outside the lock, so they live on until its Unlock (which then
// answers that the buffer is gone).
struct TOrphanedLock {
  TAudioBuffer id = 0;
  std::vector<uint8_t> scratch;
};
std::vector<TOrphanedLock> g_orphans;
std::vector<int32_t> g_accumulator;

// Attenuation in hundredths of a decibel as an amplitude factor; the floor
// of the range is silence, as DirectSound treats it.
float AttenuationGain(int32_t hundredths) {
  if (hundredths <= kAudioVolumeMin) return 0.0f;
  if (hundredths >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

void UpdateGains(TMixBuffer& b) {
  float g = AttenuationGain(b.volume);
  b.gain_left = g * (b.pan > 0 ? AttenuationGain(-b.pan) : 1.0f);
  b.gain_right = g * (b.pan < 0 ? AttenuationGain(b.pan) : 1.0f);
}

void UpdateStep(TMixBuffer& b) {
  uint32_t rate = b.frequency == 0 ? b.format.samples_per_sec : b.frequency;
  b.step = (static_cast<uint64_t>(rate) << 32) / kAudioOutputRate;
}

bool ValidPcmFormat(const TWaveFormat& f, uint32_t min_rate, uint32_t max_rate) {
  if (f.format_tag != 1) return false;
  if (f.channels < 1 || f.channels > 2) return false;
  if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return false;
  if (f.samples_per_sec < min_rate || f.samples_per_sec > max_rate) return false;
  if (f.block_align != f.channels * f.bits_per_sample / 8) return false;
  // The byte rate field is not checked: files often get it wrong, and the
  // mixer never uses it.
  return true;
}

// A buffer leaves the list: a region it has handed out stays valid.
void KeepLockedRegion(TMixBuffer& b) {
  if (b.locked) g_orphans.push_back({b.id, std::move(b.scratch)});
}

TMixBuffer* Find(TAudioBuffer id) {
  if (id <= 0) return nullptr;
  for (auto& b : g_buffers) {
    if (b->id == id) return b.get();
  }
  return nullptr;
}

// Every call brings the null device up to the clock first, so positions read
// back are those of "now".
void CatchUp() {
  if (g_device == TDevice::Null) NullAudioCatchUpLocked();
}

inline int32_t SampleAt(const TMixBuffer& b, uint32_t frame, int channel) {
  const uint8_t* p = b.data.data() + static_cast<size_t>(frame) * b.format.block_align;
  if (b.format.bits_per_sample == 8) {
    return (static_cast<int32_t>(p[channel]) - 128) * 256;
  }
  int16_t s;
  std::memcpy(&s, p + channel * 2, 2);
  return s;
}

void MixOne(TMixBuffer& b, int32_t* acc, int frames) {
  if (b.frames == 0) {
    b.playing = false;
    return;
  }
  const int second = b.format.channels == 2 ? 1 : 0;
  for (int i = 0; i < frames; ++i) {
    uint32_t index = static_cast<uint32_t>(b.position >> 32);
    if (index >= b.frames) {
      if (!b.looping) {
        b.playing = false;
        b.position = 0;
        return;
      }
      // One step may pass the end more than once (a buffer of a few frames
      // at a high frequency): wrap by the remainder, not by one length.
      b.position %= static_cast<uint64_t>(b.frames) << 32;
      index = static_cast<uint32_t>(b.position >> 32);
    }
    uint32_t frac = static_cast<uint32_t>(b.position);
    int32_t l = SampleAt(b, index, 0);
    int32_t r = SampleAt(b, index, second);
    if (frac != 0) {
      // Linear interpolation towards the next frame (the first again when looping).
      uint32_t next = index + 1;
      if (next >= b.frames) next = b.looping ? 0 : index;
      int64_t f = frac >> 16;
      l += static_cast<int32_t>((static_cast<int64_t>(SampleAt(b, next, 0) - l) * f) >> 16);
      r += static_cast<int32_t>((static_cast<int64_t>(SampleAt(b, next, second) - r) * f) >> 16);
    }
    acc[2 * i] += static_cast<int32_t>(static_cast<float>(l) * b.gain_left);
    acc[2 * i + 1] += static_cast<int32_t>(static_cast<float>(r) * b.gain_right);
    b.position += b.step;
  }
}

}  // namespace

void AudioMixLocked(int16_t* out, int frames) {
  if (frames <= 0) return;
  if (g_accumulator.size() < static_cast<size_t>(frames) * 2) g_accumulator.resize(static_cast<size_t>(frames) * 2);
  int32_t* acc = g_accumulator.data();
  std::fill(acc, acc + static_cast<size_t>(frames) * 2, 0);
  for (auto& b : g_buffers) {
    if (b->playing) MixOne(*b, acc, frames);
  }
  for (int i = 0; i < frames * 2; ++i) {
    out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
  }
}

void AudioMix(int16_t* out, int frames) {
  std::lock_guard<std::mutex> guard(g_lock);
  AudioMixLocked(out, frames);
}

bool AudioOpenDevice() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_device != TDevice::None) return true;
  if (PlatformBackend() == TBackend::Sdl) {
    // The SDL callback takes the mixer lock itself.
    g_lock.unlock();
    bool ok = SdlAudioOpenDevice();
    g_lock.lock();
    if (ok) g_device = TDevice::Sdl;
    return ok;
  }
  if (!NullAudioOpenDevice()) return false;
  g_device = TDevice::Null;
  return true;
}

void AudioCloseDevice() {
  TDevice device;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    CatchUp();
    device = g_device;
    for (auto& b : g_buffers) KeepLockedRegion(*b);
    g_buffers.clear();
    g_device = TDevice::None;
  }
  // Closing SDL's device waits for its callback, which takes the lock.
  if (device == TDevice::Sdl) SdlAudioCloseDevice();
  if (device == TDevice::Null) NullAudioCloseDevice();
}

bool AudioDeviceIsOpen() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_device != TDevice::None;
}

int AudioSetPrimaryFormat(const TWaveFormat& format) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_device == TDevice::None) return kAudioErrDevice;
  if (!ValidPcmFormat(format, 8000, 192000)) return kAudioErrFormat;
  if (g_device == TDevice::Null && NullAudioRefusesFormat(format)) return kAudioErrFormat;
  return kAudioOk;
}

int AudioCreateBuffer(const TWaveFormat& format, uint32_t bytes, TAudioBuffer* out) {
  *out = 0;
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_device == TDevice::None) return kAudioErrDevice;
  if (!ValidPcmFormat(format, kAudioFrequencyMin, kAudioFrequencyMax)) return kAudioErrFormat;
  if (bytes < format.block_align || bytes > kMaxBufferBytes || bytes % format.block_align != 0) return kAudioErrParam;
  auto b = std::make_unique<TMixBuffer>();
  b->format = format;
  b->data.assign(bytes, format.bits_per_sample == 8 ? 0x80 : 0);
  b->frames = bytes / format.block_align;
  b->id = ++g_last_id;
  if (b->id <= 0) b->id = g_last_id = 1;  // after two billion buffers
  UpdateGains(*b);
  UpdateStep(*b);
  *out = b->id;
  g_buffers.push_back(std::move(b));
  return kAudioOk;
}

int AudioReleaseBuffer(TAudioBuffer buffer) {
  std::lock_guard<std::mutex> guard(g_lock);
  CatchUp();
  for (auto it = g_buffers.begin(); it != g_buffers.end(); ++it) {
    if ((*it)->id == buffer && buffer > 0) {
      KeepLockedRegion(**it);
      g_buffers.erase(it);
      return kAudioOk;
    }
  }
  return kAudioErrHandle;
}

int AudioLockBuffer(TAudioBuffer buffer, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                    uint32_t* n2) {
  *p1 = *p2 = nullptr;
  *n1 = *n2 = 0;
  std::lock_guard<std::mutex> guard(g_lock);
  TMixBuffer* b = Find(buffer);
  if (!b) return kAudioErrHandle;
  uint32_t size = static_cast<uint32_t>(b->data.size());
  if (offset >= size || bytes == 0 || bytes > size) return kAudioErrParam;
  if (b->locked) return kAudioErrLocked;
  b->scratch.resize(bytes);
  b->locked = true;
  b->lock_offset = offset;
  b->lock_n1 = std::min(bytes, size - offset);
  b->lock_n2 = bytes - b->lock_n1;
  // The scratch starts as the buffer's bytes, as a real lock would show them.
  std::memcpy(b->scratch.data(), b->data.data() + offset, b->lock_n1);
  if (b->lock_n2) std::memcpy(b->scratch.data() + b->lock_n1, b->data.data(), b->lock_n2);
  *p1 = b->scratch.data();
  *n1 = b->lock_n1;
  if (b->lock_n2) {
    *p2 = b->scratch.data() + b->lock_n1;
    *n2 = b->lock_n2;
  }
  return kAudioOk;
}

int AudioUnlockBuffer(TAudioBuffer buffer, void* p1, uint32_t n1, void* p2, uint32_t n2) {
  std::lock_guard<std::mutex> guard(g_lock);
  CatchUp();
  TMixBuffer* b = Find(buffer);
  if (!b) {
    for (auto it = g_orphans.begin(); it != g_orphans.end(); ++it) {
      if (it->id == buffer && buffer > 0) {
        g_orphans.erase(it);
        break;
      }
    }
    return kAudioErrHandle;
  }
  if (!b->locked) return kAudioErrLocked;
  if (p1 != b->scratch.data() || n1 > b->lock_n1 || (n2 && p2 != b->scratch.data() + b->lock_n1) ||
      n2 > b->lock_n2) {
    return kAudioErrParam;
  }
  std::memcpy(b->data.data() + b->lock_offset, b->scratch.data(), n1);
  if (n2) std::memcpy(b->data.data(), b->scratch.data() + b->lock_n1, n2);
  b->locked = false;
  return kAudioOk;
}

int AudioPlayBuffer(TAudioBuffer buffer, bool looping) {
  std::lock_guard<std::mutex> guard(g_lock);
  CatchUp();
  TMixBuffer* b = Find(buffer);
  if (!b) return kAudioErrHandle;
  b->playing = true;
  b->looping = looping;
  return kAudioOk;
}

int AudioStopBuffer(TAudioBuffer buffer) {
  std::lock_guard<std::mutex> guard(g_lock);
  CatchUp();
  TMixBuffer* b = Find(buffer);
  if (!b) return kAudioErrHandle;
  b->playing = false;
  return kAudioOk;
}

int AudioSetBufferPosition(TAudioBuffer buffer, uint32_t offset) {
  std::lock_guard<std::mutex> guard(g_lock);
  CatchUp();
  TMixBuffer* b = Find(buffer);
  if (!b) return kAudioErrHandle;
  if (offset >= b->data.size()) return kAudioErrParam;
  b->position = static_cast<uint64_t>(offset / b->format.block_align) << 32;
  return kAudioOk;
}

int AudioGetBufferPosition(TAudioBuffer buffer, uint32_t* play, uint32_t* write) {
  std::lock_guard<std::mutex> guard(g_lock);
  CatchUp();
  TMixBuffer* b = Find(buffer);
  if (!b) return kAudioErrHandle;
  uint32_t frame = static_cast<uint32_t>(b->position >> 32);
  if (frame >= b->frames) frame = 0;
  uint32_t p = frame * b->format.block_align;
  if (play) *play = p;
  if (write) {
    // About 10 ms ahead while playing, as a device's write cursor runs.
    uint32_t ahead = b->playing ? (b->format.samples_per_sec / 100) * b->format.block_align : 0;
    uint32_t size = static_cast<uint32_t>(b->data.size());
    *write = static_cast<uint32_t>((static_cast<uint64_t>(p) + ahead) % size);
  }
  return kAudioOk;
}

int AudioIsBufferPlaying(TAudioBuffer buffer, bool* playing) {
  std::lock_guard<std::mutex> guard(g_lock);
  CatchUp();
  TMixBuffer* b = Find(buffer);
  if (!b) return kAudioErrHandle;
  *playing = b->playing;
  return kAudioOk;
}

int AudioSetBufferVolume(TAudioBuffer buffer, int32_t hundredths) {
  std::lock_guard<std::mutex> guard(g_lock);
  CatchUp();
  TMixBuffer* b = Find(buffer);
  if (!b) return kAudioErrHandle;
  if (hundredths < kAudioVolumeMin || hundredths > kAudioVolumeMax) return kAudioErrParam;
  b->volume = hundredths;
  UpdateGains(*b);
  return kAudioOk;
}

int AudioSetBufferPan(TAudioBuffer buffer, int32_t pan) {
  std::lock_guard<std::mutex> guard(g_lock);
  CatchUp();
  TMixBuffer* b = Find(buffer);
  if (!b) return kAudioErrHandle;
  if (pan < kAudioPanLeft || pan > kAudioPanRight) return kAudioErrParam;
  b->pan = pan;
  UpdateGains(*b);
  return kAudioOk;
}

int AudioSetBufferFrequency(TAudioBuffer buffer, uint32_t hertz) {
  std::lock_guard<std::mutex> guard(g_lock);
  CatchUp();
  TMixBuffer* b = Find(buffer);
  if (!b) return kAudioErrHandle;
  if (hertz != 0 && (hertz < kAudioFrequencyMin || hertz > kAudioFrequencyMax)) return kAudioErrParam;
  b->frequency = hertz;
  UpdateStep(*b);
  return kAudioOk;
}

int AudioBufferCount() {
  std::lock_guard<std::mutex> guard(g_lock);
  return static_cast<int>(g_buffers.size());
}

void AudioNullPump() {
  std::lock_guard<std::mutex> guard(g_lock);
  CatchUp();
}
