#include "vm/flow_builtins.h"

#include <cstring>
#include <string>
#include <vector>

#include "files/crc.h"
#include "files/env.h"
#include "files/input_slots.h"
#include "files/sjis.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "vm/dispatch.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/readmark.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"

TFlowHooks g_flow_hooks;

bool WaitGoesOn(int32_t wake, int32_t now) {
  int32_t ahead = static_cast<int32_t>(static_cast<uint32_t>(wake) - static_cast<uint32_t>(now));
  return ahead > 0 && ahead <= kWaitCapMs;
}

namespace {

std::string FileName(const char* text) { return std::string(text, SjisCutLength(text, kScriptFileNameMax)); }

void PrepareObject(const std::string& name) {
  if (g_flow_hooks.load_object) g_flow_hooks.load_object(name.c_str());
}

void KeepSoundForRestart() {
  if (g_flow_hooks.keep_sound_once) g_flow_hooks.keep_sound_once();
}

int TakeTrigger(int slot) {
  return g_run_hooks.take_input_trigger ? g_run_hooks.take_input_trigger(slot) : 0;
}

int Held(int slot) { return g_run_hooks.is_input_held ? g_run_hooks.is_input_held(slot) : 0; }

int DrawingSuppressed() { return g_run_hooks.sprite_is_locked ? g_run_hooks.sprite_is_locked() : 0; }

// Drops the n values a call that did not happen left on the stack, and
// leaves its failure result when the caller keeps one.
void AbandonCall(int n, int discard) {
  for (int i = 0; i < n; ++i) PopValue();
  if (!discard) PushInt(0);
}

// --- subroutine calls --------------------------------------------------------

enum class TCallStart { Entry, FunctionKey, FunctionName };

// file [, function], values...: the values and their count become the
// arguments of a new frame in the loaded file; the callee's return value is
// this built-in's result, or dropped when the call is a statement.
int CallFile(TArgs& a, TCallStart start) {
  int leading = start == TCallStart::Entry ? 1 : 2;
  if (a.argc < leading) {
    AbandonCall(a.argc, a.discard);
    return 0;
  }
  std::string name = FileName(a.Str(1));
  uint32_t key = start == TCallStart::FunctionKey    ? static_cast<uint32_t>(a.Int(2))
                 : start == TCallStart::FunctionName ? Crc32String(a.Str(2))
                                                     : 0;
  for (int i = 0; i < leading; ++i) PopValue();
  int n = a.argc - leading;
  PrepareObject(name);
  TScriptObject* object = LoadScriptObject(name.c_str());
  uint8_t* target = nullptr;
  TScriptObject* in = object;
  if (start == TCallStart::Entry) {
    if (object->entry < 0) {
      // The frame would start outside the code: the call is refused.
      ScriptError("[%s]実行関数が設定されていません。", name.c_str());
      AbandonCall(n, a.discard);
      return 0;
    }
    target = object->code + object->entry;
  } else {
    // The loaded object is searched first: the new frame runs in it.
    target = FindFunctionFrom(key, object->code, &in);
    if (target == nullptr) {  // reported by the lookup
      AbandonCall(n, a.discard);
      return 0;
    }
  }
  g_cur_frame->discard = a.discard;
  EnterScriptFunction(n, target, in);
  return 0;
}

int BiCallFile(TArgs& a) { return CallFile(a, TCallStart::Entry); }
int BiCallFileFunction(TArgs& a) { return CallFile(a, TCallStart::FunctionKey); }
int BiCallFileFunctionByName(TArgs& a) { return CallFile(a, TCallStart::FunctionName); }

// --- jumps -------------------------------------------------------------------

// The thread starts afresh at its new start, with the set-aside values and
// their count below its locals, in the next frame. Nothing of the old frames
// survives, and no result is pushed.
void StartJumpedThread(std::vector<TValue>* values) {
  PushCallArguments(values, false);
  SetRunState(kRunThreadWaits);
}

// A jump that cannot start: the thread has nothing left to run.
void EndJumpingThread(std::vector<TValue>* values) {
  ReleaseValues(values);
  g_cur_thread->state = kThreadEnded;
  SetRunState(kRunLeaveThread);
}

int BiJumpFile(TArgs& a) {
  if (a.argc < 1) {
    if (!a.discard) PushInt(0);
    return 0;
  }
  std::string name = FileName(a.Str(1));
  PopValue();
  std::vector<TValue> values = TakeStackValues(a.argc - 1);
  PrepareObject(name);
  if (!StartScriptFile(name.c_str())) {  // reported; the thread has ended
    EndJumpingThread(&values);
    return 0;
  }
  StartJumpedThread(&values);
  return 0;
}

int BiJumpFunction(TArgs& a) {
  if (a.argc < 1) {
    if (!a.discard) PushInt(0);
    return 0;
  }
  uint32_t key = static_cast<uint32_t>(a.Int(1));
  PopValue();
  std::vector<TValue> values = TakeStackValues(a.argc - 1);
  // Found from where the thread stands now, before the reset forgets it.
  TScriptObject* in = nullptr;
  uint8_t* target = FindFunctionFrom(key, g_cur_frame->ip, &in);
  if (target == nullptr) {  // reported by the lookup
    EndJumpingThread(&values);
    return 0;
  }
  ResetThread(g_cur_thread);
  g_cur_frame->ip = target;
  g_cur_frame->code = in->code;
  g_cur_frame->code_size = static_cast<uint32_t>(in->code_size);
  StartJumpedThread(&values);
  return 0;
}

// --- threads -----------------------------------------------------------------

// function key, values...: a new thread at the function, with copies of the
// values and their count below its locals. It runs from the frame loop's
// next pass over the threads. Result: its id (-1 when the function is
// missing, or kThreadMax threads exist, and no thread was made).
int CreateThread(TArgs& a, bool owned) {
  if (GetThreadCount() >= kThreadMax) {
    ScriptError("%s : スレッドが多すぎます (%d)", owned ? "thread_create_owned" : "thread_create", kThreadMax);
    PushInt(-1);
    return 0;
  }
  TScriptObject* in = nullptr;
  uint8_t* target = FindFunctionFrom(static_cast<uint32_t>(a.Int(1)), g_cur_frame->ip, &in);
  if (target == nullptr) {  // reported by the lookup
    PushInt(-1);
    return 0;
  }
  TThread* creator = g_cur_thread;
  int n = a.argc > 1 ? a.argc - 1 : 0;
  std::vector<TValue> values(creator->stack + a.base, creator->stack + a.base + n);
  TThread* t = NewScriptThread(-1);
  SetCurrentThread(t);
  PushCallArguments(&values, true);
  g_cur_frame->ip = target;
  g_cur_frame->code = in->code;
  g_cur_frame->code_size = static_cast<uint32_t>(in->code_size);
  SetCurrentThread(creator);
  if (owned) t->owner = creator;
  PushInt(t->id);
  return 0;
}

int BiThreadCreate(TArgs& a) { return CreateThread(a, false); }
int BiThreadCreateOwned(TArgs& a) { return CreateThread(a, true); }

int BiThreadEnd(TArgs& a) {
  int32_t id = a.argc >= 1 ? a.Int(1) : g_cur_thread->id;
  if (id == 0) {
    ScriptError("thread(0)の終了には$system_end()を使用してください");
    PushInt(0);
    return 0;
  }
  TThread* t = FindThread(id);
  if (t != nullptr && t == g_cur_thread) SetRunState(kRunLeaveThread);
  if (t != nullptr) {
    if (t->state == kThreadRunning) {
      t->state = kThreadStopRequested;
    } else if (t->state == kThreadStopRequested && t == g_cur_thread) {
      t->state = kThreadEnded;
    }
  }
  PushInt(0);
  return 0;
}

int BiThreadStopAll(TArgs& a) {
  if (a.argc < 1) {
    StopAllThreads();
    return 0;
  }
  int32_t n = a.Int(1);
  if (n != 0) KeepSoundForRestart();
  if (n >= 0) StopAllThreads();  // a negative n only keeps the sound
  return 0;
}

// The named object starts after the threads end: every running thread is
// asked to stop.
void ChangeScript(const char* text) {
  std::string name = FileName(text);
  if (g_flow_hooks.set_next_script) g_flow_hooks.set_next_script(name.c_str());
  PrepareObject(name);
  for (TThread* t = GetThreadList(); t != nullptr; t = t->next) {
    if (t->state == kThreadRunning) t->state = kThreadStopRequested;
  }
}

int BiChangeFile(TArgs& a) {
  ChangeScript(a.Str(1));
  SetRunState(kRunLeaveThread);
  return 0;
}

int BiRestartWithFile(TArgs& a) {
  ChangeScript(a.Str(1));
  KeepSoundForRestart();
  SetRunState(kRunRestart);
  return 0;
}

// --- waits -------------------------------------------------------------------
// A wait built-in answers nonzero to wait (the call runs again on the
// thread's next turn) or pushes its result and answers 0. The current frame's
// wake time is 0 exactly on the first call.

// [flag]: waits until a frame has been drawn since the call. A nonzero flag
// leaves the frame to its interval instead of forcing it.
int BiFrameWait(TArgs& a) {
  TFrame* f = g_cur_frame;
  int32_t now = GetFrameTime();
  if (f->wait_until == 0) {
    f->wait_until = WakeTimeAfter(now, 1);
    f->frame_stamp = g_run.frame_counter;
    if (a.Int(1) == 0) g_run.forced_frame = 1;
    return 1;
  }
  if (!DrawingSuppressed()) {
    // Before the wake time, as for every timed wait: a thread due at this
    // very millisecond keeps the frame loop from sleeping, so waiting on
    // through it would spin the loop (and stop a clock that only the loop's
    // sleeps move on).
    if (WaitGoesOn(f->wait_until, now)) return 1;
    if (g_run.frame_counter == f->frame_stamp) {  // no frame drawn since
      f->wait_until = WakeTimeAfter(now, 1);
      return 1;
    }
  }
  f->wait_until = 0;
  f->frame_stamp = 0;
  PushInt(0);
  return 0;
}

// ms: 0 goes on at the next pass, -1 waits until the thread is asked to
// stop, -2 is one fast turn. Skipping ends every wait of the main thread.
int BiWait(TArgs& a) {
  TFrame* f = g_cur_frame;
  TThread* t = g_cur_thread;
  int32_t now = GetFrameTime();
  if (f->wait_until == 0) {
    int32_t n = a.Int(1);
    if (n >= 0) {
      if (n == 0 && GetEnvNoUpdateOnWait0() != 0) g_run.fast_turn = 1;
      f->wait_until = WakeTimeAfter(now, n);
    } else if (n == -2) {
      g_run.fast_turn = 1;
      f->wait_until = WakeTimeAfter(now, -10);
    } else {
      f->wait_until = -1;
    }
    return 1;
  }
  bool holds = t->state != kThreadStopRequested && (IsSkipping() == 0 || t->id != 0);
  if (holds && (f->wait_until == -1 || WaitGoesOn(f->wait_until, now))) return 1;
  f->wait_until = 0;
  g_run.fast_turn = 0;
  PushInt(0);
  return 0;
}

// time stamp, duration: wakes `duration` after the stamp while the stamp is
// recent, else after now; answers the wake time, never more than 10 ms old,
// so that chained calls keep a steady rhythm.
int BiWaitUntil(TArgs& a) {
  TFrame* f = g_cur_frame;
  int32_t now = GetFrameTime();
  if (f->wait_until == 0) {
    int32_t stamp = a.Int(1);
    int32_t duration = a.Int(2);
    int64_t distance = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(stamp));
    if (distance < 0) distance = -distance;
    int32_t base = distance < int64_t{10} * duration ? stamp : now;
    f->wait_until = WakeTimeAfter(base, duration);
    return 1;
  }
  if (WaitGoesOn(f->wait_until, now)) return 1;
  int32_t wake = f->wait_until;
  f->wait_until = 0;
  int32_t earliest = static_cast<int32_t>(static_cast<uint32_t>(now) - 10u);
  if (static_cast<int32_t>(static_cast<uint32_t>(wake) - static_cast<uint32_t>(earliest)) < 0) wake = earliest;
  PushInt(wake);
  return 0;
}

// The thread's three input-event flags, then the wheel and erase triggers
// (taken).
int ThreadInputBits(const TThread* t) {
  return (t->decide_flag ? 1 : 0) | (t->cancel_flag ? 2 : 0) | (t->skip_flag ? 4 : 0);
}

int TakeExtraTriggers() {
  int bits = 0;
  if (TakeTrigger(kSlotWheelUp)) bits |= 8;
  if (TakeTrigger(kSlotWheelDown)) bits |= 16;
  if (TakeTrigger(kSlotErase)) bits |= 32;
  return bits;
}

void ClearThreadInputFlags(TThread* t) { t->decide_flag = t->cancel_flag = t->skip_flag = 0; }

int BiWaitInput(TArgs&) {
  TFrame* f = g_cur_frame;
  int32_t now = GetFrameTime();
  bool first = f->wait_until == 0;
  if (!first && WaitGoesOn(f->wait_until, now)) return 1;
  // A wheel turn or erase press that came before the call does not count:
  // on the first call the triggers are taken and left out.
  int extra = TakeExtraTriggers();
  int bits = ThreadInputBits(g_cur_thread) | (first ? 0 : extra);
  if (bits != 0) {
    ClearThreadInputFlags(g_cur_thread);
    f->wait_until = 0;
    PushInt(bits);
    return 0;
  }
  f->wait_until = WakeTimeAfter(now, 1);
  return 1;
}

int BiGetInputFlags(TArgs&) { return ThreadInputBits(g_cur_thread) | TakeExtraTriggers(); }

int BiWaitKeyRelease(TArgs&) {
  TFrame* f = g_cur_frame;
  int32_t now = GetFrameTime();
  if (f->wait_until != 0 && WaitGoesOn(f->wait_until, now)) return 1;
  if (Held(kSlotDecide) || Held(kSlotCancel) || Held(kSlotSkip) || Held(kSlotErase)) {
    f->wait_until = WakeTimeAfter(now, 1);
    return 1;
  }
  ClearThreadInputFlags(g_cur_thread);
  f->wait_until = 0;
  PushInt(0);
  return 0;
}

// --- the clock ---------------------------------------------------------------

// The script clock runs at x times real speed from now on. The change keeps
// the script time continuous for every factor, so restoring real speed never
// sets the clock back.
int BiClockSpeed(TArgs& a) {
  SetScriptClockSpeed(a.Float(1));
  return 0;
}

// The time spent in the current frame so far (a dialog, a long load) is
// taken off the clock, at most one second of it.
int BiClockHoldFrame(TArgs&) {
  int32_t spent = static_cast<int32_t>(static_cast<uint32_t>(GetScriptClock()) - static_cast<uint32_t>(GetFrameTime()));
  if (spent < 0) spent = 0;
  if (spent > 1000) spent = 1000;
  AddScriptClockOffset(-spent);
  return 0;
}

// --- skip and auto modes -------------------------------------------------------

void SetModes(int auto_on, int skip_read, int skip_all, int skip_everything) {
  g_run.auto_flag = auto_on;
  g_run.skip_read = skip_read;
  g_run.skip_all = skip_all;
  g_run.skip_everything = skip_everything;
}

int BiSkipStop(TArgs&) {
  SetModes(0, 0, 0, 0);
  return 0;
}

int BiTakeSkipEverything(TArgs&) {
  int was = g_run.skip_everything;
  if (was) SetModes(0, 0, 0, 0);
  return was;
}

int BiAutoStart(TArgs&) {
  SetModes(1, 0, 0, 0);
  return 0;
}

int BiSkipStart(TArgs&) {
  // With FastModeFlg_AR set, skip mode skips only read text.
  if (GetFastMode()) {
    SetModes(0, 1, 0, 0);
  } else {
    SetModes(0, 0, 1, 0);
  }
  return 0;
}

int BiSkipReadStart(TArgs&) {
  SetModes(0, 1, 0, 0);
  return 0;
}

int BiSkipAllStart(TArgs&) {
  SetModes(0, 0, 1, 0);
  return 0;
}

int BiSetSkipModeBits(TArgs& a) {
  int32_t b = a.Int(1);
  g_run.skip_all = b & 1;
  g_run.skip_read = (b >> 1) & 1;
  g_run.auto_flag = (b >> 2) & 1;
  return 0;
}

int BiGetSkipMode(TArgs&) {
  if (GetAsyncKeyState(VK_CONTROL) & 0x8000) return 0;  // the live key, not the latched input
  return (g_run.auto_flag ? 4 : 0) + (g_run.skip_read ? 2 : 0) + (g_run.skip_all ? 1 : 0);
}

int BiSkipToNextChoice(TArgs&) {
  if (!IsNextChoiceEnabled()) return 0;
  if (g_flow_hooks.tap_skip_input) g_flow_hooks.tap_skip_input();
  SetModes(0, 0, 1, 1);
  return 0;
}

int BiSetFastMode(TArgs& a) {
  SetFastMode(a.Int(1));
  return 0;
}

// Upper-cased, so that it holds object names as the objects keep them.
int BiSetReadList(TArgs& a) {
  const char* text = a.Str(1);
  std::vector<char> list(text, text + SjisCutLength(text, sizeof g_read_list - 1));
  list.push_back('\0');
  SjisToUpper(list.data());
  SetReadList(list.data());
  return 0;
}

int BiIsScriptRead(TArgs& a) {
  std::string name = ObjectNameOf(a.Str(1));
  for (TReadMark* m = GetReadMarkList(); m != nullptr; m = m->next) {
    if (SjisStrICmp(m->name, name.c_str()) == 0) return 1;
  }
  return 0;
}

const TBuiltinDef kFlowRows[] = {
    {"call_file", 0xCD00D280, TBuiltinKind::Self, BiCallFile},
    {"load_library", 0x10DB0A43, TBuiltinKind::Self, BiCallFile},
    {"call_file_function", 0x9627DDC3, TBuiltinKind::Self, BiCallFileFunction},
    {"call_file_function_by_name", 0xEDEFB0B0, TBuiltinKind::Self, BiCallFileFunctionByName},
    {"jump_file", 0x718EF651, TBuiltinKind::Self, BiJumpFile},
    {"jump_function", 0x1E24E1B6, TBuiltinKind::Self, BiJumpFunction},
    {"thread_create", 0xF2F9DAA8, TBuiltinKind::Wait, BiThreadCreate},
    {"thread_create_owned", 0xAE497F1A, TBuiltinKind::Wait, BiThreadCreateOwned},
    {"thread_end", 0x4EF903F3, TBuiltinKind::Wait, BiThreadEnd},
    {"thread_stop_all", 0x3704C919, TBuiltinKind::Int, BiThreadStopAll},
    {"change_file", 0x32530606, TBuiltinKind::Int, BiChangeFile},
    {"restart_with_file", 0x3DBD5408, TBuiltinKind::Int, BiRestartWithFile},
    {"frame_wait", 0x4662E95D, TBuiltinKind::Wait, BiFrameWait},
    {"wait", 0xCF35F0E3, TBuiltinKind::Wait, BiWait},
    {"wait_until", 0xFF75CD29, TBuiltinKind::Wait, BiWaitUntil},
    {"wait_input", 0x008ACBC0, TBuiltinKind::Wait, BiWaitInput},
    {"get_input_flags", 0x892E9B20, TBuiltinKind::Int, BiGetInputFlags},
    {"wait_key_release", 0x1204D7E8, TBuiltinKind::Wait, BiWaitKeyRelease},
    {"clock_speed", 0x806261CE, TBuiltinKind::Int, BiClockSpeed},
    {"clock_hold_frame", 0x42F6FDDF, TBuiltinKind::Int, BiClockHoldFrame},
    {"skip_stop", 0x818A4B92, TBuiltinKind::Int, BiSkipStop},
    {"take_skip_everything", 0xF3D276F1, TBuiltinKind::Int, BiTakeSkipEverything},
    {"auto_start", 0xFAC4F361, TBuiltinKind::Int, BiAutoStart},
    {"skip_start", 0x9EF1DDC3, TBuiltinKind::Int, BiSkipStart},
    {"skip_read_start", 0x86F0F608, TBuiltinKind::Int, BiSkipReadStart},
    {"skip_all_start", 0x4B306C5C, TBuiltinKind::Int, BiSkipAllStart},
    {"set_skip_mode_bits", 0xBC42CA9A, TBuiltinKind::Int, BiSetSkipModeBits},
    {"get_skip_mode", 0x3C84073C, TBuiltinKind::Int, BiGetSkipMode},
    {"skip_to_next_choice", 0xC102BCC3, TBuiltinKind::Int, BiSkipToNextChoice},
    {"set_fast_mode", 0x3EABF498, TBuiltinKind::Int, BiSetFastMode},
    {"set_read_list", 0x7547C477, TBuiltinKind::Int, BiSetReadList},
    {"is_script_read", 0xDD2056F6, TBuiltinKind::Int, BiIsScriptRead},
};

}  // namespace

extern const TBuiltinTable kFlowBuiltins = {"flow", kFlowRows, sizeof kFlowRows / sizeof kFlowRows[0]};
