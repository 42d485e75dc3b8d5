// The interpreter's speed on a counting loop as the compiler emits it:
//   while i < N do s = s + i; i = i + 1 end
// with a line instruction before each statement, 16 instructions a turn.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tools/lib/ovoasm.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

constexpr int kInstructionsPerTurn = 16;
std::vector<uint8_t> g_object;

bool Query(const char*, uint64_t* time) {
  *time = 0;
  return true;
}
bool Read(const char*, std::vector<uint8_t>* bytes) {
  *bytes = g_object;
  return true;
}

// `var` names the two variables: locals (slots 0 and 1) or save-globals.
std::string Loop(int n, bool locals) {
  std::string i = locals ? "int _i slot=0" : "int @i";
  std::string s = locals ? "int _s slot=1" : "int @s";
  std::string init = locals ? "    locals int int\n"
                            : "    push.i 0\n    set.i " + i + "\n    push.i 0\n    set.i " + s + "\n";
  return ".lines 10\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    line 1\n" + init +
         "loop:\n    line 2\n    load " + i + "\n    push.i " + std::to_string(n) +
         "\n    lt.i\n    jf done\n"
         "    line 3\n    load " + s + "\n    load " + i + "\n    add.i\n    set.i " + s + "\n"
         "    line 4\n    load " + i + "\n    push.i 1\n    add.i\n    set.i " + i + "\n"
         "    jmp loop\ndone:\n    load " + s + "\n    pop\n    ret\n";
}

void RunLoop(benchmark::State& state, bool locals, int thread_id) {
  const int n = static_cast<int>(state.range(0));
  std::string error;
  if (!AssembleObject(Loop(n, locals), &g_object, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  SetObjectSource(TObjectSource{Query, Read, nullptr});
  SetScriptErrorEcho(true);
  ResetSaveGlobals();
  TThread* t = NewScriptThread(thread_id);
  SetCurrentThread(t);
  for (auto _ : state) {
    StartScriptFile("LOOP");
    RunInterpreter();
    if (t->state != kThreadStopRequested || !ScriptErrorLog().empty()) {
      state.SkipWithError("the loop did not run to its end");
      break;
    }
  }
  state.counters["ns_per_instruction"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * n * kInstructionsPerTurn,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  FreeAllThreads();
  FreeAllObjects();
  FreeGlobalTables();
}

// The main thread marks read lines at every line instruction.
void BM_CountingLoopLocals(benchmark::State& state) { RunLoop(state, true, 0); }
void BM_CountingLoopLocalsSideThread(benchmark::State& state) { RunLoop(state, true, 7); }
// Save-global variables: lookups through the slot hints.
void BM_CountingLoopGlobals(benchmark::State& state) { RunLoop(state, false, 0); }

}  // namespace

BENCHMARK(BM_CountingLoopLocals)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingLoopLocalsSideThread)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingLoopGlobals)->Arg(1000000)->Unit(benchmark::kMillisecond);
