// The music, sound and voice slots through their built-ins, with the stream
// engine on the virtual clock: what plays is read back from the null
// device's capture.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/env.h"
#include "files/registry.h"
#include "files/save_folder.h"
#include "files/user_settings.h"
#include "media/dsound.h"
#include "media/sound_channels.h"
#include "media/sound_slots.h"
#include "media/stream.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tests/media/media_support.h"
#include "tests/media/slot_fixture.h"
#include "tools/lib/wavenc.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

using namespace media_test;
using Slots = SlotTest;

TEST_F(Slots, SameMusicInAnyCaseFolderOrExtensionKeepsItsStream) {
  ConstantWav("bgm.wav", 2000, 1000);
  WriteFile(ScratchPath("title.ogg"), ReadFile(ScratchPath("bgm.wav")));  // found by name only
  Mount();
  Call("music", {"bgm"});
  const int32_t id = SoundSlots().music.id;
  ASSERT_GT(id, 0);
  EXPECT_STREQ(SoundSlots().music.name, "bgm.wav");
  EXPECT_EQ(SoundSlots().music.loop, 1) << "the default loop value";
  Turns(2);
  // These vary the case, folder and extension, yet resolve to the playing bgm.wav, so the slot is
  // left untouched; even the loop value 0 passed along is dropped.
  for (const char* same : {"BGM", "bgm.WAV", "bgm\\bgm.mp3", "music/Bgm.ogg"}) {
    Call("music", {same, 0});
    EXPECT_EQ(SoundSlots().music.id, id) << same;
    EXPECT_EQ(SoundSlots().music.loop, 1) << same << ": the loop value is left alone";
  }
  EXPECT_EQ(Call("music_stat").i, 1);
  // Another name restarts; a name with only an .ogg resolves to it.
  Call("music", {"se\\title.mp3"});
  EXPECT_STREQ(SoundSlots().music.name, "title.ogg");
  EXPECT_NE(SoundSlots().music.id, id);
  EXPECT_EQ(GetStreamStatus(id), 0);
  char out[260];
  // A miss returns 0 and empties the buffer, so stale text in it cannot pass for a name.
  EXPECT_EQ(ResolveSoundFile(out, "none"), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(Call("sound_exists", {"BGM.mp3"}).i, 1);
  EXPECT_EQ(Call("sound_exists.2", {"title"}).i, 1);
  EXPECT_EQ(Call("sound_exists", {"none"}).i, 0);
}

TEST_F(Slots, MusicReplaceFollowsTheMusicWithoutAGap) {
  ConstantWav("a.wav", 300, 1000);
  ConstantWav("b.wav", 300, 2000);
  Mount();
  Call("music", {"a"});  // loops
  Turns(3);
  Call("music_replace", {"B.wav", 0});
  EXPECT_STREQ(SoundSlots().music.name, "B.wav") << "resolved in the case given";
  // b was queued with loop value 0, so the status reaches 0 after it ends. The limit of 40 turns
  // keeps a stream that fails to stop from hanging the test.
  for (int i = 0; i < 40 && Call("music_stat").i != 0; ++i) Turns(1);
  EXPECT_EQ(Call("music_stat").i, 0);
  // Lets the device run past the end of b, so that the capture holds the silence checked as
  // runs[2].
  ClockAdvance(50);
  auto runs = Runs();
  // a to its end (it repeats until the switch), then b, with nothing between.
  ASSERT_GE(runs.size(), 3u);
  EXPECT_NEAR(runs[0].first, 1000, 5);
  // 300 ms at 44.1 kHz is 13,230 frames. A whole multiple shows that a was left at a loop end and
  // not in the middle; b plays once, so its run is exactly one length.
  EXPECT_EQ(runs[0].second % 13230, 0u);
  EXPECT_NEAR(runs[1].first, 2000, 5);
  EXPECT_EQ(runs[1].second, 13230u);
  EXPECT_EQ(runs[2].first, 0);
}

TEST_F(Slots, ReplaceWithoutMusicStartsNothingUntilTheSwitchesApply) {
  ConstantWav("b.wav", 1000, 2000);
  Mount();
  // With nothing playing to follow, the replacement is just stored: the slot has a name but id 0.
  // ApplySoundSwitches later starts the stream from that state.
  Call("music_replace_intro", {"b", ""});
  EXPECT_EQ(SoundSlots().music.id, 0);
  EXPECT_STREQ(SoundSlots().music.name, "b.wav");
  EXPECT_EQ(StreamCount(), 0);
  ApplySoundSwitches();
  EXPECT_GT(SoundSlots().music.id, 0);
  Turns(2);
  EXPECT_EQ(Call("music_stat").i, 1);
}

TEST_F(Slots, MusicUnderSkipEverythingIsStoredButSilent) {
  ConstantWav("bgm.wav", 1000, 1000);
  Mount();
  g_run.skip_everything = 1;
  Call("music", {"bgm"});
  EXPECT_EQ(SoundSlots().music.id, 0);
  EXPECT_EQ(StreamCount(), 0);
  // Filled with a nonzero byte, so the string check also proves that StoreSoundState writes the
  // terminator itself.
  std::vector<uint8_t> header(42336, 0xEE);
  StoreSoundState(header.data());
  EXPECT_STREQ(reinterpret_cast<const char*>(&header[556]), "bgm.wav");
  g_run.skip_everything = 0;
}

TEST_F(Slots, FadeOutWhileSkippingGoesAtTheNextPass) {
  ConstantWav("bgm.wav", 3000, 1000);
  Mount();
  Call("music", {"bgm"});
  Turns(2);
  const int32_t id = SoundSlots().music.id;
  g_run.skip_all = 1;
  // Under skip_all the five-second fade is not played out: the slot is emptied at once and its
  // volume reads 0. The stream count is checked one turn later, once the stream thread has had its
  // pass.
  Call("music_fadeout", {5000});
  g_run.skip_all = 0;
  EXPECT_EQ(SoundSlots().music.id, 0);
  EXPECT_STREQ(SoundSlots().music.name, "");
  EXPECT_EQ(SoundSlots().music.volume, 0);
  EXPECT_EQ(GetStreamStatus(id), 0);
  Turns(1);
  EXPECT_EQ(StreamCount(), 0);
}

TEST_F(Slots, FadeOutWaitStopsAtOnceOrWaitsItsTime) {
  ConstantWav("bgm.wav", 3000, 1000);
  Mount();
  Call("music", {"bgm"});
  Turns(1);
  g_run.frame_time = 5000;
  TSlotResult r = Call("music_fadeout_wait", {0});
  EXPECT_FALSE(r.waits);
  EXPECT_EQ(SoundSlots().music.id, 0);
  EXPECT_STREQ(SoundSlots().music.name, "");
  Turns(1);
  EXPECT_EQ(StreamCount(), 0);
  // 2,000 ms: about two seconds of script time.
  Call("music", {"bgm"});
  Turns(1);
  int runs = 0;
  // The built-in is called again for as long as it waits. Frame time starts at 5000 and grows by
  // 10, so the calls at 5000 to 6990 wait, which makes 200, and the one at 7000 finishes and
  // clears wait_until. The bound of 1000 ends the loop if that does not happen.
  while (Call("music_fadeout_wait", {2000}).waits && runs < 1000) {
    EXPECT_NE(g_cur_frame->wait_until, 0);
    g_run.frame_time += 10;
    ++runs;
  }
  EXPECT_EQ(runs, 200);
  EXPECT_EQ(g_cur_frame->wait_until, 0);
}

TEST_F(Slots, WaitsRunAgainWhilePlayingAndStopWhileSkipping) {
  ConstantWav("se.wav", 500, 1000);
  ConstantWav("bgm.wav", 3000, 1000);
  Mount();
  Call("sound", {"se"});
  Call("music", {"bgm"});
  Turns(1);
  g_run.frame_time = 100;
  TSlotResult r = Call("sound_wait");
  EXPECT_TRUE(r.waits);
  // A waiting built-in asks to be run again 10 ms after the current frame time: 100 + 10. Once the
  // sound has ended, the same call sets the field back to 0.
  EXPECT_EQ(g_cur_frame->wait_until, 110);
  for (int i = 0; i < 20 && Call("sound_stat").i != 0; ++i) Turns(1);
  EXPECT_FALSE(Call("sound_wait").waits);
  EXPECT_EQ(g_cur_frame->wait_until, 0);
  // Skipping: the music stops but keeps its names.
  g_run.skip_all = 1;
  EXPECT_FALSE(Call("music_wait").waits);
  g_run.skip_all = 0;
  EXPECT_EQ(SoundSlots().music.id, 0);
  EXPECT_STREQ(SoundSlots().music.name, "bgm.wav");
}

// The stream volume the capture shows for a constant 10000: the stream's
// volume out of 1000.
int HeardVolume(const std::vector<std::pair<int, size_t>>& runs) {
  // The last run is the level in effect at the end of the capture. Adding 5000 rounds to the
  // nearest step: a sample of 4996 gives 500, where plain division would give 499. An empty
  // capture counts as volume 0.
  return runs.empty() ? 0 : (runs.back().first * 1000 + 5000) / 10000;
}

TEST_F(Slots, SoundVolOnSlotOneAlsoSetsItsNextStartUnlikeSlotTwo) {
  ConstantWav("loud.wav", 3000, 10000);
  Mount();
  // The built-in names are made from the slot name, so both slots go through the same steps and
  // differ just in the volume expected at the second start.
  for (const char* slot : {"sound", "sound2"}) {
    const std::string s = slot;
    Call(slot, {"loud", 1});
    Turns(1);
    Call((s + "_vol").c_str(), {500});
    Turns(1);
    AudioNullCapture(true);
    ClockAdvance(20);
    EXPECT_NEAR(HeardVolume(Runs()), 500, 2) << slot << " now";
    // The next start on the same slot.
    Call(slot, {"loud", 1});
    Turns(1);
    AudioNullCapture(true);
    ClockAdvance(20);
    // Slot 1 keeps the 500 for its next start, while slot 2 goes back to 1000.
    const int next = s == "sound" ? 500 : 1000;
    EXPECT_NEAR(HeardVolume(Runs()), next, 2) << slot << " at its next start";
    Call((s + "_stop").c_str());
    Turns(1);
  }
  // Slot 1 keeps such a volume as pending: the settings and the save still
  // use the volume it started with.
  Call("sound_vol", {1000});
  Call("sound", {"loud", 1});
  Turns(1);
  Call("sound_vol", {300});
  Call("sound_fade", {200, 0});
  EXPECT_EQ(SoundSlots().sound[0].volume, 1000);
  EXPECT_EQ(SoundSlots().sound[0].pending_volume, 200);
  // The setting scales the volume the sound started with: 1000 * 500 / 1000 is heard as 500.
  // Scaling the pending 200 would give 100.
  ApplySoundVolume(500);
  Turns(1);
  AudioNullCapture(true);
  ClockAdvance(20);
  EXPECT_NEAR(HeardVolume(Runs()), 500, 2);
  std::vector<uint8_t> header(42336, 0);
  StoreSoundState(header.data());
  // Slot 1's volume sits at 2228, low byte first: 0xE8 | 0x03 << 8 is 1000. Neither the 300 nor
  // the 200 set while it played is saved.
  EXPECT_EQ(header[2228] | header[2229] << 8, 1000);
}

TEST_F(Slots, GetFnIsEmptyOnceTheEndWasHeard) {
  ConstantWav("short.wav", 300, 1000);
  Mount();
  Call("sound2", {"short", 1});
  Turns(1);
  EXPECT_EQ(Call("sound2_get_fn").s, "short.wav");
  EXPECT_EQ(Call("sound2_get_loop").i, 1);
  // With loop value 1 the status goes from 1 to -1 when the end is reached, not to 0. From then on
  // the name reads empty, but the loop value stays until the stop clears it.
  for (int i = 0; i < 20 && Call("sound2_stat").i == 1; ++i) Turns(1);
  EXPECT_EQ(Call("sound2_stat").i, -1);
  EXPECT_EQ(Call("sound2_get_fn").s, "");
  EXPECT_EQ(Call("sound2_get_loop").i, 1);
  Call("sound2_stop");
  EXPECT_EQ(Call("sound2_get_loop").i, 0);
}

std::vector<std::string> g_commands;
void RecordCommand(const char* text, int from_script) {
  // Stores the command without playing it, so the test sees the text that the voice built-in
  // produced and no stream starts.
  g_commands.push_back(text);
  EXPECT_EQ(from_script, 1);
}

TEST_F(Slots, VoiceRunsTheTextEnginesVoiceCommand) {
  ConstantWav("v01.wav", 300, 1000);
  Mount();
  SetTextCommandRunner(RecordCommand);
  g_commands.clear();
  Call("voice", {"v01"});
  Call("voice", {"v01", 3});
  // Scripts use 0..9: a wider loop value spills into the file name.
  Call("voice", {"v01", 10});
  Call("voice", {"v01", -1});
  const std::string long_name(400, 'n');
  Call("voice", {long_name.c_str(), 2});
  ASSERT_EQ(g_commands.size(), 5u);
  // The command is the letter v, the loop value in decimal, then the file name; a call without a
  // loop value sends 0.
  EXPECT_EQ(g_commands[0], "v0v01");
  EXPECT_EQ(g_commands[1], "v3v01");
  EXPECT_EQ(g_commands[2], "v10v01");
  EXPECT_EQ(g_commands[3], "v-1v01");
  // Two characters of prefix, 321 of the name and a terminator fill the 324 bytes.
  EXPECT_EQ(g_commands[4], "v2" + std::string(321, 'n')) << "cut to the 324-byte buffer";
  // The name read back has a different limit, 259 characters. It is set even though the recording
  // runner started nothing.
  EXPECT_EQ(Call("voice_get_fn").s, std::string(259, 'n'));
  EXPECT_EQ(StreamCount(), 0);
  // Without the text engine's runner the voice command still plays.
  SetTextCommandRunner(nullptr);
  Call("voice", {"v01"});
  EXPECT_GT(SoundSlots().voice.id, 0);
  Turns(1);
  EXPECT_EQ(Call("voice_stat").i, 1);
  EXPECT_EQ(Call("voice_get_fn").s, "v01");
}

TEST_F(Slots, NoVoiceMarkLeavesThePlayingVoiceAlone) {
  ConstantWav("v01.wav", 3000, 1000);
  Mount();
  Call("voice_play", {"v01"});
  Turns(1);
  const int32_t id = SoundSlots().voice.id;
  Call("voice_play", {"##NW##"});
  EXPECT_EQ(SoundSlots().voice.id, id);
  EXPECT_EQ(GetStreamStatus(id), 1);
  // Any other name stops it first, even a missing file or with voices off.
  Call("voice_play", {"missing"});
  EXPECT_EQ(SoundSlots().voice.id, 0);
  EXPECT_EQ(GetStreamStatus(id), 0);
  // talkFemale governs voices whose fourth argument is 0, talkMale those with 1. A fifth argument
  // of 1 suppresses the voice even when its switch is on.
  UserSettings().talkFemale = 0;
  StartVoice("v01", 0, 0, 0, 0);
  EXPECT_EQ(SoundSlots().voice.id, 0) << "gated: voices off";
  Call("voice_play", {"v01"});
  EXPECT_GT(SoundSlots().voice.id, 0) << "voice_play is not gated";
  const int32_t played = SoundSlots().voice.id;
  // A gated call still stops the voice that is playing, so the slot ends up empty instead of
  // keeping the old stream.
  StartVoice("v01", 0, 0, 0, 0);
  EXPECT_EQ(GetStreamStatus(played), 0);
  EXPECT_EQ(SoundSlots().voice.id, 0);
  // The male switch gates male voices.
  UserSettings().talkFemale = 1;
  UserSettings().talkMale = 0;
  StartVoice("v01", 0, 0, 1, 0);
  EXPECT_EQ(SoundSlots().voice.id, 0);
  StartVoice("v01", 0, 0, 0, 1);
  EXPECT_EQ(SoundSlots().voice.id, 0) << "suppressed";
  StartVoice("v01", 0, 0, 0, 0);
  EXPECT_GT(SoundSlots().voice.id, 0);
}

TEST_F(Slots, VoiceThatPlaysOnceDoesNotStartWhileSkipping) {
  ConstantWav("v01.wav", 1000, 1000);
  Mount();
  g_run.skip_all = 1;
  // Loop value 0 is dropped while skipping and leaves the slot without a stream; loop value 1
  // starts in spite of the skip.
  Call("voice_play", {"v01", 0});
  EXPECT_EQ(SoundSlots().voice.id, 0);
  Call("voice_play", {"v01", 1});
  EXPECT_GT(SoundSlots().voice.id, 0);
  g_run.skip_all = 0;
}

TEST_F(Slots, FastVoicePlayHalvesAMonoVoice) {
  std::vector<int16_t> s(22050 * 2);
  // Two seconds of mono as a square wave: the sign flips after 40 samples, a period of 80, or
  // about 276 Hz at this sample rate.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(((i / 40) % 2) ? 3000 : -3000);
  WriteFile(ScratchPath("mono.wav"), MakeWav(Pcm16(1, 22050), MakePcm16(s)));
  Mount();
  // Measures from the start until the status is 0. The time comes from the virtual clock, so the
  // result does not depend on the machine's speed, and the 100 turns must be enough for the plain
  // voice of over two seconds.
  auto played_ms = [&] {
    Call("voice_play", {"mono"});
    const uint32_t start = timeGetTime();
    for (int i = 0; i < 100 && Call("voice_stat").i != 0; ++i) Turns(1);
    return ClockDiff(timeGetTime(), start);
  };
  const int32_t plain = played_ms();
  SetEnvReleaseModeSource([] { return 0; });  // a development option
  SetFastVoicePlay(1);
  const int32_t fast = played_ms();
  SetFastVoicePlay(0);
  // Neither SetUp nor TearDown resets this source, so the test has to do it itself.
  SetEnvReleaseModeSource(nullptr);
  EXPECT_GT(plain, 2000);
  // The limit is 70% of the plain time and not exactly half, since the measurement moves in whole
  // turns.
  EXPECT_LT(fast, plain * 7 / 10);
}

TEST_F(Slots, PendingVolumesAndPansApplyToTheNextStartOnly) {
  ConstantWav("loud.wav", 3000, 10000);
  Mount();
  Call("sound3_vol", {250});  // no stream: the next start's volume
  Call("sound3_pan", {10000});
  Call("sound3", {"loud", 1});
  // Starting moves the pending volume into the slot and puts the pending values back to 1000 and
  // 0, so they do not carry over to a second start.
  EXPECT_EQ(SoundSlots().sound[2].volume, 250);
  EXPECT_EQ(SoundSlots().sound[2].pending_volume, 1000);
  EXPECT_EQ(SoundSlots().sound[2].pending_pan, 0);
  Turns(1);
  AudioNullCapture(true);
  ClockAdvance(20);
  AudioNullPump();
  ASSERT_FALSE(AudioNullCaptured().empty());
  // Samples are interleaved left then right, so the second from the end is left and the last is
  // right: 10000 * 250 / 1000 gives 2500.
  EXPECT_EQ(AudioNullCaptured()[AudioNullCaptured().size() - 2], 0) << "panned right";
  EXPECT_NEAR(AudioNullCaptured().back(), 2500, 5);
  // The voice: pending pan until it plays, then at once.
  Call("voice_pan", {-10000});
  EXPECT_EQ(SoundSlots().voice.pending_pan, -10000);
  Call("voice_vol", {400});
  EXPECT_EQ(SoundSlots().voice.pending_volume, 400);
  Call("voice_play", {"loud", 1});
  EXPECT_EQ(SoundSlots().voice.volume, 400);
  EXPECT_EQ(SoundSlots().voice.pending_pan, 0);
}

TEST_F(Slots, MusicPushAndPop) {
  ConstantWav("a.wav", 3000, 1000);
  ConstantWav("b.wav", 3000, 2000);
  Mount();
  Call("music", {"a"});
  Turns(1);
  const int32_t a = SoundSlots().music.id;
  Call("music_push");
  Call("music_pop");
  EXPECT_EQ(SoundSlots().music.id, a) << "the same music: nothing";
  // Another music plays now, so the pop starts the pushed one anew: its name and loop value 1 come
  // back, but under a new stream id.
  Call("music", {"b", 0});
  Call("music_pop");
  EXPECT_STREQ(SoundSlots().music.name, "a.wav");
  EXPECT_EQ(SoundSlots().music.loop, 1);
  EXPECT_NE(SoundSlots().music.id, a);
  // An empty copy stops the music.
  ResetSound();
  Call("music", {"a"});
  Call("music_pop");
  EXPECT_EQ(SoundSlots().music.id, 0);
  EXPECT_STREQ(SoundSlots().music.name, "");
}

TEST_F(Slots, ResetEmptiesTheSlotsButKeepsVolumesAndLoops) {
  ConstantWav("a.wav", 3000, 1000);
  Mount();
  Call("music_vol", {700});
  Call("music", {"a", 5});
  Call("sound4_pan", {300});
  Call("sound4_vol", {600});
  Call("sound4", {"a", 2});
  Call("sound4_vol", {100});  // playing: the current volume
  // Nothing plays on slot 2, so this pan stays pending; the reset has to drop it although it keeps
  // volumes.
  Call("sound2_pan", {200});
  Call("voice_play", {"a"});
  Call("music_push");
  Call("sound_ch_vol", {3, 500});
  Call("sound_ch", {3, "a"});
  ResetSound();
  EXPECT_EQ(StreamCount(), 0);
  // A reference to the live slots, not a copy, so the checks after the later resets see the new
  // state.
  const TSoundSlots& s = SoundSlots();
  EXPECT_EQ(s.music.id, 0);
  EXPECT_STREQ(s.music.name, "");
  EXPECT_EQ(s.music.volume, 700);
  EXPECT_EQ(s.music.loop, 5);
  // The start used up the pending 600 and the call during play replaced it with 100, so 100 is the
  // current volume that survives.
  EXPECT_EQ(s.sound[3].volume, 100);
  EXPECT_EQ(s.sound[3].loop, 2);
  EXPECT_EQ(s.sound[1].pending_pan, 0);
  EXPECT_STREQ(s.voice.name, "");
  EXPECT_STREQ(s.push_name, "");
  EXPECT_EQ(SoundChannels().sound[3].id, 0);
  EXPECT_STREQ(SoundChannels().sound[3].name, "");
  // KeepSoundOnce spares exactly one reset.
  Call("music", {"a"});
  KeepSoundOnce();
  ResetSound();
  EXPECT_GT(s.music.id, 0);
  EXPECT_STREQ(s.music.name, "a.wav");
  ResetSound();
  EXPECT_EQ(s.music.id, 0);
}

TEST_F(Slots, SwitchesOffStopTheSoundSlots) {
  ConstantWav("a.wav", 3000, 1000);
  Mount();
  Call("sound", {"a", 1});
  Call("sound2", {"a", 1});
  UserSettings().playSound = 0;
  // Writing the setting is a plain store; this call is what stops the slots already playing.
  ApplySoundSwitches();
  EXPECT_EQ(SoundSlots().sound[0].id, 0);
  EXPECT_EQ(SoundSlots().sound[1].id, 0);
  // With sound effects off a start still records the name, but no stream is made.
  Call("sound", {"a", 1});
  EXPECT_EQ(SoundSlots().sound[0].id, 0) << "sound effects off";
  EXPECT_STREQ(SoundSlots().sound[0].name, "a.wav");
}

TEST_F(Slots, WithoutOutputTheGuardedBuiltinsOnlyAnswer) {
  ConstantWav("a.wav", 3000, 1000);
  Mount();
  // Closes the output and makes the next attempt to open it fail, so the first guarded built-in
  // runs into the failure and gives the warning.
  ShutdownDirectSound();
  AudioNullSetFailOpen(true);
  HeadlessClearBoxes();
  for (const char* name : {"sound", "sound2", "voice", "voice_play"}) {
    EXPECT_EQ(Call(name, {"a"}).i, 0) << name;
  }
  Call("voice_vol", {300});
  Call("voice_pan", {300});
  // The volume and pan calls are refused too: the pending values stay at their defaults of 1000
  // and 0.
  EXPECT_EQ(SoundSlots().voice.pending_volume, 1000);
  EXPECT_EQ(SoundSlots().voice.pending_pan, 0);
  EXPECT_STREQ(SoundSlots().voice.name, "");
  EXPECT_STREQ(SoundSlots().sound[0].name, "");
  EXPECT_EQ(Call("voice_stat").i, 0);
  EXPECT_EQ(HeadlessBoxes().size(), 1u) << "one warning, at the first call";
  AudioNullSetFailOpen(false);
  // The failure is remembered, which is why the later calls gave no second warning. It is cleared
  // along with the forced refusal, so that the output can open again.
  DirectSoundForgetFailure();
  HeadlessClearBoxes();
}

// --- missing files ---------------------------------------------------------------

std::string DebugLog() {
  // A log that does not exist reads as an empty string, which the check with both options off
  // relies on. Binary mode keeps the carriage return at the end of a line, so it can be compared.
  std::ifstream in(SaveFolderOsPath("debugout.log"), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Slots, MissingFilesAreReportedWithTheirWorkersTexts) {
  ConstantWav("a.wav", 300, 1000);
  Mount();
  struct TCase {
    const char* builtin;
    std::vector<TSlotArg> args;
    // The text names the worker behind the built-in, not the built-in itself: music_intro reports
    // as music and voice_play as voice. The file name in it is the one the script passed, with its
    // folder, extension and case.
    const char* text;
  };
  const TCase cases[] = {
      {"music", {"Gone"}, "music : ファイル[Gone]が存在しません"},
      {"music_intro", {"a", "gone2"}, "music : ファイル[gone2]が存在しません"},
      {"music_replace", {"gone"}, "music_replace : ファイル[gone]が存在しません"},
      {"sound", {"gone"}, "sound : ファイル[gone]が存在しません"},
      {"sound2_intro", {"a", "se\\gone.mp3"}, "sound2 : ファイル[se\\gone.mp3]が存在しません"},
      {"sound3", {"gone"}, "sound3 : ファイル[gone]が存在しません"},
      {"sound4", {"gone"}, "sound4 : ファイル[gone]が存在しません"},
      {"voice_play", {"gone"}, "voice : ファイル[gone]が存在しません"},
      {"sound_ch", {0, "gone"}, "sound_ch : ファイル[gone]が存在しません"},
      {"voice_ch", {19, "gone"}, "voice_ch : ファイル[gone]が存在しません"},
  };
  // Both options off: nothing.
  remove(SaveFolderOsPath("debugout.log").c_str());
  for (const TCase& c : cases) Call(c.builtin, c.args);
  EXPECT_TRUE(ScriptErrorLog().empty());
  EXPECT_EQ(DebugLog(), "");
  for (const TCase& c : cases) {
    // ReprotNoVoice: the script error (which logs its located line itself).
    SetReprotNoVoice(1);
    SetLogNoVoice(0);
    ClearScriptErrorLog();
    Call(c.builtin, c.args);
    // One error per call, also for the _intro cases, where the first file exists and just the
    // second is missing.
    ASSERT_EQ(ScriptErrorLog().size(), 1u) << c.builtin;
    EXPECT_EQ(ScriptErrorLog()[0], c.text);
    // LogNoVoice: the plain line in the log, after its time stamp.
    SetReprotNoVoice(0);
    SetLogNoVoice(1);
    ClearScriptErrorLog();
    remove(SaveFolderOsPath("debugout.log").c_str());
    Call(c.builtin, c.args);
    EXPECT_TRUE(ScriptErrorLog().empty());
    std::string log = DebugLog();
    // Guards the substr below, which throws if the string is shorter than 12.
    ASSERT_GT(log.size(), 12u) << c.builtin;
    // The stamp takes the first 12 characters and varies, so the comparison starts after it. The
    // log was deleted before the call and must hold this one line.
    EXPECT_EQ(log.substr(12), std::string(c.text) + "\r\n") << log;
  }
  SetLogNoVoice(0);
  // A miss leaves the music as it was.
  SetReprotNoVoice(0);
  Call("music", {"a"});
  const int32_t id = SoundSlots().music.id;
  Call("music", {"gone"});
  EXPECT_EQ(SoundSlots().music.id, id);
  EXPECT_STREQ(SoundSlots().music.name, "a.wav");
}

// --- the save block ---------------------------------------------------------------

void PutLe(std::vector<uint8_t>* h, size_t at, int32_t v) {
  // The cast to unsigned keeps the shifts well defined for negative values: in hex, 800 becomes 20
  // 03 00 00 and -5 becomes FB FF FF FF.
  for (int i = 0; i < 4; ++i) (*h)[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
void PutText(std::vector<uint8_t>* h, size_t at, const std::string& s) {
  // Writes no terminator, so the bytes after the text must already be zero.
  std::memcpy(h->data() + at, s.data(), s.size());
}

TEST_F(Slots, SaveBlockMatchesItsLayoutByteForByte) {
  ConstantWav("bgm.wav", 3000, 1000);
  ConstantWav("intro.wav", 3000, 1000);
  ConstantWav("rain.wav", 3000, 1000);
  ConstantWav("bell.wav", 3000, 1000);
  Mount();
  Call("music_vol", {800});
  Call("music_intro", {"intro", "bgm"});
  Call("sound_vol", {900});
  Call("sound", {"bell", 0x40000002});  // counted: not kept
  Call("sound3_vol", {600});
  Call("sound3_intro", {"rain", "bell"});  // loop value 1: kept
  Call("sound4", {"rain", 0});             // once: not kept
  Call("voice_vol", {700});
  Call("voice_play", {"bell"});
  Turns(1);
  // The header around the block holds other data; the block's own unused
  // bytes come out zero.
  std::vector<uint8_t> header(42336, 0xA5);
  StoreSoundState(header.data());
  std::vector<uint8_t> want(42336, 0xA5);
  // The block covers offsets 556 to 2331, which is 1776 bytes. No name is expected for slots 1 and
  // 4 or for the voice, although they were started.
  std::fill(want.begin() + 556, want.begin() + 2332, 0);
  PutText(&want, 556, "intro.wav");
  PutText(&want, 812, "bgm.wav");
  // Each slot has a pair of 128-byte names, beginning at 1068: slot 3 is at 1068 + 2 * 256 = 1580
  // and its loop file follows at 1708.
  PutText(&want, 1580, "rain.wav");
  PutText(&want, 1708, "bell.wav");
  PutLe(&want, 2092, 800);
  PutLe(&want, 2100, 1);
  PutLe(&want, 2124, 700);
  // The four slot volumes lie one after another, 4 bytes each. Slot 2 was not started and has 0,
  // while slot 4 keeps its start volume of 1000 although its name is left out.
  PutLe(&want, 2228, 900);
  PutLe(&want, 2232, 0);
  PutLe(&want, 2236, 600);
  PutLe(&want, 2240, 1000);
  // Compares the whole header, so a write outside the block would show up as a changed 0xA5.
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(header[i], want[i]) << "offset " << i;
}

// A WAV of one second at 44.1 kHz stereo holding 1000, as bytes.
std::string WavBytes() {
  std::vector<uint8_t> v = ConstantWavFixture(2, 44100, 44100, 1000);
  return std::string(v.begin(), v.end());
}

TEST_F(Slots, LongNamesAreCutToTheirSaveFields) {
  const std::string base(300, 'x');
  // The entry has the 259-character name that the 300-character request is cut to: 255 characters
  // plus the extension.
  MountArchive({{base.substr(0, 255) + ".wav", WavBytes()}});
  Call("music", {base.c_str()});
  Call("sound2", {base.c_str(), 1});
  EXPECT_EQ(std::strlen(SoundSlots().music.name), 259u);
  std::vector<uint8_t> header(42336, 0);
  StoreSoundState(header.data());
  // The music field is 256 bytes, so the extension is lost and 255 characters plus a terminator
  // remain. A slot's field of 128 bytes keeps 127.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[556])), std::string(255, 'x'));
  EXPECT_EQ(header[556 + 255], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&header[1324])), std::string(127, 'x'));
}

TEST_F(Slots, RoundTripRestoresTheMusicAndTheForeverLoopingSlotsOnly) {
  ConstantWav("bgm.wav", 3000, 1000);
  ConstantWav("rain.wav", 3000, 1000);
  Mount();
  Call("music_vol", {800});
  // A counted loop value is kept for the music, whereas the same kind of value on slot 3 means
  // that the slot is not restored.
  Call("music", {"bgm", 0x40000003});
  Call("sound2_vol", {400});
  Call("sound2", {"rain", 1});
  Call("sound3", {"rain", 0x40000002});
  Call("sound4", {"rain", 0});
  Call("voice_play", {"rain", 1});
  Turns(1);
  std::vector<uint8_t> header(42336, 0);
  StoreSoundState(header.data());
  ResetSound();
  RestoreSoundState(header.data());
  const TSoundSlots& s = SoundSlots();
  EXPECT_STREQ(s.music.name, "bgm.wav");
  EXPECT_EQ(s.music.loop, 0x40000003);
  EXPECT_EQ(s.music.volume, 800);
  EXPECT_GT(s.music.id, 0);
  EXPECT_STREQ(s.sound[1].name, "rain.wav");
  EXPECT_EQ(s.sound[1].loop, 1);
  EXPECT_EQ(s.sound[1].volume, 400);
  EXPECT_GT(s.sound[1].id, 0);
  EXPECT_EQ(s.sound[2].id, 0);
  EXPECT_EQ(s.sound[3].id, 0);
  EXPECT_EQ(s.voice.id, 0);
  Turns(1);
  // The two streams are the music and slot 2. Slot 3 is counted, slot 4 plays once, and the voice
  // does not come back even with loop value 1.
  EXPECT_EQ(StreamCount(), 2);
  // Saving again gives the same bytes.
  std::vector<uint8_t> again(42336, 0);
  StoreSoundState(again.data());
  EXPECT_EQ(std::vector<uint8_t>(again.begin() + 556, again.begin() + 2332),
            std::vector<uint8_t>(header.begin() + 556, header.begin() + 2332));
}

TEST_F(Slots, DamagedSaveBlockIsReadWithinItsFieldsAndClamped) {
  // The entries are named with the longest text their fields can give, 255 and 127 characters, so
  // reading one character too many or too few would miss the file.
  MountArchive({{std::string(255, 'm') + ".wav", WavBytes()}, {std::string(127, 's') + ".wav", WavBytes()}});
  // Names without terminators fill their fields and run into the next
  // field; volumes far out of range.
  std::vector<uint8_t> header(42336, 0);
  std::fill(header.begin() + 556, header.begin() + 812, 'm');
  std::fill(header.begin() + 812, header.begin() + 1068, 'q');
  std::fill(header.begin() + 1068, header.begin() + 1196, 's');
  std::fill(header.begin() + 1196, header.begin() + 1324, 'r');
  // Out of range on both sides: 99999 must come back as 1000 and the -5 below as 0.
  PutLe(&header, 2092, 99999);
  PutLe(&header, 2228, -5);
  PutLe(&header, 2100, 1);
  // Sends the missing files to the script error log, where the names show how many characters were
  // read from each field.
  SetReprotNoVoice(1);
  RestoreSoundState(header.data());
  const TSoundSlots& s = SoundSlots();
  EXPECT_STREQ(s.music.name, "") << "its loop file (255 q's) is missing";
  EXPECT_EQ(s.music.id, 0);
  // The music is restored before slot 1, so its error comes first. The other slots have empty
  // names and report nothing.
  ASSERT_EQ(ScriptErrorLog().size(), 2u);
  EXPECT_EQ(ScriptErrorLog()[0], "music : ファイル[" + std::string(255, 'q') + "]が存在しません");
  EXPECT_EQ(ScriptErrorLog()[1], "sound : ファイル[" + std::string(127, 'r') + "]が存在しません");
  // Without the broken loop names the clamped volumes show.
  std::fill(header.begin() + 812, header.begin() + 1068, 0);
  std::fill(header.begin() + 1196, header.begin() + 1324, 0);
  ResetSound();
  RestoreSoundState(header.data());
  // The field still holds 256 m's without a terminator; 255 of them are read, which matches the
  // archive entry.
  EXPECT_STREQ(s.music.name, (std::string(255, 'm') + ".wav").c_str());
  EXPECT_EQ(s.music.volume, 1000);
  EXPECT_EQ(s.sound[0].volume, 0);
  // A volume of 0 does not keep the slot from starting its stream.
  EXPECT_GT(s.sound[0].id, 0);
}

}  // namespace
