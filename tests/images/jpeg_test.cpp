// The JPEG reader against djpeg (the same library's own decoder program):
// colour, progressive and greyscale files byte for byte; CMYK and damaged
// files are refused without a box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/jpeg.h"
#include "graphics/jpeg_decode.h"
#include "graphics/page.h"
#include "image_test_util.h"
#include "platform/msgbox.h"
#include "tools/lib/jpegenc.h"

namespace {

class JpegTest : public ImagesTest {};

// A binary PNM (P5 or P6) as width, height, channels and samples.
bool ParsePnm(const Bytes& f, int* w, int* h, int* channels, Bytes* samples) {
  if (f.size() < 3 || f[0] != 'P' || (f[1] != '5' && f[1] != '6')) return false;
  *channels = f[1] == '6' ? 3 : 1;
  size_t i = 2;
  int values[3] = {};
  for (int& v : values) {
    while (i < f.size() && isspace(f[i])) ++i;
    while (i < f.size() && isdigit(f[i])) v = v * 10 + (f[i++] - '0');
  }
  ++i;  // one white-space byte ends the header
  *w = values[0];
  *h = values[1];
  samples->assign(f.begin() + static_cast<long>(i), f.end());
  return samples->size() == static_cast<size_t>(*w) * *h * *channels;
}

Bytes MakePpm(int w, int h, int channels) {
  std::string head = std::string(channels == 3 ? "P6\n" : "P5\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Bytes f(head.begin(), head.end());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) f.push_back(static_cast<unsigned char>((x * 7 + y * 13 + c * 60 + (x * y) % 17) & 255));
    }
  }
  return f;
}

bool HaveJpegTools() {
  Bytes out;
  return RunProgram({"cjpeg", "-version"}, &out) >= 0 && RunProgram({"djpeg", "-version"}, &out) >= 0;
}

Bytes Cjpeg(const Bytes& pnm, const std::vector<std::string>& options) {
  const std::string in = TestTempFolder() + "/in.pnm";
  WriteOsFile(in, pnm);
  std::vector<std::string> argv = {"cjpeg"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(in);
  Bytes out;
  EXPECT_EQ(RunProgram(argv, &out), 0);
  return out;
}

TEST_F(JpegTest, DecodesLikeDjpeg) {
  if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg/djpeg (libjpeg-turbo-progs) are not installed";
  struct TCase {
    const char* what;
    int w, h, channels;
    std::vector<std::string> options;
  } cases[] = {
      {"colour 4:2:0", 37, 23, 3, {"-quality", "85"}},
      {"colour 4:4:4", 16, 16, 3, {"-sample", "1x1"}},
      {"progressive", 64, 33, 3, {"-progressive"}},
      {"greyscale", 29, 31, 1, {"-grayscale"}},
      {"one pixel", 1, 1, 3, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes jpg = Cjpeg(MakePpm(c.w, c.h, c.channels), c.options);
    ASSERT_FALSE(jpg.empty());
    const std::string path = TestTempFolder() + "/t.jpg";
    WriteOsFile(path, jpg);
    Bytes ref_file;
    ASSERT_EQ(RunProgram({"djpeg", path}, &ref_file), 0);
    int w = 0, h = 0, ch = 0;
    Bytes ref;
    ASSERT_TRUE(ParsePnm(ref_file, &w, &h, &ch, &ref));
    ImgMemFileSet("t.jpg", jpg);
    TPage* p = JpegLoad("t.jpg");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->bitsPerPixel, 24);
    ASSERT_EQ(p->width, w);
    ASSERT_EQ(p->height, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned char* got = PageRow(p, y) + 3 * x;
        const unsigned char* want = ref.data() + (static_cast<size_t>(y) * w + x) * ch;
        const unsigned char r = want[0], g = ch == 3 ? want[1] : want[0], b = ch == 3 ? want[2] : want[0];
        ASSERT_EQ(got[0], b) << x << "," << y;
        ASSERT_EQ(got[1], g) << x << "," << y;
        ASSERT_EQ(got[2], r) << x << "," << y;
      }
    }
    // A size query right after the load does not reopen the file.
    const int opens = ImgFileOpenCount();
    EXPECT_EQ(JpegWidth("t.jpg"), w);
    EXPECT_EQ(JpegHeight("t.jpg"), h);
    EXPECT_EQ(ImgFileOpenCount(), opens);
    JpegForget();
    // The image cache loads ".jpg" through this reader.
    TPage* shared = ImgLoadShared("t.jpg");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->bitsPerPixel, 32);
    EXPECT_EQ(memcmp(shared->pixels, PageRow(p, 0), 3), 0);
    PageFree(shared, 0);
    // The 32-bit load is the 24-bit one with a fourth byte of 0, pixel for
    // pixel.
    TPage* p32 = JpegLoad32("t.jpg");
    ASSERT_NE(p32, nullptr);
    EXPECT_EQ(p32->bitsPerPixel, 32);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned char* want = PageRow(p, y) + 3 * x;
        const unsigned char* got = PageRow(p32, y) + 4 * x;
        ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2] && got[3] == 0) << x << "," << y;
      }
    }
    PageFree(p32, 1);
    PageFree(p, 1);
  }
}

// A four-component file written with the library itself.
Bytes WriteCmykJpeg(int w, int h) {
  Bytes pixels(static_cast<size_t>(w) * h * 4, 77);
  return EncodeJpegFixture(pixels.data(), w, h, 4, 75, false);
}

TEST_F(JpegTest, RefusesCmykAndDamageSilently) {
  ImgMemFileSet("cmyk.jpg", WriteCmykJpeg(40, 30));
  EXPECT_EQ(JpegLoad("cmyk.jpg"), nullptr);
  EXPECT_EQ(JpegLoad32("cmyk.jpg"), nullptr);
  EXPECT_EQ(JpegWidth("cmyk.jpg"), 0);

  ImgMemFileSet("junk.jpg", Bytes(500, 0x42));
  EXPECT_EQ(JpegLoad("junk.jpg"), nullptr);
  EXPECT_EQ(JpegWidth("junk.jpg"), 0);
  ImgMemFileSet("empty.jpg", Bytes());
  EXPECT_EQ(JpegLoad("empty.jpg"), nullptr);
  EXPECT_EQ(JpegLoad("missing.jpg"), nullptr);
  EXPECT_EQ(JpegExists("missing.jpg"), 0);
  EXPECT_EQ(JpegExists("junk.jpg"), 1);

  // A file cut anywhere decodes or fails, never reading past its bytes.
  Bytes whole = WriteCmykJpeg(8, 8);
  if (HaveJpegTools()) whole = Cjpeg(MakePpm(50, 40, 3), {"-progressive"});
  for (size_t cut = 0; cut < whole.size(); cut += 7) {
    ImgMemFileSet("cut.jpg", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    JpegForget();
    TPage* p = JpegLoad32("cut.jpg");
    PageFree(p, 1);
    JpegWidth("cut.jpg");
  }
  EXPECT_TRUE(HeadlessBoxes().empty());
}

// Every 8 x 8 block of every component costs at least one bit of Huffman
// data, so the start of a large progressive file (where libjpeg would set up
// the whole image's coefficients) or a header with next to no data cannot
// stand for the image it claims; the whole file loads. Arithmetic coding,
// which gives no such bound, is refused.
TEST_F(JpegTest, ImagesLargerThanTheirBytesCanHoldAreRefused) {
  const int w = 2048, h = 1024;
  Bytes pixels(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i / 3 % w) * 255 / w);
  const Bytes whole = EncodeJpegFixture(pixels.data(), w, h, 3, 75, true);
  ImgMemFileSet("whole.jpg", whole);
  EXPECT_EQ(JpegWidth("whole.jpg"), w);
  TPage* p = JpegLoad32("whole.jpg");
  ASSERT_NE(p, nullptr);
  PageFree(p, 1);
  // 4:2:0 gives 1.5 blocks per 64 pixels: 49,152 blocks, 6,144 bytes at least.
  const Bytes start(whole.begin(), whole.begin() + 4000);
  ImgMemFileSet("start.jpg", start);
  EXPECT_EQ(JpegWidth("start.jpg"), 0);
  EXPECT_EQ(JpegLoad32("start.jpg"), nullptr);
  int rw = 0, rh = 0;
  EXPECT_FALSE(JpegReadHeaderMemory(start.data(), start.size(), &rw, &rh));
  EXPECT_TRUE(JpegReadHeaderMemory(whole.data(), whole.size(), &rw, &rh));
  if (HaveJpegTools()) {
    const Bytes arith = Cjpeg(MakePpm(40, 30, 3), {"-arithmetic"});
    ASSERT_FALSE(arith.empty());
    ImgMemFileSet("arith.jpg", arith);
    EXPECT_EQ(JpegWidth("arith.jpg"), 0);
    EXPECT_EQ(JpegLoad32("arith.jpg"), nullptr);
  }
  EXPECT_TRUE(HeadlessBoxes().empty());
}

}  // namespace
