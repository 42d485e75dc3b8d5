/*
 * Keeps a key-to-handler map and gives each registration a dispatcher row sharing one trampoline,
 * which finds the handler again by the called key.
 */
#include "vm/builtin_hook.h"

#include <unordered_map>

#include "vm/dispatch.h"

namespace {

std::unordered_map<uint32_t, TVmBuiltin>& Registry() {
  static std::unordered_map<uint32_t, TVmBuiltin> registry;
  return registry;
}

int Trampoline(TArgs& a) {
  auto it = Registry().find(a.key);
  return it == Registry().end() ? 0 : it->second(a.argc);
}

}  // namespace

void VmRegisterBuiltin(uint32_t key, TVmBuiltin handler) {
  // A repeated key replaces its handler.
  Registry()[key] = handler;
  AddExtraBuiltin({"", key, TBuiltinKind::Wait, Trampoline});
}

void VmClearBuiltins() {
  Registry().clear();
  ClearExtraBuiltins();
}
