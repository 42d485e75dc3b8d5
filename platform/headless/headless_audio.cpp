// The null audio device: it follows the clock (real or virtual), mixing at
// every audio call the frames that have "played" since the previous one, and
// can keep them for tests to read back.
#include <algorithm>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_device.h"
#include "platform/clock.h"

namespace {

bool g_open = false;
bool g_fail_open = false;
bool (*g_refuse)(const TWaveFormat&) = nullptr;
uint32_t g_last_ms = 0;
uint64_t g_elapsed_ms = 0;
uint64_t g_rendered = 0;
bool g_capture = false;
std::vector<int16_t> g_captured;
std::vector<int16_t> g_scratch;

// A long stall (a debugger stop, a huge virtual jump) is not replayed whole.
constexpr int32_t kMaxCatchUpMs = 60000;
constexpr int kSliceFrames = 1024;

}  // namespace

bool NullAudioOpenDevice() {
  if (g_fail_open) return false;
  g_open = true;
  g_last_ms = timeGetTime();
  g_elapsed_ms = 0;
  g_rendered = 0;
  return true;
}

void NullAudioCloseDevice() { g_open = false; }

bool NullAudioRefusesFormat(const TWaveFormat& format) { return g_refuse && g_refuse(format); }

void NullAudioCatchUpLocked() {
  if (!g_open) return;
  uint32_t now = timeGetTime();
  int32_t d = ClockDiff(now, g_last_ms);
  if (d <= 0) return;
  g_last_ms = now;
  g_elapsed_ms += static_cast<uint64_t>(std::min(d, kMaxCatchUpMs));
  uint64_t target = g_elapsed_ms * kAudioOutputRate / 1000;
  g_scratch.resize(static_cast<size_t>(kSliceFrames) * 2);
  while (g_rendered < target) {
    int n = static_cast<int>(std::min<uint64_t>(target - g_rendered, kSliceFrames));
    AudioMixLocked(g_scratch.data(), n);
    if (g_capture) g_captured.insert(g_captured.end(), g_scratch.begin(), g_scratch.begin() + 2 * n);
    g_rendered += static_cast<uint64_t>(n);
  }
}

void AudioNullCapture(bool on) {
  AudioNullPump();
  g_capture = on;
  g_captured.clear();
}

const std::vector<int16_t>& AudioNullCaptured() { return g_captured; }
void AudioNullSetFailOpen(bool fail) { g_fail_open = fail; }
void AudioNullSetFormatFilter(bool (*refuse)(const TWaveFormat& format)) { g_refuse = refuse; }
