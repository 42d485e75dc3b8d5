// Each configuration dialog drawn once in a game window under SDL's
// off-screen driver: its face covers its rectangle and its captions, bars and
// boxes put dark pixels on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/user_settings.h"
#include "platform/backend.h"
#include "platform/dialog.h"
#include "platform/presenter.h"
#include "platform/sdl/sdl_link.h"
#include "platform/sdl/sdl_ui.h"
#include "platform/window.h"
#include "tests/platform/offscreen_sdl.h"
#include "resources/resources.h"
#include "shell/config_dialogs.h"

namespace {

// A shared fixture: SetUp makes one 800 by 600 parent window, the test opens each dialog over it,
// and Paint reads the parent's frame back and judges only the pixels inside the dialog's
// rectangle.
class SdlConfigDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UseOffscreenSdl()) GTEST_SKIP() << "no off-screen video driver";
    RegisterResources();
    WNDCLASSA c{};
    c.lpfnWndProc = &DefWindowProcA;
    c.lpszClassName = "CONFIGVIEWTEST";
    RegisterClassA(&c);
    w_ = CreateWindowExA(0, "CONFIGVIEWTEST", "config", WS_CAPTION, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w_, nullptr);
    ShowWindow(w_, SW_SHOW);
    SetFontFamiliesForTest({{"IPAGothic", SHIFTJIS_CHARSET, FIXED_PITCH, false}});
  }
  // googletest runs this after a skipped SetUp too, so it doesn't rely on w_ having been created.
  void TearDown() override {
    SetFontFamiliesForTest({});
    HeadlessResetWindows();
    PlatformSelectBackend(TBackend::Headless);
  }
  // Paints the window (twice: ImGui settles its windows in the first frame)
  // and counts the light and dark pixels inside the dialog's rectangle.
  void Paint(HWND d, int* face, int* dark, int* area) {
    SdlUiSetCapture(w_, true);
    for (int i = 0; i < 2; ++i) {
      TPresentDc* dc = PresenterBeginPaint(w_);
      ASSERT_NE(dc, nullptr);
      // The backdrop is filled with 0, so a nonzero pixel inside the rectangle was drawn by the
      // view over it.
      PresenterFillRect(dc, 0, 0, 9999, 9999, 0);
      PresenterEndPaint(dc);
    }
    std::vector<uint32_t> px;
    int fw = 0, fh = 0;
    ASSERT_TRUE(SdlUiReadFrame(w_, &px, &fw, &fh));
    RECT r;
    GetWindowRect(d, &r);
    POINT o{0, 0};
    ClientToScreen(w_, &o);
    const int top = SdlClientTop(w_);
    // Screen coordinates become frame coordinates, cut to the frame and drawn in by 2 pixels to
    // leave out the border. A dialog from 20 to 320 across the client area is counted from 22 up
    // to, not including, 318. One wholly outside gives an area of 0 and the loops don't run.
    const int x0 = std::max(0, static_cast<int>(r.left - o.x) + 2), x1 = std::min(fw, static_cast<int>(r.right - o.x) - 2);
    const int y0 = std::max(0, static_cast<int>(r.top - o.y) + top + 2),
              y1 = std::min(fh, static_cast<int>(r.bottom - o.y) + top - 2);
    *face = *dark = 0;
    *area = std::max(0, x1 - x0) * std::max(0, y1 - y0);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = px[static_cast<size_t>(y) * static_cast<size_t>(fw) + static_cast<size_t>(x)];
        const int sum = static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
        if (p != 0) ++*face;
        // Dark means the three channels add up to under 300 of 765: 0x404040 (192) counts as face
        // and dark, 0xC0C0C0 (576) as face only, and 0 as neither.
        if (p != 0 && sum < 300) ++*dark;
      }
    }
  }
  HWND w_ = nullptr;
};

TEST_F(SdlConfigDialogs, EachDialogDraws) {
  const struct {
    const char* name;
    DLGPROC proc;
  } kDialogs[] = {
      {"CONFIG_ALL", &ConfigAllProc},      {"SPEEDCONFIG", &SpeedConfigProc}, {"VOLUMECONFIG", &VolumeConfigProc},
      {"SELFONT", &SelFontProc},           {"VOICE_SETUP", &VoiceSetupProc},  {"EXTRASETUP", &ExtraSetupProc},
  };
  snprintf(UserSettingsExtra().voiceSetupName[0], kVoiceSetupTextSize, "%s", "Aoi");
  for (const auto& k : kDialogs) {
    HWND d = CreateDialogParamA(nullptr, k.name, w_, k.proc, 0);
    ASSERT_NE(d, nullptr) << k.name;
    ShowWindow(d, SW_SHOW);
    // A failed ASSERT inside Paint returns from Paint alone; the zeros set here then fail the
    // checks below.
    int face = 0, dark = 0, area = 0;
    Paint(d, &face, &dark, &area);
    EXPECT_GT(area, 100 * 60) << k.name;
    // With an area of 60000, more than 54000 pixels must be drawn.
    EXPECT_GT(face, area * 9 / 10) << k.name;
    EXPECT_GT(dark, 200) << k.name;
    // The all-in-one dialog's pages close with it.
    if (std::string(k.name) == "CONFIG_ALL") SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    if (std::string(k.name) == "VOLUMECONFIG" || std::string(k.name) == "SELFONT")
      SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    // Gone before the next dialog opens, so its pixels can't be counted for that one.
    DestroyWindow(d);
  }
  // The settings outlive this test, so the name set above is emptied again.
  UserSettingsExtra().voiceSetupName[0][0] = '\0';
}

}  // namespace
