// The pre-decoded interpreter against the plain one on any code: a fuzzed
// object runs through both paths from the same start (a few turns, bounded
// in steps) and must leave the same stack, variables, errors, line and read
// marks; the pre-decoded tables must stay those of the bytes as they are
// after the run's rewrites. The first byte is the options: bit 0 runs a side
// thread instead of the main one. The rest is the object file.
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "platform/exit.h"
#include "tools/lib/script_outcome.h"

namespace {

// Code that ends the program (frames nested too deep) ends the run instead.
struct TExited {};
[[noreturn]] void ExitTrap(int) { throw TExited{}; }

std::string Outcome(const std::vector<uint8_t>& object, bool predecoded, int thread_id) {
  try {
    return RunScriptOutcome(object, predecoded, thread_id, 2000, 3);
  } catch (const TExited&) {
    // A run of nothing frees what the ended one left.
    RunScriptOutcome({}, true, 0, 1, 0);
    return "the program ended";
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  SetProcessExitTrap(&ExitTrap);
  const std::vector<uint8_t> object(data + 1, data + size);
  const int thread_id = (data[0] & 1) != 0 ? 5 : 0;
  FuzzCheck(Outcome(object, false, thread_id) == Outcome(object, true, thread_id));
  return 0;
}
