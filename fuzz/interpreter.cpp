// Script code run as a game runs it: a fuzzed object (plain, or scrambled
// here before loading) is loaded as the start object, its "$init@GLOBAL" runs
// once through the frame loop, then the outer loop starts its entry with the
// start event, a few rounds, on the virtual clock. Every built-in family of
// the dispatcher's tables answers, script events run, input arrives as the
// options ask. Each run is bounded: so many interpreter steps (jumps and
// returns), so many frame-loop passes, so many message boxes (then Cancel,
// which ends the "program"; script errors turn silent before that), and at
// most two seconds of real time.
//
// The first byte chooses options; the rest is the object file:
//   bit 0, 1, 2  decide, cancel, skip input on every third pass
//   bit 3        release mode (script errors silent)
//   bit 4        skip mode 4 (skip everything read or not)
//   bit 5        scramble a plain object before loading it
//   bit 6        run twice and compare what the runs did (the built-in calls
//                with their arguments, the errors, the run states): the same
//                input must run the same way
//   bit 7        auto mode
// FUZZ_TRACE=1 in the environment prints what each run did.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/crc.h"
#include "files/msgbox.h"
#include "files/save_folder.h"
#include "fuzz/fuzz_common.h"
#include "graphics/image.h"
#include "graphics/page.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/msgbox.h"
#include "platform/random.h"
#include "platform/win32.h"
#include "shell/input.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "tools/lib/ovoasm.h"
#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/readmark.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

constexpr int64_t kSteps = 4000;        // jumps and returns per phase
constexpr int kPassesPerPhase = 16;     // frame-loop passes of the initialisation and of each round
constexpr int kRounds = 3;              // rounds of the outer loop
constexpr int kLoudBoxes = 64;          // then script errors are silent (release mode)
constexpr int kBoxes = 256;             // Retry answers, then Cancel
constexpr uint32_t kFrameMs = 16;       // virtual time per pass
// Real time a run may take: a few steps of costly built-ins (huge arrays,
// thousands of threads) can take long under the sanitizers; such a run is
// cut short and not compared.
constexpr auto kRunTime = std::chrono::seconds(2);

// Thrown from the frame loop's input latch when a phase has had its passes,
// and by the exit trap when the "program" ends.
struct TStop {
  bool exited;
};

[[noreturn]] void ExitTrap(int) { throw TStop{true}; }

// --- the one object file -----------------------------------------------------

std::vector<uint8_t> g_object;

bool QueryObject(const char*, uint64_t* time) {
  *time = 1;
  return true;
}
bool ReadObject(const char*, std::vector<uint8_t>* bytes) {
  *bytes = g_object;
  return true;
}

// --- input and passes ----------------------------------------------------------

int g_options = 0;
int g_passes = 0;
std::chrono::steady_clock::time_point g_run_start;
bool g_cut = false;

// Called where the engine's state is whole (before a built-in, at the latch).
void CutWhenLong() {
  if (std::chrono::steady_clock::now() - g_run_start < kRunTime) return;
  g_cut = true;
  throw TStop{true};
}

void LatchEachPass() {
  CutWhenLong();
  if (++g_passes > kPassesPerPhase) throw TStop{false};
  LatchInput();
}

int TriggerByOptions(int slot) {
  const bool due = g_passes % 3 == 0;
  if (slot == 130 && (g_options & 1) && due) return 1;
  if (slot == 131 && (g_options & 2) && due) return 1;
  if (slot == 136 && (g_options & 4) && due) return 1;
  return TakeInputTrigger(slot);
}

int PumpAndTick() {
  int n = PumpMessages();
  ClockAdvance(kFrameMs);
  return n;
}

// Before every error box. Answering Cancel ends the "program" wherever the
// report stands, possibly holding references for the instruction it was in
// (the real program ends there): so script errors turn silent well before
// the answers run out, and only a box that asks again and again gets Cancel.
int g_boxes = 0;
void CountBox() {
  if (++g_boxes >= kLoudBoxes) g_run.release_mode = 1;
}

// --- what a run did ------------------------------------------------------------

std::string g_trace;

void TraceValue(const TValue* v) {
  char part[64];
  switch (v->type) {
    case kTypeInt:
    case kTypeFloat:
      snprintf(part, sizeof part, " %d:%08x", v->type, v->u);
      g_trace += part;
      break;
    case kTypeString:
      g_trace += " s:";
      g_trace += StringText(v->s);
      break;
    default:
      snprintf(part, sizeof part, " a%d:%dx%dx%d", v->type, v->a ? v->a->dim1 : 0, v->a ? v->a->dim2 : 0,
               v->a ? v->a->dim3 : 0);
      g_trace += part;
      break;
  }
}

// Every built-in call with its key and arguments, then the dispatcher.
void TraceBuiltin(int discard) {
  CutWhenLong();
  if (CodeBytesLeft() >= 6) {
    uint32_t key;
    int16_t n;
    memcpy(&key, g_cur_frame->ip, 4);
    memcpy(&n, g_cur_frame->ip + 4, 2);
    char head[48];
    snprintf(head, sizeof head, "\nB %08x %d %d:", key, n, discard);
    g_trace += head;
    const int32_t count = g_cur_frame->count;
    if (n >= 0 && n <= count - FrameBase()) {
      for (int k = 1; k <= n; ++k) TraceValue(&g_cur_thread->stack[count - k]);
    }
  }
  CallBuiltin(discard);
}

void TraceState(const char* what, int value) {
  char part[64];
  snprintf(part, sizeof part, "\n%s %d", what, value);
  g_trace += part;
}

// --- one run, as start-up and its outer loop run a game ------------------------

void StartMainAt(TScriptObject* object, uint8_t* ip) {
  TThread* t = FindThread(0);
  if (t == nullptr) t = NewScriptThread(0);
  SetCurrentThread(t);
  ResetThread(t);
  t->frames[0].ip = ip;
  t->frames[0].code = object->code;
  t->frames[0].code_size = static_cast<uint32_t>(object->code_size);
}

// Runs the frame loop for one phase; false when the program ended.
bool RunPhase(int* state) {
  g_passes = 0;
  SetInterpreterBudget(kSteps);
  try {
    *state = RunMainLoop();
  } catch (const TStop& stop) {
    if (stop.exited) return false;
    *state = -1;
  }
  return true;
}

// Start-up's own links, then what a bounded run needs in place of a few:
// passes counted at the input latch, input by the options, virtual time per
// pump, no sound device, and an exit built-in that only ends the run.
void LinkEngine() {
  ResetRunControlForTests();
  LinkRunControl();
  g_run_hooks.pump_messages = &PumpAndTick;
  g_run_hooks.latch_input = &LatchEachPass;
  g_run_hooks.take_input_trigger = &TriggerByOptions;
  g_run_hooks.reset_sound = nullptr;
  g_dispatch_hooks.before_exit = nullptr;
  TInputLinks links;
  links.frame_time = &GetFrameTime;
  links.set_skip_mode = &SetSkipMode;
  links.is_auto_mode = &IsAutoMode;
  links.is_skip_everything = &IsSkipEverything;
  SetInputLinks(links);
  ResetInputForTest();
  SetBuiltinHook(&TraceBuiltin);
}

void Cleanup() {
  SpriteResetForTests();
  PageResetForTests();
  ImgCacheClear();
  ImgForgetFiles();
  FreeAllThreads();
  FreeAllEventHandlers();
  FreeAllObjects();
  FreeAllReadMarks();
  FreeGlobalTables();
  SetReadList("");
  SetLineRead(0);
  SetCurrentThread(nullptr);
}

// What a run leaves on disk (saves, the system file, read marks, settings,
// the error log) goes with it: both runs of an input start alike.
void EmptyPrivateFolder() { FuzzEmptyPrivateFolder(); }

std::string RunOnce() {
  EmptyPrivateFolder();
  g_trace.clear();
  g_cut = false;
  g_run_start = std::chrono::steady_clock::now();
  ClockUseVirtual(1000);
  WallClockFixInstant(1700000000);
  SRand(1);
  SetThreadIdCounter(0x10000, false);
  HeadlessClearBoxes();
  g_boxes = 0;
  HeadlessQueueBoxAnswers(std::vector<int>(kBoxes, IDRETRY));
  HeadlessSetDefaultBoxAnswer(IDCANCEL);
  ClearScriptErrorLog();
  SetNextScript("");
  LinkEngine();
  if (g_options & 8) SetReleaseMode(2);
  SetInterpreterBudget(kSteps);  // and afresh for every phase

  int state = 0;
  try {
    // Start-up's first run: "$init@GLOBAL" with its handlers kept.
    ResetEngine();
    if (g_options & 16) SetSkipMode(4);
    if (g_options & 128) SetSkipMode(3);
    TScriptObject* object = LoadScriptObject("start");
    uint8_t* init = FindFunction(Crc32String("$init@GLOBAL"));
    SetKeepEventHandlers(1);
    bool going = true;
    if (init != nullptr) {
      StartMainAt(object, init);
      going = RunPhase(&state);
      TraceState("init", state);
    }
    SetRunState(0);
    LockEventHandlers();
    SetKeepEventHandlers(0);
    // The outer loop: the entry with the start event, round after round.
    for (int round = 0; going && round < kRounds; ++round) {
      ResetEngine();
      // The object a script named to run next, else the start object.
      std::string next = GetNextScript();
      SetNextScript("");
      object = LoadScriptObject(next.empty() ? "start" : next.c_str());
      if (object->entry < 0) {
        ScriptError("[%s]実行関数が設定されていません。", "start.ovs");
        TraceState("no entry", round);
        continue;
      }
      StartMainAt(object, object->code + object->entry);
      PushInt(0);
      PushString("");
      PushInt(0);
      RaiseEvent(kStartEventKey, 3, 0);
      going = RunPhase(&state);
      TraceState("round", state);
    }
  } catch (const TStop&) {
    TraceState("ended", 0);
  }
  for (const std::string& e : ScriptErrorLog()) {
    g_trace += "\nE ";
    g_trace += e;
  }
  Cleanup();
  return g_trace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  static bool once = false;
  if (!once) {
    once = true;
    SetProcessExitTrap(&ExitTrap);
    SetPopupHook(&CountBox);
    // Saves and the error log go to the private folder, emptied for every run.
    FuzzSavesToPrivateFolder();
    SetObjectSource(TObjectSource{&QueryObject, &ReadObject, nullptr});
  }
  if (size < 1) return 0;
  g_options = data[0];
  g_object.assign(data + 1, data + size);
  // Objects that do not load are the object fuzzer's; here the code runs.
  TParsedObject parsed;
  std::string why;
  if (!ParseScriptObject(g_object.data(), g_object.size(), &parsed, &why)) return 0;
  if ((g_options & 32) && !parsed.scrambled) ScrambleObjectFile(&g_object, &why);
  const std::string first = RunOnce();
  // FUZZ_TRACE=1 prints what the run did (to look at a seed or a finding).
  static const bool print = getenv("FUZZ_TRACE") != nullptr;
  if (print) fprintf(stderr, "%s\n", first.c_str());
  if ((g_options & 64) && !g_cut) {
    const std::string second = RunOnce();
    if (!g_cut && first != second) {
      fprintf(stderr, "two runs of one input differ:\n--- first\n%s\n--- second\n%s\n", first.c_str(),
              second.c_str());
      __builtin_trap();
    }
  }
  SetInterpreterBudget(-1);
  HeadlessSetDefaultBoxAnswer(IDRETRY);
  EmptyPrivateFolder();
  return 0;
}
