/*
 * Implements script values: reference-counted strings and arrays, the value stack of the current
 * thread, and the variable tables. A value pointing to a block holds one of its counts, so pushing
 * or storing a value hands that count over and the giver must not release it. The stack functions
 * work through g_cur_thread and g_cur_frame, which must be set, and the innermost frame's count is
 * the stack pointer. Global and thread variables are found by hash in tables, while locals are
 * stack slots counted from the frame's base. Script faults are reported and answered with a
 * substitute or null, but running out of memory ends the program.
 */
#include "vm/value.h"

#include <cstdlib>
#include <cstring>

#include "files/msgbox.h"
#include "platform/exit.h"
#include "vm/interpreter.h"
#include "vm/script_error.h"
#include "vm/thread.h"

TThread* g_cur_thread = nullptr;
TFrame* g_cur_frame = nullptr;
TVarTable g_persistent_vars;
TVarTable g_save_global_vars;

namespace {

// Stands in for a local slot that lies outside the frame's values.
TValue g_local_dummy;

// Out of memory has already been shown by MemAlloc; nothing can go on.
[[noreturn]] void OutOfMemory() { ProcessExit(-1); }

void* Allocate(size_t n) {
  void* p = MemAlloc(n);
  if (p == nullptr) OutOfMemory();
  return p;
}

void GrowTable(TVarTable* t, int32_t capacity) {
  void* p = MemRealloc(t->v, static_cast<size_t>(capacity) * sizeof(TValue));
  if (p == nullptr) OutOfMemory();
  t->v = static_cast<TValue*>(p);
  t->capacity = capacity;
}

void EnsureTable(TVarTable* t) {
  if (t->v == nullptr) {
    t->count = 0;
    GrowTable(t, 1024);
  }
}

// Keeps the memory block and its capacity for reuse; only the values go.
void ReleaseTable(TVarTable* t) {
  for (int32_t i = 0; i < t->count; ++i) ReleaseValue(&t->v[i]);
  t->count = 0;
}

TValue* SearchTable(TVarTable* t, uint32_t hash, int16_t* hint) {
  if (t->v == nullptr) return nullptr;
  if (hint != nullptr) {
    int32_t h = *hint;
    // The hint is checked against the count and the hash, so a stale one costs a walk through the
    // table but does not give a wrong variable. The same check catches an index too large for 16
    // bits.
    if (h >= 0 && h < t->count && t->v[h].hash == hash) return &t->v[h];
  }
  for (int32_t i = 0; i < t->count; ++i) {
    if (t->v[i].hash == hash) {
      if (hint != nullptr) *hint = static_cast<int16_t>(i);
      return &t->v[i];
    }
  }
  return nullptr;
}

// Subscripts wrap round in both directions: with d = 5, 7 gives 2 and -1 gives 4. d must be above
// zero.
inline int32_t Wrap(int32_t s, int32_t d) {
  int32_t r = s % d;
  return r < 0 ? r + d : r;
}

}  // namespace

// --- blocks -----------------------------------------------------------------

TString* NewString(const char* text, int64_t length) {
  // The limit includes the closing zero byte. A refused length becomes an empty string, so the
  // caller still gets a block.
  if (length < 0 || length + 1 > kStringMaxSize) {
    ScriptError("文字列が長すぎます (%lld バイト)", static_cast<long long>(length));
    length = 0;
    text = nullptr;
  }
  auto* s = static_cast<TString*>(Allocate(sizeof(TString) + static_cast<size_t>(length) + 1));
  s->count = 1;
  s->mark = 0;
  // The size counts the closing zero: "abc" has size 4.
  s->size = static_cast<int32_t>(length + 1);
  if (text != nullptr) {
    memcpy(s->text, text, static_cast<size_t>(length));
  } else {
    // Null text gives a zeroed block of the asked length, which ConcatStrings then fills.
    memset(s->text, 0, static_cast<size_t>(length));
  }
  s->text[length] = '\0';
  return s;
}

TString* NewStringZ(const char* text) { return NewString(text, text ? static_cast<int64_t>(strlen(text)) : 0); }

TString* ConcatStrings(const TString* left, const TString* right) {
  int64_t a = StringLength(left), b = StringLength(right);
  // This test must come before NewString, which answers an oversized request with an empty block
  // that the copies below would overrun.
  if (a + b + 1 > kStringMaxSize) {
    ScriptError("文字列が長すぎます (%lld バイト)", static_cast<long long>(a + b));
    return NewString("", 0);
  }
  TString* s = NewString(nullptr, a + b);
  if (a > 0) memcpy(s->text, left->text, static_cast<size_t>(a));
  if (b > 0) memcpy(s->text + a, right->text, static_cast<size_t>(b));
  return s;
}

void ReleaseString(TString* s) {
  if (s != nullptr && --s->count <= 0) free(s);
}

TArray* NewArray(int type, int32_t dim1, int32_t dim2, int32_t dim3) {
  // Each product of two int32 fits in 64 bits; checking the first keeps the
  // second from overflowing.
  const int64_t max = ArrayMaxElements(type);
  int64_t n = int64_t{dim1} * dim2;
  if (dim1 >= 1 && dim2 >= 1 && n <= max) n *= dim3;
  if (dim1 < 1 || dim2 < 1 || dim3 < 1 || n > max) {
    ScriptError("配列のサイズが不正です (%d x %d x %d)", dim1, dim2, dim3);
    return nullptr;
  }
  size_t bytes = static_cast<size_t>(n) * (type == kTypeStringArray ? sizeof(TString*) : 4);
  auto* a = static_cast<TArray*>(Allocate(sizeof(TArray) + bytes));
  a->count = 1;
  a->mark = 0;
  a->type = type;
  a->dim1 = dim1;
  a->dim2 = dim2;
  a->dim3 = dim3;
  // Elements of a string array start as null pointers, not as empty strings; ReleaseString accepts
  // null when the array goes.
  memset(a->data, 0, bytes);
  return a;
}

void ReleaseArray(TArray* a) {
  // Other holders remain while the count is above zero. The last release also gives up the array's
  // count on each string.
  if (a == nullptr || --a->count > 0) return;
  if (a->type == kTypeStringArray) {
    TString** e = ArrayStrings(a);
    int64_t n = ArrayElementCount(a);
    for (int64_t i = 0; i < n; ++i) ReleaseString(e[i]);
  }
  free(a);
}

// Sets the starting value for the type already in v. The old content is overwritten without a
// release, so v must not hold a reference.
void InitValue(TValue* v) {
  switch (v->type) {
    case kTypeInt:
      v->p = nullptr;
      v->i = 0;
      break;
    case kTypeFloat:
      v->p = nullptr;
      v->f = 0.0f;
      break;
    case kTypeString:
      v->s = NewString("", 0);
      break;
    case kTypeIntArray:
    case kTypeFloatArray:
    case kTypeStringArray:
      v->a = NewArray(v->type, 1, 1, 1);
      if (v->type == kTypeStringArray) ArrayStrings(v->a)[0] = NewString("", 0);
      break;
    default:
      v->p = nullptr;
      break;
  }
}

// --- the value stack --------------------------------------------------------

bool StackGrowIfNeeded(TThread* t) {
  // The count comes from the current frame, so t must be the current thread.
  int32_t count = g_cur_frame->count;
  // Growth starts 8 entries early. From 1024, a count of 1016 raises the capacity to 1280 and the
  // block to 1536 entries; the next step, at 1272, reaches 1536 without another reallocation.
  if (count >= t->stack_capacity - 8) {
    int32_t capacity = t->stack_capacity + 256;
    if (capacity > kStackMaxEntries) {
      // A thread that has ended was already reported, so further pushes fail quietly.
      if (t->state != kThreadEnded) {
        ScriptError("スタックオーバーフロー : 値が多すぎます");
        EndThreadAfterFault();
      }
      return false;
    }
    if (capacity > t->stack_reserved) {
      int32_t reserved = t->stack_reserved + t->stack_reserved / 2;
      if (reserved < capacity) reserved = capacity;
      if (reserved > kStackMaxEntries) reserved = kStackMaxEntries;
      void* p = MemRealloc(t->stack, static_cast<size_t>(reserved) * sizeof(TValue));
      if (p == nullptr) OutOfMemory();
      // The block may have moved: pointers into the stack taken before a push must be fetched
      // again.
      t->stack = static_cast<TValue*>(p);
      t->stack_reserved = reserved;
    }
    t->stack_capacity = capacity;
  }
  return true;
}

TValue* StackTop() { return &g_cur_thread->stack[g_cur_frame->count - 1]; }
int32_t StackCount() { return g_cur_frame->count; }
TValue* StackEntry(int32_t index) { return &g_cur_thread->stack[index]; }

void PushValue(const TValue* v) {
  if (g_cur_frame->count >= g_cur_thread->stack_capacity) {
    // The stack may not grow (the thread has ended): the value is dropped.
    TValue dropped = *v;
    ReleaseValue(&dropped);
    return;
  }
  // The value is moved in with its reference. Growing afterwards leaves room for the next push.
  g_cur_thread->stack[g_cur_frame->count++] = *v;
  StackGrowIfNeeded(g_cur_thread);
}

void PushInt(int32_t n) {
  TValue v{};
  v.type = kTypeInt;
  v.scope = kScopeLocal;
  v.i = n;
  PushValue(&v);
}

void PushFloat(float f) {
  TValue v{};
  v.type = kTypeFloat;
  v.scope = kScopeLocal;
  v.f = f;
  PushValue(&v);
}

void PushString(const char* text) {
  TValue v{};
  v.type = kTypeString;
  v.scope = kScopeLocal;
  v.s = NewStringZ(text);
  PushValue(&v);
}

// Never below 1, so the dummy in entry 0 cannot be popped.
int32_t FrameBase() {
  int32_t base = g_cur_frame->locals_base;
  return base < 1 ? 1 : base;
}

bool FrameHolds(int64_t n) {
  // Values below the base belong to the callers. With base 5 and count 7 the frame holds two, so
  // asking for three ends the thread instead of eating into a caller's values.
  if (n >= 0 && g_cur_frame->count - FrameBase() >= n) return true;
  ScriptError("スタックに値がありません");
  EndThreadAfterFault();
  return false;
}

void PopValue() {
  if (!FrameHolds(1)) return;
  --g_cur_frame->count;
  ReleaseValue(&g_cur_thread->stack[g_cur_frame->count]);
}

std::vector<TValue> TakeStackValues(int n) {
  std::vector<TValue> values;
  if (n <= 0 || g_cur_frame == nullptr) return values;
  if (!FrameHolds(n)) return values;
  int32_t count = g_cur_frame->count;
  // The references move into the vector, lowest entry first. The caller must push them again or
  // pass them to ReleaseValues.
  values.assign(g_cur_thread->stack + count - n, g_cur_thread->stack + count);
  g_cur_frame->count = count - n;
  return values;
}

void ReleaseValues(std::vector<TValue>* values) {
  for (TValue& v : *values) ReleaseValue(&v);
  values->clear();
}

void PushCallArguments(std::vector<TValue>* values, bool copy) {
  for (const TValue& v : *values) {
    TValue pushed;
    if (copy) {
      CopyValue(&pushed, &v);
    } else {
      pushed = v;
    }
    PushValue(&pushed);
  }
  // The number of arguments lies just below the new base. Two arguments pushed at count 10 fill
  // entries 10 and 11, the number goes to 12 and the base becomes 13, so slot -1 is the number and
  // slot -2 the last argument.
  PushInt(static_cast<int32_t>(values->size()));
  g_cur_frame->locals_base = g_cur_frame->count;
  // Without copying, the stack now owns the references; clearing the vector keeps a later
  // ReleaseValues from dropping them twice.
  if (!copy) values->clear();
}

// --- variables --------------------------------------------------------------

TVarTable* GetPersistentTable() {
  EnsureTable(&g_persistent_vars);
  return &g_persistent_vars;
}

TVarTable* GetSaveGlobalTable() {
  EnsureTable(&g_save_global_vars);
  return &g_save_global_vars;
}

// Drops the present variables. The block grows to the wanted capacity but is not made smaller.
void CreatePersistentTable(int32_t capacity) {
  ReleaseTable(&g_persistent_vars);
  if (capacity > g_persistent_vars.capacity) GrowTable(&g_persistent_vars, capacity);
}

void ResetSaveGlobals() {
  EnsureTable(&g_save_global_vars);
  ReleaseTable(&g_save_global_vars);
}

void FreeGlobalTables() {
  for (TVarTable* t : {&g_persistent_vars, &g_save_global_vars}) {
    ReleaseTable(t);
    // The table is then set back to empty, so its next use allocates a new block.
    free(t->v);
    *t = TVarTable{};
  }
  ReleaseValue(&g_local_dummy);
  g_local_dummy = TValue{};
}

TValue* AppendVariable(TVarTable* t) {
  EnsureTable(t);
  TValue* v = &t->v[t->count++];
  *v = TValue{};
  if (t->count >= t->capacity - 8) {
    // Growing may move the table, so the new entry is found again by index. Pointers to other
    // variables in this table go stale here too.
    int32_t index = static_cast<int32_t>(v - t->v);
    GrowTable(t, t->capacity + 256);
    v = &t->v[index];
  }
  return v;
}

// One dummy serves all callers: whatever was stored in it is released at the next call.
TValue* LocalSlotDummy() {
  ReleaseValue(&g_local_dummy);
  g_local_dummy = TValue{};
  g_local_dummy.scope = kScopeLocal;
  return &g_local_dummy;
}

TValue* LocalSlot(int32_t slot) {
  // Negative slots are valid down to entry 1; they reach the arguments and their number below the
  // base.
  int32_t index = g_cur_frame->locals_base + slot;
  // Entry 0 is the thread's dummy and everything at or above the count is
  // not in use: a slot there is a compiler or file fault.
  if (index < 1 || index >= g_cur_frame->count) {
    ScriptError("ローカル変数のスロット[%d]がスタックの外にあります", slot);
    return LocalSlotDummy();
  }
  return &g_cur_thread->stack[index];
}

TValue* FindVariable(const TValue* key, int16_t* hint) {
  switch (key->scope) {
    case kScopePersistent:
      return SearchTable(&g_persistent_vars, key->hash, hint);
    case kScopeSaveGlobal:
      return SearchTable(&g_save_global_vars, key->hash, hint);
    case kScopeThread:
      // No hint here: an index found in one thread's table says nothing about another thread's.
      return SearchTable(&g_cur_thread->locals, key->hash, nullptr);
    case kScopeLocal:
      // For a local the hint is no cache but the slot number itself, and a missing one means slot
      // 0.
      return LocalSlot(hint != nullptr ? *hint : 0);
    default:
      return nullptr;
  }
}

TValue* FindOrAddVariable(const TValue* key, int16_t* hint) {
  TValue* v = FindVariable(key, hint);
  // Locals end here, since LocalSlot does not answer null; only the three tables can gain a
  // variable.
  if (v != nullptr || key->scope > kScopeLocal || key->scope < 0) return v;
  TVarTable* t = key->scope == kScopePersistent   ? &g_persistent_vars
                 : key->scope == kScopeSaveGlobal ? &g_save_global_vars
                                                  : &g_cur_thread->locals;
  EnsureTable(t);
  // The count is the index AppendVariable is about to fill, so the next lookup hits at once.
  if (hint != nullptr && key->scope != kScopeThread) *hint = static_cast<int16_t>(t->count);
  v = AppendVariable(t);
  v->hash = key->hash;
  v->scope = key->scope;
  v->type = kTypeInt;
  return v;
}

TValue* StoreVariable(const TValue* key, int16_t* hint) {
  TValue* v = FindOrAddVariable(key, hint);
  if (v == nullptr) {
    // No scope to store into: the key's reference has nowhere to go.
    TValue drop = *key;
    ReleaseValue(&drop);
    return nullptr;
  }
  // The key carries both the variable's identity and its new value. It holds its own count, so
  // releasing the old value first cannot free a block they share.
  ReleaseValue(v);
  *v = *key;
  return v;
}

// Persistent variables hide save globals of the same hash, and both hide the thread's own.
TValue* FindVariableAnyScope(uint32_t hash) {
  if (TValue* v = SearchTable(&g_persistent_vars, hash, nullptr)) return v;
  if (TValue* v = SearchTable(&g_save_global_vars, hash, nullptr)) return v;
  if (g_cur_thread != nullptr) return SearchTable(&g_cur_thread->locals, hash, nullptr);
  return nullptr;
}

TValue* FindGlobalVariable(uint32_t hash) {
  if (TValue* v = SearchTable(&g_persistent_vars, hash, nullptr)) return v;
  return SearchTable(&g_save_global_vars, hash, nullptr);
}

int32_t ArrayIndexOf(const TArray* a, const int32_t* subs, int n) {
  // A zero dimension was reported already; element 0 keeps the caller inside
  // the block.
  if (a == nullptr || a->dim1 < 1 || a->dim2 < 1 || a->dim3 < 1) return 0;
  int32_t s3 = subs[n - 1];
  // Fewer subscripts address the last dimensions: one uses dim3 alone, two use dim2 and dim3.
  if (n <= 1) return Wrap(s3, a->dim3);
  int32_t s2 = subs[n - 2];
  if (n == 2) return Wrap(s3, a->dim3) + Wrap(s2, a->dim2) * a->dim3;
  int32_t s1 = subs[n - 3];
  // The last subscript runs fastest. In a 2 x 3 x 4 array, (1, 2, 3) gives (1 * 3 + 2) * 4 + 3 =
  // 23, the last of 24 elements.
  return (Wrap(s1, a->dim1) * a->dim2 + Wrap(s2, a->dim2)) * a->dim3 + Wrap(s3, a->dim3);
}

int32_t PopArrayIndex(const TValue* array, int n) {
  if (n < 1) n = 1;
  if (n > 3) n = 3;
  if (!FrameHolds(n)) return 0;
  // A string is a reference type too but has no dimensions, so it counts as no array.
  const TArray* a = IsRefType(array->type) && array->type != kTypeString ? array->a : nullptr;
  // The subscripts are still popped after this report, which keeps the stack balanced; the answer
  // is then 0.
  if (a == nullptr || a->dim1 == 0) ScriptError("配列が初期化されていません。");
  int32_t subs[3] = {0, 0, 0};
  // The compiler pushes the last subscript last: it is on top.
  for (int k = n - 1; k >= 0; --k) {
    TValue* top = &g_cur_thread->stack[g_cur_frame->count - 1];
    subs[k] = top->type <= kTypeFloat ? top->i : 0;
    PopValue();
  }
  return ArrayIndexOf(a, subs, n);
}
