// The pre-decoded interpreter against the plain one on any code: a fuzzed
// object runs through both paths from the same start (a few turns, bounded
// in steps) and must leave the same stack, variables, errors, line and read
// marks; the pre-decoded tables must stay those of the bytes as they are
// after the run's rewrites. The first byte is the options: bit 0 runs a side
// thread instead of the main one. The rest is the object file.
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "tools/lib/script_outcome.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  const std::vector<uint8_t> object(data + 1, data + size);
  const int thread_id = (data[0] & 1) != 0 ? 5 : 0;
  const std::string plain = RunScriptOutcome(object, false, thread_id, 2000, 3);
  const std::string fast = RunScriptOutcome(object, true, thread_id, 2000, 3);
  FuzzCheck(plain == fast);
  return 0;
}
