/*
 * Runs one script object in an emptied interpreter and writes what it leaves as text, so that two
 * runs can be compared as strings. RunScriptOutcome points g_object at the caller's bytes and
 * installs Query and Read, which serve those bytes under whatever name is asked. It then drives
 * the turns and describes the interpreter's global state, so runs must not nest or overlap. The
 * report and the table check read live objects and therefore come before the second clean-up.
 */
#include "tools/lib/script_outcome.h"

#include <algorithm>
#include <cstdio>

#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/predecode.h"
#include "vm/readmark.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

// Borrowed from the caller of RunScriptOutcome and set only during a run; Read dereferences it
// unchecked.
const std::vector<uint8_t>* g_object = nullptr;

bool Query(const char*, uint64_t* time) {
  *time = 1;
  return true;
}
bool Read(const char*, std::vector<uint8_t>* bytes) {
  *bytes = *g_object;
  return true;
}

std::string Describe(const TValue& v) {
  char head[64];
  snprintf(head, sizeof head, "t%d s%d h%08X ", v.type, v.scope, v.hash);
  std::string out = head;
  switch (v.type) {
    case kTypeString: out += v.s != nullptr ? std::string("\"") + StringText(v.s) + "\"" : "null"; break;
    // Arrays show their element count only, so differing elements do not show in the text.
    case kTypeIntArray:
    case kTypeFloatArray:
    case kTypeStringArray: out += v.a != nullptr ? "array " + std::to_string(v.a->count) : "null array"; break;
    default: {
      char bits[16];
      // Raw bits in hexadecimal, so no decimal rounding can hide a difference.
      snprintf(bits, sizeof bits, "%08X", v.u);
      out += bits;
    }
  }
  return out;
}

void DescribeTable(const char* title, const TVarTable& table, std::string* out) {
  *out += title;
  *out += ":\n";
  for (int i = 0; i < table.count; ++i) *out += "  " + Describe(table.v[i]) + "\n";
}

// Threads go before objects, since their frames hold code pointers.
void FreeEverything() {
  FreeAllThreads();
  FreeAllObjects();
  FreeGlobalTables();
  FreeAllReadMarks();
  ResetSaveGlobals();
  ClearScriptErrorLog();
  SetLineRead(0);
}

}  // namespace

bool PredecodedTablesCurrent() {
  for (const TScriptObject* o = GetObjectList(); o != nullptr; o = o->next) {
    if (o->code == nullptr) continue;
    // The table also covers the guard entries past the code's end, so they are compared too.
    const uint32_t total = static_cast<uint32_t>(o->code_size) + kCodeGuard;
    std::vector<uint16_t> now(total);
    PredecodeCode(o->code, static_cast<uint32_t>(o->code_size), now.data());
    const TPredecoded d = FindPredecodedBlock(o->code);
    // The count is tested first because std::equal reads `total` entries from d.handlers.
    if (d.count != total || !std::equal(now.begin(), now.end(), d.handlers)) return false;
  }
  return true;
}

std::string RunScriptOutcome(const std::vector<uint8_t>& object, bool predecoded, int thread_id, int64_t budget,
                             int turns) {
  const TObjectSource saved_source = GetObjectSource();
  FreeEverything();
  g_object = &object;
  SetObjectSource(TObjectSource{Query, Read, nullptr});
  SetPredecodedRun(predecoded);
  TThread* t = NewScriptThread(thread_id);
  SetCurrentThread(t);
  std::string out;
  std::string why;
  if (TryLoadScriptObject("OUTCOME", &why) != nullptr && StartScriptFile("OUTCOME")) {
    // A thread that ends leaves the list, so `t` is looked up before each use and not dereferenced
    // once it is gone.
    for (int turn = 0; turn < turns && IsThreadListed(t) != nullptr; ++turn) {
      SetInterpreterBudget(budget);
      SetCurrentThread(t);
      RunInterpreter();
      out += "turn " + std::to_string(turn) + " budget " + std::to_string(InterpreterBudgetLeft()) + " run state " +
             std::to_string(GetRunState()) + "\n";
      if (IsThreadListed(t) == nullptr || t->state != kThreadRunning) break;
    }
  } else {
    out += "no start: " + why + "\n";
  }
  if (IsThreadListed(t) != nullptr) {
    SetCurrentThread(t);
    const TFrame& f = t->frames[t->depth];
    // The position is an offset into the code, as addresses would differ between runs; -1 stands
    // for no code.
    out += "state " + std::to_string(t->state) + " depth " + std::to_string(t->depth) + " line " +
           std::to_string(f.line) + " ip " +
           std::to_string(f.ip != nullptr && f.code != nullptr ? f.ip - f.code : -1) + "\nstack:\n";
    for (int i = 0; i < f.count && i < t->stack_capacity; ++i) out += "  " + Describe(t->stack[i]) + "\n";
    DescribeTable("thread", t->locals, &out);
  } else {
    out += "thread ended\n";
  }
  DescribeTable("globals", g_save_global_vars, &out);
  DescribeTable("persistent", g_persistent_vars, &out);
  out += "errors:\n";
  for (const std::string& e : ScriptErrorLog()) out += "  " + e + "\n";
  out += "line read " + std::to_string(IsLineRead()) + "\nmarks:";
  if (const TScriptObject* o = GetObjectList(); o != nullptr && o->read_marks != nullptr) {
    for (int i = 0; i < o->read_marks->bitmap_size; ++i) out += " " + std::to_string(o->read_marks->bitmap[i]);
  }
  out += "\n";
  // Added only on a mismatch, so a good pre-decoded run still gives the same text as a plain one.
  if (predecoded && !PredecodedTablesCurrent()) out += "a pre-decoded table is stale\n";
  FreeEverything();
  // These two go to fixed values, not to what the caller had; only the object source is saved.
  SetPredecodedRun(true);
  SetInterpreterBudget(-1);
  SetObjectSource(saved_source);
  g_object = nullptr;
  return out;
}
