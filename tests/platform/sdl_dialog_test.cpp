// The view of menus and dialogs under SDL's off-screen driver: a window with
// a menu bar and a dialog over its picture is painted once, and the frame the
// view drew is read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/backend.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/presenter.h"
#include "platform/sdl/sdl_link.h"
#include "platform/sdl/sdl_ui.h"
#include "platform/window.h"
#include "tests/platform/offscreen_sdl.h"

namespace {

INT_PTR QuietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? 1 : 0; }

struct TFrame {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  // How many pixels of the rectangle are not black, and how many are dark
  // (text and frames on the light dialog face).
  void Count(int x0, int y0, int x1, int y1, int* lit, int* dark) const {
    *lit = *dark = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        uint32_t p = At(x, y);
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (p != 0) ++*lit;
        if (p != 0 && r + g + b < 300) ++*dark;
      }
    }
  }
};

class SdlDialogView : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UseOffscreenSdl()) GTEST_SKIP() << "no off-screen video driver";
    MenuRegisterTemplate("VIEW_TEST_MENU", [] {
      HMENU bar = CreateMenu();
      HMENU file = CreatePopupMenu();
      AppendMenuA(file, MF_STRING, 100, "\x83\x5A\x81\x5B\x83\x75(&S)\tF2");  // "セーブ(&S)"
      AppendMenuA(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "\x83\x74\x83\x40\x83\x43\x83\x8B(&F)");
      AppendMenuA(bar, MF_STRING, 101, "Auto(F6)");
      return bar;
    });
    WNDCLASSA c;
    c.lpfnWndProc = &DefWindowProcA;
    c.lpszClassName = "VIEWTEST";
    c.lpszMenuName = "VIEW_TEST_MENU";
    RegisterClassA(&c);
    w = CreateWindowExA(0, "VIEWTEST", "view", WS_CAPTION, 10, 10, 646, 505, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(WindowHasMenuBar(w));
    ShowWindow(w, SW_SHOW);
    TDialogTemplate t;
    t.name = "VIEW_TEST";
    t.caption = "\x90\xdd\x92\xe8";  // "設定"
    t.x = 20;
    t.y = 20;
    t.cx = 160;
    t.cy = 80;
    t.items = {
        {TDialogItemKind::Text, 1000, "\x83\x65\x83\x4c\x83\x58\x83\x67 text", 8, 8, 140, 10},
        {TDialogItemKind::TrackBar, 1001, "", 8, 24, 140, 15},
        {TDialogItemKind::DefPushButton, IDOK, "OK", 100, 60, 50, 14},
    };
    DialogRegisterTemplate(t);
  }
  void TearDown() override {
    HeadlessResetWindows();
    PlatformSelectBackend(TBackend::Headless);
  }
  TFrame Paint() {
    TFrame f;
    SdlUiSetCapture(w, true);
    for (int i = 0; i < 2; ++i) {  // ImGui settles its windows in the first frame
      TPresentDc* dc = PresenterBeginPaint(w);
      EXPECT_NE(dc, nullptr);
      if (!dc) return f;
      PresenterFillRect(dc, 0, 0, 9999, 9999, 0);
      PresenterEndPaint(dc);
    }
    EXPECT_TRUE(SdlUiReadFrame(w, &f.pixels, &f.width, &f.height));
    return f;
  }
  HWND w = nullptr;
};

TEST_F(SdlDialogView, TheMenuBarAndADialogAreDrawnOverThePicture) {
  HWND d = CreateDialogParamA(nullptr, "VIEW_TEST", w, &QuietProc, 0);
  ASSERT_NE(d, nullptr);
  ShowWindow(d, SW_SHOW);
  TFrame f = Paint();
  ASSERT_GT(f.width, 0);
  const int top = SdlClientTop(w);
  ASSERT_GT(top, 0);
  int lit, dark;
  // The bar: its face fills the strip and its captions are written on it.
  f.Count(0, 0, f.width, top, &lit, &dark);
  EXPECT_GT(lit, f.width * top * 9 / 10);
  EXPECT_GT(dark, 20);
  // The dialog: its caption and face over the black picture, text on it.
  RECT r;
  GetWindowRect(d, &r);
  POINT o{0, 0};
  ClientToScreen(w, &o);
  const int x0 = r.left - o.x, y0 = r.top - o.y + top, x1 = r.right - o.x, y1 = r.bottom - o.y + top;
  ASSERT_GT(x1 - x0, 100);
  f.Count(x0 + 2, y0 + 2, x1 - 2, y1 - 2, &lit, &dark);
  EXPECT_GT(lit, (x1 - x0 - 4) * (y1 - y0 - 4) * 9 / 10);
  EXPECT_GT(dark, 50);
  // The OK button holds its caption.
  RECT b;
  GetWindowRect(GetDlgItem(d, IDOK), &b);
  f.Count(b.left - o.x + 4, b.top - o.y + top + 3, b.right - o.x - 4, b.bottom - o.y + top - 3, &lit, &dark);
  EXPECT_GT(dark, 5);
  // Away from the dialog the picture stays as it was painted.
  f.Count(f.width - 40, f.height - 40, f.width, f.height, &lit, &dark);
  EXPECT_EQ(lit, 0);
  // Once the dialog is gone, so is its face.
  DestroyWindow(d);
  TFrame g = Paint();
  g.Count(x0 + 2, y0 + 2, x1 - 2, y1 - 2, &lit, &dark);
  EXPECT_EQ(lit, 0);
}

}  // namespace
