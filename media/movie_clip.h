// One movie as it plays: its decoder on a worker thread of its own, the
// pictures it has ready, its sound fed into a looping buffer of the sound
// output (so volumes, the null device's capture and a shutdown of the output
// reach it as they reach every sound), and the movie's clock: the sound
// buffer's play position while there is sound, else the real time since the
// start. Pictures are shown by that clock; a picture whose time has passed
// before it was decoded is dropped unconverted.
//
// The window thread opens, starts, advances, restarts and stops a clip. It
// never waits for the decoder beyond a short lock: a stop waits a bounded
// time for the worker and else leaves it to end by itself (a read that
// hangs), taking its sound away at once.
//
// Like the streaming thread, the worker's body is one step function: tests
// and headless runs on the virtual clock set the manual mode, where no
// thread runs and the window thread takes the steps itself whenever it
// advances a clip.
#pragma once
#include <cstdint>
#include <string>

#include "platform/movie_decoder.h"

struct TMovieClip;

// An opened movie file: the decoder's input, and how it is closed.
struct TMovieSource {
  TMovieInput input;
  void (*close)(void* opaque) = nullptr;
};

struct TMovieClipOptions {
  int64_t from_ms = 0;  // where the play starts
  int64_t to_ms = -1;   // where it ends; -1 at the file's end
  bool loop = false;    // at the end the whole movie plays again, without end
  int32_t volume = 1000;  // 0..1000 (the engine's volume law)
};

// Opens the movie and decodes its first picture; null when it cannot be
// played (the source is closed then), with the reason. No thread exists
// until MovieClipStart.
TMovieClip* MovieClipOpen(const TMovieSource& source, const TMovieClipOptions& options, TMovieOpenError* error,
                          std::string* why);
// The clock starts, the sound plays, the worker runs.
void MovieClipStart(TMovieClip* clip);
// Stops and frees the clip (null: nothing).
void MovieClipStop(TMovieClip* clip);
// Shows the picture due now; true when the shown picture changed.
bool MovieClipAdvance(TMovieClip* clip);
// The picture shown: 32-bit rows of the movie's size, or null before the
// first. The serial counts the pictures shown.
const uint8_t* MovieClipPicture(const TMovieClip* clip, int32_t* width, int32_t* height, int32_t* stride,
                                uint64_t* serial);
int32_t MovieClipWidth(const TMovieClip* clip);
int32_t MovieClipHeight(const TMovieClip* clip);
// Everything has played (a looping clip never completes).
bool MovieClipCompleted(TMovieClip* clip);
// Plays again from `from_ms` to `to_ms` (-1: the end), the clock from 0.
void MovieClipRestart(TMovieClip* clip, int64_t from_ms, int64_t to_ms);
// The clock: milliseconds played since the start or the last restart.
int64_t MovieClipClock(TMovieClip* clip);

// Pictures converted and pictures dropped unconverted (they came too late)
// so far.
struct TMovieClipStats {
  int64_t converted = 0;
  int64_t dropped = 0;
  int64_t sound_held_max = 0;  // the most sound frames held for the ring at once
  int64_t passes = 0;          // the times a looping movie started over
};
TMovieClipStats MovieClipGetStats(TMovieClip* clip);

// The manual mode (no worker threads) for clips started from now on.
void MovieUseManualDecoder(bool manual);
bool MovieManualDecoder();
// Clips whose memory is not yet freed (a stopped clip whose worker still
// hangs in a read counts until it has ended).
int MovieClipLiveCount();
// How long a stop waits for the worker, in real milliseconds.
constexpr int kMovieStopWaitMs = 500;
