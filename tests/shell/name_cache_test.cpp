// The box of a development start: a modeless dialog centred on the screen,
// made again when asked twice, gone when closed.
#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "shell/name_cache.h"

namespace {

// Shows and closes the box through the headless window and dialog layer: two shows in a row, a
// look at what is left on the screen, then two closes and a show that fails. The return codes
// carry the contract: 0 for done, 1 for a close with nothing open, -1 for an unknown template.
TEST(NameCache, ShowsACentredBoxAndClosesIt) {
  HeadlessResetWindows();
  HeadlessClearDialogs();
  HeadlessSetScreenSize(1024, 768);
  RegisterResources();
  EXPECT_EQ(CloseNameCache(), 1);  // none open
  ASSERT_EQ(ShowNameCache(nullptr, "NAMECACHE"), 0);
  ASSERT_EQ(ShowNameCache(nullptr, "NAMECACHE"), 0);  // the first one goes
  // The record keeps the replaced dialog too, so two shows leave two entries but one window.
  ASSERT_EQ(HeadlessDialogs().size(), 2u);
  EXPECT_EQ(HeadlessDialogs()[1].template_name, "NAMECACHE");
  EXPECT_FALSE(HeadlessDialogs()[1].modal);
  int open = 0;
  HWND box = nullptr;
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        if (IsDialogWindow(w)) {
          ++*reinterpret_cast<int*>(lp);
        }
        return 1;
      },
      reinterpret_cast<LPARAM>(&open));
  EXPECT_EQ(open, 1);
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        if (IsDialogWindow(w)) *reinterpret_cast<HWND*>(lp) = w;
        return 1;
      },
      reinterpret_cast<LPARAM>(&box));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(IsWindowVisible(box));
  RECT r;
  GetWindowRect(box, &r);
  // A box 300 wide would sit at (1024 - 300) / 2 = 362.
  EXPECT_EQ(r.left, (1024 - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, (768 - (r.bottom - r.top)) / 2);
  EXPECT_EQ(CloseNameCache(), 0);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_EQ(CloseNameCache(), 1);
  EXPECT_EQ(ShowNameCache(nullptr, "NO_SUCH_TEMPLATE"), -1);
  HeadlessResetWindows();
}

}  // namespace
