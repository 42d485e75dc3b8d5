// The SDL backend under the off-screen video driver: SDL's own events pushed
// in come out as the messages a Windows program sees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/backend.h"
#include "platform/codec.h"
#include "platform/sdl/sdl_link.h"
#include "platform/window.h"

namespace {

// SDL events go into SDL's queue, the backend turns them into window messages, and the window
// procedure records some of them here for the tests to compare. Each input test pushes its events,
// calls Drain to have them translated and dispatched, and only then reads the list. The fixture
// empties it after the window is made, so counts start at zero. The other tests check the title,
// position and size of the SDL window against the program's view of it.
std::vector<MSG> g_msgs;

// Records close requests, key presses and left-button messages, then hands all but the close
// request to DefWindowProcA, which would destroy the window on it. Key releases are not recorded,
// so the expected counts leave them out.
LRESULT Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  // The low four bits of a system command belong to the system and are masked off: 0xF063 still
  // counts as SC_CLOSE, 0xF060.
  if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) {
    g_msgs.push_back(MSG{w, msg, wp, lp, 0, {0, 0}});
    return 0;  // the window stays
  }
  // The range is 0x201 to 0x203: left button down, up and double click.
  if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN || (msg >= WM_LBUTTONDOWN && msg <= WM_LBUTTONDBLCLK))
    g_msgs.push_back(MSG{w, msg, wp, lp, 0, {0, 0}});
  return DefWindowProcA(w, msg, wp, lp);
}

class SdlBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads the variable when its video starts, so it is set before SdlEnsureVideo.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    HeadlessResetWindows();
    PlatformSelectBackend(TBackend::Sdl);
    // A machine without this driver skips the tests and does not fail them.
    if (!SdlEnsureVideo()) {
      PlatformSelectBackend(TBackend::Headless);
      GTEST_SKIP() << "no off-screen video driver";
    }
    WNDCLASSA c;
    // Without this style a window gets a second WM_LBUTTONDOWN in place of WM_LBUTTONDBLCLK.
    c.style = CS_DBLCLKS;
    c.lpfnWndProc = &Proc;
    c.lpszClassName = "SDLTEST";
    RegisterClassA(&c);
    w = CreateWindowExA(0, "SDLTEST", "t", WS_CAPTION, 10, 10, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    sw = SdlWindowOf(w);
    ASSERT_NE(sw, nullptr);
    // Takes out what creating the window queued, so that a test sees its own messages alone.
    Drain();
    g_msgs.clear();
  }
  void TearDown() override {
    // The windows go while the SDL backend that made them is still selected.
    HeadlessResetWindows();
    PlatformSelectBackend(TBackend::Headless);
  }
  void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  // Only queues the event; nothing reaches the window before Drain. The modifiers travel in the
  // event itself, so Num Lock or Alt counts as held only when passed in mod.
  void Key(SDL_Scancode sc, bool down, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(sw);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  // SDL counts the clicks itself: clicks is 2 on the second press and release of a double click.
  // The position is fixed at (20, 30) in the client area.
  void Button(bool down, int clicks) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(sw);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = static_cast<Uint8>(clicks);
    e.button.x = 20;
    e.button.y = 30;
    SDL_PushEvent(&e);
  }
  HWND w = nullptr;
  SDL_Window* sw = nullptr;
};

TEST_F(SdlBackend, KeypadFollowsNumLock) {
  Key(SDL_SCANCODE_KP_8, true);
  Key(SDL_SCANCODE_KP_8, false);
  Key(SDL_SCANCODE_KP_8, true, KMOD_NUM);
  Drain();
  // Three events but two records, as the release is not kept. The same key is VK_UP (0x26) without
  // Num Lock and VK_NUMPAD8 (0x68) with it.
  ASSERT_EQ(g_msgs.size(), 2u);
  EXPECT_EQ(g_msgs[0].wParam, 0x26u);
  EXPECT_EQ(g_msgs[1].wParam, 0x68u);
}

TEST_F(SdlBackend, AltEnterIsASystemKey) {
  Key(SDL_SCANCODE_LALT, true, KMOD_LALT);
  Key(SDL_SCANCODE_RETURN, true, KMOD_LALT);
  Drain();
  ASSERT_EQ(g_msgs.size(), 2u);
  EXPECT_EQ(g_msgs[0].message, WM_SYSKEYDOWN);
  EXPECT_EQ(g_msgs[0].wParam, static_cast<WPARAM>(VK_MENU));
  EXPECT_EQ(g_msgs[1].message, WM_SYSKEYDOWN);
  EXPECT_EQ(g_msgs[1].wParam, 0x0Du);
  EXPECT_EQ((g_msgs[1].lParam >> 16) & 0xFF, 0x1C);  // the Enter scan code
}

TEST_F(SdlBackend, LettersAndShiftSides) {
  Key(SDL_SCANCODE_A, true);
  Key(SDL_SCANCODE_RSHIFT, true);
  Key(SDL_SCANCODE_RIGHT, true);
  Drain();
  ASSERT_EQ(g_msgs.size(), 3u);
  EXPECT_EQ(g_msgs[0].wParam, static_cast<WPARAM>('A'));
  // The right Shift key comes as the plain VK_SHIFT, as Windows sends it.
  EXPECT_EQ(g_msgs[1].wParam, static_cast<WPARAM>(VK_SHIFT));
  EXPECT_EQ(g_msgs[2].wParam, static_cast<WPARAM>(VK_RIGHT));
  // Bit 24 tells the arrow key from the keypad key that shares its scan code.
  EXPECT_TRUE(g_msgs[2].lParam & (1 << 24));  // extended key
}

TEST_F(SdlBackend, DoubleClickGivesDownUpDblclkUp) {
  Button(true, 1);
  Button(false, 1);
  Button(true, 2);
  Button(false, 2);
  Drain();
  ASSERT_EQ(g_msgs.size(), 4u);
  EXPECT_EQ(g_msgs[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(g_msgs[1].message, WM_LBUTTONUP);
  EXPECT_EQ(g_msgs[2].message, WM_LBUTTONDBLCLK);
  EXPECT_EQ(g_msgs[3].message, WM_LBUTTONUP);
  // x is in the low word and y in the high one: 30 x 65536 + 20.
  EXPECT_EQ(g_msgs[2].lParam, MAKELPARAM(20, 30));
}

TEST_F(SdlBackend, ShiftJisTitleRoundTrips) {
  const char* title = "\x83\x51\x81\x5B\x83\x80\x20\x95\x5C";  // ゲーム 表 (0x5C trail byte)
  SetWindowTextA(w, title);
  std::string back;
  // SDL keeps titles in UTF-8, so the text is converted back to compare. The trail byte 0x5C
  // equals a backslash and must not be taken for one.
  ASSERT_TRUE(Utf8ToSjis(SDL_GetWindowTitle(sw), &back));
  EXPECT_EQ(back, title);
  char buf[32];
  GetWindowTextA(w, buf, sizeof buf);
  EXPECT_STREQ(buf, title);
}

TEST_F(SdlBackend, ProgramMovesReachTheSdlWindow) {
  // 406 x 325 is the outer size with the frame, while SDL's size is the client area, so the SDL
  // window is compared with GetClientRect.
  MoveWindow(w, 40, 50, 406, 325, 1);
  RECT c;
  GetClientRect(w, &c);
  int cw, ch;
  SDL_GetWindowSize(sw, &cw, &ch);
  EXPECT_EQ(cw, c.right);
  EXPECT_EQ(ch, c.bottom);
  Drain();  // SDL's echo of our own move changes nothing
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 50);
}

// SDL follows the close request of its last window with a quit request of
// its own; both come from one click on the close box, which asks once.
TEST_F(SdlBackend, CloseBoxOfTheLastWindowAsksOnce) {
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.windowID = SDL_GetWindowID(sw);
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&close);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  Drain();
  // Two SDL events, one message.
  ASSERT_EQ(g_msgs.size(), 1u);
  EXPECT_EQ(g_msgs[0].message, WM_SYSCOMMAND);
  EXPECT_EQ(g_msgs[0].wParam & 0xFFF0, SC_CLOSE);
  // A quit request alone (the session ends) asks the window too, also when
  // it has neither the keyboard nor the mouse.
  g_msgs.clear();
  SDL_PushEvent(&quit);
  Drain();
  EXPECT_EQ(g_msgs.size(), 1u);
}

// The SDL backend makes no window whose client area passes kClientSideMax:
// such a window could not be presented.
TEST_F(SdlBackend, ClientAreaIsBounded) {
  RECT at{0, 0, kClientSideMax, 16};
  // Grows the client area to the outer size. The left and top edges may turn negative, so the
  // sizes are taken as differences.
  AdjustWindowRect(&at, WS_CAPTION, 0);
  HWND made = CreateWindowExA(0, "SDLTEST", "t", WS_CAPTION, 0, 0, at.right - at.left, at.bottom - at.top, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  int cw = 0, ch = 0;
  SDL_GetWindowSize(SdlWindowOf(made), &cw, &ch);
  EXPECT_EQ(cw, kClientSideMax);
  DestroyWindow(made);
  // One pixel wider makes the client area kClientSideMax + 1, and creation returns null.
  EXPECT_EQ(CreateWindowExA(0, "SDLTEST", "t", WS_CAPTION, 0, 0, at.right - at.left + 1, at.bottom - at.top, nullptr,
                            nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(CreateWindowExA(0, "SDLTEST", "t", WS_CAPTION, 0, 0, 16384, 16384, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

}  // namespace
