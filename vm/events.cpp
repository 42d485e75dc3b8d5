/*
 * Keeps a doubly linked list of script event handlers and turns a raised event into calls on
 * script threads. The built-ins at the end hash the event name, then add, remove or raise. A raise
 * takes its values off the raising thread's stack, walks the list and pushes one call frame for
 * each match; it only prepares the frames and leaves running them to the interpreter. The list,
 * its count and the keep flag are shared state.
 */
#include "vm/events.h"

#include <cstdlib>
#include <vector>

#include "files/msgbox.h"
#include "vm/object.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

TEventHandler* g_head = nullptr;
TEventHandler* g_tail = nullptr;
int g_count = 0;
// While nonzero, nothing is unlinked except by FreeAllEventHandlers, which also resets it.
int g_keep = 0;

TEventHandler* NewHandler(uint32_t event, uint32_t function) {
  uint8_t* address = FindFunction(function);
  auto* h = static_cast<TEventHandler*>(MemAlloc(sizeof(TEventHandler)));
  if (h == nullptr) return nullptr;
  *h = TEventHandler{};
  // The adding thread owns the handler; 0 stands for no current thread.
  h->owner = g_cur_thread != nullptr ? g_cur_thread->id : 0;
  h->event = event;
  h->address = address;
  return h;
}

// Frees the handler, so a caller walking the list must read its next link first.
void Unlink(TEventHandler* h) {
  if (h->prev) h->prev->next = h->next;
  if (h->next) h->next->prev = h->prev;
  if (g_head == h) g_head = h->next;
  if (g_tail == h) g_tail = h->prev;
  free(h);
  --g_count;
}

template <typename Pred>
void RemoveWhere(Pred pred) {
  if (g_keep) return;
  for (TEventHandler* h = g_head; h != nullptr;) {
    TEventHandler* next = h->next;
    if (!h->locked && pred(h)) Unlink(h);
    h = next;
  }
}

// The values an event passes, taken off the raising thread's stack (moved:
// no references added), deepest first; released when the raise is over, also
// when a handler's call ends the program on the way (the fuzzers go on).
struct TEventValues {
  std::vector<TValue> v;
  explicit TEventValues(int n) : v(TakeStackValues(n)) {}
  // A copy would release the same references a second time.
  TEventValues(const TEventValues&) = delete;
  TEventValues& operator=(const TEventValues&) = delete;
  ~TEventValues() { ReleaseValues(&v); }
};

// Pushes a call of the handler on top of thread t, as if t had called it at
// the point where it stands.
void RunOn(TThread* t, uint8_t* address, std::vector<TValue>& values) {
  if (address == nullptr) return;
  TThread* raiser = SetCurrentThread(t);
  // Marks the frame the thread stands in, so it has to come before PushFrame; the address below
  // goes to the new frame.
  g_cur_frame->discard = 1;
  PushFrame(t);
  SetCurrentThread(t);
  // The same values serve every matching handler, so they remain owned by TEventValues until the
  // raise ends.
  PushCallArguments(&values, true);
  g_cur_frame->ip = address;
  SetCurrentThread(raiser);
}

}  // namespace

void AddEventHandler(uint32_t event, uint32_t function) {
  TEventHandler* h = NewHandler(event, function);
  if (h == nullptr) return;
  h->next = g_head;
  if (g_head) g_head->prev = h;
  g_head = h;
  if (g_tail == nullptr) g_tail = h;
  ++g_count;
}

void AppendEventHandler(uint32_t event, uint32_t function) {
  TEventHandler* h = NewHandler(event, function);
  if (h == nullptr) return;
  h->prev = g_tail;
  if (g_tail) g_tail->next = h;
  g_tail = h;
  if (g_head == nullptr) g_head = h;
  ++g_count;
}

void RemoveEventHandler(uint32_t event, uint32_t function) {
  uint8_t* address = FindFunction(function);
  int32_t owner = g_cur_thread != nullptr ? g_cur_thread->id : 0;
  // The owner must match too: a thread can't remove a handler that another thread added for the
  // same event and function.
  RemoveWhere([&](TEventHandler* h) { return h->event == event && h->address == address && h->owner == owner; });
}

void RemoveThreadHandlers(int32_t thread_id) {
  RemoveWhere([&](TEventHandler* h) { return h->owner == thread_id; });
}

void PurgeEventHandlers() {
  RemoveWhere([](TEventHandler*) { return true; });
}

// Marks only the handlers listed at this moment; those added afterwards are not covered.
void LockEventHandlers() {
  for (TEventHandler* h = g_head; h != nullptr; h = h->next) h->locked = 1;
}

void SetKeepEventHandlers(int flag) { g_keep = flag; }

void RaiseEvent(uint32_t event, int n, int push_result) {
  TEventValues values(n);
  // Pushed before the loop: if the raising thread owns a handler, its top frame afterwards is the
  // handler's, and the result would land there.
  if (push_result) PushInt(0);
  for (TEventHandler* h = g_head; h != nullptr;) {
    TEventHandler* next = h->next;
    if (h->event == event) {
      TThread* t = FindThread(h->owner);
      if (t == nullptr) {
        // The owner is gone, so the handler is dropped here, unless kept or locked.
        if (!g_keep && !h->locked) Unlink(h);
      } else {
        RunOn(t, h->address, values.v);
      }
    }
    h = next;
  }
}

void RaiseEventInThread(uint32_t event, int32_t thread_id, int n, int push_result) {
  TEventValues values(n);
  if (push_result) PushInt(0);
  // Calls stack up on one thread, so the walk starts at the tail: with A before B in the list, B
  // is pushed first and A ends on top. The handler's owner is ignored; every call goes to the
  // given thread.
  for (TEventHandler* h = g_tail; h != nullptr; h = h->prev) {
    if (h->event != event) continue;
    TThread* t = FindThread(thread_id);
    if (t != nullptr) RunOn(t, h->address, values.v);
  }
}

TEventHandler* GetEventHandlerList() { return g_head; }
int EventHandlerCount() { return g_count; }

void FreeAllEventHandlers() {
  while (g_head != nullptr) Unlink(g_head);
  g_keep = 0;
}

// --- the event built-ins -------------------------------------------------------

#include "files/crc.h"
#include "vm/dispatch.h"

namespace {

// Handlers store only this hash, so adding, removing and sending must all derive it the same way.
uint32_t EventKey(const TArgs& a, int k) { return Crc32String(a.Str(k)); }

int BiEventAdd(TArgs& a) {
  AppendEventHandler(EventKey(a, 1), static_cast<uint32_t>(a.Int(2)));
  PushInt(0);
  return 0;
}

int BiEventAddFirst(TArgs& a) {
  AddEventHandler(EventKey(a, 1), static_cast<uint32_t>(a.Int(2)));
  PushInt(0);
  return 0;
}

int BiEventRemove(TArgs& a) {
  RemoveEventHandler(EventKey(a, 1), static_cast<uint32_t>(a.Int(2)));
  PushInt(0);
  return 0;
}

// The leading arguments are popped here; the values behind them go to the
// event, which takes them off the stack itself.
int BiEventSend(TArgs& a) {
  if (a.argc < 1) {
    if (!a.discard) PushInt(0);
    return 0;
  }
  // Hashed before the pop, since the text is read in place on the stack. With 3 arguments, the
  // name is popped and the event takes the other 2.
  uint32_t event = EventKey(a, 1);
  PopValue();
  RaiseEvent(event, a.argc - 1, a.discard ? 0 : 1);
  return 0;
}

int BiEventSendThread(TArgs& a) {
  if (a.argc < 2) {
    for (int i = 0; i < a.argc; ++i) PopValue();
    if (!a.discard) PushInt(0);
    return 0;
  }
  int32_t id = a.Int(1);
  uint32_t event = EventKey(a, 2);
  PopValue();
  PopValue();
  // An id of -1 means the calling thread.
  if (id == -1 && g_cur_thread != nullptr) id = g_cur_thread->id;
  RaiseEventInThread(event, id, a.argc - 2, a.discard ? 0 : 1);
  return 0;
}

// The two senders are of the Self kind because they pop their own arguments; RequiredBuiltinKind
// lists both keys as such.
const TBuiltinDef kEventRows[] = {
    {"event_add", 0x078A756E, TBuiltinKind::Standard, BiEventAdd},
    {"event_add_first", 0x1295BBDA, TBuiltinKind::Standard, BiEventAddFirst},
    {"event_remove", 0xA93C9856, TBuiltinKind::Standard, BiEventRemove},
    {"event_send", 0x76EE6C90, TBuiltinKind::Self, BiEventSend},
    {"event_send_thread", 0x29F1AC40, TBuiltinKind::Self, BiEventSendThread},
};

}  // namespace

extern const TBuiltinTable kEventBuiltins = {"events", kEventRows, sizeof kEventRows / sizeof kEventRows[0]};
