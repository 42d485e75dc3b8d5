// The movie built-ins.
#include "files/env.h"
#include "files/input_slots.h"
#include "files/registry.h"
#include "graphics/page.h"
#include "media/dsound.h"
#include "media/movie.h"
#include "media/movie_file.h"
#include "media/sound_builtin_support.h"
#include "media/sound_slots.h"
#include "platform/messages.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

using namespace sound_builtins;

constexpr int kMoviePathSize = 260;
constexpr const char* kCrashFlag = "AbnormalMovieTerminateFlg";

void PumpTwice() {
  MoviePumpMessages();
  MoviePumpMessages();
}

// Text is being skipped and the frame would jump on a click: the movie is
// passed over.
bool SkippedPast() { return IsSkipping() && g_cur_frame && g_cur_frame->decide_target; }

// A sound-stopping movie: every stream stopped and the sound output shut
// down. A reset that a restart asked to keep would leave streams on buffers
// the shutdown releases, so then the reset runs once more, for real.
void StopSounds() {
  const bool kept = SoundSlots().keep_once != 0;
  ResetSound();
  if (kept) ResetSound();
  ShutdownDirectSound();
}

struct TWindowArgs {
  const char* name;
  int32_t stop_sounds, x, y, w, h;
};

// name, stop-sounds flag, x, y, width, height from argument `first`.
TWindowArgs WindowArgs(TArgs& a, int flag_at) {
  return TWindowArgs{a.Str(1),
                     IntOr(a, flag_at, 1),
                     IntOr(a, flag_at + 1, 0),
                     IntOr(a, flag_at + 2, 0),
                     IntOr(a, flag_at + 3, GetEnvClientWidth()),
                     IntOr(a, flag_at + 4, GetEnvClientHeight())};
}

enum class TWindowPlay { Once, Loop, Range };

// The three window built-ins: the crash guard around the player's start
// (the flag says "1" while it starts, so that a crash in there steps the
// player down at the next run), the skip test, the lookup and the sounds.
int PlayWindowMovie(TArgs& a, TWindowPlay kind) {
  GetMoviePlayMethod();
  const TWindowArgs w = WindowArgs(a, kind == TWindowPlay::Range ? 4 : 2);
  if (ProgramRegReadInt(kCrashFlag, 0) != 0) return Done();
  ProgramRegWriteStringFlush(kCrashFlag, "1");
  const bool skipped = kind != TWindowPlay::Range && SkippedPast();
  char path[kMoviePathSize];
  if (!skipped) {
    if (!FindMovieFile(w.name, path)) {
      ScriptError("movie_play : ムービーファイル[%s]が存在しません", w.name);
    } else {
      if (w.stop_sounds) StopSounds();
      PumpTwice();
      if (kind == TWindowPlay::Once) PlayMovie(path, w.x, w.y, w.w, w.h);
      if (kind == TWindowPlay::Loop) PlayMovieLoop(path, w.x, w.y, w.w, w.h);
      if (kind == TWindowPlay::Range) PlayMovieRange(path, w.x, w.y, w.w, w.h, a.Int(2), a.Int(3));
      ProgramRegWriteStringFlush(kCrashFlag, "0");
      PumpTwice();
      return Done();
    }
  }
  ProgramRegWriteStringFlush(kCrashFlag, "0");
  return Done();
}

int BiMoviePlay(TArgs& a) { return PlayWindowMovie(a, TWindowPlay::Once); }
int BiMoviePlayRange(TArgs& a) { return PlayWindowMovie(a, TWindowPlay::Range); }
int BiMoviePlayLoop(TArgs& a) { return PlayWindowMovie(a, TWindowPlay::Loop); }

int BiMovieStat(TArgs&) { return Done(IsMoviePlaying()); }

int BiMovieStop(TArgs&) {
  StopMovie();
  MoviePumpMessages();
  return Done();
}

int BiMovieVol(TArgs& a) {
  GetMoviePlayMethod();
  SetMovieVolume(a.Int(1));
  return Done();
}

bool Held(int slot) { return g_run_hooks.is_input_held && g_run_hooks.is_input_held(slot); }

// Esc ends the wait; in release mode only with Backspace held too.
bool EscapeHeld() { return Held(VK_ESCAPE) && (GetReleaseMode() == 0 || Held(VK_BACK)); }

int BiMovieWait(TArgs& a) {
  const int32_t flag = IntOr(a, 1, 1);
  TThread* t = g_cur_thread;
  bool end = !IsMoviePlaying();
  if (!end && flag && t && (t->decide_flag || t->cancel_flag || t->skip_flag)) end = true;
  if (!end && EscapeHeld()) end = true;
  if (!end) return WaitAgain();
  if (g_run_hooks.take_input_trigger) {
    g_run_hooks.take_input_trigger(VK_PRIOR);
    g_run_hooks.take_input_trigger(VK_NEXT);
  }
  if (t) t->decide_flag = t->cancel_flag = t->skip_flag = 0;
  return EndWait();
}

int BiMovieTexturePlay(TArgs& a) {
  GetMoviePlayMethod();
  if (SkippedPast()) return Done();
  char path[kMoviePathSize];
  if (!FindMovieFile(a.Str(1), path)) {
    ScriptError("movie_texture_play : ムービーファイル[%s]が存在しません", a.Str(1));
    return Done();
  }
  PlayMovieTexture(path, IntOr(a, 2, 1), IntOr(a, 3, 0), IntOr(a, 4, -1));
  return Done();
}

int BiMovieTextureFrame(TArgs&) {
  TPage* page = GetMovieTextureFrame();
  return Done(page ? page->id : 0);
}

int BiMovieTextureStop(TArgs&) {
  StopDShowMovie();
  return Done();
}

int BiMovieTextureVol(TArgs& a) {
  GetMoviePlayMethod();
  SetDShowVolume(a.Int(1));
  return Done();
}

const TBuiltinDef kMovieRows[] = {
    {"movie_play", 0xA79731A2, S, BiMoviePlay},
    {"movie_play_range", 0x18423EAA, S, BiMoviePlayRange},
    {"movie_play_loop", 0xD14A4D9C, S, BiMoviePlayLoop},
    {"movie_stat", 0xD6C3BBAC, S, BiMovieStat},
    {"movie_stop", 0x221C2CC2, S, BiMovieStop},
    {"movie_vol", 0xE3605CFA, S, BiMovieVol},
    {"movie_wait", 0xF63CB36C, W, BiMovieWait},
    {"movie_texture_play", 0x6F5689E4, S, BiMovieTexturePlay},
    {"movie_texture_frame", 0x78A31C03, S, BiMovieTextureFrame},
    {"movie_texture_stop", 0xEADD9484, S, BiMovieTextureStop},
    {"movie_texture_vol", 0x80F94706, S, BiMovieTextureVol},
};

}  // namespace

extern const TBuiltinTable kMovieBuiltins = {"movies", kMovieRows, sizeof kMovieRows / sizeof kMovieRows[0]};
