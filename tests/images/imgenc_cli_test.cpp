// The imgenc command line, run as the demo's build runs it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstring>

#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/page.h"
#include "graphics/rct.h"
#include "image_test_util.h"

namespace {

class ImgencCliTest : public ImagesTest {};

// The tool sits in the build tree's tools folder, beside tests/.
std::string ImgencPath() {
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<size_t>(n));
  path = path.substr(0, path.find_last_of('/'));  // .../tests
  path = path.substr(0, path.find_last_of('/')) + "/tools/imgenc";
  return access(path.c_str(), X_OK) == 0 ? path : "";
}

TEST_F(ImgencCliTest, WritesFilesTheLoadersRead) {
  const std::string tool = ImgencPath();
  if (tool.empty()) GTEST_SKIP() << "imgenc is not built";
  const std::string dir = TestTempFolder();
  TPngSpec base{9, 4, 2, false, Bytes(9 * 4 * 3, 60), {}, {}};
  TPngSpec face = base;
  face.pixels[0] = 250;  // one pixel differs from the base
  WriteOsFile(dir + "/base.png", WritePng(base));
  WriteOsFile(dir + "/face.png", WritePng(face));
  Bytes out;
  ASSERT_EQ(RunProgram({tool, "rct", dir + "/base.png", dir + "/base.rct"}, &out), 0);
  ASSERT_EQ(RunProgram({tool, "rct", dir + "/face.png", dir + "/face.rct", "--key", "k1", "--diff", dir + "/base.png",
                        "--base-name", "base.rct"},
                       &out),
            0);
  ASSERT_EQ(RunProgram({tool, "rc8", dir + "/base.png", dir + "/base.rc8"}, &out), 0);
  Bytes raw(3 * 2, 7);
  WriteOsFile(dir + "/raw.bin", raw);
  ASSERT_EQ(RunProgram({tool, "rc8", dir + "/raw.bin", dir + "/raw.rc8", "--raw", "3x2"}, &out), 0);
  EXPECT_NE(RunProgram({tool, "rct", dir + "/missing.png", dir + "/x.rct"}, &out), 0);
  EXPECT_NE(RunProgram({tool, "bogus"}, &out), 0);

  for (const char* n : {"base.rct", "face.rct", "base.rc8", "raw.rc8"}) {
    ImgMemFileSet(n, ReadOsFile(dir + "/" + n));
  }
  ImgCacheSetBudget(1 << 20);
  SetImageKey("k1");
  TPage* p = ImgLoad("face.rct");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PageRow(p, 0)[2], 250);  // R of the differing pixel
  EXPECT_EQ(PageRow(p, 0)[4 + 2], 60);  // filled from the base
  EXPECT_EQ(PageRow(p, 3)[4 * 8], 60);
  PageFree(p, 1);
  ImgCacheClear();  // base.rct is cached under the same base name
  TPage* q = ImgLoad("base.rc8");
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->bitsPerPixel, 8);
  EXPECT_EQ(q->palette[4 * q->pixels[0]], 60);
  PageFree(q, 1);
  EXPECT_EQ(ImgWidth("raw.rc8"), 3);
}

}  // namespace
