// The menu model the window layer draws: items by command and by position,
// removed items, states, popups and the window's menu bar.
#include <gtest/gtest.h>

#include "platform/menu.h"

namespace {

// Builds small menu trees through Win32-style calls and checks the model behind them. Window
// handles are made from plain numbers and serve as keys for SetMenu and GetMenu. A popup appended
// to a bar belongs to the bar from then on, so the tests destroy the top menu and the popup goes
// with it. Lookups take either a command, searched through the popups as well, or a position
// within one menu.
HWND Window(uintptr_t n) { return reinterpret_cast<HWND>(n); }

TEST(MenuModel, ItemsByCommandAndByPosition) {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(file, MF_STRING, 100, "開く"));
  ASSERT_TRUE(AppendMenuA(file, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuA(file, MF_STRING | MF_GRAYED | MF_CHECKED, 101, "save"));
  // With MF_POPUP the argument that otherwise carries the command carries the popup's handle,
  // hence the cast.
  ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "file"));
  ASSERT_TRUE(AppendMenuA(bar, MF_STRING, 200, "quit"));

  EXPECT_EQ(GetMenuItemCount(bar), 2);
  EXPECT_EQ(GetSubMenu(bar, 0), file);
  EXPECT_EQ(GetMenuItemID(bar, 0), kMenuNoItem);  // a popup has no command
  EXPECT_EQ(GetMenuItemID(bar, 1), 200u);
  EXPECT_EQ(GetMenuItemID(file, 1), 0u);  // separator
  // By command the popups are searched too.
  EXPECT_EQ(GetMenuState(bar, 101, MF_BYCOMMAND), MF_GRAYED | MF_CHECKED);
  EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), MF_POPUP);
  // A missing item needs its own answer, since 0 is the state of an item that is enabled and
  // unchecked.
  EXPECT_EQ(GetMenuState(bar, 999, MF_BYCOMMAND), kMenuNoItem);
  char text[8];
  // The length is in bytes without the terminator: two Shift-JIS characters of two bytes each give
  // 4.
  EXPECT_EQ(GetMenuStringA(bar, 100, text, sizeof text, MF_BYCOMMAND), 4);
  EXPECT_STREQ(text, "開く");

  // Both calls return the old state of their own flag, so the first answers MF_GRAYED though the
  // item is also checked.
  EXPECT_EQ(EnableMenuItem(bar, 101, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(CheckMenuItem(bar, 101, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(GetMenuState(bar, 101, MF_BYCOMMAND), 0u);
  EXPECT_EQ(EnableMenuItem(bar, 999, MF_GRAYED), kMenuNoItem);
  EXPECT_TRUE(SetMenuItemTextA(bar, 200, MF_BYCOMMAND, "end"));
  EXPECT_EQ(MenuFindItem(bar, 200)->text, "end");
  // The new item goes in front of command 200, so the bar now holds the popup at 0, 150 at 1 and
  // 200 at 2.
  ASSERT_TRUE(InsertMenuA(bar, 200, MF_BYCOMMAND | MF_STRING, 150, "before quit"));
  EXPECT_EQ(GetMenuItemID(bar, 1), 150u);
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(file));  // popups go with their menu
  EXPECT_FALSE(DestroyMenu(bar));
}

TEST(MenuModel, RemovedItemsStayMarkedAndSkipPositions) {
  HMENU bar = CreateMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenuA(sub, MF_STRING, 10, "a");
  AppendMenuA(bar, MF_STRING, 1, "one");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "sub");
  AppendMenuA(bar, MF_STRING, 2, "two");
  EXPECT_TRUE(DeleteMenu(bar, 1, MF_BYCOMMAND));
  EXPECT_FALSE(DeleteMenu(bar, 1, MF_BYCOMMAND));  // already gone
  EXPECT_EQ(GetMenuItemCount(bar), 2);
  // Positions count the items still shown: "one" keeps its entry in front, yet the popup is now at
  // 0.
  EXPECT_EQ(GetSubMenu(bar, 0), sub);
  EXPECT_EQ(GetMenuItemID(bar, 1), 2u);
  EXPECT_EQ(MenuFindItem(bar, 1), nullptr);
  // The third argument lets the search return removed items too.
  ASSERT_NE(MenuFindItem(bar, 1, true), nullptr);
  EXPECT_TRUE(MenuFindItem(bar, 1, true)->removed);
  EXPECT_EQ(MenuItems(bar)->size(), 3u);
  // Removing a popup frees it.
  EXPECT_TRUE(DeleteMenu(bar, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_EQ(GetMenuState(bar, 10, MF_BYCOMMAND), kMenuNoItem);
  DestroyMenu(bar);
}

TEST(MenuModel, MenuBarOfAWindowAndTemplates) {
  HMENU bar = CreateMenu();
  uint32_t before = MenuRevision();
  EXPECT_TRUE(SetMenu(Window(0x2000), bar));
  EXPECT_NE(MenuRevision(), before);
  EXPECT_EQ(GetMenu(Window(0x2000)), bar);
  EXPECT_EQ(GetMenu(Window(0x3000)), nullptr);
  EXPECT_FALSE(SetMenu(nullptr, bar));
  DestroyMenu(bar);  // a destroyed menu leaves the window without one
  EXPECT_EQ(GetMenu(Window(0x2000)), nullptr);
  EXPECT_FALSE(SetMenu(Window(0x2000), bar));

  MenuRegisterTemplate("TEST_MENU", [] {
    HMENU m = CreateMenu();
    AppendMenuA(m, MF_STRING, 7, "seven");
    return m;
  });
  HMENU a = LoadMenuA("TEST_MENU");
  HMENU b = LoadMenuA("TEST_MENU");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);  // each load is a fresh copy
  EXPECT_EQ(GetMenuItemID(a, 0), 7u);
  EXPECT_EQ(LoadMenuA("NO_SUCH_MENU"), nullptr);
  DestroyMenu(a);
  DestroyMenu(b);
}

TEST(MenuModel, DeadHandlesAndCyclesAreRefused) {
  HMENU bar = CreateMenu();
  HMENU m = CreatePopupMenu();
  DestroyMenu(m);
  // Calls on a dead handle answer with failure; the count is -1, as 0 would mean an empty menu.
  EXPECT_FALSE(AppendMenuA(m, MF_STRING, 1, "x"));
  EXPECT_EQ(GetMenuItemCount(m), -1);
  EXPECT_EQ(MenuItems(m), nullptr);
  EXPECT_FALSE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(m), "dead popup"));
  // A menu cannot hold itself, directly or further down.
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "sub"));
  EXPECT_FALSE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(bar), "self"));
  // The bar already holds sub, so this would close a ring.
  EXPECT_FALSE(AppendMenuA(sub, MF_POPUP, reinterpret_cast<uintptr_t>(bar), "loop"));
  EXPECT_EQ(GetMenuState(bar, 12345, MF_BYCOMMAND), kMenuNoItem);
  DestroyMenu(bar);
}

}  // namespace
