// The movie built-ins called by name on a script thread: the lookup and its
// report, the crash guard, the skip test, the sound-stopping start, the
// waits' end conditions and the page built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/input_slots.h"
#include "files/registry.h"
#include "graphics/page.h"
#include "media/dsound.h"
#include "media/movie.h"
#include "media/movie_clip.h"
#include "media/sound_slots.h"
#include "media/stream.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "tests/media/movie_fixture.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

// Keys held, as the input state would answer.
bool g_esc = false, g_back = false;
int g_taken_prior = 0, g_taken_next = 0;
int FakeHeld(int slot) { return (slot == VK_ESCAPE && g_esc) || (slot == VK_BACK && g_back) ? 1 : 0; }
int FakeTake(int slot) {
  if (slot == VK_PRIOR) ++g_taken_prior;
  if (slot == VK_NEXT) ++g_taken_next;
  return 0;
}

class MovieBuiltins : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    g_esc = g_back = false;
    g_taken_prior = g_taken_next = 0;
    g_run_hooks.is_input_held = &FakeHeld;
    g_run_hooks.take_input_trigger = &FakeTake;
    SetReleaseMode(0);
    ProgramRegWriteString("AbnormalMovieTerminateFlg", "0");
    ProgramRegWriteInt("MoviePlayMethod", kMovieMethodMci);
    TTestMovie m;
    m.container = "avi";
    ASSERT_TRUE(AddMovie("m.avi", m));
  }
  // Runs movie_wait until it ends (or `ms` of script time): how long it took.
  int WaitFor(int flag, int ms) {
    int waited = 0;
    for (; waited <= ms; waited += 10) {
      NewScriptFrame();
      TSlotResult r = Call("movie_wait", {flag});
      if (!r.waits) return waited;
      EXPECT_NE(g_cur_frame->wait_until, 0);
      Run(10);
    }
    return -1;
  }
  // The loudest sample of the tone of a movie started after movie_vol
  // (none for -1).
  double TonePeak(int volume) {
    AudioNullCapture(true);
    if (volume >= 0) Call("movie_vol", {volume});
    Call("movie_play", {"m.avi", 0});
    RunToWindowClock(1600);
    Call("movie_stop");
    AudioNullPump();
    int peak = 0;
    for (int16_t s : AudioNullCaptured()) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
  }
};

TEST_F(MovieBuiltins, AMissingMovieIsReportedAndPlaysNothing) {
  for (const char* builtin : {"movie_play", "movie_play_loop"}) {
    ClearScriptErrorLog();
    Call(builtin, {"nothing.mpg"});
    ASSERT_EQ(ScriptErrorLog().size(), 1u);
    EXPECT_EQ(ScriptErrorLog()[0], "movie_play : ムービーファイル[nothing.mpg]が存在しません");
    EXPECT_EQ(Call("movie_stat").i, 0);
    EXPECT_EQ(ProgramRegReadInt("AbnormalMovieTerminateFlg", -1), 0);
  }
  ClearScriptErrorLog();
  Call("movie_play_range", {"nothing.mpg", 0, 1000});
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "movie_play : ムービーファイル[nothing.mpg]が存在しません");
  ClearScriptErrorLog();
  Call("movie_texture_play", {"nothing.mpg"});
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "movie_texture_play : ムービーファイル[nothing.mpg]が存在しません");
  // A name that would reach outside the game's folder is not looked for.
  ClearScriptErrorLog();
  Call("movie_play", {(folder_ + "/movie/m.avi").c_str()});
  Call("movie_play", {"..\\movie\\m.avi"});
  EXPECT_EQ(ScriptErrorLog().size(), 2u);
  EXPECT_EQ(Call("movie_stat").i, 0);
}

TEST_F(MovieBuiltins, TheNameIsTakenAsAPathFirstThenInTheMovieFolder) {
  ClearScriptErrorLog();
  Call("movie_play", {"movie\\M.AVI", 0, 10, 20, 64, 48});
  EXPECT_EQ(Call("movie_stat").i, 1);
  const TMovieWindowView v = GetMovieWindowView();
  EXPECT_EQ(v.mci_rect.left, 10);
  EXPECT_EQ(v.mci_rect.bottom, 68);
  Call("movie_stop");
  EXPECT_EQ(Call("movie_stat").i, 0);
  Call("movie_play", {"m.avi", 0});
  EXPECT_EQ(Call("movie_stat").i, 1);
  // The rectangle defaults to the client area.
  EXPECT_EQ(GetMovieWindowView().mci_rect.right, 640);
  EXPECT_TRUE(ScriptErrorLog().empty());
}

TEST_F(MovieBuiltins, TheCrashGuardSurroundsTheStart) {
  GetMoviePlayMethod();  // the run's first choice is made
  ProgramRegWriteString("AbnormalMovieTerminateFlg", "1");
  Call("movie_play", {"m.avi", 0});
  EXPECT_EQ(Call("movie_stat").i, 0);
  ProgramRegWriteString("AbnormalMovieTerminateFlg", "0");
  Call("movie_play", {"m.avi", 0});
  EXPECT_EQ(Call("movie_stat").i, 1);
  EXPECT_EQ(ProgramRegReadInt("AbnormalMovieTerminateFlg", -1), 0);
}

TEST_F(MovieBuiltins, WhileTextIsSkippedPastAChoiceNoMovieStarts) {
  SetSkipMode(4);
  uint8_t target = 0;
  g_cur_frame->decide_target = &target;
  Call("movie_play", {"m.avi", 0});
  Call("movie_texture_play", {"m.avi"});
  EXPECT_EQ(Call("movie_stat").i, 0);
  EXPECT_EQ(ProgramRegReadInt("AbnormalMovieTerminateFlg", -1), 0);
  // The range has no skip test.
  Call("movie_play_range", {"m.avi", 0, 1000, 0});
  EXPECT_EQ(Call("movie_stat").i, 1);
  g_cur_frame->decide_target = nullptr;
  SetSkipMode(0);
}

TEST_F(MovieBuiltins, ASoundStoppingMovieStopsEveryStreamEvenAfterAKeptReset) {
  ConstantWav("bgm.wav", 5000, 1000);
  Mount();
  Call("music", {"bgm"});
  Turns(2);
  ASSERT_EQ(Call("music_stat").i, 1);
  // Without the flag the music goes on.
  Call("movie_play", {"m.avi", 0});
  Turns(2);
  EXPECT_EQ(Call("music_stat").i, 1);
  Call("movie_stop");
  // A restart asked to keep the sounds, then a movie stops them: no stream
  // is left on a buffer of the output that was shut down.
  KeepSoundOnce();
  Call("movie_play", {"m.avi", 1});
  EXPECT_EQ(StreamCount(), 0);
  EXPECT_EQ(SoundSlots().music.id, 0);
  EXPECT_EQ(SoundSlots().music.name[0], '\0');
  EXPECT_EQ(Call("movie_stat").i, 1);
  EXPECT_EQ(IsDirectSoundActive(), 1);  // the movie's own sound brought it back
  Turns(3);
  EXPECT_EQ(Call("music_stat").i, 0);
}

TEST_F(MovieBuiltins, MovieWaitEndsWhenTheMovieHasPlayed) {
  Call("movie_play", {"m.avi", 0});
  const int took = WaitFor(1, 5000);
  EXPECT_GE(took, 2800);
  EXPECT_LE(took, 3300);
  EXPECT_EQ(g_cur_frame->wait_until, 0);
  EXPECT_EQ(g_taken_prior, 1);
  EXPECT_EQ(g_taken_next, 1);
  EXPECT_EQ(Call("movie_stat").i, 0);
  // Nothing playing: it ends at once.
  EXPECT_EQ(WaitFor(1, 100), 0);
}

TEST_F(MovieBuiltins, MovieWaitEndsOnInputWhenItsFlagSaysSo) {
  Call("movie_play", {"m.avi", 0});
  EXPECT_EQ(WaitFor(1, 200), -1);
  g_cur_thread->cancel_flag = 5;
  EXPECT_EQ(WaitFor(1, 100), 0);
  EXPECT_EQ(g_cur_thread->cancel_flag, 0);
  EXPECT_EQ(Call("movie_stat").i, 1);
  // With the flag 0 a click does not end it.
  g_cur_thread->decide_flag = 5;
  EXPECT_EQ(WaitFor(0, 300), -1);
  g_cur_thread->decide_flag = 0;
}

TEST_F(MovieBuiltins, MovieWaitEndsOnEscapeAndInReleaseModeOnEscapeWithBackspace) {
  Call("movie_play", {"m.avi", 0});
  g_esc = true;
  EXPECT_EQ(WaitFor(0, 100), 0);
  SetReleaseMode(2);
  EXPECT_EQ(WaitFor(0, 200), -1);
  g_back = true;
  EXPECT_EQ(WaitFor(0, 100), 0);
  EXPECT_EQ(Call("movie_stat").i, 1);
}

TEST_F(MovieBuiltins, ThePageBuiltinsHandOutTheMoviePage) {
  EXPECT_EQ(Call("movie_texture_frame").i, 0);
  Call("movie_texture_play", {"m.avi", 0});
  NewScriptFrame();
  const int32_t handle = Call("movie_texture_frame").i;
  ASSERT_NE(handle, 0);
  TPage* page = PageFromHandle(handle);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->width, 64);
  EXPECT_EQ(Call("movie_stat").i, 1);
  Call("movie_texture_stop");
  EXPECT_EQ(PageFromHandle(handle), nullptr);
  EXPECT_EQ(Call("movie_texture_frame").i, 0);
  EXPECT_EQ(Call("movie_stat").i, 0);
}

// The movie's volume applies to its next start only, by the volume law.
TEST_F(MovieBuiltins, MovieVolSetsTheVolumeOfTheNextStart) {
  const double full = TonePeak(-1);
  ASSERT_GT(full, 5000);
  EXPECT_NEAR(TonePeak(500) / full, 0.5, 0.02);
  // Back to full after that start.
  EXPECT_NEAR(TonePeak(-1) / full, 1.0, 0.02);
}

}  // namespace
