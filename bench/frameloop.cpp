// The frame loop with 100 script threads, each running a short loop and then
// waiting one frame: passes per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "vm/script_error.h"
#include "tools/lib/ovoasm.h"
#include "vm/dispatch.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/run_control.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

std::vector<uint8_t> g_object;
int g_passes_left = 0;
int g_pass_parity = 0;

bool Query(const char*, uint64_t* time) {
  *time = 1;
  return true;
}
bool Read(const char*, std::vector<uint8_t>* bytes) {
  *bytes = g_object;
  return true;
}

// Waits every other call: one frame.
int WaitOneFrame(TArgs&) {
  g_pass_parity ^= 1;
  if (g_pass_parity) return 1;
  PushInt(0);
  return 0;
}

int CountPass() {
  if (--g_passes_left <= 0) g_run.return_to_title = 1;
  return 0;
}

const char* kListing =
    ".lines 10\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n"
    "    locals int\nforever:\n    push.i 0\n    set.i int _i slot=0\n"
    "loop:\n    line 3\n    load int _i slot=0\n    push.i 10\n    lt.i\n    jf done\n"
    "    load int _i slot=0 pre++\n    pop\n    jmp loop\n"
    "done:\n    builtin.drop 0x77 0\n    jmp forever\n";

void BM_FrameLoop100Threads(benchmark::State& state) {
  PlatformSelectBackend(TBackend::Headless);
  HeadlessSetDefaultBoxAnswer(IDRETRY);
  ClockUseVirtual(1000);
  std::string error;
  if (!AssembleObject(kListing, &g_object, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  SetObjectSource(TObjectSource{Query, Read, nullptr});
  InstallBuiltinDispatcher();
  AddExtraBuiltin({"wait_one_frame", 0x77, TBuiltinKind::Wait, WaitOneFrame});
  g_run_hooks.pump_messages = CountPass;
  ResetEngine();
  StartScriptFile("BENCH");
  for (int i = 1; i < 100; ++i) {
    TThread* t = NewScriptThread(-1);
    SetCurrentThread(t);
    StartScriptFile("BENCH");
  }
  int64_t passes = 0;
  for (auto _ : state) {
    g_passes_left = 1000;
    RunMainLoop();
    passes += 1000;
  }
  state.counters["passes/s"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameLoop100Threads)->Unit(benchmark::kMillisecond);

}  // namespace
