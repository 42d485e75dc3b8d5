// The pre-decoded interpreter against the plain one on any code: a fuzzed
// object runs through both paths from the same start (a few turns, bounded
// in steps) and must leave the same stack, variables, errors, line and read
// marks; the pre-decoded tables must stay those of the bytes as they are
// after the run's rewrites. Built-ins are left out. The first byte is the options: bit 0 runs a side
// thread instead of the main one. The rest is the object file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/msgbox.h"
#include "fuzz/fuzz_common.h"
#include "platform/exit.h"
#include "tools/lib/script_outcome.h"
#include "vm/interpreter.h"
#include "vm/run_control.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

// Built-ins answer 0 without running: their own state (page handles, files)
// lives outside the script engine and would differ between the two runs.
void NeutralBuiltin(int discard) {
  int16_t n;
  memcpy(&n, g_cur_frame->ip + 4, 2);
  g_cur_frame->ip += 6;
  if (n < 0 || !FrameHolds(n)) return;
  for (int i = 0; i < n; ++i) PopValue();
  if (!discard) PushInt(0);
}

// A loop over undefined codes reports an error per code and spends a step
// of the budget only per turn of the loop, so a run could report millions
// and spend its time writing the debug log: after this many errors both
// runs go on silently (release mode), as a shipped game would. Both switch
// at the same error, so their logs still compare.
constexpr int kLoudErrors = 256;
int g_errors = 0;
void CountError() {
  if (++g_errors >= kLoudErrors) SetReleaseMode(2);
}

// Code that ends the program (frames nested too deep) ends the run instead.
struct TExited {};
[[noreturn]] void ExitTrap(int) { throw TExited{}; }

std::string Outcome(const std::vector<uint8_t>& object, bool predecoded, int thread_id) {
  g_errors = 0;
  SetReleaseMode(0);
  std::string out;
  try {
    out = RunScriptOutcome(object, predecoded, thread_id, 2000, 3);
  } catch (const TExited&) {
    // A run of nothing frees what the ended one left.
    RunScriptOutcome({}, true, 0, 1, 0);
    out = "the program ended";
  }
  SetReleaseMode(0);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  // The runs' script errors go to the debug log: kept private and emptied
  // for every input.
  FuzzSavesToPrivateFolder();
  SetProcessExitTrap(&ExitTrap);
  SetBuiltinHook(&NeutralBuiltin);
  SetPopupHook(&CountError);
  const std::vector<uint8_t> object(data + 1, data + size);
  const int thread_id = (data[0] & 1) != 0 ? 5 : 0;
  const std::string plain = Outcome(object, false, thread_id);
  const std::string fast = Outcome(object, true, thread_id);
  if (plain != fast) fprintf(stderr, "plain path:\n%s\npre-decoded path:\n%s\n", plain.c_str(), fast.c_str());
  FuzzEmptyPrivateFolder();
  FuzzCheck(plain == fast);
  return 0;
}
