// The stream engine on the virtual clock with the null device: what plays is
// read back from the device's capture, one thread turn at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/msgbox.h"
#include "media/dsound.h"
#include "media/stream.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "media/sound_file.h"
#include "tests/media/media_support.h"
#include "tools/lib/oggenc.h"

namespace {

using namespace media_test;

std::vector<std::string> g_reports;
void CollectReport(const char* name) { g_reports.emplace_back(name); }

class Streams : public ::testing::Test {
 protected:
  void SetUp() override {
    UseScratchFolder();
    StartSoundForTest();
    ASSERT_EQ(EnsureDirectSound(), 0);
    g_reports.clear();
    SetStreamReportPost(CollectReport);
    HeadlessClearBoxes();
    AudioNullCapture(true);
  }
  void TearDown() override {
    StopSoundForTest();
    SetStreamReportPost(nullptr);
    HeadlessClearBoxes();
  }

  // A WAV of `ms` milliseconds of 44.1 kHz stereo holding `value`.
  void ConstantWav(const char* name, int ms, int16_t value) {
    std::vector<int16_t> s(static_cast<size_t>(44100) * ms / 1000 * 2, value);
    WriteFile(ScratchPath(name), MakeWav(Pcm16(2, 44100), MakePcm16(s)));
  }
  // Frames captured so far and the last frame whose left sample is not 0.
  static size_t Frames() { return AudioNullCaptured().size() / 2; }
  static long LastLoud() {
    const auto& c = AudioNullCaptured();
    for (size_t i = c.size() / 2; i-- > 0;) {
      if (c[2 * i] != 0) return static_cast<long>(i);
    }
    return -1;
  }
  static long FirstLoud() {
    const auto& c = AudioNullCaptured();
    for (size_t i = 0; i < c.size() / 2; ++i) {
      if (c[2 * i] != 0) return static_cast<long>(i);
    }
    return -1;
  }
};

TEST_F(Streams, OneSecondSoundPlaysToItsLastSampleAndIsFreed) {
  ConstantWav("one.wav", 1000, 1200);
  int32_t id = PlayStream("ONE.WAV", 1000, 0);
  ASSERT_GT(id, 0);
  EXPECT_EQ(GetStreamStatus(id), 1);
  int turns = 0;
  while (GetStreamStatus(id) == 1 && turns < 100) {
    long first = FirstLoud();
    if (first >= 0) {
      // Still playing: the last sample has not been rendered yet.
      EXPECT_LT(LastLoud() - first + 1, 44100) << "at turn " << turns;
    }
    StreamThreadStep();
    ++turns;
  }
  AudioNullPump();
  long first = FirstLoud();
  ASSERT_GE(first, 0);
  EXPECT_EQ(LastLoud() - first + 1, 44100);
  EXPECT_EQ(StreamCount(), 0) << "freed in the pass that saw the end";
  EXPECT_EQ(GetStreamStatus(id), 0);
  // What the file holds, at full volume (the first volume call on a new
  // buffer passes -1, never 0), on both sides.
  const auto& c = AudioNullCaptured();
  for (long i = first; i < first + 44100; ++i) ASSERT_NEAR(c[2 * i + 1], 1200, 2) << i;
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(Streams, WrongByteRateInTheHeaderDoesNotCutTheSoundShort) {
  // The byte rate field of a PCM header is often wrong; when the end is
  // heard follows from the rate and the block size, as the mixer plays it.
  for (uint32_t byte_rate : {1000u, 1000000u}) {
    TWaveFormat f = Pcm16(2, 44100);
    f.avg_bytes_per_sec = byte_rate;
    std::vector<int16_t> s(44100 * 2, 1200);
    WriteFile(ScratchPath("rate.wav"), MakeWav(f, MakePcm16(s)));
    AudioNullCapture(true);
    int32_t id = PlayStream("rate.wav", 1000, 0);
    for (int turns = 0; turns < 100 && GetStreamStatus(id) == 1; ++turns) StreamThreadStep();
    EXPECT_EQ(GetStreamStatus(id), 0) << byte_rate;
    AudioNullPump();
    long first = FirstLoud();
    ASSERT_GE(first, 0) << byte_rate;
    EXPECT_EQ(LastLoud() - first + 1, 44100) << byte_rate;
  }
}

TEST_F(Streams, LoopingStreamReportsItsFirstEnd) {
  ConstantWav("loop.wav", 500, 800);
  int32_t id = PlayStream("loop.wav", 1000, 1);
  size_t previous = 0;
  int turns = 0;
  while (GetStreamStatus(id) == 1 && turns < 100) {
    AudioNullPump();
    previous = Frames();
    StreamThreadStep();
    ++turns;
  }
  ASSERT_EQ(GetStreamStatus(id), -1);
  AudioNullPump();
  long first = FirstLoud();
  ASSERT_GE(first, 0);
  // The mark turns on at the first pass after the end of the data is heard.
  EXPECT_LE(static_cast<long>(previous) - first, 22050 + 100);
  EXPECT_GE(static_cast<long>(Frames()) - first, 22050);
  // It goes on playing (and looping) with the mark on; clearing it brings it
  // back within a pass, as the end-mark time has passed.
  for (int i = 0; i < 20; ++i) StreamThreadStep();
  EXPECT_EQ(GetStreamStatus(id), -1);
  ClearStreamEndMark(id);
  EXPECT_EQ(GetStreamStatus(id), 1);
  StreamThreadStep();
  EXPECT_EQ(GetStreamStatus(id), -1);
  AudioNullPump();
  EXPECT_EQ(LastLoud(), static_cast<long>(Frames()) - 1) << "no gap";
  EXPECT_EQ(StopStream(id), 0);
  EXPECT_EQ(GetStreamStatus(id), 0);
}

TEST_F(Streams, FadeOutHasAMonotoneEnvelopeAndRemovesTheStream) {
  ConstantWav("long.wav", 3000, 10000);
  int32_t id = PlayStream("long.wav", 1000, 1);
  StreamThreadStep();
  ASSERT_EQ(GetStreamStatus(id), 1);
  AudioNullCapture(true);
  FadeOutStream(id, 0, 1000);
  uint32_t start = timeGetTime();
  int turns = 0;
  while (StreamCount() > 0 && turns < 50) {
    StreamThreadStep();
    ++turns;
  }
  EXPECT_EQ(StreamCount(), 0);
  EXPECT_GE(ClockDiff(timeGetTime(), start), 1000);
  EXPECT_LT(ClockDiff(timeGetTime(), start), 1300);
  ClockAdvance(20);
  AudioNullPump();
  const auto& c = AudioNullCaptured();
  int last = 32767;
  size_t loud_until = 0;
  for (size_t i = 0; i < c.size() / 2; ++i) {
    int v = std::abs(static_cast<int>(c[2 * i]));
    ASSERT_LE(v, last) << "frame " << i;
    last = v;
    if (v > 0) loud_until = i;
  }
  EXPECT_GT(loud_until, 44100u * 8 / 10);  // it faded over about a second
  EXPECT_EQ(last, 0);
  EXPECT_EQ(GetStreamStatus(id), 0);
}

TEST_F(Streams, FadeToAVolumeEndsAndKeepsPlaying) {
  ConstantWav("long.wav", 3000, 10000);
  int32_t id = PlayStream("long.wav", 1000, 1);
  StreamThreadStep();
  FadeStream(id, 500, 0);  // completes at the next pass
  StreamThreadStep();
  AudioNullCapture(true);
  ClockAdvance(20);
  AudioNullPump();
  const auto& c = AudioNullCaptured();
  ASSERT_FALSE(c.empty());
  EXPECT_NEAR(c.back(), 5000, 2);  // 500 of 1000 is -602
  EXPECT_EQ(GetStreamStatus(id), 1);
}

TEST_F(Streams, MissingFilePostsOneReportAndNoBox) {
  int32_t id = PlayStream("nothere.wav", 1000, 0);
  ASSERT_GT(id, 0);
  StreamThreadStep();
  StreamThreadStep();
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "nothere.wav");
  EXPECT_EQ(GetStreamStatus(id), 0);
  EXPECT_EQ(StreamCount(), 0);
  EXPECT_TRUE(HeadlessBoxes().empty()) << "the streaming thread shows no box";
  // The default post queues the report for the window thread to show.
  SetStreamReportPost(nullptr);
  PlayStream("neither.mp3", 1000, 0);
  StreamThreadStep();
  EXPECT_TRUE(HeadlessBoxes().empty());
  ShowStreamReports();
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_EQ(HeadlessBoxes()[0].text, "ファイル[neither.mp3]が発見できませんでした。");
  EXPECT_EQ(HeadlessBoxes()[0].style & MB_ICONMASK, MB_ICONERROR);
  ShowStreamReports();
  EXPECT_EQ(HeadlessBoxes().size(), 1u);
}

TEST_F(Streams, LongNamesAreCutAndLowerCased) {
  std::string name = "ABC" + std::string(300, 'x') + ".wav";
  PlayStream(name.c_str(), 1000, 0);
  StreamThreadStep();
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "abc" + std::string(256, 'x'));
}

TEST_F(Streams, EightBitWavPlays) {
  std::vector<uint8_t> data(22050, 128 + 64);
  WriteFile(ScratchPath("eight.wav"), MakeWav(TWaveFormat{1, 1, 22050, 22050, 1, 8}, data));
  int32_t id = PlayStream("eight.wav", 1000, 0);
  for (int turns = 0; turns < 50 && GetStreamStatus(id) != 0; ++turns) StreamThreadStep();
  EXPECT_EQ(StreamCount(), 0);
  ClockAdvance(20);
  AudioNullPump();
  long first = FirstLoud();
  ASSERT_GE(first, 0);
  // One second at half the output rate: 44,100 output frames, and the 8-bit
  // silence (0x80) around it is 0.
  EXPECT_NEAR(LastLoud() - first + 1, 44100, 2);
  EXPECT_NEAR(AudioNullCaptured()[2 * (first + 100)], 64 * 256, 20);
}

TEST_F(Streams, StoppedOrFadedBeforeOpeningIsFreedUnopened) {
  int32_t a = PlayStream("nothere.wav", 1000, 0);
  int32_t b = PlayStream("nothere.wav", 1000, 0);
  StopStream(a);
  FadeOutStream(b, 0, 500);  // no ring yet: removed at the next pass
  EXPECT_EQ(GetStreamStatus(a), 0);
  EXPECT_EQ(GetStreamStatus(b), 0);
  StreamThreadStep();
  EXPECT_EQ(StreamCount(), 0);
  EXPECT_TRUE(g_reports.empty()) << "never opened, never reported";
  EXPECT_EQ(GetStreamStatus(0), 0);
  EXPECT_GT(b, a);
}

TEST_F(Streams, NextStreamPanAppliesOnce) {
  ConstantWav("long.wav", 3000, 4000);
  SetNextStreamPan(10000);
  int32_t a = PlayStream("long.wav", 1000, 1);
  StreamThreadStep();
  AudioNullCapture(true);
  ClockAdvance(30);
  AudioNullPump();
  ASSERT_FALSE(AudioNullCaptured().empty());
  EXPECT_EQ(AudioNullCaptured()[0], 0);
  EXPECT_NEAR(AudioNullCaptured()[1], 4000, 5);
  StopStream(a);
  StreamThreadStep();
  int32_t b = PlayStream("long.wav", 1000, 1);
  StreamThreadStep();
  AudioNullCapture(true);
  ClockAdvance(30);
  AudioNullPump();
  EXPECT_NEAR(AudioNullCaptured()[0], 4000, 5);
  EXPECT_NEAR(AudioNullCaptured()[1], 4000, 5);
  SetStreamPan(b, -10000);
  StreamThreadStep();
  AudioNullCapture(true);
  ClockAdvance(30);
  AudioNullPump();
  EXPECT_NEAR(AudioNullCaptured()[0], 4000, 5);
  EXPECT_EQ(AudioNullCaptured()[1], 0);
}

TEST_F(Streams, PauseHoldsAndResumeGoesOn) {
  // A ramp, so the captured samples tell where in the file the stream is.
  std::vector<int16_t> s(44100 * 2 * 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(1 + (i / 2) % 30000);
  WriteFile(ScratchPath("ramp.wav"), MakeWav(Pcm16(2, 44100), MakePcm16(s)));
  int32_t id = PlayStream("ramp.wav", 1000, 1);
  StreamThreadStep();
  StreamThreadStep();
  PauseStream(id);
  StreamThreadStep();
  AudioNullCapture(true);
  for (int i = 0; i < 5; ++i) StreamThreadStep();
  AudioNullPump();
  EXPECT_EQ(LastLoud(), -1) << "silent while paused";
  ResumeStream(id);
  StreamThreadStep();
  ClockAdvance(5);
  AudioNullPump();
  long first = FirstLoud();
  ASSERT_GE(first, 0);
  int16_t at_resume = AudioNullCaptured()[2 * first];
  EXPECT_GT(at_resume, 1);
  AudioNullCapture(true);
  ClockAdvance(10);
  AudioNullPump();
  EXPECT_EQ(AudioNullCaptured().size(), 441u * 2);
  EXPECT_EQ(GetStreamStatus(id), 1);
}

TEST_F(Streams, FrequencyRequestSlowsTheStream) {
  std::vector<int16_t> s(44100 * 4 * 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(1 + (i / 2) % 30000);
  WriteFile(ScratchPath("ramp.wav"), MakeWav(Pcm16(2, 44100), MakePcm16(s)));
  int32_t id = PlayStream("ramp.wav", 1000, 1);
  StreamThreadStep();
  SetStreamFreq(id, 22050);
  StreamThreadStep();
  AudioNullCapture(true);
  ClockAdvance(100);
  AudioNullPump();
  const auto& c = AudioNullCaptured();
  ASSERT_EQ(c.size(), 4410u * 2);
  // Half speed: the ramp climbs one step every two frames.
  EXPECT_NEAR(c[2 * 4409] - c[0], 2205, 6);
}

TEST_F(Streams, QueuedWavFollowsTheCurrentFile) {
  ConstantWav("a.wav", 300, 1000);
  ConstantWav("b.wav", 300, 2000);
  int32_t id = PlayStream("a.wav", 1000, 0);
  QueueStreamFiles(id, "b.wav", "", 0);
  int turns = 0;
  while (GetStreamStatus(id) != 0 && turns < 100) {
    StreamThreadStep();
    ++turns;
  }
  AudioNullPump();
  const auto& c = AudioNullCaptured();
  long first = FirstLoud();
  ASSERT_GE(first, 0);
  // a plays to its end (once: the queue made it repeat until the switch),
  // then b, without a gap.
  size_t n1 = 0, n2 = 0;
  long i = first;
  while (i < static_cast<long>(c.size() / 2) && std::abs(c[2 * i] - 1000) <= 3) ++n1, ++i;
  while (i < static_cast<long>(c.size() / 2) && std::abs(c[2 * i] - 2000) <= 3) ++n2, ++i;
  EXPECT_EQ(n1, 13230u);
  EXPECT_EQ(n2, 13230u);
  EXPECT_EQ(LastLoud(), i - 1);
}

TEST_F(Streams, InitDdsDoesNotWaitOnAnInactiveOutput) {
  ConstantWav("long.wav", 3000, 10000);
  PlayStream("long.wav", 1000, 1);
  PlayStream("long.wav", 1000, 1);
  StreamThreadStep();
  // A movie shuts the output down with streams still listed.
  ShutdownDirectSound();
  EXPECT_EQ(StreamCount(), 2);
  InitDDS();
  EXPECT_EQ(StreamCount(), 0);
  EXPECT_EQ(EnsureDirectSound(), 0);
  EXPECT_EQ(SoundBufferCount(), 1);
}

TEST_F(Streams, StreamsWhoseRingWentWithAShutdownEnd) {
  ConstantWav("long.wav", 3000, 10000);
  int32_t id = PlayStream("long.wav", 1000, 1);
  StreamThreadStep();
  ASSERT_EQ(GetStreamStatus(id), 1);
  ShutdownDirectSound();  // with the stream still listed
  ASSERT_EQ(EnsureDirectSound(), 0);
  int32_t fresh = PlayStream("long.wav", 1000, 1);
  StreamThreadStep();
  EXPECT_EQ(GetStreamStatus(id), 0);
  EXPECT_EQ(GetStreamStatus(fresh), 1);
  EXPECT_EQ(StreamCount(), 1);
  EXPECT_EQ(SoundBufferCount(), 2);  // the silent buffer and the new ring
}

int32_t g_nested_id = -1;
void PlayDuringWarning() { g_nested_id = PlayStream("long.wav", 1000, 0); }
bool RefuseAll(const TWaveFormat&) { return true; }

TEST_F(Streams, NoStreamStartsWhileTheFailureWarningIsOpen) {
  ShutdownDirectSound();
  AudioNullSetFormatFilter(RefuseAll);
  SetDialogHook(PlayDuringWarning);  // runs as the warning opens
  EXPECT_EQ(PlayStream("long.wav", 1000, 0), 0);
  SetDialogHook(nullptr);
  EXPECT_EQ(g_nested_id, 0);
  EXPECT_EQ(StreamCount(), 0);
  EXPECT_EQ(HeadlessBoxes().size(), 1u);
  InitDDS();  // returns at once
  QueueStreamFiles(1, "x.wav", "", 0);
  AudioNullSetFormatFilter(nullptr);
  DirectSoundForgetFailure();
  HeadlessClearBoxes();
}

TEST_F(Streams, SpeedUpShortensMonoVoices) {
  std::vector<int16_t> s(22050 * 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(((i / 40) % 2) ? 3000 : -3000);
  WriteFile(ScratchPath("voice.wav"), MakeWav(Pcm16(1, 22050), MakePcm16(s)));
  SetNextStreamFast();
  int32_t fast = PlayStream("voice.wav", 1000, 0);
  int32_t plain = PlayStream("voice.wav", 1000, 0);
  uint32_t start = timeGetTime();
  uint32_t fast_end = 0, plain_end = 0;
  for (int turns = 0; turns < 100 && (GetStreamStatus(fast) || GetStreamStatus(plain)); ++turns) {
    StreamThreadStep();
    if (!fast_end && !GetStreamStatus(fast)) fast_end = timeGetTime();
    if (!plain_end && !GetStreamStatus(plain)) plain_end = timeGetTime();
  }
  ASSERT_NE(fast_end, 0u);
  ASSERT_NE(plain_end, 0u);
  int32_t fast_ms = ClockDiff(fast_end, start), plain_ms = ClockDiff(plain_end, start);
  EXPECT_GT(plain_ms, 2000);
  EXPECT_LT(fast_ms, plain_ms * 7 / 10);
  // Stereo voices keep their length.
  std::vector<int16_t> st(22050 * 2 * 2);
  for (size_t i = 0; i < st.size(); ++i) st[i] = static_cast<int16_t>(((i / 80) % 2) ? 3000 : -3000);
  WriteFile(ScratchPath("stereo.wav"), MakeWav(Pcm16(2, 22050), MakePcm16(st)));
  SetNextStreamFast();
  int32_t stereo = PlayStream("stereo.wav", 1000, 0);
  start = timeGetTime();
  for (int turns = 0; turns < 100 && GetStreamStatus(stereo); ++turns) StreamThreadStep();
  EXPECT_GT(ClockDiff(timeGetTime(), start), 2000);
}


TEST_F(Streams, PausedStreamHoldsItsEndUntilResumed) {
  // Paused longer than it had left to play: it must not end while paused,
  // and after the resume the whole second is heard.
  ConstantWav("one.wav", 1000, 1200);
  int32_t id = PlayStream("one.wav", 1000, 0);
  StreamThreadStep();
  StreamThreadStep();  // the data has ended in the ring: end and stop times set
  PauseStream(id);
  for (int i = 0; i < 30; ++i) StreamThreadStep();  // over three seconds
  EXPECT_EQ(GetStreamStatus(id), 1) << "paused, not ended";
  ResumeStream(id);
  int turns = 0;
  while (GetStreamStatus(id) == 1 && turns < 100) {
    StreamThreadStep();
    ++turns;
  }
  EXPECT_EQ(GetStreamStatus(id), 0);
  AudioNullPump();
  size_t loud = 0;
  const auto& c = AudioNullCaptured();
  for (size_t i = 0; i < c.size(); i += 2) loud += c[i] != 0;
  EXPECT_EQ(loud, 44100u);
}

float QuietThenClick(int f, int) { return f == 440000 ? 0.9f : 0.0f; }

TEST_F(Streams, OggPlayedOnceGoesFromPlayingToRemoved) {
  // Ten seconds of silence and a click pack into a few pages, so the last
  // request decodes more than it may answer and holds a rest back: the end
  // mark must wait for that rest, as the stop does.
  EncodeOgg(ScratchPath("quiet.ogg"), 2, 44100, 441000, QuietThenClick);
  int32_t id = PlayStream("quiet.ogg", 1000, 0);
  int turns = 0;
  while (GetStreamStatus(id) == 1 && turns < 400) {
    StreamThreadStep();
    ++turns;
  }
  EXPECT_EQ(GetStreamStatus(id), 0) << "never seen ended while it plays";
  EXPECT_EQ(StreamCount(), 0);
  AudioNullPump();
  EXPECT_GE(LastLoud(), 0) << "the click at the end was heard";
}

// Every frame of a file from `first` on in the capture, within the -1
// volume step; the count of matching frames.
size_t MatchRun(const std::vector<int16_t>& c, long first, const std::vector<int16_t>& want, int channels) {
  size_t frames = want.size() / channels;
  size_t n = 0;
  for (; n < frames && static_cast<size_t>(first) + n < c.size() / 2; ++n) {
    int16_t l = want[n * channels];
    int16_t r = want[n * channels + (channels - 1)];
    if (std::abs(c[2 * (first + n)] - l) > 1 + std::abs(l) / 500) break;
    if (std::abs(c[2 * (first + n) + 1] - r) > 1 + std::abs(r) / 500) break;
  }
  return n;
}

TEST_F(Streams, TenSecondsCrossTheRingWrapIntact) {
  std::vector<int16_t> s(44100 * 10 * 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(100 + (i * 7) % 20000);
  WriteFile(ScratchPath("ten.wav"), MakeWav(Pcm16(2, 44100), MakePcm16(s)));
  int32_t id = PlayStream("ten.wav", 1000, 0);
  for (int turns = 0; turns < 200 && GetStreamStatus(id) != 0; ++turns) StreamThreadStep();
  EXPECT_EQ(StreamCount(), 0);
  ClockAdvance(50);
  AudioNullPump();
  long first = FirstLoud();
  ASSERT_GE(first, 0);
  EXPECT_EQ(MatchRun(AudioNullCaptured(), first, s, 2), 441000u);
  EXPECT_EQ(LastLoud() - first + 1, 441000);
}

// Noise: it packs into many pages, as music does (a pure tone fits seconds into one).
float Noise(int f, int c) {
  uint32_t x = static_cast<uint32_t>(f * 2 + c) * 2654435761u;
  x ^= x >> 15;
  return 0.3f * (static_cast<float>(x & 0xFFFF) / 32768.0f - 1.0f);
}
float Tone660(int f, int c) { return 0.4f * std::sin(6.2831853f * 660.0f * (c + 1) * f / 44100.0f); }

// Plays a.ogg with b.ogg queued, before the thread opened the stream or
// after; answers the frames of both heard in order without a gap.
size_t PlayQueuedOggPair(bool queue_before_open) {
  std::vector<int16_t> a = ReferenceDecode(ScratchPath("a.ogg"));
  std::vector<int16_t> b = ReferenceDecode(ScratchPath("b.ogg"));
  AudioNullCapture(true);
  int32_t id = PlayStream("a.ogg", 1000, 0);
  if (queue_before_open) {
    QueueStreamFiles(id, "b.ogg", "", 0);
  } else {
    StreamThreadStep();  // opened: the queue reaches the Ogg reader at the next turn
    QueueStreamFiles(id, "b.ogg", "", 0);
  }
  for (int turns = 0; turns < 100 && GetStreamStatus(id) != 0; ++turns) StreamThreadStep();
  EXPECT_EQ(StreamCount(), 0);
  ClockAdvance(50);
  AudioNullPump();
  // The start of the sound: the first frame that is not silent on the right,
  // less the leading zeros of the reference.
  const auto& c = AudioNullCaptured();
  long lead = 0;
  while (a[2 * lead + 1] == 0) ++lead;
  long first = -1;
  for (size_t i = 0; i < c.size() / 2; ++i) {
    if (c[2 * i + 1] != 0) {
      first = static_cast<long>(i) - lead;
      break;
    }
  }
  if (first < 0) return 0;
  std::vector<int16_t> both = a;
  both.insert(both.end(), b.begin(), b.end());
  return MatchRun(c, first, both, 2);
}

TEST_F(Streams, OggStreamWithQueuedFilePlaysBothWithoutAGap) {
  // The first file outlasts what the open decodes (0.8 s), so the queue
  // comes before its end.
  EncodeOgg(ScratchPath("a.ogg"), 2, 44100, 88200, Noise);
  EncodeOgg(ScratchPath("b.ogg"), 2, 44100, 20000, Tone660);
  ASSERT_EQ(ReferenceDecode(ScratchPath("a.ogg")).size(), 176400u);
  EXPECT_EQ(PlayQueuedOggPair(false), 108200u);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(Streams, FilesQueuedOnAnOggStreamBeforeItOpensAreNotLost) {
  // Queued before the thread has opened the stream (or made its Ogg
  // context): the queue waits for the reader and follows the first file.
  EncodeOgg(ScratchPath("a.ogg"), 2, 44100, 20000, Noise);
  EncodeOgg(ScratchPath("b.ogg"), 2, 44100, 20000, Tone660);
  EXPECT_EQ(PlayQueuedOggPair(true), 40000u);
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(Streams, OggOfHeadersOnlyEndsAtOnce) {
  EncodeOgg(ScratchPath("a.ogg"), 2, 44100, 20000, Tone660);
  WriteFile(ScratchPath("heads.ogg"), OggHeadersOnly(ReadFile(ScratchPath("a.ogg"))));
  PlayStream("heads.ogg", 1000, 0);
  const uint32_t start = timeGetTime();
  for (int turns = 0; turns < 30 && StreamCount() > 0; ++turns) StreamThreadStep();
  EXPECT_EQ(StreamCount(), 0);
  // Opened at the first pass and removed at the next: no 0.4 s blocks of
  // made-up silence to play first.
  EXPECT_LT(ClockDiff(timeGetTime(), start), 400);
  EXPECT_TRUE(g_reports.empty());
}

// Short bursts two seconds apart, near silence between them.
float BurstEveryTwoSeconds(int f, int c) {
  int k = f % 88200;
  return k < 512 ? 0.5f * std::sin(0.05f * static_cast<float>(k) * static_cast<float>(c + 1)) : 0.0f;
}

TEST_F(Streams, OggRestLargerThanTheRingsRoomNeverOverwritesUnplayedAudio) {
  // At the lowest quality the pages of near silence hold about ten seconds
  // each: one decode gives more than the ring takes at its next refill.
  WriteFile(ScratchPath("sparse.ogg"), EncodeOggFixture(2, 44100, 44100 * 30, -0.1f, BurstEveryTwoSeconds));
  int64_t largest_page = 0, previous = 0;
  for (const TOggPageSpan& p : OggPageSpans(ReadFile(ScratchPath("sparse.ogg")))) {
    if (p.granule <= 0) continue;
    largest_page = std::max(largest_page, p.granule - previous);
    previous = p.granule;
  }
  ASSERT_GT(largest_page * 4, 1411200 * 9 / 10) << "the fixture needs pages longer than the refill room";
  std::vector<int16_t> ref = ReferenceDecode(ScratchPath("sparse.ogg"));
  ASSERT_EQ(ref.size(), 44100u * 30 * 2);
  int32_t id = PlayStream("sparse.ogg", 1000, 0);
  for (int turns = 0; turns < 400 && GetStreamStatus(id) != 0; ++turns) StreamThreadStep();
  EXPECT_EQ(StreamCount(), 0);
  ClockAdvance(50);
  AudioNullPump();
  long lead = 0;
  while (ref[2 * lead] == 0) ++lead;
  long first = FirstLoud() - lead;
  ASSERT_GE(first, 0);
  EXPECT_EQ(MatchRun(AudioNullCaptured(), first, ref, 2), 44100u * 30);
}

// Counts the plain opens of located files: every read of a WAV request.
TSoundFileSource g_counted;
int g_located_opens = 0;
FILE* CountedOpenLocated(const std::string& path) {
  ++g_located_opens;
  return g_counted.open_located(path);
}

TEST_F(Streams, ShortLoopingWavOpensItsFileOncePerFill) {
  // One stereo frame, looping: a fill goes round it 17,640 times.
  WriteFile(ScratchPath("frame.wav"), MakeWav(Pcm16(2, 44100), MakePcm16({3000, 3000})));
  g_counted = GetSoundFileSource();
  TSoundFileSource counted = g_counted;
  counted.open_located = CountedOpenLocated;
  SetSoundFileSource(counted);
  g_located_opens = 0;
  int32_t id = PlayStream("frame.wav", 1000, 1);
  StreamThreadStep();  // opened: two chunks, then the refill to 1.2 s
  EXPECT_LE(g_located_opens, 2);
  for (int i = 0; i < 20; ++i) {
    g_located_opens = 0;
    StreamThreadStep();
    EXPECT_LE(g_located_opens, 1) << "turn " << i;
  }
  SetSoundFileSource(g_counted);
  EXPECT_EQ(GetStreamStatus(id), -1);
  // The loop plays without a gap: every frame from the first on is the frame.
  AudioNullPump();
  const auto& c = AudioNullCaptured();
  long first = FirstLoud();
  ASSERT_GE(first, 0);
  ASSERT_GT(c.size() / 2 - first, 44100u);
  for (size_t i = first; i < c.size() / 2; ++i) ASSERT_NEAR(c[2 * i], 3000, 5) << i;  // within the -1 volume step
}

}  // namespace
