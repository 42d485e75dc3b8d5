// The script self-test of the text data files: a game reads a table from its
// pack by fields and lines, writes a file where the save dialog's scripted
// answer puts it, mounts its folder again and reads the file back, and
// writes nothing when the dialog is cancelled. The written bytes are checked
// from outside.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/selftest/selftest_game.h"

namespace {

std::string S(const std::string& text) { return "push.s \"" + text + "\""; }
std::string Is(int v) { return SelfTestCheck("push.i " + std::to_string(v), "eq.i"); }
const char* const kH = "load int @h";
std::string Keep() { return "    set.i int @h\n"; }
std::string Field() { return SelfTestCall("textfile_read_int", {kH}); }
std::string Str() { return SelfTestCall("textfile_read_string", {kH}); }
std::string Line() { return SelfTestCall("textfile_read_line", {kH}); }
std::string TextLine() { return SelfTestCall("textfile_read_text_line", {kH}); }
std::string Drop(const std::string& builtin, const std::vector<std::string>& args) {
  std::string out = SelfTestCall(builtin, args);
  return out.replace(out.rfind("builtin "), 8, "builtin.drop ");
}

std::string Listing(const std::string& wrong) {
  const std::string body =
      // The table: fields, comments, quotes and blank lines.
      SelfTestCall("textfile_open", {S("table.txt")}) + Keep() +  //
      Field() + Is(1) + Field() + Is(0) + Field() + Is(3) + Field() + Is(0) +  //
      Field() + Is(12) + Field() + Is(34) +                                    //
      Str() + SelfTestCheckText("名前") + Str() + SelfTestCheckText("\\\"") + Str() + SelfTestCheckText("b c") +
      // An empty line and an indented comment read as "", then the text.
      Line() + SelfTestCheckText("") + Line() + SelfTestCheckText("") + Line() + SelfTestCheckText("last line") +
      TextLine() + SelfTestCheckText("") +
      Field() + Is(0) + Drop("textfile_close", {kH}) +
      // A file written, read back through the pack.
      SelfTestCall("textfile_create", {S("ignored\\\\written.txt")}) + Keep() +
      Drop("textfile_write_line", {kH, S("1,2")}) + Drop("textfile_write_line", {kH, S("日本語")}) +
      Drop("textfile_write_line", {kH, S("")}) + Drop("textfile_close", {kH}) +
      Drop("arc_mount", {S("fastdata")}) +
      SelfTestCall("textfile_open", {S("written.txt")}) + Keep() + Field() + Is(1) + Field() + Is(2) +
      Line() + SelfTestCheckText("日本語") + Line() + SelfTestCheckText("") + Drop("textfile_close", {kH}) +
      // The cancelled dialog: the handle writes nowhere.
      SelfTestCall("textfile_create", {S("never.txt")}) + Keep() + SelfTestCall("textfile_write_line", {kH, S("x")}) +
      "    load int @h\n    eq.i\n    jf fail\n" + Drop("textfile_close", {kH}) + wrong;
  return ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n" +
         body +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

class TextFileSelfTest : public SelfTestGame {
 protected:
  int Run(const std::string& wrong) {
    // The table's text is Shift-JIS, as the listing's strings become ("名前"
    // is 96 BC 91 4F); this file's literals are UTF-8.
    AddGameFile("table.txt",
                "; the table\r\n1, ,3,\r\n 12 , 34 ; a comment\r\n\r\n// more\r\n\x96\xbc\x91\x4f,\"\"\",\"b c\"\r\n"
                "\r\n  // indented\r\nlast line\r\n\x1A" "99\r\n");
    return RunGame(Listing(wrong), "", 100,
                   {"--save-dialog=" + root_ + "/fastdata/written.txt", "--save-dialog=-"});
  }
};

TEST_F(TextFileSelfTest, EveryAnswerIsRight) {
  ASSERT_EQ(Run(""), 0);
  std::ifstream in(root_ + "/fastdata/written.txt", std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), "1,2\r\n\x93\xfa\x96\x7b\x8c\xea\r\n\r\n");
  struct stat st;
  EXPECT_NE(stat((root_ + "/fastdata/never.txt").c_str(), &st), 0);
}

TEST_F(TextFileSelfTest, AWrongAnswerEndsTheGameWithAFailure) {
  EXPECT_EQ(Run(SelfTestCall("textfile_open", {S("table.txt")}) + Keep() + Field() + Is(2)), 255);
}

}  // namespace
