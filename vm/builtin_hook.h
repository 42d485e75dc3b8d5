// Built-ins registered by key alone, for tests and tools that need a
// built-in without a family table: each becomes an extra row of the
// dispatcher (vm/dispatch.h), of the wait kind.
#pragma once
#include <cstdint>

// A registered built-in reads its arguments from the stack (the first is the
// top), pushes exactly one result and answers 0; or answers nonzero without
// pushing to wait (the instruction runs again on the thread's next turn, its
// arguments still stacked).
using TVmBuiltin = int (*)(int argc);
void VmRegisterBuiltin(uint32_t key, TVmBuiltin handler);
// Removes every registered built-in and every extra row of the dispatcher.
void VmClearBuiltins();
