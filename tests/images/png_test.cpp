// The PNG reader: PngSuite against Pillow, interlaced images of every small
// size against the same pixels written without interlace, the alpha-name
// rule and the refusal path with its one box.
#include <gtest/gtest.h>
#include <png.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/page.h"
#include "graphics/png.h"
#include "graphics/png_decode.h"
#include "image_test_util.h"
#include "platform/msgbox.h"

namespace {

// Checks decoded pixels against two independent sources: pictures built here as a TPngSpec are
// compared with what Expected computes from that spec, and ready-made files with what Pillow
// returns. Bytes reach the reader by two routes. PngReadHeaderMemory and PngDecodeMemory take them
// directly and return a status code, while the loaders and size queries find them by the name
// given to ImgMemFileSet. The recorded message boxes are shared state, so HeadlessClearBoxes has
// to run before the steps whose boxes are counted.
class PngTest : public ImagesTest {};

// What the reader must make of a spec: B, G, R per pixel and 255 - alpha.
void Expected(const TPngSpec& s, Bytes* bgr, Bytes* alpha) {
  const int n = s.width * s.height, ch = Channels(s.colourType);
  // Both outputs are packed without row padding, so pixel i sits at 3 * i and i; callers must step
  // by the width here and by the padded stride in the decoder's buffers.
  bgr->assign(static_cast<size_t>(n) * 3, 0);
  alpha->assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    const unsigned char* p = s.pixels.data() + static_cast<size_t>(i) * ch;
    unsigned char r = 0, g = 0, b = 0, a = 255;
    switch (s.colourType) {
      case PNG_COLOR_TYPE_GRAY:
        r = g = b = p[0];
        // A negative transGrey means no transparent grey. A match makes the pixel fully
        // transparent, which is stored as 255 after the inversion below.
        if (s.transGrey >= 0 && p[0] == s.transGrey) a = 0;
        break;
      case PNG_COLOR_TYPE_GRAY_ALPHA: r = g = b = p[0]; a = p[1]; break;
      case PNG_COLOR_TYPE_RGB:
        r = p[0], g = p[1], b = p[2];
        if (s.transRgb[0] == r && s.transRgb[1] == g && s.transRgb[2] == b) a = 0;
        break;
      case PNG_COLOR_TYPE_RGB_ALPHA: r = p[0], g = p[1], b = p[2], a = p[3]; break;
      case PNG_COLOR_TYPE_PALETTE:
        r = s.palette[3 * p[0]], g = s.palette[3 * p[0] + 1], b = s.palette[3 * p[0] + 2];
        // Palette entries past the end of the tRNS list are opaque. With the list {0, 77, 255,
        // 128, 3}, index 1 has alpha 77 and is stored as 178, while index 7 has alpha 255 and is
        // stored as 0.
        a = p[0] < s.transAlpha.size() ? s.transAlpha[p[0]] : 255;
        break;
    }
    (*bgr)[3 * i] = b;
    (*bgr)[3 * i + 1] = g;
    (*bgr)[3 * i + 2] = r;
    (*alpha)[i] = static_cast<unsigned char>(255 - a);
  }
}

TEST_F(PngTest, InterlacedAndPlainDecodeAlikeAtEverySmallSize) {
  // The fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> any(0, 255);
  // Sides below 8 leave some of the seven interlace passes without pixels: a 1 x 1 image has them
  // in the first pass only, and one under 5 wide has nothing in the second. The larger sizes end
  // in the middle of an 8 x 8 cell.
  const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {3, 5}, {7, 2}, {5, 8}, {8, 8}, {13, 11}, {17, 4}};
  const int types[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA,
                       PNG_COLOR_TYPE_PALETTE};
  for (auto& sz : sizes) {
    for (int type : types) {
      for (int trns = 0; trns < 2; ++trns) {
        // PNG forbids a tRNS chunk in the two types that already carry an alpha channel.
        if (trns && (type == PNG_COLOR_TYPE_GRAY_ALPHA || type == PNG_COLOR_TYPE_RGB_ALPHA)) continue;
        SCOPED_TRACE(testing::Message() << sz[0] << "x" << sz[1] << " type " << type << " tRNS " << trns);
        TPngSpec s{sz[0], sz[1], type, false, {}, {}, {}};
        s.pixels.resize(static_cast<size_t>(s.width) * s.height * Channels(type));
        // Few values, so a transparent colour or grey really occurs.
        for (auto& v : s.pixels) v = static_cast<unsigned char>(type == PNG_COLOR_TYPE_PALETTE ? any(rng) % 20 : (any(rng) & 0x81));
        if (type == PNG_COLOR_TYPE_PALETTE) {
          // Pixel values are taken modulo 20, so 20 entries cover indices 0 to 19.
          s.palette.resize(20 * 3);
          for (auto& v : s.palette) v = static_cast<unsigned char>(any(rng));
          if (trns) s.transAlpha = {0, 77, 255, 128, 3};  // shorter than the palette
        } else if (trns && type == PNG_COLOR_TYPE_GRAY) {
          // The mask 0x81 leaves only 0, 1, 0x80 and 0x81, so about one pixel in four has this
          // grey.
          s.transGrey = 0x81;
        } else if (trns) {
          // All three channels must match, about one pixel in 64, so a small image may contain
          // none.
          s.transRgb[0] = 0x81, s.transRgb[1] = 0, s.transRgb[2] = 0x81;
        }
        Bytes want_bgr, want_alpha;
        Expected(s, &want_bgr, &want_alpha);
        // Alpha follows from the type or the presence of tRNS, not from the pixels: an image in
        // which no pixel matches the transparent colour still counts as having it.
        const bool has_alpha = trns || type == PNG_COLOR_TYPE_GRAY_ALPHA || type == PNG_COLOR_TYPE_RGB_ALPHA;
        // Both rounds are held to the same expected bytes; only the order in which the file stores
        // the pixels differs.
        for (int interlaced = 0; interlaced < 2; ++interlaced) {
          s.interlaced = interlaced != 0;
          Bytes file = WritePng(s);
          TPngHeader h;
          ASSERT_EQ(PngReadHeaderMemory(file.data(), file.size(), &h), kPngOk);
          EXPECT_EQ(h.hasAlpha != 0, has_alpha);
          // Rows are rounded up to a multiple of 4 bytes. At width 5 the 15 colour bytes take 16
          // and the 5 alpha bytes take 8.
          const size_t cs = (3 * s.width + 3) & ~3, as = (s.width + 3) & ~3;
          // The 0xEE fill makes a pixel that the decoder leaves unwritten show up as a mismatch,
          // which a zero fill could hide.
          Bytes colour(cs * s.height, 0xEE), alpha(as * s.height, 0xEE);
          ASSERT_EQ(PngDecodeMemory(file.data(), file.size(), colour.data(), cs, alpha.data(), as), kPngOk);
          for (int y = 0; y < s.height; ++y) {
            // Only the width * 3 pixel bytes are compared; the padding after them may hold
            // anything.
            ASSERT_EQ(memcmp(colour.data() + y * cs, want_bgr.data() + y * s.width * 3, s.width * 3), 0) << "row " << y;
            if (has_alpha) {
              ASSERT_EQ(memcmp(alpha.data() + y * as, want_alpha.data() + y * s.width, s.width), 0) << "row " << y;
            }
          }
        }
      }
    }
  }
}

// The PngSuite files of 8 bits decode as Pillow decodes them; the others take
// the refusal path.
TEST_F(PngTest, PngSuiteMatchesPillow) {
  const std::string folder = TestDataFolder().empty() ? "" : TestDataFolder() + "/pngsuite";
  DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (dir == nullptr) GTEST_SKIP() << "no PngSuite in the test data";
  if (PillowPython().empty()) {
    // The skip macro returns from the test, so the folder has to be closed first.
    closedir(dir);
    GTEST_SKIP() << "Pillow is not installed";
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.substr(n.size() - 4) == ".png") names.push_back(n);
  }
  closedir(dir);
  // readdir gives no fixed order; sorting keeps the order of the cases the same from run to run.
  std::sort(names.begin(), names.end());
  int decoded = 0, interlaced = 0, refused = 0;
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    Bytes file = ReadOsFile(folder + "/" + n);
    ASSERT_GT(file.size(), 26u);
    // The 8-byte signature, the chunk's length and tag, and the width and height fill bytes 0 to
    // 23, so the bit depth is byte 24 and the colour type byte 25.
    const int depth = file[24], type = file[25];
    ImgMemFileSet(n.c_str(), file);
    HeadlessClearBoxes();
    if (depth != 8) {
      // One box for the whole sequence a script runs: resolve, size, load.
      char out[260];
      const std::string base = n.substr(0, n.size() - 4);
      EXPECT_EQ(ImgResolveName(base.c_str(), out), 0);
      EXPECT_EQ(ImgWidth(out), 0);
      EXPECT_EQ(ImgLoad(out), nullptr);
      EXPECT_EQ(ImgLoad(out), nullptr);
      // This has to stop the test on failure, because the next lines index the first box.
      ASSERT_EQ(HeadlessBoxes().size(), 1u);
      EXPECT_EQ(HeadlessBoxes()[0].text, "PNG エラー");
      EXPECT_EQ(HeadlessBoxes()[0].caption, "PNG エラー");
      EXPECT_FALSE(HeadlessBoxes()[0].owned);
      TPngHeader h;
      EXPECT_EQ(PngReadHeaderMemory(file.data(), file.size(), &h), kPngBadBitDepth);
      ++refused;
      continue;
    }
    Bytes rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(PillowRgba(folder + "/" + n, &rgba, &w, &h));
    TPage* page = PngLoad32(n.c_str());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->bitsPerPixel, 32);
    ASSERT_EQ(page->width, w);
    ASSERT_EQ(page->height, h);
    EXPECT_EQ(PngWidth(n.c_str()), w);
    EXPECT_EQ(PngHeight(n.c_str()), h);
    const std::string alpha_name = n.substr(0, n.size() - 4) + "_.png";
    // May be null here: the loop then skips the alpha comparison, and the check after it decides
    // whether null was right.
    TPage* alpha = PngLoad(alpha_name.c_str());
    bool any_transparent = false;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned char* want = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
        const unsigned char* got = PageRow(page, y) + 4 * x;
        ASSERT_EQ(got[0], want[2]) << x << "," << y;
        ASSERT_EQ(got[1], want[1]) << x << "," << y;
        ASSERT_EQ(got[2], want[0]) << x << "," << y;
        any_transparent |= want[3] != 255;
        if (alpha != nullptr) {
          ASSERT_EQ(PageRow(alpha, y)[x], 255 - want[3]) << x << "," << y;
        }
      }
    }
    // An alpha page exactly for alpha channels and transparency.
    const bool has_alpha = type == 4 || type == 6 || file.end() != std::search(file.begin(), file.end(), "tRNS", "tRNS" + 4);
    EXPECT_EQ(alpha != nullptr, has_alpha);
    // Cross-checks the has_alpha rule itself: where it says no alpha, Pillow must have found every
    // pixel opaque.
    if (!has_alpha) {
      EXPECT_FALSE(any_transparent);
    }
    if (alpha) {
      EXPECT_EQ(alpha->bitsPerPixel, 8);
    }
    // Also reached with a null alpha, so PageFree has to accept null.
    PageFree(alpha, 1);
    PageFree(page, 1);
    EXPECT_TRUE(HeadlessBoxes().empty());
    ++decoded;
    // Byte 28 is the interlace method, where 1 means Adam7.
    interlaced += file[28] == 1;
  }
  // Without these minimums an empty or thinned-out folder would pass with next to nothing tested.
  EXPECT_GT(decoded, 10);
  EXPECT_GT(interlaced, 5);
  EXPECT_GT(refused, 5);
}

TEST_F(PngTest, AlphaNameRules) {
  TPngSpec s{4, 3, PNG_COLOR_TYPE_RGB_ALPHA, false, Bytes(4 * 3 * 4, 200), {}, {}};
  // Each alpha byte gets its own index as value (3, 7, 11 and so on), so a pixel read from the
  // wrong place shows. The colour bytes stay 200.
  for (size_t i = 3; i < s.pixels.size(); i += 4) s.pixels[i] = static_cast<unsigned char>(i);
  ImgMemFileSet("chara.png", WritePng(s));
  // No file of this name was set; the answer comes from chara.png and its alpha channel.
  EXPECT_EQ(PngExists("chara_.png"), 1);
  EXPECT_EQ(PngWidth("chara_.png"), 4);
  TPage* a = PngLoad("chara_.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->bitsPerPixel, 8);
  // The second pixel's alpha is byte 7 of the spec, stored inverted as 248.
  EXPECT_EQ(a->pixels[1], 255 - 7);
  EXPECT_EQ(a->palette[4 * 9], 9);  // the grey ramp
  PageFree(a, 1);
  TPage* c = PngLoad32("chara.png");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->bitsPerPixel, 32);
  EXPECT_EQ(c->pixels[0], 200);
  PageFree(c, 1);

  // An RGB image without transparency has no alpha name; a grey one is
  // reported as having one but yields nothing under it.
  TPngSpec rgb{2, 2, PNG_COLOR_TYPE_RGB, false, Bytes(12, 9), {}, {}};
  ImgMemFileSet("plain.png", WritePng(rgb));
  EXPECT_EQ(PngExists("plain_.png"), 0);
  TPngSpec grey{2, 2, PNG_COLOR_TYPE_GRAY, false, Bytes(4, 9), {}, {}};
  ImgMemFileSet("grey.png", WritePng(grey));
  EXPECT_EQ(PngExists("grey_.png"), 1);
  EXPECT_EQ(PngLoad("grey_.png"), nullptr);
  TPage* g = PngLoad32("grey.png");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->pixels[0], 9);
  EXPECT_EQ(g->pixels[1], 9);
  EXPECT_EQ(g->pixels[2], 9);
  PageFree(g, 1);
  // A file that exists under the "_" name is read as itself.
  ImgMemFileSet("plain_.png", WritePng(grey));
  EXPECT_EQ(PngExists("plain_.png"), 1);
  TPage* own = PngLoad("plain_.png");
  ASSERT_NE(own, nullptr);
  // 24 bits shows that the file was read as an ordinary picture; an alpha page would have 8.
  EXPECT_EQ(own->bitsPerPixel, 24);
  PageFree(own, 1);
  EXPECT_TRUE(HeadlessBoxes().empty());
}

TEST_F(PngTest, BrokenFilesShowOneBoxAndLoadNothing) {
  TPngSpec s{16, 16, PNG_COLOR_TYPE_RGB, false, Bytes(16 * 16 * 3, 1), {}, {}};
  Bytes good = WritePng(s);
  struct TCase {
    const char* what;
    Bytes bytes;
    int width;  // the header may still be sound
  };
  std::vector<TCase> cases = {
      {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), 16},
      {"not a PNG", Bytes(100, 'x'), 0},
      {"empty", Bytes(), 0},
  };
  Bytes bad_crc = good;
  // The closing IEND chunk takes the last 12 bytes, so the CRC before it lies at size - 16 to size
  // - 13. XOR with 0xFF is sure to change the byte.
  bad_crc[bad_crc.size() - 14] ^= 0xFF;  // the image data's CRC
  cases.push_back({"damaged data", bad_crc, 16});
  int i = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new name per case keeps anything remembered about one broken file from affecting the next.
    const std::string name = "broken" + std::to_string(i++) + ".png";
    ImgMemFileSet(name.c_str(), c.bytes);
    HeadlessClearBoxes();
    EXPECT_EQ(PngLoad32(name.c_str()), nullptr);
    EXPECT_EQ(PngLoad32(name.c_str()), nullptr);
    EXPECT_EQ(PngWidth(name.c_str()), c.width);
    // Two failed loads and a size query together must leave exactly one box.
    EXPECT_EQ(HeadlessBoxes().size(), 1u);
  }
}

// Deflate makes at most 1032 bytes of one, so the start of a file cannot
// stand for a large image: the header is refused before anything of the
// image's size is made. The whole file loads.
TEST_F(PngTest, ImagesLargerThanTheirBytesCanHoldAreRefused) {
  TPngSpec s{2048, 2048, PNG_COLOR_TYPE_GRAY, false, Bytes(2048 * 2048, 9), {}, {}};
  const Bytes whole = WritePng(s);
  // Each of the 2048 rows is one filter byte plus 2048 grey bytes, hence 2049. That makes
  // 4,196,352 bytes, which need at least 4,067 compressed ones.
  ASSERT_GE(whole.size() * 1032, 2048u * 2049u);  // what deflate allows, by the format
  ImgMemFileSet("solid.png", whole);
  EXPECT_EQ(PngWidth("solid.png"), 2048);
  TPage* p = PngLoad32("solid.png");
  ASSERT_NE(p, nullptr);
  // The bottom right pixel, so the decode must have reached the very end of the data.
  EXPECT_EQ(PageRow(p, 2047)[4 * 2047], 9);
  PageFree(p, 1);
  HeadlessClearBoxes();
  // Even if all 1000 bytes were image data they could give at most 1,032,000 bytes, about a
  // quarter of what the header claims.
  const Bytes start(whole.begin(), whole.begin() + 1000);
  ImgMemFileSet("start.png", start);
  EXPECT_EQ(PngWidth("start.png"), 0);
  EXPECT_EQ(PngLoad32("start.png"), nullptr);
  EXPECT_EQ(HeadlessBoxes().size(), 1u);
  TPngHeader h;
  EXPECT_EQ(PngReadHeaderMemory(start.data(), start.size(), &h), kPngLibraryError);
  EXPECT_EQ(PngReadHeaderMemory(whole.data(), whole.size(), &h), kPngOk);
}

}  // namespace
