#include "vm/dispatch.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "platform/exit.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/readmark.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"

TDispatchHooks g_dispatch_hooks;

// --- argument readers --------------------------------------------------------

const TValue* TArgs::Value(int k) const {
  if (k < 1 || k > argc || g_cur_thread == nullptr) return nullptr;
  return &g_cur_thread->stack[base + argc - k];
}

int TArgs::Type(int k) const {
  const TValue* v = Value(k);
  return v ? v->type : static_cast<int>(kTypeInt);
}

int32_t TArgs::Int(int k) const {
  const TValue* v = Value(k);
  if (v == nullptr || IsRefType(v->type)) return 0;
  return v->i;
}

float TArgs::Float(int k) const {
  const TValue* v = Value(k);
  if (v == nullptr || IsRefType(v->type)) return 0.0f;
  return v->f;
}

const char* TArgs::Str(int k) const { return StringText(StrBlock(k)); }

TString* TArgs::StrBlock(int k) const {
  const TValue* v = Value(k);
  return (v != nullptr && v->type == kTypeString) ? v->s : nullptr;
}

TArray* TArgs::Array(int k) const {
  const TValue* v = Value(k);
  return (v != nullptr && v->type >= kTypeIntArray && v->type <= kTypeStringArray) ? v->a : nullptr;
}

// --- the calling kinds ---------------------------------------------------------

namespace {

// Built-ins that wait and run again: the sprite, sound, voice, movie and
// thread waits.
constexpr uint32_t kWaitKeys[] = {
    0x008ACBC0, 0x1204D7E8, 0x4662E95D, 0x4EF903F3, 0xAE497F1A, 0xCF35F0E3, 0xF2F9DAA8,
    0xFF75CD29, 0x103EDAC0, 0x40258A56, 0xD7771B72, 0x1D93FD7E, 0x379FDB39, 0x5785A054,
    0x57AD7635, 0x804FF66D, 0xD8279A9B, 0x0BEF00DB, 0x8EB881EF, 0xD1F672C7, 0xF63CB36C,
};
// Built-ins that remove their own arguments: calls and jumps, events, the
// save point, click regions, message and backlog output.
constexpr uint32_t kSelfKeys[] = {
    0x10DB0A43, 0x9627DDC3, 0xCD00D280, 0xEDEFB0B0, 0x29F1AC40, 0x76EE6C90, 0xF8004993, 0x3A3BFB29,
    0xAD0F8767, 0x307F28BC, 0x59180BBB, 0x979D1F16, 0xA2743878, 0xB5A1E3C9, 0x1E24E1B6, 0x718EF651,
};
constexpr uint32_t kExitKey = 0x8D8FB32E;

}  // namespace

TBuiltinKind RequiredBuiltinKind(uint32_t key) {
  if (key == kExitKey) return TBuiltinKind::Exit;
  for (uint32_t k : kWaitKeys) {
    if (k == key) return TBuiltinKind::Wait;
  }
  for (uint32_t k : kSelfKeys) {
    if (k == key) return TBuiltinKind::Self;
  }
  return TBuiltinKind::Standard;
}

const uint32_t* WaitBuiltinKeys(size_t* count) {
  *count = sizeof kWaitKeys / sizeof kWaitKeys[0];
  return kWaitKeys;
}

const uint32_t* SelfBuiltinKeys(size_t* count) {
  *count = sizeof kSelfKeys / sizeof kSelfKeys[0];
  return kSelfKeys;
}

// --- the registry -------------------------------------------------------------

namespace {

std::vector<TBuiltinDef> g_extra;
std::vector<const TBuiltinDef*> g_by_key;
bool g_index_built = false;

void BuildIndex() {
  g_by_key.clear();
  size_t n = 0;
  const TBuiltinTable* const* tables = GetBuiltinTables(&n);
  for (size_t t = 0; t < n; ++t) {
    for (size_t i = 0; i < tables[t]->count; ++i) g_by_key.push_back(&tables[t]->rows[i]);
  }
  // Extra rows go after the tables; stable sort keeps them behind rows of the
  // same key, and the lookup takes the last one.
  for (const TBuiltinDef& d : g_extra) g_by_key.push_back(&d);
  std::stable_sort(g_by_key.begin(), g_by_key.end(),
                   [](const TBuiltinDef* a, const TBuiltinDef* b) { return a->key < b->key; });
  g_index_built = true;
}

}  // namespace

const TBuiltinDef* FindBuiltin(uint32_t key) {
  if (!g_index_built) BuildIndex();
  auto it = std::upper_bound(g_by_key.begin(), g_by_key.end(), key,
                             [](uint32_t k, const TBuiltinDef* d) { return k < d->key; });
  if (it == g_by_key.begin() || (*(it - 1))->key != key) return nullptr;
  return *(it - 1);
}

const TBuiltinDef* FindBuiltinByName(const char* name) {
  if (!g_index_built) BuildIndex();
  for (const TBuiltinDef* d : g_by_key) {
    if (d->name[0] != '\0' && strcmp(d->name, name) == 0) return d;
  }
  return nullptr;
}

void AddExtraBuiltin(const TBuiltinDef& def) {
  g_extra.push_back(def);  // the index points into g_extra: rebuilt before its next use
  g_index_built = false;
}

void ClearExtraBuiltins() {
  g_extra.clear();
  g_index_built = false;
}

void InstallBuiltinDispatcher() { SetBuiltinHook(CallBuiltin); }

// --- the protocol -----------------------------------------------------------------

void PopArguments(int32_t base, int32_t count, int discard) {
  TValue* stack = g_cur_thread->stack;
  // Below the frame's base lie values its callers still own.
  if (base < FrameBase()) {
    ScriptError("スタックに値がありません");
    EndThreadAfterFault();
    base = FrameBase();
  }
  // Entries above the count were released already: never taken back in.
  if (count < base) base = count;
  if (!discard && count > base) {
    for (int32_t i = count - 2; i >= base; --i) ReleaseValue(&stack[i]);
    stack[base] = stack[count - 1];
    g_cur_frame->count = base + 1;
  } else {
    for (int32_t i = count - 1; i >= base; --i) ReleaseValue(&stack[i]);
    g_cur_frame->count = base;
    if (!discard) {
      // Keep asked for a result that is not there: keep the stack balanced.
      PushInt(0);
    }
  }
}

namespace {

// A handler that had to push its result and did not: push int 0, so the
// clean-up stays exact.
void EnsureResult(int32_t expected_count) {
  if (g_cur_frame->count < expected_count) {
    assert(!"built-in pushed no result");
    PushInt(0);
  }
}

}  // namespace

void CallBuiltin(int discard) {
  TFrame* f = g_cur_frame;
  if (CodeBytesLeft() < 6) {
    ScriptError("組み込み関数の呼び出しが壊れています");
    SetRunState(kRunLeaveThread);
    f->ip = nullptr;
    return;
  }
  uint32_t key;
  int16_t n;
  memcpy(&key, f->ip, 4);
  memcpy(&n, f->ip + 4, 2);
  f->ip += 6;
  int32_t count = f->count;
  // The arguments must lie in the calling frame: a count reaching below it
  // would have the clean-up free values the frame's callers still own.
  if (n < 0 || n > count - FrameBase()) {
    ScriptError("組み込み関数[%08X]の引数(%d個)がスタックにありません", key, n);
    EndThreadAfterFault();
    return;
  }
  TArgs args{n, discard, count - n, key};
  const TBuiltinDef* def = FindBuiltin(key);
  if (def == nullptr) {
    ScriptError("組み込み関数[%08X]は定義されていません", key);
    PushInt(0);
    PopArguments(args.base, g_cur_frame->count, discard);
    return;
  }
  switch (def->kind) {
    case TBuiltinKind::Standard:
      def->fn(args);
      EnsureResult(args.base + n + 1);
      PopArguments(args.base, g_cur_frame->count, discard);
      break;
    case TBuiltinKind::Int: {
      int32_t r = def->fn(args);
      PushInt(r);
      PopArguments(args.base, g_cur_frame->count, discard);
      break;
    }
    case TBuiltinKind::Wait:
      if (def->fn(args) != 0) {
        SetRunState(kRunThreadWaits);
        // The frame may have changed under the handler (a call pushed on
        // this thread); the waiting call is in the frame that made it.
        f->ip -= 8;
        return;
      }
      EnsureResult(args.base + n + 1);
      PopArguments(args.base, g_cur_frame->count, discard);
      break;
    case TBuiltinKind::Self:
      def->fn(args);
      break;
    case TBuiltinKind::Exit:
      if (g_dispatch_hooks.before_exit) g_dispatch_hooks.before_exit();
      ProcessExit(0);
  }
}

// --- the dispatcher's own built-ins -----------------------------------------------
//
// Their keys are fixed by the compiler. The input family names the ones that
// read or move input; the run-flag ones carry names of ours.

namespace {

void RefreshMenu() {
  if (g_dispatch_hooks.update_menu_state) g_dispatch_hooks.update_menu_state();
}

int BiIsSkipping(TArgs&) { return IsSkipping(); }
int BiIsLineRead(TArgs&) { return IsLineRead(); }
int BiIsSkipEverything(TArgs&) { return IsSkipEverything(); }
int BiSetAutoCountsAsSkip(TArgs& a) {
  g_run.auto_counts_as_skip = a.Int(1);
  return 0;
}
int BiSuppressSkip(TArgs&) { return g_run.skip_suppress++ == 0 ? 1 : 0; }
int BiClearSkipSuppress(TArgs&) {
  g_run.skip_suppress = 0;
  return 0;
}
int BiIsAutoMode(TArgs&) { return IsAutoMode(); }
int BiIsMouseInWindow(TArgs&) {
  return g_dispatch_hooks.is_mouse_in_window ? g_dispatch_hooks.is_mouse_in_window() : 0;
}
int BiLockInput(TArgs&) {
  int was = g_dispatch_hooks.lock_script_input ? g_dispatch_hooks.lock_script_input() : 0;
  RefreshMenu();
  return was ? 0 : -1;
}
int BiUnlockInput(TArgs&) {
  if (g_dispatch_hooks.unlock_script_input) g_dispatch_hooks.unlock_script_input();
  RefreshMenu();
  return 0;
}
int BiEnableNextChoice(TArgs&) {
  g_run.next_choice = 1;
  RefreshMenu();
  return 0;
}
int BiTakeNextChoice(TArgs&) {
  int r = g_run.next_choice;
  g_run.next_choice = 0;
  RefreshMenu();
  return r;
}
int BiEnablePrevChoice(TArgs&) {
  g_run.prev_choice = 1;
  RefreshMenu();
  return 0;
}
int BiTakePrevChoice(TArgs&) {
  int r = g_run.prev_choice;
  g_run.prev_choice = 0;
  RefreshMenu();
  return r;
}
int BiThreadExists(TArgs& a) {
  TThread* t = FindThread(a.Int(1));
  PushInt(t != nullptr && IsThreadListed(t) != nullptr ? 1 : 0);
  return 0;
}
int BiSetRestart(TArgs& a) {
  uint32_t key = static_cast<uint32_t>(a.Int(1));
  uint8_t* address = FindFunction(key);
  if (g_cur_thread != nullptr) g_cur_thread->restart = address;
  PushInt(0);
  return 0;
}
int BiMoveMouse(TArgs& a) {
  if (g_dispatch_hooks.move_mouse) g_dispatch_hooks.move_mouse(a.Int(1), a.Int(2));
  PushInt(0);
  return 0;
}
int BiSetVirtualMouse(TArgs& a) {
  if (g_dispatch_hooks.set_virtual_mouse) g_dispatch_hooks.set_virtual_mouse(a.Int(1), a.Int(2));
  PushInt(0);
  return 0;
}
int BiExit(TArgs&) { return 0; }

const TBuiltinDef kDispatcherRows[] = {
    {"is_skipping", 0xA62AA5EB, TBuiltinKind::Int, BiIsSkipping},
    {"is_line_read", 0xF6416E87, TBuiltinKind::Int, BiIsLineRead},
    {"is_skip_everything", 0x38721A26, TBuiltinKind::Int, BiIsSkipEverything},
    {"set_auto_counts_as_skip", 0x0EBC053B, TBuiltinKind::Int, BiSetAutoCountsAsSkip},
    {"skip_suppress", 0x81CE0485, TBuiltinKind::Int, BiSuppressSkip},
    {"skip_suppress_clear", 0x8C7F4C1E, TBuiltinKind::Int, BiClearSkipSuppress},
    {"get_auto_mode", 0xC21F8B49, TBuiltinKind::Int, BiIsAutoMode},
    {"mouse_in_window", 0x3670B283, TBuiltinKind::Int, BiIsMouseInWindow},
    {"input_lock", 0x60085FA4, TBuiltinKind::Int, BiLockInput},
    {"input_unlock", 0x44BC7555, TBuiltinKind::Int, BiUnlockInput},
    {"menu_next_choice_on", 0x8FE5D6E7, TBuiltinKind::Int, BiEnableNextChoice},
    {"menu_next_choice_off", 0x45ACD4A7, TBuiltinKind::Int, BiTakeNextChoice},
    {"menu_prev_choice_on", 0xC68C011A, TBuiltinKind::Int, BiEnablePrevChoice},
    {"menu_prev_choice_off", 0x86E933D1, TBuiltinKind::Int, BiTakePrevChoice},
    {"thread_exists", 0x9FB53FBE, TBuiltinKind::Standard, BiThreadExists},
    {"thread_set_restart", 0x461EA516, TBuiltinKind::Standard, BiSetRestart},
    {"mouse_set_pos", 0xD4590BD3, TBuiltinKind::Standard, BiMoveMouse},
    {"mouse_set_virtual_pos", 0xB84C9953, TBuiltinKind::Standard, BiSetVirtualMouse},
    {"exit", 0x8D8FB32E, TBuiltinKind::Exit, BiExit},
};

}  // namespace

extern const TBuiltinTable kDispatcherBuiltins = {"dispatcher", kDispatcherRows,
                                                  sizeof kDispatcherRows / sizeof kDispatcherRows[0]};
