// The script self-test of the sound slots: a game plays music, a sound and
// a voice through the built-ins and checks their states from inside; the
// test then reads what the null sound device played.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/selftest/selftest_game.h"
#include "tools/lib/wavenc.h"

namespace {

// A 44.1 kHz 16-bit stereo WAV holding `value` for `ms` milliseconds.
std::string ConstantWav(int ms, int16_t value) {
  std::vector<uint8_t> v = ConstantWavFixture(2, 44100, 44100u * static_cast<uint32_t>(ms) / 1000u, value);
  return std::string(v.begin(), v.end());
}

const char* kListing = R"(.lines 60
.entry main
.func "$init@GLOBAL" init
.func "$main@GLOBAL" main
init:
    line 1
    ; the engine reset before the start object empties the voice name (the
    ; file is missing: the name is kept all the same)
    push.s "novoice"
    builtin.drop voice_play 1
    builtin voice_get_fn 0
    push.s "novoice"
    eq.s
    jf fail
    push.i 0
    ret
main:
    line 10
    builtin voice_get_fn 0
    push.s ""
    eq.s
    jf fail
    ; music loops by default; the sound plays once
    push.s "bgm"
    builtin.drop music 1
    push.s "SE.mp3"
    builtin.drop sound 1
    line 20
    builtin sound_get_fn 0
    push.s "SE.wav"
    eq.s
    jf fail
    builtin music_stat 0
    push.i 1
    eq.i
    jf fail
    builtin.drop sound_wait 0
    builtin sound_stat 0
    push.i 0
    eq.i
    jf fail
    line 30
    push.s "vo"
    builtin.drop voice_play 1
    builtin voice_get_fn 0
    push.s "vo"
    eq.s
    jf fail
    builtin.drop voice_wait 0
    builtin voice_stat 0
    push.i 0
    eq.i
    jf fail
    line 40
    builtin music_stat 0
    push.i 0
    ne.i
    jf fail
    push.i 5
    builtin sound_ch_stat 1
    push.i 0
    eq.i
    jf fail
    ; 0 ms: the music goes at the next pass, without a fade
    push.i 0
    builtin.drop music_fadeout_wait 1
    builtin music_stat 0
    push.i 0
    eq.i
    jf fail
    builtin.drop 0x8D8FB32E 0
fail:
    line 50
    builtin.drop 0xBAD0BAD0 0
    ret
)";

using SoundSelfTest = SelfTestGame;

TEST_F(SoundSelfTest, MusicSoundAndVoicePlayThroughTheBuiltins) {
  AddGameFile("bgm.wav", ConstantWav(1000, 1000));
  AddGameFile("se.wav", ConstantWav(500, 2000));
  AddGameFile("vo.wav", ConstantWav(300, 4000));
  const std::string capture = root_ + "/capture.wav";
  ASSERT_EQ(RunGame(kListing, "MUSICVOL 1000\nSOUNDVOL 1000\nVOICEVOL 1000\n", 200, {"--audio-capture=" + capture}), 0);
  // Every frame is one of the sums of what can play together (within the
  // volume steps just below full).
  const int kLevels[] = {0, 1000, 2000, 3000, 4000, 5000};
  std::array<size_t, 6> count{};
  std::vector<int16_t> left = SelfTestCaptureLeft(capture);
  ASSERT_FALSE(left.empty());
  for (size_t i = 0; i < left.size(); ++i) {
    int k = 0;
    while (k < 6 && std::abs(left[i] - kLevels[k]) > 4 + kLevels[k] / 200) ++k;
    ASSERT_LT(k, 6) << "frame " << i << " holds " << left[i];
    ++count[k];
  }
  // The sound once, alone for the moment before the music opened and then
  // over it; the voice once, over the music; the music before, between and
  // after them.
  EXPECT_EQ(count[2] + count[3], 22050u);
  EXPECT_GT(count[3], 20000u);
  EXPECT_EQ(count[5], 13230u);
  EXPECT_EQ(count[4], 0u);
  EXPECT_GT(count[1], 0u);
}

// The start object runs twice: the first run starts the music and restarts
// the engine with itself (restart_with_file keeps the sound once), the
// second finds the music still playing.
const char* kRestartListing = R"(.lines 20
.entry main
.func "$init@GLOBAL" init
init:
    push.i 0
    ret
main:
    line 1
    load int #restarted
    jt second
    push.i 1
    set.i int #restarted
    push.s "bgm"
    builtin.drop music 1
    push.s "start"
    builtin.drop restart_with_file 1
    ret
second:
    line 10
    builtin music_stat 0
    jf fail
    builtin voice_get_fn 0
    push.s ""
    eq.s
    jf fail
    builtin.drop 0x8D8FB32E 0
fail:
    builtin.drop 0xBAD0BAD0 0
    ret
)";

TEST_F(SoundSelfTest, MusicSurvivesARestartThatKeepsTheSound) {
  AddGameFile("bgm.wav", ConstantWav(1000, 1000));
  EXPECT_EQ(RunGame(kRestartListing, "", 100), 0);
}

// A save taken while the music, a looping effect (slot 2) and one played
// once (slot 3) play; the sounds stop; the load brings back the music and
// the looping effect only.
const char* kSaveListing = R"(.lines 100
.entry main
.func "$init@GLOBAL" init
.func "$main@GLOBAL" main
.func "$sp@GLOBAL" sp
init:
    push.i 0
    ret
main:
    line 1
    push.s "bgm"
    builtin.drop music 1
    push.i 1
    push.s "rain"
    builtin.drop sound2 2
    push.s "bell"
    builtin.drop sound3 1
    builtin.drop save_point_arm 0
    builtin.drop save_enable 0
    call.drop "$sp@GLOBAL" 0
    line 10
    load int #phase
    push.i 1
    eq.i
    jt loaded
    push.i 1
    builtin save_slot 1
    push.i 0
    eq.i
    jf fail
    builtin.drop music_stop 0
    builtin.drop sound2_stop 0
    builtin.drop sound3_stop 0
    push.i 1
    set.i int #phase
    push.i 1
    builtin load_slot 1
    pop
    builtin.drop 0xBAD0BAD0 0
    ret
loaded:
    line 20
    builtin music_stat 0
    jf fail
    builtin sound2_stat 0
    jf fail
    builtin sound2_get_loop 0
    push.i 1
    eq.i
    jf fail
    builtin sound3_stat 0
    jt fail
    builtin.drop exit 0
    ret
sp:
    line 30
    push.s "here"
    builtin.drop save_point 1
    push.i 0
    ret
fail:
    line 90
    builtin.drop 0xBAD0BAD0 0
    ret
)";

TEST_F(SoundSelfTest, ALoadRestartsTheMusicAndTheLoopingEffects) {
  AddGameFile("bgm.wav", ConstantWav(1000, 1000));
  AddGameFile("rain.wav", ConstantWav(1000, 2000));
  AddGameFile("bell.wav", ConstantWav(1000, 3000));
  ASSERT_EQ(RunGame(kSaveListing, "MUSICVOL 1000\nSOUNDVOL 700\n"), 0);
  // The save header's sound block, read at its offsets.
  std::ifstream in(root_ + "/savedata/ovrani_0001.sav", std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(file.size(), 2332u);
  auto text = [&](size_t at) { return std::string(file.c_str() + at); };
  auto le = [&](size_t at) {
    return static_cast<int32_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8 |
                                static_cast<uint8_t>(file[at + 2]) << 16 | static_cast<uint8_t>(file[at + 3]) << 24);
  };
  EXPECT_EQ(text(556), "bgm.wav");
  EXPECT_EQ(text(812), "");
  EXPECT_EQ(text(1068), "");
  EXPECT_EQ(text(1324), "rain.wav");
  EXPECT_EQ(text(1580), "") << "played once: not kept";
  EXPECT_EQ(le(2092), 1000);
  EXPECT_EQ(le(2100), 1);
  EXPECT_EQ(le(2232), 1000);
  EXPECT_EQ(le(2236), 1000);
}

}  // namespace
