// Text data files: fields and lines read as the rules say (comments, blanks,
// quotes, CR LF and LF, the end-of-data byte 0x1A, a last line without an
// end, lines beyond the buffer), files written in text mode through the save
// dialog, and handles checked on every call. Texts here are Shift-JIS (this
// program's literals are); expected values are typed from the rules.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "files/pack.h"
#include "files/save_folder.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "system/text_file.h"
#include "tests/system/system_fixture.h"

namespace {

// One read: 'i' textfile_read_int, 's' textfile_read_string, 'l'
// textfile_read_line, 't' textfile_read_text_line; and what it gives.
struct TRead {
  // Any letter other than 'i', 's' or 'l' falls through to textfile_read_text_line in Read.
  char kind;
  // Integers are given as decimal text, so that one list can mix all four kinds of read.
  std::string expect;
};

// One file's bytes and the reads made on it in order, all on a single handle, so each read starts
// where the one before stopped.
struct TDataCase {
  const char* what;
  std::string bytes;
  std::vector<TRead> reads;
};

class TextFileTest : public SystemTest {
 protected:
  // Adopts the file as textfile_open would (text mode, outside the packs).
  int32_t OpenBytes(const std::string& bytes) {
    // Each call writes the same case.txt, so handles that are open together in the limit test
    // share one path.
    const std::string path = WriteGameFile("case.txt", bytes);
    return TextFileAdopt(OpenOsFileStream(path, "rt"), false);
  }
  std::string Read(char kind, int32_t h) {
    switch (kind) {
      case 'i': return std::to_string(Int("textfile_read_int", {I(h)}));
      case 's': return Text("textfile_read_string", {I(h)});
      case 'l': return Text("textfile_read_line", {I(h)});
      default: return Text("textfile_read_text_line", {I(h)});
    }
  }
};

TEST_F(TextFileTest, DataFilesReadAsTheRulesSay) {
  // 3,000 bytes overrun the 2,047 a line can hold, so the reads below expect 2,047 and then the
  // remaining 953.
  const std::string long_a(3000, 'a');
  // 2,046 bytes, then a two-byte character that would straddle the end of
  // the 2,047-byte line.
  const std::string straddle = std::string(2046, 'b') + "あc";
  // In the first case the blank field and the one after the trailing comma both read as 0, and
  // only then does 5 come from the next line. That pending blank also matters to line reads: after
  // "1," a line read gives "" first, whereas after "3" in the CR LF case nothing is left and it
  // gives "ab" at once. The 0x1A literal is split in two because a hex escape would otherwise take
  // the following 3 as another digit.
  const std::vector<TDataCase> cases = {
      {"four fields, a blank one and a trailing comma, then the next line",
       "1, ,3,\n5\n", {{'i', "1"}, {'i', "0"}, {'i', "3"}, {'i', "0"}, {'i', "5"}}},
      {"blanks around fields and a comment", " 12 , 34 ; comment\n56\n", {{'i', "12"}, {'i', "34"}, {'i', "56"}}},
      {"a double-slash comment", "7 // 8, 9\n10\n", {{'i', "7"}, {'i', "10"}}},
      {"quoted fields lose one pair of quotes; one quote stays",
       "\"abc\", \"\" ,\",x\n", {{'s', "abc"}, {'s', ""}, {'s', "\""}, {'s', "x"}}},
      {"a comma inside quotes still splits", "\"a,b\"\n", {{'s', "\"a"}, {'s', "b\""}}},
      {"quotes do not protect a comment", "\"a;b\",c\nd\n", {{'s', "\"a"}, {'s', "d"}}},
      {"comment and blank lines are skipped by the field readers",
       "; c\n// c2\n\n   \n4 // x\n", {{'i', "4"}, {'i', "0"}}},
      {"two-byte text in fields", "あ,ｂ\n", {{'s', "あ"}, {'s', "ｂ"}}},
      {"a decimal field with trailing text", "-42abc,+7\n", {{'i', "-42"}, {'i', "7"}}},
      {"CR LF line ends", "1,2\r\n3\r\nab\r\n", {{'i', "1"}, {'i', "2"}, {'i', "3"}, {'l', "ab"}, {'l', ""}}},
      {"a lone CR ends no line", "x\r\ry\r\n", {{'l', "x\r\ry"}, {'l', ""}}},
      {"0x1A ends the data", "1\n2\x1A" "3\n4\n", {{'i', "1"}, {'i', "2"}, {'i', "0"}, {'l', ""}}},
      {"a last line without an end", "7,8", {{'i', "7"}, {'i', "8"}, {'i', "0"}}},
      {"read_line: an empty line is \"\", a comment line is skipped, an indented one is not",
       "first\n\n// skip\n; skip\n  // indented\nlast", {{'l', "first"}, {'l', ""}, {'l', ""}, {'l', "last"}, {'l', ""}}},
      {"read_text_line skips every line without text",
       "first\n\n// skip\n  // indented\n \t\nlast ; c\n", {{'t', "first"}, {'t', "last"}, {'t', ""}}},
      {"a line read takes the rest of a line begun by the field readers",
       "1,2, 3 ;c\nx\n", {{'i', "1"}, {'l', "2, 3"}, {'l', "x"}}},
      {"the rest after a trailing comma is one blank: the line read gives \"\"",
       "1,\nx\n", {{'i', "1"}, {'l', ""}, {'l', "x"}}},
      {"past the end: 0 and \"\" every time",
       "1\n", {{'i', "1"}, {'i', "0"}, {'i', "0"}, {'s', ""}, {'l', ""}, {'t', ""}, {'t', ""}}},
      {"an empty file", "", {{'i', "0"}, {'s', ""}, {'l', ""}, {'t', ""}}},
      {"a line beyond the buffer goes on as the next line",
       long_a + "\n", {{'l', std::string(2047, 'a')}, {'l', std::string(953, 'a')}, {'l', ""}}},
      {"a two-byte character is never split by the buffer's end",
       straddle + "\n", {{'l', std::string(2046, 'b')}, {'l', "あc"}}},
  };
  for (const TDataCase& c : cases) {
    const int32_t h = OpenBytes(c.bytes);
    // An assertion here ends the whole test, as reads on a bad handle would only add noise.
    ASSERT_GT(h, 0) << c.what;
    for (size_t k = 0; k < c.reads.size(); ++k) {
      EXPECT_EQ(Read(c.reads[k].kind, h), c.reads[k].expect) << c.what << ", read " << k + 1;
    }
    EXPECT_EQ(Int("textfile_close", {I(h)}), 0);
    // Reading past the end must not count as a script error, and many of the cases do so.
    EXPECT_TRUE(TakeErrors().empty()) << c.what;
  }
}

TEST_F(TextFileTest, TrimAndCommentRules) {
  struct TLineCase {
    const char* in;
    // The expected return of TrimDataLine: 0 when text is left, -1 when the line comes out empty.
    int trim;
    const char* trimmed;
    // The expected return of IsCommentLine: 1 only when the mark stands at the very start or the
    // string is empty.
    int comment;
    const char* commentLeft;
  };
  // The two functions differ on purpose-made rows: "  // indented" trims to nothing but is no
  // comment line, which is why textfile_read_line gives "" for it instead of skipping it. Likewise
  // "\n" is an empty line and gives 0, while "" gives 1.
  const TLineCase cases[] = {
      {"  a b \t\r\n", 0, "a b", 0, "a b"},
      {"; all", -1, "", 1, ""},
      {"// all", -1, "", 1, ""},
      {"  // indented", -1, "", 0, ""},
      {"x ; y // z", 0, "x", 0, "x"},
      {"x // y ; z", 0, "x", 0, "x"},
      {"\n", -1, "", 0, ""},
      {"", -1, "", 1, ""},
      // Full-width slashes and semicolons are no comment marks.
      {"ソー／／；", 0, "ソー／／；", 0, "ソー／／；"},
  };
  for (const TLineCase& c : cases) {
    // Both functions change the text in place, so each gets its own copy.
    char a[kTextLineSize], b[kTextLineSize];
    snprintf(a, sizeof a, "%s", c.in);
    snprintf(b, sizeof b, "%s", c.in);
    EXPECT_EQ(TrimDataLine(a), c.trim) << c.in;
    EXPECT_STREQ(a, c.trimmed) << c.in;
    EXPECT_EQ(IsCommentLine(b), c.comment) << c.in;
    // What is left in the buffer of a comment line is not checked, so the rows with comment 1
    // leave commentLeft empty.
    if (c.comment == 0) {
      EXPECT_STREQ(b, c.commentLeft) << c.in;
    }
  }
}

TEST_F(TextFileTest, FilesOpenThroughThePacksByBareName) {
  WriteGameFile("data/table.txt", "1,2\r\n");
  ASSERT_EQ(MountPack("data", 0), 0);
  // The name has no folder and differs in case from the file on disk, yet must find it through the
  // mounted folder.
  const int32_t h = Int("textfile_open", {S("TABLE.TXT")});
  ASSERT_GT(h, 0);
  EXPECT_EQ(Int("textfile_read_int", {I(h)}), 1);
  EXPECT_EQ(Int("textfile_read_int", {I(h)}), 2);
  Int("textfile_close", {I(h)});
}

TEST_F(TextFileTest, AWrittenFileReadsBackByteForByte) {
  const std::string path = dir_ + "/Desktop-out.txt";
  // The answer has to be queued before textfile_create, which asks for the path during the call.
  HeadlessQueueFileDialogAnswers({{TFileDialogAnswer::Chosen, path}});
  const int32_t h = Int("textfile_create", {S("save.txt")});
  ASSERT_GT(h, 0);
  // A successful write returns the handle itself. The line feed inside "x\ny" is also written as
  // CR LF, so that one call yields two lines in the file.
  for (const char* line : {"abc", "日本語,1", "", "x\ny"}) EXPECT_EQ(Int("textfile_write_line", {I(h), S(line)}), h);
  // Writing is not reading: a read finds nothing.
  EXPECT_EQ(Text("textfile_read_line", {I(h)}), "");
  EXPECT_EQ(Int("textfile_close", {I(h)}), 0);
  // The bytes are compared only after the close, when buffered output has reached the file; they
  // also show that the attempted read added nothing.
  EXPECT_EQ(ReadWholeFile(path), "abc\r\n日本語,1\r\n\r\nx\r\ny\r\n");

  const int32_t r = TextFileAdopt(OpenOsFileStream(path, "rt"), false);
  // The first "" is the empty line that was written, the last one is the end of the file.
  for (const char* line : {"abc", "日本語,1", "", "x", "y", ""}) EXPECT_EQ(Text("textfile_read_line", {I(r)}), line);
  Int("textfile_close", {I(r)});

  // The dialog proposed the name on the desktop, with the text dialog's
  // filter, title and flags.
  ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
  const TFileDialog& d = HeadlessFileDialogs()[0];
  char desktop[260];
  // The expected folder comes from the same lookup at run time, so the test does not depend on the
  // host's desktop path.
  ASSERT_EQ(GetSpecialFolder(nullptr, kCsidlDesktopDirectory, desktop), 1);
  EXPECT_EQ(d.folder, desktop);
  EXPECT_EQ(d.file, "save.txt");
  EXPECT_EQ(d.filterName, "TXT Files (*.TXT)");
  EXPECT_EQ(d.filterPattern, "*.txt");
  EXPECT_EQ(d.defaultExtension, "txt");
  EXPECT_EQ(d.title, "テキストの保存");
  // The flags are compared as a whole, so an extra flag fails as well as a missing one.
  EXPECT_EQ(d.flags, kFileDialogOverwritePrompt | kFileDialogHideReadOnly);
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(TextFileTest, TheScriptProposesOnlyAName) {
  // Two answers for the first two calls; the third call must not open a dialog, so it has none.
  HeadlessQueueFileDialogAnswers({{TFileDialogAnswer::Cancelled, ""}, {TFileDialogAnswer::Cancelled, ""}});
  // The handle from textfile_create goes straight to textfile_close. The folder part is dropped at
  // backslashes here and at slashes in the next call, leaving only the last component.
  Int("textfile_close", {I(Int("textfile_create", {S("..\\..\\etc\\out.txt")}))});
  Int("textfile_close", {I(Int("textfile_create", {S("/tmp/x/out2.txt")}))});
  ASSERT_EQ(HeadlessFileDialogs().size(), 2u);
  EXPECT_EQ(HeadlessFileDialogs()[0].file, "out.txt");
  EXPECT_EQ(HeadlessFileDialogs()[1].file, "out2.txt");
  // A name that is only dots proposes nothing and asks nothing.
  const int32_t h = Int("textfile_create", {S("..")});
  // A handle is still given although no file was chosen. It stays open here and is closed by
  // TearDown.
  EXPECT_GT(h, 0);
  EXPECT_EQ(HeadlessFileDialogs().size(), 2u);
}

TEST_F(TextFileTest, ACancelledOrFailedDialogWritesNothing) {
  struct TDialogCase {
    const char* what;
    THeadlessFileAnswer answer;
    bool written;
    std::vector<std::string> boxes;
  };
  // The name adds 175 bytes to dir_ with its slash, so dir_ must be 17 to 84 bytes long for the
  // path to reach 192 and still fit 260 bytes with its NUL.
  const std::string near = dir_ + "/" + std::string(170, 'n') + ".txt";
  // This adds 255 bytes, so a dir_ of 5 bytes or more pushes the path past the buffer, while the
  // 254-byte name itself stays within the usual 255-byte limit for a file name.
  const std::string far = dir_ + "/" + std::string(250, 'f') + ".txt";
  const std::vector<TDialogCase> cases = {
      {"cancelled", {TFileDialogAnswer::Cancelled, ""}, false, {}},
      {"failed", {TFileDialogAnswer::Failed, ""}, false, {"エラーです"}},
      {"a path of 192 bytes or more is reported and used", {TFileDialogAnswer::Chosen, near}, true,
       {"ファイル名が長すぎます"}},
      {"a path the 260-byte buffer would cut is reported and not used", {TFileDialogAnswer::Chosen, far}, false,
       {"ファイル名が長すぎます"}},
  };
  for (const TDialogCase& c : cases) {
    // Each case compares the full list of boxes, so those of the case before must go first.
    HeadlessClearBoxes();
    HeadlessQueueFileDialogAnswers({c.answer});
    const int32_t h = Int("textfile_create", {S("out.txt")});
    ASSERT_GT(h, 0) << c.what;
    // With no file behind the handle the write still returns the handle, so a script runs on
    // unchanged after a cancelled dialog.
    EXPECT_EQ(Int("textfile_write_line", {I(h), S("line")}), h) << c.what;
    EXPECT_EQ(Int("textfile_close", {I(h)}), 0) << c.what;
    std::vector<std::string> boxes;
    for (const THeadlessBox& b : HeadlessBoxes()) boxes.push_back(b.text);
    EXPECT_EQ(boxes, c.boxes) << c.what;
    // The cancelled and failed answers carry no path, so there is no file to look for.
    if (!c.answer.path.empty()) {
      struct stat st;
      EXPECT_EQ(stat(c.answer.path.c_str(), &st) == 0, c.written) << c.what;
    }
    // Dialog trouble is told in a message box and not in the script error log.
    EXPECT_TRUE(TakeErrors().empty()) << c.what;
  }
}

TEST_F(TextFileTest, HandlesAreCheckedOnEveryCall) {
  const int32_t h = OpenBytes("1\n");
  ASSERT_GT(h, 0);
  EXPECT_EQ(Int("textfile_close", {I(h)}), 0);
  // The closed handle, a handle never given, and a page-like number.
  for (int32_t bad : {h, 0, -1, 0x12345678}) {
    EXPECT_EQ(Int("textfile_read_int", {I(bad)}), 0);
    EXPECT_EQ(Text("textfile_read_string", {I(bad)}), "");
    EXPECT_EQ(Text("textfile_read_line", {I(bad)}), "");
    EXPECT_EQ(Text("textfile_read_text_line", {I(bad)}), "");
    // A write returns whatever handle it was given, bad ones included, so its result alone does
    // not tell success from failure; the logged error does.
    EXPECT_EQ(Int("textfile_write_line", {I(bad), S("x")}), bad);
    EXPECT_EQ(Int("textfile_close", {I(bad)}), 0);
    const std::vector<std::string> errors = TakeErrors();
    // Six calls, one error each, in call order. The assertion guards the indexing below.
    ASSERT_EQ(errors.size(), 6u);
    EXPECT_EQ(errors[0], "textfile_read_int : テキストファイルのハンドルが不正です");
    EXPECT_EQ(errors[5], "textfile_close : テキストファイルのハンドルが不正です");
  }
}

TEST_F(TextFileTest, HandlesAreNotReusedWhileOpenAndTheirNumberIsBounded) {
  std::vector<int32_t> open;
  for (int k = 0; k < kTextFileMax; ++k) {
    open.push_back(OpenBytes("x\n"));
    ASSERT_GT(open.back(), 0);
    // Compares the newest handle with each earlier one, which over the whole loop covers every
    // pair.
    for (size_t j = 0; j + 1 < open.size(); ++j) ASSERT_NE(open[j], open.back());
  }
  // With the table full, adopting gives 0 and logs nothing; the single error expected below comes
  // from textfile_create.
  EXPECT_EQ(OpenBytes("x\n"), 0);
  HeadlessQueueFileDialogAnswers({{TFileDialogAnswer::Cancelled, ""}});
  EXPECT_EQ(Int("textfile_create", {S("a.txt")}), 0);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"textfile_create : 開いているテキストファイルが多すぎます"});
  Int("textfile_close", {I(open[0])});
  const int32_t again = OpenBytes("x\n");
  EXPECT_GT(again, 0);
  // The freed place can be used again, but under a different number, so a script still holding the
  // old handle does not reach the new file.
  EXPECT_NE(again, open[0]);
}

}  // namespace
