// The real streaming thread (on the virtual clock, which its sleeps move on)
// and the SDL audio device under SDL's dummy driver.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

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

// A WAV of `seconds` seconds in a fresh scratch folder and the sound
// started; answers the file source, for a gated one to call.
TSoundFileSource StartWithWav(const char* name, int seconds) {
  UseScratchFolder();
  std::vector<int16_t> s(static_cast<size_t>(44100) * 2 * seconds, 900);
  WriteFile(ScratchPath(name), MakeWav(Pcm16(2, 44100), MakePcm16(s)));
  StartSoundForTest();
  return GetSoundFileSource();
}

TEST(StreamThread, ExitHookComesBackWhileThePassWaitsForALockTheExitHolds) {
  g_inner = StartWithWav("one.wav", 1);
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

// A file gate the streaming thread waits at inside its file work, opened
// by the test (or, should a call of the test wait on the thread, by the
// watchdog after a few real seconds).
std::atomic<bool> g_file_gate_open{true};
std::atomic<int> g_at_file_gate{0};
TSoundFileSource g_plain;

void WaitAtFileGate() {
  ++g_at_file_gate;
  while (!g_file_gate_open.load()) usleep(500);
}
FILE* GateOpen(const char* name) {
  WaitAtFileGate();
  return g_plain.open(name);
}
FILE* GateOpenLocated(const std::string& path) {
  WaitAtFileGate();
  return g_plain.open_located(path);
}

// Opens the gate and waits until the thread has gone through it and come
// to the next file call.
void ReleaseTheGate() {
  int held = g_at_file_gate.load();
  g_file_gate_open = true;
  double deadline = RealSeconds() + 10;
  while (g_at_file_gate.load() <= held && RealSeconds() < deadline) usleep(500);
}

// Closes the gate and waits until the thread stands at it.
void HoldTheThreadAtTheGate() {
  g_file_gate_open = false;
  int before = g_at_file_gate.load();
  double deadline = RealSeconds() + 10;
  while (g_at_file_gate.load() == before && RealSeconds() < deadline) usleep(500);
  ASSERT_GT(g_at_file_gate.load(), before);
}

TEST(StreamThread, SoundCallsNeverWaitWhileTheThreadReadsAFile) {
  g_plain = StartWithWav("three.wav", 3);
  TSoundFileSource gated = g_plain;
  gated.open = GateOpen;
  gated.open_located = GateOpenLocated;
  SetSoundFileSource(gated);
  std::atomic<bool> done{false};
  std::atomic<bool> watchdog_opened{false};
  std::thread watchdog([&] {
    double deadline = RealSeconds() + 20;
    while (!done && RealSeconds() < deadline) usleep(1000);
    if (!done) {
      watchdog_opened = true;
      g_file_gate_open = true;
    }
  });
  g_file_gate_open = true;
  StreamUseManualThread(false);
  // While the thread opens a stream's file, and later while it reads the
  // file for a refill, every call of the window thread returns at once.
  g_file_gate_open = false;
  int before = g_at_file_gate.load();
  int32_t id = PlayStream("three.wav", 1000, 1);
  double deadline = RealSeconds() + 10;
  while (g_at_file_gate.load() == before && RealSeconds() < deadline) usleep(500);
  ASSERT_GT(g_at_file_gate.load(), before);
  SetStreamVolume(id, 500);
  EXPECT_EQ(GetStreamStatus(id), 1);
  int32_t other = PlayStream("three.wav", 1000, 1);
  StopStream(other);
  EXPECT_FALSE(watchdog_opened.load()) << "a call waited for the thread's open";
  ReleaseTheGate();
  HoldTheThreadAtTheGate();
  SetStreamPan(id, 100);
  QueueStreamFiles(id, "three.wav", "", 1);
  EXPECT_NE(GetStreamStatus(id), 0);
  EXPECT_FALSE(watchdog_opened.load()) << "a call waited for the thread's read";
  // The output goes (a movie stops the sounds) while the thread reads: the
  // reset leaves the stream the thread works on to the thread.
  ShutdownDirectSound();
  std::thread opener([] {
    usleep(100000);
    g_file_gate_open = true;
  });
  InitDDS();
  opener.join();
  EXPECT_EQ(StreamCount(), 0);
  done = true;
  watchdog.join();
  StreamUseManualThread(true);
  SetSoundFileSource(g_plain);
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
