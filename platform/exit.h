// Exit hooks: our own stack, run in reverse order of registration by
// ProcessExit, which then ends the process at once (no static destructors).
#pragma once

using TExitHook = void (*)();

void AddExitHook(TExitHook hook);
// Runs the hooks (each once, newest first), flushes the C streams and ends the
// process with `code` (-1 becomes 255). A hook that calls ProcessExit again
// ends the process with its code, skipping the hooks not yet run.
[[noreturn]] void ProcessExit(int code);
int ExitHookCount();
// For the fuzzers, which run many inputs in one process: called by
// ProcessExit in place of ending the process (no hook runs). It must not
// return; it throws back to the fuzzer's own entry. Null: none (the default).
using TExitTrap = void (*)(int code);
void SetProcessExitTrap(TExitTrap trap);
