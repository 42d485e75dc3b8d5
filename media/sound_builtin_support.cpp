/*
 * Gives the sound built-ins their common endings: a finished call pushes its result and answers 0,
 * while a wait that must run again pushes nothing and answers 1 after setting the current frame's
 * wake-up time.
 */
#include "media/sound_builtin_support.h"

#include <cstring>

#include "files/sjis.h"
#include "media/sound_slots.h"
#include "media/stream.h"
#include "vm/run_control.h"
#include "vm/value.h"
#include "vm/thread.h"

namespace sound_builtins {

int WaitAgain() {
  if (g_cur_frame) g_cur_frame->wait_until = WakeTimeAfter(GetFrameTime(), 10);
  return 1;
}

int EndWait() {
  if (g_cur_frame) g_cur_frame->wait_until = 0;
  PushInt(0);
  return 0;
}

int WaitWhilePlaying(int32_t* id) {
  if (GetStreamStatus(*id) == 1) {
    if (!IsSkipping()) return WaitAgain();
    StopStream(*id);
    *id = 0;
  }
  return EndWait();
}

int32_t IntOr(const TArgs& a, int k, int32_t fallback) { return a.argc >= k ? a.Int(k) : fallback; }

int FadeOutLength(int32_t milliseconds) { return IsSkipping() ? 0 : milliseconds; }

int Done(int32_t result) {
  PushInt(result);
  return 0;
}

void CopyCut(char* out, size_t size, const char* text) {
  // One byte is held back for the terminator, so `size` must be at least 1; 0 would wrap around to
  // a huge limit.
  size_t n = SjisCutLength(text, size - 1);
  std::memmove(out, text, n);
  out[n] = '\0';
}

void CopyName(char* out, const char* name) { CopyCut(out, kSlotNameSize, name); }

}  // namespace sound_builtins
