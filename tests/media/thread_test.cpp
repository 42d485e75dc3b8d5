// The real streaming thread (on the virtual clock, which its sleeps move on)
// and the SDL audio device under SDL's dummy driver.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "media/dsound.h"
#include "media/sound_file.h"
#include "media/stream.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "tests/media/media_support.h"

namespace {

using namespace media_test;

// Real seconds, whatever clock the engine uses (<chrono> does not build
// with the engine's execution character set).
double RealSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

TEST(StreamThread, PlaysAndStopsStreamsBesideRequests) {
  UseScratchFolder();
  std::vector<int16_t> s(44100 * 2, 900);
  WriteFile(ScratchPath("one.wav"), MakeWav(Pcm16(2, 44100), MakePcm16(s)));
  StartSoundForTest();
  StreamUseManualThread(false);
  int32_t once = PlayStream("one.wav", 1000, 0);
  int32_t looping = PlayStream("one.wav", 1000, 1);
  double deadline = RealSeconds() + 10;
  while (GetStreamStatus(once) != 0 && RealSeconds() < deadline) {
    // Requests race the thread's passes; the list lock keeps them apart.
    SetStreamVolume(looping, 500);
    SetStreamPan(looping, 100);
    usleep(200);
  }
  EXPECT_EQ(GetStreamStatus(once), 0);
  EXPECT_NE(GetStreamStatus(looping), 0);
  InitDDS();  // waits for the thread to free the looping one
  EXPECT_EQ(StreamCount(), 0);
  StreamUseManualThread(true);  // joins the thread
  StopSoundForTest();
}

// A lock the exiting thread holds (the pack lock, in a box answered Cancel
// during a folder scan) while the streaming thread waits for it inside a
// pass: the exit hook must still come back, leaving the thread to the end of
// the process.
std::mutex g_gate;
std::atomic<bool> g_at_gate{false};
TSoundFileSource g_inner;

bool GatedLocate(const char* name, std::string* path) {
  g_at_gate = true;
  std::lock_guard<std::mutex> wait(g_gate);
  return g_inner.locate(name, path);
}

FILE* GatedOpen(const char* name) {
  g_at_gate = true;
  std::lock_guard<std::mutex> wait(g_gate);
  return g_inner.open(name);
}

TEST(StreamThread, ExitHookComesBackWhileThePassWaitsForALockTheExitHolds) {
  UseScratchFolder();
  std::vector<int16_t> s(44100 * 2, 900);
  WriteFile(ScratchPath("one.wav"), MakeWav(Pcm16(2, 44100), MakePcm16(s)));
  StartSoundForTest();
  g_inner = GetSoundFileSource();
  TSoundFileSource gated = g_inner;
  gated.locate = GatedLocate;
  gated.open = GatedOpen;
  SetSoundFileSource(gated);
  g_gate.lock();
  g_at_gate = false;
  StreamUseManualThread(false);
  PlayStream("one.wav", 1000, 0);
  double deadline = RealSeconds() + 10;
  while (!g_at_gate && RealSeconds() < deadline) usleep(1000);
  ASSERT_TRUE(g_at_gate.load());
  StreamExitHook();  // returns instead of waiting for the pass for ever
  g_gate.unlock();
  InitDDS();
  EXPECT_EQ(StreamCount(), 0);
  StreamUseManualThread(true);
  SetSoundFileSource(g_inner);
  StopSoundForTest();
}

TEST(SdlAudio, DummyDriverOpensPlaysAndCloses) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PlatformSelectBackend(TBackend::Sdl);
  ASSERT_TRUE(AudioOpenDevice());
  TAudioBuffer b = 0;
  ASSERT_EQ(AudioCreateBuffer(Pcm16(2, 44100), 44100 * 4, &b), kAudioOk);
  ASSERT_EQ(AudioPlayBuffer(b, true), kAudioOk);
  // A moment of mixing on SDL's thread, then a close while it plays (the
  // close waits for the callback, which takes the mixer lock).
  usleep(3000);
  uint32_t play = 0, write = 0;
  ASSERT_EQ(AudioGetBufferPosition(b, &play, &write), kAudioOk);
  AudioCloseDevice();
  EXPECT_FALSE(AudioDeviceIsOpen());
  EXPECT_EQ(AudioPlayBuffer(b, true), kAudioErrHandle);
  PlatformSelectBackend(TBackend::Headless);
}

}  // namespace
