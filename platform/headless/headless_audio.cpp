// The null audio device: it follows the clock (real or virtual), mixing at
// every audio call the frames that have "played" since the previous one, and
// can keep them for tests to read back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_device.h"
#include "platform/clock.h"

namespace {

bool g_open = false;
bool g_fail_open = false;
bool (*g_refuse)(const TWaveFormat&) = nullptr;
// Clock reading at the last catch-up; g_elapsed_ms adds up the steps taken since the device
// opened, each cut to kMaxCatchUpMs, so it can fall behind the clock.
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

// The frame target comes from the total time, not from each step, so rounding does not pile up: at
// a rate of 44100, ten steps of 1 ms end at 441 frames, where ten steps rounded alone would give
// 440.
void NullAudioCatchUpLocked() {
  if (!g_open) return;
  uint32_t now = timeGetTime();
  int32_t d = ClockDiff(now, g_last_ms);
  if (d <= 0) return;
  // Takes the full clock reading even when the step was cut, so the rest of a long stall is
  // dropped and not caught up at the next call.
  g_last_ms = now;
  g_elapsed_ms += static_cast<uint64_t>(std::min(d, kMaxCatchUpMs));
  uint64_t target = g_elapsed_ms * kAudioOutputRate / 1000;
  // Two samples per frame, left and right interleaved.
  g_scratch.resize(static_cast<size_t>(kSliceFrames) * 2);
  while (g_rendered < target) {
    int n = static_cast<int>(std::min<uint64_t>(target - g_rendered, kSliceFrames));
    AudioMixLocked(g_scratch.data(), n);
    if (g_capture) g_captured.insert(g_captured.end(), g_scratch.begin(), g_scratch.begin() + 2 * n);
    g_rendered += static_cast<uint64_t>(n);
  }
}

void AudioNullCapture(bool on) {
  // Pumped before the switch, so what this mixes still falls under the old setting; the capture
  // then starts empty.
  AudioNullPump();
  g_capture = on;
  g_captured.clear();
}

const std::vector<int16_t>& AudioNullCaptured() { return g_captured; }

bool AudioNullSaveCapture(const char* path) {
  AudioNullPump();
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  const uint32_t data = static_cast<uint32_t>(g_captured.size() * 2);
  uint8_t head[44];
  // Writes the low byte first whatever the host's byte order, as the WAVE header wants.
  auto le = [&](int at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) head[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(head, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
  le(4, 36 + data, 4);
  std::memcpy(head + 8, "WAVEfmt ", 8);
  le(16, 16, 4);
  le(20, 1, 2);  // PCM
  le(22, 2, 2);
  le(24, kAudioOutputRate, 4);
  le(28, kAudioOutputRate * 4, 4);
  le(32, 4, 2);
  le(34, 16, 2);
  std::memcpy(head + 36, "data", 4);
  le(40, data, 4);
  bool ok = fwrite(head, 1, sizeof head, f) == sizeof head;
  for (int16_t v : g_captured) {
    uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)};
    ok = ok && fwrite(b, 1, 2, f) == 2;
  }
  // fclose comes first in the test so that the file is closed even after a failed write, and a
  // failure to flush counts too.
  return fclose(f) == 0 && ok;
}
void AudioNullSetFailOpen(bool fail) { g_fail_open = fail; }
void AudioNullSetFormatFilter(bool (*refuse)(const TWaveFormat& format)) { g_refuse = refuse; }
