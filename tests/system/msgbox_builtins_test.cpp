// The script message boxes and the input dialog through the headless
// backend: the argument text, each box's style, owner and caption, the
// answers in development and release mode, the error family's log, and the
// input dialog's prompt, default text and its refusal to end but by OK.
// Texts here are Shift-JIS (this program's literals are).
#include <cstring>
#include <string>
#include <vector>

#include "files/save_folder.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "system/msgbox_builtins.h"
#include "system/system_hooks.h"
#include "tests/system/system_fixture.h"
#include "vm/dispatch.h"
#include "vm/run_control.h"
#include "vm/value.h"

namespace {

class MsgBoxBuiltinTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    LoadKeys("TITLEBAR 題名\n");
    WNDCLASSA cls;
    cls.lpfnWndProc = &DefWindowProcA;
    cls.lpszClassName = "MSGBOXTEST";
    RegisterClassA(&cls);
    main_ = CreateWindowExA(0, "MSGBOXTEST", "窓の題", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                            nullptr, nullptr);
    SetMainWindow(main_);
    RegisterDialogTemplates();
  }
  void TearDown() override {
    g_system_hooks = TSystemHooks{};
    SetMainWindow(nullptr);
    HeadlessResetWindows();
    SystemTest::TearDown();
  }
  // FormatArgs of the arguments, through a built-in row made for it.
  std::string Format(const std::vector<TSysArg>& args) {
    static std::string last;
    AddExtraBuiltin(TBuiltinDef{"format_args_probe", 0x0F0F0F0F, TBuiltinKind::Int, [](TArgs& a) {
                                  last = FormatArgs(a);
                                  return 0;
                                }});
    Call("format_args_probe", args);
    ClearExtraBuiltins();
    return last;
  }
  std::string Log() { return ReadWholeFile(SaveFolderOsPath("debugout.log")); }
  HWND main_ = nullptr;
};

TEST_F(MsgBoxBuiltinTest, ArgumentsAreFormattedByTypeEachWithABlank) {
  EXPECT_EQ(Format({I(5), F(1.5f), S("x")}), "5 1.500000 x ");
  EXPECT_EQ(Format({I(-2147483647 - 1), F(-0.25f), S("")}), "-2147483648 -0.250000  ");
  EXPECT_EQ(Format({Arr(3), Arr(4), Arr(5)}), "[INT_ARRAY] [FIXED_ARRAY] [STRING_ARRAY] ");
  EXPECT_EQ(Format({}), "");
  // The largest float has 39 digits before the point.
  EXPECT_EQ(Format({F(3.4028234663852886e38f)}), "340282346638528859811704183484516925440.000000 ");
  // Cut at 2,047 bytes, never in the middle of a character.
  std::string two;
  for (int k = 0; k < 1100; ++k) two += "あ";
  const std::string cut = Format({S("a"), S(two)});
  EXPECT_EQ(cut.size(), 2046u);
  EXPECT_EQ(cut, "a " + two.substr(0, 2044));
  EXPECT_EQ(Format({S(std::string(3000, 'z'))}), std::string(2047, 'z'));
}

TEST_F(MsgBoxBuiltinTest, EachBoxHasItsStyleAndAnswers) {
  struct TBoxCase {
    const char* name;
    UINT style;
    int answer;
    int result;
  };
  const std::vector<TBoxCase> cases = {
      {"msgbox_ok", MB_OK, IDOK, 0},
      {"msgbox_okcancel", MB_OKCANCEL, IDOK, 1},
      {"msgbox_okcancel", MB_OKCANCEL, IDCANCEL, 0},
      {"msgbox_retrycancel", MB_RETRYCANCEL, IDRETRY, 1},
      {"msgbox_retrycancel", MB_RETRYCANCEL, IDCANCEL, 0},
      {"msgbox_yesno", MB_YESNO, IDYES, 1},
      {"msgbox_yesno", MB_YESNO, IDNO, 0},
      {"msgbox_question_ok", MB_ICONQUESTION | MB_OK, IDOK, 0},
      {"msgbox_question_okcancel", MB_ICONQUESTION | MB_OKCANCEL, IDOK, 1},
      {"msgbox_question_yesno", MB_ICONQUESTION | MB_YESNO, IDYES, 1},
      {"msgbox_question_retrycancel", MB_ICONQUESTION | MB_RETRYCANCEL, IDRETRY, 1},
      {"msgbox_question_retrycancel.2", MB_ICONQUESTION | MB_RETRYCANCEL, IDRETRY, 1},
      {"msgbox_question_retrycancel.2", MB_ICONQUESTION | MB_RETRYCANCEL, IDCANCEL, 0},
      {"msgbox_warning_ok", MB_ICONWARNING | MB_OK, IDOK, 0},
      {"msgbox_warning_okcancel", MB_ICONWARNING | MB_OKCANCEL, IDOK, 1},
      {"msgbox_warning_yesno", MB_ICONWARNING | MB_YESNO, IDNO, 0},
      {"msgbox_error_ok", MB_ICONERROR | MB_OK, IDOK, 0},
      {"msgbox_error_okcancel", MB_ICONERROR | MB_OKCANCEL, IDOK, 1},
      {"msgbox_error_retrycancel", MB_ICONERROR | MB_RETRYCANCEL, IDRETRY, 1},
      {"msgbox_error_yesno", MB_ICONERROR | MB_YESNO, IDNO, 0},
      // A box that cannot be shown answers 0: it confirms nothing.
      {"msgbox_yesno", MB_YESNO, 0, 0},
  };
  for (const TBoxCase& c : cases) {
    HeadlessClearBoxes();
    HeadlessQueueBoxAnswers({c.answer});
    SetSkipMode(4);
    EXPECT_EQ(Int(c.name, {S("本文"), I(3)}), c.result) << c.name << " " << c.answer;
    EXPECT_EQ(IsSkipping(), 0) << c.name;
    ASSERT_EQ(HeadlessBoxes().size(), 1u) << c.name;
    const THeadlessBox& b = HeadlessBoxes()[0];
    EXPECT_EQ(b.text, "本文 3 ") << c.name;
    EXPECT_EQ(b.caption, "窓の題") << c.name;
    EXPECT_EQ(b.style, c.style) << c.name;
    EXPECT_TRUE(b.owned) << c.name;
    // Neither kept on top nor copied to the clipboard.
    EXPECT_FALSE(b.topmost) << c.name;
    EXPECT_FALSE(b.clipboard) << c.name;
  }
}

TEST_F(MsgBoxBuiltinTest, ErrorBoxesLogTheArgumentsInDevelopmentAndAreSilentInRelease) {
  SetRelease(false);
  HeadlessQueueBoxAnswers({IDYES});
  EXPECT_EQ(Int("msgbox_error_yesno", {S("X.OVO y.ovo"), I(1)}), 1);
  // A thread with no object in its frame: the chain is one empty place.
  EXPECT_NE(Log().find(" X.OVO y.ovs 1 \r\n(0)\r\n-------------------\r\n"), std::string::npos) << Log();
  EXPECT_EQ(HeadlessBoxes().size(), 1u);

  SetRelease(true);
  HeadlessClearBoxes();
  const std::string before = Log();
  EXPECT_EQ(Int("msgbox_error_ok", {S("a")}), 0);
  EXPECT_EQ(Int("msgbox_error_okcancel", {S("a")}), 1);
  EXPECT_EQ(Int("msgbox_error_retrycancel", {S("a")}), 1);
  EXPECT_EQ(Int("msgbox_error_yesno", {S("a")}), 1);
  EXPECT_EQ(Int("msgbox_error_trace", {S("a")}), 0);
  EXPECT_EQ(Int("debug_print", {S("a")}), 0);
  EXPECT_TRUE(HeadlessBoxes().empty());
  EXPECT_EQ(Log(), before);
  // The plain boxes show in release mode as in development.
  HeadlessQueueBoxAnswers({IDOK});
  EXPECT_EQ(Int("msgbox_okcancel", {S("a")}), 1);
  EXPECT_EQ(HeadlessBoxes().size(), 1u);
}

TEST_F(MsgBoxBuiltinTest, TheTraceBoxShowsTheTraceAndCopiesIt) {
  SetRelease(false);
  HeadlessQueueBoxAnswers({IDOK});
  EXPECT_EQ(Int("msgbox_error_trace", {S("t"), F(2.0f)}), 0);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  const THeadlessBox& b = HeadlessBoxes()[0];
  const std::string trace = "t 2.000000 \n(0)\n-------------------";
  EXPECT_EQ(b.text, trace);
  EXPECT_EQ(b.style, MB_OK | MB_ICONERROR);
  EXPECT_EQ(b.caption, "窓の題");
  EXPECT_TRUE(b.clipboard);
  EXPECT_EQ(PlatformClipboardGetText(), trace);
  // debug_print only logs.
  HeadlessClearBoxes();
  EXPECT_EQ(Int("debug_print", {S("only the log")}), 0);
  EXPECT_TRUE(HeadlessBoxes().empty());
  EXPECT_NE(Log().find("only the log \r\n(0)\r\n"), std::string::npos);
}

TEST_F(MsgBoxBuiltinTest, TheInputDialogShowsThePromptAndEndsOnlyWithOk) {
  static std::vector<std::string> seen;
  seen.clear();
  g_system_hooks.enable_ime_input = [] { seen.push_back("ime on"); };
  g_system_hooks.disable_ime_input = [] { seen.push_back("ime off"); };
  auto look = [](HWND dialog) {
    char text[256];
    GetWindowTextA(dialog, text, sizeof text);
    seen.push_back(std::string("caption ") + text);
    GetDlgItemTextA(dialog, kEnterStringPromptId, text, sizeof text);
    seen.push_back(std::string("prompt ") + text);
    GetDlgItemTextA(dialog, kEnterStringEditId, text, sizeof text);
    seen.push_back(std::string("edit ") + text);
  };
  TDialogUserAction close;
  close.kind = TDialogUserAction::Kind::Close;
  HeadlessQueueDialogActions({DialogUserCall(look), DialogUserKey(VK_ESCAPE), close,
                              DialogUserRightClick(0), DialogUserText(kEnterStringEditId, "入力した文字"),
                              DialogUserClick(IDOK)});
  EXPECT_EQ(Text("enter_string", {S("名前は？")}), "入力した文字");
  EXPECT_EQ(seen, (std::vector<std::string>{"ime on", "caption 題名", "prompt 名前は？", "edit ", "ime off"}));
  EXPECT_EQ(HeadlessPendingDialogActions(), 0u);
  ASSERT_EQ(HeadlessDialogs().size(), 1u);
  EXPECT_EQ(HeadlessDialogs()[0].template_name, "ENTER_STRING");
  EXPECT_TRUE(HeadlessDialogs()[0].owned);
  EXPECT_FALSE(HeadlessDialogs()[0].unanswered);

  // The default text is in the field; OK takes it.
  seen.clear();
  HeadlessQueueDialogActions({DialogUserCall(look), DialogUserKey(VK_RETURN)});
  EXPECT_EQ(Text("enter_string", {S("p"), S("既定の名前")}), "既定の名前");
  EXPECT_EQ(seen[3], "edit 既定の名前");
  // An emptied field gives "".
  HeadlessQueueDialogActions({DialogUserText(kEnterStringEditId, ""), DialogUserClick(IDOK)});
  EXPECT_EQ(Text("enter_string", {S("p"), S("既定")}), "");
  // A dialog nobody answers ends as the window layer ends it, and the IME
  // goes off all the same.
  seen.clear();
  EXPECT_EQ(Text("enter_string", {S("p")}), "");
  EXPECT_EQ(seen, (std::vector<std::string>{"ime on", "ime off"}));
}

}  // namespace
