/*
 * Keeps a stack of hooks that ProcessExit empties before it flushes stdio and leaves through
 * _exit, so atexit handlers do not run either.
 */
#include "platform/exit.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {
std::vector<TExitHook>& Hooks() {
  static std::vector<TExitHook> hooks;
  return hooks;
}
bool g_exiting = false;
TExitTrap g_trap = nullptr;
}  // namespace

void AddExitHook(TExitHook hook) { Hooks().push_back(hook); }
int ExitHookCount() { return static_cast<int>(Hooks().size()); }
void SetProcessExitTrap(TExitTrap trap) { g_trap = trap; }

void ProcessExit(int code) {
  if (g_trap) g_trap(code);
  if (!g_exiting) {
    g_exiting = true;
    auto& hooks = Hooks();
    while (!hooks.empty()) {
      TExitHook h = hooks.back();
      // Popped before the call, so a hook it adds is next.
      hooks.pop_back();
      h();
    }
  }
  fflush(nullptr);
  _exit(code & 0xFF);
}
