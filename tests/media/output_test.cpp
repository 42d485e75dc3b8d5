// The output device and the mixer: the volume law, the buffer calls and what
// the null device renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/dsound.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tests/media/media_support.h"

namespace {

using namespace media_test;

// Drives the sound buffer calls and the mixer below them against the null device, on a clock the
// tests move by hand, so cursors and peaks come out as computable numbers. The common path is to
// make a buffer of a constant sample, start it, advance the clock, and compare either the byte
// position or the loudest captured sample per channel. Tests on the fixture begin with sound
// already running; the plain ones start and stop it themselves, because they need a refusing
// device or talk to the mixer directly. Device, clock, capture and remembered start failure are
// shared by the whole process, so order matters within a test.
TEST(VolumeLaw, Table) {
  // Results are hundredths of a decibel, 2000 * log10(v / full): 500 of 1000 is -602.06 and gives
  // -602. One in a million would be -12000 and is held at the floor of -10000, which zero and
  // negative volumes give too. A volume above full gives 0, and so does a full of zero or less.
  struct { int v, full, want; } cases[] = {
      {1000, 1000, 0}, {500, 1000, -602}, {100, 1000, -2000}, {1, 1000, -6000}, {0, 1000, -10000},
      {-5, 1000, -10000}, {2000, 1000, 0}, {10, 0, 0}, {10, -1, 0}, {1, 1000000, -10000},
  };
  for (const auto& c : cases) EXPECT_EQ(VolumeToAttenuation(c.v, c.full), c.want) << c.v << "/" << c.full;
}

// Each test starts with the device open and one silent buffer alive, so buffer counts here are one
// higher than the buffers the test made itself.
class Output : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSoundForTest();
    ASSERT_EQ(EnsureDirectSound(), 0);
  }
  void TearDown() override { StopSoundForTest(); }

  // A looping mono buffer of one second holding a constant sample.
  TDSBufferId ConstantBuffer(int16_t value, uint32_t rate = 44100, uint16_t channels = 1) {
    // One second of samples makes positions easy to work out: in 16-bit mono, 100 ms at 44100 Hz
    // is 4410 frames or 8820 bytes.
    std::vector<int16_t> s(rate * channels, value);
    std::vector<uint8_t> bytes = MakePcm16(s);
    return NewSoundBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), Pcm16(channels, rate));
  }

  // Renders `ms` of output and gives the captured left and right peaks.
  std::pair<int, int> Peaks(uint32_t ms) {
    // Capture goes on before the clock moves, so that the pump's output for these `ms` is what
    // gets measured. Callers compare successive calls exactly, so a louder stretch from an earlier
    // call must not linger in the capture.
    AudioNullCapture(true);
    ClockAdvance(ms);
    AudioNullPump();
    const auto& c = AudioNullCaptured();
    int l = 0, r = 0;
    // Samples are interleaved left, right. Testing i + 1 rather than size() - 1 keeps an empty
    // capture from wrapping the unsigned bound.
    for (size_t i = 0; i + 1 < c.size(); i += 2) {
      l = std::max(l, std::abs(static_cast<int>(c[i])));
      r = std::max(r, std::abs(static_cast<int>(c[i + 1])));
    }
    AudioNullCapture(false);
    return {l, r};
  }
};

TEST_F(Output, StartsWithTheSilentBufferPlaying) {
  EXPECT_EQ(IsDirectSoundActive(), 1);
  EXPECT_EQ(SoundBufferCount(), 1);
  EXPECT_EQ(AudioBufferCount(), 1);
  EXPECT_EQ(Peaks(50), std::make_pair(0, 0));
}

TEST_F(Output, VolumeAndPanGains) {
  TDSBufferId b = ConstantBuffer(10000);
  ASSERT_NE(b, 0);
  RestartSoundBuffer(b, 1);
  EXPECT_EQ(Peaks(20), std::make_pair(10000, 10000));
  SetBufferVolume(b, -602);
  // -602 is a factor of about 0.50003, so 10000 becomes roughly 5000; the tolerance of 2 leaves
  // room for rounding.
  auto half = Peaks(20);
  EXPECT_NEAR(half.first, 5000, 2);
  EXPECT_NEAR(half.second, 5000, 2);
  SetBufferVolume(b, 0);
  // Pan only turns one side down, in the same units as volume: positive values weaken the left,
  // negative ones the right, and 10000 either way silences that side.
  SetBufferPan(b, 10000);
  EXPECT_EQ(Peaks(20), std::make_pair(0, 10000));
  SetBufferPan(b, -10000);
  EXPECT_EQ(Peaks(20), std::make_pair(10000, 0));
  SetBufferPan(b, -602);
  auto p = Peaks(20);
  EXPECT_EQ(p.first, 10000);
  EXPECT_NEAR(p.second, 5000, 2);
  // The pan of -602 is still set, but the volume floor silences both sides regardless.
  SetBufferVolume(b, -10000);
  EXPECT_EQ(Peaks(20), std::make_pair(0, 0));
}

TEST_F(Output, SameVolumeIsNeverPassedTwice) {
  TDSBufferId b = ConstantBuffer(0);
  // A request equal to the volume already held is shifted by one unit instead of being repeated: 0
  // becomes -1 and the second -500 becomes -501. At the floor there is no room below, so the
  // second -10000 becomes -9999.
  SetBufferVolume(b, 0);
  EXPECT_EQ(GetBufferLastVolume(b), -1);  // a new node holds 0 already
  SetBufferVolume(b, -500);
  SetBufferVolume(b, -500);
  EXPECT_EQ(GetBufferLastVolume(b), -501);
  SetBufferVolume(b, -10000);
  SetBufferVolume(b, -10000);
  EXPECT_EQ(GetBufferLastVolume(b), -9999);
}

TEST_F(Output, FrequencyMovesTheCursor) {
  TDSBufferId b = ConstantBuffer(100);
  RestartSoundBuffer(b, 1);
  // The four stretches add up to 4410 + 2205 + 2205 + 4410 = 13230 frames, well inside the 44100
  // of the buffer, so the cursor never wraps and plain differences are valid.
  uint32_t p0, p1, p2;
  ASSERT_TRUE(GetSoundBufferPosition(b, &p0));
  ClockAdvance(100);
  ASSERT_TRUE(GetSoundBufferPosition(b, &p1));
  EXPECT_EQ(p1 - p0, 4410u * 2);
  SetBufferFrequency(b, 22050);
  ClockAdvance(100);
  ASSERT_TRUE(GetSoundBufferPosition(b, &p2));
  EXPECT_EQ(p2 - p1, 2205u * 2);
  // Out of range: refused, nothing changes.
  SetBufferFrequency(b, 50);
  // One request below and one above the accepted range; the rate of 22050 set before must still
  // hold for the next stretch.
  SetBufferFrequency(b, 300000);
  ClockAdvance(100);
  uint32_t p3;
  ASSERT_TRUE(GetSoundBufferPosition(b, &p3));
  EXPECT_EQ(p3 - p2, 2205u * 2);
  // 0 is the format's own rate again.
  SetBufferFrequency(b, 0);
  ClockAdvance(100);
  uint32_t p4;
  ASSERT_TRUE(GetSoundBufferPosition(b, &p4));
  EXPECT_EQ(p4 - p3, 4410u * 2);
}

TEST_F(Output, LoopingWrapsAndStoppedHolds) {
  TDSBufferId b = ConstantBuffer(1, 44100);
  RestartSoundBuffer(b, 1);
  // 1500 ms is 66150 frames; minus one length of 44100 that leaves frame 22050.
  ClockAdvance(1500);
  uint32_t p;
  ASSERT_TRUE(GetSoundBufferPosition(b, &p));
  EXPECT_EQ(p, 22050u * 2);
  StopSoundBuffer(b);
  ClockAdvance(300);
  uint32_t q;
  ASSERT_TRUE(GetSoundBufferPosition(b, &q));
  EXPECT_EQ(q, p);
  PlaySoundBuffer(b, 1);  // on from where it stopped
  ClockAdvance(100);
  ASSERT_TRUE(GetSoundBufferPosition(b, &q));
  EXPECT_EQ(q, p + 4410u * 2);
}

TEST_F(Output, LockWrapsAtTheEnd) {
  std::vector<uint8_t> zero(400, 0);
  TDSBufferId b = NewSoundBuffer(zero.data(), 400, Pcm16(1, 44100));
  void* p1;
  void* p2;
  uint32_t n1, n2;
  // 200 bytes from offset 300 of 400 do not fit before the end, so the lock splits into bytes 300
  // to 399 and bytes 0 to 99.
  ASSERT_TRUE(LockSoundBuffer(b, 300, 200, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 100u);
  ASSERT_NE(p2, nullptr);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  void* q1;
  void* q2;
  uint32_t m1, m2;
  EXPECT_FALSE(LockSoundBuffer(b, 0, 2, &q1, &m1, &q2, &m2)) << "locked twice";
  ASSERT_TRUE(UnlockSoundBuffer(b, p1, n1, p2, n2));
  // Starting at 0, the full length fits in one piece, so the second pointer is null. This also
  // shows that the refused lock above left the first one intact and that Unlock made the buffer
  // lockable again.
  ASSERT_TRUE(LockSoundBuffer(b, 0, 400, &p1, &n1, &p2, &n2));
  const uint8_t* all = static_cast<const uint8_t*>(p1);
  EXPECT_EQ(n1, 400u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(all[0], 0x22);
  EXPECT_EQ(all[99], 0x22);
  EXPECT_EQ(all[100], 0);
  EXPECT_EQ(all[299], 0);
  EXPECT_EQ(all[300], 0x11);
  ASSERT_TRUE(UnlockSoundBuffer(b, p1, n1, p2, n2));
  // An offset equal to the size is already outside, and a length may not exceed the size.
  EXPECT_FALSE(LockSoundBuffer(b, 400, 2, &p1, &n1, &p2, &n2));
  EXPECT_FALSE(LockSoundBuffer(b, 0, 401, &p1, &n1, &p2, &n2));
}

TEST_F(Output, ReleasedOrForeignIdsDoNothing) {
  TDSBufferId b = ConstantBuffer(500);
  ReleaseSoundBuffer(b);
  RestartSoundBuffer(b, 1);
  SetBufferVolume(b, -100);
  SetBufferPan(b, 100);
  StopSoundBuffer(b);
  ReleaseSoundBuffer(b);
  uint32_t p;
  EXPECT_FALSE(GetSoundBufferPosition(b, &p));
  EXPECT_FALSE(GetSoundBufferPosition(0, &p));
  EXPECT_FALSE(GetSoundBufferPosition(987654, &p));
  // The one buffer left is the silent one, so the second release took nothing else away.
  EXPECT_EQ(SoundBufferCount(), 1);
  EXPECT_EQ(Peaks(20), std::make_pair(0, 0));
}

TEST_F(Output, RefusedFormatsAndSizes) {
  std::vector<uint8_t> data(4000, 0);
  TWaveFormat bad = Pcm16(3, 44100);
  EXPECT_EQ(NewSoundBuffer(data.data(), 4000, bad), 0);
  TWaveFormat odd = Pcm16(2, 44100);
  // A 16-bit stereo frame is 4 bytes and 3999 is not a multiple of it.
  EXPECT_EQ(NewSoundBuffer(data.data(), 3999, odd), 0);
  TWaveFormat eight{1, 1, 22050, 22050, 1, 8};
  EXPECT_NE(NewSoundBuffer(data.data(), 4000, eight), 0);
  // The silent buffer and the 8-bit one; the refused calls left nothing behind.
  EXPECT_EQ(SoundBufferCount(), 2);
}

TEST_F(Output, ShutdownReleasesEverythingAndTheNextCallRestarts) {
  TDSBufferId b = ConstantBuffer(500);
  RestartSoundBuffer(b, 1);
  ShutdownDirectSound();
  EXPECT_EQ(IsDirectSoundActive(), 0);
  EXPECT_EQ(SoundBufferCount(), 0);
  EXPECT_FALSE(AudioDeviceIsOpen());
  StopSoundBuffer(b);  // its id is gone: nothing happens
  EXPECT_EQ(EnsureDirectSound(), 0);
  EXPECT_EQ(SoundBufferCount(), 1);
  uint32_t p;
  // The restart must not make an id from before the shutdown valid again.
  EXPECT_FALSE(GetSoundBufferPosition(b, &p));
}

bool RefuseCdStereo(const TWaveFormat& f) { return f.samples_per_sec == 44100 && f.channels == 2; }
bool RefuseAll(const TWaveFormat&) { return true; }

TEST(OutputStart, FallsBackToTheNextFormat) {
  StartSoundForTest();
  ShutdownDirectSound();
  AudioNullSetFormatFilter(RefuseCdStereo);
  HeadlessClearBoxes();
  // A refused format is no failure as long as a later one is accepted: the start succeeds and no
  // box appears.
  EXPECT_EQ(EnsureDirectSound(), 0);
  EXPECT_EQ(IsDirectSoundActive(), 1);
  EXPECT_TRUE(HeadlessBoxes().empty());
  StopSoundForTest();
}

TEST(OutputStart, NoFormatGivesOneWarningThenMinusOne) {
  StartSoundForTest();
  ShutdownDirectSound();
  AudioNullSetFormatFilter(RefuseAll);
  HeadlessClearBoxes();
  // The first failure shows the warning and answers 1. It is remembered, so later calls answer -1
  // without another box.
  EXPECT_EQ(EnsureDirectSound(), 1);
  EXPECT_EQ(EnsureDirectSound(), -1);
  EXPECT_EQ(EnsureDirectSound(), -1);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_EQ(HeadlessBoxes()[0].text, "DirectSoundのイニシャライズに失敗しました");
  EXPECT_EQ(HeadlessBoxes()[0].style & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_FALSE(AudioDeviceIsOpen());
  EXPECT_EQ(IsDirectSoundActive(), 0);
  AudioNullSetFormatFilter(nullptr);
  // Lifting the filter is not enough: with the failure still remembered, later starts in this
  // process would go on answering -1.
  DirectSoundForgetFailure();
  HeadlessClearBoxes();
  StopSoundForTest();
}

TEST(OutputStart, NoDeviceGivesOneWarning) {
  StartSoundForTest();
  ShutdownDirectSound();
  AudioNullSetFailOpen(true);
  HeadlessClearBoxes();
  EXPECT_EQ(EnsureDirectSound(), 1);
  EXPECT_EQ(EnsureDirectSound(), -1);
  EXPECT_EQ(HeadlessBoxes().size(), 1u);
  AudioNullSetFailOpen(false);
  DirectSoundForgetFailure();
  HeadlessClearBoxes();
  StopSoundForTest();
}

TEST(Mixer, SumsAndClamps) {
  StartSoundForTest();
  std::vector<int16_t> s(4410, 30000);
  std::vector<uint8_t> bytes = MakePcm16(s);
  TDSBufferId a = NewSoundBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), Pcm16(1, 44100));
  TDSBufferId b = NewSoundBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), Pcm16(1, 44100));
  RestartSoundBuffer(a, 1);
  RestartSoundBuffer(b, 1);
  int16_t out[64];
  // 30000 + 30000 is 60000, which must stop at 32767 and not wrap to a negative sample. 32 stereo
  // frames fill all 64 values, so index 63 is the last right sample.
  AudioMix(out, 32);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[63], 32767);
  StopSoundForTest();
}

// A new buffer of the format holding `bytes` from its start.
void MakeFilledBuffer(const TWaveFormat& f, const std::vector<uint8_t>& bytes, TAudioBuffer* raw) {
  // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // as well.
  ASSERT_EQ(AudioCreateBuffer(f, static_cast<uint32_t>(bytes.size()), raw), kAudioOk);
  void* p1;
  void* p2;
  uint32_t n1, n2;
  ASSERT_EQ(AudioLockBuffer(*raw, 0, static_cast<uint32_t>(bytes.size()), &p1, &n1, &p2, &n2), kAudioOk);
  // A lock of the whole buffer from 0 comes as one region, so copying n1 bytes to p1 covers
  // everything.
  std::memcpy(p1, bytes.data(), n1);
  ASSERT_EQ(AudioUnlockBuffer(*raw, p1, n1, p2, n2), kAudioOk);
}

TEST(Mixer, NonLoopingBufferStopsAtItsEnd) {
  StartSoundForTest();
  std::vector<int16_t> s(441, 1000);
  std::vector<uint8_t> bytes = MakePcm16(s);
  TWaveFormat f = Pcm16(1, 44100);
  TAudioBuffer raw = 0;
  ASSERT_NO_FATAL_FAILURE(MakeFilledBuffer(f, bytes, &raw));
  ASSERT_EQ(AudioPlayBuffer(raw, false), kAudioOk);
  AudioNullCapture(true);
  // The buffer lasts 441 frames or 10 ms, so 20 ms yields 882 output frames: frame 440 is its last
  // sample and frame 441 the first silence.
  ClockAdvance(20);
  bool playing = true;
  ASSERT_EQ(AudioIsBufferPlaying(raw, &playing), kAudioOk);
  EXPECT_FALSE(playing);
  const auto& c = AudioNullCaptured();
  ASSERT_EQ(c.size(), 882u * 2);
  EXPECT_EQ(c[440 * 2], 1000);
  EXPECT_EQ(c[441 * 2], 0);
  EXPECT_EQ(AudioSetBufferVolume(raw, 1), kAudioErrParam);
  EXPECT_EQ(AudioSetBufferPan(raw, 10001), kAudioErrParam);
  EXPECT_EQ(AudioReleaseBuffer(raw), kAudioOk);
  EXPECT_EQ(AudioReleaseBuffer(raw), kAudioErrHandle);
  StopSoundForTest();
}

}  // namespace

// A buffer shorter than one output step at the top frequency: the cursor
// wraps by more than the buffer's length within one frame and must stay in it.
TEST(Mixer, TinyLoopingBufferAtTheTopFrequencyStaysInside) {
  StartSoundForTest();
  struct TCase {
    uint16_t channels;
    uint32_t frames;
    // At 200000 Hz each output frame moves 200000 / 44100, about 4.5 source frames. In a one-frame
    // buffer, taking off the length once would still leave the cursor outside.
    uint32_t hertz;
  } cases[] = {{2, 1, 200000}, {1, 1, 200000}, {2, 2, 200000}, {1, 3, 150000}};
  for (const TCase& c : cases) {
    TWaveFormat f = Pcm16(c.channels, 44100);
    std::vector<int16_t> s(static_cast<size_t>(c.frames) * c.channels, 1234);
    std::vector<uint8_t> bytes = MakePcm16(s);
    TAudioBuffer raw = 0;
    ASSERT_NO_FATAL_FAILURE(MakeFilledBuffer(f, bytes, &raw));
    ASSERT_EQ(AudioSetBufferFrequency(raw, c.hertz), kAudioOk);
    ASSERT_EQ(AudioPlayBuffer(raw, true), kAudioOk);
    int16_t out[2 * 256];
    AudioMix(out, 256);
    int wrong = 0;
    // Every sample in the buffer is 1234, so any other value means the mixer read from elsewhere
    // or dropped out.
    for (int i = 0; i < 2 * 256; ++i) wrong += out[i] != 1234;
    uint32_t play = 0;
    EXPECT_EQ(AudioGetBufferPosition(raw, &play, nullptr), kAudioOk);
    EXPECT_EQ(AudioReleaseBuffer(raw), kAudioOk);
    EXPECT_EQ(wrong, 0) << c.channels << " channels, " << c.frames << " frames";
    EXPECT_LT(play, bytes.size());
  }
  StopSoundForTest();
}

// The streaming thread writes into a locked region outside every lock; a
// release of that buffer meanwhile (a shutdown on the window thread) must
// leave the region valid until the writer's Unlock, which then fails.
TEST(Mixer, LockedRegionOutlivesARelease) {
  StartSoundForTest();
  for (bool shutdown : {false, true}) {
    if (shutdown) EnsureDirectSound();
    std::vector<uint8_t> zero(4000, 0);
    TDSBufferId b = NewSoundBuffer(zero.data(), 4000, Pcm16(2, 44100));
    ASSERT_NE(b, 0);
    void* p1;
    void* p2;
    uint32_t n1, n2;
    // 2000 bytes from 3000 of 4000 give two regions of 1000 bytes, so both pointers have to
    // survive the release.
    ASSERT_TRUE(LockSoundBuffer(b, 3000, 2000, &p1, &n1, &p2, &n2));
    if (shutdown) {
      ShutdownDirectSound();
    } else {
      ReleaseSoundBuffer(b);
    }
    std::memset(p1, 0x5A, n1);  // the writer goes on
    std::memset(p2, 0x5A, n2);
    EXPECT_FALSE(UnlockSoundBuffer(b, p1, n1, p2, n2));
  }
  // A raw mixer buffer: Unlock after the release answers the handle error.
  ASSERT_TRUE(AudioOpenDevice());
  TAudioBuffer raw = 0;
  ASSERT_EQ(AudioCreateBuffer(Pcm16(1, 44100), 400, &raw), kAudioOk);
  void* p1;
  void* p2;
  uint32_t n1, n2;
  ASSERT_EQ(AudioLockBuffer(raw, 0, 400, &p1, &n1, &p2, &n2), kAudioOk);
  ASSERT_EQ(AudioReleaseBuffer(raw), kAudioOk);
  std::memset(p1, 1, n1);
  EXPECT_EQ(AudioUnlockBuffer(raw, p1, n1, p2, n2), kAudioErrHandle);
  // The first Unlock ended the held region; repeating it must answer the same error and not let go
  // of the memory twice.
  EXPECT_EQ(AudioUnlockBuffer(raw, p1, n1, p2, n2), kAudioErrHandle);
  AudioCloseDevice();
  StopSoundForTest();
}
