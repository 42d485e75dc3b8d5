// The script self-test of the sprite built-ins: a game run through the real
// start-up creates sprites from image files, moves, fades, animates and
// releases them, checks their state from inside, and the test then checks
// the last presented frame against the picture worked out here from the
// images and the blend formulas.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/selftest/selftest_game.h"
#include "tools/lib/host.h"
#include "tools/lib/imgenc.h"

namespace {

constexpr int kW = 320, kH = 240;

// B, G, R of the background at a point.
void BgColour(int x, int y, uint8_t* bgr) {
  bgr[0] = static_cast<uint8_t>(x);
  bgr[1] = static_cast<uint8_t>(y);
  bgr[2] = static_cast<uint8_t>((x + y) / 3);
}

std::string Rct(int w, int h, void (*colour)(int, int, uint8_t*)) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) colour(x, y, &px[(static_cast<size_t>(y) * w + x) * 4]);
  std::vector<unsigned char> file = RctEncodeFile(px.data(), w, h, TRctEncodeOptions{});
  return std::string(file.begin(), file.end());
}

// An alpha image: opaque (0) on the left half, invisible (255) on the right.
std::string HalfAlpha(int w, int h) {
  std::vector<unsigned char> idx(static_cast<size_t>(w) * h), palette(256 * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) idx[static_cast<size_t>(y) * w + x] = x < w / 2 ? 0 : 255;
  for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<unsigned char>(i);
  std::vector<unsigned char> file = Rc8EncodeFile(idx.data(), w, h, palette.data());
  return std::string(file.begin(), file.end());
}

void Red(int, int, uint8_t* p) { p[0] = 0, p[1] = 0, p[2] = 255; }
void Green(int, int, uint8_t* p) { p[0] = 0, p[1] = 200, p[2] = 0; }
// Two 16 x 16 cells side by side: blue, then yellow.
void Cells(int x, int, uint8_t* p) {
  if (x < 16) p[0] = 255, p[1] = 0, p[2] = 0;
  else p[0] = 0, p[1] = 255, p[2] = 255;
}

// `call` pushes the arguments last first, as the compiler does.
std::string Call(const std::string& name, const std::vector<std::string>& args, bool keep = false) {
  std::string out;
  for (size_t i = args.size(); i-- > 0;) out += "    " + args[i] + "\n";
  out += std::string("    builtin") + (keep ? " " : ".drop ") + name + " " + std::to_string(args.size()) + "\n";
  return out;
}
std::string Check(const std::string& name, const std::string& var, int want) {
  return Call(name, {"load int " + var}, true) + "    push.i " + std::to_string(want) + "\n    eq.i\n    jf fail\n";
}
std::string Create(const std::string& file, const std::string& var, const std::vector<std::string>& rect = {}) {
  std::vector<std::string> args = {"push.s \"" + file + "\""};
  for (const std::string& r : rect) args.push_back("push.i " + r);
  return Call("sprite_create_file", args, true) + "    set.i int " + var + "\n";
}
std::string Move(const std::string& var, int x, int y, int time = -1) {
  std::vector<std::string> args = {"load int " + var, "push.i " + std::to_string(x), "push.i " + std::to_string(y)};
  if (time >= 0) args.push_back("push.i " + std::to_string(time));
  return Call("sprite_move", args);
}

std::string Listing() {
  return ".lines 100\n.entry main\n"
         ".func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    line 1\n    push.i 0\n    ret\n"
         "main:\n    line 10\n" +
         Create("bg", "@bg") + Move("@bg", 0, 0) +
         // A move over 200 ms from where a new sprite is: not placed.
         "    line 20\n" + Create("box", "@box") + Move("@box", 100, 60, 200) +
         Call("sprite_move_wait", {"load int @box"}) + Check("sprite_get_pos_x", "@box", 100) +
         Check("sprite_get_pos_y", "@box", 60) + Check("is_sprite_move", "@box", 0) +
         Check("sprite_len_x", "@box", 32) +
         // A fade to half transparency over 300 ms.
         "    line 30\n" + Create("fade", "@fade") + Move("@fade", 200, 150) +
         Call("sprite_alfa_set", {"load int @fade", "push.i 128", "push.i 300"}) +
         Call("sprite_alfa_wait", {"load int @fade"}) +
         // A frame animation that stops on its second cell.
         "    line 40\n" + Create("cells", "@cells", {"0", "0", "16", "16"}) + Move("@cells", 10, 200) +
         Call("sprite_animate_define", {"load int @cells", "push.i 0", "push.i 100", "push.i 1"}) +
         Call("sprite_animate_wait", {"load int @cells"}) +
         // A sprite shown and released: the background shows again.
         "    line 50\n" + Create("box", "@gone") + Move("@gone", 250, 10) +
         Call("sprite_move_wait", {"load int @gone"}) + Check("sprite_is_exist", "@gone", 1) +
         Call("sprite_release", {"load int @gone"}) + Check("sprite_is_exist", "@gone", 0) +
         Call("get_client_width", {}, true) + "    push.i 320\n    eq.i\n    jf fail\n" +
         // Some frames more, so the release is presented: a move in place.
         "    line 60\n" + Move("@cells", 10, 200, 100) + Call("sprite_move_wait", {"load int @cells"}) +
         "    builtin.drop 0x8D8FB32E 0\n"
         "fail:\n    line 90\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

// The picture the game must end on, 0x00RRGGBB per pixel.
std::vector<uint32_t> Expected() {
  std::vector<uint32_t> out(static_cast<size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint8_t p[3];
      BgColour(x, y, p);
      if (x >= 100 && x < 116 && y >= 60 && y < 92) {
        Red(0, 0, p);  // the opaque half of the box; the other half shows the background
      } else if (x >= 200 && x < 240 && y >= 150 && y < 170) {
        // A level blend at transparency t: (d x (t + 1) + s x (256 - t)) >> 8.
        uint8_t g[3];
        Green(0, 0, g);
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * 129 + g[c] * 128) >> 8);
      } else if (x >= 10 && x < 26 && y >= 200 && y < 216) {
        Cells(16, 0, p);
      }
      out[static_cast<size_t>(y) * kW + x] = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
  }
  return out;
}

using SpriteSelfTest = SelfTestGame;

TEST_F(SpriteSelfTest, SpritesMoveFadeAnimateAndShow) {
  AddGameFile("bg.rct", Rct(kW, kH, BgColour));
  AddGameFile("box.rct", Rct(32, 32, Red));
  AddGameFile("box_.rc8", HalfAlpha(32, 32));
  AddGameFile("fade.rct", Rct(40, 20, Green));
  AddGameFile("cells.rct", Rct(32, 16, Cells));
  const std::string dump = root_ + "/frame.ppm";
  ASSERT_EQ(RunGame(Listing(), "", 3000, {"--dump-frame=" + dump}), 0);
  std::string ppm;
  ASSERT_TRUE(ReadHostFile(dump.c_str(), &ppm));
  int w = 0, h = 0, n = 0;
  ASSERT_EQ(sscanf(ppm.c_str(), "P6\n%d %d\n255\n%n", &w, &h, &n), 2);
  ASSERT_GE(w, kW);
  ASSERT_GE(h, kH);
  ASSERT_EQ(ppm.size(), static_cast<size_t>(n) + static_cast<size_t>(w) * h * 3);
  const std::vector<uint32_t> want = Expected();
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(ppm.data()) + n + (static_cast<size_t>(y) * w + x) * 3;
      const uint32_t got = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
      ASSERT_EQ(got, want[static_cast<size_t>(y) * kW + x]) << x << "," << y;
    }
  }
}

}  // namespace
