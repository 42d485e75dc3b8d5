// The message layer in the headless backend: queue order, posting from
// threads, timers, painting, placement, translation and default processing.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"

namespace {

// The tests drive a window of class TEST in the headless backend and compare the messages reaching
// its procedure with an expected sequence. TestProc records each message that is not noise in
// g_seen, then lets g_override answer it or hands it to default processing. Drain pumps the queue
// and returns the numbers recorded meanwhile. The recorder, the override and the noise switch are
// globals shared by the procedure and the tests, so SetUp resets them before each test. Time is
// virtual and moves by ClockAdvance.
struct TSeen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};
std::vector<TSeen> g_seen;
bool g_record_all = false;
// Returning -12345 passes the message on to DefWindowProcA; any other value, 0 included, becomes
// the answer. As a plain function pointer it takes only lambdas without captures, so handlers
// report through globals or statics.
LRESULT (*g_override)(HWND, UINT, WPARAM, LPARAM) = nullptr;

// Keeps these three out of the record only, so expected sequences need not list them; the override
// and default processing still get them.
bool Noise(UINT m) {
  return !g_record_all && (m == WM_SETCURSOR || m == WM_ERASEBKGND || m == WM_NCHITTEST);
}

LRESULT TestProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // Recorded before handling, so messages sent from inside the override or DefWindowProcA land
  // after the one that caused them.
  if (!Noise(msg)) g_seen.push_back({msg, wp, lp});
  if (g_override) {
    LRESULT r = g_override(w, msg, wp, lp);
    if (r != -12345) return r;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

class WindowLayer : public ::testing::Test {
 protected:
  // Also called in the middle of a test to get a fresh window, so it clears whatever an earlier
  // run left behind.
  void SetUp() override {
    HeadlessResetWindows();
    ClockUseVirtual(5000);
    g_seen.clear();
    g_override = nullptr;
    g_record_all = false;
    WNDCLASSA c;
    // Without this style a second quick press would arrive as a plain WM_LBUTTONDOWN, never as
    // WM_LBUTTONDBLCLK.
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = &TestProc;
    c.lpszClassName = "TEST";
    ASSERT_NE(RegisterClassA(&c), 0u);
    w = CreateWindowExA(0, "TEST", "t", WS_CAPTION | WS_SYSMENU, 100, 100, 646, 505, nullptr, nullptr, nullptr,
                        nullptr);
    ASSERT_NE(w, nullptr);
    ShowWindow(w, SW_SHOW);
    // Everything before the first pump: creation messages and the first paint.
    Drain();
    g_seen.clear();
  }
  void TearDown() override {
    HeadlessResetWindows();
    ClockUseReal();
  }
  // Dispatches what is pending; answers the messages seen, in order.
  std::vector<UINT> Drain() {
    MSG m;
    // Older entries stay in g_seen and are left out of the result, so the result and g_seen share
    // indexes only if g_seen was empty here.
    size_t start = g_seen.size();
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // WM_QUIT belongs to no window and would never reach TestProc; it is recorded by hand to
      // keep its place, and pumping goes on to what follows it.
      if (m.message == WM_QUIT) {
        g_seen.push_back({WM_QUIT, m.wParam, 0});
        continue;
      }
      DispatchMessageA(&m);
    }
    std::vector<UINT> out;
    for (size_t i = start; i < g_seen.size(); ++i) out.push_back(g_seen[i].msg);
    return out;
  }
  HWND w = nullptr;
};

// The sources are made ready in the reverse of the expected order, so the result shows retrieval
// priority and not order of arrival. The 100 ms timer set at 5000 is overdue at 5150.
TEST_F(WindowLayer, RetrievesPostedThenInputThenPaintThenTimers) {
  SetTimer(w, 7, 100, nullptr);
  ClockAdvance(150);
  InvalidateRect(w, nullptr, 0);
  HeadlessKeyDown(w, 'A');
  PostMessageA(w, WM_USER + 1, 0, 0);
  std::vector<UINT> order = Drain();
  std::vector<UINT> expected = {WM_USER + 1, WM_KEYDOWN, WM_PAINT, WM_TIMER};
  EXPECT_EQ(order, expected);
  // Painting validated the window; the timer is not due again yet.
  EXPECT_TRUE(Drain().empty());
  ClockAdvance(100);
  EXPECT_EQ(Drain(), std::vector<UINT>{WM_TIMER});
  EXPECT_TRUE(KillTimer(w, 7));
  ClockAdvance(1000);
  EXPECT_TRUE(Drain().empty());
}

// The union of (10,10,20,20) and (100,5,110,50) is (10,5,110,50): left comes from the first area,
// top and right from the second.
TEST_F(WindowLayer, PaintComesOnceForTheUnionOfInvalidAreas) {
  RECT a{10, 10, 20, 20}, b{100, 5, 110, 50};
  InvalidateRect(w, &a, 0);
  InvalidateRect(w, &b, 0);
  RECT painted{};
  g_override = [](HWND hw, UINT msg, WPARAM, LPARAM) -> LRESULT {
    if (msg != WM_PAINT) return -12345;
    PAINTSTRUCT ps;
    // BeginPaint validates the window. Since this handler answers 0 and skips default processing,
    // WM_PAINT would otherwise stay pending and Drain would never finish.
    BeginPaint(hw, &ps);
    // The rectangle travels in a marker entry numbered 0xFFFF: left in bits 0 to 7, top in 8 to
    // 15, right from 16 up, here 10 + 1280 + 7208960. This holds only while left and top stay
    // within 0 to 255; bottom is not carried.
    g_seen.push_back({0xFFFF, 0, ps.rcPaint.left | (ps.rcPaint.top << 8) | (ps.rcPaint.right << 16)});
    EndPaint(hw, &ps);
    return 0;
  };
  std::vector<UINT> order = Drain();
  // One WM_PAINT and its marker; a second paint would make four entries.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], WM_PAINT);
  LPARAM r = g_seen.back().lp;
  painted = RECT{static_cast<int>(r & 0xFF), static_cast<int>((r >> 8) & 0xFF), static_cast<int>(r >> 16), 0};
  EXPECT_EQ(painted.left, 10);
  EXPECT_EQ(painted.top, 5);
  EXPECT_EQ(painted.right, 110);
  // An area outside the client is clipped away: nothing to paint.
  RECT outside{5000, 5000, 5100, 5100};
  InvalidateRect(w, &outside, 0);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(WindowLayer, PostingIsSafeFromOtherThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this] {
      for (int i = 0; i < 250; ++i) PostMessageA(w, WM_USER, 0, 0);
    });
  // Joining first means all 4 x 250 posts are queued before the count is taken.
  for (auto& t : threads) t.join();
  EXPECT_EQ(Drain().size(), 1000u);
  HWND dead = w;
  DestroyWindow(w);
  EXPECT_FALSE(PostMessageA(dead, WM_USER, 0, 0));
}

TEST_F(WindowLayer, ProgramMovesSendChangingAndChangedAroundTheMove) {
  g_override = [](HWND, UINT msg, WPARAM, LPARAM lp) -> LRESULT {
    if (msg == WM_WINDOWPOSCHANGING) {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lp);
      // Writing to the WINDOWPOS changes the move in progress: 300 was asked for, 700 results, and
      // the height stays 200. With SWP_NOSIZE set, cx is ignored.
      if (!(wp->flags & SWP_NOSIZE)) wp->cx = 700;  // a handler enforcing its width
    }
    return -12345;
  };
  ASSERT_TRUE(MoveWindow(w, 10, 20, 300, 200, 1));
  // All of it happened before MoveWindow returned.
  std::vector<UINT> order;
  for (auto& s : g_seen) order.push_back(s.msg);
  std::vector<UINT> expected = {WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE};
  EXPECT_EQ(order, expected);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 700);
  EXPECT_EQ(r.bottom - r.top, 200);
  RECT c;
  GetClientRect(w, &c);
  // The last message is WM_SIZE, whose low and high words are the client width and height, not
  // those of the window.
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(g_seen.back().lp)), c.right);
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(g_seen.back().lp)), c.bottom);
  // The client area is the window less our frame: AdjustWindowRect undoes it.
  RECT back = c;
  AdjustWindowRect(&back, WS_CAPTION | WS_SYSMENU, 0);
  EXPECT_EQ(back.right - back.left, 700);
  EXPECT_EQ(back.bottom - back.top, 200);
}

TEST_F(WindowLayer, UserMovesAndSizesArriveAsPlacementMessages) {
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  HeadlessUserMove(w, origin.x + 40, origin.y + 30);
  Drain();
  ASSERT_GE(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].msg, WM_WINDOWPOSCHANGING);
  EXPECT_EQ(g_seen.back().msg, WM_MOVE);
  // WM_MOVE carries the client area's corner in screen coordinates, which is why the target was
  // computed from ClientToScreen and not from the window rectangle.
  EXPECT_EQ(GET_X_LPARAM(g_seen.back().lp), origin.x + 40);
  g_seen.clear();
  HeadlessUserResize(w, 320, 240);
  Drain();
  bool sized = false;
  for (auto& s : g_seen)
    if (s.msg == WM_SIZE) sized = s.wp == SIZE_RESTORED && s.lp == MAKELPARAM(320, 240);
  EXPECT_TRUE(sized);
}

TEST_F(WindowLayer, KeysTranslateWithTheirFlags) {
  HeadlessKeyDown(w, VK_MENU);
  HeadlessKeyDown(w, VK_RETURN);
  HeadlessKeyRepeat(w, VK_RETURN);
  HeadlessKeyUp(w, VK_RETURN);
  HeadlessKeyUp(w, VK_MENU);
  HeadlessKeyDown(w, 'Z');
  Drain();
  // Indexes 0 to 5 are Alt down, Return down, Return repeat, Return up, Alt up and Z down.
  ASSERT_EQ(g_seen.size(), 6u);
  EXPECT_EQ(g_seen[1].msg, WM_SYSKEYDOWN);
  EXPECT_EQ(g_seen[1].wp, 0x0Du);
  // Bit 29 says Alt is held; bit 30 says the key was already down, so it is clear on the first
  // press and set on the repeat.
  EXPECT_TRUE(g_seen[1].lp & (1 << 29));
  EXPECT_FALSE(g_seen[1].lp & (1 << 30));
  EXPECT_TRUE(g_seen[2].lp & (1 << 30));  // auto-repeat
  EXPECT_EQ(g_seen[3].msg, WM_SYSKEYUP);
  EXPECT_EQ(g_seen[4].msg, WM_SYSKEYUP);
  EXPECT_EQ(g_seen[5].msg, WM_KEYDOWN);
  EXPECT_EQ(g_seen[5].wp, static_cast<WPARAM>('Z'));
  EXPECT_TRUE(GetKeyState('Z') < 0);
  EXPECT_TRUE(GetAsyncKeyState('Z') < 0);
  EXPECT_FALSE(GetKeyState(VK_MENU) < 0);
}

TEST_F(WindowLayer, AltF4AndTheCloseBoxEndInWmClose) {
  HeadlessKeyDown(w, VK_MENU);
  HeadlessKeyDown(w, VK_F4);
  std::vector<UINT> a = Drain();
  // Default processing turns the second WM_SYSKEYDOWN into the close command, and the unanswered
  // WM_CLOSE then destroys the window.
  EXPECT_EQ(a, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(IsWindow(w));
  SetUp();
  // Answering WM_CLOSE keeps it from default processing, so the window survives.
  g_override = [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT { return msg == WM_CLOSE ? 0 : -12345; };
  HeadlessCloseBox(w);
  EXPECT_EQ(Drain(), (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE}));
  // The low four bits of a WM_SYSCOMMAND parameter are reserved for the system and must be masked
  // off before comparing.
  EXPECT_EQ(g_seen[0].wp & 0xFFF0, SC_CLOSE);
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(WindowLayer, AltAloneOpensTheMenuLoop) {
  // Static so that the captureless hook can reach it; it outlives the test, hence the separate
  // reset.
  static int opened;
  opened = 0;
  SetMenuLoopHook([](HWND, WPARAM wp, LPARAM) { opened += (wp & 0xFFF0) == SC_KEYMENU; });
  // Our test window has no menu bar: nothing opens.
  HeadlessKeyDown(w, VK_MENU);
  HeadlessKeyUp(w, VK_MENU);
  Drain();
  EXPECT_EQ(opened, 0);
  SetWindowMenuBar(w, true);
  HeadlessKeyDown(w, VK_MENU);
  HeadlessKeyUp(w, VK_MENU);
  HeadlessKeyDown(w, VK_MENU);
  HeadlessKeyDown(w, 'X');  // Alt+X is not a tap
  HeadlessKeyUp(w, VK_MENU);
  Drain();
  EXPECT_EQ(opened, 1);
}

TEST_F(WindowLayer, DoubleClickGivesDownUpDblclkUp) {
  HeadlessMouseButton(w, 0, true, 50, 60);
  HeadlessMouseButton(w, 0, false, 50, 60);
  ClockAdvance(100);
  HeadlessMouseButton(w, 0, true, 51, 60);
  HeadlessMouseButton(w, 0, false, 51, 60);
  ClockAdvance(100);
  HeadlessMouseButton(w, 0, true, 51, 60);  // a third press starts over
  std::vector<UINT> order = Drain();
  EXPECT_EQ(order, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                      WM_LBUTTONDOWN}));
  EXPECT_EQ(g_seen[2].lp, MAKELPARAM(51, 60));
  // The release and press come 600 ms after the third press, which would otherwise pair with this
  // one.
  ClockAdvance(600);
  HeadlessMouseButton(w, 0, false, 51, 60);
  HeadlessMouseButton(w, 0, true, 51, 60);
  order = Drain();
  EXPECT_EQ(order.back(), WM_LBUTTONDOWN);  // too late for a double click
}

TEST_F(WindowLayer, MouseMessagesCarryClientWordsAndSetCursorFirst) {
  g_record_all = true;
  HeadlessMouseMove(w, 300, 200);
  HeadlessMouseWheel(w, -1);
  // The first leave uses up this request, so the second one adds no message.
  TrackMouseEvent(w, TME_LEAVE);
  HeadlessMouseLeave(w);
  HeadlessMouseLeave(w);  // one notice per request
  std::vector<UINT> order = Drain();
  EXPECT_EQ(order, (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_MOUSELEAVE}));
  EXPECT_EQ(g_seen[1].lp, MAKELPARAM(300, 200));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(g_seen[2].wp), -WHEEL_DELTA);
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(w, &p);
  EXPECT_EQ(p.x, 300);
  EXPECT_EQ(p.y, 200);
}

TEST_F(WindowLayer, FocusDropsAndClipboardChain) {
  HeadlessKeyDown(w, VK_SHIFT);
  HeadlessFocus(w, false);
  std::vector<UINT> order = Drain();
  EXPECT_EQ(order, (std::vector<UINT>{WM_KEYDOWN, WM_KILLFOCUS, WM_ACTIVATE, WM_ACTIVATEAPP}));
  // Losing focus drops held keys: Shift reads as up although no WM_KEYUP was seen.
  EXPECT_FALSE(GetAsyncKeyState(VK_SHIFT) < 0);
  EXPECT_EQ(GetForegroundWindow(), nullptr);

  HeadlessDropFiles(w, {"/tmp/a.ovs"});
  EXPECT_TRUE(Drain().empty());  // the window does not take drops
  DragAcceptFiles(w, 1);
  HeadlessDropFiles(w, {"/tmp/日本.ovs", "/tmp/b.txt"});
  ASSERT_EQ(Drain(), std::vector<UINT>{WM_DROPFILES});
  HDROP d = reinterpret_cast<HDROP>(g_seen.back().wp);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  EXPECT_EQ(DragQueryFileA(d, 0xFFFFFFFFu, nullptr, 0), 2u);
  char buf[64];
  DragQueryFileA(d, 0, buf, sizeof buf);
  // The UTF-8 path comes back as Shift-JIS, two bytes for each of the two kanji.
  EXPECT_STREQ(buf, "/tmp/\x93\xfa\x96\x7b.ovs");
  DragFinish(d);
  EXPECT_EQ(DragQueryFileA(d, 0xFFFFFFFFu, nullptr, 0), 0u);

  g_seen.clear();
  EXPECT_EQ(SetClipboardViewer(w), nullptr);
  HeadlessClipboardChanged();
  Drain();
  ASSERT_EQ(g_seen.size(), 2u);  // on joining, and on the change
  EXPECT_EQ(g_seen[1].msg, WM_DRAWCLIPBOARD);
  ChangeClipboardChain(w, nullptr);
  g_seen.clear();
  HeadlessClipboardChanged();
  Drain();
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(WindowLayer, SendIsADirectCallAndQuitComesAfterInput) {
  g_override = [](HWND, UINT msg, WPARAM wp, LPARAM) -> LRESULT {
    return msg == WM_USER + 5 ? static_cast<LRESULT>(wp * 2) : -12345;
  };
  EXPECT_EQ(SendMessageA(w, WM_USER + 5, 21, 0), 42);
  PostQuitMessage(3);
  HeadlessKeyDown(w, 'Q');
  InvalidateRect(w, nullptr, 0);
  std::vector<UINT> order = Drain();
  EXPECT_EQ(order, (std::vector<UINT>{WM_KEYDOWN, WM_QUIT, WM_PAINT}));
  // Entry 0 is the sent WM_USER + 5, entry 1 the key and entry 2 WM_QUIT with its exit code. The
  // quit was posted before the key, yet is retrieved after it and before the paint.
  EXPECT_EQ(g_seen[2].wp, 3u);
}

TEST_F(WindowLayer, TitlesAreShiftJisBytes) {
  const char* title = "\x83\x65\x83\x58\x83\x67";  // テスト
  SetWindowTextA(w, title);
  char buf[8];
  EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), 6);
  EXPECT_STREQ(buf, title);
  // Four bytes hold three of text and the terminator, so the cut falls inside the second two-byte
  // character; lengths count bytes.
  EXPECT_EQ(GetWindowTextA(w, buf, 4), 3);  // cut to the buffer
}

TEST_F(WindowLayer, SyntheticCapsLockFlipsOnlyOurToggle) {
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
  keybd_event(VK_CAPITAL, 0, 0, 0);
  keybd_event(VK_CAPITAL, 0, KEYEVENTF_KEYUP, 0);
  EXPECT_EQ(Drain(), (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
  // Bit 0 is the toggle and the sign bit the held state. One press and release sets the toggle,
  // the next pair clears it.
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
  HeadlessKeyDown(w, VK_CAPITAL);
  HeadlessKeyUp(w, VK_CAPITAL);
  Drain();
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
}

TEST_F(WindowLayer, ShowWindowStatesReachWmSize) {
  ShowWindow(w, SW_SHOW);
  Drain();
  g_seen.clear();
  ShowWindow(w, SW_MINIMIZE);
  bool min = false;
  // Accumulated over all entries, since WM_SIZE need not be last. No Drain is needed: ShowWindow
  // sends it before returning.
  for (auto& s : g_seen) min |= s.msg == WM_SIZE && s.wp == SIZE_MINIMIZED;
  EXPECT_TRUE(min);
  EXPECT_TRUE(IsIconic(w));
  g_seen.clear();
  ShowWindow(w, SW_RESTORE);
  bool restored = false;
  for (auto& s : g_seen) restored |= s.msg == WM_SIZE && s.wp == SIZE_RESTORED;
  EXPECT_TRUE(restored);
  EXPECT_FALSE(IsIconic(w));
}

}  // namespace

namespace {

TEST_F(WindowLayer, StyleCarriesTheStateBits) {
  int32_t style = GetWindowLongA(w, GWL_STYLE);
  EXPECT_TRUE(style & WS_VISIBLE);
  // A style saved, replaced by WS_VISIBLE alone and set back keeps the window shown.
  SetWindowLongA(w, GWL_STYLE, static_cast<int32_t>(WS_VISIBLE));
  EXPECT_TRUE(IsWindowVisible(w));
  SetWindowLongA(w, GWL_STYLE, style);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetWindowLongA(w, GWL_STYLE), style);
  // Clearing the bit alone hides the window, with no ShowWindow call.
  SetWindowLongA(w, GWL_STYLE, style & ~static_cast<int32_t>(WS_VISIBLE));
  EXPECT_FALSE(IsWindowVisible(w));
}

}  // namespace

namespace {

// The client area of a window is bounded in both backends: a rectangle whose
// client would pass kClientSideMax (a size read from a game's key file, say)
// makes no window at all.
void ExpectClientBound() {
  // These start as client rectangles, one side at the limit, and AdjustWindowRect grows them to
  // the outer sizes that CreateWindowExA expects.
  RECT wide{0, 0, kClientSideMax, 16};
  RECT high{0, 0, 16, kClientSideMax};
  AdjustWindowRect(&wide, WS_CAPTION | WS_SYSMENU, 0);
  AdjustWindowRect(&high, WS_CAPTION | WS_SYSMENU, 0);
  struct TCase {
    int width, height;
    bool made;
  };
  // The last row is also a product check: 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, so
  // the sides have to be tested one by one.
  const TCase cases[] = {
      {wide.right - wide.left, wide.bottom - wide.top, true},       // exactly the bound
      {high.right - high.left, high.bottom - high.top, true},
      {wide.right - wide.left + 1, wide.bottom - wide.top, false},  // one pixel wider
      {high.right - high.left, high.bottom - high.top + 1, false},  // one pixel higher
      {0x7FFFFFFF, 480, false},                                     // what 99999999999 reads as
      {65536, 65536, false},
  };
  for (const TCase& c : cases) {
    // Relies on class TEST, which the fixture's SetUp registers, so the helper must be called from
    // a WindowLayer test.
    HWND w = CreateWindowExA(0, "TEST", "t", WS_CAPTION | WS_SYSMENU, 0, 0, c.width, c.height, nullptr, nullptr,
                             nullptr, nullptr);
    EXPECT_EQ(w != nullptr, c.made) << c.width << " x " << c.height;
    if (!w) continue;
    RECT client;
    GetClientRect(w, &client);
    EXPECT_LE(client.right, kClientSideMax);
    EXPECT_LE(client.bottom, kClientSideMax);
    DestroyWindow(w);
  }
}

TEST_F(WindowLayer, ClientAreaIsBoundedHeadless) { ExpectClientBound(); }

}  // namespace
