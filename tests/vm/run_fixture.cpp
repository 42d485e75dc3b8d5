/*
 * Runs scripts on a virtual clock with three built-ins that append to one shared log, from which a
 * test reads the order of execution. A test loads a listing into the main thread, then may start
 * more threads at named functions.
 */
#include "run_fixture.h"

#include "platform/clock.h"
#include "platform/msgbox.h"

std::vector<int>& RunLog() {
  static std::vector<int> log;
  return log;
}

int g_wait_runs_left = 0;

namespace {

int RecInt(TArgs& a) {
  RunLog().push_back(a.Int(1));
  PushInt(0);
  return 0;
}

int RecCount(TArgs& a) {
  RunLog().push_back(a.base);
  PushInt(0);
  return 0;
}

// With 2 runs left, two calls return 1 and push nothing; the third pushes 7 and returns 0.
int WaitWhile(TArgs&) {
  RunLog().push_back(-100);
  if (g_wait_runs_left > 0) {
    --g_wait_runs_left;
    return 1;
  }
  PushInt(7);
  return 0;
}

}  // namespace

void RunTest::SetUp() {
  VmTest::SetUp();
  ClockUseVirtual(1000);
  ResetRunControlForTests();
  InstallBuiltinDispatcher();
  AddExtraBuiltin({"rec_int", kRecIntKey, TBuiltinKind::Standard, RecInt});
  AddExtraBuiltin({"rec_count", kRecCountKey, TBuiltinKind::Standard, RecCount});
  AddExtraBuiltin({"wait_while", kWaitKey, TBuiltinKind::Wait, WaitWhile});
  RunLog().clear();
  g_wait_runs_left = 0;
  HeadlessClearBoxes();
}

void RunTest::TearDown() {
  FreeAllEventHandlers();
  ClearExtraBuiltins();
  ResetRunControlForTests();
  ClockUseReal();
  VmTest::TearDown();
}

void RunTest::Load(const std::string& listing) {
  // Static, so the time keeps growing across tests and each load carries a later one.
  static uint64_t time = 100000;
  PutObject("TEST", listing, ++time);
  SetCurrentThread(main_);
  StartScriptFile("TEST");
}

TThread* RunTest::StartAt(const char* function, int32_t id) {
  uint32_t hash = 0;
  AsmNameHash(function, &hash);
  TThread* t = NewScriptThread(id);
  SetCurrentThread(t);
  // The code block comes from the head of the object list, so Load must run first.
  TScriptObject* o = GetObjectList();
  t->frames[0].ip = FindFunction(hash);
  t->frames[0].code = o->code;
  t->frames[0].code_size = static_cast<uint32_t>(o->code_size);
  return t;
}
