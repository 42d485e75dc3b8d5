// The sprite engine: composition by dirty cells against a full
// recomposition, the animation formulas, frame pacing, dirty marking through
// sprites, and pages freed under sprites.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "files/env.h"
#include "graphics/kernel.h"
#include "graphics/page_dirty.h"
#include "graphics/screen.h"
#include "platform/clock.h"
#include "tests/sprites/sprite_fixture.h"
#include "vm/run_control.h"

namespace {

using SpriteEngine = SpriteTest;

constexpr double kPi = 3.1415926535;

TSprite* Sp(int32_t handle) { return SpriteFromHandle(handle); }

// Every cell of a node dirty, then recomposed: what the page must look like
// whatever was marked before.
void ComposeAll(TPage* page) {
  TSpriteTarget* n = SpriteFindTarget(page);
  ASSERT_NE(n, nullptr);
  const TPageRect all{0, 0, 9999, 9999};
  SpriteTargetMarkCells(n, &all);
  SpriteCompose(n);
}

bool CellDirty(const TPage* page, int col, int row) {
  const TSpriteTarget* n = SpriteFindTarget(page);
  return n && n->cells[row * n->columns + col] != 0;
}

int DirtyCount(const TPage* page) {
  const TSpriteTarget* n = SpriteFindTarget(page);
  int c = 0;
  for (int i = 0; n && i < n->columns * n->rows; ++i) c += n->cells[i] != 0;
  return c;
}

void ClearCells(const TPage* page) {
  TSpriteTarget* n = SpriteFindTarget(page);
  if (!n) return;
  memset(n->cells, 0, static_cast<size_t>(n->columns) * n->rows);
  n->dirty = 0;
}

TEST_F(SpriteEngine, IncrementalCompositionEqualsFullRecomposition) {
  std::mt19937 rng(1525);
  TPage* bg = RandomPage(kW, kH, 1);
  TPage* sheet = RandomPage(64, 32, 2);
  PageAttachAlpha(sheet, RandomAlpha(64, 32, 3, true), 1);
  TPage* plain = RandomPage(40, 30, 4);
  TPage* add = RandomPage(30, 30, 5);
  add->drawMode = 1;
  TPage* light = RandomPage(24, 24, 6);
  light->drawMode = 4;
  TPage* off = PageCreate32Clear(100, 80, 0);
  TPage* offBg = RandomPage(100, 80, 7);
  // Opaque bases under everything, on the screen and on the off-screen page.
  const int32_t base = CallInt("sprite_create", {I(bg->id)});
  Call("sprite_move", {I(base), I(0), I(0)});
  const int32_t offBase = CallInt("sprite_create", {I(offBg->id), I(0), I(0), I(100), I(80), I(off->id)});
  Call("sprite_move", {I(offBase), I(0), I(0)});
  std::vector<int32_t> movers;
  for (int i = 0; i < 3; ++i) movers.push_back(CallInt("sprite_create", {I(sheet->id), I(0), I(0), I(16), I(16)}));
  movers.push_back(CallInt("sprite_create", {I(plain->id), I(0), I(0), I(20), I(15)}));
  movers.push_back(CallInt("sprite_create", {I(plain->id)}));
  movers.push_back(CallInt("sprite_create", {I(add->id)}));
  movers.push_back(CallInt("sprite_create", {I(light->id)}));
  movers.push_back(CallInt("sprite_create", {I(off->id)}));  // the off-screen page, shown on the screen
  movers.push_back(CallInt("sprite_create", {I(sheet->id), I(16), I(0), I(16), I(16), I(off->id)}));
  movers.push_back(CallInt("sprite_create", {I(plain->id), I(0), I(0), I(40), I(30), I(off->id)}));
  // Modify sprites, rotated and scaled, with and without an alpha page.
  movers.push_back(CallInt("sprite_create_ex", {I(sheet->id), I(0), I(0), I(16), I(16)}));
  movers.push_back(CallInt("sprite_create_ex", {I(plain->id), I(0), I(0), I(20), I(15)}));
  movers.push_back(CallInt("sprite_create_ex", {I(sheet->id), I(16), I(16), I(16), I(16), I(off->id)}));
  Call("sprite_set_smooth_animation", {I(movers[2])});
  for (int32_t s : movers) Call("sprite_move", {I(s), I(static_cast<int32_t>(rng() % kW)), I(static_cast<int32_t>(rng() % kH))});
  int32_t now = 10000;
  FrameAt(now);
  TPage* drawable[] = {bg, sheet, plain, add, light, off, offBg, screen_};
  std::uniform_int_distribution<int> coord(-40, 340);
  for (int step = 0; step < 400; ++step) {
    const int32_t s = movers[rng() % movers.size()];
    switch (rng() % 9) {
      case 0: {  // a move, instant or timed with any easing
        std::vector<TBiArg> args = {I(s), I(coord(rng)), I(coord(rng) % 200)};
        if (rng() % 2) args.push_back(I(static_cast<int32_t>((rng() % 400) | (rng() % 16) << 27)));
        Call("sprite_move", args);
        break;
      }
      case 1:
        if (rng() % 2) Call("sprite_alfa_set", {I(s), I(static_cast<int32_t>(rng() % 256))});
        else Call("sprite_alfa_set", {I(s), I(static_cast<int32_t>(rng() % 256)), I(static_cast<int32_t>(rng() % 300))});
        break;
      case 2: {
        std::vector<TBiArg> args = {I(s)};
        const int n = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < n; ++i) {
          args.push_back(I(static_cast<int32_t>(rng() % 8) - (rng() % 6 == 0 ? 10 : 0)));
          args.push_back(I(static_cast<int32_t>(rng() % 150)));
        }
        if (rng() % 2) args.push_back(I(static_cast<int32_t>(rng() % 8)));
        Call("sprite_animate_define", args);
        break;
      }
      case 3: {
        TPage* p = drawable[rng() % (sizeof drawable / sizeof drawable[0])];
        const TPageRect r{coord(rng) % 120, coord(rng) % 120, static_cast<int32_t>(rng() % 60),
                          static_cast<int32_t>(rng() % 60)};
        if (rng() % 2) PageFillRect(p, &r, rng() & 0xFFFFFF);
        else PageFillRectBlend(p, &r, rng() & 0xFFFFFF, static_cast<int32_t>(rng() % 257));
        break;
      }
      case 4: {
        const int32_t other = movers[rng() % movers.size()];
        const char* names[] = {"sprite_priority_high", "sprite_priority_low", "sprite_priority_high_single",
                               "sprite_priority_low_single"};
        // The bases stay at the bottom: an order change only among the others.
        if (rng() % 3 == 0) Call(names[rng() % 2], {I(s)});
        else Call(names[rng() % 4], {I(s), I(other)});
        Call("sprite_priority_low", {I(offBase)});
        Call("sprite_priority_low", {I(base)});
        break;
      }
      case 5: {
        // Drawn once into the background.
        if (Sp(s)->source != off) Call("sprite_paste", {I(s), I(bg->id), I(coord(rng)), I(coord(rng) % 200)});
        break;
      }
      case 7: {  // a turn, at once, timed or continuous
        std::vector<TBiArg> args = {I(s), F(static_cast<float>(rng() % 720) - 360.0f)};
        if (rng() % 2) args.push_back(I(static_cast<int32_t>(rng() % 500)));
        if (rng() % 3 == 0) args.push_back(I(1));
        Call("sprite_rotate", args);
        break;
      }
      case 8: {  // a scale, mirrored at times
        const float scale = static_cast<float>(rng() % 300) / 100.0f - (rng() % 4 == 0 ? 1.5f : 0.0f);
        std::vector<TBiArg> args = {I(s), F(scale)};
        if (rng() % 2) args.push_back(I(static_cast<int32_t>((rng() % 400) | (rng() % 4) << 29)));
        Call(rng() % 2 ? "sprite_xmodify_set" : "sprite_ymodify_set", args);
        break;
      }
      default: {
        const int32_t clip[] = {0, 8, 16};
        if (Sp(s)->source == sheet)
          Call("sprite_clip", {I(s), I(clip[rng() % 3]), I(clip[rng() % 2]), I(16), I(16)});
        break;
      }
    }
    if (rng() % 4 == 0) continue;  // several changes before one frame
    now += static_cast<int32_t>(rng() % 120);
    FrameAt(now);
    const std::vector<uint8_t> shownOff = PagePixels(off), shown = PagePixels(screen_);
    ComposeAll(off);
    ComposeAll(screen_);
    ASSERT_EQ(PagePixels(off), shownOff) << "step " << step;
    ASSERT_EQ(PagePixels(screen_), shown) << "step " << step;
  }
  EXPECT_TRUE(TakeErrors().empty());
}

// Positions of a timed move at given times, from the formulas with
// pi = 3.1415926535: slow start d(1 - sin(pi/2 (D - t) / D)), slow end
// d sin(pi/2 t / D), else d t / D; the offset truncated toward zero.
int32_t Eased(int32_t start, int32_t d, int t, int D, bool slowStart, bool slowEnd) {
  if (t > D) t = D;
  double v;
  if (slowStart) v = d * (1.0 - std::sin(kPi / 2 * (D - t) / D));
  else if (slowEnd) v = d * std::sin(kPi / 2 * t / D);
  else v = static_cast<double>(d) * t / D;
  return start + static_cast<int32_t>(v);
}

TEST_F(SpriteEngine, EasedMovePositionsFollowTheFormulas) {
  TPage* p = RandomPage(10, 10, 1);
  struct TCase {
    uint32_t bits;
    bool xStart, xEnd, yStart, yEnd;
  } cases[] = {
      {0, false, false, false, false},
      {0x40000000, true, false, false, false},
      {0x20000000, false, true, false, false},
      {0x10000000, false, false, true, false},
      {0x08000000, false, false, false, true},
      {0x40000000 | 0x08000000, true, false, false, true},
      {0x60000000 | 0x18000000, true, false, true, false},  // slow start wins
  };
  for (const TCase& c : cases) {
    const int32_t s = CallInt("sprite_create", {I(p->id)});
    Call("sprite_move", {I(s), I(-20), I(35)});
    FrameAt(20000);
    ASSERT_EQ(Sp(s)->x, -20);
    Call("sprite_move", {I(s), I(313), I(-207), I(static_cast<int32_t>(c.bits + 1000))});
    EXPECT_EQ(CallInt("is_sprite_move", {I(s)}), 1000);
    for (int t : {0, 1, 137, 250, 500, 777, 999, 1000, 1500}) {
      FrameAt(20000 + t);
      EXPECT_EQ(Sp(s)->x, Eased(-20, 333, t, 1000, c.xStart, c.xEnd)) << std::hex << c.bits << std::dec << " t " << t;
      EXPECT_EQ(Sp(s)->y, Eased(35, -242, t, 1000, c.yStart, c.yEnd)) << std::hex << c.bits << std::dec << " t " << t;
    }
    EXPECT_EQ(Sp(s)->move.state, 2);
    EXPECT_EQ(CallInt("is_sprite_move", {I(s)}), 0);
    Call("sprite_release", {I(s)});
  }
}

// A modify sprite is drawn about its centre through a square of side 100 k
// (k from the half diagonal); unturned at scale 1 it is the plain image at
// (x - w / 2, y - h / 2), and around it the square shows nothing.
TEST_F(SpriteEngine, ModifySpriteIsDrawnAboutItsCentre) {
  TPage* bg = RandomPage(kW, kH, 1);
  TPage* src = RandomPage(10, 20, 2);
  TPage* alpha = PageCreate8Clear(10, 20, 0);
  PageAttachAlpha(src, alpha, 1);
  const int32_t base = CallInt("sprite_create", {I(bg->id)});
  Call("sprite_move", {I(base), I(0), I(0)});
  const int32_t s = CallInt("sprite_create_ex", {I(src->id)});
  auto check = [&](int cx, int cy, const char* what) {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= cx - 5 && x < cx + 5 && y >= cy - 10 && y < cy + 10;
        const uint8_t* want = inside ? PageRow(src, y - (cy - 10)) + 4 * (x - (cx - 5)) : PageRow(bg, y) + 4 * x;
        const uint8_t* got = PageRow(screen_, y) + 4 * x;
        ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2]) << what << " " << x << "," << y;
      }
    }
  };
  Call("sprite_move", {I(s), I(100), I(80)});
  FrameAt(6000);
  // r = sqrt(5^2 + 10^2) = 11.18, a = 12, k = (12 + 50) / 50 = 1.
  EXPECT_EQ(Sp(s)->transform.x, 50);
  EXPECT_EQ(Sp(s)->transform.y, 30);
  EXPECT_EQ(Sp(s)->transform.width, 100);
  EXPECT_EQ(Sp(s)->transform.height, 100);
  check(100, 80, "placed");
  Call("sprite_rotate", {I(s), F(360.0f)});
  FrameAt(6100);
  check(100, 80, "a whole turn");
  // Near the left edge the square starts at the edge.
  Call("sprite_move", {I(s), I(10), I(80)});
  FrameAt(6200);
  EXPECT_EQ(Sp(s)->transform.x, 0);
  EXPECT_EQ(Sp(s)->transform.width, 60);
  check(10, 80, "at the left edge");
  // Right of the client area: nothing is drawn there.
  Call("sprite_move", {I(s), I(400), I(80)});
  FrameAt(6300);
  check(-1000, -1000, "right of the client area");
  // Back in, scaled 2 x: k = (trunc(2 x 11.18) + 1 + 50) / 50 = 1 still.
  Call("sprite_move", {I(s), I(160), I(90)});
  Call("sprite_xmodify_set", {I(s), F(2.0f)});
  FrameAt(6400);
  EXPECT_EQ(Sp(s)->transform.width, 100);
  // The image spans x 150 to 170 now, beyond the unscaled 155 to 165.
  auto isBg = [&](int x, int y) { return memcmp(PageRow(screen_, y) + 4 * x, PageRow(bg, y) + 4 * x, 3) == 0; };
  EXPECT_FALSE(isBg(152, 90));
  EXPECT_FALSE(isBg(167, 90));
  EXPECT_TRUE(isBg(148, 90));
  EXPECT_TRUE(isBg(172, 90));
  EXPECT_TRUE(isBg(160, 79));  // rows unscaled: 80 to 100
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SpriteEngine, NewSpriteIsNotPlacedAndMovesFromThere) {
  TPage* p = RandomPage(10, 10, 1);
  const int32_t s = CallInt("sprite_create", {I(p->id)});
  EXPECT_EQ(Sp(s)->x, 100000);
  EXPECT_EQ(Sp(s)->y, 100000);
  FrameAt(6000);
  EXPECT_EQ(DirtyCount(screen_), 0);  // nothing to draw
  Call("sprite_move", {I(s), I(0), I(0), I(100)});
  FrameAt(6050);
  EXPECT_EQ(Sp(s)->x, 50000);
  EXPECT_EQ(Sp(s)->y, 50000);
}

// A 64 x 16 sheet of four 16 x 16 cells.
TEST_F(SpriteEngine, LateFrameSkipsEntriesAndKeepsThePhase) {
  TPage* sheet = RandomPage(64, 16, 1);
  const int32_t s = CallInt("sprite_create", {I(sheet->id), I(0), I(0), I(16), I(16)});
  SetTime(30000);
  Call("sprite_animate_define", {I(s), I(0), I(100), I(1), I(100), I(2), I(100), I(3), I(100)});
  FrameAt(30000);
  EXPECT_EQ(Sp(s)->frame.index, 0);
  FrameAt(30350);  // 3.5 entries later: entries 1 and 2 are skipped
  EXPECT_EQ(Sp(s)->frame.index, 3);
  EXPECT_EQ(Sp(s)->sourceX, 48);
  EXPECT_EQ(Sp(s)->frame.startTime, 30300);
  EXPECT_EQ(Sp(s)->frame.state, 1);
  FrameAt(30400);  // the wrap
  EXPECT_EQ(Sp(s)->frame.index, 0);
  EXPECT_EQ(Sp(s)->sourceX, 0);
  EXPECT_EQ(Sp(s)->frame.state, 2);
  // At most 100 entries per frame; the rest of the lateness stays owed.
  FrameAt(30400 + 100000);
  EXPECT_EQ(Sp(s)->frame.index, 0);  // 100 entries on from 0, four a round
  EXPECT_EQ(Sp(s)->frame.startTime, 30400 + 100000 - (100000 - 100 * 100));
}

TEST_F(SpriteEngine, NegativeTableTimeStopsTheAnimation) {
  TPage* sheet = RandomPage(64, 16, 1);
  const int32_t s = CallInt("sprite_create", {I(sheet->id), I(0), I(0), I(16), I(16)});
  SetTime(40000);
  // The odd value at the end is shown for good.
  Call("sprite_animate_define", {I(s), I(1), I(100), I(2), I(100), I(3)});
  EXPECT_TRUE(Call("sprite_animate_wait", {I(s)}).waits);
  FrameAt(40000);
  FrameAt(40250);
  EXPECT_EQ(Sp(s)->frame.state, 0);
  EXPECT_EQ(Sp(s)->frame.index, 2);
  EXPECT_EQ(Sp(s)->sourceX, 48);
  FrameAt(45000);
  EXPECT_EQ(Sp(s)->sourceX, 48);
  EXPECT_FALSE(Call("sprite_animate_wait", {I(s)}).waits);
  // Cell -2 goes back to the base origin.
  Call("sprite_animate_define", {I(s), I(-2)});
  FrameAt(45001);
  EXPECT_EQ(Sp(s)->sourceX, 0);
}

TEST_F(SpriteEngine, TransparencyTablesInterpolateAndClamp) {
  TPage* p = RandomPage(10, 10, 1);
  const int32_t s = CallInt("sprite_create", {I(p->id)});
  Call("sprite_alfa_set", {I(s), I(200)});
  EXPECT_EQ(Sp(s)->transparency, 200);
  SetTime(50000);
  Call("sprite_alfa_set", {I(s), I(0), I(1000)});
  FrameAt(50000);
  EXPECT_EQ(Sp(s)->transparency, 200);
  FrameAt(50250);
  EXPECT_EQ(Sp(s)->transparency, (750 * 200 + 0 * 250) / 1000);
  EXPECT_TRUE(Call("sprite_alfa_wait", {I(s)}).waits);
  FrameAt(51003);
  EXPECT_EQ(Sp(s)->transparency, 0);
  EXPECT_EQ(Sp(s)->alpha.state, 0);
  EXPECT_FALSE(Call("sprite_alfa_wait", {I(s)}).waits);
  // Interpolated values are clamped, an entry of time 0 is not.
  Call("sprite_alfa_set", {I(s), I(400), I(100)});
  FrameAt(51003);
  FrameAt(51053);
  EXPECT_EQ(Sp(s)->transparency, 200);
  FrameAt(51083);
  EXPECT_EQ(Sp(s)->transparency, 255);
  Call("sprite_alfa_define", {I(s), I(300), I(0)});
  FrameAt(51090);
  EXPECT_EQ(Sp(s)->transparency, 300);
  // sprite_tl_set: a running table jumps to the value and stops.
  Call("sprite_alfa_define", {I(s), I(0), I(100), I(255), I(100)});
  FrameAt(51100);
  FrameAt(51150);
  EXPECT_NE(Sp(s)->alpha.state, 0);
  Call("sprite_tl_set", {I(s), I(77)});
  FrameAt(51160);
  EXPECT_EQ(Sp(s)->transparency, 77);
  EXPECT_EQ(Sp(s)->alpha.state, 0);
  FrameAt(52000);
  EXPECT_EQ(Sp(s)->transparency, 77);
}

TEST_F(SpriteEngine, ScaleAndRotationFollowTheirFormulas) {
  TPage* p = RandomPage(10, 10, 1);
  const int32_t s = CallInt("sprite_create", {I(p->id)});
  SetTime(60000);
  Call("sprite_xmodify_set", {I(s), F(2.0f), I(1000 | 0x40000000)});  // slow start
  Call("sprite_ymodify_set", {I(s), F(3.0f), I(1000)});                // linear, in single precision
  Call("sprite_rotate", {I(s), F(90.0f), I(1000)});
  EXPECT_EQ(Sp(s)->transform.modify, 1);
  FrameAt(60000);
  FrameAt(60300);
  EXPECT_FLOAT_EQ(Sp(s)->xScale.current, static_cast<float>(1.0 + 1.0 * (1.0 - std::sin(kPi / 2 * 700 / 1000))));
  EXPECT_EQ(Sp(s)->yScale.current, (700.0f * 1.0f + 3.0f * 300.0f) / 1000.0f);
  EXPECT_FLOAT_EQ(Sp(s)->rotate.angle, 27.0f);
  TBiResult got = Call("sprite_xmodify_get%", {I(s)});
  EXPECT_EQ(got.type, 1);
  EXPECT_EQ(got.f, Sp(s)->xScale.current);
  FrameAt(61500);
  EXPECT_EQ(Sp(s)->xScale.current, 2.0f);
  EXPECT_EQ(Sp(s)->yScale.current, 3.0f);
  EXPECT_EQ(Sp(s)->rotate.angle, 90.0f);
  EXPECT_EQ(Sp(s)->rotate.state, 0);
  // Continuous: keeps turning at the same rate past the target.
  SetTime(70000);
  Call("sprite_rotate", {I(s), F(180.0f), I(1000), I(1)});
  FrameAt(72000);
  EXPECT_FLOAT_EQ(Sp(s)->rotate.angle, 90.0f + 2 * 90.0f);
  EXPECT_EQ(Sp(s)->rotate.state, 2);
  // Without a time the angle is set at once.
  Call("sprite_rotate", {I(s), F(45.0f)});
  EXPECT_EQ(Sp(s)->rotate.state, 0);
  EXPECT_EQ(Sp(s)->rotate.angle, 45.0f);
}

class FramePacing : public SpriteTest {
 protected:
  void LoadKeys(const std::string& text) {
    char dir[] = "/tmp/ovrani-fps-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/ovrani.env";
    FILE* f = fopen(path.c_str(), "wb");
    fputs(text.c_str(), f);
    fclose(f);
    SetEnvFileOpener(EnvOpenAsPath);
    LoadEnvFile(path.c_str());
    SetEnvFileOpener(nullptr);
    remove(path.c_str());
    rmdir(dir);
  }
  // The shortest interval between two due frames.
  int Interval() {
    while (!FrameIsDue(0)) ClockAdvance(1);
    int ms = 0;
    do {
      ClockAdvance(1);
      ++ms;
    } while (!FrameIsDue(0));
    return ms;
  }
};

TEST_F(FramePacing, MaxFpsCapsTheFrameRate) {
  struct TCase {
    const char* keys;
    int interval;
  } cases[] = {{"", 1000 / 80}, {"MAX_FPS 0\n", 1000}, {"MAX_FPS -5\n", 1000}, {"MAX_FPS 200\n", 1000 / 80},
               {"MAX_FPS 30\n", 1000 / 30}};
  for (const TCase& c : cases) {
    FreeEnvEntries();
    ResetEnvForTest();
    SpriteResetForTests();
    LoadKeys(c.keys);
    EXPECT_EQ(Interval(), c.interval) << c.keys;
  }
  // Forced: due at once, unless the lock is held.
  EXPECT_EQ(FrameIsDue(1), 1);
  SpriteLock();
  EXPECT_EQ(FrameIsDue(1), 0);
  ClockAdvance(5000);
  EXPECT_EQ(FrameIsDue(0), 0);
  SpriteUnlock();
  EXPECT_EQ(FrameIsDue(0), 1);
}

TEST_F(SpriteEngine, TwoPagesShowingEachOtherMarkOnce) {
  TPage* a = PageCreate32Clear(100, 100, 0);
  TPage* b = PageCreate32Clear(100, 100, 0);
  const int32_t ab = CallInt("sprite_create", {I(a->id), I(0), I(0), I(100), I(100), I(b->id)});
  const int32_t ba = CallInt("sprite_create", {I(b->id), I(0), I(0), I(100), I(100), I(a->id)});
  Call("sprite_move", {I(ab), I(40), I(0)});
  Call("sprite_move", {I(ba), I(0), I(40)});
  FrameAt(6000);
  FrameAt(7000);
  ClearCells(a);
  ClearCells(b);
  const TPageRect r{0, 0, 10, 10};
  PageMarkDirty(a, &r);
  EXPECT_TRUE(CellDirty(a, 0, 0));
  EXPECT_TRUE(CellDirty(b, 2, 0));   // a at (40, 0) on b
  EXPECT_FALSE(CellDirty(a, 0, 2));  // not marked again through b
  EXPECT_EQ(DirtyCount(a), 1);
  EXPECT_EQ(DirtyCount(b), 1);
  FrameAt(8000);  // composing the pair ends too
}

// A page reached along two paths is marked along both, each with its own
// offset (a set of visited pages would drop the second).
TEST_F(SpriteEngine, DiamondPathsMarkBothPlaces) {
  TPage* src = RandomPage(20, 20, 1);
  TPage* b = PageCreate32Clear(100, 100, 0);
  TPage* c = PageCreate32Clear(100, 100, 0);
  TPage* d = PageCreate32Clear(200, 180, 0);
  const int32_t sb = CallInt("sprite_create", {I(src->id), I(0), I(0), I(20), I(20), I(b->id)});
  const int32_t sc = CallInt("sprite_create", {I(src->id), I(0), I(0), I(20), I(20), I(c->id)});
  const int32_t bd = CallInt("sprite_create", {I(b->id), I(0), I(0), I(100), I(100), I(d->id)});
  const int32_t cd = CallInt("sprite_create", {I(c->id), I(0), I(0), I(100), I(100), I(d->id)});
  Call("sprite_move", {I(sb), I(0), I(0)});
  Call("sprite_move", {I(sc), I(40), I(0)});
  Call("sprite_move", {I(bd), I(0), I(0)});
  Call("sprite_move", {I(cd), I(0), I(100)});
  FrameAt(6000);
  FrameAt(7000);
  ClearCells(d);
  const TPageRect r{0, 0, 10, 10};
  PageMarkDirty(src, &r);
  EXPECT_TRUE(CellDirty(d, 0, 0));  // through b
  EXPECT_TRUE(CellDirty(d, 2, 5));  // through c: (40, 100)
  EXPECT_EQ(DirtyCount(d), 2);
}

TEST_F(SpriteEngine, CellMarkingClampsToTheGrid) {
  struct TCase {
    TPageRect r;
    int c0, r0, c1, r1;
  } cases[] = {
      {{-30, -30, 40, 40}, 0, 0, 0, 0},       // partly left and above: from column and row 0
      {{300, 170, 100, 100}, 15, 8, 15, 8},   // reaching beyond: up to the last
      {{19, 19, 2, 2}, 0, 0, 1, 1},           // across a corner
      {{20, 0, 20, 20}, 1, 0, 1, 0},          // exactly one cell
  };
  TSpriteTarget* n = SpriteFindTarget(screen_);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->columns, 16);
  EXPECT_EQ(n->rows, 9);
  for (const TCase& c : cases) {
    ClearCells(screen_);
    SpriteTargetMarkCells(n, &c.r);
    EXPECT_EQ(n->dirty, 1);
    for (int row = 0; row < 9; ++row)
      for (int col = 0; col < 16; ++col)
        EXPECT_EQ(CellDirty(screen_, col, row), col >= c.c0 && col <= c.c1 && row >= c.r0 && row <= c.r1)
            << c.r.x << "," << c.r.y << " cell " << col << "," << row;
  }
}

// Pixels by the kernel each draw mode and alpha case chooses, worked from
// the blend formulas: add min(255, d + ((s x (255 - t)) >> 8)); level
// (d x (t + 1) + s x (256 - t)) >> 8; an alpha byte a with t: k = a + t + 1,
// (d x k + s x (257 - k)) >> 8; a copy makes the target's alpha opaque.
TEST_F(SpriteEngine, BlitChoosesTheKernelByDrawModeAndAlpha) {
  auto solid = [](uint8_t v) {
    TPage* p = PageCreate32(4, 4, 0);
    memset(p->pixels, v, static_cast<size_t>(p->stride) * p->height);
    return p;
  };
  const TPageRect sr{0, 0, 4, 4}, dr{0, 0, 4, 4};
  struct TCase {
    int mode;
    bool alpha;
    int t;
    int want;
  } cases[] = {
      {1, false, 100, std::min(255, 50 + ((200 * (255 - 100)) >> 8))},
      {0, false, 100, (50 * 101 + 200 * 156) >> 8},
      {0, true, 100, (50 * (30 + 100 + 1) + 200 * (257 - (30 + 100 + 1))) >> 8},
      {0, false, 0, 200},
  };
  for (const TCase& c : cases) {
    TPage* src = solid(200);
    src->drawMode = c.mode;
    if (c.alpha) {
      TPage* a = PageCreate8(4, 4, 0);
      memset(a->pixels, 30, static_cast<size_t>(a->stride) * a->height);
      PageAttachAlpha(src, a, 1);
    }
    TPage* dst = solid(50);
    TPage* dstAlpha = PageCreate8(4, 4, 0);
    memset(dstAlpha->pixels, 255, static_cast<size_t>(dstAlpha->stride) * dstAlpha->height);
    PageAttachAlpha(dst, dstAlpha, 1);
    SpriteBlit(src, &sr, dst, &dr, c.t);
    EXPECT_EQ(PageRow(dst, 2)[4 * 1 + 1], c.want) << c.mode << " " << c.alpha << " " << c.t;
    if (!c.alpha && c.mode == 0 && c.t == 0) {
      EXPECT_EQ(PageRow(dstAlpha, 2)[1], 0);  // opaque now
    }
  }
}

TEST_F(SpriteEngine, SharedSourceMarksBothTargets) {
  TPage* src = RandomPage(64, 16, 1);
  TPage* off = PageCreate32Clear(100, 100, 0);
  const int32_t s1 = CallInt("sprite_create", {I(src->id), I(0), I(0), I(16), I(16)});
  const int32_t s2 = CallInt("sprite_create", {I(src->id), I(0), I(0), I(16), I(16), I(off->id)});
  Call("sprite_move", {I(s1), I(100), I(100)});
  Call("sprite_move", {I(s2), I(60), I(60)});
  FrameAt(6000);
  FrameAt(7000);
  ClearCells(screen_);
  ClearCells(off);
  Call("sprite_alfa_set", {I(s1), I(128)});
  EXPECT_TRUE(CellDirty(screen_, 5, 5));
  EXPECT_TRUE(CellDirty(off, 3, 3));
  // A frame change of s1 marks its new source area, which reaches s2's
  // target where that area of the page would lie under s2: (60 + 32, 60).
  SetTime(7100);
  Call("sprite_animate_define", {I(s1), I(0), I(100), I(2), I(100)});
  FrameAt(7100);
  ClearCells(screen_);
  ClearCells(off);
  FrameAt(7200);
  EXPECT_EQ(Sp(s1)->sourceX, 32);
  EXPECT_FALSE(CellDirty(off, 3, 3));
  EXPECT_TRUE(CellDirty(off, 4, 3));
}

TEST_F(SpriteEngine, LockFreezesMarksAndComposition) {
  TPage* src = RandomPage(16, 16, 1);
  const int32_t s = CallInt("sprite_create", {I(src->id)});
  Call("sprite_move", {I(s), I(10), I(10)});
  FrameAt(6000);
  Call("grp_lock", {});
  EXPECT_NE(SpriteIsLocked(), 0);
  Call("sprite_move", {I(s), I(100), I(100), I(100)});
  FrameAt(6050);
  // Nothing marked, nothing composed; the thread 0 wait does not wait.
  EXPECT_EQ(DirtyCount(screen_), 0);
  EXPECT_FALSE(Call("sprite_move_wait", {I(s)}).waits);
  Call("grp_unlock", {});
  EXPECT_TRUE(Call("sprite_move_wait", {I(s)}).waits);
  // An unlock without a lock leaves -1, which counts as held.
  Call("grp_unlock", {});
  EXPECT_EQ(SpriteIsLocked(), -1);
  EXPECT_EQ(FrameIsDue(1), 0);
  Call("grp_lock", {});
  EXPECT_EQ(SpriteIsLocked(), 0);
}

TEST_F(SpriteEngine, FreedPagesAreLetGoEverywhere) {
  TPage* src = RandomPage(16, 16, 1);
  TPage* off = PageCreate32Clear(50, 50, 0);
  const int32_t src_id = src->id, off_id = off->id;
  const int32_t a = CallInt("sprite_create", {I(src_id)});
  const int32_t b = CallInt("sprite_create", {I(src_id), I(0), I(0), I(16), I(16), I(off_id)});
  Call("sprite_set_smooth_animation", {I(a)});
  Call("sprite_move", {I(a), I(5), I(5)});
  Call("sprite_move", {I(b), I(5), I(5)});
  FrameAt(6000);
  ASSERT_NE(Sp(a)->smooth.work, nullptr);
  // The work page freed by its handle: the sprite draws from its source.
  PageFree(PageFromHandle(Sp(a)->smooth.work->id), 1);
  EXPECT_EQ(Sp(a)->smooth.work, nullptr);
  FrameAt(6100);
  // The target freed: the node goes, the sprite has no target.
  PageFree(off, 1);
  EXPECT_EQ(SpriteFindTarget(off), nullptr);
  EXPECT_EQ(Sp(b)->target, nullptr);
  // The source freed: nothing draws from it any more.
  PageFree(src, 1);
  EXPECT_EQ(Sp(a)->source, nullptr);
  EXPECT_EQ(CallInt("sprite_get_page", {I(a)}), 0);
  Call("sprite_move", {I(a), I(50), I(50), I(100)});
  Call("sprite_animate_define", {I(a), I(1), I(10), I(2), I(10)});
  Call("sprite_alfa_set", {I(a), I(100), I(50)});
  for (int t = 6200; t < 6500; t += 16) FrameAt(t);
  ComposeAll(screen_);
  Call("sprite_release", {I(a)});
  Call("sprite_release", {I(b)});
  EXPECT_EQ(SpriteCount(), 0);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SpriteEngine, ClipToNothingDividesByNothing) {
  TPage* sheet = RandomPage(64, 16, 1);
  const int32_t s = CallInt("sprite_create", {I(sheet->id), I(0), I(0), I(16), I(16)});
  Call("sprite_move", {I(s), I(10), I(10)});
  Call("sprite_animate_define", {I(s), I(0), I(10), I(3), I(10), I(5), I(10)});
  for (int w : {0, -4}) {
    Call("sprite_clip", {I(s), I(0), I(0), I(w), I(16)});
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"sprite_create : 大きさが０以下のスプライトは作成できません"});
    EXPECT_EQ(Sp(s)->width, w);  // stored all the same
    for (int t = 6000; t < 6100; t += 7) FrameAt(t);
    EXPECT_EQ(Sp(s)->sourceX, 0);  // one cell per row
  }
  Call("sprite_set_smooth_animation", {I(s)});
  Call("sprite_rotate", {I(s), F(30.0f)});
  for (int t = 6100; t < 6200; t += 7) FrameAt(t);
  ComposeAll(screen_);
}

TEST_F(SpriteEngine, EngineResetFreesUnkeptAndStopsKept) {
  TPage* keptPage = RandomPage(16, 16, 1);
  const int32_t kept = CallInt("sprite_create", {I(keptPage->id)});
  Call("sprite_move", {I(kept), I(10), I(10)});
  FrameAt(6000);
  SpriteKeepAll();
  PageKeepAll();
  TPage* page = RandomPage(16, 16, 2);
  const int32_t page_id = page->id;
  const int32_t s = CallInt("sprite_create", {I(page_id)});
  Call("sprite_move", {I(kept), I(50), I(50), I(1000)});
  Call("sprite_alfa_set", {I(kept), I(0), I(1000)});
  FrameAt(6100);
  SpriteReleaseAll();
  EXPECT_EQ(SpriteMissing(s), 1);
  EXPECT_EQ(PageMissing(page_id), 1);  // unkept pages go
  ASSERT_EQ(SpriteMissing(kept), 0);
  EXPECT_EQ(Sp(kept)->x, 100000);
  EXPECT_EQ(Sp(kept)->move.state, 0);
  EXPECT_EQ(Sp(kept)->alpha.state, 0);
  EXPECT_NE(SpriteFindTarget(screen_), nullptr);
  // A kept sprite is not released by its built-in either.
  Call("sprite_release", {I(kept)});
  EXPECT_EQ(SpriteMissing(kept), 0);
  EXPECT_EQ(PageMissing(keptPage->id), 0);
}

TEST_F(SpriteEngine, EngineResetMakesTheScreenNode) {
  TSpriteTarget* n = SpriteFindTarget(screen_);
  ASSERT_NE(n, nullptr);
  SpriteScreenRunEnded();  // the run that counted it ended
  EXPECT_EQ(n->count, 0);
  SpriteReleaseAll();
  n = SpriteFindTarget(screen_);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->count, 1);
  EXPECT_EQ(SpriteTargetCount(), 1);
}

TEST_F(SpriteEngine, RetargetMovesSpritesToTheNewScreen) {
  TPage* src = RandomPage(16, 16, 1);
  const int32_t s = CallInt("sprite_create", {I(src->id)});
  Call("sprite_move", {I(s), I(10), I(10)});
  FrameAt(6000);
  TPage* big = PageCreate32Clear(640, 360, 0);
  SetClientSize(640, 360);
  SpriteRetarget(screen_, big);
  SetScreenPage(big);
  PageFree(screen_, 1);
  screen_ = big;
  EXPECT_EQ(Sp(s)->target, big);
  TSpriteTarget* n = SpriteFindTarget(big);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->columns, 16);  // cells of (640 + 15) / 16 = 40
  EXPECT_EQ(n->rows, 9);      // and (360 + 8) / 9 = 40
  EXPECT_EQ(DirtyCount(big), 16 * 9);
  // The grid is all dirty; a mark anywhere has every cell recomposed.
  const TPageRect one{600, 300, 1, 1};
  PageMarkDirty(big, &one);
  FrameAt(6100);
  EXPECT_EQ(PageRow(big, 12)[4 * 12], PageRow(src, 2)[4 * 2]);
}

}  // namespace
