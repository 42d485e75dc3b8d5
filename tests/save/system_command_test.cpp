// The numbered system commands, the system mode with its parked click
// regions, and the interrupt of a running system screen.
#include <gtest/gtest.h>

#include "files/registry.h"
#include "platform/msgbox.h"
#include "save_fixture.h"
#include "tools/lib/ovoasm.h"

namespace {

std::vector<void*>& FreedLists() {
  static std::vector<void*> freed;
  return freed;
}

class SystemCommandTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    FreedLists().clear();
    g_save_hooks.free_click_regions = [](void* list) { FreedLists().push_back(list); };
    Reset();
    // $on records 1000 + the one value an event hands it (or 1000 alone).
    Load(".lines 5\n.entry main\n.func \"$main@GLOBAL\" main\n.func \"$on@GLOBAL\" on\n"
         "main:\n    builtin.drop 0x12 0\n    ret\n"
         "on:\n    load int _n slot=-1\n    push.i 1000\n    add.i\n    builtin.drop 0x10 1\n    push.i 0\n    ret\n");
    main_ = Main();
    g_wait_runs_left = 1 << 30;  // main waits for ever; events run on top of it
  }
  // Registers $on for an event on the main thread.
  void Listen(uint32_t event) {
    uint32_t hash = 0;
    AsmNameHash("$on@GLOBAL", &hash);
    SetCurrentThread(Main());
    AddEventHandler(event, hash);
  }
  // Lets the main thread run what the events pushed on it; what the handlers
  // recorded.
  void RunMain() {
    SetCurrentThread(Main());
    SetRunState(kRunOn);
    RunInterpreter();
  }
  std::vector<int> Handled() {
    std::vector<int> out;
    for (int v : RunLog()) {
      if (v >= 1000) out.push_back(v);
    }
    return out;
  }
};

TEST_F(SystemCommandTest, CommandsRaiseTheirHooks) {
  int count = 0;
  const TSystemCommandRow* rows = SystemCommandRows(&count);
  const uint32_t expected[][2] = {{1, 0xAAF02220}, {3, 0x7CE76169}, {91, 0x5399D3AF}, {92, 0x57B19BF8},
                                  {93, 0xAD050BFF}, {95, 0x4A6BF175}, {96, 0x5CF65741}, {97, 0x2BF167D7},
                                  {98, 0xCA908215}, {99, 0x24B05F59}};
  for (const auto& e : expected) {
    bool found = false;
    for (int i = 0; i < count; ++i) found |= rows[i].number == static_cast<int>(e[0]) && rows[i].hook == e[1];
    EXPECT_TRUE(found) << e[0];
    RunLog().clear();
    FreeAllEventHandlers();
    Listen(e[1]);
    RequestSystemCommand(static_cast<int>(e[0]));
    EXPECT_EQ(RunSystemCommand(), 0);
    EXPECT_EQ(GetLastSystemCommand(), static_cast<int>(e[0]));
    RunMain();
    EXPECT_EQ(Handled(), (std::vector<int>{1000})) << e[0];
    // Nothing pending: nothing runs again.
    RunLog().clear();
    EXPECT_EQ(RunSystemCommand(), 0);
    RunMain();
    EXPECT_TRUE(Handled().empty()) << e[0];
  }
}

TEST_F(SystemCommandTest, WideModeCommandHandsOnTheSetting) {
  ProgramRegWriteInt("WideMode", 1);
  Listen(0xEDF9F4F1);
  RequestSystemCommand(94);
  SetCurrentThread(nullptr);  // the thread that ran last was freed
  RunSystemCommand();
  RunMain();
  EXPECT_EQ(Handled(), (std::vector<int>{1001}));
}

TEST_F(SystemCommandTest, LockedInputLetsOnlyScreenAndCloseCommandsThrough) {
  g_save_hooks.is_input_locked = [] { return 1; };
  for (int n : {1, 3, 5, 6, 91, 96, 99}) {
    RequestSystemCommand(n);
    RunSystemCommand();
    EXPECT_EQ(GetLastSystemCommand(), 0) << n;
  }
  for (int n : {92, 93, 94, 95}) {
    RequestSystemCommand(n);
    RunSystemCommand();
    EXPECT_EQ(GetLastSystemCommand(), n);
  }
}

TEST_F(SystemCommandTest, ASystemScreenHoldsCommandsAndIsAskedToClose) {
  Listen(0xAAF02220);
  Listen(0x42629F01);
  ASSERT_EQ(PrepareSystemCommand(1), 1);
  RequestSystemCommand(1);
  NotifySystemModeInterrupt();  // no system mode yet: nothing raised
  RunSystemCommand();
  RunMain();
  EXPECT_EQ(Handled(), (std::vector<int>{1000}));
  // The screen's script enters the mode of the command that opened it.
  EnterSystemMode(Main());
  EXPECT_EQ(GetSystemMode(), 1);
  EXPECT_EQ(GetLastSystemCommand(), 0);
  EXPECT_EQ(PrepareSystemCommand(1), 0);  // that screen is open already
  ASSERT_EQ(PrepareSystemCommand(3), 1);
  RequestSystemCommand(3);
  RunLog().clear();
  NotifySystemModeInterrupt();
  EXPECT_EQ(RunSystemCommand(), 0);
  RunMain();
  EXPECT_EQ(Handled(), (std::vector<int>{1000}));  // the interrupt hook, not the save screen
  NotifySystemModeInterrupt();                     // the request was cleared
  LeaveSystemMode(Main());
  EXPECT_EQ(GetSystemMode(), 0);
  RunSystemCommand();
  EXPECT_EQ(GetLastSystemCommand(), 3);
  // A mode entered without a command is the script's own.
  EnterSystemMode(Main());
  EXPECT_EQ(GetSystemMode(), 3);
  LeaveSystemMode(Main());
  EnterSystemMode(Main());
  EXPECT_EQ(GetSystemMode(), 9999);
}

TEST_F(SystemCommandTest, ClearDropsThePendingCommand) {
  RequestSystemCommand(1);
  PrepareSystemCommand(3);
  ClearSystemCommand();
  RunSystemCommand();
  EXPECT_EQ(GetLastSystemCommand(), 0);
}

TEST_F(SystemCommandTest, ParkedClickRegionsGoBackToTheirThread) {
  static int parked = 0, screen = 0, other_list = 0;
  TThread* owner = Main();
  owner->click_regions = &parked;
  EnterSystemMode(owner);
  EXPECT_EQ(owner->click_regions, nullptr);
  owner->click_regions = &screen;  // the screen's own regions
  TThread* other = NewScriptThread(-1);
  other->click_regions = &other_list;
  // Left from another thread: the caller's regions go, the owner's screen
  // regions go, and the parked list is the owner's again.
  LeaveSystemMode(other);
  EXPECT_EQ(owner->click_regions, &parked);
  EXPECT_EQ(other->click_regions, nullptr);
  EXPECT_EQ(FreedLists(), (std::vector<void*>{&other_list, &screen}));
  // A reset frees a list still parked.
  FreedLists().clear();
  EnterSystemMode(owner);
  ResetSystemCommands();
  EXPECT_EQ(FreedLists(), (std::vector<void*>{&parked}));
  owner->click_regions = nullptr;
  // A load request ends the mode and frees the parked list too.
  owner->click_regions = &screen;
  EnterSystemMode(owner);
  FreedLists().clear();
  EndSystemModeForLoad();
  EXPECT_EQ(GetSystemMode(), 0);
  EXPECT_EQ(FreedLists(), (std::vector<void*>{&screen}));
}

TEST_F(SystemCommandTest, QuickLoadCommandAsksTheFrameLoopForTheLoad) {
  TScriptObject* o = GetObjectList();
  Main()->frames[0].ip = o->code;
  SaveState().save_enabled = SaveState().save_menu_enabled = 1;
  TakeSaveSnapshot();
  RequestSystemCommand(6);
  EXPECT_EQ(RunSystemCommand(), 0);
  EXPECT_TRUE(Exists("savedata/ovrani_quick1.sav"));
  ProgramRegWriteInt("QuickloadFailsafe", 0);
  RequestSystemCommand(5);
  EXPECT_NE(RunSystemCommand(), 0);
  EXPECT_EQ(SaveState().load_path, Os("savedata/ovrani_quick1.sav"));
  // The dialogs are not there: cancelled.
  RequestSystemCommand(2);
  EXPECT_EQ(RunSystemCommand(), 0);
}

}  // namespace
