// The development aids' rules: where a source lies, how the editor's
// template becomes a command, the watch's and the trace's formats, the
// title location, and silence in release mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/crc.h"
#include "files/registry.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "run_fixture.h"
#include "shell/main_window.h"
#include "system/dev_aids.h"

namespace {

using Strings = std::vector<std::string>;

// Each test starts from reset aids and one 320x240 headless main window. SetUp uses fatal
// assertions, so when the window can't be made the test body doesn't run at all.
class DevAidsTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    HeadlessResetWindows();
    ResetMainWindowState();
    ResetDevAidsForTests();
    ASSERT_TRUE(RegisterMainWindowClass(nullptr));
    ASSERT_NE(CreateMainWindow("main", WS_CAPTION | WS_SYSMENU, 0, 0, 320, 240), nullptr);
    // The aids get the main window and the message pump as function pointers. They are linked
    // last, once the window exists.
    TDevAidLinks links;
    links.main_window = &GetMainWindow;
    links.pump_messages = &PumpMessages;
    SetDevAidLinks(links);
  }
  // Tears down in the reverse of SetUp: the aids first, then the windows, the base fixture last.
  void TearDown() override {
    ResetDevAidsForTests();
    HeadlessResetWindows();
    ResetMainWindowState();
    RunTest::TearDown();
  }
  // Finds or adds the variable by the CRC of its full name, group included, together with its
  // scope. The returned pointer is the live variable, so writing through it sets what the watch
  // will read.
  TValue* Global(const char* name, int16_t scope) {
    TValue key{};
    key.hash = Crc32String(name);
    key.scope = scope;
    return FindOrAddVariable(&key, nullptr);
  }
};

// The object's own folder drops out of the path and only the last extension is replaced. For
// "/game/scenario/start.ovo" the folder "scenario" goes, leaving "/game/start.txt"; "a.b.ovo"
// keeps its inner dot. A relative path with a single folder has no parent to climb to and stays
// where it is.
TEST(SourcePath, LiesOneFolderAboveTheObjects) {
  struct {
    const char* object;
    const char* ext;
    const char* source;
  } cases[] = {
      {"/game/scenario/start.ovo", "txt", "/game/start.txt"},
      {"/game/scenario/START.OVO", "ovs", "/game/START.ovs"},
      {"/scenario/a.b.ovo", "txt", "/a.b.txt"},
      {"/start.ovo", "txt", "/start.txt"},  // the root has no parent: itself
      {"scenario/start.ovo", "txt", "scenario/start.txt"},
      {"start.ovo", "txt", "start.txt"},
      {"/my \"game\"/scenario/x.ovo", "txt", "/my \"game\"/x.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(SourcePathForObject(c.object, c.ext), c.source) << c.object;
}

// The expected vectors show that blanks and quotes coming from the file name neither split an
// argument nor end one. Quotes in the template itself do group words, and a doubled quote inside
// them stands for one literal quote.
TEST(EditorTemplate, FileAndLineGoInsideTheirArguments) {
  const std::string spaced = "/home/a b/\"q\" 'x'/start.txt";
  struct {
    const char* what;
    const char* tmpl;
    std::string source;
    Strings command;
  } cases[] = {
      {"quoted file", "gedit +%line% \"%fn%\"", spaced, {"gedit", "+12", spaced}},
      {"bare file", "kate --line %line% %fn%", spaced, {"kate", "--line", "12", spaced}},
      {"no line", "\"/opt/my editor/ed\" \"%fn%\"", "/s.txt", {"/opt/my editor/ed", "/s.txt"}},
      {"two lines, only the first", "ed -l%line% -m%line% %fn%", "/s.txt", {"ed", "-l12", "-m%line%", "/s.txt"}},
      {"no file", "ed -l%line%", "/s.txt", {"ed", "-l12"}},
      {"a quote inside quotes", "\"ed \"\"x\"\"\" %fn%", "/s.txt", {"ed \"x\"", "/s.txt"}},
      {"blanks around", "  ed   %fn%  ", "/s.txt", {"ed", "/s.txt"}},
      {"an empty quoted argument stays", "ed \"\" %fn%", "/s.txt", {"ed", "", "/s.txt"}},
      {"nothing to run", "   ", "/s.txt", {}},
      {"no program", "\"\" %fn%", "/s.txt", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(EditorCommand(c.tmpl, c.source, 12), c.command) << c.what;
  // The whole command is held to 2,047 bytes.
  EXPECT_FALSE(EditorCommand("ed %fn%", std::string(2040, 'a'), 1).empty());
  // "ed " takes 3 bytes, so a 2,040-byte name gives 2,043 and fits, while 2,045 gives 2,048, one
  // too many. The answer is then no command, not a shortened one.
  EXPECT_TRUE(EditorCommand("ed %fn%", std::string(2045, 'a'), 1).empty());
}

// Without a setting the compiler is looked for in the source's own folder. The path is glued to
// the "/s" switch, so "/g/a b.txt" stays one argument in spite of its blank.
TEST(CompilerCommand, IsTheCompilerBesideTheSourceUnlessSet) {
  EXPECT_EQ(CompilerCommand("/g/start.txt"),
            (Strings{"/g/OvraniCompile.exe", "/f", "/t", "/d", "/txt", "/s/g/start.txt"}));
  ASSERT_EQ(ProgramRegWriteString("Compiler", "/opt/compile"), 0);
  EXPECT_EQ(CompilerCommand("/g/a b.txt"), (Strings{"/opt/compile", "/f", "/t", "/d", "/txt", "/s/g/a b.txt"}));
  // A plain TEST has no TearDown here, so the setting is blanked by hand to keep "/opt/compile"
  // from reaching later tests.
  ProgramRegWriteString("Compiler", "");
  // Values holding a command line the program runs are never the scripts'.
  EXPECT_TRUE(RegValueRunsAProgram("Editor"));
  // The name is matched without regard to case, as registry value names are; otherwise another
  // spelling would get round the rule.
  EXPECT_TRUE(RegValueRunsAProgram("compiler"));
  EXPECT_FALSE(RegValueRunsAProgram("WatchList"));
}

TEST_F(DevAidsTest, TheWatchShowsValuesInListOrder) {
  StatusBarCreate();
  ASSERT_EQ(GetStatusBar(), 1);
  Global("@a@GLOBAL", kScopeSaveGlobal)->i = 1;
  TValue* b = Global("@b@GLOBAL", kScopeSaveGlobal);
  // Type and payload are set as a pair, because the type decides how the watch prints the value.
  b->type = kTypeFloat;
  b->f = 2.5f;
  TValue* c = Global("#c@GLOBAL", kScopePersistent);
  c->type = kTypeString;
  c->s = NewStringZ("text");
  TValue* arr = Global("@arr@SYS", kScopeSaveGlobal);
  arr->type = kTypeIntArray;
  arr->a = NewArray(kTypeIntArray, 1, 1, 2);
  // "%" names are not watched.
  SetWatchList("@a @b %d #c");
  WatchUpdate();
  EXPECT_STREQ(GetStatusBarText(), "1 2.500000e+00 \"text\" ");
  // Missing variables and arrays show as unknown; a group in the name is
  // kept.
  SetWatchList("@none @arr@SYS @a");
  WatchUpdate();  // less than 10 ms later: not yet
  EXPECT_STREQ(GetStatusBarText(), "1 2.500000e+00 \"text\" ");
  // A new list does not force a refresh; the old text stays until the interval has passed.
  Sleep(10);
  WatchUpdate();
  EXPECT_STREQ(GetStatusBarText(), "??? ??? 1 ");
  // SetWatchList also writes the list, exactly as given, to the program's registry values.
  char stored[64];
  ProgramRegReadString("WatchList", "", stored, sizeof stored);
  EXPECT_STREQ(stored, "@none @arr@SYS @a");
  // The strip's picture has the client's width and the bar's height.
  TPresentImage image;
  ASSERT_TRUE(StatusBarImage(300, &image));
  EXPECT_EQ(image.width, 300);
  EXPECT_EQ(image.height, kStatusBarHeight);
  StatusBarShow(0);
  EXPECT_EQ(GetStatusBar(), 0);
  // A hidden bar yields no picture, so callers must check the result before using the image.
  EXPECT_FALSE(StatusBarImage(300, &image));
}

// Two ways to choose the line are compared: TitleShowFrameLine goes by the frames' read marks,
// TitleShowCurrentLine by the running frame.
TEST_F(DevAidsTest, TheTitleFollowsTheFrameWithReadMarks) {
  Load(".lines 30\n.entry main\n.func \"$main@GLOBAL\" main\n.func f f\n"
       "main:\n    line 5\n    call.drop f 0\n    ret\n"
       "f:\n    line 20\n    builtin.drop 0x12 0\n    push.i 0\n    ret\n");
  g_wait_runs_left = 5;
  RunMore(1);
  ASSERT_EQ(main_->depth, 1);
  main_->frames[1].read_mark_state = kReadMarkNone;
  TitleShowFrameLine();
  EXPECT_STREQ(GetMainWindowTitle(), "TEST(5)");  // none keeps marks: frame 0
  main_->frames[1].read_mark_state = kReadMarkFound;
  TitleShowFrameLine();
  EXPECT_STREQ(GetMainWindowTitle(), "TEST(20)");
  EXPECT_STREQ(GetTitleObject(), "TEST.OVO");
  EXPECT_EQ(GetTitleLine(), 20);
  main_->frames[1].read_mark_state = kReadMarkNone;
  // With the mark gone, the read-mark rule would bring back TEST(5). Staying at 20 shows that the
  // marks are ignored here.
  TitleShowCurrentLine();
  EXPECT_STREQ(GetMainWindowTitle(), "TEST(20)");
  // While everything is skipped the place is kept but the title stays.
  SetSkipMode(6);
  ASSERT_NE(IsSkipEverything(), 0);
  // The line is changed directly in the frame, so the stored place (21) and the shown title (20)
  // can be told apart.
  main_->frames[1].line = 21;
  TitleShowCurrentLine();
  EXPECT_EQ(GetTitleLine(), 21);
  EXPECT_STREQ(GetMainWindowTitle(), "TEST(20)");
  SetSkipMode(0);

  // The trace starts with the place and stops at its end.
  TraceBegin();
  TraceAppend("こんにちは");
  EXPECT_EQ(std::string(GetTraceText()), "TEST.ovs(21)\nこんにちは");
  TraceAppend(std::string(9000, 'x').c_str());
  // The limit counts the heading too; text beyond 8,191 bytes is cut off and what came before it
  // stays.
  EXPECT_EQ(strlen(GetTraceText()), 8191u);
  TraceBegin();
  TraceAppend("a");
  TraceCopyToClipboard();
  // TraceBegin has dropped the earlier text. The copy gains two CR LF pairs at its end, while the
  // line feed after the heading is left as it is.
  EXPECT_EQ(PlatformClipboardGetText(), "TEST.ovs(21)\na\r\n\r\n");
}

TEST_F(DevAidsTest, ReleaseModeDoesNothing) {
  SetReleaseMode(2);
  // Any mode read back here is a plain flag: 2 was set, 1 comes out.
  ASSERT_EQ(GetReleaseMode(), 1);
  StatusBarShow(1);
  EXPECT_EQ(GetStatusBar(), 0);
  TraceBegin();
  TraceAppend("x");
  EXPECT_STREQ(GetTraceText(), "");
  // The title is given a known text first, so an unwanted write by the aids would show.
  SetWindowTextA(GetMainWindow(), "kept");
  TitleShowCurrentLine();
  EXPECT_STREQ(GetMainWindowTitle(), "kept");
  SetDroppedFile("/x/start.txt");
  EXPECT_EQ(CompileDroppedFile(), 0);
}

TEST_F(DevAidsTest, TheDroppedFileAndItsFolder) {
  SetDroppedFile("/work/game/start.ovs");
  EXPECT_STREQ(GetDroppedFile(), "/work/game/start.ovs");
  SetSourceFolder("/work/game/start.ovs");
  EXPECT_STREQ(GetSourceFolder(), "/work/game");
  // Both kinds of slash separate folders, and the folder is returned without its closing
  // separator.
  SetSourceFolder("D:\\game\\src\\a.txt");
  EXPECT_STREQ(GetSourceFolder(), "D:\\game\\src");
  // A trail byte 0x5C ending the folder's last character is no separator.
  SetSourceFolder("\x95\x5C\\a.txt");
  // The bytes before "a.txt" are 95 5C 5C. The first two are one character and the third is the
  // separator, so only the third is removed.
  EXPECT_STREQ(GetSourceFolder(), "\x95\x5C");
  ClearDroppedFile();
  EXPECT_STREQ(GetDroppedFile(), "");
  // No compiler to start for a path that does not exist.
  SetDroppedFile("/nowhere/start.txt");
  EXPECT_EQ(CompileDroppedFile(), 0);
}

}  // namespace
