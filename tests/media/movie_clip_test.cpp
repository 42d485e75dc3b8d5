// One movie clip: on the virtual clock in the manual mode (the worker's
// steps taken by the test), and with its real worker thread on the real
// clock (these also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "media/dsound.h"
#include "platform/audio.h"
#include "media/movie_clip.h"
#include "media/movie_file.h"
#include "platform/clock.h"
#include "tests/media/media_support.h"
#include "tests/media/movie_fixture.h"
#include "tools/lib/moviegen.h"

namespace {

int64_t RealMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

uint32_t ShownColour(TMovieClip* c) {
  int32_t w = 0, h = 0, stride = 0;
  const uint8_t* p = MovieClipPicture(c, &w, &h, &stride, nullptr);
  if (!p) return 0xFFFFFFFF;
  const uint8_t* px = p + static_cast<size_t>(h / 2) * stride + 4 * (w / 2);
  return static_cast<uint32_t>(px[2]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[0];
}

TMovieClip* OpenFile(const std::string& path, const TMovieClipOptions& options = TMovieClipOptions{}) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  TMovieOpenError error;
  std::string why;
  TMovieClip* c = MovieClipOpen(MovieSourceFromStream(f), options, &error, &why);
  EXPECT_NE(c, nullptr) << why;
  return c;
}

std::string AviMovie(int pictures = 75) {
  TTestMovie m;
  m.container = "avi";
  m.pictures = pictures;
  return CachedTestMovie(m);
}

class ClipManual : public ::testing::Test {
 protected:
  void SetUp() override {
    media_test::StartSoundForTest();
    MovieUseManualDecoder(true);
  }
  void TearDown() override {
    MovieUseManualDecoder(false);
    media_test::StopSoundForTest();
  }
};

TEST_F(ClipManual, PicturesTooLateToBeSeenAreNotConverted) {
  TMovieClip* c = OpenFile(AviMovie());
  ASSERT_NE(c, nullptr);
  MovieClipStart(c);
  EXPECT_TRUE(MovieClipAdvance(c));
  EXPECT_TRUE(NearColour(ShownColour(c), TestMovieColour(0)));
  // A second goes by in one piece: the pictures in between were due and
  // gone before anyone could see them.
  for (int i = 0; i < 10; ++i) {
    Sleep(100);
    AudioNullPump();
  }
  MovieClipAdvance(c);
  EXPECT_TRUE(NearColour(ShownColour(c), TestMovieColour(25))) << std::hex << ShownColour(c);
  const TMovieClipStats s = MovieClipGetStats(c);
  EXPECT_GE(s.dropped, 20);
  EXPECT_LE(s.converted, 10);
  MovieClipStop(c);
  EXPECT_EQ(MovieClipLiveCount(), 0);
}

TEST_F(ClipManual, TheClockGoesOnWhenTheSoundOutputIsShutDown) {
  TMovieClip* c = OpenFile(AviMovie());
  ASSERT_NE(c, nullptr);
  MovieClipStart(c);
  for (int i = 0; i < 50; ++i) {
    Sleep(10);
    MovieClipAdvance(c);
  }
  const int64_t before = MovieClipClock(c);
  EXPECT_NEAR(before, 500, 20);
  ShutdownDirectSound();
  for (int i = 0; i < 50; ++i) {
    Sleep(10);
    MovieClipAdvance(c);
  }
  EXPECT_NEAR(MovieClipClock(c), 1000, 30);
  EXPECT_TRUE(NearPicture(ShownColour(c), 25, true));
  MovieClipStop(c);
  EnsureDirectSound();
}

// A movie whose pictures never decode (their start codes are gone): the
// decoder hands out sound while it looks for them. A looping clip must not
// hold that sound pass after pass: the decoder waits once it is a few
// seconds ahead, with the sound output and after it went.
TEST_F(ClipManual, SoundDecodedWhilePicturesAreSoughtStaysBounded) {
  std::vector<uint8_t> bytes = media_test::ReadFile(AviMovie());
  const uint8_t start_code[4] = {0, 0, 1, 0};
  int removed = 0;
  for (size_t at = 0; at + 4 <= bytes.size(); ++at) {
    if (std::equal(start_code, start_code + 4, bytes.begin() + static_cast<ptrdiff_t>(at))) {
      bytes[at + 3] = 0xB2;  // user data: skipped by the decoder
      ++removed;
    }
  }
  ASSERT_GE(removed, 75);
  media_test::UseScratchFolder();
  const std::string path = media_test::ScratchPath("blind.avi");
  media_test::WriteFile(path, bytes);
  constexpr int64_t kBound = 6 * 44100;  // frames: what four seconds ahead and one decoded piece stay under
  for (const bool output : {true, false}) {
    SCOPED_TRACE(output ? "with the sound output" : "after the output went");
    TMovieClipOptions o;
    o.loop = true;
    TMovieClip* c = OpenFile(path, o);
    ASSERT_NE(c, nullptr);
    MovieClipStart(c);
    if (!output) ShutdownDirectSound();
    for (int i = 0; i < 20; ++i) {
      Sleep(100);
      AudioNullPump();
      EXPECT_FALSE(MovieClipCompleted(c));
      MovieClipAdvance(c);
    }
    EXPECT_LE(MovieClipGetStats(c).sound_held_max, kBound);
    EXPECT_NEAR(MovieClipClock(c), 2000, 40);
    MovieClipStop(c);
    EnsureDirectSound();
  }
  EXPECT_EQ(MovieClipLiveCount(), 0);
}

// A looping program stream whose last sound packet claims to lie ten hours
// in and whose pictures never decode: the decoder must wait for the clock there, not start the movie over
// and over (each pass ending ten hours further on, the sound buffer let go
// at each gap) as fast as it can.
TEST_F(ClipManual, ASoundTimeFarAheadDoesNotSpinALoop) {
  TTestMovie m;
  m.container = "mpeg";
  m.pictures = 10;  // many passes in the test's two seconds
  m.tone_from_ms = 100;
  m.tone_to_ms = 300;
  std::vector<uint8_t> bytes = media_test::ReadFile(CachedTestMovie(m));
  const uint8_t sound_packet[4] = {0, 0, 1, 0xC0};
  size_t last = 0;
  for (size_t at = 0; at + 11 <= bytes.size(); ++at)
    if (std::equal(sound_packet, sound_packet + 4, bytes.begin() + static_cast<ptrdiff_t>(at))) last = at;
  ASSERT_GT(last, 0u);
  // Its pictures never decode either (their start codes are gone), so
  // nothing but the clock holds the decoder back.
  const uint8_t start_code[4] = {0, 0, 1, 0};
  for (size_t at = 0; at + 4 <= bytes.size(); ++at)
    if (std::equal(start_code, start_code + 4, bytes.begin() + static_cast<ptrdiff_t>(at))) bytes[at + 3] = 0xB2;
  uint8_t* pts = &bytes[last + 6];
  ASSERT_EQ(pts[0] & 0xF1, 0x21) << "the packet starts with its time stamp";
  // 33 bits in 3 + 15 + 15, each part closed by a marker bit.
  const uint64_t p = 36000ull * 90000;
  pts[0] = static_cast<uint8_t>(0x21 | ((p >> 29) & 0x0E));
  pts[1] = static_cast<uint8_t>(p >> 22);
  pts[2] = static_cast<uint8_t>(((p >> 14) & 0xFE) | 1);
  pts[3] = static_cast<uint8_t>(p >> 7);
  pts[4] = static_cast<uint8_t>(((p << 1) & 0xFE) | 1);
  media_test::UseScratchFolder();
  const std::string path = media_test::ScratchPath("far.mpg");
  media_test::WriteFile(path, bytes);
  TMovieClipOptions o;
  o.loop = true;
  TMovieClip* c = OpenFile(path, o);
  ASSERT_NE(c, nullptr);
  MovieClipStart(c);
  for (int i = 0; i < 20; ++i) {
    Sleep(100);
    AudioNullPump();
    MovieClipAdvance(c);
  }
  EXPECT_LE(MovieClipGetStats(c).passes, 1);
  EXPECT_NEAR(MovieClipClock(c), 2000, 40);
  MovieClipStop(c);
  EXPECT_EQ(MovieClipLiveCount(), 0);
}

TEST_F(ClipManual, ARestartPlaysTheRangeWithTheClockFromZero) {
  TMovieClipOptions o;
  o.from_ms = 2000;
  TMovieClip* c = OpenFile(AviMovie(), o);
  ASSERT_NE(c, nullptr);
  MovieClipStart(c);
  MovieClipAdvance(c);
  EXPECT_TRUE(NearColour(ShownColour(c), TestMovieColour(50)));
  for (int i = 0; i < 200 && !MovieClipCompleted(c); ++i) {
    Sleep(10);
    MovieClipAdvance(c);
  }
  EXPECT_TRUE(MovieClipCompleted(c));
  EXPECT_TRUE(NearColour(ShownColour(c), TestMovieColour(74)));
  MovieClipRestart(c, 400, 800);
  EXPECT_FALSE(MovieClipCompleted(c));
  MovieClipAdvance(c);
  EXPECT_LE(MovieClipClock(c), 10);
  EXPECT_TRUE(NearColour(ShownColour(c), TestMovieColour(10)));
  for (int i = 0; i < 100 && !MovieClipCompleted(c); ++i) {
    Sleep(10);
    MovieClipAdvance(c);
  }
  EXPECT_TRUE(MovieClipCompleted(c));
  EXPECT_NEAR(MovieClipClock(c), 400, 20);
  EXPECT_TRUE(NearColour(ShownColour(c), TestMovieColour(19)));
  MovieClipStop(c);
}

// --- the real worker thread ------------------------------------------------

class ClipThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    ClockUseReal();
    MovieUseManualDecoder(false);
    DirectSoundForgetFailure();
    AudioNullSetFailOpen(false);
    EnsureDirectSound();
  }
  void TearDown() override {
    ShutdownDirectSound();
    ClockUseVirtual();
  }
};

TEST_F(ClipThreaded, TheWorkerDecodesAheadOfTheRealClock) {
  TMovieClip* c = OpenFile(AviMovie(25));
  ASSERT_NE(c, nullptr);
  MovieClipStart(c);
  const int64_t start = RealMs();
  int shown = 0;
  int mismatches = 0;
  while (!MovieClipCompleted(c) && RealMs() - start < 5000) {
    if (MovieClipAdvance(c)) {
      ++shown;
      const int64_t clock = MovieClipClock(c);
      if (!NearPicture(ShownColour(c), static_cast<int>(clock / 40), true)) ++mismatches;
    }
    usleep(5000);
  }
  EXPECT_TRUE(MovieClipCompleted(c));
  // One second of pictures, about as long in real time.
  EXPECT_GE(RealMs() - start, 900);
  EXPECT_GE(shown, 15);
  EXPECT_LE(mismatches, 2);
  EXPECT_TRUE(NearColour(ShownColour(c), TestMovieColour(24)));
  MovieClipStop(c);
  EXPECT_EQ(MovieClipLiveCount(), 0);
}

// A reader that blocks once told to, until released: a read from a disk
// that hangs.
struct TBlockingFile {
  FILE* file = nullptr;
  std::mutex lock;
  std::condition_variable cv;
  bool block = false;
  bool release = false;
  std::atomic<bool> blocked{false};
};

int BlockingRead(void* opaque, uint8_t* buf, int size) {
  auto* b = static_cast<TBlockingFile*>(opaque);
  {
    std::unique_lock<std::mutex> g(b->lock);
    if (b->block) {
      b->blocked = true;
      b->cv.wait(g, [b] { return b->release; });
    }
  }
  return static_cast<int>(fread(buf, 1, static_cast<size_t>(size), b->file));
}
int64_t BlockingSeek(void* opaque, int64_t offset, int whence) {
  auto* b = static_cast<TBlockingFile*>(opaque);
  if (fseeko(b->file, offset, whence) != 0) return -1;
  return ftello(b->file);
}

TEST_F(ClipThreaded, AStopWhileTheDecoderWaitsOnARead) {
  TTestMovie m;
  m.container = "avi";
  m.width = 320;
  m.height = 240;
  m.noise = true;
  const std::string path = CachedTestMovie(m);
  ASSERT_FALSE(path.empty());
  TBlockingFile b;
  b.file = fopen(path.c_str(), "rb");
  TMovieSource source;
  source.input.opaque = &b;
  source.input.read = BlockingRead;
  source.input.seek = BlockingSeek;
  TMovieOpenError error;
  std::string why;
  TMovieClip* c = MovieClipOpen(source, TMovieClipOptions{}, &error, &why);
  ASSERT_NE(c, nullptr) << why;
  {
    std::lock_guard<std::mutex> g(b.lock);
    b.block = true;
  }
  MovieClipStart(c);
  const int64_t wait_from = RealMs();
  while (!b.blocked && RealMs() - wait_from < 5000) {
    MovieClipAdvance(c);
    usleep(2000);
  }
  ASSERT_TRUE(b.blocked.load());
  const int64_t stop_from = RealMs();
  MovieClipStop(c);
  const int64_t took = RealMs() - stop_from;
  EXPECT_LE(took, kMovieStopWaitMs + 300);
  // The read comes back: the worker ends by itself and frees the clip.
  EXPECT_EQ(MovieClipLiveCount(), 1);
  {
    std::lock_guard<std::mutex> g(b.lock);
    b.release = true;
  }
  b.cv.notify_all();
  const int64_t end_from = RealMs();
  while (MovieClipLiveCount() != 0 && RealMs() - end_from < 5000) usleep(2000);
  EXPECT_EQ(MovieClipLiveCount(), 0);
  fclose(b.file);
}

}  // namespace
