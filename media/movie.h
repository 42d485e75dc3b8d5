// Movie playback: the player choice with its fallback after a crash, the two
// window players (the MCI window and the DirectShow window, both shown as
// one rectangle the presenter draws over the screen page at the place the
// movie rectangle maps to in the window), the page player that decodes into
// a page scripts draw, and the paint hooks. Window thread only; each movie's
// decoding runs on its own worker (media/movie_clip.h).
//
// Only one DirectShow kind of movie exists at a time (a window movie or a
// page movie); an MCI window movie and a page movie can play together.
#pragma once
#include <cstdint>

#include "platform/messages.h"
#include "platform/win32.h"

struct TPage;
struct TPresentDc;

// What the movie layer reaches in the window layer above it; start-up sets
// them.
struct TMovieLinks {
  HWND (*main_window)() = nullptr;
  int (*add_window_handler)(int (*handler)(HWND, UINT, WPARAM, LPARAM)) = nullptr;
  int (*remove_window_handler)(int (*handler)(HWND, UINT, WPARAM, LPARAM)) = nullptr;
  int (*pump_messages)() = nullptr;
};
void SetMovieLinks(const TMovieLinks& links);
// The one message pump, as the players and the movie built-ins pump.
void MoviePumpMessages();

// The methods: 0 none, 1 MCI window, 2 DirectShow window; other values play
// nothing.
constexpr int kMovieMethodNone = 0;
constexpr int kMovieMethodMci = 1;
constexpr int kMovieMethodDShow = 2;
// The timer that re-places the movie windows, and the one that shows the
// movies' pictures as they fall due.
constexpr uintptr_t kMoviePlaceTimer = 0x10004;
constexpr uintptr_t kMovieFrameTimer = 0x10005;

// The player choice: on the first call of a run, after a crash during a
// movie start (AbnormalMovieTerminateFlg set), MoviePlayMethod steps down;
// then the stored method (default 2 with MOVIEMETHOD nonzero, else 1) is
// handed to SetMovieMethod and answered.
int GetMoviePlayMethod();
// The step of the fallback table: the method after a crash with `before`.
int StepDownMovieMethod(bool movie_method_key_set, int before);
void SetMovieMethod(int method);
int GetMovieMethod();

// `path` is what FindMovieFile found; the rectangle is in game coordinates.
void PlayMovie(const char* path, int x, int y, int width, int height);
void PlayMovieLoop(const char* path, int x, int y, int width, int height);
void PlayMovieRange(const char* path, int x, int y, int width, int height, int from_ms, int to_ms);

int IsMoviePlaying();
int IsMciMoviePlaying();
int IsDShowPlaying();
int IsDShowWindowPlaying();

void StopMovie();
void StopDShowMovie();
void HideMovieWindow();
void ShowMovieWindow();
// Re-places the movie windows over their rectangles (after the window
// geometry changed).
void PlaceMovieWindow();
// The paint hooks: first on WM_PAINT, the movie rectangles are validated so
// that the screen's own painting leaves them alone; last, the window movie
// is drawn over the picture.
void ValidateMovieRect(HWND window);
void DrawMovieWindow(TPresentDc* dc);
// On the 500 ms timer the movie windows follow their rectangles; never
// claims a message.
int MovieTimerHook(HWND window, UINT msg, WPARAM wp, LPARAM lp);
// On the frame timer every movie shows the picture due (and, without worker
// threads, decodes up to it); never claims a message.
int MovieFrameHook(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// Volumes 0..1000 for the next start of the players: both, or DirectShow's.
void SetMovieVolume(int volume);
void SetDShowVolume(int volume);

// The page player: `end_ms` -1 plays the whole file.
void PlayMovieTexture(const char* path, int loop, int start_ms, int end_ms);
// The movie page with the picture due copied in (at most once per frame of
// the script clock), or null when there is none.
TPage* GetMovieTextureFrame();

// Stops every movie; an exit hook registered at the first start.
void MovieExitHook();

// What the window players show, for the tests: the placed rectangles in
// window pixels (empty when there is no such window).
struct TMovieWindowView {
  bool mci_window = false;
  RECT mci_rect{0, 0, 0, 0};
  bool dshow_window = false;
  RECT dshow_rect{0, 0, 0, 0};
  bool hidden = false;
  bool timer = false;
  // The clocks of the window movie and of the page movie (-1: none).
  int64_t window_clock = -1;
  int64_t page_clock = -1;
};
TMovieWindowView GetMovieWindowView();
// Back to the state of a new process, every movie stopped (tests).
void MovieResetForTests();
