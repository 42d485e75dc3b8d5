#include "media/dsound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "files/msgbox.h"
#include "platform/clock.h"
#include "platform/exit.h"

namespace {

struct TDSBuffer {
  TDSBufferId id = 0;
  TAudioBuffer buffer = 0;  // the mixer's handle
  int32_t last_volume = 0;
  TDSBuffer* prev = nullptr;
  TDSBuffer* next = nullptr;
};

struct TDirectSoundState {
  bool device = false;          // the output device is open
  bool primary = false;         // a primary format has been set
  TDSBuffer* head = nullptr;
  std::atomic<int> active{0};
  int failed = 0;
  TDSBufferId silent = 0;
  bool hooks_done = false;
  TDSBufferId last_id = 0;
};

TDirectSoundState g_ds;
// The device lock guards the list and every device call; the same thread
// may take it again (shutdown releases buffers under it).
std::recursive_mutex g_device_lock;
std::mutex g_pass_lock;

// The primary formats, in the order they are tried.
const TWaveFormat kPrimaryFormats[] = {
    {1, 2, 44100, 176400, 4, 16},
    {1, 2, 22050, 88200, 4, 16},
    {1, 1, 22050, 44100, 2, 16},
};

TDSBuffer* FindNode(TDSBufferId id) {
  if (id <= 0) return nullptr;
  for (TDSBuffer* n = g_ds.head; n; n = n->next) {
    if (n->id == id) return n;
  }
  return nullptr;
}

void Unlink(TDSBuffer* n) {
  if (n->prev) n->prev->next = n->next;
  else g_ds.head = n->next;
  if (n->next) n->next->prev = n->prev;
  n->prev = n->next = nullptr;
}

// -1 when the device cannot be opened; 0 when it is. (There is no
// cooperative level to refuse on this platform.)
int CreateDirectSoundDevice() {
  if (!g_ds.hooks_done) {
    g_ds.hooks_done = true;
    AddExitHook(ShutdownDirectSound);
  }
  if (!AudioOpenDevice()) return -1;
  g_ds.device = true;
  return 0;
}

bool CreatePrimaryBuffer() {
  for (const TWaveFormat& f : kPrimaryFormats) {
    if (AudioSetPrimaryFormat(f) == kAudioOk) {
      g_ds.primary = true;
      return true;
    }
  }
  return false;
}

}  // namespace

int EnsureDirectSound() {
  {
    std::lock_guard<std::recursive_mutex> guard(g_device_lock);
    if (g_ds.active) return 0;
  }
  bool warn = false;
  {
    // The device state is read by the streaming thread's buffer calls, so it
    // changes under the device lock; the warning box shows outside it.
    std::lock_guard<std::recursive_mutex> guard(g_device_lock);
    if (g_ds.failed) return -1;
    if (g_ds.device) return 0;
    bool ok = CreateDirectSoundDevice() == 0 && CreatePrimaryBuffer();
    if (!ok) {
      ShutdownDirectSound();
      // The partly opened device is closed and the failure recorded before
      // the warning shows: a sound call made while the box is open (its
      // message loop runs) then answers -1 instead of creating a stream that
      // no pass would ever serve.
      if (g_ds.device) AudioCloseDevice();
      g_ds.device = false;
      g_ds.primary = false;
      if (!g_ds.failed) {
        g_ds.failed = 1;
        warn = true;
      }
    } else {
      g_ds.active = 1;
      const TWaveFormat& f = kPrimaryFormats[0];
      std::vector<uint8_t> silence(f.avg_bytes_per_sec, 0);
      g_ds.silent = NewSoundBuffer(silence.data(), static_cast<uint32_t>(silence.size()), f);
      RestartSoundBuffer(g_ds.silent, 1);
      return 0;
    }
  }
  if (warn) MsgBoxWarning("DirectSoundのイニシャライズに失敗しました");
  return 1;
}

int IsDirectSoundActive() {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  return g_ds.active;
}

TDSBufferId NewSoundBuffer(const void* data, uint32_t bytes, const TWaveFormat& format) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  if (!g_ds.device) return 0;
  TAudioBuffer b = 0;
  if (AudioCreateBuffer(format, bytes, &b) != kAudioOk) return 0;
  void* p1;
  void* p2;
  uint32_t n1, n2;
  if (AudioLockBuffer(b, 0, bytes, &p1, &n1, &p2, &n2) != kAudioOk) {
    AudioReleaseBuffer(b);
    return 0;
  }
  std::memcpy(p1, data, n1);
  if (p2) std::memcpy(p2, static_cast<const uint8_t*>(data) + n1, n2);
  if (AudioUnlockBuffer(b, p1, n1, p2, n2) != kAudioOk) {
    AudioReleaseBuffer(b);
    return 0;
  }
  auto* n = new TDSBuffer;
  n->buffer = b;
  n->id = ++g_ds.last_id;
  if (n->id <= 0) n->id = g_ds.last_id = 1;
  n->next = g_ds.head;
  if (g_ds.head) g_ds.head->prev = n;
  g_ds.head = n;
  return n->id;
}

void ReleaseSoundBuffer(TDSBufferId buffer) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  TDSBuffer* n = FindNode(buffer);
  if (!n) return;
  Unlink(n);
  AudioReleaseBuffer(n->buffer);
  if (g_ds.silent == n->id) g_ds.silent = 0;
  delete n;
}

void PlaySoundBuffer(TDSBufferId buffer, int looping) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  if (TDSBuffer* n = FindNode(buffer)) AudioPlayBuffer(n->buffer, looping != 0);
}

void RestartSoundBuffer(TDSBufferId buffer, int looping) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  if (TDSBuffer* n = FindNode(buffer)) {
    AudioSetBufferPosition(n->buffer, 0);
    AudioPlayBuffer(n->buffer, looping != 0);
  }
}

void StopSoundBuffer(TDSBufferId buffer) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  if (TDSBuffer* n = FindNode(buffer)) AudioStopBuffer(n->buffer);
}

// Two calls in a row never pass the same value: the second is one step
// lower, and at the floor one step higher.
void SetBufferVolume(TDSBufferId buffer, int32_t v) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  TDSBuffer* n = FindNode(buffer);
  if (!n) return;
  if (v == n->last_volume) {
    // In 64 bits: a caller's value at the bottom of the int range stays defined.
    int64_t lower = std::max<int64_t>(static_cast<int64_t>(n->last_volume) - 1, -10000);
    v = lower == n->last_volume ? -9999 : static_cast<int32_t>(lower);
  }
  AudioSetBufferVolume(n->buffer, v);
  n->last_volume = v;
}

void SetBufferPan(TDSBufferId buffer, int32_t pan) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  if (TDSBuffer* n = FindNode(buffer)) AudioSetBufferPan(n->buffer, pan);
}

void SetBufferFrequency(TDSBufferId buffer, int32_t hertz) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  if (hertz < 0) return;  // refused as the device refuses any value out of range
  if (TDSBuffer* n = FindNode(buffer)) AudioSetBufferFrequency(n->buffer, static_cast<uint32_t>(hertz));
}

bool GetSoundBufferPosition(TDSBufferId buffer, uint32_t* play) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  TDSBuffer* n = FindNode(buffer);
  return n && AudioGetBufferPosition(n->buffer, play, nullptr) == kAudioOk;
}

bool LockSoundBuffer(TDSBufferId buffer, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                     uint32_t* n2) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  TDSBuffer* n = FindNode(buffer);
  return n && AudioLockBuffer(n->buffer, offset, bytes, p1, n1, p2, n2) == kAudioOk;
}

bool UnlockSoundBuffer(TDSBufferId buffer, void* p1, uint32_t n1, void* p2, uint32_t n2) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  TDSBuffer* n = FindNode(buffer);
  return n && AudioUnlockBuffer(n->buffer, p1, n1, p2, n2) == kAudioOk;
}

int32_t GetBufferLastVolume(TDSBufferId buffer) {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  TDSBuffer* n = FindNode(buffer);
  return n ? n->last_volume : 0;
}

int SoundBufferCount() {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  int count = 0;
  for (TDSBuffer* n = g_ds.head; n; n = n->next) ++count;
  return count;
}

void EnterBufferPassLock() { g_pass_lock.lock(); }
void LeaveBufferPassLock() { g_pass_lock.unlock(); }

void ShutdownDirectSound() {
  std::lock_guard<std::recursive_mutex> guard(g_device_lock);
  if (!g_ds.active) return;
  g_ds.active = 0;
  while (g_ds.head) {
    std::lock_guard<std::recursive_mutex> inner(g_device_lock);
    TDSBuffer* n = g_ds.head;
    Unlink(n);
    AudioReleaseBuffer(n->buffer);
    delete n;
    Sleep(0);
  }
  g_ds.silent = 0;
  AudioCloseDevice();
  g_ds.primary = false;
  g_ds.device = false;
}

int VolumeToAttenuation(int volume, int full) {
  if (full <= 0) return 0;
  if (volume <= 0) return -10000;
  double a = std::log10(static_cast<double>(volume) / full) * 20.0 * 100.0;
  int v = static_cast<int>(a);  // truncates toward zero
  if (v <= -10000) return -10000;
  if (v >= 0) return 0;
  return v;
}

void DirectSoundForgetFailure() { g_ds.failed = 0; }
