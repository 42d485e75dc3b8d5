// Mouse callbacks: presses, clicks, double clicks, drags and the wheel fed as
// backend events at view scales 1 and 1.5, reported by mouse_poll to the
// script's callbacks with their arguments, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/window.h"
#include "region_fixture.h"
#include "shell/input.h"
#include "shell/main_window.h"
#include "shell/mouse_callbacks.h"

namespace {

using TRecords = std::vector<TRecord>;
TRecord R(int tag, std::vector<int32_t> args) { return TRecord{0, tag, std::move(args)}; }

std::string Callbacks(const char* builtin, const char* prefix) {
  static const char* kNames[] = {"held", "click", "double", "drag_start", "drag_move", "drag_end", "drag_cancelled"};
  std::string out;
  for (int i = 6; i >= 0; --i) out += "    " + RegionTest::Fn((std::string(prefix) + kNames[i]).c_str()) + "\n";
  return out + "    builtin.drop " + builtin + " 7\n";
}

// A few frames for the pointer to arrive, then the callbacks.
const std::string kBegin = "    push.i 3\n    builtin.drop wait 1\n    " + RegionTest::Fn("wheel") + "\n    " +
                           RegionTest::Fn("moved") + "\n    " + RegionTest::Fn("per_poll") +
                           "\n    builtin.drop mouse_begin 3\n" + Callbacks("mouse_set_left", "l_") +
                           Callbacks("mouse_set_right", "r_");

// Every button callback but the drag moves, which come every poll of a drag.
const std::initializer_list<int> kButtons = {kLeftHeld,   kLeftClick,  kLeftDouble,     kLeftDragStart,
                                             kLeftDragEnd, kLeftDragCancelled, kRightHeld, kRightClick,
                                             kRightDouble, kRightDragStart, kRightDragEnd, kRightDragCancelled};

// Whether the pointer is free (not confined to a rectangle).
bool PointerFree() {
  RECT clip{};
  GetClipCursor(&clip);
  return clip.left == 0 && clip.top == 0 && clip.right == GetSystemMetrics(SM_CXVIRTUALSCREEN) &&
         clip.bottom == GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

struct TView {
  double scale;
  int ox, oy;
};

class Mouse : public RegionTest, public ::testing::WithParamInterface<TView> {
 protected:
  void SetUp() override {
    RegionTest::SetUp();
    SetView(GetParam().scale, GetParam().ox, GetParam().oy);
    MoveTo(0, 100, 80);
  }
  // Frames between two records.
  static int Gap(const TRecord& a, const TRecord& b) { return b.frame - a.frame; }
};

INSTANTIATE_TEST_SUITE_P(Views, Mouse, ::testing::Values(TView{1.0, 0, 0}, TView{1.5, 0, 0}, TView{1.5, 24, 10}),
                         [](const ::testing::TestParamInfo<TView>& i) {
                           return "Scale" + std::to_string(static_cast<int>(i.param.scale * 10)) + "Offset" +
                                  std::to_string(i.param.ox);
                         });

TEST_P(Mouse, TheFirstPollReportsAMoveAndEveryPollReportsThePointer) {
  MoveTo(8, 120, 90);
  Play(kBegin, 10, "mouse_poll");
  TRecords moved = Records({kMoved});
  EXPECT_EQ(moved, (TRecords{R(kMoved, {100, 80, 0, 0}), R(kMoved, {120, 90, 0, 0})}));
  TRecords polls = Records({kPerPoll});
  ASSERT_EQ(polls.size(), 10u);
  EXPECT_EQ(polls.front(), R(kPerPoll, {100, 80, 0, 0}));
  EXPECT_EQ(polls.back(), R(kPerPoll, {120, 90, 0, 0}));
}

TEST_P(Mouse, AQuickPressIsAClickOnceItCannotBeADoubleClick) {
  // Left still where it was pressed: the click comes more than 250 ms after
  // the press.
  Click(10, 0, 100, 80);
  // Right, then the pointer moves off by more than 8 pixels: at once.
  Click(300, 1, 60, 40);
  MoveTo(305, 60, 60);
  Play(kBegin, 320, "mouse_poll");
  TRecords got = Records(kButtons);
  ASSERT_EQ(got, (TRecords{R(kLeftHeld, {100, 80}), R(kLeftClick, {100, 80}), R(kRightHeld, {60, 40}),
                           R(kRightClick, {60, 40})}));
  EXPECT_GE(Gap(got[0], got[1]), 250);
  EXPECT_LE(Gap(got[0], got[1]), 252);
  EXPECT_EQ(Gap(got[2], got[3]), 5);
}

TEST_P(Mouse, MovingMoreThan8PixelsWhileHeldDrags) {
  // Within one poll, in the order the poll finds them.
  Button(10, 0, true, 100, 80);
  MoveTo(10, 110, 80);
  MoveTo(20, 130, 100);
  Button(30, 0, false, 130, 100);
  Play(kBegin, 40, "mouse_poll");
  TRecords got = Records({kLeftHeld, kLeftDragStart, kLeftDragEnd, kMoved, kLeftClick});
  EXPECT_EQ(got, (TRecords{R(kMoved, {100, 80, 0, 0}), R(kLeftHeld, {110, 80}), R(kLeftDragStart, {100, 80}),
                           R(kMoved, {110, 80, 1, 0}), R(kMoved, {130, 100, 1, 0}), R(kLeftDragEnd, {130, 100})}));
  // Moves every poll while dragging, at the pointer.
  TRecords moves = Records({kLeftDragMove});
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.front(), R(kLeftDragMove, {110, 80}));
  EXPECT_EQ(moves.back(), R(kLeftDragMove, {130, 100}));
  // The pointer is free again.
  EXPECT_TRUE(PointerFree());
}

TEST_P(Mouse, EightPixelsIsStillAClick) {
  Button(10, 0, true, 100, 80);
  MoveTo(12, 108, 72);
  Button(14, 0, false, 108, 72);
  Play(kBegin, 300, "mouse_poll");
  EXPECT_EQ(Records(kButtons), (TRecords{R(kLeftHeld, {100, 80}), R(kLeftClick, {100, 80})}));
}

TEST_P(Mouse, APressHeldStillFor250msBecomesADrag) {
  Button(10, 0, true, 100, 80);
  Button(300, 0, false, 100, 80);
  Play(kBegin, 310, "mouse_poll");
  TRecords got = Records({kLeftHeld, kLeftDragStart, kLeftDragEnd, kLeftClick});
  ASSERT_EQ(got, (TRecords{R(kLeftHeld, {100, 80}), R(kLeftDragStart, {100, 80}), R(kLeftDragEnd, {100, 80})}));
  EXPECT_GE(Gap(got[0], got[1]), 250);
}

TEST_P(Mouse, ADoubleClickIsNoClick) {
  Click(10, 0, 100, 80);
  Click(16, 0, 100, 80);  // the second press arrives as a double click
  Play(kBegin, 300, "mouse_poll");
  EXPECT_EQ(Records(kButtons),
            (TRecords{R(kLeftHeld, {100, 80}), R(kLeftHeld, {100, 80}), R(kLeftDouble, {100, 80})}));
}

TEST_P(Mouse, TheSecondButtonCancelsADrag) {
  // A drag cancelled with both buttons let go before the next poll.
  Button(10, 0, true, 100, 80);
  MoveTo(13, 120, 80);
  Button(20, 1, true, 120, 80);
  Button(20, 0, false, 120, 80);
  Button(20, 1, false, 120, 80);
  bool free_after_first = false;
  At(30, [&] { free_after_first = PointerFree(); });
  // One cancelled with the buttons let go after it.
  Button(40, 0, true, 60, 40);
  MoveTo(43, 80, 40);
  Button(50, 1, true, 80, 40);
  Button(55, 0, false, 80, 40);
  Button(55, 1, false, 80, 40);
  // A new press held still afterwards drags as any other.
  Button(70, 0, true, 160, 120);
  Button(360, 0, false, 160, 120);
  Play(kBegin, 370, "mouse_poll");
  TRecords got = Records(kButtons);
  ASSERT_EQ(got, (TRecords{
                     R(kLeftHeld, {100, 80}), R(kLeftDragStart, {100, 80}),
                     R(kLeftDragCancelled, {100, 80}),  // the press position, and no drag end
                     R(kLeftHeld, {60, 40}), R(kLeftDragStart, {60, 40}), R(kLeftDragCancelled, {60, 40}),
                     R(kLeftHeld, {160, 120}), R(kLeftDragStart, {160, 120}), R(kLeftDragEnd, {160, 120}),
                 }));
  EXPECT_GE(Gap(got[6], got[7]), 250);
  // The poll of a cancel reports nothing held at (0, 0).
  int zeros = 0;
  for (const TRecord& r : Records({kPerPoll}))
    zeros += (r.frame == got[2].frame || r.frame == got[5].frame) && r.args == std::vector<int32_t>{0, 0, 0, 0};
  EXPECT_EQ(zeros, 2);
  EXPECT_TRUE(free_after_first);
}

TEST_P(Mouse, AConfinedPointerStaysOnThePicture) {
  Button(10, 0, true, 100, 80);
  At(12, [this] {
    // While held, the pointer is confined to the picture's rectangle, whose
    // right and bottom edges are the last column and row.
    RECT clip{};
    GetClipCursor(&clip);
    EXPECT_EQ(clip.left, WinX(0));
    EXPECT_EQ(clip.top, WinY(0));
    EXPECT_EQ(clip.right, WinX(319));
    EXPECT_EQ(clip.bottom, WinY(239));
    HeadlessMouseMove(w_, WinX(319) + 40, WinY(239) + 40);
  });
  Button(20, 0, false, 100, 80);
  Play(kBegin, 30, "mouse_poll");
  TRecords moved = Records({kMoved});
  EXPECT_NE(std::find(moved.begin(), moved.end(), R(kMoved, {318, 238, 1, 0})), moved.end())
      << ::testing::PrintToString(moved);
}

TEST_P(Mouse, TheWheelAndEraseReachTheWheelCallback) {
  SetSpaceKeyRole(1);
  At(10, [this] { HeadlessMouseWheel(w_, 1); });
  At(20, [this] { HeadlessMouseWheel(w_, -2); });
  Key(30, 0x20);
  Play(kBegin, 40, "mouse_poll");
  EXPECT_EQ(Records({kWheel}), (TRecords{R(kWheel, {100, 80, 1}), R(kWheel, {100, 80, 2}), R(kWheel, {100, 80, 4})}));
}

class MouseChain : public RegionTest {
 protected:
  bool Chained() {
    if (AddWindowHandler(&MouseMessageHandler) == 0) {
      RemoveWindowHandler(&MouseMessageHandler);
      return false;
    }
    return true;
  }
};

TEST_F(MouseChain, TheHandlerStaysWhileBeginsOutnumberEnds) {
  // An end without a begin does not make the count negative.
  Play("    builtin.drop mouse_end 0\n    builtin.drop mouse_begin 0\n    builtin.drop mouse_begin 0\n"
       "    builtin.drop mouse_end 0\n",
       1);
  EXPECT_EQ(MouseBeginCount(), 1);
  EXPECT_TRUE(Chained());
  Play("    builtin.drop mouse_end 0\n", 1);
  EXPECT_EQ(MouseBeginCount(), 0);
  EXPECT_FALSE(Chained());
}

TEST_F(MouseChain, AHiddenPointerStaysHiddenOverTheWindow) {
  MoveTo(0, 50, 50);
  Play("    builtin.drop mouse_begin 0\n", 3);
  HideMouseCursor();
  ASSERT_EQ(IsCursorShown(), 0);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  // The window asks for its pointer as the mouse moves: the hidden one.
  HeadlessMouseMove(w_, 60, 60);
  PumpMessages();
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, "NO_CURSOR"));
}

}  // namespace
