// Run control: the frame loop that drives the whole program once per frame,
// the script clock, the skip and auto modes, the release mode and the engine
// reset that prepares every run.
#pragma once
#include <cstdint>

// Run states (the interpreter keeps the current one; vm/interpreter.h).
enum : int {
  kRunOn = 0,
  kRunThreadWaits = 1,
  kRunLoadGame = 2,
  kRunLeaveThread = 4,
  kRunToStart = 5,
  kRunRestart = 6,
};

// The modes and flags other parts read and set.
struct TRunControl {
  int32_t frame_time = 0;
  int32_t clock_offset = 0;
  uint32_t speed_base = 0;  // 0: real speed
  double speed_factor = 1.0;
  int32_t fast_turn = 0;
  int32_t frame_counter = 0;
  int32_t forced_frame = 0;
  int32_t return_to_title = 0;
  int32_t auto_flag = 0, skip_read = 0, skip_all = 0, skip_everything = 0;
  int32_t auto_counts_as_skip = 0;
  int32_t skip_suppress = 0;
  int32_t next_choice = 0, prev_choice = 0;
  int32_t fast_mode_ar = 0;
  int32_t release_mode = -1;
  int32_t agg_skip = -1;  // read once; kept as 0 or value + 1
  int32_t last_cursor_x = 0, last_cursor_y = 0, last_cursor_move = 0;
};
extern TRunControl g_run;

// Calls into parts of the program that hang on the frame loop and the reset.
// Each may be null: then the step does nothing (or answers 0). Start-up fills
// them as those parts exist.
struct TRunHooks {
  // frame, sprites and screen
  int (*frame_is_due)(int forced) = nullptr;
  void (*sprite_update_frame)() = nullptr;
  void (*frame_restamp)() = nullptr;
  int (*sprite_is_locked)() = nullptr;
  int (*is_full_screen)() = nullptr;
  void (*fs_menu_bar_track)(int x, int y) = nullptr;
  int (*fs_menu_bar_is_shown)() = nullptr;
  void (*fs_menu_bar_show)(int show) = nullptr;
  // cursor position in screen coordinates; screen to client
  void (*get_cursor_pos)(int* x, int* y) = nullptr;
  void (*screen_to_client)(int* x, int* y) = nullptr;
  // messages, joystick, system commands
  int (*pump_messages)() = nullptr;
  void (*poll_joystick)() = nullptr;
  void (*notify_system_mode_interrupt)() = nullptr;
  int (*run_system_command)() = nullptr;
  // input
  void (*latch_input)() = nullptr;
  int (*take_input_trigger)(int slot) = nullptr;
  int (*is_input_held)(int slot) = nullptr;
  int (*is_caps_auto_on)() = nullptr;
  int (*is_caps_skip_on)() = nullptr;
  void (*set_caps_lock)(int on) = nullptr;
  void (*reset_input)() = nullptr;
  void (*unlock_input)() = nullptr;
  void (*show_mouse_cursor)() = nullptr;
  // development aids
  void (*watch_update)() = nullptr;
  // engine reset
  void (*clear_system_command)() = nullptr;
  void (*clear_save_state)() = nullptr;
  void (*load_read_marks)() = nullptr;
  void (*screen_scroll_reset)() = nullptr;
  void (*reset_sound)() = nullptr;
  void (*sprite_release_all)() = nullptr;
  void (*reset_message_window)() = nullptr;
  void (*load_system_file)() = nullptr;  // also clears the system header first
  void (*reset_save_snapshot)() = nullptr;
  void (*update_menu_state)() = nullptr;
};
extern TRunHooks g_run_hooks;

// Runs passes until the run state becomes 2, 5 or 6, and answers it.
int RunMainLoop();
void ResetEngine();

int32_t GetFrameTime();
int32_t GetScriptClock();
int32_t GetScriptClockHeld();
// The clock runs `factor` times real speed from now on (1.0: real speed).
void SetScriptClockSpeed(double factor);
// Script time moves by `ms` at once.
void AddScriptClockOffset(int32_t ms);

// A wake-up time `ms` after `from`, kept off the two sentinels of a frame's
// wait word (0 not waiting, -1 waiting without limit).
int32_t WakeTimeAfter(int32_t from, int32_t ms);
// Whether the wake-up time has come at `now` (signed difference: the clock
// may wrap).
inline bool WakeTimeReached(int32_t wake, int32_t now) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(wake)) >= 0;
}

void StopAllThreads();
int IsSkipping();
int IsAutoMode();
void SetSkipMode(int mode);
int IsSkipEverything();
int IsNextChoiceEnabled();
int IsPrevChoiceEnabled();
int GetFastMode();
void SetFastMode(int value);
int GetReleaseMode();
void SetReleaseMode(int mount_result);

// Back to the state of a new process (tests).
void ResetRunControlForTests();
