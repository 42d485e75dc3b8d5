/*
 * Puts one movie test into a headless window on the virtual clock, then lets it step time and look
 * at what was presented. SetUp builds the window, grey screen page and movie hooks in dependency
 * order, and TearDown takes them down with the players first. Between these, a test adds a
 * generated movie, starts it, and steps with Run or one of the clock waits, which sleep 10 ms and
 * pump messages by turns. FramePixel and ShowsInRect then read the last presented frame, and the
 * colour helpers match it to a picture number within a tolerance.
 */
#include "tests/media/movie_fixture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "files/save_folder.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "media/movie.h"
#include "media/movie_clip.h"
#include "platform/clock.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "vm/run_control.h"

void MovieTest::SetUp() {
  SlotTest::SetUp();
  saved_folder_ = GetSaveFolderCurrent();
  SetSaveFolderCurrent(folder_);
  mkdir((folder_ + "/movie").c_str(), 0755);
  MovieUseManualDecoder(true);
  HeadlessResetWindows();
  ResetMainWindowState();
  ASSERT_TRUE(RegisterMainWindowClass(nullptr));
  main_ = CreateMainWindow("movie", 0, 0, 0, 320, 240);
  ASSERT_NE(main_, nullptr);
  ShowWindow(main_, SW_SHOW);
  HeadlessPresenterSetSize(main_, 320, 240);
  screen_ = PageCreate32Clear(320, 240, 1);
  ASSERT_NE(screen_, nullptr);
  const TPageRect all{0, 0, 320, 240};
  PageFillRect(screen_, &all, kGrey);
  SetScreenPage(screen_);
  // The window's handlers were reset: painting joins again, at 1:1.
  AddWindowHandler(&ScreenPaintHandler);
  ScreenSetPresentSize(320, 240, 320, 240, 1.0, 1.0);
  ScreenSetCenterOffset(0, 0);
  ScreenSetScroll(0, 0);
  LinkMoviesToMainWindow();
  g_run_hooks.pump_messages = &PumpMessages;
  MovieResetForTests();
  PumpMessages();
}

// The players are reset while their window and page still exist. The screen lets go of its page
// before PageFreeAll, so it never points to a freed one.
void MovieTest::TearDown() {
  MovieResetForTests();
  ScreenSetMovieHook(nullptr);
  ScreenSetMovieOverlay(nullptr);
  SetScreenPage(nullptr);
  PageFreeAll();
  PresenterRelease(main_);
  HeadlessResetWindows();
  ResetMainWindowState();
  MovieUseManualDecoder(false);
  SetSaveFolderCurrent(saved_folder_);
  SlotTest::TearDown();
}

bool MovieTest::AddMovie(const std::string& name, const TTestMovie& movie) {
  const std::string made = CachedTestMovie(movie);
  if (made.empty()) return false;
  // With an error code the copy reports failure by its result instead of throwing, and a name
  // already in the folder is replaced.
  std::error_code ec;
  std::filesystem::copy_file(made, folder_ + "/movie/" + name, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

void MovieTest::Run(int ms) {
  // Time moves in whole steps, so 15 ms becomes two steps and passes 20 ms.
  for (int t = 0; t < ms; t += 10) {
    Sleep(10);
    PumpMessages();
  }
}

namespace {
bool RunUntil(MovieTest* t, int64_t ms, bool page) {
  (void)t;
  // The clock is read before each sleep, so a time already reached costs nothing. 6000 steps of 10
  // ms make the one minute limit.
  for (int i = 0; i < 6000; ++i) {
    const TMovieWindowView v = GetMovieWindowView();
    const int64_t clock = page ? v.page_clock : v.window_clock;
    if (clock >= ms) return true;
    Sleep(10);
    PumpMessages();
  }
  return false;
}
}  // namespace

bool MovieTest::RunToWindowClock(int64_t ms) { return RunUntil(this, ms, false); }
bool MovieTest::RunToPageClock(int64_t ms) { return RunUntil(this, ms, true); }

uint32_t MovieTest::FramePixel(int x, int y) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (!PresenterReadFrame(main_, &pixels, &w, &h) || x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFFFF;
  return pixels[static_cast<size_t>(y) * w + x];
}

::testing::AssertionResult MovieTest::ShowsInRect(const RECT& r, uint32_t colour, bool outside_grey) {
  // Nine points are probed. For the rectangle 40, 30, 168, 126 they lie at x 43, 104, 164 and y
  // 33, 78, 122; right and bottom are exclusive, hence the extra 1.
  const int inset = 3;
  const int xs[] = {r.left + inset, (r.left + r.right) / 2, r.right - 1 - inset};
  const int ys[] = {r.top + inset, (r.top + r.bottom) / 2, r.bottom - 1 - inset};
  for (int x : xs) {
    for (int y : ys) {
      const uint32_t got = FramePixel(x, y);
      if (!NearColour(got, colour))
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") shows " << std::hex << got << " for " << colour;
    }
  }
  if (outside_grey) {
    const int out[][2] = {{r.left - 2, r.top + inset}, {r.right + 1, r.bottom - 1 - inset}, {(r.left + r.right) / 2, r.top - 2},
                          {(r.left + r.right) / 2, r.bottom + 1}};
    for (const auto& p : out) {
      const uint32_t got = FramePixel(p[0], p[1]);
      // A point beyond the frame reads as 0xFFFFFFFF and is skipped, so a rectangle may touch the
      // frame's edge. The grey must match exactly.
      if (got != 0xFFFFFFFF && got != kGrey)
        return ::testing::AssertionFailure() << "outside (" << p[0] << ", " << p[1] << ") shows " << std::hex << got;
    }
  }
  return ::testing::AssertionSuccess();
}

void MovieTest::NewScriptFrame() { g_run.frame_time = GetScriptClock(); }

bool NearColour(uint32_t a, uint32_t b, int tolerance) {
  // Shifts 0, 8 and 16 cover blue, green and red; the top byte is ignored.
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

bool NearPicture(uint32_t colour, int n, bool allow_neighbours) {
  if (NearColour(colour, TestMovieColour(n))) return true;
  // Picture 0 has no picture before it, so only picture 1 counts as its neighbour.
  return allow_neighbours && ((n > 0 && NearColour(colour, TestMovieColour(n - 1))) || NearColour(colour, TestMovieColour(n + 1)));
}

int ProcessThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      // Skips "." and "..", leaving one entry for each thread. The result is 0 when the folder
      // cannot be opened.
      if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
  }
  return n;
}
