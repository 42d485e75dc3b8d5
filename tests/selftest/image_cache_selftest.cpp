// The script self-test of the decoded-image cache as scripts see it: pages
// made from one image file (page_create_file, sprite_create_file), loaded
// while the cache keeps the image, are drawn on one by one; each drawing
// shows on its own page only, and every later load of the file still gives
// the picture of the file.
#include <string>
#include <vector>

#include "tests/selftest/selftest_game.h"
#include "tools/lib/imgenc.h"

namespace {

std::string I(int v) { return "push.i " + std::to_string(v); }
std::string L(const char* var, int slot) { return std::string("load int ") + var + " slot=" + std::to_string(slot); }
std::string Set(const char* var, int slot) { return std::string("    set.i int ") + var + " slot=" + std::to_string(slot) + "\n"; }

// B, G, R of every pixel of the file, as grp_point_get answers colours.
constexpr int kB = 30, kG = 60, kR = 90;
constexpr int kFileColour = kB << 16 | kG << 8 | kR;
constexpr int kFill = 0x010203, kPoint = 0x0A0B0C;

std::string Drop(const std::string& name, const std::vector<std::string>& args) {
  std::string out;
  for (size_t i = args.size(); i-- > 0;) out += "    " + args[i] + "\n";
  return out + "    builtin.drop " + name + " " + std::to_string(args.size()) + "\n";
}
std::string PointIs(const std::string& page, int x, int y, int colour) {
  return SelfTestCall("grp_point_get", {page, I(x), I(y)}) + SelfTestCheck(I(colour), "eq.i");
}
const std::string kName = "push.s \"pic\"";

std::string Listing() {
  const std::string a = L("_a", 0), b = L("_b", 1), c = L("_c", 2), s = L("_s", 3), sp = L("_sp", 4), d = L("_d", 5);
  const std::string body =
      // The first load (a miss), then drawn on.
      SelfTestCall("page_create_file", {kName}) + Set("_a", 0) + PointIs(a, 1, 1, kFileColour) +
      Drop("grp_boxfill", {a, I(0), I(0), I(4), I(4), I(kFill)}) + PointIs(a, 1, 1, kFill) +
      // The next load (a hit) has the file's picture; a point set on it shows
      // there alone.
      SelfTestCall("page_create_file", {kName}) + Set("_b", 1) + PointIs(b, 1, 1, kFileColour) +
      Drop("grp_point_set", {b, I(2), I(2), I(kPoint)}) + PointIs(b, 2, 2, kPoint) + PointIs(a, 2, 2, kFill) +
      SelfTestCall("page_create_file", {kName}) + Set("_c", 2) + PointIs(c, 2, 2, kFileColour) +
      PointIs(c, 1, 1, kFileColour) + PointIs(b, 1, 1, kFileColour) +
      // A sprite's page from the file, drawn on through its handle.
      SelfTestCall("sprite_create_file", {kName}) + Set("_s", 3) + SelfTestCall("sprite_get_page", {s}) + Set("_sp", 4) +
      PointIs(sp, 3, 3, kFileColour) + Drop("grp_boxfill", {sp, I(0), I(0), I(8), I(8), I(kFill)}) +
      PointIs(sp, 3, 3, kFill) +
      SelfTestCall("page_create_file", {kName}) + Set("_d", 5) + PointIs(d, 3, 3, kFileColour) +
      PointIs(c, 3, 3, kFileColour) + PointIs(a, 5, 5, kFileColour);
  return ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n    locals int int int int int int\n" +
         body +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

std::string PictureFile() {
  std::vector<unsigned char> bgrx(8 * 8 * 4, 0);
  for (size_t i = 0; i < bgrx.size(); i += 4) {
    bgrx[i] = kB;
    bgrx[i + 1] = kG;
    bgrx[i + 2] = kR;
  }
  const std::vector<unsigned char> file = RctEncodeFile(bgrx.data(), 8, 8, {});
  return std::string(file.begin(), file.end());
}

using ImageCacheSelfTest = SelfTestGame;

TEST_F(ImageCacheSelfTest, DrawingOnALoadedPageLeavesTheOtherLoadsOfTheFile) {
  AddGameFile("pic.rct", PictureFile());
  EXPECT_EQ(RunGame(Listing()), 0);
}

}  // namespace
