// The movie players in a headless window on the virtual clock: what the
// presenter shows at known times of the movie's clock, where, and what the
// null sound device played.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "files/env.h"
#include "files/registry.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "media/movie.h"
#include "media/movie_clip.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shell/screen_mode.h"
#include "tests/media/media_support.h"
#include "tests/media/movie_fixture.h"

namespace {

// The movie rectangle of the tests, in game coordinates (1:1 presentation:
// also window pixels).
constexpr int kX = 40, kY = 30, kW = 128, kH = 96;
// Right and bottom are exclusive: the rectangle is 40, 30, 168, 126, and its last pixel is at 167,
// 125.
const RECT kRect{kX, kY, kX + kW, kY + kH};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Runs its tests for each pairing of a window method (MCI or DirectShow) with a container (mpeg or
// avi), four runs a test. The parameter holds the method first and the container second.
class WindowPlayers : public MovieTest, public ::testing::WithParamInterface<std::tuple<int, const char*>> {
 protected:
  int Method() const { return std::get<0>(GetParam()); }
  std::string Container() const { return std::get<1>(GetParam()); }
  bool Neighbours() const { return Container() == "mpeg"; }
  // A movie that cannot be made is recorded as a failure here, but the test goes on with the path.
  // The returned path has the backslash form that the players are given, while the fixture writes
  // the file with a forward slash.
  std::string Movie() {
    TTestMovie m;
    m.container = Container();
    const std::string name = "m." + Container();
    EXPECT_TRUE(AddMovie(name, m));
    return "movie\\" + name;
  }
};

TEST_P(WindowPlayers, EachPictureShowsInTheRectangleAtItsTime) {
  const std::string path = Movie();
  SetMovieMethod(Method());
  PlayMovie(path.c_str(), kX, kY, kW, kH);
  ASSERT_EQ(IsMoviePlaying(), 1);
  const TMovieWindowView v = GetMovieWindowView();
  // Each method keeps its own window rectangle in the view, so the check must pick the one that
  // belongs to the method in use.
  EXPECT_TRUE(SameRect(Method() == kMovieMethodMci ? v.mci_rect : v.dshow_rect, kRect));
  EXPECT_TRUE(v.timer);
  for (int n : {2, 10, 26, 40, 55, 61, 70}) {
    // The 20 ms put the check in the middle of a 40 ms picture: picture 10 shows from 400 to 440
    // ms and is looked at from 420 ms. A 10 ms step past the target still lands inside the same
    // picture.
    ASSERT_TRUE(RunToWindowClock(n * 40 + 20)) << n;
    uint32_t c = FramePixel(kX + kW / 2, kY + kH / 2);
    EXPECT_TRUE(NearPicture(c, n, Neighbours())) << "picture " << n << " shows " << std::hex << c;
    // The centre's own colour is the expected one here, because an mpeg may rightly show a
    // neighbouring picture. This checks that the rectangle is filled evenly and that the screen
    // around it stayed grey.
    EXPECT_TRUE(ShowsInRect(kRect, c)) << n;
  }
  // The end: the last picture stays until the movie is stopped.
  for (int i = 0; i < 200 && IsMoviePlaying(); ++i) Run(10);
  EXPECT_EQ(IsMoviePlaying(), 0);
  // Longer than the 500 ms between placements, so at least one placement happens after the end and
  // must leave the last picture standing.
  Run(600);
  EXPECT_TRUE(ShowsInRect(kRect, FramePixel(kX + kW / 2, kY + kH / 2)));
  EXPECT_TRUE(NearPicture(FramePixel(kX + kW / 2, kY + kH / 2), 74, Neighbours()));
  StopMovie();
  // The grey page comes back only when the window is painted again, so messages are pumped before
  // the pixel is read.
  Run(20);
  EXPECT_EQ(FramePixel(kX + kW / 2, kY + kH / 2), kGrey);
  EXPECT_EQ(MovieClipLiveCount(), 0);
}

TEST_P(WindowPlayers, TheSoundPlaysAtItsTime) {
  const std::string path = Movie();
  SetMovieMethod(Method());
  AudioNullCapture(true);
  // Taken together with the start of the capture, so that captured frame 0 and this time stand for
  // the same moment.
  const uint32_t capture_start = timeGetTime();
  PlayMovie(path.c_str(), kX, kY, kW, kH);
  // The wait runs past the tone's end at 2000 ms. Stopping earlier would cut the tone, and the
  // measured offset would be the time of the stop.
  ASSERT_TRUE(RunToWindowClock(2500));
  // When the movie's clock stood at 0.
  const int64_t movie_start = static_cast<int64_t>(timeGetTime() - capture_start) - GetMovieWindowView().window_clock;
  StopMovie();
  AudioNullPump();
  const std::vector<int16_t>& c = AudioNullCaptured();
  long onset = -1, offset = -1;
  // The samples are interleaved stereo: the step of 2 looks at left samples only, and i / 2 is the
  // frame number. The onset is the first frame louder than 4000 and the offset the last, so quiet
  // stretches within the tone do no harm.
  for (size_t i = 0; i + 1 < c.size(); i += 2) {
    if (std::abs(c[i]) > 4000) {
      if (onset < 0) onset = static_cast<long>(i / 2);
      offset = static_cast<long>(i / 2);
    }
  }
  ASSERT_GE(onset, 0) << "no tone was heard";
  // The tone sounds from the movie's first second to its second.
  const double onset_ms = onset / 44.1 - static_cast<double>(movie_start);
  // At 44.1 frames a millisecond, an onset at frame 46305 is 1050 ms into the capture; with the
  // movie started at 50 ms, that is 1000 ms of movie time.
  const double offset_ms = offset / 44.1 - static_cast<double>(movie_start);
  EXPECT_NEAR(onset_ms, 1000.0, 30.0);
  EXPECT_NEAR(offset_ms, 2000.0, 30.0);
}

INSTANTIATE_TEST_SUITE_P(MethodsAndContainers, WindowPlayers,
                         ::testing::Combine(::testing::Values(kMovieMethodMci, kMovieMethodDShow),
                                            ::testing::Values("mpeg", "avi")));

TEST_F(MovieTest, TheMovieWindowFollowsTheViewScaleAndOffsets) {
  ASSERT_TRUE(AddMovie("m.avi", [] { TTestMovie m; m.container = "avi"; return m; }()));
  HeadlessPresenterSetSize(main_, 700, 520);
  ScreenSetPresentSize(640, 480, 640, 480, 2.0, 2.0);
  ScreenSetCenterOffset(30, 20);
  SetMovieMethod(kMovieMethodDShow);
  PlayMovie("movie\\m.avi", kX, kY, kW, kH);
  // Offset plus twice the game coordinates: 110, 80, 366, 272. The 700 x 520 frame set above has
  // room for it.
  const RECT scaled{30 + 2 * kX, 20 + 2 * kY, 30 + 2 * (kX + kW), 20 + 2 * (kY + kH)};
  EXPECT_TRUE(SameRect(GetMovieWindowView().dshow_rect, scaled));
  ASSERT_TRUE(RunToWindowClock(10 * 40 + 20));
  EXPECT_TRUE(ShowsInRect(scaled, TestMovieColour(10), false));
  // The geometry changes: the next placement follows it.
  ScreenSetCenterOffset(0, 0);
  PlaceMovieWindow();
  const RECT moved{2 * kX, 2 * kY, 2 * (kX + kW), 2 * (kY + kH)};
  // Without the offset the rectangle is 80, 60, 336, 252. PlaceMovieWindow was called directly, so
  // this does not wait for the timer.
  EXPECT_TRUE(SameRect(GetMovieWindowView().dshow_rect, moved));
  Run(50);
  // The movie has played on, so the expected colour is taken from a pixel near the corner. Only
  // the new place and an even fill are checked, not which picture it is.
  EXPECT_TRUE(ShowsInRect(moved, FramePixel(moved.left + 10, moved.top + 10), false));
  // A moved or resized main window re-places it at once, before the timer.
  ScreenSetCenterOffset(10, 6);
  // The handler is called directly and no time passes before the check, so the timer cannot be
  // what moved the window to 90, 66, 346, 258.
  ScreenModeHandler(main_, WM_WINDOWPOSCHANGED, 0, 0);
  const RECT again{10 + 2 * kX, 6 + 2 * kY, 10 + 2 * (kX + kW), 6 + 2 * (kY + kH)};
  EXPECT_TRUE(SameRect(GetMovieWindowView().dshow_rect, again));
}

TEST_F(MovieTest, TheSystemModeParksTheWindowUntilItEnds) {
  ASSERT_TRUE(AddMovie("m.avi", [] { TTestMovie m; m.container = "avi"; return m; }()));
  SetMovieMethod(kMovieMethodMci);
  PlayMovie("movie\\m.avi", kX, kY, kW, kH);
  ASSERT_TRUE(RunToWindowClock(420));
  HideMovieWindow();
  Run(20);
  const TMovieWindowView v = GetMovieWindowView();
  EXPECT_TRUE(v.hidden);
  // A hidden window is not destroyed but parked far to the left at a width of 50, where nothing of
  // it reaches the frame.
  EXPECT_EQ(v.mci_rect.left, -8000);
  EXPECT_EQ(v.mci_rect.right - v.mci_rect.left, 50);
  EXPECT_EQ(FramePixel(kX + kW / 2, kY + kH / 2), kGrey);
  // The 500 ms placement does not bring it back.
  Run(1100);
  // The 1100 ms cover two placements, and both must respect the hidden state.
  EXPECT_EQ(GetMovieWindowView().mci_rect.left, -8000);
  EXPECT_EQ(FramePixel(kX + kW / 2, kY + kH / 2), kGrey);
  ShowMovieWindow();
  Run(30);
  EXPECT_TRUE(SameRect(GetMovieWindowView().mci_rect, kRect));
  // Only the return of some picture is checked, not which one.
  EXPECT_NE(FramePixel(kX + kW / 2, kY + kH / 2), kGrey);
}

TEST_F(MovieTest, TheDirectShowWindowPlaysNeitherRangesNorLoops) {
  ASSERT_TRUE(AddMovie("m.mpg"));
  SetMovieMethod(kMovieMethodDShow);
  SetMovieVolume(300);
  PlayMovieRange("movie\\m.mpg", kX, kY, kW, kH, 500, 1500);
  EXPECT_EQ(IsMoviePlaying(), 0);
  PlayMovieLoop("movie\\m.mpg", kX, kY, kW, kH);
  EXPECT_EQ(IsMoviePlaying(), 0);
  // The refused range and loop still leave the placement timer running, so a running timer does
  // not mean that a movie plays.
  EXPECT_TRUE(GetMovieWindowView().timer);
  Run(100);
  EXPECT_EQ(FramePixel(kX + kW / 2, kY + kH / 2), kGrey);
  // Other methods play nothing at all.
  SetMovieMethod(3);
  PlayMovie("movie\\m.mpg", kX, kY, kW, kH);
  EXPECT_EQ(IsMoviePlaying(), 0);
}

// The window clock is not set back at a new pass. With 75 pictures of 40 ms a pass lasts 3000 ms,
// so 3500 ms is picture 12 of the second pass, and 7620 ms is picture 40 of the third.
TEST_F(MovieTest, AnMciLoopPlaysAgainFromItsStart) {
  ASSERT_TRUE(AddMovie("m.avi", [] { TTestMovie m; m.container = "avi"; return m; }()));
  SetMovieMethod(kMovieMethodMci);
  PlayMovieLoop("movie\\m.avi", kX, kY, kW, kH);
  ASSERT_TRUE(RunToWindowClock(12 * 40 + 20));
  EXPECT_TRUE(ShowsInRect(kRect, TestMovieColour(12)));
  // The second time through, and the third.
  ASSERT_TRUE(RunToWindowClock(3000 + 12 * 40 + 20));
  EXPECT_TRUE(ShowsInRect(kRect, TestMovieColour(12)));
  ASSERT_TRUE(RunToWindowClock(6000 + 40 * 40 + 20));
  EXPECT_TRUE(ShowsInRect(kRect, TestMovieColour(40)));
  EXPECT_EQ(IsMoviePlaying(), 1);
}

// The window clock counts from the start of the range, not of the file. At 20 ms the movie stands
// at 1020 ms, picture 25; at 520 ms it stands at 1520 ms, picture 38.
TEST_F(MovieTest, AnMciRangePlaysFromItsStartToItsEnd) {
  ASSERT_TRUE(AddMovie("m.avi", [] { TTestMovie m; m.container = "avi"; return m; }()));
  SetMovieMethod(kMovieMethodMci);
  PlayMovieRange("movie\\m.avi", kX, kY, kW, kH, 1000, 2000);
  ASSERT_TRUE(RunToWindowClock(20));
  // One more step gives the window a chance to paint. The clock is then still short of 40 ms,
  // where picture 26 would begin.
  Run(10);
  EXPECT_TRUE(ShowsInRect(kRect, TestMovieColour(25)));
  ASSERT_TRUE(RunToWindowClock(500 + 20));
  EXPECT_TRUE(ShowsInRect(kRect, TestMovieColour(38)));
  for (int i = 0; i < 200 && IsMoviePlaying(); ++i) Run(10);
  EXPECT_EQ(IsMoviePlaying(), 0);
  // The range lasts 1000 ms, and the clock must not run far beyond it once the movie has ended.
  EXPECT_LE(GetMovieWindowView().window_clock, 1300);
  // It stops on the picture that ends at 2 s; a play goes on from there.
  EXPECT_TRUE(ShowsInRect(kRect, TestMovieColour(49)));
  PlayMovie("movie\\m.avi", kX, kY, kW, kH);
  EXPECT_EQ(IsMoviePlaying(), 1);
  // The clock has started from zero again: 420 ms after the 2000 ms mark is 2420 ms, picture 60.
  ASSERT_TRUE(RunToWindowClock(10 * 40 + 20));
  EXPECT_TRUE(ShowsInRect(kRect, TestMovieColour(60)));
}

TEST_F(MovieTest, AnMciWindowThatWasNotStoppedPlaysNoNewFile) {
  TTestMovie other;
  other.container = "avi";
  // One second of pictures, so that the end comes well within the three seconds the loop below
  // allows.
  other.pictures = 25;
  ASSERT_TRUE(AddMovie("short.avi", other));
  ASSERT_TRUE(AddMovie("m.avi", [] { TTestMovie m; m.container = "avi"; return m; }()));
  SetMovieMethod(kMovieMethodMci);
  PlayMovie("movie\\short.avi", kX, kY, kW, kH);
  for (int i = 0; i < 300 && IsMoviePlaying(); ++i) Run(10);
  ASSERT_EQ(IsMoviePlaying(), 0);
  // Its window still stands at its end: the play command has nothing left.
  PlayMovie("movie\\m.avi", kX, kY, kW, kH);
  EXPECT_EQ(IsMoviePlaying(), 0);
  // Stopping is what lets go of the old file; after it the same call that did nothing before plays
  // the new one.
  StopMovie();
  PlayMovie("movie\\m.avi", kX, kY, kW, kH);
  EXPECT_EQ(IsMoviePlaying(), 1);
}

// --- the page player -------------------------------------------------------

uint32_t PagePixel(const TPage* p, int x, int y) {
  // Pixels are four bytes, blue first, then green and red. The fourth byte is left out, so the
  // result compares directly with the movie colours.
  const uint8_t* px = PageRow(p, y) + 4 * x;
  return static_cast<uint32_t>(px[2]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[0];
}

TEST_F(MovieTest, APageMovieHoldsPictureKAtTimeK) {
  ASSERT_TRUE(AddMovie("m.avi", [] { TTestMovie m; m.container = "avi"; return m; }()));
  // The last three values are the loop flag, the start and the end. Here 0, 0 and -1 play the
  // whole movie once.
  PlayMovieTexture("movie\\m.avi", 0, 0, -1);
  // A page takes a new picture only when the script's frame time has moved, so a new frame comes
  // before each ask whose pixels are to be current.
  NewScriptFrame();
  TPage* page = GetMovieTextureFrame();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->width, 64);
  EXPECT_EQ(page->height, 48);
  EXPECT_EQ(IsMoviePlaying(), 1);
  // A page movie counts as a playing movie but not as a playing DirectShow window.
  EXPECT_EQ(IsDShowWindowPlaying(), 0);
  for (int k = 0; k < 75; k += 4) {
    ASSERT_TRUE(RunToPageClock(k * 40 + 20)) << k;
    NewScriptFrame();
    // The page stays the same object from frame to frame and only its pixels change, so a script
    // can go on using the page it was given.
    ASSERT_EQ(GetMovieTextureFrame(), page);
    // Three rows and three columns near the edges and the middle of the 64 x 48 page catch a
    // picture that was copied only in part or with a wrong row length.
    for (int y : {2, 24, 45}) {
      for (int x : {2, 32, 61}) {
        EXPECT_TRUE(NearColour(PagePixel(page, x, y), TestMovieColour(k))) << k << " " << std::hex << PagePixel(page, x, y);
      }
    }
  }
  // The end of a page movie that does not loop: it stops, its page goes.
  const int32_t handle = page->id;
  for (int i = 0; i < 200 && IsMoviePlaying(); ++i) Run(10);
  Run(100);
  NewScriptFrame();
  EXPECT_EQ(GetMovieTextureFrame(), nullptr);
  // The page is looked up by the handle saved before the end, because its pointer must not be
  // followed once the page is gone.
  EXPECT_EQ(PageFromHandle(handle), nullptr);
  EXPECT_EQ(MovieClipLiveCount(), 0);
}

TEST_F(MovieTest, APagesPixelsChangeOnlyBetweenScriptFrames) {
  ASSERT_TRUE(AddMovie("m.avi", [] { TTestMovie m; m.container = "avi"; return m; }()));
  PlayMovieTexture("movie\\m.avi", 0, 0, -1);
  ASSERT_TRUE(RunToPageClock(5 * 40 + 20));
  NewScriptFrame();
  TPage* page = GetMovieTextureFrame();
  ASSERT_NE(page, nullptr);
  const uint32_t first = PagePixel(page, 10, 10);
  EXPECT_TRUE(NearColour(first, TestMovieColour(5)));
  // Later pictures are due, but the script's frame is the same one.
  ASSERT_TRUE(RunToPageClock(9 * 40 + 20));
  EXPECT_EQ(GetMovieTextureFrame(), page);
  // Compared exactly, not within a tolerance: the clock has gone from picture 5 to picture 9, yet
  // no new picture may reach the page in the same script frame.
  EXPECT_EQ(PagePixel(page, 10, 10), first);
  NewScriptFrame();
  GetMovieTextureFrame();
  EXPECT_TRUE(NearColour(PagePixel(page, 10, 10), TestMovieColour(9)));
}

TEST_F(MovieTest, ALoopingPageRangeRestartsAtItsStart) {
  ASSERT_TRUE(AddMovie("m.avi", [] { TTestMovie m; m.container = "avi"; return m; }()));
  // Taken before the start, because the length of the range is measured on this clock and not on
  // the page movie's own.
  const uint32_t started = timeGetTime();
  PlayMovieTexture("movie\\m.avi", 1, 1000, 2000);
  NewScriptFrame();
  TPage* page = GetMovieTextureFrame();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(NearColour(PagePixel(page, 10, 10), TestMovieColour(25)));
  // The page clock counts from the start of the range: 220 ms is 1220 ms into the file, picture
  // 30.
  ASSERT_TRUE(RunToPageClock(200 + 20));
  NewScriptFrame();
  GetMovieTextureFrame();
  EXPECT_TRUE(NearColour(PagePixel(page, 10, 10), TestMovieColour(30)));
  // More than 1000 ms of real time since the start: the next ask restarts it.
  while (ClockDiff(timeGetTime(), started) <= 1000) Run(10);
  NewScriptFrame();
  // The restart keeps the page and shows the first picture of the range, 1000 / 40 = 25, in the
  // very frame that asks for it.
  EXPECT_EQ(GetMovieTextureFrame(), page);
  EXPECT_TRUE(NearColour(PagePixel(page, 10, 10), TestMovieColour(25))) << std::hex << PagePixel(page, 10, 10);
  EXPECT_EQ(IsMoviePlaying(), 1);
}

TEST_F(MovieTest, ANonLoopingPageRangeStopsAtItsEnd) {
  ASSERT_TRUE(AddMovie("m.avi", [] { TTestMovie m; m.container = "avi"; return m; }()));
  // The range from 1000 to 1500 lasts 500 ms, so the first script frame later than that must find
  // the movie stopped and no page.
  const uint32_t started = timeGetTime();
  PlayMovieTexture("movie\\m.avi", 0, 1000, 1500);
  NewScriptFrame();
  ASSERT_NE(GetMovieTextureFrame(), nullptr);
  while (ClockDiff(timeGetTime(), started) <= 500) Run(10);
  NewScriptFrame();
  EXPECT_EQ(GetMovieTextureFrame(), nullptr);
  EXPECT_EQ(IsMoviePlaying(), 0);
}

TEST_F(MovieTest, AnMciMovieAndAPageMoviePlayTogether) {
  ASSERT_TRUE(AddMovie("m.avi", [] { TTestMovie m; m.container = "avi"; return m; }()));
  SetMovieMethod(kMovieMethodMci);
  PlayMovie("movie\\m.avi", kX, kY, kW, kH);
  // Gives the window movie a head start, so the two clocks differ and a mix-up of their pictures
  // would show.
  Run(400);
  PlayMovieTexture("movie\\m.avi", 0, 0, -1);
  ASSERT_TRUE(RunToPageClock(20 * 40 + 20));
  NewScriptFrame();
  TPage* page = GetMovieTextureFrame();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(NearColour(PagePixel(page, 10, 10), TestMovieColour(20)));
  EXPECT_TRUE(GetMovieWindowView().mci_window);
  const int64_t window = GetMovieWindowView().window_clock;
  const uint32_t shown = FramePixel(kX + kW / 2, kY + kH / 2);
  // The expected picture comes from the window movie's own clock: 1230 ms would be picture 30. A
  // neighbour is accepted, since the presented frame may be one picture behind the clock.
  EXPECT_TRUE(NearPicture(shown, static_cast<int>(window / 40), true)) << window << " " << std::hex << shown;
  EXPECT_TRUE(ShowsInRect(kRect, shown));
  // A DirectShow window movie takes the one graph from the page movie.
  StopDShowMovie();
  // Stopping the DirectShow side must leave the MCI movie playing.
  EXPECT_EQ(IsMciMoviePlaying(), 1);
}

// --- failures -----------------------------------------------------------------

TEST_F(MovieTest, AFileThatIsNoMoviePlaysNothingAndLeavesNoThread) {
  media_test::WriteFile(folder_ + "/movie/bad.mpg", std::vector<uint8_t>(5000, 0x47));
  // Real worker threads are allowed here; in the manual mode no thread would start, and the count
  // at the end would prove nothing.
  MovieUseManualDecoder(false);
  // Counted before the first attempt, so a thread left over by either window method or by the page
  // player shows as a difference at the end.
  const int threads = ProcessThreadCount();
  for (int method : {kMovieMethodMci, kMovieMethodDShow}) {
    SetMovieMethod(method);
    PlayMovie("movie\\bad.mpg", kX, kY, kW, kH);
    EXPECT_EQ(IsMoviePlaying(), 0) << method;
    // Each method starts from a stopped state, because an MCI window left standing would refuse
    // the next file for a reason of its own.
    StopMovie();
  }
  PlayMovieTexture("movie\\bad.mpg", 1, 0, -1);
  NewScriptFrame();
  EXPECT_EQ(GetMovieTextureFrame(), nullptr);
  EXPECT_EQ(IsMoviePlaying(), 0);
  EXPECT_EQ(MovieClipLiveCount(), 0);
  EXPECT_EQ(ProcessThreadCount(), threads);
}

// --- the player choice -----------------------------------------------------

TEST(MovieMethodTable, CrashesStepTheMethodDown) {
  // With the key set the steps run 3, 1, 2, 0; without it they run 3, 2, 1, 0. Method 0 stays
  // where it is, and values outside 0 to 3 come back unchanged.
  struct {
    bool key;
    int before, after;
  } rows[] = {
      {true, 1, 2}, {true, 3, 1}, {true, 0, 0}, {true, 2, 0}, {false, 2, 1}, {false, 3, 2},
      {false, 0, 0}, {false, 1, 0}, {true, 4, 4}, {false, 7, 7}, {true, -1, -1},
  };
  for (const auto& r : rows) EXPECT_EQ(StepDownMovieMethod(r.key, r.before), r.after) << r.key << " " << r.before;
}

TEST_F(MovieTest, TheFirstChoiceOfARunStepsDownAfterACrash) {
  // MOVIEMETHOD is 1 (its default) and nothing is stored: DirectShow.
  RegDeleteValue(GetEnvRegGlobal(), GetEnvRegLocal(), "MoviePlayMethod");
  // The flag is written as 0 so that a value left from before cannot cause a step in this first
  // choice.
  ProgramRegWriteString("AbnormalMovieTerminateFlg", "0");
  EXPECT_EQ(GetMoviePlayMethod(), kMovieMethodDShow);
  EXPECT_EQ(GetMovieMethod(), kMovieMethodDShow);
  // A crash during a start: the next run reads 3 (nothing stored) and
  // steps it to 1, MCI; the flag is cleared.
  for (int expected : {kMovieMethodMci, kMovieMethodDShow, kMovieMethodNone, kMovieMethodNone}) {
    ProgramRegWriteString("AbnormalMovieTerminateFlg", "1");
    // Stands for a new start of the program: the step is taken at the first ask of a run, so
    // without the reset the flag would be ignored. Each pass begins from the method the one before
    // stored, giving 1, 2, 0 and 0 again.
    MovieResetForTests();
    EXPECT_EQ(GetMoviePlayMethod(), expected);
    // The flag is cleared once it has been acted on, so one crash steps the method down once.
    EXPECT_EQ(ProgramRegReadInt("AbnormalMovieTerminateFlg", -1), 0);
    EXPECT_EQ(ProgramRegReadInt("MoviePlayMethod", -1), expected);
  }
  // Later calls of the same run read the stored method and step nothing.
  ProgramRegWriteString("AbnormalMovieTerminateFlg", "1");
  // No reset comes before this ask, so the set flag must not count. If it did, MCI would step down
  // to DirectShow.
  SetMoviePlayMethod(kMovieMethodMci);
  EXPECT_EQ(GetMoviePlayMethod(), kMovieMethodMci);
}

}  // namespace
