// Click regions: navigation between them, and button_poll driven by mouse
// and key messages through the headless backend and the real frame loop,
// at view scales 1 and 1.5.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/window.h"
#include "region_fixture.h"
#include "save/system_command.h"
#include "shell/click_regions.h"
#include "shell/input.h"
#include "tools/lib/ovoasm.h"
#include "vm/thread.h"

namespace {

// --- navigation ------------------------------------------------------------------

constexpr int kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28;
constexpr int kPad4 = 0x64, kPad8 = 0x68, kPad6 = 0x66, kPad2 = 0x62;

struct TRect {
  int id, x, y, w, h, shortcut;
};

// A thread holding regions laid out as given, in list order.
class Layout {
 public:
  explicit Layout(const std::vector<TRect>& rects) : t_(NewScriptThread(-1)) {
    TClickRegion** tail = reinterpret_cast<TClickRegion**>(&t_->click_regions);
    for (const TRect& r : rects) {
      auto* c = static_cast<TClickRegion*>(calloc(1, sizeof(TClickRegion)));
      c->id = r.id;
      c->x = r.x;
      c->y = r.y;
      c->width = r.w;
      c->height = r.h;
      c->shortcut = r.shortcut;
      *tail = c;
      tail = &c->next;
    }
  }
  ~Layout() {
    FreeClickRegionList(t_->click_regions);
    t_->click_regions = nullptr;
    FreeThread(t_);
  }
  TClickRegion* ById(int id) const {
    for (TClickRegion* r = GetClickRegions(t_); r; r = r->next)
      if (r->id == id) return r;
    return nullptr;
  }
  // The id the key leads to from `from`, 0 for none.
  int Go(int from, int key) const {
    TClickRegion* r = FindRegionInDirection(t_, ById(from), key);
    return r ? r->id : 0;
  }

 private:
  TThread* t_;
};

struct TNavCase {
  int from, key, to;
};

void ExpectNavigation(const Layout& layout, const std::vector<TNavCase>& cases) {
  for (const TNavCase& c : cases) EXPECT_EQ(layout.Go(c.from, c.key), c.to) << c.from << " key " << c.key;
}

class Navigation : public RunTest {};

TEST_F(Navigation, ARowGoesLeftAndRight) {
  Layout row({{1, 0, 0, 50, 20, 1}, {2, 60, 0, 50, 20, 1}, {3, 120, 0, 50, 20, 1}});
  ExpectNavigation(row, {
                            {1, kRight, 2}, {1, kLeft, 0}, {1, kUp, 0}, {1, kDown, 0},
                            {2, kLeft, 1},  {2, kRight, 3}, {2, kUp, 0}, {2, kDown, 0},
                            {3, kLeft, 2},  {3, kRight, 0}, {3, kUp, 0}, {3, kDown, 0},
                            // The keypad's arrows.
                            {2, kPad4, 1}, {2, kPad6, 3}, {2, kPad8, 0}, {2, kPad2, 0},
                            // Other keys lead nowhere.
                            {2, 0x0D, 0},
                        });
}

TEST_F(Navigation, AColumnGoesUpAndDown) {
  Layout column({{1, 0, 0, 50, 20, 1}, {2, 0, 30, 50, 20, -1}, {3, 0, 60, 50, 20, 0x41}});
  ExpectNavigation(column, {
                               {1, kDown, 2}, {1, kUp, 0},   {1, kLeft, 0}, {1, kRight, 0},
                               {2, kUp, 1},   {2, kDown, 3}, {2, kLeft, 0}, {2, kRight, 0},
                               {3, kUp, 2},   {3, kDown, 0}, {3, kPad8, 2}, {1, kPad2, 2},
                           });
}

TEST_F(Navigation, AnIrregularLayoutFallsBackToTheLooseScore) {
  // A title (1), a button to its right a little lower (2), one below the
  // title shifted right (3), and one far off to the lower right (4).
  Layout shapes({{1, 0, 0, 40, 20, 1}, {2, 100, 5, 40, 20, 1}, {3, 10, 50, 40, 20, 1}, {4, 200, 100, 30, 30, 1}});
  ExpectNavigation(shapes, {
                               // Overlap across the direction: 15 of 20 rows, 30 of 40 columns.
                               {1, kRight, 2}, {1, kDown, 3}, {1, kLeft, 0}, {1, kUp, 0},
                               // No overlap below 2: the nearest lower row beyond 16 pixels.
                               {2, kDown, 3}, {2, kLeft, 1}, {2, kRight, 4}, {2, kUp, 0},
                               {3, kUp, 1}, {3, kRight, 2}, {3, kDown, 4}, {3, kLeft, 0},
                               {4, kUp, 3}, {4, kLeft, 2}, {4, kRight, 0}, {4, kDown, 0},
                           });
}

TEST_F(Navigation, TiesGoToTheEarlierRegionAndSomeRegionsAreNeverChosen) {
  Layout ties({
      {1, 0, 0, 20, 20, 1},
      {5, 30, 0, 20, 20, 0},    // nearer, but without a shortcut value
      {2, 50, 0, 20, 20, 1},    // the same score as 3: earlier in the list
      {3, 50, 0, 20, 20, 1},
      {1, 40, 0, 20, 20, 1},    // the focused region's id: never a target
      {6, 0, 10030, 20, 20, 1}, // below at 10030: the score would be 9999 or more
      {7, 0, -9998, 20, 20, 1}, // above at 9998: still a score
  });
  ExpectNavigation(ties, {{1, kRight, 2}, {3, kLeft, 1}, {1, kDown, 0}, {1, kUp, 7}});
}

TEST_F(Navigation, HalfAnOverlapIsNotEnough) {
  // Overlap of exactly half of each height: the strict score refuses, and
  // the loose one needs more than 16 pixels.
  Layout half({{1, 0, 0, 20, 20, 1}, {2, 16, 10, 20, 20, 1}, {3, 17, 10, 20, 20, 1}});
  EXPECT_EQ(NavScore(half.ById(1), half.ById(2), kRight), 0);
  EXPECT_EQ(NavScoreLoose(half.ById(1), half.ById(2), kRight), 0);
  EXPECT_EQ(NavScoreLoose(half.ById(1), half.ById(3), kRight), 17);
  ExpectNavigation(half, {{1, kRight, 3}});
  // One row more of overlap and the strict score counts.
  Layout more({{1, 0, 0, 20, 20, 1}, {2, 10, 9, 20, 20, 1}});
  EXPECT_EQ(NavScore(more.ById(1), more.ById(2), kRight), 10);
}

// --- button_poll ----------------------------------------------------------------

std::string Add(int id, int x, int y, int w, int h, int shortcut = 0, const char* click = "click") {
  return "    push.i " + std::to_string(shortcut) + "\n    " + RegionTest::Fn(click) + "\n    " +
         RegionTest::Fn("leave") + "\n    " + RegionTest::Fn("hover") + "\n    push.i " + std::to_string(h) +
         "\n    push.i " + std::to_string(w) + "\n    push.i " + std::to_string(y) + "\n    push.i " +
         std::to_string(x) + "\n    push.i " + std::to_string(id) + "\n    builtin.drop button_add 9\n";
}
std::string Handlers(const char* decide, const char* cancel, const char* skip = nullptr, const char* keys = nullptr) {
  auto fn = [](const char* n) { return n ? RegionTest::Fn(n) : std::string("push.i 0"); };
  return "    " + fn(keys) + "\n    " + fn(skip) + "\n    " + fn(cancel) + "\n    " + fn(decide) +
         "\n    builtin.drop button_set_handlers 4\n";
}
std::string Origin(int x, int y) {
  return "    push.i " + std::to_string(y) + "\n    push.i " + std::to_string(x) +
         "\n    builtin.drop button_set_origin 2\n";
}

using TRecords = std::vector<TRecord>;
TRecord R(int tag, std::vector<int32_t> args) { return TRecord{0, tag, std::move(args)}; }

struct TView {
  double scale;
  int ox, oy;
};

class Polling : public RegionTest, public ::testing::WithParamInterface<TView> {
 protected:
  void SetUp() override {
    RegionTest::SetUp();
    SetView(GetParam().scale, GetParam().ox, GetParam().oy);
  }
};

INSTANTIATE_TEST_SUITE_P(Views, Polling, ::testing::Values(TView{1.0, 0, 0}, TView{1.5, 0, 0}, TView{1.5, 24, 10}),
                         [](const ::testing::TestParamInfo<TView>& i) {
                           return "Scale" + std::to_string(static_cast<int>(i.param.scale * 10)) + "Offset" +
                                  std::to_string(i.param.ox);
                         });

// Two regions under an origin of (10, 10): 1 at game (30..90, 30..70), 2 at
// (110..170, 30..70).
const std::string kTwo = Origin(10, 10) + Add(1, 20, 20, 60, 40) + Add(2, 100, 20, 60, 40) + Handlers("decide", "cancel");

TEST_P(Polling, HoverPressAndReleaseInsideAndOutside) {
  MoveTo(3, 40, 40);       // over 1
  Click(10, 0, 40, 40);    // press and release inside 1
  MoveTo(20, 120, 50);     // over 2
  Button(30, 0, true, 120, 50);   // press inside 2 ...
  MoveTo(31, 250, 150);           // ... and release outside
  Button(32, 0, false, 250, 150);
  Button(40, 0, true, 260, 160);  // press outside ...
  MoveTo(41, 130, 60);            // ... and release inside 2
  Button(42, 0, false, 130, 60);
  Click(50, 1, 130, 60);          // the right button: cancel
  Play(kTwo, 60);
  EXPECT_EQ(Records({kHover, kLeave, kClick, kDecide, kCancel}),
            (TRecords{
                R(kHover, {1, 20, 20, 60, 40}),
                R(kClick, {1, 20, 20, 60, 40}),
                R(kLeave, {1, 20, 20, 60, 40}),
                R(kHover, {2, 100, 20, 60, 40}),
                R(kClick, {2, 100, 20, 60, 40}),  // the press decides, wherever the release is
                R(kLeave, {2, 100, 20, 60, 40}),
                R(kDecide, {250, 150}),  // outside every region: origin-relative
                R(kHover, {2, 100, 20, 60, 40}),
                R(kCancel, {120, 50}),
            }));
}

TEST_P(Polling, ADecideOnARegionNotHoveredYetIsSpent) {
  // The press comes with the first move: the region is not hovered when the
  // decide is polled, so it clicks nothing; the next decide clicks.
  At(3, [this] { HeadlessMouseButton(w_, 0, true, WinX(40), WinY(40)); });
  Button(4, 0, false, 40, 40);
  Click(20, 0, 40, 40);
  Play(kTwo, 30);
  EXPECT_EQ(Records({kHover, kClick, kDecide}),
            (TRecords{R(kHover, {1, 20, 20, 60, 40}), R(kClick, {1, 20, 20, 60, 40})}));
  TRecords clicks = Records({kClick});
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_GE(clicks[0].frame, 20);
}

TEST_P(Polling, WithNoRegionsTheDecideHandlerGetsOriginRelativePoints) {
  Click(5, 0, 100, 80);
  Click(15, 2, 30, 20);  // the middle button is the skip
  Play(Origin(7, 3) + Handlers("decide", "cancel", "skip"), 25);
  EXPECT_EQ(Records({kDecide, kSkip}), (TRecords{R(kDecide, {93, 77}), R(kSkip, {23, 17})}));
}

TEST_P(Polling, ADecideStaysPendingForFivePolls) {
  // A decide with no handler and no region under the pointer waits. The
  // handler, set after some polls, still gets it within five polls from the
  // first one that saw it, and not later.
  int first = -1;
  for (int armed_after : {-1, 3, 4}) {
    SCOPED_TRACE(armed_after);
    TearDown();
    SetUp();
    Click(10, 0, 250, 200);
    // The loop counts _n down from 40; the handlers are set after the poll
    // of the given pass through it (-1: from the start).
    std::string arm = "    load int _n slot=0\n    push.i " + std::to_string(40 - 11 - armed_after) +
                      "\n    eq.i\n    jf no_arm\n" + Handlers("decide", "cancel") + "no_arm:\n";
    Play(armed_after < 0 ? Handlers("decide", "cancel") : "", 40, "    builtin.drop button_poll 0\n" + arm);
    TRecords got = Records({kDecide});
    if (armed_after < 0) {
      ASSERT_EQ(got.size(), 1u);
      first = got[0].frame;
    } else if (armed_after == 3) {
      ASSERT_EQ(got.size(), 1u);  // the fifth poll
      EXPECT_EQ(got[0].frame, first + 4);
    } else {
      EXPECT_TRUE(got.empty());  // a sixth is too late
    }
  }
}

TEST_P(Polling, ArrowKeysMoveTheFocusAndEnterClicks) {
  // A column of three navigable regions, the middle one first; one more
  // without a shortcut value to the side, never reached by the keys.
  std::string column = Origin(10, 10) + Add(1, 20, 20, 60, 20, 1) + Add(2, 20, 50, 60, 20, -1) +
                       Add(3, 20, 80, 60, 20, 1) + Add(4, 100, 50, 60, 20, 0) + Handlers("decide", "cancel");
  MoveTo(2, 250, 200);  // the pointer away from every region
  Key(10, 0x28);        // the focus starts at the middle region and goes down to 3: the pointer is put on it
  Key(30, 0x26);        // up to 2
  Key(40, 0x27);        // nothing to the right with a shortcut value
  Key(50, 0x0D);        // Enter decides on the focused region
  Play(column, 60);
  EXPECT_EQ(Records({kHover, kLeave, kClick, kDecide}),
            (TRecords{
                R(kHover, {3, 20, 80, 60, 20}),
                R(kLeave, {3, 20, 80, 60, 20}),
                R(kHover, {2, 20, 50, 60, 20}),
                R(kClick, {2, 20, 50, 60, 20}),
            }));
  // The pointer stands at the centre of region 2 (origin included).
  EXPECT_EQ(GetMouseX(), 10 + 20 + 30);
  EXPECT_EQ(GetMouseY(), 10 + 50 + 10);
  EXPECT_EQ(IsPointerMode(), 0);
}

TEST_P(Polling, EnterBeforeAnyArrowGoesToTheDecideHandlerAndTheFirstArrowMovesFromTheFirstFocus) {
  // A column whose last region takes the focus first; the pointer on none.
  std::string column = Add(1, 20, 20, 60, 20, 1) + Add(2, 20, 50, 60, 20, 1) + Add(3, 20, 80, 60, 20, -1) +
                       Handlers("decide", "cancel");
  MoveTo(2, 250, 200);
  Key(10, 0x0D);  // the focus goes to 3, but the pointer is on no region: the decide handler
  Key(20, 0x26);  // up from 3 to 2
  Key(30, 0x0D);  // a click on 2
  Play(column, 40);
  EXPECT_EQ(Records({kHover, kLeave, kClick, kDecide}),
            (TRecords{
                R(kDecide, {250, 200}),
                R(kHover, {2, 20, 50, 60, 20}),
                R(kClick, {2, 20, 50, 60, 20}),
            }));
}

TEST_P(Polling, AShortcutFocusesFirstAndClicksOnTheNextPress) {
  std::string regions = Add(1, 20, 20, 60, 20, 0x41) + Add(2, 20, 60, 60, 20, 0x42) + Handlers("decide", "cancel");
  MoveTo(2, 40, 30);  // over 1
  Key(10, 0x42);      // B: the pointer goes to 2, which is hovered
  Key(20, 0x42);      // B again: click
  Key(30, 0x41);      // A: to 1
  Play(regions, 40);
  EXPECT_EQ(Records({kHover, kLeave, kClick}),
            (TRecords{
                R(kHover, {1, 20, 20, 60, 20}),
                R(kLeave, {1, 20, 20, 60, 20}),
                R(kHover, {2, 20, 60, 60, 20}),
                R(kClick, {2, 20, 60, 60, 20}),
                R(kLeave, {2, 20, 60, 60, 20}),
                R(kHover, {1, 20, 20, 60, 20}),
            }));
}

TEST_P(Polling, TheWheelAndPageKeysGoToTheKeysHandler) {
  MoveTo(2, 60, 70);
  At(10, [this] { HeadlessMouseWheel(w_, 1); });
  At(20, [this] { HeadlessMouseWheel(w_, -1); });
  Key(30, 0x21);  // PageUp
  Key(40, 0x28);  // Down
  Play(Origin(5, 5) + Handlers("decide", "cancel", nullptr, "keys"), 50);
  // The keys handler gets the pointer in game coordinates, not
  // origin-relative.
  EXPECT_EQ(Records({kKeys}), (TRecords{R(kKeys, {60, 70, 1}), R(kKeys, {60, 70, 2}), R(kKeys, {60, 70, 1}),
                                        R(kKeys, {60, 70, 16})}));
}

class Regions : public RegionTest {};

TEST_F(Regions, RegionsOfACallerRestWhileACalledFunctionPolls) {
  // Region 1 is added at depth 0; the polls inside `inner` (depth 1) pass it
  // by, but it still gets its leave.
  std::string inner =
      ".func inner inner\ninner:\n    locals int\n    push.i 40\n    set.i int _k slot=0\nin_loop:\n"
      "    builtin.drop button_poll 0\n    push.i 1\n    builtin.drop wait 1\n    load int _k pre-- slot=0\n"
      "    jt in_loop\n    push.i 0\n    ret\n";
  std::string poll = "    builtin.drop button_poll 0\n    push.i 1\n    builtin.drop wait 1\n";
  MoveTo(0, 40, 40);
  MoveTo(15, 250, 200);
  Click(20, 0, 40, 40);  // back on 1 inside `inner`: neither a hover nor a click
  MoveTo(25, 40, 40);
  Play(Add(1, 30, 30, 60, 40) + poll + poll + poll + "    call.drop inner 0\n", 10, "button_poll", inner);
  TRecords got = Records({kHover, kLeave, kClick});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], R(kHover, {1, 30, 30, 60, 40}));
  EXPECT_EQ(got[1], R(kLeave, {1, 30, 30, 60, 40}));
  EXPECT_LT(got[1].frame, 40);  // inside `inner`
  EXPECT_EQ(got[2], R(kHover, {1, 30, 30, 60, 40}));
  EXPECT_GE(got[2].frame, 43);  // back at depth 0
}

TEST_F(Regions, ACallbackThatClearsTheRegionsLeavesNothingBehind) {
  // The click clears every region and adds a new one where the pointer is;
  // the frame that polled still names the old ones, which are gone.
  std::string extra = ".func clear_all clear_all\nclear_all:\n    builtin.drop button_clear 0\n" +
                      Add(9, 0, 0, 320, 240) + "    push.i 0\n    ret\n";
  MoveTo(2, 40, 40);
  Click(10, 0, 40, 40);
  Key(15, 0x28);  // keyboard mode: the frame's focus word names a region that is gone
  Click(20, 0, 40, 40);
  Play(Handlers("decide", "cancel") + Add(1, 30, 30, 60, 40, 1, "clear_all") + Add(2, 100, 30, 60, 40, -1), 30,
       "button_poll", extra);
  EXPECT_EQ(Records({kHover, kLeave, kClick, kDecide}),
            (TRecords{R(kHover, {1, 30, 30, 60, 40}), R(kHover, {9, 0, 0, 320, 240}), R(kClick, {9, 0, 0, 320, 240})}));
}

TEST_F(Regions, ButtonClearKeepsOnlyTheKeysHandler) {
  At(20, [this] { HeadlessMouseWheel(w_, 1); });
  Click(30, 0, 40, 40);  // no decide handler any more
  Play(Origin(3, 4) + Handlers("decide", "cancel", nullptr, "keys") + "    builtin.drop button_clear 0\n", 40);
  EXPECT_EQ(Records({kKeys, kDecide}), (TRecords{R(kKeys, {0, 0, 1})}));
}

TEST_F(Regions, ButtonClearGoesBackToThePointerAtTheNextPoll) {
  for (bool clear : {false, true}) {
    SCOPED_TRACE(clear);
    TearDown();
    SetUp();
    Key(0, 0x28);  // keyboard mode
    Play(std::string("    push.i 5\n    builtin.drop wait 1\n") + (clear ? "    builtin.drop button_clear 0\n" : ""),
         3);
    EXPECT_EQ(IsPointerMode(), clear ? 1 : 0);
  }
}

TEST_F(Regions, ACallbackIntoAThreadThatEndedIsDropped) {
  Load(Program("    push.i 0"));
  uint32_t main_key = 0;
  AsmNameHash("$main@GLOBAL", &main_key);
  TThread* t = NewScriptThread(-1);
  TThread* was = SetCurrentThread(t);
  int32_t ints[2] = {1, 2};
  t->state = kThreadEnded;
  CallScriptWithInts(main_key, 2, ints);
  EXPECT_EQ(t->depth, 0);
  EXPECT_EQ(t->frames[0].count, 1);
  t->state = kThreadRunning;
  CallScriptWithInts(0, 2, ints);   // no function
  CallScriptWithInts(main_key, 21, ints);  // more ints than a callback takes
  EXPECT_EQ(t->depth, 0);
  CallScriptWithInts(main_key, 2, ints);
  EXPECT_EQ(t->depth, 1);
  SetCurrentThread(was);
  FreeThread(t);
}

TEST_F(Regions, ParkedRegionsComeBackToTheirThread) {
  // A system screen parks the thread's regions and has its own; leaving it
  // frees the screen's and gives the parked ones back.
  std::string poll = "    builtin.drop button_poll 0\n    push.i 1\n    builtin.drop wait 1\n";
  MoveTo(0, 40, 40);
  Play(Add(1, 30, 30, 60, 40) + "    builtin.drop system_mode_enter 0\n" + Add(2, 30, 30, 60, 40) + poll + poll +
           poll + "    builtin.drop system_mode_leave 0\n",
       5);
  EXPECT_EQ(Records({kHover, kLeave}), (TRecords{R(kHover, {2, 30, 30, 60, 40}), R(kHover, {1, 30, 30, 60, 40})}));
  ResetSystemCommands();
}

TEST_F(Regions, AResetFreesAParkedList) {
  // The thread that parked its regions ends; the engine reset frees them
  // (the leak check of the sanitizer build sees it).
  Play(Add(1, 30, 30, 60, 40) + Add(2, 0, 0, 5, 5) + "    builtin.drop system_mode_enter 0\n    push.i 0\n    ret\n", 1);
  ResetSystemCommands();
}

TEST_F(Regions, TheThreadsResetFreesItsRegions) {
  Play(Add(1, 0, 0, 10, 10) + Add(2, 0, 0, 10, 10) + "    push.i 0\n    ret\n", 1);
  // The run ended and the thread with it; under the leak check nothing of
  // its regions is left.
  EXPECT_EQ(FindThread(0), nullptr);
}

}  // namespace
