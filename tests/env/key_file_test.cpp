// The key file format: macros, chains and the line limit, the end marker,
// comments, the "|" rule, line ends and duplicates.
#include <string>
#include <vector>

#include "env_fixture.h"
#include "files/pack.h"

namespace {

// Writes small key files into the fixture's temporary folder, loads them and compares the
// resulting entries as text, where "<absent>" stands for a key without an entry. Entries pile up
// over several loads until FreeEnvEntries, and a key keeps the value it got first, so a test that
// loads more than once either clears in between or relies on that. The loader answers with the
// number of lines read over the whole chain, or -1 when the first file cannot be opened. A chained
// file is opened during the load, so the tests write it beforehand.
std::string Lines(const std::string& prefix, int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += prefix + std::to_string(i) + " v" + std::to_string(i) + "\n";
  return out;
}

// Keys that a case does not list go unchecked: the case for the marker's first five bytes says
// nothing about A, for example.
struct TKeyCase {
  const char* what;
  std::string file;
  std::vector<std::pair<std::string, std::string>> expect;  // key -> value or "<absent>"
};

class KeyFileTest : public EnvTest {};

TEST_F(KeyFileTest, Cases) {
  // One read takes at most 511 bytes of a line: "K " and 509 of the x fill the first, and the
  // other 600 - 509 = 91 become a line of their own, which is a key without a value and so makes
  // no entry.
  const std::string long_x(600, 'x');
  // The macro cases fix the order of expansion: one pass over the numbers, upward. With %2 as
  // "a%3b" and %3 as "C", %2 is replaced first and its %3 is still to come, giving "aCb"; a %2
  // that comes out of %3 is met too late and stays. For blanks, a value may start 100 bytes after
  // the start of its key (99 blanks after "K"), but not 101.
  const std::vector<TKeyCase> cases = {
      {"macro used twice", "#define%1 word\nK %1 and %1\n", {{"K", "word and word"}}},
      {"undefined macro stays", "K x%1y%1\n", {{"K", "x%1y%1"}}},
      {"lower macro inside a higher one is expanded", "#define%2 a%3b\n#define%3 C\nK %2\n", {{"K", "aCb"}}},
      {"higher macro inside a lower one stays", "#define%3 a%2b\n#define%2 C\nK %3\n", {{"K", "a%2b"}}},
      {"a macro holding itself expands once", "#define%1 <%1>\nK %1\n", {{"K", "<%1>"}}},
      {"macro stored as written", "#define%1 p%2q\n#define%2 R\nK %1\n#define%2 S\nL %1\n",
       {{"K", "pRq"}, {"L", "pSq"}}},
      {"macro without value is empty", "#define%4\nK a%4b\n", {{"K", "ab"}}},
      {"macro lines make no entry", "#define%1 v\n", {{"#define%1", "<absent>"}}},
      {"bars become blanks", "K a|b||c\n", {{"K", "a b  c"}}},
      {"a bar as trail byte stays", "K ポ|\n", {{"K", "ポ "}}},
      {"bars from macros become blanks", "#define%1 x|y\nK %1\n", {{"K", "x y"}}},
      {"end marker", "A 1\n[EOF]\nB 2\n", {{"A", "1"}, {"B", "<absent>"}}},
      {"end marker by its first five bytes", "A 1\n[EOF] trailing\nB 2\n", {{"B", "<absent>"}}},
      {"CR LF", "A 1\r\nB two words\r\n", {{"A", "1"}, {"B", "two words"}}},
      {"a lone CR cuts the line", "A 1\rB 2\nC 3\n", {{"A", "1"}, {"B", "<absent>"}, {"C", "3"}}},
      {"no newline at the end", "A 1\nB last", {{"B", "last"}}},
      {"0x1A ends the file", "A 1\n\x1A" "B 2\n", {{"A", "1"}, {"B", "<absent>"}}},
      {"first duplicate wins", "K first\nK second\n", {{"K", "first"}}},
      {"key-only lines make no entry", "K\nL   \nM\t\n", {{"K", "<absent>"}, {"L", "<absent>"}, {"M", "<absent>"}}},
      {"blank, tab and slash lines are comments", " A 1\n\tB 2\n/C 3\n//D 4\n\nE 5\n",
       {{"A", "<absent>"}, {"B", "<absent>"}, {"/C", "<absent>"}, {"E", "5"}}},
      {"tab between key and value", "K\tvalue\n", {{"K", "value"}}},
      {"inner and trailing blanks kept", "K  a  b  \n", {{"K", "a  b  "}}},
      {"keys are case-sensitive", "key 1\n", {{"KEY", "<absent>"}, {"key", "1"}}},
      {"value within 100 bytes of the key", "K" + std::string(99, ' ') + "v\n", {{"K", "v"}}},
      {"value beyond 100 bytes of the key", "K" + std::string(100, ' ') + "v\n", {{"K", "<absent>"}}},
      {"a short line reads no bytes of a longer one before it",
       "LONGKEY " + std::string(60, 'z') + "\nB\n", {{"B", "<absent>"}}},
      {"a long line goes on as the next line", "K " + long_x + "\n",
       {{"K", std::string(509, 'x')}, {std::string(91, 'x'), "<absent>"}}},
      {"expansion cut at 511 bytes", "#define%1 " + std::string(300, 'm') + "\nK %1%1\n",
       {{"K", std::string(511, 'm')}}},
      {"chain without a file name is ignored", "#chain\nK 1\n", {{"K", "1"}, {"#chain", "<absent>"}}},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a K left by an earlier case would win over the K of this one, since the first
    // duplicate is kept.
    FreeEnvEntries();
    ASSERT_GE(Load(c.file), 0);
    for (const auto& [key, value] : c.expect) EXPECT_EQ(Value(key.c_str()), value) << key;
  }
}

TEST_F(KeyFileTest, MacrosResetOnEachLoad) {
  Load("#define%1 one\nA %1\n");
  // No clearing between the loads: A must survive the second one, while the text of %1 must not,
  // so B keeps the two characters as written.
  Load("B %1\n", "second.env");
  EXPECT_EQ(Value("A"), "one");
  EXPECT_EQ(Value("B"), "%1");
}

TEST_F(KeyFileTest, LineLimitInOneFile) {
  EXPECT_EQ(Load(Lines("K", 1, 500)), 400);
  EXPECT_EQ(Value("K400"), "v400");
  EXPECT_EQ(Value("K401"), "<absent>");
}

TEST_F(KeyFileTest, ChainCountsLinesOverTheWholeChain) {
  // 299 comment lines, the chain at line 300, then lines that are never read.
  std::string first;
  for (int i = 0; i < 299; ++i) first += "/ comment\n";
  first += "#chain " + Path("second.env") + "\n" + "AFTER 1\n";
  WriteFileBytes(Path("second.env"), Lines("S", 1, 150));
  // The comment lines and the chain line count too: 299 + 1 leaves 100 of the 400 lines for the
  // second file, so S100 is the last key read.
  EXPECT_EQ(Load(first), 400);
  EXPECT_EQ(Value("AFTER"), "<absent>");
  EXPECT_EQ(Value("S100"), "v100");
  EXPECT_EQ(Value("S101"), "<absent>");
}

TEST_F(KeyFileTest, ChainKeepsMacrosAndDuplicates) {
  WriteFileBytes(Path("b.env"), "K from b\nM %1\n#chain " + Path("c.env") + "\n");
  WriteFileBytes(Path("c.env"), "N %1 in c\n");
  // The two blanks after the chained name must be dropped, or b.env would not be found.
  Load("#define%1 mac\nK from a\n#chain " + Path("b.env") + "  \n");
  EXPECT_EQ(Value("K"), "from a");
  EXPECT_EQ(Value("M"), "mac");
  EXPECT_EQ(Value("N"), "mac in c");
  // The tail is the entry added last, here from the last file of the chain.
  EXPECT_STREQ(GetEnvTail()->key, "N");
}

TEST_F(KeyFileTest, MissingFiles) {
  // -1 is for the first file alone; a chain that leads nowhere still answers with the lines read
  // so far, the chain line among them.
  EXPECT_EQ(LoadEnvFile(Path("none.env").c_str()), -1);
  // A chain to a missing file keeps what was read before it.
  EXPECT_EQ(Load("A 1\n#chain " + Path("gone.env") + "\nB 2\n"), 2);
  EXPECT_EQ(Value("A"), "1");
  EXPECT_EQ(Value("B"), "<absent>");
}

// A file that lies inside a longer stream (an archive entry) ends at its size.
TEST_F(KeyFileTest, OpenerSizeBoundsTheFile) {
  // Static because the opener below captures nothing and could not reach a local variable.
  static std::string path;
  path = Path("archive.bin");
  WriteFileBytes(path, "A 1\nB 2\nC 3\n");
  // The stream itself goes on for 12 bytes, so C is left out only if the loader stops at the
  // reported size instead of at the end of the stream.
  SetEnvFileOpener([](const char*, long* size) -> FILE* {
    *size = 8;  // "A 1\nB 2\n"
    return fopen(path.c_str(), "rb");
  });
  LoadEnvFile("ovrani.env");
  SetEnvFileOpener(EnvOpenAsPath);
  EXPECT_EQ(Value("B"), "2");
  EXPECT_EQ(Value("C"), "<absent>");
}

TEST_F(KeyFileTest, IntAndStringReads) {
  Load("N  42  \nNEG -7\nWORD abc\nLONG abcdef\n");
  EXPECT_EQ(GetEnvInt("N", 1), 42);
  EXPECT_EQ(GetEnvInt("NEG", 1), -7);
  // A key that is present but has no digits reads as 0; the default is for a missing key.
  EXPECT_EQ(GetEnvInt("WORD", 5), 0);
  EXPECT_EQ(GetEnvInt("MISSING", 5), 5);
  // Room for three characters and the closing zero; the default text is cut to fit just like a
  // value.
  char buf[4];
  EXPECT_STREQ(GetEnvString("LONG", buf, sizeof buf, "d"), "abc");
  EXPECT_STREQ(GetEnvString("MISSING", buf, sizeof buf, "default"), "def");
  char big[16];
  EXPECT_STREQ(GetEnvString("N", big, sizeof big, ""), "42  ");
  EXPECT_EQ(DecimalToInt("  +12x"), 12);
  EXPECT_EQ(DecimalToInt("99999999999"), 2147483647);
  // Written as a difference because 2147483648 does not fit an int, so its negation would not be
  // an int constant. Values out of range stop at the nearest limit.
  EXPECT_EQ(DecimalToInt("-99999999999"), -2147483647 - 1);
}

}  // namespace

namespace {

// The default opener: the key file and its chain found by bare name in a
// mounted folder pack, CR LF line ends as a Windows editor writes them.
TEST_F(KeyFileTest, ThroughAFolderPack) {
  std::string data = Path("envpack");
  ASSERT_TRUE(std::filesystem::create_directories(data));
  WriteFileBytes(data + "/ovrani.env", "TITLEBAR packed game\r\n#chain more.env\r\nAFTER x\r\n");
  WriteFileBytes(data + "/more.env", "STARTUP first\r\n");
  ASSERT_EQ(MountPack(data.c_str(), 0), 0);
  SetEnvFileOpener(nullptr);
  // Three lines: the title, the chain and STARTUP. The chain does not return, so AFTER is not
  // counted.
  EXPECT_EQ(LoadEnvFile("ovrani.env"), 3);
  SetEnvFileOpener(EnvOpenAsPath);
  UnmountPack(data.c_str());
  EXPECT_EQ(Value("TITLEBAR"), "packed game");
  EXPECT_EQ(Value("STARTUP"), "first");
  EXPECT_EQ(Value("AFTER"), "<absent>");
}

}  // namespace
