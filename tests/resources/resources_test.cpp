// The program's resources as the platform layer finds them by name once
// start-up has registered them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/dialog.h"
#include "platform/window.h"
#include "resources/resources.h"

namespace {

TEST(Resources, TheIconIsAnImageOfOursWithSoftCorners) {
  RegisterResources();
  HICON icon = LoadIconA(nullptr, "SYSTEM_ICON");
  ASSERT_NE(icon, nullptr);
  std::vector<uint32_t> argb;
  int w = 0, h = 0;
  ASSERT_TRUE(IconImage(icon, &argb, &w, &h));
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 48);
  // Transparent at the rounded corners, opaque inside.
  EXPECT_EQ(argb[0] >> 24, 0u);
  EXPECT_EQ(argb[47] >> 24, 0u);
  EXPECT_EQ(argb[24 * 48 + 2] >> 24, 255u);
  EXPECT_EQ(LoadIconA(nullptr, "NO_SUCH_ICON"), nullptr);
}

TEST(Resources, TheBlankCursorHidesThePointer) {
  RegisterResources();
  HCURSOR blank = LoadCursorA(nullptr, "NO_CURSOR");
  ASSERT_NE(blank, nullptr);
  EXPECT_NE(blank, LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(LoadCursorA(nullptr, "NO_SUCH_CURSOR"), nullptr);
}

TEST(Resources, TheDialogTemplatesAreRegisteredByName) {
  RegisterResources();
  EXPECT_TRUE(DialogTemplateExists("NAMECACHE"));
}

}  // namespace
