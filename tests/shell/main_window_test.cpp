// The handler chain, the window procedure, the pump and the window helpers.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/window.h"
#include "shell/main_window.h"

namespace {

// Checks how window messages travel through the chain of handlers, what result comes back, and how
// the pump, centring and the topmost flag behave. Small handlers append their number to g_calls,
// so a test sends WM_USER and compares the list to see who was called and in which order. The
// HandlerChain fixture starts each test with an empty chain and a fresh main window. Several tests
// change the chain between messages or even while one is being dispatched.
std::vector<int> g_calls;

// N is the number recorded, Ret tells whether the message is claimed, and Result is the value set.
// A Result of 0 means SetHandlerResult is not called at all. Each set of arguments gives a
// function with its own address, which matters because the chain identifies handlers by pointer.
template <int N, int Ret, LRESULT Result>
int Handler(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_USER) {
    g_calls.push_back(N);
    if (Result != 0) SetHandlerResult(Result);
    return Ret;
  }
  return 0;
}

class HandlerChain : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessResetWindows();
    ResetMainWindowState();
    ClockUseVirtual(1000);
    g_calls.clear();
    ASSERT_TRUE(RegisterMainWindowClass(nullptr));
    w = CreateMainWindow("main", WS_CAPTION | WS_SYSMENU, 0, 0, 640, 480);
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    HeadlessResetWindows();
    ResetMainWindowState();
    ClockUseReal();
  }
  HWND w = nullptr;
};

TEST_F(HandlerChain, AddKeepsOneEntryAndDropsThe257th) {
  EXPECT_EQ(AddWindowHandler(&Handler<1, 0, 0>), 0);
  EXPECT_EQ(AddWindowHandler(&Handler<1, 0, 0>), 1);
  EXPECT_EQ(WindowHandlerCount(), 1);
  // Fill the table with distinct handlers made from one function template.
  static TWindowHandler fillers[] = {
#define F(n) &Handler<100 + n, 0, 0>,
#define F10(n) F(n##0) F(n##1) F(n##2) F(n##3) F(n##4) F(n##5) F(n##6) F(n##7) F(n##8) F(n##9)
      F10(1) F10(2) F10(3) F10(4) F10(5) F10(6) F10(7) F10(8) F10(9) F10(10) F10(11) F10(12) F10(13)
      F10(14) F10(15) F10(16) F10(17) F10(18) F10(19) F10(20) F10(21) F10(22) F10(23) F10(24) F10(25)
      F10(26)
#undef F10
#undef F
  };
  // Starts at 1 for Handler<1, 0, 0>, which is already in the table. The macros make 26 * 10 = 260
  // fillers, so with 256 slots the first 255 fit and the last five are refused with 1.
  int added = 1;
  for (TWindowHandler h : fillers) {
    if (added < kWindowHandlerSlots) {
      EXPECT_EQ(AddWindowHandler(h), 0);
      ++added;
    } else {
      EXPECT_EQ(AddWindowHandler(h), 1);
    }
  }
  EXPECT_EQ(WindowHandlerCount(), kWindowHandlerSlots);
  g_calls.clear();
  // A full table must also be dispatched in full: one call for each slot.
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(static_cast<int>(g_calls.size()), kWindowHandlerSlots);
}

TEST_F(HandlerChain, RemoveClosesTheGap) {
  AddWindowHandler(&Handler<1, 0, 0>);
  AddWindowHandler(&Handler<2, 0, 0>);
  AddWindowHandler(&Handler<3, 0, 0>);
  // Removing a handler that is not in the chain answers 1 and leaves the chain alone; a successful
  // removal answers 0.
  EXPECT_EQ(RemoveWindowHandler(&Handler<4, 0, 0>), 1);
  EXPECT_EQ(RemoveWindowHandler(&Handler<1, 0, 0>), 0);
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(g_calls, (std::vector<int>{2, 3}));
  AddWindowHandler(&Handler<1, 0, 0>);  // back at the end
  g_calls.clear();
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(g_calls, (std::vector<int>{2, 3, 1}));
}

TEST_F(HandlerChain, ResultIsTheLastClaimingHandlers) {
  struct TCase {
    std::vector<TWindowHandler> chain;
    LRESULT expected;
    std::vector<int> calls;
  };
  // A claim does not stop the chain, so both handlers run in each of the first three cases. In the
  // second, handler 2 sets 22 but returns 0, so the 11 of handler 1 stands.
  const TCase cases[] = {
      {{&Handler<1, 1, 11>, &Handler<2, 1, 22>}, 22, {1, 2}},
      {{&Handler<1, 1, 11>, &Handler<2, 0, 22>}, 11, {1, 2}},
      {{&Handler<1, 1, 11>, &Handler<2, 1, 0>}, 0, {1, 2}},  // claims but sets nothing
      {{&Handler<1, 0, 0>}, 0, {1}},                         // nobody claims: default result
  };
  for (const TCase& c : cases) {
    // The reset empties the chain of the previous case. The window itself lives on and is made the
    // main window again.
    ResetMainWindowState();
    SetMainWindow(w);
    for (auto h : c.chain) AddWindowHandler(h);
    g_calls.clear();
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), c.expected);
    EXPECT_EQ(g_calls, c.calls);
  }
}

int g_default_seen = 0;
int ClaimNothing(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_SYSCOMMAND) ++g_default_seen;
  return 0;
}

TEST_F(HandlerChain, UnclaimedMessagesGetTheDefaultProcessing) {
  AddWindowHandler(&ClaimNothing);
  // SC_CLOSE by default becomes WM_CLOSE, whose default destroys the window,
  // whose WM_DESTROY posts the quit message without reaching any handler.
  SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE | 2, 0);
  EXPECT_EQ(g_default_seen, 1);
  EXPECT_FALSE(IsWindow(w));
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 0u);
}

TEST_F(HandlerChain, QuitMessageEndsTheProcessInThePump) {
  AddWindowHandler(&Handler<1, 0, 0>);
  // The statement runs in a child process, because the pump ends the process with the quit code.
  // The parent's queue is untouched, so the pump below counts just the two messages posted after
  // it.
  EXPECT_EXIT(
      {
        PostMessageA(w, WM_USER + 1, 0, 0);
        PostQuitMessage(7);
        PostMessageA(w, WM_USER + 2, 0, 0);
        PumpMessages();
      },
      ::testing::ExitedWithCode(7), "");
  PostMessageA(w, WM_USER, 0, 0);
  PostMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(PumpMessages(), 2);
  EXPECT_EQ(PumpMessages(), 0);
}

// Removes itself while the message is dispatched.
int SelfRemover(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_USER) {
    g_calls.push_back(9);
    // The entry now being dispatched disappears, and the next handler slides into its index.
    // Simply stepping on by one would skip it.
    RemoveWindowHandler(&SelfRemover);
  }
  return 0;
}
// Removes the first handler, before the dispatch position.
int RemovesFirst(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_USER) {
    g_calls.push_back(8);
    RemoveWindowHandler(&Handler<1, 0, 0>);
  }
  return 0;
}
int AddsLate(HWND, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_USER) {
    g_calls.push_back(7);
    // Appended while the message is still on its way, so the new handler gets this message too. On
    // a later message the call is refused as a duplicate.
    AddWindowHandler(&Handler<5, 0, 0>);
  }
  return 0;
}

TEST_F(HandlerChain, RemovalDuringDispatchMakesNobodyMissTheMessage) {
  AddWindowHandler(&Handler<1, 0, 0>);
  AddWindowHandler(&SelfRemover);
  AddWindowHandler(&Handler<2, 0, 0>);
  AddWindowHandler(&RemovesFirst);
  AddWindowHandler(&Handler<3, 0, 0>);
  AddWindowHandler(&AddsLate);
  SendMessageA(w, WM_USER, 0, 0);
  // Handler 2 slid into the self-remover's slot and 3 moved up twice; all
  // still saw the message, and the handler added behind the position too.
  EXPECT_EQ(g_calls, (std::vector<int>{1, 9, 2, 8, 3, 7, 5}));
  g_calls.clear();
  // Handler 1 and the self-remover are gone. The other removal finds nothing and handler 5 is not
  // added twice, so the chain stays as the first message left it.
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(g_calls, (std::vector<int>{2, 8, 3, 7, 5}));
}

TEST_F(HandlerChain, CenteringKeepsTheWindowOnTheScreen) {
  HeadlessSetScreenSize(1024, 768);
  // The class record is static, so it is still valid when the lambda returns its address, and the
  // fields not set are zero.
  RegisterClassA([] {
    static WNDCLASSA c;
    c.lpfnWndProc = &DefWindowProcA;
    c.lpszClassName = "DLG";
    return &c;
  }());
  HWND dlg = CreateWindowExA(0, "DLG", "", 0, 0, 0, 800, 200, nullptr, nullptr, nullptr, nullptr);
  // Centred on this owner, the left edge would be -300 + (400 - 800) / 2 = -500, so it is held at
  // 0.
  MoveWindow(w, -300, 100, 400, 300, 1);
  CenterWindow(dlg, w);
  RECT r;
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.left, 0);   // not -500
  EXPECT_EQ(r.top, 150);  // 100 + (300 - 200) / 2
  // Plain centring would give left 900 - 200 = 700 and top 700 + 50 = 750. Both would push the
  // dialog off the screen, so it is moved back to 224 and 568.
  MoveWindow(w, 900, 700, 400, 300, 1);
  CenterWindow(dlg, w);
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.left, 1024 - 800);
  EXPECT_EQ(r.top, 768 - 200);
  // Wider than the screen: (1024 - 1100) / 2 = -38 and (768 - 100) / 2 = 334.
  MoveWindow(dlg, 0, 0, 1100, 100, 1);
  CenterWindowOnScreen(dlg);
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.left, -38);  // no clamping
  EXPECT_EQ(r.top, 334);
}

TEST_F(HandlerChain, TopmostAnswersTheFormerFlag) {
  EXPECT_EQ(SetTopmost(1), 0);
  EXPECT_EQ(SetTopmost(-1), 1);
  // The 1 answered here shows that the flag still read as 1 after the call with -1.
  EXPECT_EQ(SetTopmost(0), 1);
  EXPECT_EQ(GetTopmostFlag(), 0);
}

}  // namespace
