// Script error reports: the location in front of the message, the log line,
// release-mode silence, and Cancel ending the program.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "files/registry.h"
#include "files/save_folder.h"
#include "platform/msgbox.h"
#include "run_fixture.h"

namespace {

// The script-side failure the tests trigger: it raises a script error carrying its first argument,
// then pushes 0 as its result. Scripts assembled from listings call it as built-in 0x20, and the
// tests read what the error left behind, be it a recorded message box, the text of debugout.log,
// the script error log, the skip modes or the exit code. The fixture registers the built-in and
// removes the log file before and after each test, so no test reads lines written by another.
int Fail(TArgs& a) {
  ScriptError("grp_copy : 転送元ページ%dが存在しません", a.Int(1));
  PushInt(0);
  return 0;
}

// f calls itself while @d < limit, each level on its own line, then fails.
std::string Nested(int limit) {
  // With limit 3 the counter reads 1, 2 and 3 in the three runs of g; the third fails the
  // comparison and raises the error. That gives limit frames of g above main. Main sets @d to 0
  // first, so a second run counts afresh.
  return Program("    line 10\n    push.i 0\n    set.i int @d\n    call.drop g 0",
                 ".func g g\ng:\n    line 20\n    load int @d pre++\n    push.i " + std::to_string(limit) +
                     "\n    lt.i\n    jf done\n    line 30\n    call.drop g 0\n    ret\n"
                     "done:\n    line 40\n    push.i 7\n    builtin.drop 0x20 1\n    push.i 0\n    ret\n");
}

// Binary mode keeps the CR LF pairs visible to the caller. A missing file gives an empty string,
// which the release-mode test relies on.
std::string LogText() {
  std::ifstream in(SaveFolderOsPath("debugout.log"), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ScriptErrorTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    AddExtraBuiltin({"fail", 0x20, TBuiltinKind::Standard, Fail});
    remove(SaveFolderOsPath("debugout.log").c_str());
  }
  void TearDown() override {
    remove(SaveFolderOsPath("debugout.log").c_str());
    RunTest::TearDown();
  }
};

TEST_F(ScriptErrorTest, LocationsNameUpToFourFrames) {
  const char* msg = "grp_copy : 転送元ページ7が存在しません";
  struct { int depth; std::string located; } cases[] = {
      {0, std::string("TEST.OVO(40) : ") + msg},  // depth 0: the failure in main itself
      {1, std::string("TEST.OVO(10).TEST.OVO(40) : ") + msg},
      {2, std::string("TEST.OVO(10).TEST.OVO(30).TEST.OVO(40) : ") + msg},
      {3, std::string("TEST.OVO(10).TEST.OVO(30).TEST.OVO(30).TEST.OVO(40) : \n") + msg},
      {10, std::string("TEST.OVO(30).TEST.OVO(30).TEST.OVO(30).TEST.OVO(40) : \n") + msg},
  };
  for (const auto& c : cases) {
    // Boxes pile up across runs; without this the count of one below would hold for the first case
    // only.
    HeadlessClearBoxes();
    if (c.depth == 0) {
      Run(Program("    line 40\n    push.i 7\n    builtin.drop 0x20 1"));
    } else {
      Run(Nested(c.depth));
    }
    ASSERT_EQ(HeadlessBoxes().size(), 1u) << c.depth;
    EXPECT_EQ(HeadlessBoxes()[0].text, c.located) << c.depth;
    // The mask keeps just the button set, so icon and other style bits may vary.
    EXPECT_EQ(HeadlessBoxes()[0].style & MB_TYPEMASK, MB_RETRYCANCEL);
  }
}

TEST_F(ScriptErrorTest, LogLineHasItsStampAndCrLf) {
  Run(Program("    line 40\n    push.i 7\n    builtin.drop 0x20 1"));
  std::string log = LogText();
  std::string expect_tail = std::string(" TEST.OVO(40) : grp_copy : 転送元ページ7が存在しません\r\n");
  // The tail is itself longer than the 11-character stamp, so this also keeps the indexing below
  // inside the string.
  ASSERT_GT(log.size(), expect_tail.size());
  // "YYMMDD_HHMM"
  for (int i = 0; i < 11; ++i) {
    if (i == 6) {
      EXPECT_EQ(log[i], '_') << log;
    } else {
      EXPECT_TRUE(log[i] >= '0' && log[i] <= '9') << log;
    }
  }
  // Comparing everything after the stamp also proves that exactly one line was written.
  EXPECT_EQ(log.substr(11), expect_tail);
}

// %S is a conversion in printf formats, so a location pasted into the format string would swallow
// the message's argument.
TEST_F(ScriptErrorTest, PercentInAnObjectNameIsNotAFormat) {
  PutObject("A%S", Program("    line 3\n    push.i 1\n    builtin.drop 0x20 1"));
  SetCurrentThread(main_);
  ASSERT_TRUE(StartScriptFile("A%S"));
  RunMore(1);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_EQ(HeadlessBoxes()[0].text, "A%S.OVO(3) : grp_copy : 転送元ページ1が存在しません");
}

// Calls are kept in order, because the test compares the sequence as well as the places.
std::vector<std::pair<std::string, int>> g_opened;
void OpenEditor(const char* object, int line) { g_opened.emplace_back(object, line); }

// With the option on, the editor opens at the failing line, and, when that
// object keeps no read marks, also at the calling scenario line.
TEST_F(ScriptErrorTest, EditorOpensAtTheFailureAndAtTheCallingScenarioLine) {
  g_error_hooks.open_editor_at_line = OpenEditor;
  g_opened.clear();
  PutObject("LIB", ".lines 0\n.func lf lf\nlf:\n    line 5\n    push.i 1\n    builtin.drop 0x20 1\n    push.i 0\n    ret\n");
  LoadScriptObject("LIB");
  const std::string prog = Program("    line 12\n    call.drop lf 0\n    line 13\n    push.i 2\n    builtin.drop 0x20 1");
  SetAutoOpenErrorLine(0);
  Run(prog);
  // The same program has already failed twice here, with the option off.
  EXPECT_TRUE(g_opened.empty());
  SetAutoOpenErrorLine(1);
  Run(prog);
  SetAutoOpenErrorLine(0);
  // The option and the hooks are global and would otherwise reach later tests.
  g_error_hooks = TErrorHooks{};
  using Opened = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(g_opened, (Opened{{"LIB.OVO", 5}, {"TEST.OVO", 12}, {"TEST.OVO", 13}}));
}

TEST_F(ScriptErrorTest, ErrorSwitchesSkipAndAutoOff) {
  SetSkipMode(6);
  Run(Program("    push.i 7\n    builtin.drop 0x20 1"));
  EXPECT_EQ(IsSkipping(), 0);
  EXPECT_EQ(IsSkipEverything(), 0);
}

TEST_F(ScriptErrorTest, ReleaseModeIsSilent) {
  SetReleaseMode(2);
  // Skipping is switched on first, so that the 1 read back below shows the error did not clear it.
  SetSkipMode(4);
  // The failing built-in's result is kept and recorded by the next call.
  Run(Program("    push.i 7\n    builtin 0x20 1\n    builtin.drop 0x10 1"));
  EXPECT_TRUE(HeadlessBoxes().empty());
  EXPECT_TRUE(ScriptErrorLog().empty());
  EXPECT_EQ(LogText(), "");
  EXPECT_EQ(IsSkipping(), 1);  // modes untouched
  EXPECT_EQ(RunLog(), std::vector<int>{0});  // the built-in's failure result goes on
}

TEST_F(ScriptErrorTest, WarningLogsWithoutABox) {
  ScriptWarning("message : %s", "quiet");
  EXPECT_TRUE(HeadlessBoxes().empty());
  EXPECT_NE(LogText().find("message : quiet\r\n"), std::string::npos);
}

TEST_F(ScriptErrorTest, CancelEndsTheProgramWith255) {
  // The threadsafe style runs the test binary again for the child instead of continuing from a
  // bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so neither the exit nor the queued Cancel answer
  // touches this one.
  EXPECT_EXIT(
      {
        HeadlessSetDefaultBoxAnswer(0);
        HeadlessQueueBoxAnswers({IDCANCEL});
        Run(Program("    push.i 7\n    builtin.drop 0x20 1"));
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
