#include "vm/object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "files/crc.h"
#include "files/pack.h"
#include "files/msgbox.h"
#include "files/scramble.h"
#include "files/sjis.h"
#include "platform/exit.h"
#include "vm/events.h"
#include "vm/predecode.h"
#include "vm/readmark.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"

std::vector<TCallTarget> g_call_targets;
uint32_t g_code_generation = 1;

namespace {

TScriptObject* g_objects = nullptr;
int g_resolve_count = 0;
// (callee hash, caller object) -> entry of g_call_targets, so that all the
// call sites of one function in one object share an entry.
std::unordered_map<uint64_t, uint32_t> g_call_index;

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Objects come from the packs unless a test or tool sets another source.
const TObjectSource kPackSource = {PackQueryFile, PackReadWholeFile, MountScenarioPacksForObject};
TObjectSource g_source = kPackSource;

uint8_t* CopyCode(const std::vector<uint8_t>& code) {
  auto* block = static_cast<uint8_t*>(malloc(code.size() + kCodeGuard));
  if (block == nullptr) ProcessExit(-1);
  if (!code.empty()) memcpy(block, code.data(), code.size());
  memset(block + code.size(), 0xFF, kCodeGuard);
  AddPredecodedBlock(block, static_cast<uint32_t>(code.size()));
  return block;
}

bool InBlock(const uint8_t* p, const uint8_t* code, uint32_t size) {
  return p != nullptr && p >= code && p < code + size + kCodeGuard;
}

bool FrameUsesBlock(const TThread* t, const uint8_t* code, uint32_t size) {
  if (InBlock(t->restart, code, size)) return true;
  for (int d = 0; d <= t->depth; ++d) {
    const TFrame& f = t->frames[d];
    if (f.code == code || InBlock(f.ip, code, size) || InBlock(f.return_override, code, size) ||
        InBlock(f.decide_target, code, size) || InBlock(f.cancel_target, code, size) ||
        InBlock(f.skip_target, code, size) || InBlock(f.break_target, code, size)) {
      return true;
    }
  }
  return false;
}

bool BlockInUse(const uint8_t* code, uint32_t size) {
  for (TThread* t = GetThreadList(); t != nullptr; t = t->next) {
    if (FrameUsesBlock(t, code, size)) return true;
  }
  // An event handler keeps the address it was registered with (those of the
  // initialisation script for the life of the process): its code must stay.
  for (const TEventHandler* h = GetEventHandlerList(); h != nullptr; h = h->next) {
    if (InBlock(h->address, code, size)) return true;
  }
  return false;
}

// Frees the replaced blocks no frame runs in any more.
void SweepRetired(TScriptObject* o) {
  TRetiredCode** link = &o->retired;
  while (*link != nullptr) {
    TRetiredCode* r = *link;
    if (BlockInUse(r->code, r->size)) {
      link = &r->next;
    } else {
      *link = r->next;
      DropPredecodedBlock(r->code);
      free(r->code);
      free(r);
    }
  }
}

// Frames cache the read-mark record, which a reload may replace.
void ForgetReadMarkCaches() {
  for (TThread* t = GetThreadList(); t != nullptr; t = t->next) {
    for (int d = 0; d <= t->depth; ++d) {
      t->frames[d].read_mark_state = kReadMarkUnknown;
      t->frames[d].read_mark = nullptr;
    }
  }
}

void Retire(TScriptObject* o) {
  if (o->code != nullptr) {
    auto* r = static_cast<TRetiredCode*>(malloc(sizeof(TRetiredCode)));
    if (r == nullptr) ProcessExit(-1);
    r->code = o->code;
    r->size = static_cast<uint32_t>(o->code_size);
    r->next = o->retired;
    o->retired = r;
  }
  free(o->functions);
  o->code = nullptr;
  o->functions = nullptr;
  o->code_size = 0;
  o->function_count = 0;
  ++g_code_generation;
  SweepRetired(o);
}

// Reads and parses; fills the record's code and table. False with a reason.
bool ReadInto(TScriptObject* o, const char* name, std::string* error) {
  uint64_t time = 0;
  if (!g_source.query(name, &time)) {
    if (g_source.mount_scenario) g_source.mount_scenario();
    if (!g_source.query(name, &time)) {
      *error = "file not found";
      return false;
    }
  }
  std::vector<uint8_t> bytes;
  if (!g_source.read(name, &bytes)) {
    *error = "file cannot be read";
    return false;
  }
  TParsedObject parsed;
  if (!ParseScriptObject(bytes.data(), bytes.size(), &parsed, error)) return false;
  o->file_time = time;
  o->entry = parsed.entry;
  o->line_count = parsed.line_count;
  o->function_count = static_cast<int32_t>(parsed.functions.size());
  o->code_size = static_cast<int32_t>(parsed.code.size());
  o->functions = static_cast<TFunctionEntry*>(malloc(sizeof(TFunctionEntry) * (parsed.functions.size() + 1)));
  if (o->functions == nullptr) ProcessExit(-1);
  if (!parsed.functions.empty()) memcpy(o->functions, parsed.functions.data(), sizeof(TFunctionEntry) * parsed.functions.size());
  o->code = CopyCode(parsed.code);
  return true;
}

TScriptObject* FindLoaded(const char* object_name) {
  for (TScriptObject* o = g_objects; o != nullptr; o = o->next) {
    if (SjisStrICmp(o->name, object_name) == 0) return o;
  }
  return nullptr;
}

int32_t FindInTable(const TScriptObject* o, uint32_t hash) {
  for (int32_t i = 0; i < o->function_count; ++i) {
    if (o->functions[i].hash == hash) return static_cast<int32_t>(o->functions[i].offset);
  }
  return -1;
}

}  // namespace

bool ParseScriptObject(const uint8_t* data, size_t size, TParsedObject* out, std::string* error) {
  *out = TParsedObject{};
  if (size < 16) {
    *error = "shorter than the magic";
    return false;
  }
  if (memcmp(data, kObjectMagicPlain, 16) == 0) {
    out->scrambled = false;
  } else if (memcmp(data, kObjectMagicScrambled, 16) == 0) {
    out->scrambled = true;
  } else {
    *error = "bad magic";
    return false;
  }
  if (size < 28) {
    *error = "header cut short";
    return false;
  }
  uint32_t entry = ReadU32(data + 16);
  uint32_t lines = ReadU32(data + 20);
  uint32_t count = ReadU32(data + 24);
  // Sizes in 64 bits: nothing below can wrap.
  uint64_t table_end = 28 + uint64_t{count} * 8;
  if (table_end + 4 > size) {
    *error = "function table beyond the end of the file";
    return false;
  }
  uint32_t code_size = ReadU32(data + table_end);
  uint64_t code_start = table_end + 4;
  if (code_size > 0x7FFFFFF0u || code_start + code_size > size) {
    *error = "code block beyond the end of the file";
    return false;
  }
  if (lines > static_cast<uint32_t>(kObjectMaxLines)) {
    *error = "absurd line count";
    return false;
  }
  if (entry != 0xFFFFFFFFu && entry >= code_size) {
    *error = "entry offset outside the code";
    return false;
  }
  out->entry = entry == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(entry);
  out->line_count = static_cast<int32_t>(lines);
  out->functions.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    out->functions[i].hash = ReadU32(data + 28 + 8 * uint64_t{i});
    out->functions[i].offset = ReadU32(data + 32 + 8 * uint64_t{i});
    if (out->functions[i].offset >= code_size) {
      *error = "function offset outside the code";
      return false;
    }
  }
  out->code.assign(data + code_start, data + code_start + code_size);
  if (out->scrambled && !out->code.empty()) DescrambleScriptObject(out->code.data(), out->code.size());
  return true;
}

void SetObjectSource(const TObjectSource& source) { g_source = source; }
const TObjectSource& GetObjectSource() { return g_source; }
const TObjectSource& DefaultObjectSource() { return kPackSource; }

std::string ObjectNameOf(const char* file_name) {
  // The base name: after the last folder separator, before the last dot. The
  // walk goes by characters, because a trail byte can be 0x5C.
  const char* base = file_name;
  for (const char* p = file_name; *p != '\0'; p = SjisNextChar(p)) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  const char* dot = nullptr;
  for (const char* p = base; *p != '\0'; p = SjisNextChar(p)) {
    if (*p == '.') dot = p;
  }
  std::string name(base, dot != nullptr ? static_cast<size_t>(dot - base) : strlen(base));
  name += ".ovo";
  if (name.size() > static_cast<size_t>(kObjectNameMax)) {
    ScriptError("ファイル名[%s]が長すぎます%d文字以内にしてください。", file_name, kObjectNameMax);
    name.resize(kObjectNameMax);
  }
  std::vector<char> upper(name.begin(), name.end());
  upper.push_back('\0');
  SjisToUpper(upper.data());
  return std::string(upper.data());
}

TScriptObject* TryLoadScriptObject(const char* file_name, std::string* error) {
  std::string object_name = ObjectNameOf(file_name);
  TScriptObject* o = FindLoaded(object_name.c_str());
  if (o != nullptr) {
    uint64_t time = 0;
    // A record whose last reload failed has no code: it is read again.
    if (o->code != nullptr && g_source.query(object_name.c_str(), &time) && time == o->file_time) return o;
    // Changed: the same record takes the new code; frames still running in
    // the old block keep it alive.
    Retire(o);
    ForgetReadMarkCaches();
    if (!ReadInto(o, object_name.c_str(), error)) return nullptr;
    o->read_marks = FindReadMark(o->name, o->line_count);
    return o;
  }
  o = static_cast<TScriptObject*>(calloc(1, sizeof(TScriptObject)));
  if (o == nullptr) ProcessExit(-1);
  // The file is looked up by the object name ("START.OVO"), whatever folder
  // or extension the caller gave.
  if (!ReadInto(o, object_name.c_str(), error)) {
    free(o->functions);
    free(o->code);
    free(o);
    return nullptr;
  }
  memcpy(o->name, object_name.c_str(), object_name.size() + 1);
  o->name_key = Crc32String(o->name);
  o->next = g_objects;
  g_objects = o;
  o->read_marks = FindReadMark(o->name, o->line_count);
  return o;
}

TScriptObject* LoadScriptObject(const char* name) {
  for (;;) {
    std::string error;
    TScriptObject* o = TryLoadScriptObject(name, &error);
    if (o != nullptr) return o;
    // Cancel ends the program inside the box; Retry reads the file again.
    MsgBoxErrorRetry("OvraniObj : ファイル [%s] の読み込みで失敗しました", name);
  }
}

TScriptObject* GetObjectList() { return g_objects; }

void FreeAllObjects() {
  while (g_objects != nullptr) {
    TScriptObject* o = g_objects;
    g_objects = o->next;
    while (o->retired != nullptr) {
      TRetiredCode* r = o->retired;
      o->retired = r->next;
      DropPredecodedBlock(r->code);
      free(r->code);
      free(r);
    }
    free(o->functions);
    DropPredecodedBlock(o->code);
    free(o->code);
    free(o);
  }
  g_call_targets.clear();
  g_call_index.clear();
  ++g_code_generation;
}

TScriptObject* FindObjectOfCode(const uint8_t* p, uint8_t** code, uint32_t* size) {
  if (p == nullptr) return nullptr;
  for (TScriptObject* o = g_objects; o != nullptr; o = o->next) {
    if (o->code != nullptr && InBlock(p, o->code, static_cast<uint32_t>(o->code_size))) {
      if (code) *code = o->code;
      if (size) *size = static_cast<uint32_t>(o->code_size);
      return o;
    }
    for (TRetiredCode* r = o->retired; r != nullptr; r = r->next) {
      if (InBlock(p, r->code, r->size)) {
        if (code) *code = r->code;
        if (size) *size = r->size;
        return o;
      }
    }
  }
  return nullptr;
}

TScriptObject* FindCurrentObject() {
  return g_cur_frame != nullptr ? FindObjectOfCode(g_cur_frame->ip) : nullptr;
}

uint8_t* FindFunctionFrom(uint32_t hash, const uint8_t* from, TScriptObject** found) {
  TScriptObject* here = FindObjectOfCode(from);
  if (here != nullptr) {
    int32_t offset = FindInTable(here, hash);
    if (offset >= 0) {
      if (found) *found = here;
      return here->code + offset;
    }
  }
  for (TScriptObject* o = g_objects; o != nullptr; o = o->next) {
    int32_t offset = FindInTable(o, hash);
    if (offset >= 0) {
      if (found) *found = o;
      return o->code + offset;
    }
  }
  // The report is shown even in release mode: a missing function means the
  // game cannot go on. It is made once and the caller ends the thread
  // (answering Retry could only repeat it). The mode is put back afterwards,
  // so a release game does not turn into a development run.
  const int32_t mode = g_run.release_mode;
  g_run.release_mode = 0;
  ScriptError("関数 [%08X] がメモリ上に発見できませんでした。\n関数が存在する場合には、$load_libraryを忘れていませんか？\nグループ指定(@～～)は正しく行われていますか？", hash);
  g_run.release_mode = mode;
  if (found) *found = nullptr;
  return nullptr;
}

uint8_t* FindFunction(uint32_t hash) {
  return FindFunctionFrom(hash, g_cur_frame != nullptr ? g_cur_frame->ip : nullptr);
}

uint8_t* ResolveCallSite(uint8_t* cache_word, uint32_t hash, const uint8_t* site, TScriptObject** callee) {
  ++g_resolve_count;
  const TScriptObject* caller = FindObjectOfCode(site);
  TScriptObject* target = nullptr;
  uint8_t* address = FindFunctionFrom(hash, site, &target);
  if (callee) *callee = target;
  if (address == nullptr) return nullptr;
  uint64_t key = uint64_t{hash} << 32 ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(caller));
  uint32_t index;
  auto it = g_call_index.find(key);
  if (it != g_call_index.end() && g_call_targets[it->second].caller == caller &&
      g_call_targets[it->second].hash == hash) {
    index = it->second;
  } else {
    index = static_cast<uint32_t>(g_call_targets.size());
    g_call_targets.push_back(TCallTarget{});
    g_call_index[key] = index;
  }
  TCallTarget& e = g_call_targets[index];
  e.hash = hash;
  e.generation = g_code_generation;
  e.caller = caller;
  e.callee = target;
  e.offset = static_cast<uint32_t>(address - target->code);
  uint32_t word = index + 1;
  const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  WriteCodeBytes(cache_word, bytes, 4);
  return address;
}

int CallResolveCount() { return g_resolve_count; }

bool StartScriptFile(const char* name) {
  TScriptObject* o = LoadScriptObject(name);
  ResetThread(g_cur_thread);
  if (o->entry < 0) {
    ScriptError("[%s]実行関数が設定されていません。", name);
    // Nothing to run: the thread ends instead of running outside the code.
    g_cur_thread->state = kThreadEnded;
    return false;
  }
  g_cur_frame->ip = o->code + o->entry;
  g_cur_frame->code = o->code;
  g_cur_frame->code_size = static_cast<uint32_t>(o->code_size);
  return true;
}

void EnterScriptFunction(int n, uint8_t* target, const TScriptObject* in) {
  // The arguments must be the caller's own values.
  if (!FrameHolds(n)) return;
  PushInt(n);
  PushFrame(g_cur_thread);
  TFrame* caller = &g_cur_thread->frames[g_cur_thread->depth - 1];
  caller->count -= n + 1;
  g_cur_frame->locals_base = caller->count + n + 1;
  g_cur_frame->ip = target;
  g_cur_frame->code = in->code;
  g_cur_frame->code_size = static_cast<uint32_t>(in->code_size);
}

void CallScriptFunction(uint32_t hash, int n) {
  if (!FrameHolds(n)) return;
  g_cur_frame->discard = 0;
  TScriptObject* o = nullptr;
  uint8_t* target = FindFunctionFrom(hash, g_cur_frame->ip, &o);
  if (o != nullptr) {
    EnterScriptFunction(n, target, o);
    return;
  }
  // Missing function: a frame that only returns, so the caller goes on
  // with the int 0 as the result.
  PushInt(n);
  PushFrame(g_cur_thread);
  g_cur_thread->frames[g_cur_thread->depth - 1].count -= n + 1;
  g_cur_frame->ip = nullptr;
  PushInt(0);
}
