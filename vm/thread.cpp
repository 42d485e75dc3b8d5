/*
 * Keeps the script threads in a doubly linked list, newest at the head, with a hash set beside it
 * for asking whether a pointer is still listed. NewScriptThread links a zeroed record with its
 * variable table and value stack; ResetThread takes it back to one empty frame, and FreeThread
 * does that first, then unlinks and frees it. A walk over TakeThreadSnapshot can outlive threads
 * freed on the way, so check each pointer with IsThreadListed before using it. g_cur_thread and
 * g_cur_frame are shared with the value stack, so code here that changes the current thread's
 * depth also moves g_cur_frame.
 */
#include "vm/thread.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "files/msgbox.h"
#include "platform/exit.h"
#include "platform/random.h"

namespace {

TThread* g_head = nullptr;  // newest
TThread* g_tail = nullptr;  // oldest
int g_thread_count = 0;
int32_t g_next_id = 0;
bool g_id_started = false;
// Set once -3 has been handed out. From then on the counter may meet ids still in use, so TakeId
// searches the list.
bool g_id_wrapped = false;
TThread** g_snapshot = nullptr;
constexpr int kResetHookSlots = 8;
// Filled from the front without gaps: ResetThread stops at the first null slot.
TThreadHook g_reset_hooks[kResetHookSlots] = {};
TThreadHook g_free_hook = nullptr;
// The listed threads, so that asking whether a thread is still listed (the
// frame loop asks for every thread of a pass) does not walk the list.
std::unordered_set<const TThread*>& Listed() {
  static std::unordered_set<const TThread*> listed;
  return listed;
}

bool IdInUse(int32_t id) {
  for (TThread* t = g_head; t != nullptr; t = t->next) {
    if (t->id == id) return true;
  }
  return false;
}

// The counter skips -2, -1 and 0: after -3 comes 1.
int32_t NextAfter(int32_t id) { return id == -3 ? 1 : id + 1; }

int32_t TakeId() {
  if (!g_id_started) {
    g_id_started = true;
    // A random multiple of 65536; the largest, 16385 * 65536 = 1073807360, still fits. 0 is
    // replaced because it is the main thread's id.
    g_next_id = (Rand() % 16386) * 65536;
    if (g_next_id == 0) g_next_id = 1;
  }
  if (!g_id_wrapped) {
    int32_t id = g_next_id;
    g_next_id = NextAfter(g_next_id);
    if (id == -3) g_id_wrapped = true;
    return id;
  }
  int32_t id = g_next_id;
  // Every id is held by a thread only with 4 billion threads; this ends.
  while (IdInUse(id)) id = NextAfter(id);
  g_next_id = NextAfter(id);
  return id;
}

// Entry 0 of the stack is a dummy integer below all script values, so frame 0 starts with count 1
// and local slot 0 is entry 1. Nothing is released here: ResetThread must drop the old values
// first.
void ClearFrames(TThread* t) {
  memset(t->frames, 0, sizeof t->frames);
  t->stack[0] = TValue{};
  t->stack[0].type = kTypeInt;
  t->stack[0].scope = kScopeLocal;
  t->frames[0].count = 1;
  t->frames[0].locals_base = 1;
}

}  // namespace

void AddThreadResetHook(TThreadHook hook) {
  for (TThreadHook& slot : g_reset_hooks) {
    if (slot == hook) return;
    if (slot == nullptr) {
      slot = hook;
      return;
    }
  }
}
void RemoveThreadResetHook(TThreadHook hook) {
  int n = 0;
  // Compacts in place and keeps the order; n never passes the slot being read, so no hook is
  // overwritten before it is copied.
  for (TThreadHook slot : g_reset_hooks)
    if (slot != nullptr && slot != hook) g_reset_hooks[n++] = slot;
  while (n < kResetHookSlots) g_reset_hooks[n++] = nullptr;
}

void SetThreadFreeHook(TThreadHook hook) { g_free_hook = hook; }

void SetThreadIdCounter(int32_t next, bool wrapped) {
  g_id_started = true;
  g_next_id = next;
  g_id_wrapped = wrapped;
}

// An id of -1 asks for a fresh one; another id is taken as given, without a check for duplicates.
TThread* NewScriptThread(int32_t id) {
  if (id == -1) id = TakeId();
  auto* t = static_cast<TThread*>(calloc(1, sizeof(TThread)));
  void* table = MemAlloc(kThreadTableCapacity * sizeof(TValue));
  void* stack = MemAlloc(kStackCapacity * sizeof(TValue));
  if (t == nullptr || table == nullptr || stack == nullptr) ProcessExit(-1);
  t->id = id;
  t->locals.v = static_cast<TValue*>(table);
  t->locals.capacity = kThreadTableCapacity;
  t->stack = static_cast<TValue*>(stack);
  t->stack_capacity = kStackCapacity;
  t->stack_reserved = kStackCapacity;
  ClearFrames(t);
  t->next = g_head;
  if (g_head != nullptr) g_head->prev = t;
  g_head = t;
  if (g_tail == nullptr) g_tail = t;
  ++g_thread_count;
  Listed().insert(t);
  return t;
}

void ResetThread(TThread* t) {
  for (TThreadHook hook : g_reset_hooks) {
    if (hook == nullptr) break;
    hook(t);
  }
  // The innermost count covers the values of the outer frames too, since PushFrame starts each
  // frame at its caller's count.
  int32_t count = t->frames[t->depth].count;
  for (int32_t i = 0; i < count && i < t->stack_capacity; ++i) ReleaseValue(&t->stack[i]);
  t->depth = 0;
  t->state = kThreadRunning;
  ClearFrames(t);
  if (g_cur_thread == t) g_cur_frame = &t->frames[0];
}

void FreeThread(TThread* t) {
  if (g_free_hook) g_free_hook(t);
  ResetThread(t);
  ReleaseValue(&t->stack[0]);
  for (int32_t i = 0; i < t->locals.count; ++i) ReleaseValue(&t->locals.v[i]);
  if (t->prev != nullptr) t->prev->next = t->next;
  if (t->next != nullptr) t->next->prev = t->prev;
  if (g_head == t) g_head = t->next;
  if (g_tail == t) g_tail = t->prev;
  --g_thread_count;
  Listed().erase(t);
  // After freeing the current thread there is none: SetCurrentThread must run before the value
  // stack is used again.
  if (g_cur_thread == t) {
    g_cur_thread = nullptr;
    g_cur_frame = nullptr;
  }
  free(t->locals.v);
  free(t->stack);
  free(t);
}

void FreeAllThreads() {
  while (g_head != nullptr) FreeThread(g_head);
  free(g_snapshot);
  g_snapshot = nullptr;
}

TThread* SetCurrentThread(TThread* t) {
  TThread* previous = g_cur_thread;
  g_cur_thread = t;
  g_cur_frame = t != nullptr ? &t->frames[t->depth] : nullptr;
  return previous;
}

TThread* FindThread(int32_t id) {
  for (TThread* t = g_head; t != nullptr; t = t->next) {
    if (t->id == id) return t;
  }
  return nullptr;
}

TThread* IsThreadListed(const TThread* t) {
  return Listed().count(t) != 0 ? const_cast<TThread*>(t) : nullptr;
}

TThread* GetThreadList() { return g_head; }
int GetThreadCount() { return g_thread_count; }

TThread** TakeThreadSnapshot() {
  free(g_snapshot);
  g_snapshot = nullptr;
  if (g_head == nullptr) return nullptr;
  // The extra zeroed entry is the terminating null.
  g_snapshot = static_cast<TThread**>(calloc(static_cast<size_t>(g_thread_count) + 1, sizeof(TThread*)));
  if (g_snapshot == nullptr) ProcessExit(-1);
  int n = 0;
  for (TThread* t = g_head; t != nullptr; t = t->next) g_snapshot[n++] = t;
  return g_snapshot;
}

int CheckThreadOwners() {
  int result = 0;
  for (TThread* t = g_head; t != nullptr; t = t->next) {
    if (t->state != kThreadRunning) result = 1;
    if (t->owner != nullptr) {
      // The owner may already be freed, so its address is looked up before its state is read.
      TThread* owner = IsThreadListed(t->owner);
      if (owner == nullptr || owner->state != kThreadRunning) {
        result = 1;
        if (t->state == kThreadRunning) {
          t->owner = nullptr;
          // Threads owned by this one are noticed in the same walk only if they stand later in the
          // list, otherwise at the next call.
          t->state = kThreadStopRequested;
        }
      }
    }
  }
  return result;
}

int GetSleepTime(int32_t now, bool skipping) {
  if (skipping) return 0;
  int32_t b = 1;
  for (TThread* t = g_head; t != nullptr; t = t->next) {
    int32_t w = t->frames[t->depth].wait_until;
    if (w == 0) return 0;
    if (w != -1) {
      // The signed difference survives a clock wrap. At now = 1000, a wake-up at 1016 gives 16 and
      // leaves b at 1, while one at 990 gives -10 and ends as 0.
      int32_t d = static_cast<int32_t>(static_cast<uint32_t>(w) - static_cast<uint32_t>(now));
      if (d < b) b = d;
    }
  }
  return b < 0 ? 0 : b;
}

void PushFrame(TThread* t) {
  if (t->depth + 1 >= kFrameCount) {
    // Both answers end the program: the nesting cannot go on.
    MsgBoxErrorRetry("スタックオーバーフロー : ネストが深すぎます");
    ProcessExit(-1);
  }
  TFrame* prev = &t->frames[t->depth];
  ++t->depth;
  TFrame* f = &t->frames[t->depth];
  memset(f, 0, sizeof *f);
  // The new frame starts empty on top of its caller: with a caller count of 12, base and count are
  // both 12 and the first push lands in entry 12. It keeps the caller's code position until that
  // is changed.
  f->count = prev->count;
  f->locals_base = prev->count;
  f->ip = prev->ip;
  f->line = prev->line;
  f->code = prev->code;
  f->code_size = prev->code_size;
  if (g_cur_thread == t) g_cur_frame = f;
}
