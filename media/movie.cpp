#include "media/movie.h"

#include <cstdio>
#include <cstring>

#include "files/env.h"
#include "files/registry.h"
#include "graphics/page.h"
#include "graphics/page_dirty.h"
#include "graphics/screen.h"
#include "media/movie_clip.h"
#include "media/movie_file.h"
#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/exit.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "vm/run_control.h"

namespace {

constexpr UINT kPlaceMs = 500;
constexpr UINT kFrameMs = 10;
// Where a hidden or stopped movie window is parked, out of sight.
constexpr RECT kParked = {-8000, -8000, -8000 + 50, -8000 + 50};

struct TMovieRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

struct TMciPlayer {
  bool window = false;         // the MCI window exists
  TMovieClip* clip = nullptr;  // the file it opened; null when the open failed
  TMovieRect rect;
  RECT placed{0, 0, 0, 0};
  int32_t volume = 1000;
  // Where a range play stopped: a later play goes on from there, as a play
  // command on a stopped MCI device does.
  int64_t range_to = -1;
};

// The one DirectShow graph: a window movie or a page movie.
struct TDShowPlayer {
  TMovieClip* clip = nullptr;
  bool page_movie = false;
  TMovieRect rect;
  RECT placed{0, 0, 0, 0};
  int32_t volume = 1000;
  int32_t page = 0;  // the movie page's handle
  int64_t start_ms = 0, end_ms = -1;
  bool loop = false;
  uint32_t restart_time = 0;
  uint64_t copied_serial = 0;
  bool copied = false;
  int32_t copied_frame_time = 0;
};

struct TMovieState {
  TMovieLinks links;
  int method = 0;
  bool method_chosen = false;  // the first call of the run has been made
  bool hidden = false;
  bool place_timer = false;
  bool frame_timer = false;
  bool exit_hook = false;
  TMciPlayer mci;
  TDShowPlayer ds;
  // The image the presenter holds for the movie window.
  const TMovieClip* shown_clip = nullptr;
  uint64_t shown_serial = 0;
};

TMovieState g;

// The fallback after a crash during a movie start, by the start-up key
// MOVIEMETHOD (nonzero or 0) and the stored method before.
struct TStepDown {
  bool key_set;
  int before;
  int after;
};
const TStepDown kStepDown[] = {
    {true, 1, 2}, {true, 3, 1}, {true, 0, 0}, {true, 2, 0},
    {false, 2, 1}, {false, 3, 2}, {false, 0, 0}, {false, 1, 0},
};

HWND Main() { return g.links.main_window ? g.links.main_window() : nullptr; }

void Pump() {
  if (g.links.pump_messages) g.links.pump_messages();
}

// The players' pauses while a window appears or goes.
void PumpAndPause() {
  for (int i = 0; i < 3; ++i) {
    Pump();
    Sleep(20);
  }
}

void InvalidateMain(const RECT* r) {
  if (HWND w = Main()) InvalidateRect(w, r, 0);
}

RECT MapRect(const TMovieRect& r) {
  return RECT{ScreenXToWindow(r.x), ScreenYToWindow(r.y), ScreenXToWindow(r.x + r.w), ScreenYToWindow(r.y + r.h)};
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Moves a movie window: what it left and where it goes are painted again.
void MoveMovieWindow(RECT* placed, const RECT& to) {
  if (SameRect(*placed, to)) return;
  InvalidateMain(placed);
  *placed = to;
  InvalidateMain(placed);
}

void PlaceMciWindow() {
  if (g.mci.window) MoveMovieWindow(&g.mci.placed, MapRect(g.mci.rect));
}

void PlaceDShowWindow() {
  if (g.ds.clip && !g.ds.page_movie) MoveMovieWindow(&g.ds.placed, MapRect(g.ds.rect));
}

// The frame timer runs while any movie plays.
void UpdateFrameTimer() {
  const bool want = g.mci.clip || g.ds.clip;
  HWND w = Main();
  if (want && !g.frame_timer && w) {
    SetTimer(w, kMovieFrameTimer, kFrameMs, nullptr);
    if (g.links.add_window_handler) g.links.add_window_handler(MovieFrameHook);
    g.frame_timer = true;
  } else if (!want && g.frame_timer) {
    if (w) KillTimer(w, kMovieFrameTimer);
    if (g.links.remove_window_handler) g.links.remove_window_handler(MovieFrameHook);
    g.frame_timer = false;
  }
}

TMovieClip* OpenClip(const char* path, const TMovieClipOptions& options) {
  if (!g.exit_hook) {
    g.exit_hook = true;
    AddExitHook(MovieExitHook);
  }
  TMovieSource source;
  if (!OpenMovieSource(path, &source)) {
    fprintf(stderr, "movie %s: cannot be opened\n", SjisToUtf8(path).c_str());
    return nullptr;
  }
  TMovieOpenError error = TMovieOpenError::None;
  std::string why;
  TMovieClip* clip = MovieClipOpen(source, options, &error, &why);
  // The player shows nothing (as a window that cannot open its file); the
  // reason goes to the log for the game's authors.
  if (!clip) fprintf(stderr, "movie %s: %s\n", SjisToUtf8(path).c_str(), why.c_str());
  return clip;
}

// --- the MCI window ----------------------------------------------------------

void MciPlayExisting() {
  if (g.mci.clip && g.mci.range_to >= 0 && MovieClipCompleted(g.mci.clip)) {
    MovieClipRestart(g.mci.clip, g.mci.range_to, -1);
    g.mci.range_to = -1;
  }
}

// Steps 2 to 4 of a start: a new window over the rectangle and the file
// opened in it. False when there is no file to play (the window stays).
bool MciOpenWindow(const char* path, int x, int y, int width, int height, const TMovieClipOptions& options,
                   bool pause) {
  StopMovie();
  g.mci.rect = TMovieRect{x, y, width, height};
  if (!Main()) return false;
  g.mci.window = true;
  g.mci.placed = RECT{0, 0, 0, 0};
  g.mci.range_to = -1;
  if (pause) PumpAndPause();
  g.mci.clip = OpenClip(path, options);
  return g.mci.clip != nullptr;
}

void MciStart() {
  if (!g.hidden) {
    PlaceDShowWindow();
    PlaceMciWindow();
  }
  MovieClipStart(g.mci.clip);
  UpdateFrameTimer();
}

void MciPlayMovie(const char* path, int x, int y, int width, int height) {
  if (g.mci.window) {
    MciPlayExisting();
    g.mci.volume = 1000;
    return;
  }
  TMovieClipOptions options;
  options.volume = g.mci.volume;
  if (!MciOpenWindow(path, x, y, width, height, options, true)) return;
  MciStart();
  PumpAndPause();
  g.mci.volume = 1000;
}

void MciPlayMovieRange(const char* path, int x, int y, int width, int height, int from, int to) {
  if (!g.mci.window) {
    TMovieClipOptions options;
    options.volume = g.mci.volume;
    options.from_ms = from;
    options.to_ms = to;
    if (!MciOpenWindow(path, x, y, width, height, options, false)) return;
    MciStart();
  } else if (g.mci.clip) {
    MovieClipRestart(g.mci.clip, from, to);
  }
  g.mci.range_to = to;
  g.mci.volume = 1000;
}

void MciPlayMovieLoop(const char* path, int x, int y, int width, int height) {
  TMovieClipOptions options;
  options.volume = g.mci.volume;
  options.loop = true;
  // The loop's window is placed at once too: left where it was made, it
  // would show in the corner until the next placement.
  if (MciOpenWindow(path, x, y, width, height, options, false)) MciStart();
  g.mci.volume = 1000;
}

// --- the DirectShow window ---------------------------------------------------

void DShowPlayMovie(const char* path, int x, int y, int width, int height) {
  StopMovie();
  g.ds.rect = TMovieRect{x, y, width, height};
  g.ds.page_movie = false;
  TMovieClipOptions options;
  options.volume = g.ds.volume;
  g.ds.clip = OpenClip(path, options);
  if (!g.ds.clip) return;
  g.ds.placed = RECT{0, 0, 0, 0};
  PlaceMovieWindow();
  PumpAndPause();
  MovieClipStart(g.ds.clip);
  UpdateFrameTimer();
  PumpAndPause();
  g.ds.volume = 1000;
}

enum class TPlayKind { Once, Loop, Range };

void PlayWith(TPlayKind kind, const char* path, int x, int y, int width, int height, int from, int to) {
  g.hidden = false;
  if (g.method == kMovieMethodMci) {
    if (kind == TPlayKind::Once) MciPlayMovie(path, x, y, width, height);
    if (kind == TPlayKind::Loop) MciPlayMovieLoop(path, x, y, width, height);
    if (kind == TPlayKind::Range) MciPlayMovieRange(path, x, y, width, height, from, to);
  } else if (g.method == kMovieMethodDShow) {
    // The DirectShow window plays neither ranges nor loops.
    if (kind == TPlayKind::Once) {
      DShowPlayMovie(path, x, y, width, height);
    } else {
      g.ds.volume = 1000;
    }
  }
  if (HWND w = Main()) {
    SetTimer(w, kMoviePlaceTimer, kPlaceMs, nullptr);
    if (g.links.add_window_handler) g.links.add_window_handler(MovieTimerHook);
    g.place_timer = true;
  }
}

void DrawOne(TPresentDc* dc, const TMovieClip* clip, const RECT& r) {
  int32_t w = 0, h = 0, stride = 0;
  uint64_t serial = 0;
  const uint8_t* pixels = MovieClipPicture(clip, &w, &h, &stride, &serial);
  if (!pixels || r.right <= r.left || r.bottom <= r.top) return;
  const bool changed = clip != g.shown_clip || serial != g.shown_serial;
  g.shown_clip = clip;
  g.shown_serial = serial;
  PresenterDrawOverlay(dc, TPresentImage{pixels, w, h, stride}, changed, r.left, r.top, r.right - r.left,
                       r.bottom - r.top);
}

}  // namespace

void SetMovieLinks(const TMovieLinks& links) { g.links = links; }

void MoviePumpMessages() { Pump(); }

int StepDownMovieMethod(bool key_set, int before) {
  for (const TStepDown& row : kStepDown) {
    if (row.key_set == key_set && row.before == before) return row.after;
  }
  return before;  // values the table does not know stay
}

int GetMoviePlayMethod() {
  const bool key_set = GetEnvMovieMethod() != 0;
  if (!g.method_chosen) {
    g.method_chosen = true;
    if (ProgramRegReadInt("AbnormalMovieTerminateFlg", 0) != 0) {
      ProgramRegWriteInt("MoviePlayMethod", StepDownMovieMethod(key_set, ProgramRegReadInt("MoviePlayMethod", 3)));
      ProgramRegWriteStringFlush("AbnormalMovieTerminateFlg", "0");
    }
  }
  const int method = ProgramRegReadInt("MoviePlayMethod", key_set ? kMovieMethodDShow : kMovieMethodMci);
  SetMovieMethod(method);
  return method;
}

void SetMovieMethod(int method) { g.method = method; }
int GetMovieMethod() { return g.method; }

void PlayMovie(const char* path, int x, int y, int width, int height) {
  PlayWith(TPlayKind::Once, path, x, y, width, height, 0, -1);
}
void PlayMovieLoop(const char* path, int x, int y, int width, int height) {
  PlayWith(TPlayKind::Loop, path, x, y, width, height, 0, -1);
}
void PlayMovieRange(const char* path, int x, int y, int width, int height, int from_ms, int to_ms) {
  PlayWith(TPlayKind::Range, path, x, y, width, height, from_ms, to_ms);
}

int IsMciMoviePlaying() { return g.mci.window && g.mci.clip && !MovieClipCompleted(g.mci.clip) ? 1 : 0; }
int IsDShowPlaying() { return g.ds.clip && !MovieClipCompleted(g.ds.clip) ? 1 : 0; }
int IsDShowWindowPlaying() { return !g.ds.page_movie && IsDShowPlaying() ? 1 : 0; }
int IsMoviePlaying() { return IsDShowPlaying() || IsMciMoviePlaying() ? 1 : 0; }

void StopMovie() {
  if (g.place_timer) {
    if (HWND w = Main()) KillTimer(w, kMoviePlaceTimer);
    if (g.links.remove_window_handler) g.links.remove_window_handler(MovieTimerHook);
    g.place_timer = false;
  }
  StopDShowMovie();
  if (g.mci.window) {
    // Taken off first: a message pumped meanwhile sees no window.
    TMovieClip* clip = g.mci.clip;
    g.mci.clip = nullptr;
    g.mci.window = false;
    g.mci.range_to = -1;
    g.mci.placed = kParked;
    InvalidateMain(nullptr);
    MovieClipStop(clip);
  }
  UpdateFrameTimer();
}

void StopDShowMovie() {
  if (!g.ds.clip) return;
  TMovieClip* clip = g.ds.clip;
  const bool window_movie = !g.ds.page_movie;
  g.ds.clip = nullptr;
  if (window_movie) {
    g.ds.placed = kParked;
    InvalidateMain(nullptr);
    PumpAndPause();
  }
  MovieClipStop(clip);
  if (g.ds.page) {
    if (TPage* page = PageFromHandle(g.ds.page)) PageFree(page, 1);
    g.ds.page = 0;
  }
  g.ds.page_movie = false;
  g.ds.copied = false;
  UpdateFrameTimer();
}

void HideMovieWindow() {
  g.hidden = true;
  g.mci.placed = kParked;
  g.ds.placed = kParked;
  InvalidateMain(nullptr);
}

void ShowMovieWindow() {
  g.hidden = false;
  PlaceMovieWindow();
}

void PlaceMovieWindow() {
  // Parked windows stay parked until the system mode ends.
  if (g.hidden) return;
  PlaceDShowWindow();
  PlaceMciWindow();
}

void ValidateMovieRect(HWND window) {
  if (g.hidden || !window) return;
  if (g.ds.clip && !g.ds.page_movie) ValidateRect(window, &g.ds.placed);
  if (g.mci.window) ValidateRect(window, &g.mci.placed);
}

void DrawMovieWindow(TPresentDc* dc) {
  if (g.hidden) return;
  if (g.ds.clip && !g.ds.page_movie) DrawOne(dc, g.ds.clip, g.ds.placed);
  if (g.mci.window && g.mci.clip) DrawOne(dc, g.mci.clip, g.mci.placed);
}

int MovieTimerHook(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_TIMER && wp == kMoviePlaceTimer && !g.hidden) {
    PlaceDShowWindow();
    PlaceMciWindow();
  }
  return 0;
}

int MovieFrameHook(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg != WM_TIMER || wp != kMovieFrameTimer) return 0;
  if (g.mci.clip && MovieClipAdvance(g.mci.clip) && !g.hidden) InvalidateMain(&g.mci.placed);
  // A page movie's pictures are taken here too, so that its decoder never
  // waits for a script to ask; its page changes only when a script asks.
  if (g.ds.clip && MovieClipAdvance(g.ds.clip) && !g.ds.page_movie && !g.hidden) InvalidateMain(&g.ds.placed);
  return 0;
}

void SetMovieVolume(int volume) {
  g.mci.volume = volume;
  g.ds.volume = volume;
}

void SetDShowVolume(int volume) { g.ds.volume = volume; }

void PlayMovieTexture(const char* path, int loop, int start_ms, int end_ms) {
  StopDShowMovie();
  g.ds.page_movie = true;
  TMovieClipOptions options;
  options.volume = g.ds.volume;
  options.from_ms = start_ms > 0 ? start_ms : 0;
  TMovieClip* clip = OpenClip(path, options);
  if (!clip) {
    g.ds.page_movie = false;
    return;
  }
  g.ds.clip = clip;
  g.ds.page = 0;
  if (MovieClipWidth(clip) > 0) {
    if (TPage* page = PageCreate32Clear(MovieClipWidth(clip), MovieClipHeight(clip), 0)) g.ds.page = page->id;
  }
  g.ds.start_ms = start_ms;
  g.ds.end_ms = end_ms;
  g.ds.loop = loop != 0;
  g.ds.copied = false;
  g.ds.restart_time = timeGetTime();
  MovieClipStart(clip);
  UpdateFrameTimer();
  g.ds.volume = 1000;
}

TPage* GetMovieTextureFrame() {
  if (!g.ds.clip || !g.ds.page_movie || !g.ds.page) return nullptr;
  TPage* page = PageFromHandle(g.ds.page);
  if (!page) return nullptr;
  // The range is timed by the real time since the last (re)start; the whole
  // file ("end" -1) lasts until everything in it has played, since the
  // length a program stream states is often a guess.
  const int64_t elapsed = ClockDiff(timeGetTime(), g.ds.restart_time);
  const bool over = g.ds.end_ms >= 0 ? elapsed > g.ds.end_ms - g.ds.start_ms : MovieClipCompleted(g.ds.clip);
  if (over) {
    if (!g.ds.loop) {
      StopDShowMovie();
      return nullptr;
    }
    g.ds.restart_time = timeGetTime();
    MovieClipRestart(g.ds.clip, g.ds.start_ms > 0 ? g.ds.start_ms : 0, -1);
  }
  MovieClipAdvance(g.ds.clip);
  int32_t w = 0, h = 0, stride = 0;
  uint64_t serial = 0;
  const uint8_t* pixels = MovieClipPicture(g.ds.clip, &w, &h, &stride, &serial);
  // The page changes between frames of the script clock only: within one
  // frame every call answers the same pixels.
  const int32_t frame_time = GetFrameTime();
  const bool new_frame = !g.ds.copied || frame_time != g.ds.copied_frame_time;
  if (pixels && new_frame && serial != g.ds.copied_serial && w == page->width && h == page->height &&
      page->bitsPerPixel == 32) {
    for (int32_t row = 0; row < h; ++row) std::memcpy(PageRow(page, row), pixels + static_cast<size_t>(row) * stride, 4 * static_cast<size_t>(w));
    g.ds.copied_serial = serial;
    g.ds.copied = true;
    g.ds.copied_frame_time = frame_time;
    const TPageRect all{0, 0, w, h};
    PageMarkDirty(page, &all);
  }
  return page;
}

void MovieExitHook() {
  // No pumping at exit: the clips are stopped as they are.
  MovieClipStop(g.ds.clip);
  g.ds.clip = nullptr;
  MovieClipStop(g.mci.clip);
  g.mci.clip = nullptr;
  g.mci.window = false;
}

TMovieWindowView GetMovieWindowView() {
  TMovieWindowView v;
  v.mci_window = g.mci.window;
  v.mci_rect = g.mci.placed;
  v.dshow_window = g.ds.clip && !g.ds.page_movie;
  v.dshow_rect = g.ds.placed;
  v.hidden = g.hidden;
  v.timer = g.place_timer;
  if (v.dshow_window) v.window_clock = MovieClipClock(g.ds.clip);
  if (g.mci.clip) v.window_clock = MovieClipClock(g.mci.clip);
  if (g.ds.clip && g.ds.page_movie) v.page_clock = MovieClipClock(g.ds.clip);
  return v;
}

void MovieResetForTests() {
  MovieExitHook();
  if (g.ds.page) {
    if (TPage* page = PageFromHandle(g.ds.page)) PageFree(page, 1);
  }
  const TMovieLinks links = g.links;
  const bool exit_hook = g.exit_hook;
  g = TMovieState{};
  g.links = links;
  g.exit_hook = exit_hook;
}
