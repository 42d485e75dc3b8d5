#include "vm/builtin_hook.h"

#include <cstring>
#include <unordered_map>

#include "vm/interpreter.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

std::unordered_map<uint32_t, TVmBuiltin>& Registry() {
  static std::unordered_map<uint32_t, TVmBuiltin> registry;
  return registry;
}

}  // namespace

void VmRegisterBuiltin(uint32_t key, TVmBuiltin handler) { Registry()[key] = handler; }
void VmClearBuiltins() { Registry().clear(); }

void VmDropArguments(int32_t base, int32_t count, int discard) {
  if (base < 1) base = 1;  // entry 0 stays
  TValue* stack = g_cur_thread->stack;
  if (discard || count <= base) {
    for (int32_t i = count - 1; i >= base; --i) ReleaseValue(&stack[i]);
    g_cur_frame->count = count < base ? count : base;
    if (!discard && count <= base) PushInt(0);  // a handler that pushed nothing
    return;
  }
  for (int32_t i = count - 2; i >= base; --i) ReleaseValue(&stack[i]);
  stack[base] = stack[count - 1];
  g_cur_frame->count = base + 1;
}

void VmDefaultBuiltinHook(int discard) {
  uint8_t* ip = g_cur_frame->ip;
  uint32_t key;
  int16_t argc;
  memcpy(&key, ip, 4);
  memcpy(&argc, ip + 4, 2);
  g_cur_frame->ip = ip + 6;
  int32_t base = g_cur_frame->count - argc;
  auto it = Registry().find(key);
  if (it == Registry().end()) {
    ScriptError("組み込み関数[%08X]は定義されていません", key);
    PushInt(0);
  } else if (it->second(argc) != 0) {
    // Wait: run the same instruction again next turn, arguments kept.
    SetRunState(1);
    g_cur_frame->ip = ip - 2;
    return;
  }
  VmDropArguments(base, g_cur_frame->count, discard);
}
