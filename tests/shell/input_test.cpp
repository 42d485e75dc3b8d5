// Input slots through the real chain: scripted keys and clicks are pumped
// through MainWindowProc into InputMessageHandler and latched per frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"
#include "shell/input.h"
#include "shell/main_window.h"

namespace {

// Drives the input state with headless key, mouse and focus events and checks the slots, triggers
// and answers that come out. The Input fixture builds a main window and links the input code to
// globals that the tests write, so frame time, system command and auto mode are set by hand and
// requested skip modes collect in g_skip_modes. A test raises events, then Frame pumps them
// through the window and latches the result, and the queries follow. The last test reaches the
// same built-ins by key, from an assembled object run by the interpreter.
int32_t g_frame_time = 1000;
std::vector<int> g_skip_modes;
int g_system_command = 0;
int g_auto = 0;

class Input : public ::testing::Test {
 protected:
  // All state is global, so it is cleared before the window is made and the links are in place
  // before any message can arrive. The closing ResetInput and PumpMessages use up what window
  // creation left behind, so a test's first Frame handles just its own events.
  void SetUp() override {
    HeadlessResetWindows();
    ResetMainWindowState();
    ResetInputForTest();
    ClockUseVirtual(1000);
    // Press ages are measured on this value through the frame_time link. The tests move it
    // themselves; the virtual clock stays at 1000.
    g_frame_time = 1000;
    g_skip_modes.clear();
    g_system_command = 0;
    g_auto = 0;
    TInputLinks links;
    links.frame_time = [] { return g_frame_time; };
    links.set_skip_mode = [](int m) { g_skip_modes.push_back(m); };
    links.last_system_command = [] { return g_system_command; };
    links.is_auto_mode = [] { return g_auto; };
    // The presentation area: x below 600 (bars to the right of it).
    links.screen_hit_test = [](int x, int y) { return x >= 0 && x < 600 && y >= 0 && y < 480 ? 1 : 0; };
    SetInputLinks(links);
    ASSERT_TRUE(RegisterMainWindowClass(nullptr));
    w = CreateMainWindow("t", WS_CAPTION, 0, 0, 640, 480);
    ASSERT_NE(w, nullptr);
    ResetInput();
    PumpMessages();
  }
  void TearDown() override {
    HeadlessResetWindows();
    ResetMainWindowState();
    ResetInputForTest();
    ClockUseReal();
  }
  void Press(int vk) { HeadlessKeyDown(w, vk); }
  void Release(int vk) { HeadlessKeyUp(w, vk); }
  // One frame: pump, latch.
  void Frame() {
    // Pumping comes first: the latch copies what the handlers have recorded, so the other order
    // would show each event one frame late.
    PumpMessages();
    LatchInput();
  }
  // Slots are collected in rising number, so the expected lists in the tests must be written in
  // that order too.
  std::vector<int> HeldSlots() {
    std::vector<int> out;
    for (int s = 0; s < 256; ++s)
      if (IsInputHeld(s)) out.push_back(s);
    return out;
  }
  HWND w = nullptr;
};

TEST_F(Input, AQuickPressIsHeldFor15msAndTriggersFor60ms) {
  Press('A');
  Release('A');
  Frame();
  EXPECT_EQ(IsInputHeld('A'), 1);
  // The press is stamped at 1000. It counts as held at 1014 and no longer at 1015, because the key
  // is already up and only the stamp keeps it held.
  g_frame_time += 14;
  EXPECT_EQ(IsInputHeld('A'), 1);
  g_frame_time += 1;
  EXPECT_EQ(IsInputHeld('A'), 0);
  // Now 1000 + 14 + 1 + 44 = 1059, the last millisecond at which the trigger is still valid.
  g_frame_time += 44;
  EXPECT_EQ(TakeInputTrigger('A'), 1);
  EXPECT_EQ(TakeInputTrigger('A'), 1);  // the same frame answers alike
  Frame();
  EXPECT_EQ(TakeInputTrigger('A'), 0);  // taken: the next latch holds no press
  Press('A');
  Frame();
  // Exactly 60 ms after the second press the trigger has expired without being taken, while held
  // still answers 1 from the down flag.
  g_frame_time += 60;
  EXPECT_EQ(TakeInputTrigger('A'), 0);
  EXPECT_EQ(IsInputHeld('A'), 1);  // still down
}

TEST_F(Input, SpaceDecidesOrErases) {
  struct TCase {
    int role;
    std::vector<int> held;
  };
  const TCase cases[] = {{0, {32, kSlotDecide}}, {1, {32, kSlotErase}}};
  for (const TCase& c : cases) {
    SetSpaceKeyRole(c.role);
    Press(VK_SPACE);
    Frame();
    EXPECT_EQ(HeldSlots(), c.held);
    Release(VK_SPACE);
    // The step must exceed the 15 ms hold time, or the released key would still be reported from
    // its press stamp.
    g_frame_time += 100;
    Frame();
    EXPECT_TRUE(HeldSlots().empty());
  }
  SetSpaceKeyRole(5);  // other values change nothing
  EXPECT_EQ(KeyRole(VK_SPACE), kRoleOwn | kRoleErase);
}

TEST_F(Input, ShiftTabAndTabRelease) {
  Press(VK_SHIFT);
  Press(VK_TAB);
  Frame();
  g_frame_time += 100;  // only down flags count now
  EXPECT_EQ(HeldSlots(), (std::vector<int>{VK_TAB, VK_SHIFT, kSlotShiftTab, kSlotRightward, kSlotSkip}));
  // Letting go of Tab also clears the combined Shift+Tab slot and the rightward slot, although
  // Shift stays down.
  Release(VK_TAB);
  Frame();
  EXPECT_EQ(HeldSlots(), (std::vector<int>{VK_SHIFT, kSlotSkip}));
  // Shift goes up before Tab goes down, so this Tab counts as plain and moves leftward. Shift's
  // own press is 100 ms old by now and no longer holds its slot.
  Release(VK_SHIFT);
  Press(VK_TAB);
  Frame();
  EXPECT_EQ(HeldSlots(), (std::vector<int>{VK_TAB, kSlotTab, kSlotLeftward}));
  EXPECT_EQ(g_skip_modes, (std::vector<int>{2, 0}));  // held skip from Shift, ended
}

TEST_F(Input, NineAndFunctionKeysSetNoSlotButAreTheLastKey) {
  for (int vk : {static_cast<int>('9'), VK_F1, VK_F5, VK_MENU}) {
    int before = GetInputPressCount();
    Press(vk);
    Frame();
    EXPECT_TRUE(HeldSlots().empty()) << vk;
    EXPECT_EQ(GetInputPressCount(), before);
    if (vk != VK_MENU) {
      EXPECT_EQ(TakeLastKey(), vk);  // Alt arrives as a system key
    }
    // Taking the last key clears it, so a second call gets 0. For Alt this is the first call, and
    // it gets 0 because no last key was recorded.
    EXPECT_EQ(TakeLastKey(), 0);
    Release(vk);
    Frame();
  }
}

TEST_F(Input, RepeatFilterSwallowsThreeQuickRepeats) {
  Press(VK_RETURN);
  Release(VK_RETURN);
  Frame();
  ArmRepeatFilter(kFilterDecide);
  int recorded = 0;
  for (int i = 0; i < 4; ++i) {
    g_frame_time += 100;
    // A swallowed Enter raises the count by 1, for its own slot, and adds 0 to recorded; one that
    // passes raises it by 2 and adds 1. Presses at 1100, 1200 and 1300 are swallowed and the one
    // at 1400 passes.
    int before = GetInputPressCount();
    Press(VK_RETURN);
    Release(VK_RETURN);
    Frame();
    // Enter's own slot always counts; the decide slot only when not swallowed.
    recorded += GetInputPressCount() - before - 1;
  }
  EXPECT_EQ(recorded, 1);  // the fourth
  // A press 350 ms or more after the previous one passes and disarms.
  ArmRepeatFilter(kFilterDecide);
  g_frame_time += 350;
  EXPECT_EQ(FilterRepeatPress(kFilterDecide), 0);
  // Only 10 ms have gone by, far less than 350, yet the press passes: the call before has disarmed
  // the filter.
  g_frame_time += 10;
  EXPECT_EQ(FilterRepeatPress(kFilterDecide), 0);
}

TEST_F(Input, LockedInputAnswersZeroWhileLiveStateFollows) {
  LockInput();
  Press('A');
  Press(VK_RETURN);
  HeadlessMouseButton(w, 0, true, 10, 10);
  Frame();
  EXPECT_TRUE(HeldSlots().empty());
  EXPECT_EQ(TakeInputTrigger(kSlotDecide), 0);
  EXPECT_EQ(IsInputLocked(), 1);
  int count;
  const TInputBuiltin* bi = InputBuiltins(&count);
  for (int i = 0; i < count; ++i)
    if (std::string(bi[i].name) == "input_get_held") {
      EXPECT_EQ(bi[i].handler(nullptr), 0);
    }
  // While a system command is handled the lock is not in force.
  g_system_command = 1;
  EXPECT_EQ(IsInputLocked(), 0);
  // The latch made in Frame was taken under the lock and is empty, so a new one is needed to show
  // the keys. They went down while locked, and the live state kept them.
  LatchInput();
  EXPECT_EQ(IsInputHeld('A'), 1);
  g_system_command = 0;
  UnlockInput();
  LatchInput();
  EXPECT_EQ(IsInputHeld(kSlotDecide), 1);
}

TEST_F(Input, AClickOnTheBarsIsATriggerButNotHeld) {
  HeadlessMouseMove(w, 100, 100);
  // x = 620 lies outside the linked hit test, which ends at 600.
  HeadlessMouseButton(w, 0, true, 620, 100);
  Frame();
  // 20 ms is past the 15 ms hold time but within the 60 ms trigger time, so held depends on the
  // down flag alone while the trigger can still be taken.
  g_frame_time += 20;
  EXPECT_EQ(IsInputHeld(kSlotDecide), 0);
  EXPECT_EQ(TakeInputTrigger(kSlotDecide), 1);
  EXPECT_EQ(GetMouseX(), 100);  // the position stays the last one inside
  EXPECT_EQ(g_skip_modes, (std::vector<int>{8}));
  HeadlessMouseButton(w, 0, false, 620, 100);
  HeadlessMouseButton(w, 1, true, 50, 60);
  Frame();
  g_frame_time += 20;
  EXPECT_EQ(IsInputHeld(kSlotCancel), 1);
  EXPECT_EQ(GetMouseX(), 50);
  EXPECT_EQ(GetMouseY(), 60);
}

TEST_F(Input, KeyGrabKeepsLastKeyAndSkipButNoSlots) {
  int count;
  const TInputBuiltin* bi = InputBuiltins(&count);
  // Finds a built-in by name and calls it without arguments. An unknown name fails the test and
  // gives -99, which none of the expectations below accept.
  auto call = [&](const char* name) {
    for (int i = 0; i < count; ++i)
      if (std::string(bi[i].name) == name) return bi[i].handler(nullptr);
    ADD_FAILURE() << name;
    return -99;
  };
  EXPECT_EQ(call("key_grab"), 1);
  // The second grab answers 0 because the keys are already grabbed.
  EXPECT_EQ(call("key_grab"), 0);
  Press('Q');
  Press(VK_CONTROL);
  Frame();
  EXPECT_TRUE(HeldSlots().empty());
  EXPECT_EQ(TakeLastKey(), VK_CONTROL);
  EXPECT_EQ(g_skip_modes, (std::vector<int>{4}));  // Ctrl without CTRLKEYDEF: skip all
  // Alt is claimed with result 1, so the default menu processing never sees it.
  EXPECT_EQ(SendMessageA(w, WM_SYSKEYDOWN, VK_MENU, 1 << 29), 1);
  EXPECT_EQ(call("key_ungrab"), 0);
  EXPECT_EQ(SendMessageA(w, WM_SYSKEYDOWN, VK_MENU, 1 << 29), 0);
}

TEST_F(Input, VirtualPositionBackToTheLastRealOne) {
  HeadlessMouseMove(w, 120, 130);
  Frame();
  SetMousePos(300, 200);
  EXPECT_EQ(GetMouseX(), 300);
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(w, &p);
  EXPECT_EQ(p.x, 300);
  // An x of -10000 drops the virtual position and returns to the last one the mouse itself
  // reported, (120, 130). The system pointer is moved back along with it.
  SetMousePos(-10000, 0);
  EXPECT_EQ(GetMouseX(), 120);
  EXPECT_EQ(GetMouseY(), 130);
  GetCursorPos(&p);
  ScreenToClient(w, &p);
  EXPECT_EQ(p.x, 120);
}

TEST_F(Input, WheelStampsPageSlotsAndFocusClearsDownFlags) {
  HeadlessMouseWheel(w, 1);
  Press(VK_DOWN);
  Frame();
  EXPECT_EQ(TakeInputTrigger(kSlotWheelUp), 1);
  EXPECT_EQ(IsInputHeld(kSlotDown), 1);
  // No key-up arrives for Down here; losing the focus must clear the flag. The 100 ms that follow
  // rule out the press stamp as a reason for held.
  HeadlessFocus(w, false);
  g_frame_time += 100;
  Frame();
  EXPECT_EQ(IsInputHeld(kSlotDown), 0);
}

TEST_F(Input, CapsLockIsOurOwnToggle) {
  SetCapsLock(1);
  SetCapsLock(1);  // already on as far as we know: no second press
  Frame();
  // The low bit of GetKeyState is the toggle. Had the second call pressed the key again, the bit
  // would be back at 0.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  EXPECT_EQ(IsCapsSkipOn(), 1);  // CAPSMODE 0
  EXPECT_EQ(IsCapsAutoOn(), 0);
  SetCapsLock(0);
  Frame();
  EXPECT_EQ(IsCapsSkipOn(), 0);
}

TEST_F(Input, PointerHidesOnlyInsideTheWindow) {
  EXPECT_EQ(IsCursorShown(), 1);
  HideMouseCursor();
  EXPECT_EQ(IsCursorShown(), 1);  // the mouse never came in
  HeadlessMouseMove(w, 10, 10);
  Frame();
  HideMouseCursor();
  EXPECT_EQ(IsCursorShown(), 0);
  ShowMouseCursor();
  EXPECT_EQ(IsCursorShown(), 1);
  EXPECT_NE(GetCursor(), nullptr);
}

TEST(InputBuiltins, NoKeyOrNameRepeats) {
  int count;
  const TInputBuiltin* bi = InputBuiltins(&count);
  // The count is fixed here, so adding or removing a built-in means changing this number as well.
  EXPECT_EQ(count, 19);
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j) {
      EXPECT_NE(bi[i].key, bi[j].key) << bi[i].name;
      // One side is made a std::string so that the text is compared; two plain char pointers would
      // compare addresses.
      EXPECT_NE(std::string(bi[i].name), bi[j].name);
    }
}

TEST(InputRoles, TableMatchesTheRoles) {
  struct TCase {
    int vk;
    uint16_t role;
  };
  // Roles are sums of bits: 3 is 1 + 2 and 129 is 1 + 128. The zero rows include '9', Alt and F1,
  // which the slot test above also finds without a slot. Space has no row, since SetSpaceKeyRole
  // changes its role at run time.
  const TCase cases[] = {{0x0D, 3}, {0x58, 3},  {0x1B, 5},  {0x60, 5},  {0x10, 129}, {0x14, 129}, {0x68, 9},
                         {0x62, 17}, {0x64, 33}, {0x66, 65}, {0x09, 1},  {0x38, 1},   {0x39, 0},   {0x57, 1},
                         {0x58, 3},  {0x59, 1},  {0x5A, 5},  {0x69, 1},  {0x12, 0},   {0x70, 0},   {0x01, 0}};
  for (const TCase& c : cases) EXPECT_EQ(KeyRole(c.vk), c.role) << c.vk;
}

}  // namespace

// Through the script core: an assembled object calls two input built-ins by
// key with the default dispatcher.
#include "tools/lib/ovoasm.h"
#include "vm/builtin_hook.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

std::vector<int32_t> g_seen_ints;
// A probe built-in: it notes the value on top of the stack, which is the answer of the built-in
// called before it, and pushes 0 as its own result.
int Record(int) {
  g_seen_ints.push_back(StackTop()->i);
  PushInt(0);
  return 0;
}
std::vector<uint8_t> g_object;
// Any name is reported as existing, with a fixed time, so "probe" needs no file on disk; Read then
// hands out the assembled bytes.
bool Query(const char*, uint64_t* time) {
  *time = 1;
  return true;
}
bool Read(const char*, std::vector<uint8_t>* bytes) {
  *bytes = g_object;
  return true;
}

TEST_F(Input, BuiltinsAnswerThroughTheDispatcher) {
  VmRegisterBuiltin(0x7, &Record);
  std::string error;
  ASSERT_TRUE(AssembleObject(".lines 5\n.entry main\nmain:\n"
                             "    builtin 0xd5999d46 0\n    builtin.drop 0x7 1\n"      // key_grab
                             "    builtin 0xd5999d46 0\n    builtin.drop 0x7 1\n"      // again
                             "    push.i 999\n    push.i 17\n    builtin 0xd34e9b28 1\n"  // key_get_async(17)
                             "    builtin.drop 0x7 1\n    ret\n",
                             &g_object, &error))
      << error;
  SetObjectSource(TObjectSource{&Query, &Read, nullptr});
  // Ctrl must be down before the script runs, because the script asks for key 17, which is
  // VK_CONTROL.
  HeadlessKeyDown(w, VK_CONTROL);
  PumpMessages();
  TThread* t = NewScriptThread(0);
  SetCurrentThread(t);
  ASSERT_TRUE(StartScriptFile("probe"));
  RunInterpreter();
  // 1 and 0 are the first and the repeated key_grab. -32768 is 0x8000 as a signed 16-bit number,
  // the bit GetAsyncKeyState sets for a key that is down.
  EXPECT_EQ(g_seen_ints, (std::vector<int32_t>{1, 0, -32768}));
  // The fixture's TearDown resets windows, input and clock but not the script core, so threads,
  // objects and built-ins are released here.
  FreeAllThreads();
  FreeAllObjects();
  VmClearBuiltins();
}

}  // namespace
