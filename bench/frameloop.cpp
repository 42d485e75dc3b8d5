// The frame loop with 1, 10 and 100 script threads, each running a short loop
// and then waiting one frame: the time of a pass, and its ratio to the pass
// over 10 threads measured in the same run (a pass should grow with the
// thread count, not its square).
#include <benchmark/benchmark.h>
#include <time.h>

#include <string>
#include <unordered_map>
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
// Per thread: whether its wait has seen a pass already.
std::unordered_map<const TThread*, int> g_waited;

bool Query(const char*, uint64_t* time) {
  *time = 1;
  return true;
}
bool Read(const char*, std::vector<uint8_t>* bytes) {
  *bytes = g_object;
  return true;
}

// Waits exactly one frame: the first call of each wait returns "wait", the
// call of the next pass ends it.
int WaitOneFrame(TArgs&) {
  int& waited = g_waited[g_cur_thread];
  waited ^= 1;
  if (waited) return 1;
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

// CPU nanoseconds per pass (the machine may be shared) over `threads` threads.
double PassNs(benchmark::State* state, int threads, int passes) {
  PlatformSelectBackend(TBackend::Headless);
  HeadlessSetDefaultBoxAnswer(IDRETRY);
  ClockUseVirtual(1000);
  std::string error;
  if (!AssembleObject(kListing, &g_object, &error)) {
    if (state) state->SkipWithError(error.c_str());
    return 0;
  }
  SetObjectSource(TObjectSource{Query, Read, nullptr});
  InstallBuiltinDispatcher();
  AddExtraBuiltin({"wait_one_frame", 0x77, TBuiltinKind::Wait, WaitOneFrame});
  g_run_hooks.pump_messages = CountPass;
  ResetEngine();
  g_waited.clear();
  StartScriptFile("BENCH");
  for (int i = 1; i < threads; ++i) {
    TThread* t = NewScriptThread(-1);
    SetCurrentThread(t);
    StartScriptFile("BENCH");
  }
  g_passes_left = passes;
  timespec a{}, b{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  RunMainLoop();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  return ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / passes;
}

void BM_FrameLoopPass(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  double ours = 0, anchor = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    ours += PassNs(&state, threads, 1000);
    // The anchor: a pass over 10 threads, in the same iteration.
    anchor += PassNs(&state, 10, 1000);
    ++runs;
  }
  if (runs == 0) return;
  state.counters["ns_per_pass"] = ours / runs;
  state.counters["ns_per_pass_10"] = anchor / runs;
  state.counters["x_10_threads"] = anchor > 0 ? ours / anchor : 0;
}
BENCHMARK(BM_FrameLoopPass)->ArgName("threads")->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
