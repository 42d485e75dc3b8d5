// The twenty sound and twenty voice channels through their built-ins.
#include <string>
#include <vector>

#include "files/user_settings.h"
#include "media/dsound.h"
#include "media/sound_channels.h"
#include "media/stream.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "tests/media/media_support.h"
#include "tests/media/slot_fixture.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

using namespace media_test;
using Channels = SlotTest;

// Both "a" and the other arguments are valid, so only the channel number can cause the refusal. 20
// is the first number past the end, -1 the first below the start, and 0x7FFFFFFF would show up a
// check that overflows. A refused call gives one report, no wait, and a result of 0 or an empty
// string.
TEST_F(Channels, NumbersOutsideZeroToNineteenGiveTheRangeError) {
  ConstantWav("a.wav", 300, 1000);
  Mount();
  struct TCase {
    const char* builtin;
    std::vector<TSlotArg> rest;  // the arguments after the channel
    const char* text;            // the report's name
    bool string_result;
  };
  const TCase cases[] = {
      {"sound_ch", {"a"}, "sound_ch", false},
      {"sound_ch_stop", {}, "sound_ch_stop", false},
      {"sound_ch_vol", {500}, "sound_ch_vol", false},
      {"sound_ch_pan", {100}, "sound_ch_pan", false},
      {"sound_ch_fade", {500, 10}, "sound_ch_fade", false},
      {"sound_ch_fadeout", {10}, "sound_ch_fadeout", false},
      {"sound_ch_stat", {}, "sound_ch_stat", false},
      {"sound_ch_wait", {}, "sound_ch_wait", false},
      {"sound_ch_get_fn", {}, "sound_ch_get_fn", true},
      {"voice_ch", {"a"}, "voice_ch", false},
      {"voice_ch_stop", {}, "voice_ch_stop", false},
      {"voice_ch_vol", {500}, "voice_ch_vol", false},
      {"voice_ch_pan", {100}, "voice_ch_get_fn", false},  // reports with get_fn's text
      {"voice_ch_fade", {500, 10}, "voice_ch_fade", false},
      {"voice_ch_fadeout", {10}, "voice_ch_fadeout", false},
      {"voice_ch_stat", {}, "voice_ch_stat", false},
      {"voice_ch_wait", {}, "voice_ch_wait", false},
      {"voice_ch_get_fn", {}, "voice_ch_get_fn", true},
  };
  for (const TCase& c : cases) {
    for (int channel : {20, -1, 0x7FFFFFFF}) {
      ClearScriptErrorLog();
      std::vector<TSlotArg> args = {channel};
      args.insert(args.end(), c.rest.begin(), c.rest.end());
      // A nonzero value is planted before each call, so the 0 expected after the two wait
      // built-ins must have been written by the call itself.
      g_cur_frame->wait_until = 1234;
      TSlotResult r = Call(c.builtin, args);
      ASSERT_EQ(ScriptErrorLog().size(), 1u) << c.builtin << " " << channel;
      EXPECT_EQ(ScriptErrorLog()[0], std::string(c.text) + " : chは0～19です");
      EXPECT_FALSE(r.waits);
      EXPECT_EQ(r.i, 0);
      EXPECT_EQ(r.s, "");
      if (std::string(c.builtin).find("_wait") != std::string::npos) {
        EXPECT_EQ(g_cur_frame->wait_until, 0) << "a wait's neutral end";
      }
    }
  }
  // The table includes both start built-ins with a file that exists, so a stream here would mean
  // that a refused start had played anyway.
  EXPECT_EQ(StreamCount(), 0);
  // 19 and 0 are in range.
  ClearScriptErrorLog();
  Call("sound_ch", {19, "a"});
  Call("voice_ch", {0, "a"});
  EXPECT_TRUE(ScriptErrorLog().empty());
  EXPECT_EQ(StreamCount(), 2);
}

// The volume lives in two places: sound_ch_vol changes the channel it names and also fills one
// value shared by the sound channels. A start uses that value up and puts it back to 1000, the
// full volume.
TEST_F(Channels, SharedVolumeSetsTheChannelNowAndTheNextStartOfAnyChannel) {
  ConstantWav("loud.wav", 3000, 10000);
  Mount();
  Call("sound_ch", {3, "loud", 1});
  Turns(1);
  Call("sound_ch_vol", {3, 500});
  EXPECT_EQ(SoundChannels().sound_volume, 500);
  Call("sound_ch", {7, "loud", 1});
  EXPECT_EQ(SoundChannels().sound_volume, 1000) << "used by the start";
  Turns(1);
  // Capturing begins once both channels run at their final volume, so the last sample is their
  // mix. Had channel 7 ignored the shared value, the sum would be 5000 + 10000 = 15000.
  AudioNullCapture(true);
  ClockAdvance(20);
  AudioNullPump();
  // Both at half volume: 2 x 5000.
  EXPECT_NEAR(AudioNullCaptured().back(), 10000, 10);
  // A stop or fade-out of any channel between puts the shared volume back.
  Call("sound_ch_vol", {3, 200});
  // Channel 11 was never started in this test, so the reset cannot depend on the named channel
  // having something to stop. The same holds for channel 12 below.
  Call("sound_ch_stop", {11});
  EXPECT_EQ(SoundChannels().sound_volume, 1000);
  Call("sound_ch_vol", {3, 200});
  Call("sound_ch_fadeout", {12, 100});
  EXPECT_EQ(SoundChannels().sound_volume, 1000);
  // Voices keep a shared volume of their own, reset by a voice stop.
  Call("voice_ch_vol", {3, 300});
  EXPECT_EQ(SoundChannels().voice_volume, 300);
  Call("voice_ch_stop", {5});
  EXPECT_EQ(SoundChannels().voice_volume, 1000);
}

TEST_F(Channels, SharedSoundPanAppliesNowAndToTheNextStartOnce) {
  ConstantWav("loud.wav", 3000, 4000);
  Mount();
  Call("sound_ch", {2, "loud", 1});
  Turns(1);
  Call("sound_ch_pan", {2, -10000});
  Turns(1);
  AudioNullCapture(true);
  ClockAdvance(20);
  AudioNullPump();
  // The captured samples alternate left and right, so the last one is the right side and the one
  // before it the left. A pan of -10000 leaves the left at 4000 and silences the right.
  EXPECT_NEAR(AudioNullCaptured()[AudioNullCaptured().size() - 2], 4000, 5);
  EXPECT_EQ(AudioNullCaptured().back(), 0) << "channel 2 panned left now";
  // With channel 2 stopped, channel 9 is heard alone. Unlike the shared volume, the shared pan
  // survives this stop, since the next start still takes it.
  Call("sound_ch_stop", {2});
  Call("sound_ch", {9, "loud", 1});
  EXPECT_EQ(SoundChannels().sound_pan, 0);
  Turns(1);
  AudioNullCapture(true);
  ClockAdvance(20);
  AudioNullPump();
  EXPECT_EQ(AudioNullCaptured().back(), 0) << "the next start, on another channel";
  // Channel 9 keeps playing hard left and adds nothing on the right, so the 4000 measured there
  // comes from channel 10 alone. It would be 0 if the pan had been applied a second time.
  Call("sound_ch", {10, "loud", 1});
  Turns(1);
  AudioNullCapture(true);
  ClockAdvance(20);
  AudioNullPump();
  EXPECT_NEAR(AudioNullCaptured().back(), 4000, 5) << "the one after it is centred";
}

// A voice pan set on an idle channel is stored in that channel, not shared as for sounds, so a
// start on channel 5 must leave channel 4's value alone.
TEST_F(Channels, VoiceChannelPanWaitsForAnIdleChannelOrPansAPlayingOne) {
  ConstantWav("v.wav", 3000, 4000);
  Mount();
  Call("voice_ch_pan", {4, 10000});
  EXPECT_EQ(SoundChannels().voice[4].pending_pan, 10000);
  Call("voice_ch", {5, "v", 1});
  Turns(1);
  AudioNullCapture(true);
  ClockAdvance(20);
  AudioNullPump();
  EXPECT_NEAR(AudioNullCaptured().back(), 4000, 5);
  EXPECT_NEAR(AudioNullCaptured()[AudioNullCaptured().size() - 2], 4000, 5) << "another channel: centred";
  // Channel 5 is centred and would put 4000 on the left, hiding the silence that proves channel
  // 4's pan to the right.
  Call("voice_ch_stop", {5});
  Call("voice_ch", {4, "v", 1});
  EXPECT_EQ(SoundChannels().voice[4].pending_pan, 0);
  Turns(1);
  AudioNullCapture(true);
  ClockAdvance(20);
  AudioNullPump();
  EXPECT_EQ(AudioNullCaptured()[AudioNullCaptured().size() - 2], 0) << "channel 4's start panned right";
  // Playing: now, and nothing stored.
  Call("voice_ch_pan", {4, -10000});
  EXPECT_EQ(SoundChannels().voice[4].pending_pan, 0);
  Turns(1);
  // Channel 4 was hard right until now, so a silent right side shows that the playing voice itself
  // was moved.
  AudioNullCapture(true);
  ClockAdvance(20);
  AudioNullPump();
  EXPECT_EQ(AudioNullCaptured().back(), 0);
}

TEST_F(Channels, VoiceChannelsFollowTheFemaleSwitchAndSkipping) {
  ConstantWav("v.wav", 3000, 4000);
  Mount();
  UserSettings().talkMale = 0;
  Call("voice_ch", {1, "v"});
  EXPECT_GT(SoundChannels().voice[1].id, 0) << "the male switch is not asked";
  UserSettings().talkFemale = 0;
  // Channel 1 still holds the id of the start before, so the 0 expected next shows that a refused
  // start also drops what the channel had.
  Call("voice_ch", {1, "v"});
  EXPECT_EQ(SoundChannels().voice[1].id, 0);
  UserSettings().talkFemale = 1;
  g_run.skip_all = 1;
  // The last argument chooses between playing once (0) and looping (1); skipping suppresses only
  // the first kind here.
  Call("voice_ch", {1, "v", 0});
  EXPECT_EQ(SoundChannels().voice[1].id, 0) << "once, while skipping";
  Call("voice_ch", {1, "v", 1});
  EXPECT_GT(SoundChannels().voice[1].id, 0) << "looping";
  // Skipping is switched off first, so that the sound switch alone explains the missing id below.
  g_run.skip_all = 0;
  // Sound channels follow the sound switch.
  UserSettings().playSound = 0;
  Call("sound_ch", {1, "v"});
  EXPECT_EQ(SoundChannels().sound[1].id, 0);
}

TEST_F(Channels, NamesStayAsGivenWhetherFoundOrFinished) {
  ConstantWav("short.wav", 200, 1000);
  Mount();
  // A failed lookup still stores the name; the id of 0 is what tells it from a start that worked.
  Call("sound_ch", {6, "missing"});
  EXPECT_EQ(Call("sound_ch_get_fn", {6}).s, "missing");
  EXPECT_EQ(SoundChannels().sound[6].id, 0);
  // Only short.wav was written, so the lookup has to get past the folder, the letter case and the
  // extension. The stored name keeps the script's spelling.
  Call("sound_ch", {6, "se\\SHORT.mp3"});
  // The limit of 20 rounds turns a channel that never ends into a failed check instead of a
  // hanging test.
  for (int i = 0; i < 20 && Call("sound_ch_stat", {6}).i != 0; ++i) Turns(1);
  EXPECT_EQ(Call("sound_ch_stat", {6}).i, 0);
  EXPECT_GT(SoundChannels().sound[6].id, 0) << "ended by itself: the id stays";
  EXPECT_EQ(Call("sound_ch_get_fn", {6}).s, "se\\SHORT.mp3");
  Call("voice_ch", {8, "gone"});
  EXPECT_EQ(Call("voice_ch_get_fn", {8}).s, "gone");
}

TEST_F(Channels, WaitsRunAgainWhilePlayingAndStopWhileSkipping) {
  ConstantWav("a.wav", 3000, 1000);
  Mount();
  Call("sound_ch", {0, "a"});
  Call("voice_ch", {0, "a"});
  Turns(1);
  // A wait that must run again sets its next time 10 past the frame time: 50 + 10 = 60.
  g_run.frame_time = 50;
  EXPECT_TRUE(Call("sound_ch_wait", {0}).waits);
  EXPECT_EQ(g_cur_frame->wait_until, 60);
  EXPECT_TRUE(Call("voice_ch_wait", {0}).waits);
  // Skipping does more than end the wait: it stops the channel, clearing its id and the frame's
  // wait time, while the name stays.
  g_run.skip_all = 1;
  EXPECT_FALSE(Call("sound_ch_wait", {0}).waits);
  EXPECT_FALSE(Call("voice_ch_wait", {0}).waits);
  g_run.skip_all = 0;
  EXPECT_EQ(g_cur_frame->wait_until, 0);
  EXPECT_EQ(SoundChannels().sound[0].id, 0);
  EXPECT_EQ(SoundChannels().voice[0].id, 0);
  EXPECT_STREQ(SoundChannels().sound[0].name, "a");
  Turns(1);
  EXPECT_EQ(StreamCount(), 0);
}

// Channels 20 and -1 would normally be reported. The empty log shows that the missing output is
// noticed before the channel number is checked.
TEST_F(Channels, WithoutOutputStartsAndVolumesDoNothingAndReportNothing) {
  ConstantWav("a.wav", 300, 1000);
  Mount();
  ShutdownDirectSound();
  // Opening is made to fail as well, so that none of the calls below can bring the output back.
  AudioNullSetFailOpen(true);
  Call("sound_ch", {20, "a"});
  Call("voice_ch_vol", {-1, 200});
  Call("sound_ch_vol", {1, 200});
  Call("voice_ch", {1, "a"});
  EXPECT_TRUE(ScriptErrorLog().empty());
  // The volume of 200 was not stored, and the voice start left no name, unlike a start whose file
  // is missing.
  EXPECT_EQ(SoundChannels().sound_volume, 1000);
  EXPECT_STREQ(SoundChannels().voice[1].name, "");
  EXPECT_EQ(Call("sound_ch_stat", {1}).i, 0);
  // The forced failure, the remembered one and the message boxes are cleared, so they do not carry
  // over into later tests.
  AudioNullSetFailOpen(false);
  DirectSoundForgetFailure();
  HeadlessClearBoxes();
}

}  // namespace
