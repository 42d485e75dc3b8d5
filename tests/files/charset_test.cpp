#include <gtest/gtest.h>

#include <cstring>

// Engine code is compiled so that Japanese literals are Shift-JIS bytes.
TEST(Charset, LiteralsAreShiftJis) {
  const char so[] = "ソ";
  ASSERT_EQ(strlen(so), 2u);
  EXPECT_EQ(static_cast<unsigned char>(so[0]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(so[1]), 0x5C);
}
