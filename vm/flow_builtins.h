// The call, jump, wait, thread, clock and skip built-ins: scripts call into
// other script files as subroutines, replace a thread's work, start and end
// threads, wait for time, frames and input, slow or hold the script clock,
// and switch the skip and auto modes.
#pragma once
#include <cstdint>

// Calls these built-ins make into parts above the script engine. Each may be
// null: the step then does nothing. Start-up fills them.
struct TFlowHooks {
  // Makes sure the compiled object of a script file is present and not
  // older than its source (development mode recompiles it); it does not load
  // the object.
  void (*load_object)(const char* name) = nullptr;
  // The object the outer loop starts next instead of the start object.
  void (*set_next_script)(const char* name) = nullptr;
  // The next sound reset leaves the sound playing.
  void (*keep_sound_once)() = nullptr;
  // One press of the skip input, so that waiting threads wake.
  void (*tap_skip_input)() = nullptr;
};
extern TFlowHooks g_flow_hooks;

// Script file names are cut to this many bytes.
constexpr int kScriptFileNameMax = 259;
// A timed wait whose wake time lies further ahead than this has passed: a
// clock set back never leaves a thread asleep.
constexpr int32_t kWaitCapMs = 43200000;

// Whether a timed wait goes on at `now`: the wake time is still ahead, and
// not more than 12 hours ahead.
bool WaitGoesOn(int32_t wake, int32_t now);
