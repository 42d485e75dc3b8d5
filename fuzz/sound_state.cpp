// The audio part of a save header as a loaded save file gives it:
// RestoreSoundState on a header whose block holds the input (names without
// terminators, any volumes and loop values), a few stream passes, then
// StoreSoundState, whose block must hold terminated names and volumes of
// 0..1000 for what the restore started. The first byte turns the missing-file
// reports on (bit 0: the script error, bit 1: the debug log); the rest is the
// block from header offset 556. A small pack holds "a.wav" and "b.ogg".
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/pack.h"
#include "files/registry.h"
#include "files/user_settings.h"
#include "fuzz/fuzz_common.h"
#include "media/dsound.h"
#include "media/sound_file.h"
#include "media/sound_slots.h"
#include "media/stream.h"
#include "platform/clock.h"
#include "tools/lib/oggenc.h"
#include "tools/lib/wavenc.h"

namespace {

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

float Quiet(int f, int) { return (f % 100) / 400.0f; }

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  ClockUseVirtual(1000);
  std::string folder = std::string(FuzzPrivateFolder()) + "/sounds";
  mkdir(folder.c_str(), 0755);
  std::vector<uint8_t> wav = ConstantWavFixture(1, 22050, 200, 0x1010);
  WriteBytes(folder + "/a.wav", wav);
  WriteBytes(folder + "/b.ogg", EncodeOggFixture(1, 22050, 2000, 0.2f, Quiet));
  if (MountPack(folder.c_str(), 0) != 0) abort();
  StreamUseManualThread(true);
  EnsureDirectSound();
  TUserSettings& u = UserSettings();
  u.musicVolume = u.soundVolume = u.voiceVolume = 1000;
  u.playMusic = u.playSound = u.talkFemale = u.talkMale = 1;
}

bool Terminated(const uint8_t* at, size_t size) { return memchr(at, 0, size) != nullptr; }

int32_t Le(const uint8_t* at) {
  return static_cast<int32_t>(at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  SetUpOnce();
  SetReprotNoVoice(data[0] & 1);
  SetLogNoVoice((data[0] >> 1) & 1);
  ResetSound();
  SoundSlots() = TSoundSlots{};  // each input from the state of a new process
  std::vector<uint8_t> header(42336, 0);
  size_t n = std::min<size_t>(size - 1, TSoundSaveBlock::kEnd - TSoundSaveBlock::kStart);
  memcpy(header.data() + TSoundSaveBlock::kStart, data + 1, n);
  RestoreSoundState(header.data());
  for (int i = 0; i < 3; ++i) StreamThreadStep();
  std::vector<uint8_t> out(42336, 0xEE);
  StoreSoundState(out.data());
  using B = TSoundSaveBlock;
  if (!Terminated(&out[B::kMusicName], B::kMusicNameSize) || !Terminated(&out[B::kMusicLoopName], B::kMusicNameSize)) __builtin_trap();
  for (int k = 0; k < 4; ++k) {
    if (!Terminated(&out[B::kSoundName + 256 * k], B::kSoundNameSize) ||
        !Terminated(&out[B::kSoundName + 256 * k + B::kSoundNameSize], B::kSoundNameSize))
      __builtin_trap();
  }
  // What the restore started plays at a volume of 0..1000.
  if (SoundSlots().music.name[0] && (Le(&out[B::kMusicVolume]) < 0 || Le(&out[B::kMusicVolume]) > 1000)) __builtin_trap();
  for (int k = 0; k < 4; ++k) {
    int32_t v = Le(&out[B::kSoundVolume + 4 * k]);
    if (SoundSlots().sound[k].name[0] && (v < 0 || v > 1000)) __builtin_trap();
  }
  // The header outside the block is never touched.
  for (size_t i = 0; i < out.size(); ++i) {
    if ((i < static_cast<size_t>(B::kStart) || i >= static_cast<size_t>(B::kEnd)) && out[i] != 0xEE) __builtin_trap();
  }
  ResetSound();
  return 0;
}
