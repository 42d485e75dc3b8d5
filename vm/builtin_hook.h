// The default built-in dispatcher: a small registry by key, enough for tests
// and tools until the engine's built-in tables take over through
// SetBuiltinHook (vm/interpreter.h).
#pragma once
#include <cstdint>

// A registered built-in reads its arguments from the stack (the first is the
// top), pushes exactly one result and answers 0; or answers nonzero without
// pushing to wait (the instruction runs again on the thread's next turn, its
// arguments still stacked).
using TVmBuiltin = int (*)(int argc);
void VmRegisterBuiltin(uint32_t key, TVmBuiltin handler);
void VmClearBuiltins();

// The default hook: reads key and count, runs the registered built-in (an
// unknown key is reported and answers 0) and removes the arguments, keeping
// the result unless `discard`.
void VmDefaultBuiltinHook(int discard);

// The clean-up after a built-in: entries from `base` up to the stack count
// are released, the top one (the result) kept at `base` unless `discard`.
void VmDropArguments(int32_t base, int32_t count, int discard);
