// The script self-test of the graphics, page and page-saving built-ins: a
// game run through the real start-up draws a known picture on a page with
// fills, blends, copies and effects, compares it pixel by pixel with an
// expected image (tests/selftest/data/graphics_expected.png, made by a
// Pillow script from the drawing rules, not by the engine), saves the page
// as BMP and shows it on the screen until the run closes the window. The test then reads the saved file, the
// last presented frame and a screen capture taken with F5 and checks each
// against the same expected image, read by Pillow.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/selftest/selftest_game.h"
#include "tools/lib/host.h"

namespace {

constexpr int kW = 32, kH = 24;

std::string I(int v) { return "push.i " + std::to_string(v); }
std::string L(const char* var, int slot) { return std::string("load int ") + var + " slot=" + std::to_string(slot); }
const std::string kP = "load int _p slot=0", kQ = "load int _q slot=1";
std::string Rgb(int r, int g, int b) { return I(r | g << 8 | b << 16); }

std::string Drop(const std::string& name, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = args.size(); i-- > 0;) out += "    " + args[i] + "\n";
  return out + "    builtin.drop " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Box(const std::string& name, int x, int y, int w, int h, const std::vector<std::string>& more) {
  std::vector<std::string> args = {kP, I(x), I(y), I(w), I(h)};
  args.insert(args.end(), more.begin(), more.end());
  return Drop(name, args);
}

// The same drawing as make_graphics_expected.py, step by step.
std::string Drawing() {
  return SelfTestCall("page_create", {I(kW), I(kH)}) + "    set.i int _p slot=0\n" +
         Box("grp_boxfill", 0, 0, 32, 24, {Rgb(10, 20, 30)}) + Box("grp_boxfill", 4, 4, 12, 8, {Rgb(255, 0, 0)}) +
         Box("grp_extboxfill", 16, 4, 12, 8, {Rgb(0, 0, 255), I(127)}) +
         SelfTestCall("page_create", {I(8), I(8)}) + "    set.i int _q slot=1\n" +
         Drop("grp_boxfill", {kQ, I(0), I(0), I(8), I(8), Rgb(0, 200, 0)}) +
         Drop("grp_point_set", {kQ, I(1), I(1), Rgb(255, 255, 0)}) +
         // Eight arguments: to (24, 14); six: to the same place.
         Drop("grp_copy", {kQ, I(0), I(0), I(8), I(8), kP, I(24), I(14)}) +
         Drop("grp_copy", {kQ, I(0), I(0), I(4), I(4), kP}) + Box("grp_reverse", 0, 16, 16, 8, {}) +
         Box("grp_sepia", 8, 12, 16, 12, {I(0), Rgb(255, 255, 255)}) +
         Box("grp_mulboxfill", 20, 0, 8, 4, {Rgb(128, 64, 255)}) + Drop("grp_point_set", {kP, I(31), I(23), Rgb(255, 255, 255)}) +
         Box("grp_overlayboxfill", 0, 8, 4, 4, {Rgb(200, 100, 50)}) +
         Drop("grp_extcopy", {kQ, I(0), I(0), I(8), I(8), kP, I(10), I(0), I(64)});
}

// Every pixel of the page against the expected image, row by row.
std::string Compare() {
  return SelfTestCall("page_create_file", {"push.s \"graphics_expected\""}) + "    set.i int _e slot=2\n" +
         SelfTestCall("page_len_x", {L("_e", 2)}) + SelfTestCheck(I(kW), "eq.i") + "    push.i 0\n    set.i int _y slot=4\n"
         "rows:\n    push.i 0\n    set.i int _x slot=3\n"
         "columns:\n" +
         SelfTestCall("grp_point_get", {kP, L("_x", 3), L("_y", 4)}) +
         SelfTestCall("grp_point_get", {L("_e", 2), L("_x", 3), L("_y", 4)}) +
         "    eq.i\n    jf fail\n"
         "    load int _x pre++ slot=3\n    push.i " + std::to_string(kW) + "\n    lt.i\n    jt columns\n"
         "    load int _y pre++ slot=4\n    push.i " + std::to_string(kH) + "\n    lt.i\n    jt rows\n";
}

std::string Listing(const std::string& wrong) {
  const std::string body =
      Drawing() + Compare() +
      // A few answers beside the picture.
      SelfTestCall("rgb", {I(300), I(-1), I(128)}) + SelfTestCheck("push.i 0x008000FF", "eq.i") +
      SelfTestCall("grp_point_get", {kP, I(kW), I(0)}) + SelfTestCheck("push.i -1", "eq.i") +
      SelfTestCall("page_exist", {kQ}) + SelfTestCheck("push.i 1", "eq.i") + Drop("page_release", {kQ}) +
      SelfTestCall("page_exist", {kQ}) + SelfTestCheck("push.i 0", "eq.i") + wrong +
      // Saved, then shown on the screen for a while (F5 is pressed meanwhile).
      Drop("page_save_bmp", {kP, "push.s \"drawn.bmp\""}) + SelfTestCall("sprite_create", {kP}) +
      "    set.i int _s slot=5\n" + Drop("sprite_move", {L("_s", 5), I(0), I(0)}) +
      // Shown until the run closes the window after its frames (a count of
      // frames, unlike script time, does not depend on the machine's load).
      "shown:\n" + Drop("wait", {I(100)}) + "    jmp shown\n";
  return ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n    locals int int int int int int\n" +
         body +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

std::string SourceFile(const std::string& relative) {
  const char* src = getenv("OVRANI_SOURCE_DIR");
  return std::string(src ? src : ".") + "/" + relative;
}

// Pillow's reading of an image, cropped to x, y, w, h: R, G, B bytes.
bool PillowCrop(const std::string& path, int w, int h, std::string* rgb) {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string out = path + ".rgb";
    const int rc = RunHostProgram({python, "-c",
                                   "import sys\nfrom PIL import Image\n"
                                   "im = Image.open(sys.argv[1]).convert('RGB').crop((0, 0, int(sys.argv[2]), int(sys.argv[3])))\n"
                                   "sys.stdout.buffer.write(im.tobytes())\n",
                                   path, std::to_string(w), std::to_string(h)},
                                  out);
    if (rc == 0 && ReadHostFile(out.c_str(), rgb) && rgb->size() == static_cast<size_t>(3 * w * h)) return true;
  }
  return false;
}

bool HavePillow() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    if (RunHostProgram({python, "-c", "import PIL.Image"}) == 0) return true;
  }
  return false;
}

using GraphicsSelfTest = SelfTestGame;

TEST_F(GraphicsSelfTest, TheDrawnPictureIsTheExpectedOneOnThePageTheFileTheScreenAndTheCapture) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  std::string expectedPng;
  ASSERT_TRUE(ReadHostFile(SourceFile("tests/selftest/data/graphics_expected.png").c_str(), &expectedPng));
  AddGameFile("graphics_expected.png", expectedPng);
  const std::string frame = root_ + "/frame.ppm", capture = root_ + "/cap.bmp";
  frame_limit_fails_ = false;  // the picture stays shown until the window is closed
  ASSERT_EQ(RunGame(Listing(""), "", 120, {"--dump-frame=" + frame, "--key=0x74@60", "--save-dialog=" + capture}), 0);
  std::string want;
  ASSERT_TRUE(PillowCrop(root_ + "/fastdata/graphics_expected.png", kW, kH, &want));
  for (const std::string& file : {root_ + "/drawn.bmp", frame, capture}) {
    std::string got;
    ASSERT_TRUE(PillowCrop(file, kW, kH, &got)) << file;
    EXPECT_EQ(got, want) << file;
  }
  // The capture is the whole screen: the rest of it is black.
  std::string whole;
  ASSERT_TRUE(PillowCrop(capture, 320, 240, &whole));
  EXPECT_EQ(whole.substr(3 * (200 * 320 + 100), 3), std::string(3, '\0'));
}

TEST_F(GraphicsSelfTest, AWrongAnswerEndsTheGameWithAFailure) {
  std::string expectedPng;
  ASSERT_TRUE(ReadHostFile(SourceFile("tests/selftest/data/graphics_expected.png").c_str(), &expectedPng));
  AddGameFile("graphics_expected.png", expectedPng);
  EXPECT_EQ(RunGame(Listing(SelfTestCall("rgb", {I(1), I(2), I(3)}) + SelfTestCheck("push.i 0x00010203", "eq.i"))), 255);
}

// The comparison reaches the last pixel: the expected image with that one
// pixel changed (by Pillow) fails the game.
TEST_F(GraphicsSelfTest, ADifferentLastPixelFailsTheComparison) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  const std::string changed = root_ + "/fastdata/graphics_expected.png";
  bool made = false;
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    made = made || RunHostProgram({python, "-c",
                                   "import sys\nfrom PIL import Image\n"
                                   "im = Image.open(sys.argv[1]).convert('RGB')\nim.putpixel((31, 23), (254, 255, 255))\n"
                                   "im.save(sys.argv[2])\n",
                                   SourceFile("tests/selftest/data/graphics_expected.png"), changed}) == 0;
  }
  ASSERT_TRUE(made);
  EXPECT_EQ(RunGame(Listing("")), 255);
}

}  // namespace
