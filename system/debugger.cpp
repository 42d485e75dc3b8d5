#include "system/debugger.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "files/msgbox.h"
#include "files/sjis.h"
#include "platform/clock.h"
#include "platform/debug_link.h"
#include "platform/exit.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

const TDebugMessageInfo kMessages[] = {
    {DBGMSG_ATTACH, "DBGMSG_ATTACH", false, false},
    {DBGMSG_DETACH, "DBGMSG_DETACH", false, false},
    {DBGMSG_READY, "DBGMSG_READY", false, false},
    {DBGMSG_GO, "DBGMSG_GO", false, false},
    {DBGMSG_BREAK_ADD, "DBGMSG_BREAK_ADD", true, false},
    {DBGMSG_BREAK_CLEAR, "DBGMSG_BREAK_CLEAR", false, false},
    {DBGMSG_STEP_OVER, "DBGMSG_STEP_OVER", false, true},
    {DBGMSG_STEP_INTO, "DBGMSG_STEP_INTO", false, true},
    {DBGMSG_STEP_DEEPER, "DBGMSG_STEP_DEEPER", false, true},
    {DBGMSG_CONTINUE, "DBGMSG_CONTINUE", false, true},
    {DBGMSG_QUIT, "DBGMSG_QUIT", false, false},
    {DBGMSG_BREAK_REMOVE, "DBGMSG_BREAK_REMOVE", true, false},
    {DBGMSG_PAUSE, "DBGMSG_PAUSE", false, false},
    {DBGMSG_GET_GLOBAL, "DBGMSG_GET_GLOBAL", true, false},
    {DBGMSG_GET_STRING, "DBGMSG_GET_STRING", false, false},
    {DBGMSG_GET_LOCAL, "DBGMSG_GET_LOCAL", false, false},
    {DBGMSG_PEEK_LOCAL, "DBGMSG_PEEK_LOCAL", true, false},
    {DBGMSG_PEEK_GLOBAL, "DBGMSG_PEEK_GLOBAL", true, false},
    {DBGMSG_SET_GLOBAL, "DBGMSG_SET_GLOBAL", true, false},
    {DBGMSG_SET_LOCAL, "DBGMSG_SET_LOCAL", true, false},
};

// The debugger's silence at start-up is asked about after this long.
constexpr uint64_t kStartupWaitMs = 10000;
// String handles given out and not yet dropped (the oldest goes first). A
// handle holds no reference: its text is read only while the string is
// still the value of a variable or a stack entry.
constexpr size_t kStringHandlesMax = 256;

struct TStringHandle {
  uint32_t id;
  TString* s;
};

struct TLinkState {
  TLinkEnd end;
  bool linked = false;
  int32_t go = 0;
  int32_t stopped = 0;
  int32_t over = 0, into = 0, deeper = 0;
  int32_t depth = 0;
  int32_t filter = -1;
  TBreakPoint table[kBreakPointMax] = {};
  int count = 0;
  std::vector<TStringHandle> handles;
  uint32_t next_handle = 1;
  // The data of the debugger's frame being handled (the writes carry one).
  const std::string* incoming = nullptr;
};

TLinkState g;
TDebuggerLinks g_links;
bool g_exit_hook = false;

// The go counter only has to move; it never wraps into "no go".
void AddGo() {
  if (g.go < INT32_MAX) ++g.go;
}

HWND MainWindow() { return g_links.main_window ? g_links.main_window() : nullptr; }

int Pump() {
  if (g_links.pump_messages) return g_links.pump_messages();
  DebugLinkDeliverPending();
  return 0;
}

int Claim(LRESULT result) {
  if (g_links.set_handler_result) g_links.set_handler_result(result);
  return 1;
}

void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t Get32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void ReleaseHandles() { g.handles.clear(); }

bool TableHolds(const TVarTable& t, const TString* s) {
  for (int32_t i = 0; i < t.count; ++i)
    if (t.v[i].type == kTypeString && t.v[i].s == s) return true;
  return false;
}

// Whether a string is still reachable as a value: a variable of any table
// or an entry on a thread's stack.
bool StringIsLive(const TString* s) {
  if (TableHolds(g_persistent_vars, s) || TableHolds(g_save_global_vars, s)) return true;
  for (const TThread* t = GetThreadList(); t; t = t->next) {
    if (TableHolds(t->locals, s)) return true;
    const int32_t count = std::min(t->frames[t->depth].count, t->stack_capacity);
    for (int32_t i = 0; i < count; ++i)
      if (t->stack[i].type == kTypeString && t->stack[i].s == s) return true;
  }
  return false;
}

uint32_t HandleOf(TString* s) {
  if (!s) return 0;
  for (const TStringHandle& h : g.handles)
    if (h.s == s) return h.id;
  if (g.handles.size() >= kStringHandlesMax) g.handles.erase(g.handles.begin());
  uint32_t id = g.next_handle++;
  if (id == 0) id = g.next_handle++;
  g.handles.push_back(TStringHandle{id, s});
  return id;
}

// The payload as the debugger sees it: numbers as they are, a string by its
// handle, an array as 0 (nothing reads arrays).
uint32_t PayloadOf(const TValue* v) {
  switch (v->type) {
    case kTypeInt:
    case kTypeFloat: return v->u;
    case kTypeString: return HandleOf(v->s);
    default: return 0;
  }
}

bool CurrentThreadUsable() { return g_cur_thread != nullptr && g_cur_frame != nullptr && IsThreadListed(g_cur_thread); }

// The variable of a name key in the persistent, the save-global or the
// current thread's table.
TValue* AnyScopeVariable(uint32_t key) {
  return CurrentThreadUsable() ? FindVariableAnyScope(key) : FindGlobalVariable(key);
}

// A local slot of the current frame, or null; never a report (the debugger
// asks about what may not be there).
TValue* QuietLocal(int32_t slot) {
  if (!CurrentThreadUsable()) return nullptr;
  const int64_t index = static_cast<int64_t>(g_cur_frame->locals_base) + slot;
  if (index < 1 || index >= g_cur_frame->count || index >= g_cur_thread->stack_capacity) return nullptr;
  return &g_cur_thread->stack[index];
}

void OnLinkClosed(void*) {
  // The debugger is gone: whatever waits for it goes on, and the game runs
  // unlinked from here.
  g.linked = false;
  AddGo();
  g.over = g.into = g.deeper = 0;
  SetDebuggerLineHook(nullptr);
  SetDebugLinkEnd(nullptr);
  ReleaseHandles();
}

// Only the link's own messages reach the window from the debugger.
uint32_t ServeFrame(const TLinkFrame& frame, void*) {
  if (!FindDebugMessage(frame.message)) return 0;
  HWND w = MainWindow();
  if (!w) return 0;
  const std::string* saved = g.incoming;
  g.incoming = &frame.data;
  const LRESULT r = SendMessageA(w, frame.message, frame.wparam, static_cast<LPARAM>(static_cast<int32_t>(frame.lparam)));
  g.incoming = saved;
  return static_cast<uint32_t>(r);
}

bool SendToDebugger(UINT msg, uint32_t wp, uint32_t lp, const std::string& data = std::string()) {
  if (!g.linked) return false;
  uint32_t result = 0;
  return LinkEndSend(&g.end, msg, wp, lp, data, &result);
}

bool SendRecord(uint32_t kind, const std::string& bytes) {
  return SendToDebugger(WM_COPYDATA, static_cast<uint32_t>(getpid()), kind, bytes);
}

std::string ValueRecord(const TValue* v) {
  std::string r;
  Put32(&r, v->hash);
  Put32(&r, static_cast<uint32_t>(static_cast<int32_t>(v->type)));
  Put32(&r, static_cast<uint32_t>(static_cast<int32_t>(v->scope)));
  Put32(&r, PayloadOf(v));
  return r;
}

void SendOwn(UINT msg) {
  HWND w = MainWindow();
  if (w) SendMessageA(w, msg, 0, 0);
}

int BreakAdd(int32_t key, int32_t line) {
  for (int i = 0; i < g.count; ++i)
    if (g.table[i].object_key == key && g.table[i].line == line) return 1;
  if (g.count >= kBreakPointMax) {
    MsgBoxError("BreakPointが多すぎます。");
    return 1;
  }
  g.table[g.count++] = TBreakPoint{key, line};
  return 0;
}

int BreakRemove(int32_t key, int32_t line) {
  for (int i = 0; i < g.count; ++i) {
    if (g.table[i].object_key != key || g.table[i].line != line) continue;
    for (int j = i; j + 1 < g.count; ++j) g.table[j] = g.table[j + 1];
    --g.count;
    return 0;
  }
  return 1;
}

// A write of the debugger into a variable: only a value of the variable's
// own scalar type, whole.
int WriteValue(TValue* v) {
  if (!v || !g.incoming || g.incoming->size() < 4) return -1;
  const std::string& data = *g.incoming;
  const uint32_t type = Get32(data, 0);
  if (static_cast<int32_t>(type) != v->type) return -1;
  switch (v->type) {
    case kTypeInt:
    case kTypeFloat:
      if (data.size() != 8) return -1;
      v->u = Get32(data, 4);
      return 0;
    case kTypeString: {
      const size_t n = data.size() - 4;
      if (memchr(data.data() + 4, '\0', n) != nullptr) return -1;
      TString* s = NewString(data.data() + 4, static_cast<int64_t>(n));
      ReleaseString(v->s);
      v->s = s;
      return 0;
    }
    default: return -1;
  }
}

void Step(int32_t* flag) {
  if (!g.stopped) return;
  *flag = 1;
  if (CurrentThreadUsable()) {
    g.depth = g_cur_thread->depth;
    g.filter = g_cur_thread->id;
  }
  AddGo();
}

// Waits with the window alive until the go counter moves (a resume, or the
// link going).
void WaitForGo(bool startup) {
  uint64_t deadline = RealClockMs() + kStartupWaitMs;
  while (g.go == 0) {
    const int n = Pump();
    if (g.go != 0) break;
    if (n == 0) LinkEndWait(&g.end, 1);
    if (!startup || RealClockMs() < deadline) continue;
    HWND w = MainWindow();
    char title[260] = "";
    if (w) GetWindowTextA(w, title, sizeof title);
    const int answer = PlatformMessageBox(w, "デバッガが応答していません。もう１０秒待ちますか？", title,
                                          MB_YESNO | MB_ICONERROR);
    if (answer != IDYES) ProcessExit(1);
    deadline = RealClockMs() + kStartupWaitMs;
  }
}

}  // namespace

const TDebugMessageInfo* DebugMessageTable(int* count) {
  *count = static_cast<int>(sizeof kMessages / sizeof kMessages[0]);
  return kMessages;
}

const TDebugMessageInfo* FindDebugMessage(UINT number) {
  for (const TDebugMessageInfo& m : kMessages)
    if (m.number == number) return &m;
  return nullptr;
}

void SetDebuggerLinks(const TDebuggerLinks& links) { g_links = links; }

bool DebuggerLinkDescriptor(int fd) {
  if (g.linked) return false;
  TLinkEnd end;
  end.serve = &ServeFrame;
  end.closed = &OnLinkClosed;
  if (!LinkEndOpen(&end, fd)) return false;
  g.end = end;
  g.linked = true;
  SetDebugLinkEnd(&g.end);
  SetDebuggerLineHook(&DebuggerLineHook);
  return true;
}

void DebuggerLinkStart(const char* command_line) {
  if (!command_line) return;
  const char* p = SjisStrStr(command_line, "/DEBUG:");
  if (!p) return;
  // At most 13 characters after the switch hold the number, read as the
  // runtime reads decimal text.
  char digits[14];
  SjisCopyCut(digits, sizeof digits, p + 7);
  const char* q = digits;
  while (*q == ' ' || (*q >= '\t' && *q <= '\r')) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  long long value = 0;
  while (*q >= '0' && *q <= '9' && value <= INT_MAX) value = value * 10 + (*q++ - '0');
  if (negative || value <= 0 || value > INT_MAX) return;
  if (!DebuggerLinkDescriptor(static_cast<int>(value))) return;
  if (!g_exit_hook) {
    // Registered before the first message, so a debugger that saw the
    // program start also hears it end.
    g_exit_hook = true;
    AddExitHook(&DebuggerNotifyExit);
  }
  if (g_links.add_window_handler) g_links.add_window_handler(&DebuggerMsgHook);
  SendToDebugger(DBGMSG_ATTACH, static_cast<uint32_t>(getpid()), 0);
  DebuggerWaitGo();
  // The first line executed stops.
  SendOwn(DBGMSG_PAUSE);
}

void DebuggerWaitGo() {
  g.go = 0;
  SendOwn(DBGMSG_BREAK_CLEAR);
  SendToDebugger(DBGMSG_READY, 0, 0);
  if (!g.linked) return;
  WaitForGo(true);
}

int GetDebuggerWindow() { return g.linked ? g.end.fd : 0; }

int DebuggerShouldStop(int line) {
  if (!CurrentThreadUsable()) return 0;
  const TThread* t = g_cur_thread;
  if ((g.filter == -1 || g.filter == t->id) &&
      (g.into || (g.over && t->depth <= g.depth) || (g.deeper && t->depth > g.depth)))
    return 1;
  const TScriptObject* o = FindObjectOfCode(g_cur_frame->ip);
  if (!o) return 0;
  const int32_t key = static_cast<int32_t>(o->name_key);
  for (int i = 0; i < g.count; ++i)
    if (g.table[i].object_key == key && g.table[i].line == line) return 1;
  return 0;
}

void DebuggerLineHook(int line) {
  if (!g.linked || !DebuggerShouldStop(line)) return;
  // The stop is in force before the debugger hears of it, so a resume it
  // sends while it answers the report is not lost.
  g.go = 0;
  g.over = g.into = g.deeper = 0;
  g.stopped = 1;
  std::string record(kDebugStopRecordSize, '\0');
  const TScriptObject* o = FindObjectOfCode(g_cur_frame->ip);
  if (o) SjisCopyCut(record.data(), 64, o->name);
  for (int i = 0; i < 4; ++i) record[68 + i] = static_cast<char>((static_cast<uint32_t>(line) >> (8 * i)) & 0xFF);
  if (SendRecord(kDebugRecordStop, record)) WaitForGo(false);
  g.stopped = 0;
  ReleaseHandles();
}

int DebuggerMsgHook(HWND, UINT msg, WPARAM wp, LPARAM lp) {
  const int32_t w32 = static_cast<int32_t>(static_cast<uint32_t>(wp));
  const int32_t l32 = static_cast<int32_t>(lp);
  switch (msg) {
    case DBGMSG_GO: AddGo(); return 0;
    case DBGMSG_BREAK_ADD: return Claim(BreakAdd(w32, l32));
    case DBGMSG_BREAK_CLEAR: g.count = 0; return 0;
    case DBGMSG_BREAK_REMOVE: return Claim(BreakRemove(w32, l32));
    case DBGMSG_PAUSE:
      g.into = 1;
      g.filter = -1;
      return 0;
    case DBGMSG_GET_GLOBAL: return Claim(DebuggerSendGlobal(static_cast<uint32_t>(wp)));
    case DBGMSG_GET_STRING: DebuggerSendString(static_cast<uint32_t>(wp)); return 0;
    case DBGMSG_GET_LOCAL: DebuggerSendLocal(w32); return 0;
    case DBGMSG_PEEK_LOCAL: {
      const TValue* v = QuietLocal(w32);
      return Claim(v ? static_cast<int32_t>(PayloadOf(v)) : 0);
    }
    case DBGMSG_PEEK_GLOBAL: {
      const TValue* v = AnyScopeVariable(static_cast<uint32_t>(wp));
      return Claim(v ? static_cast<int32_t>(PayloadOf(v)) : 0);
    }
    case DBGMSG_SET_GLOBAL: return Claim(WriteValue(AnyScopeVariable(static_cast<uint32_t>(wp))));
    case DBGMSG_SET_LOCAL: return Claim(WriteValue(QuietLocal(w32)));
    case DBGMSG_STEP_OVER: Step(&g.over); return 0;
    case DBGMSG_STEP_INTO: Step(&g.into); return 0;
    case DBGMSG_STEP_DEEPER: Step(&g.deeper); return 0;
    case DBGMSG_CONTINUE:
      if (g.stopped) AddGo();
      return 0;
    default: return 0;
  }
}

void DebuggerNotifyExit() {
  if (!g.linked) return;
  SendToDebugger(DBGMSG_DETACH, 0, 0);
}

int DebuggerSendGlobal(uint32_t name_key) {
  const TValue* v = AnyScopeVariable(name_key);
  if (!v) return -1;
  SendRecord(kDebugRecordValue, ValueRecord(v));
  return 0;
}

int DebuggerSendLocal(int32_t slot) {
  const TValue* v = QuietLocal(slot);
  if (!v) return -1;
  SendRecord(kDebugRecordValue, ValueRecord(v));
  return 0;
}

void DebuggerSendString(uint32_t handle) {
  if (handle == 0) return;
  for (const TStringHandle& h : g.handles) {
    if (h.id != handle) continue;
    if (!StringIsLive(h.s)) return;
    // The text with its NUL; a text longer than a frame holds is cut.
    const size_t size = static_cast<size_t>(h.s->size) > kLinkDataMax ? kLinkDataMax : static_cast<size_t>(h.s->size);
    std::string bytes(h.s->text, size);
    bytes[size - 1] = '\0';
    SendRecord(kDebugRecordString, bytes);
    return;
  }
}

const TBreakPoint* DebuggerBreakPoints(int* count) {
  *count = g.count;
  return g.table;
}

int DebuggerIsStopped() { return g.stopped; }

void ResetDebuggerForTests() {
  if (g.linked) LinkEndClose(&g.end);
  SetDebugLinkEnd(nullptr);
  SetDebuggerLineHook(nullptr);
  ReleaseHandles();
  g = TLinkState();
}
