/*
 * Drives the script engine turn by turn: it sets the frame time, runs each thread through the
 * interpreter, clears away ended threads, draws and pumps messages, hands input events to the
 * frames and sleeps. g_run holds the clock, skip and auto settings that these steps share, and
 * g_run_hooks connects them to the rest of the program. ResetEngine builds the state the loop
 * starts from, including a first thread. The loop ends by returning a run state that tells its
 * caller whether to load a game, go to the start or restart. Waits and skipping use a script clock
 * that can be shifted and scaled against real time.
 */
#include "vm/run_control.h"

#include <cmath>
#include <unordered_set>
#include <vector>

#include "files/env.h"
#include "files/input_slots.h"
#include "files/registry.h"
#include "platform/clock.h"
#include "vm/events.h"
#include "vm/interpreter.h"
#include "vm/readmark.h"
#include "vm/thread.h"
#include "vm/value.h"

TRunControl g_run;
TRunHooks g_run_hooks;

namespace {

// Makes ResetEngine load or create the persistent data once only, so later resets keep it.
bool g_first_reset_done = false;

// Threads freed since the current pass took its snapshot. A thread freed while
// another runs must not be run from the snapshot, and a new thread that the
// allocator places at the same address is not in the snapshot either, so a
// freed address is skipped for the rest of the pass.
std::unordered_set<const TThread*> g_freed_this_pass;

void OnThreadFreed(TThread* t) {
  // Only the address is kept, for comparison; the thread behind it must not be read through this
  // set.
  g_freed_this_pass.insert(t);
  RemoveThreadHandlers(t->id);
}

void InstallThreadHooks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  SetThreadFreeHook(OnThreadFreed);
}

// The pass's own copy of the thread list: the snapshot array of the thread
// layer is replaced by every later snapshot (a built-in may take one).
bool Snapshot(std::vector<TThread*>* out) {
  out->clear();
  // A new pass starts with an empty set. An address freed in the last pass may now belong to a
  // new, listed thread, which would otherwise be skipped.
  g_freed_this_pass.clear();
  TThread** s = TakeThreadSnapshot();
  if (s == nullptr) return false;
  for (TThread** p = s; *p != nullptr; ++p) out->push_back(*p);
  return !out->empty();
}

bool StillListed(const TThread* t) {
  // The set must be asked as well as the list: a new thread placed at a freed address is listed,
  // but it is not the one the snapshot meant.
  return g_freed_this_pass.count(t) == 0 && IsThreadListed(t) != nullptr;
}

int Finish(int state) {
  SetRunState(state);
  return state;
}

// An unset hook does nothing and answers 0, so the loop also runs with only some of the hooks
// installed.
int HookInt(int (*fn)()) { return fn ? fn() : 0; }
void HookVoid(void (*fn)()) {
  if (fn) fn();
}
int TakeTrigger(int slot) { return g_run_hooks.take_input_trigger ? g_run_hooks.take_input_trigger(slot) : 0; }

// Stopped and ended threads: unwinding through return overrides, restarting,
// or freeing. Answers false when no thread is left.
bool Housekeeping(std::vector<TThread*>& threads) {
  if (!Snapshot(&threads)) return false;
  bool main_ended = false;
  for (TThread* t : threads) {
    if (!StillListed(t)) continue;
    switch (t->state) {
      case kThreadEnded:
        if (t->id == 0) main_ended = true;
        FreeThread(t);
        break;
      case kThreadStopRequested: {
        if (t->id == 0) main_ended = true;
        bool overridden = false;
        // Every frame from the outermost to the top is visited. One with a return override will
        // continue there, with its wait cleared, and the others lose their code position. A single
        // override is enough to keep the thread alive as unwinding; with none it is handled as
        // already unwound.
        for (int i = 0; i <= t->depth; ++i) {
          TFrame* f = &t->frames[i];
          if (f->return_override != nullptr) {
            f->ip = f->return_override;
            f->return_override = nullptr;
            f->wait_until = 0;
            f->frame_stamp = 0;
            overridden = true;
          } else {
            f->ip = nullptr;
          }
        }
        if (overridden) {
          t->state = kThreadUnwinding;
          break;
        }
        [[fallthrough]];
      }
      case kThreadUnwound:
        if (t->restart != nullptr) {
          // Read before frame 0 is cleared, because the top frame may be frame 0 itself. With a
          // count of 5, stack[5] becomes int 0 and both count and locals_base become 6. This is
          // the layout of a call without arguments, whose count lies just below the locals base.
          int32_t c = t->frames[t->depth].count;
          TValue* v = &t->stack[c];
          *v = TValue{};
          v->type = kTypeInt;
          t->frames[0] = TFrame{};
          t->frames[0].count = c + 1;
          t->frames[0].locals_base = c + 1;
          t->depth = 0;
          t->frames[0].ip = t->restart;
          t->restart = nullptr;
          t->state = kThreadRestarted;
        } else {
          FreeThread(t);
        }
        break;
      default:
        break;
    }
  }
  if (main_ended) {
    // The pass above may have freed threads, so the old snapshot can hold dead pointers and a
    // fresh one is needed. The stop requests made here are carried out by a later housekeeping
    // pass.
    if (!Snapshot(&threads)) return false;
    for (TThread* t : threads) {
      if (t->state == kThreadRunning) t->state = kThreadStopRequested;
    }
  }
  return true;
}

// Mode 0 hands the cursor position to the tracking hook, mode 2 times the cursor here, and other
// modes do nothing. In mode 2 the bar appears once the cursor has rested on the top row for 1000
// ms.
void FullScreenMenuByMouse() {
  int mode = GetEnvDisableFsMenuMouse();
  if (mode != 0 && mode != 2) return;
  if (!HookInt(g_run_hooks.is_full_screen) || !g_run_hooks.get_cursor_pos) return;
  int x = 0, y = 0;
  g_run_hooks.get_cursor_pos(&x, &y);
  if (mode == 0) {
    if (g_run_hooks.fs_menu_bar_track) g_run_hooks.fs_menu_bar_track(x, y);
    return;
  }
  // Movement is judged on the position as the cursor hook gave it, before the conversion to client
  // coordinates, so moving the window alone does not restart the rest time.
  if (x != g_run.last_cursor_x || y != g_run.last_cursor_y) {
    g_run.last_cursor_x = x;
    g_run.last_cursor_y = y;
    g_run.last_cursor_move = static_cast<int32_t>(timeGetTime());
  }
  if (g_run_hooks.screen_to_client) g_run_hooks.screen_to_client(&x, &y);
  if (!g_run_hooks.fs_menu_bar_show) return;
  // The bar shows at y 0 but hides only beyond 10; rows 1 to 10 leave it as it is, which keeps it
  // from flickering at the edge.
  if (HookInt(g_run_hooks.fs_menu_bar_is_shown)) {
    if (y > 10) g_run_hooks.fs_menu_bar_show(0);
  } else if (y == 0 && ClockDiff(timeGetTime(), static_cast<uint32_t>(g_run.last_cursor_move)) >= 1000) {
    g_run_hooks.fs_menu_bar_show(1);
  }
}

void DrawFrameWhenDue() {
  if (!g_run_hooks.frame_is_due || !g_run_hooks.frame_is_due(g_run.forced_frame)) return;
  // A negative agg_skip means the setting has not been read yet. AGGSKIP is held to 0..3 and
  // stored as 0 or one more than its value: 2 becomes 3, so while skipping only every third frame
  // updates the sprites.
  if (g_run.agg_skip < 0) {
    int v = GetEnvInt("AGGSKIP", 0);
    if (v < 0) v = 0;
    if (v > 3) v = 3;
    g_run.agg_skip = v == 0 ? 0 : v + 1;
  }
  if (!g_run.skip_everything) {
    // The test for 0 comes first because it guards the modulo against a division by zero.
    if (g_run.agg_skip == 0 || !IsSkipping() || g_run.frame_counter % g_run.agg_skip == 0) {
      HookVoid(g_run_hooks.sprite_update_frame);
    }
  }
  ++g_run.frame_counter;
  g_run.forced_frame = 0;
  FullScreenMenuByMouse();
  HookVoid(g_run_hooks.frame_restamp);
}

// A frame's event target is taken only when it lies beyond the frame's IP.
bool TakeTarget(TFrame* f, uint8_t* target) {
  // Events only jump forward: a target at or before the current position counts as already passed.
  if (target == nullptr || reinterpret_cast<uintptr_t>(target) <= reinterpret_cast<uintptr_t>(f->ip)) return false;
  f->ip = target;
  // All three targets go at once, so a second event in the same turn cannot move this frame again.
  f->decide_target = f->cancel_target = f->skip_target = nullptr;
  f->wait_until = 0;
  return true;
}

void InputEvents(std::vector<TThread*>& threads) {
  HookVoid(g_run_hooks.latch_input);
  // Each trigger is taken once, before the loop, so that all threads see the same press.
  bool decide = TakeTrigger(kSlotDecide) != 0;
  bool cancel = TakeTrigger(kSlotCancel) != 0;
  bool skip = TakeTrigger(kSlotSkip) != 0;
  for (TThread* t : threads) {
    if (!StillListed(t)) continue;
    if (decide) t->decide_flag = 5;
    if (cancel) t->cancel_flag = 5;
    if (skip) t->skip_flag = 5;
    bool skipping = IsSkipping() != 0;
    if (!decide && !cancel && !skip && !skipping) continue;
    for (int i = 0; i <= t->depth; ++i) {
      TFrame* f = &t->frames[i];
      bool jumped = false;
      // Skipping acts as a steady press of decide, but it does not set the thread's decide flag.
      if (decide || skipping) jumped |= TakeTarget(f, f->decide_target);
      if (cancel) jumped |= TakeTarget(f, f->cancel_target);
      if (skip) jumped |= TakeTarget(f, f->skip_target);
      // Only a jump of the top frame uses up the flags; after a jump in an outer frame the running
      // code can still see them.
      if (jumped && i == t->depth) t->decide_flag = t->cancel_flag = t->skip_flag = 0;
    }
  }
}

}  // namespace

int RunMainLoop() {
  InstallThreadHooks();
  g_run.return_to_title = 0;
  std::vector<TThread*> threads;
  for (;;) {
    // Clock.
    if (g_run.fast_turn) {
      // The difference is taken both ways, so a fast turn ends whether the held frame time is more
      // than 500 ms behind the real clock or ahead of it.
      if (ClockDiff(timeGetTime(), static_cast<uint32_t>(g_run.frame_time)) > 500 ||
          ClockDiff(static_cast<uint32_t>(g_run.frame_time), timeGetTime()) > 500) {
        g_run.fast_turn = 0;
      }
    } else {
      g_run.frame_time = GetScriptClock();
    }
    // Threads, newest first.
    if (!Snapshot(&threads)) return Finish(kRunToStart);
    for (TThread* t : threads) {
      // A thread that ran earlier in this pass may have freed this one.
      if (!StillListed(t)) continue;
      SetCurrentThread(t);
      // Set anew for each thread, so that a state left by the previous one is not taken for this
      // one's result.
      SetRunState(kRunOn);
      RunInterpreter();
      int s = GetRunState();
      // These states end the loop and are already stored, so Finish is not needed. After any other
      // state the next thread gets its turn.
      if (s == kRunLoadGame || s == kRunToStart || s == kRunRestart) return s;
    }
    if (CheckThreadOwners() != 0 && !Housekeeping(threads)) return Finish(kRunToStart);
    // Frame, pump and system commands.
    if (!g_run.fast_turn) {
      // A fast turn leaves out drawing, message pumping, system commands and the sleep, but still
      // delivers input events.
      DrawFrameWhenDue();
      HookVoid(g_run_hooks.poll_joystick);
      HookInt(g_run_hooks.pump_messages);
      // System commands and the return to the title wait for a turn in which the sprites are not
      // locked.
      if (!HookInt(g_run_hooks.sprite_is_locked)) {
        HookVoid(g_run_hooks.notify_system_mode_interrupt);
        if (HookInt(g_run_hooks.run_system_command) != 0) return Finish(kRunLoadGame);
        if (g_run.return_to_title) return Finish(kRunToStart);
      }
    }
    // Input events.
    if (!Snapshot(&threads)) return Finish(kRunToStart);
    InputEvents(threads);
    if (g_run.fast_turn) continue;
    HookVoid(g_run_hooks.watch_update);
    Sleep(static_cast<uint32_t>(GetSleepTime(GetScriptClock(), IsSkipping() != 0)));
  }
}

void ResetEngine() {
  // Must come before FreeAllThreads below, so that the event handlers of the freed threads are
  // removed too.
  InstallThreadHooks();
  HookVoid(g_run_hooks.clear_system_command);
  HookVoid(g_run_hooks.clear_save_state);
  HookVoid(g_run_hooks.load_read_marks);
  HookVoid(g_run_hooks.reset_input);
  HookVoid(g_run_hooks.screen_scroll_reset);
  g_run.skip_all = g_run.skip_read = g_run.auto_flag = g_run.skip_everything = 0;
  g_run.next_choice = g_run.prev_choice = 0;
  SetLineRead(0);
  HookVoid(g_run_hooks.reset_sound);
  HookVoid(g_run_hooks.sprite_release_all);
  PurgeEventHandlers();
  HookVoid(g_run_hooks.reset_message_window);
  // The script clock goes back to real time: no fast turn, no scaling and no offset.
  g_run.fast_turn = 0;
  g_run.speed_factor = 1.0;
  g_run.speed_base = 0;
  g_run.clock_offset = 0;
  g_run.skip_suppress = 0;
  HookVoid(g_run_hooks.unlock_input);
  HookVoid(g_run_hooks.show_mouse_cursor);
  SetReadList("");
  if (!g_first_reset_done) {
    g_first_reset_done = true;
    if (g_run_hooks.load_system_file) {
      g_run_hooks.load_system_file();
    } else {
      CreatePersistentTable(1024);
    }
  }
  ResetSaveGlobals();
  HookVoid(g_run_hooks.reset_save_snapshot);
  // The old threads go first; the new one would otherwise be freed along with them. It also
  // becomes the current thread, so code called before the loop starts has one to work on.
  FreeAllThreads();
  SetCurrentThread(NewScriptThread(0));
  HookVoid(g_run_hooks.update_menu_state);
}

int32_t GetFrameTime() { return g_run.frame_time; }

// A speed_base of 0 means normal speed, real time plus offset. Otherwise the time since the base
// is scaled: base 1000, factor 2, offset 0 and real time 1500 give 1000 + 500 * 2 = 2000. The
// unsigned subtraction stays right when timeGetTime wraps.
int32_t GetScriptClock() {
  uint32_t real = timeGetTime();
  if (g_run.speed_base == 0) return static_cast<int32_t>(real + static_cast<uint32_t>(g_run.clock_offset));
  double scaled = static_cast<double>(real - g_run.speed_base) * g_run.speed_factor;
  // The clock counts modulo 2^32; an absurd factor from a script must not
  // overflow the conversion.
  scaled = std::fmod(scaled, 4294967296.0);
  // An infinite or NaN factor reaches this point as NaN, which must not be converted to an
  // integer.
  if (!std::isfinite(scaled)) scaled = 0.0;
  // The step through int64 lets a negative factor wrap modulo 2^32; converting a negative double
  // straight to unsigned is undefined.
  uint32_t t = g_run.speed_base + static_cast<uint32_t>(static_cast<int64_t>(scaled));
  return static_cast<int32_t>(t + static_cast<uint32_t>(g_run.clock_offset));
}

// Within a fast turn the time stands still at frame_time. The 500 ms limit is tested here as well,
// since a caller polling inside one long turn would otherwise never see time pass.
int32_t GetScriptClockHeld() {
  if (g_run.fast_turn) {
    if (ClockDiff(timeGetTime(), static_cast<uint32_t>(g_run.frame_time)) > 500 ||
        ClockDiff(static_cast<uint32_t>(g_run.frame_time), timeGetTime()) > 500) {
      g_run.fast_turn = 0;
    }
    return g_run.frame_time;
  }
  return GetScriptClock();
}

void SetScriptClockSpeed(double factor) {
  // Keep the script time continuous: what the old speed reached becomes the
  // offset from which the new speed counts.
  int32_t now_script = GetScriptClock();
  // If script time is 2000 at real time 1500, the offset becomes 500 for any factor. With factor 3
  // the clock then reads 1500 + 300 + 500 = 2300 at real time 1600.
  uint32_t real = timeGetTime();
  if (factor == 1.0) {
    g_run.speed_base = 0;
    g_run.speed_factor = 1.0;
    g_run.clock_offset = static_cast<int32_t>(static_cast<uint32_t>(now_script) - real);
    return;
  }
  // A base of 0 would read as normal speed, so a real time of exactly 0 is stored as 1.
  g_run.speed_base = real == 0 ? 1 : real;
  g_run.speed_factor = factor;
  g_run.clock_offset = static_cast<int32_t>(static_cast<uint32_t>(now_script) - g_run.speed_base);
}

void AddScriptClockOffset(int32_t ms) { g_run.clock_offset += ms; }

int32_t WakeTimeAfter(int32_t from, int32_t ms) {
  // Added as unsigned because the clock wraps: 2147483647 + 1 becomes -2147483648 without signed
  // overflow.
  int32_t t = static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(ms));
  if (t == 0) return 1;    // 0 would read as "not waiting"
  if (t == -1) return -2;  // -1 would read as "without limit"
  return t;
}

// Only marks the threads; Housekeeping unwinds or frees them later, so none is freed while the
// interpreter may still be running it.
void StopAllThreads() {
  for (TThread* t = GetThreadList(); t != nullptr; t = t->next) {
    if (t->state == kThreadRunning) t->state = kThreadStopRequested;
  }
  SetRunState(kRunLeaveThread);
}

// Suppression wins over everything, then the modes that skip unread lines too, then skipping of
// read lines, and last auto mode if it counts as skipping. This is not a pure query: it can clear
// skip_read, take input triggers, switch caps lock off and pump messages.
int IsSkipping() {
  if (g_run.skip_suppress != 0) return 0;
  if (g_run.skip_all || g_run.skip_everything) return 1;
  bool caps_skip = HookInt(g_run_hooks.is_caps_skip_on) != 0;
  if (!caps_skip && !g_run.skip_read) {
    bool autoing = HookInt(g_run_hooks.is_caps_auto_on) != 0 || g_run.auto_flag;
    if (!autoing) return 0;
    return g_run.auto_counts_as_skip ? 1 : 0;
  }
  if (!IsLineRead()) {
    // Skipping by caps lock is not switched off here, so it resumes at the next read line, while
    // skip_read has to be set again.
    g_run.skip_read = 0;  // skipping stops at the first unread line
    return 0;
  }
  if (caps_skip && g_run_hooks.is_input_held && g_run_hooks.is_input_held(kSlotCancel)) {
    // The triggers are taken and dropped, so the press that ends skipping does not also fire an
    // event in InputEvents.
    TakeTrigger(kSlotCancel);
    TakeTrigger(kSlotDecide);
    TakeTrigger(kSlotSkip);
    g_run.skip_read = 0;
    if (g_run_hooks.set_caps_lock) g_run_hooks.set_caps_lock(0);
    HookInt(g_run_hooks.pump_messages);
    return 0;
  }
  return 1;
}

int IsAutoMode() {
  if (HookInt(g_run_hooks.is_caps_auto_on)) return 1;
  return g_run.auto_flag;
}

void SetSkipMode(int mode) {
  // Cleared before the range check, so a mode above 8 still ends skip_everything while the other
  // flags stay as they are.
  g_run.skip_everything = 0;
  if (mode > 8) return;
  // Mode 5 is resolved to 1 or 4 first. Mode 1 then depends on fast_mode_ar: when set, only read
  // lines are skipped, otherwise all lines.
  if (mode == 5) mode = GetEnvTomuMenu() != 0 ? 1 : 4;
  auto set = [](int a, int read, int all, int every) {
    g_run.auto_flag = a;
    g_run.skip_read = read;
    g_run.skip_all = all;
    g_run.skip_everything = every;
  };
  switch (mode) {
    case 1:
      set(0, g_run.fast_mode_ar ? 1 : 0, g_run.fast_mode_ar ? 0 : 1, 0);
      break;
    case 2: set(0, 1, 0, 0); break;
    case 3: set(1, 0, 0, 0); break;
    case 4: set(0, 0, 1, 0); break;
    case 6: set(0, 0, 1, 1); break;
    // Drops all skipping but keeps auto mode as it was.
    case 8: set(g_run.auto_flag, 0, 0, 0); break;
    default: set(0, 0, 0, 0); break;  // 0 and 7
  }
}

int IsSkipEverything() { return g_run.skip_everything ? 1 : 0; }
int IsNextChoiceEnabled() { return g_run.next_choice; }
int IsPrevChoiceEnabled() { return g_run.prev_choice; }
int GetFastMode() { return g_run.fast_mode_ar; }

void SetFastMode(int value) {
  g_run.fast_mode_ar = value;
  ProgramRegWriteInt("FastModeFlg_AR", value);
}

int GetReleaseMode() { return g_run.release_mode; }

// A mount result of 2 is stored as 1; results not listed keep the previous release mode.
void SetReleaseMode(int mount_result) {
  switch (mount_result) {
    case -2: g_run.release_mode = -2; break;
    case 0: g_run.release_mode = 0; break;
    case 2: g_run.release_mode = 1; break;
    default: break;
  }
}

// The thread free hook stays installed, because its flag is a local static that is not reset here.
void ResetRunControlForTests() {
  g_run = TRunControl{};
  g_run_hooks = TRunHooks{};
  g_first_reset_done = false;
  g_freed_this_pass.clear();
}
