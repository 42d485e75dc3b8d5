// Pages saved as BMP files and screen captures. Files are read back by
// Pillow (an independent reader): its decoded picture must equal the page
// or the visible part of the screen, and its raw reading of the rows
// (bottom-up, B, G, R, A) gives the fourth bytes. The header bytes are
// checked against a table typed from the BMP format's definition.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "files/env.h"
#include "files/pack.h"
#include "files/registry.h"
#include "files/save_folder.h"
#include "graphics/capture.h"
#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/screen.h"
#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "system/page_bmp.h"
#include "tests/grpbuiltins/grp_fixture.h"
#include "tools/lib/imgenc.h"
#include "vm/run_control.h"

namespace {

// What Pillow reads from a BMP file.
struct TPillowBmp {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;   // Image.open, converted to RGB, top row first
  std::vector<uint8_t> bgra;  // the raw rows as B, G, R, A, bottom-up, turned top row first
};

bool PillowReadBmp(const std::string& path, TPillowBmp* out) {
  static const char* kScript =
      "import sys, struct\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.load()\n"
      "assert im.format == 'BMP'\n"
      "rgb = im.convert('RGB')\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "raw = Image.frombuffer('RGBA', im.size, data[54:54 + 4 * im.width * im.height], 'raw', 'BGRA', 0, -1)\n"
      "r, g, b, a = raw.split()\n"
      "bgra = Image.merge('RGBA', (b, g, r, a))\n"
      "sys.stdout.buffer.write(struct.pack('<ii', im.width, im.height) + rgb.tobytes() + bgra.tobytes())\n";
  std::string bytes;
  if (!RunPython(kScript, {path}, &bytes) || bytes.size() < 8) return false;
  auto le = [&](size_t o) {
    return static_cast<int>(static_cast<uint8_t>(bytes[o]) | static_cast<uint8_t>(bytes[o + 1]) << 8 |
                            static_cast<uint8_t>(bytes[o + 2]) << 16 | static_cast<uint8_t>(bytes[o + 3]) << 24);
  };
  out->width = le(0);
  out->height = le(4);
  const size_t n = static_cast<size_t>(out->width) * out->height;
  if (bytes.size() != 8 + 7 * n) return false;
  out->rgb.assign(bytes.begin() + 8, bytes.begin() + 8 + 3 * n);
  out->bgra.assign(bytes.begin() + 8 + 3 * n, bytes.end());
  return true;
}

// The header of a 32-bit bottom-up BMP of w x h, typed from the format's
// definition: "BM", file size, two reserved words, pixel offset 54; info
// header size 40, width, height, planes 1, 32 bits, then six zero fields.
std::vector<uint8_t> ExpectedHeader(uint32_t w, uint32_t h) {
  std::vector<uint8_t> b = {'B', 'M'};
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put32(54 + 4 * w * h + 2);
  put32(0);
  put32(54);
  put32(40);
  put32(w);
  put32(h);
  b.push_back(1);
  b.push_back(0);
  b.push_back(32);
  b.push_back(0);
  for (int i = 0; i < 6; ++i) put32(0);
  return b;
}

class BmpTest : public GrpTest {
 protected:
  void TearDown() override {
    UnmountAllPacks();
    WallClockUseReal();
    GrpTest::TearDown();
  }
  bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  // Pillow's reading of the file must be the page's rectangle, fourth bytes
  // as `fourth` gives them.
  void ExpectFileShows(const std::string& path, const TPage* page, TPageRect r,
                       int (*fourth)(const TPage*, int, int)) {
    if (PillowPython().empty()) GTEST_SKIP() << "Pillow is not installed";
    TPillowBmp bmp;
    ASSERT_TRUE(PillowReadBmp(path, &bmp)) << path;
    ASSERT_EQ(bmp.width, r.w);
    ASSERT_EQ(bmp.height, r.h);
    for (int y = 0; y < r.h; ++y)
      for (int x = 0; x < r.w; ++x) {
        const uint8_t* p = PageRow(page, r.y + y) + 4 * (r.x + x);
        const size_t i = static_cast<size_t>(y) * r.w + x;
        ASSERT_EQ(bmp.rgb[3 * i], p[2]) << x << "," << y;
        ASSERT_EQ(bmp.rgb[3 * i + 1], p[1]) << x << "," << y;
        ASSERT_EQ(bmp.rgb[3 * i + 2], p[0]) << x << "," << y;
        ASSERT_EQ(bmp.bgra[4 * i], p[0]);
        const int f = fourth(page, r.x + x, r.y + y);
        if (f >= 0) {
          ASSERT_EQ(bmp.bgra[4 * i + 3], f) << x << "," << y;
        }
      }
  }
};

int FromAlpha(const TPage* p, int x, int y) {
  return p->alphaPage ? static_cast<uint8_t>(255 - PageRow(p->alphaPage, y)[x]) : 255;
}
int AsPage(const TPage* p, int x, int y) { return PageRow(p, y)[4 * x + 3]; }
// Where the mark was blended the fourth byte is the blend's own.
int AsPageOutsideMark(const TPage* p, int x, int y) { return x < 10 && y < 8 ? -1 : AsPage(p, x, y); }

// --- pages saved as BMP files ---------------------------------------------------

TEST_F(BmpTest, ATwoByTwoPageGivesA72ByteFile) {
  TPage* page = PageCreate32(2, 2, 0);
  SetPixel(page, 0, 0, 1, 2, 3, 9);
  SetPixel(page, 1, 0, 4, 5, 6, 9);
  SetPixel(page, 0, 1, 7, 8, 9, 9);
  SetPixel(page, 1, 1, 10, 11, 12, 9);
  EXPECT_EQ(Call("page_save_bmp", {P(page), S("two.bmp")}), 0);
  const std::string bytes = ReadWholeFile(dir_ + "/two.bmp");
  ASSERT_EQ(bytes.size(), 72u);
  std::vector<uint8_t> want = ExpectedHeader(2, 2);
  // The page's last row first, every fourth byte 255, two zero bytes.
  for (uint8_t v : {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255, 0, 0}) want.push_back(v);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), want);
  ExpectFileShows(dir_ + "/two.bmp", page, TPageRect{0, 0, 2, 2}, FromAlpha);
}

TEST_F(BmpTest, TheFourthByteIsTheAlphaPagesOpacity) {
  TPage* page = GradientPage(5, 3);
  TPage* alpha = PageCreate8Clear(5, 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) PageRow(alpha, y)[x] = static_cast<uint8_t>(x == 0 ? 0 : x == 1 ? 255 : 40 * x + y);
  PageAttachAlpha(page, alpha, 1);
  Call("page_save_bmp", {P(page), S("alpha.bmp")});
  const std::string bytes = ReadWholeFile(dir_ + "/alpha.bmp");
  ASSERT_EQ(bytes.size(), 54u + 4 * 15 + 2);
  EXPECT_EQ(static_cast<uint8_t>(bytes[54 + 3]), 255);  // alpha 0: opaque
  EXPECT_EQ(static_cast<uint8_t>(bytes[54 + 7]), 0);    // alpha 255: invisible
  ExpectFileShows(dir_ + "/alpha.bmp", page, TPageRect{0, 0, 5, 3}, FromAlpha);
}

TEST_F(BmpTest, RefusedPagesAndNamesWriteNothingAndAnswerZero) {
  TPage* page = GradientPage(2, 2);
  TPage* eight = PageCreate8Clear(2, 2, 0);
  std::filesystem::create_directory(dir_ + "/sub");
  for (const char* name : {"../out.bmp", "sub\\..\\..\\out.bmp", "/tmp/ovrani_out.bmp", "\\out.bmp", "C:out.bmp", ""}) {
    EXPECT_EQ(Call("page_save_bmp", {P(page), S(name)}), 0) << name;
    EXPECT_EQ(PageWriteBmp32(name, page), 1) << name;
  }
  EXPECT_FALSE(Exists(std::filesystem::path(dir_).parent_path().string() + "/out.bmp"));
  EXPECT_FALSE(Exists("/tmp/ovrani_out.bmp"));
  EXPECT_EQ(Call("page_save_bmp", {P(eight), S("eight.bmp")}), 0);
  EXPECT_EQ(Call("page_save_bmp", {I(999999), S("none.bmp")}), 0);
  EXPECT_FALSE(Exists(dir_ + "/eight.bmp"));
  EXPECT_FALSE(Exists(dir_ + "/none.bmp"));
  EXPECT_EQ(PageWriteBmp32("x.bmp", nullptr), 1);
  // A folder below the game's folder is fine, and so is a name with a
  // two-byte character whose trail byte is "\" (0x5C).
  EXPECT_EQ(PageWriteBmp32("sub\\ok.bmp", page), 0);
  EXPECT_TRUE(Exists(dir_ + "/sub/ok.bmp"));
  EXPECT_EQ(PageWriteBmp32("表.bmp", page), 0);
  // A link out of the game's folder is not followed.
  std::filesystem::create_directory_symlink("/tmp", dir_ + "/out");
  EXPECT_EQ(PageWriteBmp32("out\\ovrani_link.bmp", page), 1);
  EXPECT_FALSE(Exists("/tmp/ovrani_link.bmp"));
  EXPECT_TRUE(TakeErrors().empty());
}

// A write that stops short (here the file size limit) leaves no file behind.
TEST_F(BmpTest, AFailedWriteRemovesThePartFile) {
  TPage* page = GradientPage(40, 40);
  void (*old)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int r = PageWriteBmp32("big.bmp", page);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old);
  EXPECT_EQ(r, 1);
  EXPECT_FALSE(Exists(dir_ + "/big.bmp"));
}

TEST_F(BmpTest, WithCacheFolderTheFileIsLoadableByNameAtOnce) {
  LoadKeys("CACHEFOLDER cache\n");
  TPage* page = GradientPage(6, 4);
  Call("page_save_bmp", {P(page), S("saved.bmp")});
  EXPECT_TRUE(Exists(dir_ + "/cache/saved.bmp"));
  ImgUsePackFiles();
  ImgForgetFiles();
  TPage* loaded = PageFromHandle(Call("page_create_file", {S("saved")}));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->width, 6);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelColour(loaded, x, y), PixelColour(page, x, y));
  EXPECT_TRUE(TakeErrors().empty());
}

// --- screen capture -------------------------------------------------------------

class CaptureTest : public BmpTest {
 protected:
  void SetUp() override {
    BmpTest::SetUp();
    WallClockFixZone(0);
    WallClockFixInstant(1457507103);  // 9 March 2016, 07:05:03
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        SetPixel(screen_, x, y, static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), static_cast<uint8_t>(x ^ y), static_cast<uint8_t>(x + y));
  }
  std::string Setting(const char* name) {
    char buf[512];
    return ProgramRegReadString(name, "<absent>", buf, sizeof buf) == 0 ? buf : "<absent>";
  }
  void Answer(TFileDialogAnswer a, const std::string& path = "") {
    HeadlessQueueFileDialogAnswers({THeadlessFileAnswer{a, path}});
  }
};

TEST_F(CaptureTest, TheNameIsThePrefixAndTheLocalTime) {
  char name[260];
  CaptureFileName(name, "Capture_");
  EXPECT_STREQ(name, "Capture_(16年03月09日 07時05分03秒).bmp");
  // Characters no file name holds become "_"; a two-byte character whose
  // trail byte is "\" stays whole.
  CaptureFileName(name, "a\\b/c:d*e?f\"g<h>i|j\x01表");
  EXPECT_STREQ(name, "a_b_c_d_e_f_g_h_i_j_表(16年03月09日 07時05分03秒).bmp");
  // A prefix too long for 260 bytes is cut so that the name fits.
  const std::string longPrefix(400, 'x');
  CaptureFileName(name, longPrefix.c_str());
  EXPECT_EQ(strlen(name), 259u);
  EXPECT_STREQ(name + 259 - strlen("(16年03月09日 07時05分03秒).bmp"), "(16年03月09日 07時05分03秒).bmp");
}

TEST_F(CaptureTest, TheDialogProposesTheNameInTheCaptureFolder) {
  SetReleaseMode(2);  // release: the prefix from CAPTURE_NAME, here unset
  Answer(TFileDialogAnswer::Cancelled);
  CaptureScreen();
  ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
  const TFileDialog& d = HeadlessFileDialogs()[0];
  EXPECT_EQ(d.file, "Capture_(16年03月09日 07時05分03秒).bmp");
  EXPECT_EQ(d.title, "画面の保存(キャプチャ)");
  EXPECT_EQ(d.filterName, "BMP Files (*.BMP)");
  EXPECT_EQ(d.filterPattern, "*.bmp");
  EXPECT_EQ(d.defaultExtension, "bmp");
  EXPECT_EQ(d.flags, 6u);
  EXPECT_EQ(d.folder, std::string(GetSaveBaseFolder()) + "\\savedata");
  // Cancelled: nothing written, the setting untouched.
  EXPECT_EQ(Setting("CapFolder"), "<absent>");
  EXPECT_TRUE(HeadlessBoxes().empty());
}

TEST_F(CaptureTest, ACaptureWritesTheVisibleScreenAndRemembersItsFolder) {
  std::filesystem::create_directory(dir_ + "/caps");
  const std::string path = std::string(GetSaveBaseFolder()) + "\\caps\\a.bmp";
  Answer(TFileDialogAnswer::Chosen, path);
  CaptureScreen();
  EXPECT_EQ(Setting("CapFolder"), std::string(GetSaveBaseFolder()) + "\\caps");
  EXPECT_STREQ(CaptureFolder(), (std::string(GetSaveBaseFolder()) + "\\caps").c_str());
  const std::string bytes = ReadWholeFile(dir_ + "/caps/a.bmp");
  ASSERT_EQ(bytes.size(), 54u + 4 * kW * kH + 2);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 54), ExpectedHeader(kW, kH));
  ExpectFileShows(dir_ + "/caps/a.bmp", screen_, TPageRect{0, 0, kW, kH}, AsPage);
  // The next dialog starts where this one ended.
  Answer(TFileDialogAnswer::Cancelled);
  CaptureScreen();
  ASSERT_EQ(HeadlessFileDialogs().size(), 2u);
  EXPECT_EQ(HeadlessFileDialogs()[1].folder, std::string(GetSaveBaseFolder()) + "\\caps");
}

TEST_F(CaptureTest, AScrolledScreenWritesWhatTheWindowShows) {
  ScreenSetScroll(0, -20);
  ASSERT_EQ(CaptureWriteBmp((std::string(GetSaveBaseFolder()) + "\\s.bmp").c_str()), 0);
  const std::string bytes = ReadWholeFile(dir_ + "/s.bmp");
  ASSERT_EQ(bytes.size(), 54u + 4 * kW * (kH - 20) + 2);
  ExpectFileShows(dir_ + "/s.bmp", screen_, TPageRect{0, 20, kW, kH - 20}, AsPage);
}

TEST_F(CaptureTest, TheOverlayShowsInTheFileButNotOnTheScreen) {
  // A 10 x 8 mark of pure green, opaque on its left half, invisible on its right.
  std::vector<unsigned char> bgrx(4 * 10 * 8, 0), mask(10 * 8), palette(3 * 256);
  for (int i = 0; i < 10 * 8; ++i) {
    bgrx[4 * i + 1] = 255;
    mask[i] = (i % 10) < 5 ? 0 : 255;
  }
  for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<unsigned char>(i);
  ImgMemFileSet("capture_copyright.rct", RctEncodeFile(bgrx.data(), 10, 8, TRctEncodeOptions{}));
  ImgMemFileSet("capture_copyright_.rc8", Rc8EncodeFile(mask.data(), 10, 8, palette.data()));
  const std::vector<uint8_t> before = Pixels(screen_);
  const int pages = PageCount();
  ASSERT_EQ(CaptureWriteBmp((std::string(GetSaveBaseFolder()) + "\\o.bmp").c_str()), 0);
  EXPECT_EQ(Pixels(screen_), before);
  EXPECT_EQ(PageCount(), pages);
  // What the file must show: the screen with the left half of the mark.
  TPage* want = PageCreate32(kW, kH, 0);
  memcpy(want->pixels, screen_->pixels, static_cast<size_t>(screen_->stride) * kH);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 5; ++x) SetPixel(want, x, y, 0, 255, 0, PageRow(screen_, y)[4 * x + 3]);
  ExpectFileShows(dir_ + "/o.bmp", want, TPageRect{0, 0, kW, kH}, AsPageOutsideMark);
}

TEST_F(CaptureTest, LongPathsFailuresAndUncreatableFilesWriteNoSetting) {
  const int pages = PageCount();
  // A chosen path of 192 bytes or more is refused.
  std::string longPath = std::string(GetSaveBaseFolder()) + "\\";
  longPath += std::string(192 - longPath.size() - 4, 'n') + ".bmp";
  ASSERT_EQ(longPath.size(), 192u);
  Answer(TFileDialogAnswer::Chosen, longPath);
  CaptureScreen();
  Answer(TFileDialogAnswer::Failed);
  CaptureScreen();
  ASSERT_EQ(HeadlessBoxes().size(), 2u);
  EXPECT_EQ(HeadlessBoxes()[0].text, "ファイル名が長すぎます");
  EXPECT_EQ(HeadlessBoxes()[1].text, "エラーです");
  // 191 bytes is fine.
  longPath.erase(longPath.size() - 5, 1);
  Answer(TFileDialogAnswer::Chosen, longPath);
  CaptureScreen();
  EXPECT_EQ(HeadlessBoxes().size(), 2u);
  EXPECT_NE(Setting("CapFolder"), "<absent>");
  // A file that cannot be created: nothing left behind, the setting stays.
  ProgramRegWriteString("CapFolder", GetSaveBaseFolder());
  Answer(TFileDialogAnswer::Chosen, std::string(GetSaveBaseFolder()) + "\\missing\\x.bmp");
  CaptureScreen();
  EXPECT_EQ(Setting("CapFolder"), GetSaveBaseFolder());
  EXPECT_EQ(PageCount(), pages);
  EXPECT_EQ(HeadlessBoxes().size(), 2u);
}

TEST_F(CaptureTest, ACaptureFolderOutsideTheGamesAndUsersFoldersIsNotUsed) {
  ProgramRegWriteString("CapFolder", "\\etc");
  Answer(TFileDialogAnswer::Cancelled);
  CaptureScreen();
  ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
  EXPECT_EQ(HeadlessFileDialogs()[0].folder, std::string(GetSaveBaseFolder()) + "\\savedata");
}

TEST_F(CaptureTest, NoThirtyTwoBitScreenNoDialog) {
  SetScreenPage(nullptr);
  CaptureScreen();
  EXPECT_TRUE(HeadlessFileDialogs().empty());
  EXPECT_EQ(CaptureWriteBmp("x.bmp"), 1);
}

}  // namespace
