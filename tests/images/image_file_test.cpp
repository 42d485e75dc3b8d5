// Whole-file reads: a stream that comes back short is reopened a bounded
// number of times.
#include <gtest/gtest.h>

#include <cstdio>

#include "graphics/image_file.h"
#include "image_test_util.h"

namespace {

class ImageFileTest : public ImagesTest {};

unsigned char g_data[64];
int g_short_opens = 0;  // opens that still give too few bytes

// Claims 64 bytes; gives 10 while g_short_opens lasts.
FILE* ShortOpen(const char*, long* size) {
  *size = 64;
  const size_t n = g_short_opens > 0 ? 10 : 64;
  if (g_short_opens > 0) --g_short_opens;
  return fmemopen(g_data, n, "rb");
}
int AlwaysThere(const char*) { return 1; }

TEST_F(ImageFileTest, ShortReadsAreRetriedABoundedNumberOfTimes) {
  ImgSetFileSource(ShortOpen, AlwaysThere);
  Bytes out;
  g_short_opens = 1;
  int opens = ImgFileOpenCount();
  EXPECT_TRUE(ImgReadFile("x", &out));
  EXPECT_EQ(out.size(), 64u);
  EXPECT_EQ(ImgFileOpenCount(), opens + 2);

  g_short_opens = 1000;
  opens = ImgFileOpenCount();
  EXPECT_FALSE(ImgReadFile("x", &out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ImgFileOpenCount(), opens + 3);

  g_short_opens = 0;
  EXPECT_TRUE(ImgReadFileStart("x", 20, &out));
  EXPECT_EQ(out.size(), 20u);
  ImgUseMemoryFiles();
  EXPECT_FALSE(ImgReadFile("absent", &out));
  ImgMemFileSet("empty", Bytes());
  EXPECT_TRUE(ImgReadFile("empty", &out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
