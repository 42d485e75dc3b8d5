// The about and support boxes: their texts from the game's keys (and the
// statistics), the support text's line-break mark, the development options
// the about box edits, and the link that opens only web and mail addresses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "files/env.h"
#include "files/registry.h"
#include "graphics/image.h"
#include "graphics/page.h"
#include "graphics/sprite.h"
#include "platform/codec.h"
#include "platform/shell_open.h"
#include "platform/dialog.h"
#include "platform/settings.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "shell/about_dialogs.h"
#include "tools/lib/game_folder.h"
#include "vm/thread.h"

namespace {

// These tests are compiled as UTF-8; the engine's texts are Shift-JIS.
std::string S(const char* utf8) {
  // A failed conversion is reported with EXPECT, not ASSERT, because ASSERT returns without a
  // value and this function returns a string. The caller then goes on with whatever out holds.
  std::string out;
  EXPECT_TRUE(Utf8ToSjis(utf8, &out));
  return out;
}

// Each test gets its own settings store under dir_/config and starts with empty lists of dialogs
// and opened links. The process id in the folder name keeps test processes that run at the same
// time apart. Tests in one process share the name, so TearDown has to remove the folder.
class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("ovrani_about_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    SettingsSetRoot((dir_ / "config").string());
    RegisterResources();
    HeadlessClearDialogs();
    HeadlessClearShellOpens();
  }
  void TearDown() override {
    HeadlessClearDialogs();
    HeadlessClearShellOpens();
    FreeEnvEntries();
    ResetEnvForTest();
    std::filesystem::remove_all(dir_);
  }
  // A failed ASSERT here leaves only this helper. The calling test records the failure but runs on
  // with its remaining checks.
  void Keys(const std::string& sjis_lines) { ASSERT_TRUE(LoadGameKeys(dir_.string(), sjis_lines)); }
  // The actions must be queued before the box opens, because DialogBoxParamA returns only after
  // the dialog has ended. Its result is what the dialog procedure ended with: 1 (IDOK) or 2
  // (IDCANCEL) in these tests.
  INT_PTR Run(const char* name, DLGPROC proc, const std::vector<TDialogUserAction>& actions) {
    HeadlessQueueDialogActions(actions);
    return DialogBoxParamA(nullptr, name, nullptr, proc, 0);
  }
  static std::string Text(HWND d, int id) {
    char text[2048] = "";
    GetDlgItemTextA(d, id, text, sizeof text);
    return text;
  }
  std::filesystem::path dir_;
};

TEST_F(AboutTest, TheAboutTextComesFromTheGamesKeysOrTheEngine) {
  Keys("");
  EXPECT_EQ(AboutText(false),
            S("\nＯＶＲＡＮＩ　スクリプトエンジン\nBuild Sat Jul 23 18:40:25 2016\n\nCopyright (C) OVRANI Script Engine"));
  Keys(S("APPNAME 夏の庭\nVERSION 1.02\nCOPYRIGHT (C) 2026 Garden\n"));
  EXPECT_EQ(AboutText(false), S("\n夏の庭\n1.02\n\n(C) 2026 Garden"));
  // The statistics do not depend on the keys.
  const std::string stats = AboutText(true);
  char expected[512];
  // The expected text is built from the live counters, so it holds whatever earlier tests left
  // loaded. PAGE leaves out the pages held by the image cache, and the shift by 20 turns the cache
  // budget from bytes into whole megabytes: 67108864 gives 64.
  snprintf(expected, sizeof expected, "\n%s\nBuild Sat Jul 23 18:40:25 2016\nCopyright (C) OVRANI Script Engine\n"
           "SPR(%d) PAGE(%d) EXTPAGE(%d) CACHE(%dM/%d%%)\nThread(%d)",
           S("ＯＶＲＡＮＩ　スクリプトエンジン").c_str(), SpriteCount(), PageCount() - ImgCacheCount(),
           SpriteTargetCount(), static_cast<int>(ImgCacheBudget() >> 20), ImgCacheHitRate(), GetThreadCount());
  EXPECT_EQ(stats, expected);
}

TEST_F(AboutTest, SupportMarksBreakLines) {
  EXPECT_EQ(SupportText(S("一つ▼二つ▼三つ").c_str()), S("一つ\n二つ\n三つ"));
  EXPECT_EQ(SupportText(""), "");
  Keys(S("SUPPORTSTR 電話▼メール\nSUPPORTURL https://example.org/help\n"));
  // Both texts are copied while the box is open, since its controls no longer exist once Run
  // returns.
  std::string shown, link;
  EXPECT_EQ(Run("USERSUPPORT", &SupportDialogProc,
                {DialogUserCall([&](HWND d) { shown = Text(d, 1060), link = Text(d, 1012); }, "USERSUPPORT"),
                 DialogUserClick(1012, "USERSUPPORT"), DialogUserClick(IDOK, "USERSUPPORT")}),
            1);
  EXPECT_EQ(shown, S("電話\nメール"));
  EXPECT_EQ(link, "https://example.org/help");
  // The headless platform records the address instead of starting a browser. One entry shows that
  // the click on 1012 opened the link once and that OK opened nothing further.
  EXPECT_EQ(HeadlessShellOpens(), (std::vector<std::string>{"https://example.org/help"}));
  // The right button cancels.
  EXPECT_EQ(Run("USERSUPPORT", &SupportDialogProc, {DialogUserRightClick(0, "USERSUPPORT")}), 2);
}

TEST_F(AboutTest, OnlyWebAndMailLinksOpen) {
  // The scheme decides, without regard to case, so HTTPS passes. A bare path or program name has
  // no accepted scheme and is refused like file: and javascript:.
  const struct {
    const char* url;
    bool opens;
  } kCases[] = {{"http://a.example", true},  {"HTTPS://a.example/x", true}, {"mailto:help@a.example", true},
                {"file:///bin/sh", false},   {"/usr/bin/xterm", false},     {"javascript:alert(1)", false},
                {"game.exe", false}};
  for (const auto& c : kCases) EXPECT_EQ(LinkMayOpen(c.url), c.opens) << c.url;
  // The same rule must hold through the dialog: the click on the link arrives, but the address
  // from the key is refused and nothing is recorded.
  Keys("URL file:///etc/passwd\n");
  Run("ABOUTDIALOG", &AboutDialogProc, {DialogUserClick(1012, "ABOUTDIALOG"), DialogUserClick(IDCANCEL, "ABOUTDIALOG")});
  EXPECT_TRUE(HeadlessShellOpens().empty());
  // With no URL there is no link and nothing to open.
  Keys("");
  // The start value differs from the expected empty text, so the check also fails if the callback
  // never ran.
  std::string link = "?";
  Run("ABOUTDIALOG", &AboutDialogProc,
      {DialogUserCall([&](HWND d) { link = Text(d, 1012); }, "ABOUTDIALOG"), DialogUserClick(1012, "ABOUTDIALOG"),
       DialogUserClick(IDCANCEL, "ABOUTDIALOG")});
  EXPECT_EQ(link, "");
  EXPECT_TRUE(HeadlessShellOpens().empty());
}

TEST_F(AboutTest, TheReleaseBoxClearsTheOptionsAndTheDevelopmentBoxEditsThem) {
  Keys("");
  // All five options start at 1, so the sum of 0 after OK in the release box means that each was
  // cleared.
  SetReprotNoVoice(1);
  SetReprotNoPic(1);
  SetAutoOpenErrorLine(1);
  SetLogNoVoice(1);
  SetLogNoPic(1);
  EXPECT_EQ(Run("ABOUTDIALOG", &AboutDialogProc, {DialogUserClick(IDOK, "ABOUTDIALOG")}), 1);
  EXPECT_EQ(GetReprotNoVoice() + GetReprotNoPic() + GetAutoOpenErrorLine() + GetLogNoVoice() + GetLogNoPic(), 0);

  // This starts as true so that only a callback that saw the cleared option can make it false. The
  // release box above set the voice option to 0, and the development box must show that.
  bool voice_box_checked = true;
  EXPECT_EQ(Run("ABOUTDIALOG_DEBUG", &AboutDialogProc,
                {DialogUserCall([&](HWND d) { voice_box_checked = IsDlgButtonChecked(d, 1004) == BST_CHECKED; },
                                "ABOUTDIALOG_DEBUG"),
                 DialogUserCheck(1004, true, "ABOUTDIALOG_DEBUG"), DialogUserCheck(1014, true, "ABOUTDIALOG_DEBUG"),
                 DialogUserText(1011, "@flag_a #flag_b", "ABOUTDIALOG_DEBUG"),
                 DialogUserText(1010, "editor %fn% +%line%", "ABOUTDIALOG_DEBUG"),
                 DialogUserClick(IDOK, "ABOUTDIALOG_DEBUG")}),
            1);
  // Box 1004 stands for the repeat option without voice and 1014 for the log option without
  // pictures. The picture option was not touched and stays 0.
  EXPECT_FALSE(voice_box_checked);
  EXPECT_EQ(GetReprotNoVoice(), 1);
  EXPECT_EQ(GetLogNoPic(), 1);
  EXPECT_EQ(GetReprotNoPic(), 0);
  EXPECT_STREQ(GetRegWatchList(), "@flag_a #flag_b");
  EXPECT_STREQ(GetRegEditor(), "editor %fn% +%line%");
  char stored[260];
  // The values are read again from the settings store, as the getters alone would not show that OK
  // wrote them. The empty default makes a missing value fail the comparison.
  ProgramRegReadString("WatchList", "", stored, sizeof stored);
  EXPECT_STREQ(stored, "@flag_a #flag_b");
  ProgramRegReadString("Editor", "", stored, sizeof stored);
  EXPECT_STREQ(stored, "editor %fn% +%line%");
  // Cancel keeps everything.
  EXPECT_EQ(Run("ABOUTDIALOG_DEBUG", &AboutDialogProc,
                {DialogUserCheck(1004, false, "ABOUTDIALOG_DEBUG"), DialogUserClick(IDCANCEL, "ABOUTDIALOG_DEBUG")}),
            2);
  EXPECT_EQ(GetReprotNoVoice(), 1);
}

}  // namespace
