// The script self-test of the message boxes and the input dialog: a game
// whose boxes are answered by the headless backend's scripted answers and
// whose input dialogs by its scripted user checks every answer from inside,
// in development and in release mode; the error log it leaves is checked
// from outside.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/selftest/selftest_game.h"

namespace {

std::string S(const std::string& text) { return "push.s \"" + text + "\""; }
std::string Is(int v) { return SelfTestCheck("push.i " + std::to_string(v), "eq.i"); }

// A box built-in with one text argument, and the answer it must give.
std::string Box(const std::string& name, int result, const std::string& text = "a") {
  return SelfTestCall(name, {S(text)}) + Is(result);
}

std::string Game(const std::string& body) {
  return ".lines 60\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         ".func \"$f1@GLOBAL\" f1\n.func \"$f2@GLOBAL\" f2\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n" +
         body +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n"
         // Two calls deep: the trace names three frames, innermost first.
         "f1:\n    line 30\n    call \"$f2@GLOBAL\" 0\n    ret\n"
         "f2:\n    line 40\n" +
         SelfTestCall("msgbox_error_trace", {S("t")}) + "    ret\n";
}

// Dialog actions: Escape (which must not end the input dialog), the text,
// OK; then OK alone twice.
std::vector<std::string> DialogArgs() {
  return {"--dialog-key=27", "--dialog-text=1011:太郎", "--dialog-click=1", "--dialog-click=1", "--dialog-click=1"};
}

std::string EnterStringChecks() {
  return SelfTestCall("enter_string", {S("名前を入力してください")}) + SelfTestCheckText("太郎") +
         SelfTestCall("enter_string", {S("p"), S("既定")}) + SelfTestCheckText("既定") +
         SelfTestCall("enter_string", {S("p")}) + SelfTestCheckText("");
}

std::vector<std::string> Answers(const std::vector<int>& answers) {
  std::vector<std::string> out;
  for (int a : answers) out.push_back("--box-answer=" + std::to_string(a));
  return out;
}

// The error log's entries, each without its time stamp ("YYMMDD_HHMM ").
std::vector<std::string> LogEntries(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.path().filename() != "debugout.log") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // An entry starts with a stamp at the start of a line.
    size_t at = 0;
    while (at < text.size()) {
      size_t next = at + 12;
      while ((next = text.find("\r\n", next)) != std::string::npos) {
        next += 2;
        if (next + 12 <= text.size() && text[next + 6] == '_' && text[next + 11] == ' ') break;
      }
      if (next == std::string::npos) next = text.size();
      out.push_back(text.substr(at + 12, next - at - 12));
      at = next;
    }
  }
  return out;
}

using MsgBoxSelfTest = SelfTestGame;

TEST_F(MsgBoxSelfTest, EveryBoxAnswersAsThePlayerChoseAndTheErrorFamilyLogs) {
  const std::string body =
      SelfTestCall("msgbox_ok", {"push.i 5", "push.f 1.5", S("x")}) + Is(0) +  //
      Box("msgbox_okcancel", 1) + Box("msgbox_okcancel", 0) + Box("msgbox_retrycancel", 1) +
      Box("msgbox_yesno", 1) + Box("msgbox_yesno", 0) + Box("msgbox_question_ok", 0) +
      Box("msgbox_question_okcancel", 1) + Box("msgbox_question_yesno", 0) +
      Box("msgbox_question_retrycancel", 1) + Box("msgbox_question_retrycancel.2", 1) +
      Box("msgbox_warning_ok", 0) + Box("msgbox_warning_okcancel", 0) + Box("msgbox_warning_yesno", 1) +
      "    line 5\n" + SelfTestCall("msgbox_error_ok", {"push.i 5", "push.f 1.5", S("x")}) + Is(0) +
      Box("msgbox_error_okcancel", 1) + Box("msgbox_error_retrycancel", 0) + Box("msgbox_error_yesno", 1) +
      "    line 20\n    call.drop \"$f1@GLOBAL\" 0\n" +
      // The trace is on the clipboard too.
      SelfTestCall("clipboard_get") + SelfTestCheckText("t \\nstart.ovs(40)\\nstart.ovs(30)\\nstart.ovs(20)\\n-------------------") +
      "    line 21\n" + SelfTestCall("debug_print", {S("d"), "push.i -3"}) + Is(0) +
      SelfTestCall("is_debug_mode") + Is(1) + EnterStringChecks();
  std::vector<std::string> args = Answers({1, 1, 2, 4, 6, 7, 1, 1, 7, 4, 4, 1, 2, 6, 1, 1, 2, 6, 1});
  for (const std::string& a : DialogArgs()) args.push_back(a);
  ASSERT_EQ(RunGame(Game(body), "", 100, args), 0);

  const std::string dashes = "\r\n-------------------";
  const std::vector<std::string> expected = {
      "5 1.500000 x \r\nstart.ovs(5)" + dashes + "\r\n",
      "a \r\nstart.ovs(5)" + dashes + "\r\n",
      "a \r\nstart.ovs(5)" + dashes + "\r\n",
      "a \r\nstart.ovs(5)" + dashes + "\r\n",
      "t \r\nstart.ovs(40)\r\nstart.ovs(30)\r\nstart.ovs(20)" + dashes + "\r\n",
      "d -3 \r\nstart.ovs(21)" + dashes + "\r\n",
  };
  EXPECT_EQ(LogEntries(root_), expected);
}

TEST_F(MsgBoxSelfTest, InReleaseModeTheErrorFamilyIsSilentAndAnswersTheDefault) {
  release_ = true;
  // The only box answer is the plain question's at the end: the error boxes
  // before it take none.
  const std::string body =
      Box("msgbox_error_ok", 0) + Box("msgbox_error_okcancel", 1) + Box("msgbox_error_retrycancel", 1) +
      Box("msgbox_error_yesno", 1) + SelfTestCall("msgbox_error_trace", {S("t")}) + Is(0) +
      SelfTestCall("debug_print", {S("d")}) + Is(0) + SelfTestCall("clipboard_get") + SelfTestCheckText("") +
      Box("msgbox_yesno", 1) + Box("msgbox_okcancel", 0) + SelfTestCall("is_debug_mode") + Is(0) +
      EnterStringChecks();
  std::vector<std::string> args = Answers({6, 2});
  for (const std::string& a : DialogArgs()) args.push_back(a);
  ASSERT_EQ(RunGame(Game(body), "", 100, args), 0);
  EXPECT_TRUE(LogEntries(root_).empty());
}

TEST_F(MsgBoxSelfTest, AWrongAnswerFails) {
  EXPECT_NE(RunGame(Game(Box("msgbox_yesno", 1)), "", 100, Answers({7})), 0);
}

}  // namespace
