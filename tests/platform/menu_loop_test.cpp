// The menu loop in the headless backend: opened by a press on the bar or by
// Alt, driven by keys or the scripted menu user, it sends its messages in
// Windows' order and holds everything else while it is open.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/menu.h"
#include "platform/ui_backend.h"
#include "platform/window.h"

namespace {

struct TSeen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
std::vector<TSeen> g_seen;

bool Recorded(UINT m) {
  return m == WM_ENTERMENULOOP || m == WM_EXITMENULOOP || m == WM_INITMENU || m == WM_INITMENUPOPUP ||
         m == WM_UNINITMENUPOPUP || m == WM_MENUSELECT || m == WM_COMMAND || m == WM_LBUTTONDOWN || m == WM_TIMER ||
         m == WM_KEYDOWN;
}

LRESULT Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (Recorded(msg)) g_seen.push_back({msg, wp, lp});
  return DefWindowProcA(w, msg, wp, lp);
}

HMENU g_file = nullptr;

HMENU BuildMenu() {
  HMENU bar = CreateMenu();
  g_file = CreatePopupMenu();
  AppendMenuA(g_file, MF_STRING, 100, "&Save\tF2");
  AppendMenuA(g_file, MF_STRING | MF_GRAYED, 101, "&Load\tF3");
  AppendMenuA(g_file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(g_file, MF_STRING, 102, "E&xit");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(g_file), "&File");
  AppendMenuA(bar, MF_STRING, 200, "&Auto(F6)");
  return bar;
}

class MenuLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessResetWindows();
    HeadlessClearMenuLoops();
    ClockUseVirtual(5000);
    MenuRegisterTemplate("LOOP_TEST_MENU", &BuildMenu);
    WNDCLASSA c;
    c.lpfnWndProc = &Proc;
    c.lpszClassName = "LOOPTEST";
    c.lpszMenuName = "LOOP_TEST_MENU";
    RegisterClassA(&c);
    w = CreateWindowExA(0, "LOOPTEST", "t", WS_CAPTION, 10, 10, 646, 505, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ShowWindow(w, SW_SHOW);
    Drain();
    g_seen.clear();
  }
  void TearDown() override {
    HeadlessResetWindows();
    HeadlessClearMenuLoops();
    ClockUseReal();
  }
  void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  std::vector<UINT> Order() const {
    std::vector<UINT> out;
    for (const TSeen& s : g_seen) out.push_back(s.msg);
    return out;
  }
  HWND w = nullptr;
};

TEST_F(MenuLoop, ChoosingAnItemSendsTheMessagesInWindowsOrder) {
  HeadlessQueueMenuActions({MenuUserChoose(100)});
  HeadlessMenuClick(w, 0);
  Drain();
  EXPECT_EQ(Order(), (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_MENUSELECT, WM_INITMENUPOPUP, WM_MENUSELECT,
                                         WM_UNINITMENUPOPUP, WM_MENUSELECT, WM_EXITMENULOOP, WM_COMMAND}));
  ASSERT_EQ(g_seen.size(), 9u);
  HMENU bar = GetMenu(w);
  EXPECT_EQ(g_seen[1].wp, reinterpret_cast<WPARAM>(bar));
  // The popup is named by its position on the bar, the item by its id.
  EXPECT_EQ(LOWORD(g_seen[2].wp), 0);
  EXPECT_TRUE(HIWORD(g_seen[2].wp) & MF_POPUP);
  EXPECT_EQ(g_seen[2].lp, reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(g_seen[3].wp, reinterpret_cast<WPARAM>(g_file));
  EXPECT_EQ(LOWORD(g_seen[4].wp), 100);
  EXPECT_EQ(g_seen[4].lp, reinterpret_cast<LPARAM>(g_file));
  // Closing: 0xFFFF and no menu, then the command, posted after the loop.
  EXPECT_EQ(HIWORD(g_seen[6].wp), 0xFFFF);
  EXPECT_EQ(g_seen[6].lp, 0);
  EXPECT_EQ(g_seen[8].wp, MAKEWPARAM(100, 0));
  EXPECT_EQ(g_seen[8].lp, 0);
  ASSERT_EQ(HeadlessMenuLoops().size(), 1u);
  EXPECT_EQ(HeadlessMenuLoops()[0].chosen, 100u);
  EXPECT_FALSE(MenuLoopActive());
}

TEST_F(MenuLoop, AGreyedItemCannotBeChosenAndANoChoiceLoopPostsNothing) {
  HeadlessQueueMenuActions({MenuUserChoose(101)});
  HeadlessMenuClick(w, 0);
  Drain();
  EXPECT_EQ(Order().back(), static_cast<UINT>(WM_EXITMENULOOP));
  EXPECT_EQ(HeadlessMenuLoops().back().chosen, 0u);
  // An item on the bar itself.
  g_seen.clear();
  HeadlessQueueMenuActions({MenuUserChoose(200)});
  HeadlessMenuClick(w, 1);
  Drain();
  EXPECT_EQ(Order().back(), static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(LOWORD(g_seen.back().wp), 200);
}

TEST_F(MenuLoop, KeysMoveInTheOpenMenu) {
  struct TCase {
    std::vector<int> keys;
    UINT chosen;
  };
  const TCase cases[] = {
      {{VK_DOWN, VK_RETURN}, 100},              // Alt, Down opens File on its first item
      {{VK_DOWN, VK_DOWN, VK_RETURN}, 0},       // the greyed Load is highlighted but cannot be chosen
      {{VK_DOWN, VK_UP, VK_RETURN}, 102},       // up from the first wraps to the last, over the separator
      {{'F', 'X'}, 102},                        // mnemonics
      {{VK_RIGHT, VK_RETURN}, 200},
      {{VK_DOWN, VK_ESCAPE, VK_ESCAPE}, 0},
  };
  for (const TCase& c : cases) {
    HeadlessKeyDown(w, VK_MENU);
    HeadlessKeyUp(w, VK_MENU);
    for (int k : c.keys) HeadlessKeyDown(w, k);
    Drain();
    ASSERT_FALSE(HeadlessMenuLoops().empty());
    EXPECT_EQ(HeadlessMenuLoops().back().chosen, c.chosen) << c.keys.size() << " keys, first " << c.keys[0];
    HeadlessClearMenuLoops();
    for (int k : c.keys) HeadlessKeyUp(w, k);
    Drain();
  }
}

TEST_F(MenuLoop, InputWaitsAndTimersRunWhileTheMenuIsOpen) {
  SetTimer(w, 9, 10, nullptr);
  int during_loop_input = -1;
  HeadlessQueueMenuActions({MenuUserCall([&] { HeadlessMouseButton(w, 0, true, 5, 5); }), MenuUserWait(50),
                            MenuUserCall([&] {
                              during_loop_input = 0;
                              for (const TSeen& s : g_seen) during_loop_input += s.msg == WM_LBUTTONDOWN;
                            }),
                            MenuUserCancel()});
  HeadlessMenuClick(w, 0);
  Drain();
  EXPECT_EQ(during_loop_input, 0);  // the press belonged to the menu
  int timers = 0;
  for (const TSeen& s : g_seen) timers += s.msg == WM_TIMER;
  EXPECT_GE(timers, 1);
}

TEST_F(MenuLoop, AnIdTheMenuHoldsTwiceChangesInBothPlaces) {
  HMENU bar = CreateMenu();
  HMENU pop = CreatePopupMenu();
  AppendMenuA(pop, MF_STRING, 40009, "save");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(pop), "file");
  AppendMenuA(bar, MF_STRING, 40009, "save");
  EnableMenuItem(bar, 40009, MF_BYCOMMAND | MF_GRAYED);
  CheckMenuItem(bar, 40009, MF_BYCOMMAND | MF_CHECKED);
  EXPECT_TRUE(MenuItems(pop)->at(0).greyed);
  EXPECT_TRUE(MenuItems(bar)->at(1).greyed);
  EXPECT_TRUE(MenuItems(pop)->at(0).checked && MenuItems(bar)->at(1).checked);
  EXPECT_TRUE(DeleteMenu(bar, 40009, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuState(bar, 40009, MF_BYCOMMAND), kMenuNoItem);
  DestroyMenu(bar);
}

TEST(MenuText, MnemonicsAndShortcutsAreTakenApart) {
  struct TCase {
    const char* text;
    const char* label;
    const char* shortcut;
    char mnemonic;
  };
  const TCase cases[] = {
      {"&Save\tF2", "Save", "F2", 'S'},
      {"Fish && Chips", "Fish & Chips", "", 0},
      {"E&xit", "Exit", "", 'x'},
      {"a&b&c", "abc", "", 'b'},
      // Two-byte characters come through whole.
      {"\x83\x5C(&O)", "\x83\x5C(O)", "", 'O'},
  };
  for (const TCase& c : cases) {
    std::string label, shortcut;
    char m = 0;
    MenuSplitText(c.text, &label, &shortcut, &m);
    EXPECT_EQ(label, c.label) << c.text;
    EXPECT_EQ(shortcut, c.shortcut) << c.text;
    EXPECT_EQ(m, c.mnemonic) << c.text;
  }
}

}  // namespace

namespace {

// Widths of the fixed-pitch face: 6 pixels a one-byte character, 12 a
// two-byte one, 12 more an item.
TEST(MenuBarLayout, ItemsWrapIntoRowsAndTheRightOnesLineUpAtTheRight) {
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&File");                          // 4 x 6 + 12 = 36
  AppendMenuA(bar, MF_STRING, 2, "\x89\xe6\x96\xca(&S)");           // 画面(S): 2 x 12 + 3 x 6 + 12 = 54
  AppendMenuA(bar, MF_STRING, 3, "Auto(F6)");                       // 8 x 6 + 12 = 60
  AppendMenuA(bar, MF_STRING | MF_RIGHTJUSTIFY, 4, "&Help");        // 36
  TMenuBarLayout wide = MenuBarLayout(bar, 400);
  ASSERT_EQ(wide.items.size(), 4u);
  EXPECT_EQ(wide.rows, 1);
  EXPECT_EQ(wide.items[0].left, 2);
  EXPECT_EQ(wide.items[0].right, 38);
  EXPECT_EQ(wide.items[1].right, 92);
  EXPECT_EQ(wide.items[2].right, 152);
  EXPECT_EQ(wide.items[3].right, 398);  // at the right edge
  TMenuBarLayout narrow = MenuBarLayout(bar, 120);
  EXPECT_EQ(narrow.rows, 2);
  EXPECT_EQ(narrow.items[1].row, 0);
  EXPECT_EQ(narrow.items[2].row, 1);
  EXPECT_EQ(narrow.items[2].left, 2);
  EXPECT_EQ(narrow.items[3].row, 1);
  EXPECT_EQ(narrow.items[3].right, 118);
  // An item wider than the window still takes a row of its own.
  EXPECT_EQ(MenuBarLayout(bar, 10).rows, 4);
  DestroyMenu(bar);
}

TEST_F(MenuLoop, ANarrowWindowTakesMoreRowsAndKeepsItsClientArea) {
  RECT before;
  GetClientRect(w, &before);
  EXPECT_EQ(WindowMenuBarRows(w), 1);
  // A long item on the bar, and the window as narrow as it goes: the item
  // wraps and the window grows by a row.
  AppendMenuA(GetMenu(w), MF_STRING, 300, "A long item on the bar");
  DrawMenuBar(w);
  EXPECT_EQ(WindowMenuBarRows(w), 1);
  RECT wr;
  GetWindowRect(w, &wr);
  MoveWindow(w, wr.left, wr.top, 80, wr.bottom - wr.top, 1);
  EXPECT_EQ(WindowMenuBarRows(w), 2);
  RECT after, wr2;
  GetClientRect(w, &after);
  GetWindowRect(w, &wr2);
  EXPECT_EQ(after.bottom, before.bottom);
  EXPECT_EQ(wr2.bottom - wr2.top, wr.bottom - wr.top + kMenuBarRowHeight);
  // A press on the second row opens the item there.
  HeadlessQueueMenuActions({MenuUserCall([] {}), MenuUserCancel()});
  HeadlessMenuClick(w, 2);
  Drain();
  bool opened_second = false;
  for (const TSeen& s : g_seen)
    if (s.msg == WM_MENUSELECT && LOWORD(s.wp) == 300) opened_second = true;
  EXPECT_TRUE(opened_second);
  // Wide again: one row.
  MoveWindow(w, wr.left, wr.top, 646, wr2.bottom - wr2.top, 1);
  EXPECT_EQ(WindowMenuBarRows(w), 1);
}

}  // namespace
