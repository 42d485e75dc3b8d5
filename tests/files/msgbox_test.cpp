/*
 * Checks the message boxes, their hooks and clipboard use, and the allocation functions that
 * report failure in a box. No display is needed: each box is recorded in HeadlessBoxes, and its
 * answer comes from a queue or a default. The fixture clears the records, counters and clipboard
 * before each test and takes its hooks out afterwards, since this state is shared by the whole
 * process. Paths that end the process run inside EXPECT_EXIT, which watches a child process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/msgbox.h"
#include "platform/exit.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "files/clipboard.h"

namespace {

int g_popup_runs = 0;
int g_dialog_runs = 0;
void CountPopup() { ++g_popup_runs; }
void CountDialog() { ++g_dialog_runs; }

class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessClearBoxes();
    // 0 is no button, so a box without a queued answer is not taken for Retry; the unanswered
    // retry test depends on this. TearDown sets IDRETRY as the default again.
    HeadlessSetDefaultBoxAnswer(0);
    g_popup_runs = g_dialog_runs = 0;
    SetPopupHook(CountPopup);
    SetDialogHook(CountDialog);
    PlatformClipboardSetText("");
  }
  void TearDown() override {
    SetPopupHook(nullptr);
    SetDialogHook(nullptr);
    SetMainWindow(nullptr);
    HeadlessSetDefaultBoxAnswer(IDRETRY);
  }
};

enum TKind { kQuestion, kNotice, kErrorRetry, kError, kWarning };

// Hands the text over as an argument and not as the format, so the percent sign in "text 100%"
// reaches the box unchanged.
int Show(TKind kind, const char* text) {
  switch (kind) {
    case kQuestion: return MsgBoxQuestion("%s", text);
    case kNotice: return MsgBoxNotice("%s", text);
    case kErrorRetry: return MsgBoxErrorRetry("%s", text);
    case kError: return MsgBoxError("%s", text);
    case kWarning: return MsgBoxWarning("%s", text);
  }
  return 0;
}

TEST_F(MsgBoxTest, KindsTopmostClipboardAndHooks) {
  struct {
    TKind kind;
    UINT style;
    bool topmost, clipboard, popup_hook;
    // The answer is the button queued, the result what the call must return: a question turns
    // IDYES into 1 and IDNO into 0, the other kinds return the button itself.
    int answer, result;
  } rows[] = {
      {kQuestion, MB_YESNO | MB_ICONQUESTION, false, false, false, IDYES, 1},
      {kQuestion, MB_YESNO | MB_ICONQUESTION, false, false, false, IDNO, 0},
      {kNotice, MB_OK | MB_TOPMOST, true, false, false, IDOK, IDOK},
      {kErrorRetry, MB_RETRYCANCEL | MB_ICONERROR | MB_TOPMOST, true, true, true, IDRETRY, IDRETRY},
      {kError, MB_OK | MB_ICONERROR | MB_TOPMOST, true, true, true, IDOK, IDOK},
      {kWarning, MB_OK | MB_ICONWARNING | MB_TOPMOST, true, true, false, IDOK, IDOK},
  };
  for (const auto& r : rows) {
    // Called again by hand because all rows share one test; without it the second row would find
    // two boxes and old hook counts.
    SetUp();
    HeadlessQueueBoxAnswers({r.answer});
    EXPECT_EQ(Show(r.kind, "text 100%"), r.result);
    ASSERT_EQ(HeadlessBoxes().size(), 1u);
    const THeadlessBox& box = HeadlessBoxes()[0];
    EXPECT_EQ(box.text, "text 100%");
    EXPECT_EQ(box.style, r.style);
    EXPECT_EQ(box.topmost, r.topmost);
    EXPECT_EQ(PlatformClipboardGetText() == "text 100%", r.clipboard) << r.kind;
    EXPECT_EQ(box.clipboard, r.clipboard) << r.kind;
    // One hook runs per box, not both: the popup hook for the two error kinds, the dialog hook for
    // the rest.
    EXPECT_EQ(g_popup_runs, r.popup_hook ? 1 : 0) << r.kind;
    EXPECT_EQ(g_dialog_runs, r.popup_hook ? 0 : 1) << r.kind;
  }
}

TEST_F(MsgBoxTest, OwnerAndCaptionComeFromTheMainWindow) {
  MsgBoxNotice("before the window");
  EXPECT_FALSE(HeadlessBoxes()[0].owned);
  EXPECT_EQ(HeadlessBoxes()[0].caption, "");
  WNDCLASSA cls;
  cls.lpfnWndProc = &DefWindowProcA;
  cls.lpszClassName = "MSGBOX_TEST";
  RegisterClassA(&cls);
  HWND w = CreateWindowExA(0, "MSGBOX_TEST", "ゲーム", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  SetMainWindow(w);
  MsgBoxNotice("after");
  EXPECT_TRUE(HeadlessBoxes()[1].owned);
  EXPECT_EQ(HeadlessBoxes()[1].caption, "ゲーム");
  // Every kind brings the main window to the front before it shows.
  HWND other = CreateWindowExA(0, "MSGBOX_TEST", "other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  for (TKind kind : {kQuestion, kNotice, kErrorRetry, kError, kWarning}) {
    // Puts another window in front each round; otherwise the main window would still be there from
    // the round before and the check would prove nothing.
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);
    // The retry box needs a real Retry here, since the fixture's default acts as Cancel and would
    // end the process.
    HeadlessQueueBoxAnswers({kind == kErrorRetry ? IDRETRY : kind == kQuestion ? IDNO : IDOK});
    Show(kind, "front");
    EXPECT_EQ(GetForegroundWindow(), w) << kind;
  }
  DestroyWindow(other);
  DestroyWindow(w);
}

TEST_F(MsgBoxTest, LongTextIsCutAtACharacterBoundary) {
  std::string ascii(2000, 'a');
  MsgBoxError("%s", ascii.c_str());
  EXPECT_EQ(HeadlessBoxes()[0].text, std::string(1023, 'a'));
  // 1,022 ASCII bytes and then two-byte characters: byte 1,023 would be a
  // lead byte without its trail.
  std::string mixed(1022, 'a');
  for (int i = 0; i < 10; ++i) mixed += "あ";
  MsgBoxError("%s", mixed.c_str());
  EXPECT_EQ(HeadlessBoxes()[1].text, std::string(1022, 'a'));
}

TEST_F(MsgBoxTest, ErrorTextGoesBehindADirectClipboardText) {
  // Text set this way makes the next box append its own text once; the warning after it replaces
  // the whole clipboard.
  ClipboardSetText("script text ");
  MsgBoxError("%s", "error");
  EXPECT_EQ(PlatformClipboardGetText(), "script text error");
  MsgBoxWarning("%s", "warning");
  EXPECT_EQ(PlatformClipboardGetText(), "warning");  // the flag was cleared
}

TEST_F(MsgBoxTest, UnansweredRetryBoxActsAsCancel) {
  // No display and no scripted answer: the run must end, not loop on Retry.
  EXPECT_EXIT(MsgBoxErrorRetry("%s", "fatal"), ::testing::ExitedWithCode(255), "");
}

// The exit hooks leave their trace on stderr, because a counter changed in the child process would
// not be seen by the test.
void ExitHookA() { fputs("[hook A]", stderr); }
void ExitHookB() { fputs("[hook B]", stderr); }
void ErrorExit() { fputs("[error exit]", stderr); }

TEST_F(MsgBoxTest, CancelRunsErrorExitHookOnceThenExitHooksInReverse) {
  // The hooks are added inside the child, so none stay behind in the test process. The anchored
  // pattern allows each tag once, in this order, and no other output.
  EXPECT_EXIT(
      {
        AddExitHook(ExitHookA);
        AddExitHook(ExitHookB);
        SetErrorExitHook(ErrorExit);
        HeadlessQueueBoxAnswers({IDCANCEL});
        MsgBoxErrorRetry("%s", "fatal");
      },
      ::testing::ExitedWithCode(255), "^\\[error exit\\]\\[hook B\\]\\[hook A\\]$");
}

TEST(MemAlloc, ZeroBytesGiveAUsableBlock) {
  char* p = static_cast<char*>(MemAlloc(0));
  ASSERT_NE(p, nullptr);
  // Even a block of 0 bytes has room for 32; after growing to 100, index 131 is the last byte of
  // that same margin (100 + 32 - 1).
  for (int i = 0; i < 32; ++i) p[i] = 1;
  p = static_cast<char*>(MemRealloc(p, 100));
  ASSERT_NE(p, nullptr);
  p[131] = 2;
  free(p);
}

// A size that would wrap around with the margin (a negative count passed on)
// is out of memory: the box, null, and the old block left as it was.
TEST(MemAlloc, SizesThatWrapAreRefused) {
  // There is no fixture here, so boxes from earlier tests must go first or the indexes below would
  // be off.
  HeadlessClearBoxes();
  EXPECT_EQ(MemAlloc(SIZE_MAX), nullptr);
  // With a margin of 32 this size would wrap to 12 and yield a tiny block that looks like a
  // success.
  EXPECT_EQ(MemAlloc(static_cast<size_t>(-20)), nullptr);
  char* p = static_cast<char*>(MemAlloc(8));
  ASSERT_NE(p, nullptr);
  memcpy(p, "intact", 7);
  // The result is not assigned to p: on refusal the old block still belongs to the caller, who has
  // to free it.
  EXPECT_EQ(MemRealloc(p, SIZE_MAX - 5), nullptr);
  EXPECT_STREQ(p, "intact");
  free(p);
  // One box for each refused call; the successful MemAlloc(8) in between shows none.
  ASSERT_EQ(HeadlessBoxes().size(), 3u);
  const char* kText = "メモリ容量が不足しています。処理を中断します。";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(HeadlessBoxes()[i].text, kText);
    // Unlike the box of MsgBoxError, this one is not topmost.
    EXPECT_EQ(HeadlessBoxes()[i].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_FALSE(HeadlessBoxes()[i].owned);
  }
  EXPECT_EQ(HeadlessBoxes()[0].caption, "malloc");
  EXPECT_EQ(HeadlessBoxes()[2].caption, "realloc");
}

TEST(Processor, FactsAreSane) {
  // The count depends on the machine, so only its lower bound is checked.
  EXPECT_GE(GetProcessorCount(), 1);
  EXPECT_EQ(HasMmx(), 1);
}

}  // namespace
