// The clipboard through SDL under the off-screen video driver: the desktop
// holds UTF-8, scripts see CP932, and the text read is cut between
// characters. Texts here are Shift-JIS (this program's literals are); what
// the desktop holds is written as u8 literals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/clipboard.h"
#include "platform/backend.h"
#include "platform/sdl/sdl_link.h"

namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class SdlClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    PlatformSelectBackend(TBackend::Sdl);
    if (!SdlEnsureVideo()) {
      PlatformSelectBackend(TBackend::Headless);
      GTEST_SKIP() << "no off-screen video driver";
    }
  }
  void TearDown() override { PlatformSelectBackend(TBackend::Headless); }
};

TEST_F(SdlClipboard, JapaneseRoundTripsThroughTheDesktopsUtf8) {
  ASSERT_EQ(ClipboardSetText("日本語の文章、ｶﾅ①"), 0);
  char* desktop = SDL_GetClipboardText();
  ASSERT_NE(desktop, nullptr);
  const std::string expected = U8(u8"日本語の文章、ｶﾅ①");
  EXPECT_EQ(std::string(desktop), expected);
  SDL_free(desktop);

  // (Kept out of the assertion: its text would be a literal of CP932.)
  const std::string from_desktop = U8(u8"デスクトップから😀");
  ASSERT_EQ(SDL_SetClipboardText(from_desktop.c_str()), 0);
  char text[64];
  EXPECT_EQ(ClipboardGetText(text, 63), 17);
  EXPECT_STREQ(text, "デスクトップから?");
  // Cut between characters: nine bytes hold four characters and no half.
  EXPECT_EQ(ClipboardGetText(text, 9), 8);
  EXPECT_STREQ(text, "デスクト");
}

}  // namespace
