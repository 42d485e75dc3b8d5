/*
 * Defines the mahjong game's script variables and calls built-ins on a script thread of its own,
 * so tests can run without a script. Names are hashed to reach the variable tables, and DefineAll
 * has to run before the accessors find anything. The thread is made on the first built-in call and
 * reused until FreeScriptTable.
 */
#include "script_table.h"

#include <gtest/gtest.h>

#include <unordered_map>

#include "files/crc.h"
#include "mahjong/state.h"
#include "vm/dispatch.h"
#include "vm/thread.h"

namespace {
TThread* g_thread = nullptr;
}  // namespace

TValue* Var(const char* name) { return FindGlobalVariable(Crc32String(name)); }

TValue* DefineInt(const char* name, int32_t value) {
  TValue key{};
  key.hash = Crc32String(name);
  key.scope = name[0] == '#' ? kScopePersistent : kScopeSaveGlobal;
  TValue* v = FindOrAddVariable(&key, nullptr);
  // The variable may exist already with a string or an array, so its old payload is released
  // before the new one is set.
  ReleaseValue(v);
  v->type = kTypeInt;
  v->i = value;
  return v;
}

TValue* DefineArray(const char* name, int dim2, int dim3, int32_t fill, int type) {
  TValue key{};
  key.hash = Crc32String(name);
  key.scope = name[0] == '#' ? kScopePersistent : kScopeSaveGlobal;
  TValue* v = FindOrAddVariable(&key, nullptr);
  ReleaseValue(v);
  v->type = static_cast<int16_t>(type);
  v->a = NewArray(type, 1, dim2, dim3);
  if (type == kTypeIntArray)
    for (int i = 0; i < dim2 * dim3; ++i) ArrayInts(v->a)[i] = fill;
  return v;
}

void DefineAll() {
  ResetSaveGlobals();
  CreatePersistentTable(1024);
  for (const TMajVarRow& row : kMajVarTable) {
    if (!row.is_array) {
      // These capacities are three rows, one per computer: 42 is 3 * 14 and 120 is 3 * 40.
      DefineInt(row.name, 0);
    } else if (row.capacity == 42 || row.capacity == 120) {
      DefineArray(row.name, 3, row.capacity / 3, 0);
    } else {
      DefineArray(row.name, 1, row.capacity, 0);
    }
  }
}

int32_t& VarInt(const char* name) {
  TValue* v = Var(name);
  // Static, so the reference handed back after a failure still points at something.
  static int32_t none = 0;
  if (v == nullptr || v->type != kTypeInt) {
    ADD_FAILURE() << "no int variable " << name;
    return none;
  }
  return v->i;
}

int32_t* VarInts(const char* name) {
  TValue* v = Var(name);
  static int32_t none[120] = {};
  if (v == nullptr || v->type != kTypeIntArray) {
    ADD_FAILURE() << "no array variable " << name;
    return none;
  }
  return ArrayInts(v->a);
}

int CallBuiltinByName(const char* name, const std::vector<int>& args) {
  // Found once per name text: the drivers call the same few built-ins many
  // thousand times.
  static std::unordered_map<const char*, const TBuiltinDef*> found;
  // The map compares pointers, not text, so callers pass literals that stay at their address.
  auto it = found.find(name);
  const TBuiltinDef* def = it != found.end() ? it->second : (found[name] = FindBuiltinByName(name));
  if (def == nullptr) {
    ADD_FAILURE() << "no built-in " << name;
    return 0;
  }
  if (g_thread == nullptr) g_thread = NewScriptThread(0);
  SetCurrentThread(g_thread);
  const int32_t base = g_cur_frame->count;
  // Pushed last to first, which leaves the first argument on top of the stack.
  for (size_t i = args.size(); i-- > 0;) PushInt(args[i]);
  TArgs a{static_cast<int>(args.size()), 0, base, def->key};
  int32_t result = def->fn(a);
  // Other kinds leave their result on the stack: it counts only if something lies above the
  // arguments and is an int.
  if (def->kind != TBuiltinKind::Int) {
    const TValue* top = g_cur_frame->count > base + static_cast<int32_t>(args.size())
                            ? &g_cur_thread->stack[g_cur_frame->count - 1]
                            : nullptr;
    result = top != nullptr && top->type == kTypeInt ? top->i : 0;
  }
  PopArguments(base, g_cur_frame->count, 1);
  return result;
}

void FreeScriptTable() {
  if (g_thread != nullptr) {
    FreeThread(g_thread);
    g_thread = nullptr;
  }
  FreeGlobalTables();
}
