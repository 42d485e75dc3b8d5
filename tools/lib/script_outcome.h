// What a script run leaves, as text: for comparing two forms of the
// interpreter (the pre-decoded and the plain path) on one object, in the tests
// and in the fuzzer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Loads `object` as the only script object (the loader's source is replaced),
// starts its entry on a fresh thread `thread_id` (0: the main thread, with
// read marks) and runs at most `turns` interpreter turns of `budget` steps
// each, through the pre-decoded path or the plain one. Answers the thread's
// stack, state, line and position, the thread, save-global and persistent
// variables, the script errors, the line-read flag, the read marks and the
// budget left, one item a line. Every thread, object, table and read mark is
// freed before and after.
std::string RunScriptOutcome(const std::vector<uint8_t>& object, bool predecoded, int thread_id, int64_t budget,
                             int turns);
// Whether the pre-decoded table of every loaded block is that of its bytes
// now (as a fresh translation makes it); checked before the run's clean-up.
bool PredecodedTablesCurrent();
