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
