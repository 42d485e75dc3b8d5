// Support for the dispatcher, error-report, frame-loop and event tests: the
// real dispatcher installed, recording built-ins added as rows, and threads
// started at named functions.
#pragma once
#include <string>
#include <vector>

#include "vm/dispatch.h"
#include "vm/events.h"
#include "vm/run_control.h"
#include "vm_fixture.h"

// Built-ins the tests add: 0x10 records its first int argument; 0x11 records
// the stack count at entry; 0x12 waits while the counter it is given is
// positive (counting it down) and records each run.
constexpr uint32_t kRecIntKey = 0x10;
constexpr uint32_t kRecCountKey = 0x11;
constexpr uint32_t kWaitKey = 0x12;

std::vector<int>& RunLog();
extern int g_wait_runs_left;

class RunTest : public VmTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Loads TEST.OVO from the listing without running it.
  void Load(const std::string& listing);
  // A new thread (id -1: the next free id) standing at the named function.
  TThread* StartAt(const char* function, int32_t id = -1);
};
