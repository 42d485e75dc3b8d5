// The game pad through the real chain: fake pads of the headless backend are
// read by PollJoystick, the keys it synthesises arrive as key messages in the
// main window's handlers, and the input state sees them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files/input_slots.h"
#include "platform/clock.h"
#include "platform/joystick.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "shell/input.h"
#include "shell/joystick.h"
#include "shell/main_window.h"

namespace {

// Key messages as the window's chain saw them: '+' down, '-' up, then the code.
std::vector<std::pair<char, int>> g_keys;

int RecordKeys(HWND, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_KEYDOWN) g_keys.emplace_back('+', static_cast<int>(wp));
  if (msg == WM_KEYUP) g_keys.emplace_back('-', static_cast<int>(wp));
  return 0;
}

using TKeys = std::vector<std::pair<char, int>>;
TKeys Down(std::initializer_list<int> keys) {
  TKeys out;
  for (int k : keys) out.emplace_back('+', k);
  return out;
}
TKeys Up(std::initializer_list<int> keys) {
  TKeys out;
  for (int k : keys) out.emplace_back('-', k);
  return out;
}

constexpr UINT kCentre = 32767;

class Joystick : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessResetWindows();
    HeadlessJoystickReset();
    ResetMainWindowState();
    ResetInputForTest();
    ResetJoystickForTest();
    ClockUseVirtual(1000);
    TInputLinks links;
    links.set_joystick_mapping = &SetJoystickMapping;
    SetInputLinks(links);
    ASSERT_TRUE(RegisterMainWindowClass(nullptr));
    w = CreateMainWindow("t", WS_CAPTION, 0, 0, 640, 480);
    ASSERT_NE(w, nullptr);
    ShowWindow(w, SW_SHOW);
    SetFocus(w);
    ResetInput();
    AddWindowHandler(&RecordKeys);
    PumpMessages();
    g_keys.clear();
  }
  void TearDown() override {
    ResetJoystickForTest();
    HeadlessJoystickReset();
    HeadlessResetWindows();
    ResetMainWindowState();
    ResetInputForTest();
    ClockUseReal();
  }
  // One frame 10 ms after the last: the pad is read and the keys delivered.
  TKeys Frame() {
    ClockAdvance(10);
    PollJoystick();
    g_keys.clear();
    PumpMessages();
    return g_keys;
  }
  bool Chained(TWindowHandler h) {
    // A handler in the chain is refused a second time.
    if (AddWindowHandler(h) == 0) {
      RemoveWindowHandler(h);
      return false;
    }
    return true;
  }
  HWND w = nullptr;
};

TEST_F(Joystick, TheStickMovesJustBeyondItsEdges) {
  int pad = HeadlessJoystickPlug();
  struct TCase {
    UINT x, y;
    int bits;
  };
  // The first position that moves and the last that does not, on each side.
  const TCase cases[] = {
      {10921, kCentre, kPadLeft}, {10922, kCentre, 0},         {54612, kCentre, 0},
      {54613, kCentre, kPadRight}, {kCentre, 10921, kPadUp},    {kCentre, 10922, 0},
      {kCentre, 54612, 0},         {kCentre, 54613, kPadDown},  {0, 65535, kPadLeft | kPadDown},
      {65535, 0, kPadRight | kPadUp},
  };
  for (const TCase& c : cases) {
    HeadlessJoystickSet(pad, c.x, c.y, 0);
    EXPECT_EQ(ReadJoystickPad(pad), c.bits) << c.x << "," << c.y;
  }
  EXPECT_EQ(ReadJoystickPad(pad + 1), -1);
}

TEST_F(Joystick, ButtonsThreeAndFourActAsOneAndTwo) {
  int pad = HeadlessJoystickPlug();
  const std::pair<UINT, int> cases[] = {
      {JOY_BUTTON1, kPadFirstButton},  {JOY_BUTTON3, kPadFirstButton},
      {JOY_BUTTON2, kPadSecondButton}, {JOY_BUTTON4, kPadSecondButton},
      {JOY_BUTTON1 | JOY_BUTTON3, kPadFirstButton},
      {JOY_BUTTON3 | JOY_BUTTON4, kPadFirstButton | kPadSecondButton},
  };
  for (auto [buttons, bits] : cases) {
    HeadlessJoystickSet(pad, kCentre, kCentre, buttons);
    EXPECT_EQ(ReadJoystickPad(pad), bits) << buttons;
  }
  // Buttons 1 and 3 together: one press of Escape.
  SetJoystickDevice(0);
  HeadlessJoystickSet(pad, kCentre, kCentre, JOY_BUTTON1 | JOY_BUTTON3);
  EXPECT_EQ(Frame(), Down({0x1B}));
  HeadlessJoystickSet(pad, kCentre, kCentre, JOY_BUTTON3);
  EXPECT_EQ(Frame(), TKeys{});
  HeadlessJoystickSet(pad, kCentre, kCentre, 0);
  EXPECT_EQ(Frame(), Up({0x1B}));
}

TEST_F(Joystick, OnePadIsEscapeEnterAndTheArrowsInTableOrder) {
  int a = HeadlessJoystickPlug();
  int b = HeadlessJoystickPlug();
  SetJoystickDevice(2);  // both pads, combined
  // Left on one pad and right on the other: every bit at once.
  HeadlessJoystickSet(a, 0, 0, JOY_BUTTON1 | JOY_BUTTON2);
  HeadlessJoystickSet(b, 65535, 65535, 0);
  EXPECT_EQ(Frame(), Down({0x1B, 0x0D, 0x26, 0x28, 0x25, 0x27}));
  HeadlessJoystickSet(a, kCentre, kCentre, 0);
  HeadlessJoystickSet(b, kCentre, kCentre, 0);
  EXPECT_EQ(Frame(), Up({0x1B, 0x0D, 0x26, 0x28, 0x25, 0x27}));
}

TEST_F(Joystick, ThePadDrivesTheInputState) {
  int pad = HeadlessJoystickPlug();
  SetJoystickDevice(0);
  HeadlessJoystickSet(pad, kCentre, 65535, JOY_BUTTON2);
  Frame();
  LatchInput();
  EXPECT_EQ(IsInputHeld(kSlotDown), 1);
  EXPECT_EQ(IsInputHeld(kSlotDecide), 1);
  EXPECT_EQ(IsInputHeld(0x28), 1);
  HeadlessJoystickSet(pad, kCentre, kCentre, 0);
  Frame();
  ClockAdvance(100);
  LatchInput();
  EXPECT_EQ(IsInputHeld(kSlotDown), 0);
}

TEST_F(Joystick, AChangedMappingGivesEachPlayerTheirKeys) {
  int a = HeadlessJoystickPlug();
  int b = HeadlessJoystickPlug();
  SetJoystickDevice(0);
  // A change of mapping lets go of every key any mapping may hold, in order.
  g_keys.clear();
  SetJoystickMapping(2);
  PumpMessages();
  EXPECT_EQ(g_keys, Up({0x1B, 0x0D, 0x26, 0x28, 0x25, 0x27, 0x27, 0x25, 0x68, 0x62, 0x64, 0x66, 0x5A, 0x58, 0x49,
                        0x4D, 0x4A, 0x4C}));
  EXPECT_EQ(GetJoystickState().device, -2);  // mode 2 reads both pads
  // The first player: Z, X, I, M, J, L.
  HeadlessJoystickSet(a, 0, 0, JOY_BUTTON1 | JOY_BUTTON2);
  EXPECT_EQ(Frame(), Down({0x5A, 0x58, 0x49, 0x4A}));
  HeadlessJoystickSet(a, 65535, 65535, 0);
  EXPECT_EQ(Frame(), (TKeys{{'-', 0x5A}, {'-', 0x58}, {'-', 0x49}, {'+', 0x4D}, {'-', 0x4A}, {'+', 0x4C}}));
  HeadlessJoystickSet(a, kCentre, kCentre, 0);
  Frame();
  // The second player: Right, Left and the keypad, sent before the first's.
  HeadlessJoystickSet(b, 0, 0, JOY_BUTTON1 | JOY_BUTTON2);
  HeadlessJoystickSet(a, kCentre, kCentre, JOY_BUTTON1);
  EXPECT_EQ(Frame(), Down({0x27, 0x25, 0x68, 0x64, 0x5A}));
  HeadlessJoystickSet(b, 65535, 65535, 0);
  EXPECT_EQ(Frame(), (TKeys{{'-', 0x27}, {'-', 0x25}, {'-', 0x68}, {'+', 0x62}, {'-', 0x64}, {'+', 0x66}}));
  // Back to mode 1: the chosen pad again, with Escape for the first button.
  SetJoystickMapping(1);
  EXPECT_EQ(GetJoystickState().device, 0);
  HeadlessJoystickSet(a, kCentre, kCentre, 0);
  HeadlessJoystickSet(b, kCentre, kCentre, 0);
  Frame();
  HeadlessJoystickSet(a, kCentre, kCentre, JOY_BUTTON1);
  EXPECT_EQ(Frame(), Down({0x1B}));
}

TEST_F(Joystick, ModeTwoWithOnePadGivesOnlyTheFirstPlayersKeys) {
  int a = HeadlessJoystickPlug();
  SetJoystickDevice(0);
  SetJoystickMapping(2);
  PumpMessages();  // the mapping's releases
  // Only one pad: the second read fails and the first pad is used alone.
  HeadlessJoystickSet(a, 0, 65535, JOY_BUTTON2);
  EXPECT_EQ(Frame(), Down({0x58, 0x4D, 0x4A}));
  EXPECT_EQ(GetJoystickState().device, 0);
}

TEST_F(Joystick, WithoutAPadTheFirstPollSwitchesThePadOff) {
  SetJoystickDevice(0);
  EXPECT_TRUE(Chained(&JoystickFocusHandler));
  EXPECT_EQ(IsJoystickOn(), 1);
  Frame();
  EXPECT_EQ(IsJoystickOn(), 0);
  EXPECT_FALSE(Chained(&JoystickFocusHandler));
}

TEST_F(Joystick, BothPadsWithOnlyTheFirstKeepTheFirst) {
  int a = HeadlessJoystickPlug();
  SetJoystickDevice(2);
  HeadlessJoystickSet(a, kCentre, 0, 0);
  EXPECT_EQ(Frame(), Down({0x26}));
  EXPECT_EQ(GetJoystickState().device, 0);
  HeadlessJoystickSet(a, kCentre, kCentre, 0);
  EXPECT_EQ(Frame(), Up({0x26}));
}

TEST_F(Joystick, TwoPollsWithin9msReadThePadOnce) {
  int a = HeadlessJoystickPlug();
  SetJoystickDevice(0);
  Frame();
  HeadlessJoystickSet(a, 0, kCentre, 0);
  ClockAdvance(9);
  PollJoystick();
  PumpMessages();
  EXPECT_TRUE(g_keys.empty());
  ClockAdvance(1);
  PollJoystick();
  PumpMessages();
  EXPECT_EQ(g_keys, Down({0x25}));
}

TEST_F(Joystick, NoPadIsReadBeforeOneIsChosen) {
  int a = HeadlessJoystickPlug();
  int b = HeadlessJoystickPlug();
  // The start-up's input reset sets mode 1 before the settings choose a pad.
  SetJoystickMapping(1);
  PumpMessages();  // the mapping's releases
  HeadlessJoystickSet(a, 0, 0, JOY_BUTTON1);
  HeadlessJoystickSet(b, 0, 0, JOY_BUTTON1);
  EXPECT_EQ(Frame(), TKeys{});
  EXPECT_EQ(IsJoystickOn(), 0);
  // The setting's choice of the second pad reads it.
  SetJoystickDevice(1);
  EXPECT_EQ(Frame(), Down({0x1B, 0x26, 0x25}));
  // Any other type switches it off.
  SetJoystickDevice(7);
  EXPECT_EQ(IsJoystickOn(), 0);
  EXPECT_FALSE(Chained(&JoystickFocusHandler));
}

TEST_F(Joystick, AnOpenMenuHoldsTheKeysOffUntilItCloses) {
  int a = HeadlessJoystickPlug();
  SetJoystickDevice(0);
  HeadlessJoystickSet(a, kCentre, 65535, 0);
  EXPECT_EQ(Frame(), Down({0x28}));
  // The menu opens: the held direction is let go, then nothing is sent.
  g_keys.clear();
  SendMessageA(w, WM_MENUSELECT, MAKEWPARAM(40001, 0), 0);
  PumpMessages();
  EXPECT_EQ(g_keys, Up({0x28}));
  HeadlessJoystickSet(a, kCentre, kCentre, JOY_BUTTON1);
  EXPECT_EQ(Frame(), TKeys{});
  SendMessageA(w, WM_MENUSELECT, MAKEWPARAM(40002, 0), 0);
  EXPECT_EQ(Frame(), TKeys{});
  // It closes: what is held now is pressed.
  SendMessageA(w, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(Frame(), Down({0x1B}));
}

TEST_F(Joystick, NoKeyIsSentWhileTheMenuLoopRuns) {
  // Two players' mapping reads the pads without the focus handler: the
  // menu loop itself holds the keys off.
  HMENU bar = CreateMenu();
  HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING, 40001, "item");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(popup), "menu");
  SetMenu(w, bar);
  SetWindowMenuBar(w, true);
  int a = HeadlessJoystickPlug();
  SetJoystickMapping(2);
  PumpMessages();
  ASSERT_FALSE(GetJoystickState().installed);
  bool polled_in_menu = false;
  HeadlessQueueMenuActions({MenuUserCall([&] {
    polled_in_menu = MenuLoopActive();
    HeadlessJoystickSet(a, kCentre, kCentre, JOY_BUTTON2);
    ClockAdvance(10);
    PollJoystick();
  })});
  SendMessageA(w, WM_SYSCOMMAND, SC_KEYMENU, 0);
  EXPECT_TRUE(polled_in_menu);
  EXPECT_EQ(GetKeyState(0x58), 0);  // X never went down
  ASSERT_FALSE(HeadlessMenuLoops().empty());
  EXPECT_EQ(HeadlessMenuLoops().back().chosen, 0u);
  // After the menu the pad is read again.
  HeadlessJoystickSet(a, 0, kCentre, JOY_BUTTON2);
  EXPECT_EQ(Frame(), Down({0x4A}));
  SetMenu(w, nullptr);
  DestroyMenu(bar);
}

TEST_F(Joystick, FocusLossReleasesEveryHeldKey) {
  int a = HeadlessJoystickPlug();
  SetJoystickDevice(0);
  HeadlessJoystickSet(a, 0, 65535, JOY_BUTTON1 | JOY_BUTTON2);
  EXPECT_EQ(Frame(), Down({0x1B, 0x0D, 0x28, 0x25}));
  g_keys.clear();
  HeadlessFocus(w, false);
  PumpMessages();
  PumpMessages();
  EXPECT_EQ(g_keys, Up({0x1B, 0x0D, 0x28, 0x25}));
  ClockAdvance(100);  // beyond the time a quick press counts as held
  LatchInput();
  for (int slot : {0x1B, 0x0D, 0x28, 0x25, kSlotDecide, kSlotCancel, kSlotDown}) EXPECT_EQ(IsInputHeld(slot), 0) << slot;
  // Without the focus nothing is sent, whatever the pad does.
  HeadlessJoystickSet(a, kCentre, 65535, 0);
  EXPECT_EQ(Frame(), TKeys{});
  // The focus comes back: the direction still held is pressed again.
  HeadlessFocus(w, true);
  PumpMessages();
  EXPECT_EQ(Frame(), Down({0x28}));
}

TEST_F(Joystick, APadPluggedInMidRunIsTakenUp) {
  SetJoystickDevice(0);
  Frame();  // no pad: off
  EXPECT_EQ(IsJoystickOn(), 0);
  EXPECT_EQ(Frame(), TKeys{});
  int a = HeadlessJoystickPlug();
  HeadlessJoystickSet(a, 65535, kCentre, 0);
  EXPECT_EQ(Frame(), Down({0x27}));
  EXPECT_EQ(IsJoystickOn(), 1);
  EXPECT_TRUE(Chained(&JoystickFocusHandler));
  // Pulled out and plugged in again.
  HeadlessJoystickUnplug(a);
  Frame();
  EXPECT_EQ(IsJoystickOn(), 0);
  a = HeadlessJoystickPlug();
  HeadlessJoystickSet(a, kCentre, kCentre, JOY_BUTTON2);
  EXPECT_EQ(Frame(), Down({0x0D}));
  // A second pad joins two pads chosen while only one was there.
  SetJoystickDevice(2);
  HeadlessJoystickSet(a, kCentre, kCentre, 0);
  Frame();
  EXPECT_EQ(GetJoystickState().device, 0);
  int b = HeadlessJoystickPlug();
  HeadlessJoystickSet(b, kCentre, 0, 0);
  EXPECT_EQ(Frame(), Down({0x26}));
  EXPECT_EQ(GetJoystickState().device, -2);
  // A pad switched off by the player stays off when one is plugged in.
  SetJoystickDevice(-1);
  HeadlessJoystickPlug();
  Frame();
  EXPECT_EQ(IsJoystickOn(), 0);
}

TEST_F(Joystick, TheExitHookTakesTheHandlerOutOfTheChain) {
  HeadlessJoystickPlug();
  SetJoystickDevice(0);
  EXPECT_TRUE(Chained(&JoystickFocusHandler));
  JoystickExitHook();
  EXPECT_FALSE(Chained(&JoystickFocusHandler));
}

}  // namespace
