/*
 * Swaps the loader's file source for an in-memory map and registers two recording built-ins, so a
 * test can assemble a listing, run it on one script thread and check what the script handed over.
 * SetUp empties the pack and the records and makes the thread that Run and RunMore drive; TearDown
 * frees the VM's shared state for the next test. Run stores the listing as TEST, starts it and
 * leaves the stepping to RunMore.
 */
#include "vm_fixture.h"

#include <cstdio>

#include "files/sjis.h"

namespace {

std::string Key(const char* name) { return ObjectNameOf(name); }

bool FakeQuery(const char* name, uint64_t* time) {
  auto it = FakePack().find(Key(name));
  if (it == FakePack().end()) return false;
  *time = it->second.time;
  return true;
}

bool FakeRead(const char* name, std::vector<uint8_t>* bytes) {
  auto it = FakePack().find(Key(name));
  if (it == FakePack().end()) return false;
  *bytes = it->second.bytes;
  return true;
}

int RecordBuiltin(int argc) {
  TValue* v = StackTop();
  TRecorded r{v->type, 0, 0.0f, ""};
  // Type -1 marks a call made without arguments.
  if (argc < 1) r.type = -1;
  if (v->type == kTypeInt || v->type == kTypeFloat) {
    r.i = v->i;
    r.f = v->f;
  } else if (v->type == kTypeString) {
    r.s = StringText(v->s);
    r.i = v->s->count;
  } else if (IsRefType(v->type)) {
    r.i = v->a->count;
  }
  Recorded().push_back(r);
  PushInt(0);
  return 0;
}

int CountBuiltin(int) {
  // Type -2 tells these entries from RecordBuiltin's. The count is taken before the answer is
  // pushed, so it leaves that 0 out.
  Recorded().push_back(TRecorded{-2, StackCount(), 0.0f, ""});
  PushInt(0);
  return 0;
}

}  // namespace

std::map<std::string, TFakeFile>& FakePack() {
  static std::map<std::string, TFakeFile> pack;
  return pack;
}

std::vector<TRecorded>& Recorded() {
  static std::vector<TRecorded> recorded;
  return recorded;
}

void UseFakePack() { SetObjectSource(TObjectSource{FakeQuery, FakeRead, nullptr}); }

std::vector<uint8_t> AssembleOrDie(const std::string& listing) {
  std::vector<uint8_t> bytes;
  std::string error;
  // A failed expectation is reported with the listing but does not stop the test; the bytes are
  // returned as they stand.
  EXPECT_TRUE(AssembleObject(listing, &bytes, &error)) << error << "\n" << listing;
  return bytes;
}

void PutObject(const std::string& name, const std::string& listing, uint64_t time) {
  FakePack()[Key(name.c_str())] = TFakeFile{AssembleOrDie(listing), time};
}

std::string ListingBytes(const std::string& sjis) {
  std::string out = "x\"";
  // Two digits, the space and the NUL fill this exactly. The text "A" comes out as x"41 00".
  char hex[4];
  for (unsigned char c : sjis) {
    snprintf(hex, sizeof hex, "%02X ", c);
    out += hex;
  }
  return out + "00\"";
}

std::string Program(const std::string& body, const std::string& tail) {
  return ".lines 100\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n" + body + "\n    ret\n" + tail;
}

void VmTest::SetUp() {
  SetScriptErrorEcho(false);
  ClearScriptErrorLog();
  FakePack().clear();
  Recorded().clear();
  UseFakePack();
  VmRegisterBuiltin(kRecordKey, RecordBuiltin);
  VmRegisterBuiltin(kCountKey, CountBuiltin);
  ResetSaveGlobals();
  main_ = NewScriptThread(0);
  SetCurrentThread(main_);
}

void VmTest::TearDown() {
  FreeAllThreads();
  FreeAllObjects();
  FreeGlobalTables();
  FreeAllReadMarks();
  VmClearBuiltins();
  SetBuiltinHook(nullptr);
  SetMessageHook(nullptr);
  SetDebuggerLineHook(nullptr);
  SetReadList("");
  SetLineRead(0);
}

int VmTest::Run(const std::string& listing, int turns) {
  // A new file time for every program, so a loaded TEST.OVO is reloaded.
  static uint64_t time = 1;
  // The counter outlives a single test, and its first value here is 2, above PutObject's default
  // of 1.
  PutObject("TEST", listing, ++time);
  SetCurrentThread(main_);
  if (!StartScriptFile("TEST")) return 0;
  return RunMore(turns);
}

int VmTest::RunMore(int turns) {
  int n = 0;
  while (n < turns && IsThreadListed(main_) != nullptr) {
    SetCurrentThread(main_);
    RunInterpreter();
    ++n;
    // The turn that ends or suspends the thread is already counted, so a script that finishes at
    // once answers 1.
    if (IsThreadListed(main_) == nullptr || main_->state != kThreadRunning) break;
  }
  return n;
}
