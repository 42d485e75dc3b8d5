// The input scripts of headless runs: what they take and what they refuse,
// and their events reaching a window in frame order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input_script.h"
#include "platform/joystick.h"
#include "platform/window.h"

namespace {

using K = TScriptedInput::Kind;

// A refused script comes back as one event with frame -1. No accepted script holds that frame,
// since the parser takes no negative one, so [0] tells a refusal; the reason goes to error if
// given.
std::vector<TScriptedInput> Parse(const std::string& text, std::string* error = nullptr) {
  std::vector<TScriptedInput> events;
  std::string e;
  if (!ParseInputScript(text.data(), text.size(), &events, &e)) {
    if (error) *error = e;
    return {{-1, K::Move, 0, 0, 0, 0}};
  }
  return events;
}

TEST(InputScript, EveryEventAndItsOperands) {
  // Frame 3 is written before frames 1 and 2 so that the sorting shows.
  auto e = Parse(
      "# comment\n\n"
      "3 move 10 -20\r\n"
      "1 down left 1 2\n1 up right 3 4\n1 down middle 5 6\n"
      "2 wheel -3\n2 key 0x28\n2 keyup 13\n2 focus 0\n"
      "4 pad-plug\n4 pad 1 0 65535 15\n4 pad-unplug 1\n");
  ASSERT_EQ(e.size(), 11u);
  // Ordered by frame, file order within a frame.
  EXPECT_EQ(e[0].kind, K::Down);
  // The button becomes a number in a: left 0, right 1, middle 2. The position follows in b and c.
  EXPECT_EQ((std::vector<int>{e[0].a, e[0].b, e[0].c}), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(e[1].kind, K::Up);
  EXPECT_EQ(e[1].a, 1);
  EXPECT_EQ(e[2].a, 2);
  EXPECT_EQ(e[3].kind, K::Wheel);
  EXPECT_EQ(e[3].a, -3);
  EXPECT_EQ(e[4].kind, K::Key);
  EXPECT_EQ(e[4].a, 0x28);
  EXPECT_EQ(e[5].a, 13);
  EXPECT_EQ(e[6].kind, K::Focus);
  // First in the text but eighth here: three events of frame 1 and four of frame 2 go before it.
  EXPECT_EQ(e[7].kind, K::Move);
  EXPECT_EQ(e[7].frame, 3);
  EXPECT_EQ((std::vector<int>{e[7].a, e[7].b}), (std::vector<int>{10, -20}));
  EXPECT_EQ(e[8].kind, K::PadPlug);
  EXPECT_EQ((std::vector<int>{e[9].a, e[9].b, e[9].c, e[9].d}), (std::vector<int>{1, 0, 65535, 15}));
  EXPECT_EQ(e[10].kind, K::PadUnplug);
}

TEST(InputScript, WhatIsNotAnEventWholeIsRefusedWithItsLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"1 move 1\n", "line 1: the wrong number of operands"},
      {"1 move 1 2 3\n", "line 1: the wrong number of operands"},
      {"\n1 jump 1 2\n", "line 2: an unknown event"},
      {"x move 1 2\n", "line 1: no frame number"},
      {"-1 move 1 2\n", "line 1: no frame number"},
      {"100000001 move 1 2\n", "line 1: no frame number"},
      {"1\n", "line 1: no event"},
      {"1 move 32768 0\n", "line 1: an operand out of its range"},
      {"1 move 1x 0\n", "line 1: an operand out of its range"},
      {"1 move 0x 0\n", "line 1: an operand out of its range"},
      {"1 down up 1 2\n", "line 1: an operand out of its range"},
      {"1 key 256\n", "line 1: an operand out of its range"},
      {"1 key 0\n", "line 1: an operand out of its range"},
      {"1 pad 16 0 0 0\n", "line 1: an operand out of its range"},
      {"1 pad 0 65536 0 0\n", "line 1: an operand out of its range"},
      {"1 wheel 9999999999999\n", "line 1: an operand out of its range"},
      {"1 focus 2\n", "line 1: an operand out of its range"},
  };
  for (auto [text, why] : cases) {
    std::string error;
    EXPECT_EQ(Parse(text, &error)[0].frame, -1) << text;
    EXPECT_EQ(error, why) << text;
  }
  std::string error;
  Parse("1 move 1 2\n" + std::string(300, ' ') + "\n", &error);
  EXPECT_EQ(error, "line 2: longer than 256 bytes");
  // The length of 14 keeps the bytes after the NUL; without it the string would end there and read
  // as a good move.
  Parse(std::string("1 move 1 2\0 3\n", 14), &error);
  EXPECT_EQ(error, "line 1: a NUL byte");
  std::string many;
  // Runs 65537 times, one event over the limit, so the last line is the one named.
  for (int i = 0; i <= 65536; ++i) many += "1 key 65\n";
  Parse(many, &error);
  EXPECT_EQ(error, "line 65537: more than 65536 events");
  // One comment line far over 256 bytes, yet the message is about the whole script: the total size
  // is judged before the line length.
  Parse(std::string(kInputScriptMaxBytes + 1, '#'), &error);
  EXPECT_EQ(error, "the script is longer than 1048576 bytes");
}

std::vector<UINT> g_seen;
// Records three kinds of message and passes everything on, so other window traffic cannot upset
// the exact lists compared below.
LRESULT Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_KEYDOWN) g_seen.push_back(msg);
  return DefWindowProcA(w, msg, wp, lp);
}

TEST(InputScript, EventsReachTheWindowByFrame) {
  HeadlessResetWindows();
  HeadlessJoystickReset();
  WNDCLASSA c;
  c.lpfnWndProc = &Proc;
  c.lpszClassName = "INPUT_SCRIPT";
  ASSERT_NE(RegisterClassA(&c), 0u);
  HWND w = CreateWindowExA(0, "INPUT_SCRIPT", "t", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  auto events = Parse("5 key 65\n2 move 3 4\n2 down left 3 4\n7 pad-plug\n");
  size_t next = 0;
  MSG m;
  for (int frame = 0; frame < 10; ++frame) {
    g_seen.clear();
    // next carries the place reached in events from frame to frame. The text has frame 5 first,
    // but Parse has already put frame 2 ahead of it.
    FeedScriptedInput(events, &next, frame, w);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    std::vector<UINT> want;
    if (frame == 2) want = {WM_MOUSEMOVE, WM_LBUTTONDOWN};
    if (frame == 5) want = {WM_KEYDOWN};
    EXPECT_EQ(g_seen, want) << frame;
  }
  EXPECT_EQ(next, events.size());
  JOYINFO info;
  // The pad-plug of frame 7 adds nothing to g_seen; its effect is that pad 0 now answers.
  EXPECT_EQ(joyGetPos(0, &info), JOYERR_NOERROR);
  HeadlessJoystickReset();
  HeadlessResetWindows();
}

}  // namespace
