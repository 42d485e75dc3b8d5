/*
 * Sets up a fresh sound engine for a test and supplies the steps that drive it. A test writes its
 * sound files, mounts them, starts sounds with Call, moves the stream engine on with Turns and
 * reads the captured samples through Frames or Runs. Mounting also points the sound readers at the
 * packs. SetUp and TearDown both reset sound, run-control and option state that lives outside the
 * fixture object, so that one test's leftovers do not reach the next.
 */
#include "tests/media/slot_fixture.h"

#include <cstdlib>

#include "files/pack.h"
#include "files/registry.h"
#include "files/user_settings.h"
#include "media/sound_file.h"
#include "media/sound_slots.h"
#include "media/stream.h"
#include "platform/audio.h"
#include "platform/msgbox.h"
#include "tests/media/media_support.h"
#include "tools/lib/arcpack.h"
#include "tools/lib/wavenc.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

using namespace media_test;

void SlotTest::SetUp() {
  folder_ = UseScratchFolder();
  StartSoundForTest();
  ResetRunControlForTests();
  TUserSettings& u = UserSettings();
  u.musicVolume = u.soundVolume = u.voiceVolume = 1000;
  u.playMusic = u.playSound = u.talkMale = u.talkFemale = 1;
  SetReprotNoVoice(0);
  SetLogNoVoice(0);
  SetFastVoicePlay(0);
  SetTextCommandRunner(nullptr);
  ResetSound();
  // Current volumes and loop values outlive a reset: each test starts from
  // the state of a new process.
  SoundSlots() = TSoundSlots{};
  SetCurrentThread(NewScriptThread(0));
  ClearScriptErrorLog();
  HeadlessClearBoxes();
  AudioNullCapture(true);
}

void SlotTest::TearDown() {
  ResetSound();
  FreeAllThreads();
  StopSoundForTest();
  if (mounted_) UnmountPack(folder_.c_str());
  if (!archive_.empty()) UnmountPack(archive_.c_str());
  SetTextCommandRunner(nullptr);
  SetReprotNoVoice(0);
  SetLogNoVoice(0);
  ResetRunControlForTests();
  HeadlessClearBoxes();
}

void SlotTest::ConstantWav(const char* name, int ms, int16_t value) {
  // The product is unsigned 32-bit: 300 ms gives 13,230 frames, and ms must not exceed 97,391 or
  // it wraps.
  WriteFile(ScratchPath(name), ConstantWavFixture(2, 44100, 44100u * static_cast<uint32_t>(ms) / 1000u, value));
}

void SlotTest::Mount() {
  ASSERT_EQ(MountPack(folder_.c_str(), 0), 0);
  // A failed ASSERT leaves just this helper, so the flag is set after it and TearDown unmounts the
  // folder only if it was mounted.
  mounted_ = true;
  // The readers go through the packs too, as in the program.
  SetSoundFileSource({OpenPackFileRead, LocatePackFileOs, PackFileSize64, OpenLocatedPackFile});
}

void SlotTest::MountArchive(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<TArcSource> sources;
  for (const auto& f : files) sources.push_back({f.first, "", f.second});
  archive_ = folder_ + "/sounds";
  std::string error;
  ASSERT_TRUE(WriteArchive(3, sources, archive_ + ".arc", &error)) << error;
  ASSERT_EQ(MountPack(archive_.c_str(), 0), 2);
  SetSoundFileSource({OpenPackFileRead, LocatePackFileOs, PackFileSize64, OpenLocatedPackFile});
}

TSlotResult SlotTest::Call(const char* name, const std::vector<TSlotArg>& args) {
  std::vector<TBuiltinArg> stacked;
  for (const TSlotArg& a : args) stacked.push_back(a.is_string ? S(a.s) : I(a.i));
  return CallBuiltinForTest(name, stacked);
}

void SlotTest::Turns(int n) {
  for (int i = 0; i < n; ++i) StreamThreadStep();
}

size_t SlotTest::Frames() {
  AudioNullPump();
  return AudioNullCaptured().size() / 2;
}

std::vector<std::pair<int, size_t>> SlotTest::Runs() {
  AudioNullPump();
  const auto& c = AudioNullCaptured();
  std::vector<std::pair<int, size_t>> runs;
  size_t i = 0;
  while (i < c.size() / 2 && c[2 * i] == 0) ++i;
  for (; i < c.size() / 2; ++i) {
    int v = c[2 * i];
    // Compared with the first sample of the run, not the previous one, so a long fade splits into
    // steps. A run at 1000 accepts 987 to 1013. Silence after the first loud sample becomes a run
    // of its own.
    if (!runs.empty() && std::abs(v - runs.back().first) <= 3 + std::abs(runs.back().first) / 100) {
      ++runs.back().second;
    } else {
      runs.push_back({v, 1});
    }
  }
  return runs;
}
