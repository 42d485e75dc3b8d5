// The interpreter's speed on the loops scripts run, each beside the same loop
// in Lua 5.4 (locals) measured in the same run; every script benchmark prints
// its time per turn and its ratio to Lua's ("x_lua").
//
// The counting loop `while i < N: s = s + i; i = i + 1` comes in the two
// encodings the compiler emits: the plain one (16 instructions a turn, a line
// instruction before each statement) and the one compiled scripts write
// counters in (a compound assignment and a post-increment load).
#include <benchmark/benchmark.h>

#include <time.h>

#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "tools/lib/ovoasm.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

std::vector<uint8_t> g_object;

double NowNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

bool Query(const char*, uint64_t* time) {
  *time = 0;
  return true;
}
bool Read(const char*, std::vector<uint8_t>* bytes) {
  *bytes = g_object;
  return true;
}

enum Loop { kPlain, kCompound, kPreIncrement, kCall, kConcat, kArray };

// The script form of each loop over locals (`_i` slot 0, `_s` slot 1).
std::string ScriptLoop(Loop loop, int n) {
  const std::string N = std::to_string(n);
  const std::string head = std::string(".lines 10\n.entry main\n.func \"$main@GLOBAL\" main\n") +
                           (loop == kCall ? ".func \"f\" f\n" : "");
  const std::string cond = "loop:\n    line 2\n    load int _i slot=0\n    push.i " + N + "\n    lt.i\n    jf done\n";
  const std::string tail = "    jmp loop\ndone:\n    load int _s slot=1\n    pop\n    ret\n";
  switch (loop) {
    case kPlain:
      return head + "main:\n    line 1\n    locals int int\n" + cond +
             "    line 3\n    load int _s slot=1\n    load int _i slot=0\n    add.i\n    set.i int _s slot=1\n"
             "    line 4\n    load int _i slot=0\n    push.i 1\n    add.i\n    set.i int _i slot=0\n" + tail;
    case kCompound:
      return head + "main:\n    line 1\n    locals int int\n" + cond +
             "    line 3\n    load int _i slot=0\n    addset.i int _s slot=1\n"
             "    line 4\n    load int _i post++ slot=0\n    pop\n" + tail;
    case kPreIncrement:
      // while ++i <= N: s += i
      return head + "main:\n    line 1\n    locals int int\n"
             "loop:\n    line 2\n    load int _i pre++ slot=0\n    push.i " + N + "\n    le.i\n    jf done\n"
             "    line 3\n    load int _i slot=0\n    addset.i int _s slot=1\n" + tail;
    case kCall:
      // s += f(i); i++ with f(x) = x + 1
      return head + "main:\n    line 1\n    locals int int\n" + cond +
             "    line 3\n    load int _i slot=0\n    call f 1\n    addset.i int _s slot=1\n"
             "    line 4\n    load int _i post++ slot=0\n    pop\n" + tail +
             "f:\n    argcheck int\n    line 8\n    load int _x slot=-2\n    push.i 1\n    add.i\n    ret\n";
    case kConcat:
      // t = "abc" + u (a new string every turn); i++
      return head + "main:\n    line 1\n    locals int int str str\n"
             "    push.s \"defg\"\n    set.s str _u slot=3\n" + cond +
             "    line 3\n    push.s \"abc\"\n    load str _u slot=3\n    add.s\n    set.s str _t slot=2\n"
             "    line 4\n    load int _i post++ slot=0\n    pop\n" + tail;
    case kArray:
      // a[i & 63] += i; i++ over a 64-element int array
      return head + "main:\n    line 1\n    locals int int iarr\n"
             "    push.i 64\n    builtin new_int_array 1\n    set.ia iarr _a slot=2\n" + cond +
             "    line 3\n    load int _i slot=0\n    load int _i slot=0\n    push.i 63\n    and.i\n"
             "    eaddset.i int _a slot=2\n"
             "    line 4\n    load int _i post++ slot=0\n    pop\n" + tail;
  }
  return "";
}

const char* LuaLoop(Loop loop) {
  switch (loop) {
    case kPlain:
      return "local n = ...; local i, s = 0, 0; while i < n do s = s + i; i = i + 1 end; return s";
    case kCompound:
      // Lua has no compound assignment: the same work as the plain loop.
      return "local n = ...; local i, s = 0, 0; while i < n do s = s + i; i = i + 1 end; return s";
    case kPreIncrement:
      return "local n = ...; local i, s = 0, 0; while true do i = i + 1; if i > n then break end; s = s + i end; return s";
    case kCall:
      return "local n = ...; local function f(x) return x + 1 end; local i, s = 0, 0; "
             "while i < n do s = s + f(i); i = i + 1 end; return s";
    case kConcat:
      return "local n = ...; local i, t, u = 0, '', 'defg'; while i < n do t = 'abc' .. u; i = i + 1 end; return #t";
    case kArray:
      return "local n = ...; local a = {}; for k = 0, 63 do a[k] = 0 end; local i = 0; "
             "while i < n do local k = i & 63; a[k] = a[k] + i; i = i + 1 end; return a[1]";
  }
  return "";
}

// Lua's loop, compiled once and run in the same iterations as the script's.
struct TLuaLoop {
  lua_State* L = nullptr;
  int ref = LUA_NOREF;
  explicit TLuaLoop(Loop loop) {
    L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, LuaLoop(loop)) == LUA_OK) ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  ~TLuaLoop() { lua_close(L); }
  void Run(int n) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushinteger(L, n);
    lua_call(L, 1, 1);
    lua_pop(L, 1);
  }
};

void BM_LuaLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(1));
  TLuaLoop lua(static_cast<Loop>(state.range(0)));
  if (lua.ref == LUA_NOREF) {
    state.SkipWithError("the Lua loop does not compile");
    return;
  }
  for (auto _ : state) lua.Run(n);
  state.counters["ns_per_turn"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs the script loop and reports its time per turn beside Lua's.
void RunScript(benchmark::State& state, bool main_thread, bool globals) {
  const Loop loop = static_cast<Loop>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  std::string error;
  std::string listing = ScriptLoop(loop, n);
  if (globals) {
    // Save-global variables: lookups through the slot hints.
    for (auto [from, to] : {std::pair<std::string, std::string>{"_i slot=0", "@i"}, {"_s slot=1", "@s"}}) {
      for (size_t at; (at = listing.find(from)) != std::string::npos;) listing.replace(at, from.size(), to);
    }
    // Globals outlive the run: each run starts them at 0.
    const std::string locals = "    locals int int\n";
    listing.replace(listing.find(locals), locals.size(), "    push.i 0\n    set.i int @i\n    push.i 0\n    set.i int @s\n");
  }
  if (!AssembleObject(listing, &g_object, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  SetObjectSource(TObjectSource{Query, Read, nullptr});
  SetScriptErrorEcho(true);
  ResetSaveGlobals();
  TThread* t = NewScriptThread(main_thread ? 0 : 7);
  SetCurrentThread(t);
  TLuaLoop lua(loop);
  if (lua.ref == LUA_NOREF) {
    state.SkipWithError("the Lua loop does not compile");
    return;
  }
  // Each iteration runs the script's loop and then Lua's, so both see the
  // same machine; the benchmark's own time is the sum.
  double ours_ns = 0, lua_ns = 0;
  for (auto _ : state) {
    double start = NowNs();
    StartScriptFile("LOOP");
    RunInterpreter();
    double mid = NowNs();
    lua.Run(n);
    ours_ns += mid - start;
    lua_ns += NowNs() - mid;
    if (t->state != kThreadStopRequested || !ScriptErrorLog().empty()) {
      state.SkipWithError("the loop did not run to its end");
      break;
    }
  }
  FreeAllThreads();
  FreeAllObjects();
  FreeGlobalTables();
  if (state.iterations() == 0) return;
  const double turns = static_cast<double>(state.iterations()) * n;
  const double ours = ours_ns / turns;
  const double lua_per_turn = lua_ns / turns;
  state.counters["ns_per_turn"] = ours;
  state.counters["lua_ns_per_turn"] = lua_per_turn;
  state.counters["x_lua"] = lua_per_turn > 0 ? ours / lua_per_turn : 0;
}

void BM_Script(benchmark::State& state) { RunScript(state, true, false); }
// A side thread's line instructions keep no read marks.
void BM_ScriptSideThread(benchmark::State& state) { RunScript(state, false, false); }
void BM_ScriptGlobals(benchmark::State& state) { RunScript(state, true, true); }

}  // namespace

BENCHMARK(BM_Script)->ArgNames({"loop", "n"})->ArgsProduct({{kPlain, kCompound, kPreIncrement, kCall, kConcat, kArray}, {1000000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLoop)->ArgNames({"loop", "n"})->ArgsProduct({{kPlain, kCompound, kPreIncrement, kCall, kConcat, kArray}, {1000000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSideThread)->ArgNames({"loop", "n"})->ArgsProduct({{kPlain, kCompound}, {1000000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptGlobals)->ArgNames({"loop", "n"})->Args({kPlain, 1000000})->Unit(benchmark::kMillisecond);
