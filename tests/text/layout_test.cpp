// Line layout with kinsoku on the test font: full-width characters are 20
// pixels wide, half-width ones 10, and the window line holds 100 pixels
// (five full-width characters) unless a case says otherwise.
#include <random>
#include <string>

#include "files/sjis.h"
#include "tests/text/text_fixture.h"
#include "vm/readmark.h"
#include "vm/run_control.h"

namespace {

struct TLine {
  std::string line, rest;
};

TLine Layout(TTextState* s, const std::string& text, int flags = 0) {
  std::vector<char> source(text.begin(), text.end());
  source.push_back('\0');
  std::vector<char> out(source.size() + 1, 'x');
  int unread = -1;
  LayoutTextLine(s, source.data(), out.data(), flags, &unread);
  EXPECT_EQ(unread, 0);
  return TLine{out.data(), source.data()};
}

TTextState Window(int room = 100) {
  TTextState s = BoxState(20, 10);
  s.windowLeft = 0;
  s.windowWidth = room;
  return s;
}

// The lists as the rules give them, typed here in Shift-JIS bytes for the
// characters the cases lean on.
TEST_F(TextTest, DefaultKinsokuLists) {
  const char* start =
      "ー、。，．」』）？！ぁぃぅぇぉっゃゅょゎァィゥェォャュョヮヵヶ゛゜ゝゞヽヾ〟・…：；‐】〕］｝〉》";
  const char* end = "「『（【‘“〔［｛〈《";
  EXPECT_EQ(SjisStrLen(start), 49);
  EXPECT_EQ(SjisStrLen(end), 11);
  for (const char* p = start; *p; p = SjisNextChar(p)) EXPECT_EQ(IsLineStartProhibited(p), 1) << p - start;
  for (const char* p = end; *p; p = SjisNextChar(p)) EXPECT_EQ(IsLineEndProhibited(p), 1) << p - end;
  EXPECT_EQ(IsLineStartProhibited("\x81\x5B"), 1);  // ー
  EXPECT_EQ(IsLineStartProhibited("\x81\x41"), 1);  // 、
  EXPECT_EQ(IsLineEndProhibited("\x81\x75"), 1);    // 「
  EXPECT_EQ(IsLineStartProhibited("\x81\x75"), 0);
  EXPECT_EQ(IsLineStartProhibited("あ"), 0);
  EXPECT_EQ(IsLineStartProhibited(nullptr), 0);
  EXPECT_EQ(IsLineEndProhibited(""), 0);
  // A single byte never matches inside a two-byte character of the list.
  EXPECT_EQ(IsLineStartProhibited("\x5B"), 0);
  EXPECT_EQ(IsLineEndProhibited("\x75"), 0);
}

TEST_F(TextTest, KinsokuListsComeFromTheKeys) {
  Keys("GYOUTOUKINSOKU あ\nGYOUMATUKINSOKU い\n");
  EXPECT_EQ(IsLineStartProhibited("あ"), 1);
  EXPECT_EQ(IsLineStartProhibited("、"), 0);
  EXPECT_EQ(IsLineEndProhibited("い"), 1);
  EXPECT_EQ(IsLineEndProhibited("「"), 0);
}

// The examples of every type, as a table.
TEST_F(TextTest, LayoutExamplesByType) {
  struct Case {
    int type;
    const char* text;
    const char* line;
    const char* rest;
  } cases[] = {
      // 0: the character after "「" overflows: "「" goes with it.
      {0, "あいうえ「かき", "あいうえ", "「かき"},
      // 0: "『" before "「": the line breaks before the overflow as it stands.
      {0, "あいう『「かき", "あいう『「", "かき"},
      // 0: "。" overflows: the character before it goes with it.
      {0, "あいうえお。か", "あいうえ", "お。か"},
      {0, "あいうえおかき", "あいうえお", "かき"},
      {0, "あいうえ、かき", "あいうえ、", "かき"},
      // 1: after "、" the line breaks before the overflowing character.
      {1, "あいうえ、かき", "あいうえ、", "かき"},
      // 1: an ordinary overflow breaks before it; nothing is carried.
      {1, "あいうえおかき", "あいうえお", "かき"},
      {1, "あいうえお。か", "あいうえ", "お。か"},
      // 1: two brackets go to the next line together.
      {1, "あいう『「かき", "あいう", "『「かき"},
      {1, "あいうえ「かき", "あいうえ", "「かき"},
      // 1: line-start punctuation before an overflowing "。" stays.
      {1, "あいうえ、。か", "あいうえ、", "。か"},
      // 2 with width 10: the first allowed break within 40 pixels of the end.
      {2, "あいうえおか", "あいう", "えおか"},
      {2, "あい「うえお", "あい「う", "えお"},
      {2, "あいう、えお", "あいう、", "えお"},
      // Half-width characters are 10 wide.
      {0, "abcdefghijk", "abcdefghij", "k"},
      {0, "ab", "ab", ""},
  };
  for (const Case& c : cases) {
    Keys("KINSOKU_TYPE " + std::to_string(c.type) + "\n");
    TTextState s = Window();
    TLine r = Layout(&s, c.text);
    EXPECT_EQ(r.line, c.line) << "type " << c.type << " " << c.text;
    EXPECT_EQ(r.rest, c.rest) << "type " << c.type << " " << c.text;
  }
}

// Two brackets are carried together, but never from the line's start: the
// same rule would meet them on every line and no line would hold anything.
TEST_F(TextTest, CarryNeverEmptiesTheLine) {
  for (int type : {1, 2}) {
    Keys("KINSOKU_TYPE " + std::to_string(type) + "\n");
    TTextState s = Window(50);
    TLine r = Layout(&s, "『「かき");
    EXPECT_EQ(r.line, "『「") << type;
    EXPECT_EQ(r.rest, "かき") << type;
  }
  // The early break waits for the first character at the line's start.
  Keys("KINSOKU_TYPE 2\n");
  TTextState s = Window(50);
  EXPECT_EQ(Layout(&s, "あいう").line, "あ");
  s.cursorX = 10;  // mid-line: the text may move to the next line at once
  EXPECT_EQ(Layout(&s, "あいう").line, "");
}

TEST_F(TextTest, CharacterWiderThanTheRoomGivesAnEmptyLine) {
  TTextState s = Window(15);
  TLine r = Layout(&s, "あい");
  EXPECT_EQ(r.line, "");
  EXPECT_EQ(r.rest, "あい");
  // The room left right of the cursor counts, not the window's width.
  TTextState t = Window(100);
  t.cursorX = 90;
  r = Layout(&t, "あい");
  EXPECT_EQ(r.line, "");
  t.cursorX = 80;
  r = Layout(&t, "あい");
  EXPECT_EQ(r.line, "あ");
}

// A quotation: continuation lines start at the indent (INDENTOFFSET plus
// the width up to and including "「"); "」" ends it; SPACEINDENT 0: none.
TEST_F(TextTest, HangingIndentOfQuotations) {
  struct Case {
    const char* keys;
    int indent;
  } cases[] = {{"", 20}, {"INDENTOFFSET 5\n", 25}, {"SPACEINDENT 0\n", 0}};
  for (const Case& c : cases) {
    Keys(c.keys);
    TTextState s = Window();
    TLine r = Layout(&s, "「あいうえおかきくけ」こ");
    EXPECT_EQ(r.line, "「あいうえ");
    EXPECT_EQ(s.hangingIndent, c.indent) << c.keys;
    s.cursorX = s.windowLeft + s.hangingIndent;
    r = Layout(&s, r.rest);
    EXPECT_EQ(r.line, c.indent == 25 ? "おかき" : "おかきく") << c.keys;
    while (!r.rest.empty()) {
      s.cursorX = s.windowLeft + s.hangingIndent;
      r = Layout(&s, r.rest);
    }
    EXPECT_EQ(s.hangingIndent, 0) << c.keys;
  }
}

TEST_F(TextTest, BracketFlagOpensTheIndent) {
  TTextState s = Window();
  Layout(&s, "（あいうえおか");
  EXPECT_EQ(s.hangingIndent, 0);
  Layout(&s, "（あいうえおか", kLayoutBracketIndent);
  EXPECT_EQ(s.hangingIndent, 20);
  Layout(&s, "あ）", kLayoutBracketIndent);
  EXPECT_EQ(s.hangingIndent, 0);
  Layout(&s, "『あ", kLayoutBracketIndent);
  EXPECT_EQ(s.hangingIndent, 20);
  Layout(&s, "』", kLayoutBracketIndent);
  EXPECT_EQ(s.hangingIndent, 0);
}

// Full-width spaces, then ASCII ones, then full-width ones again are dropped
// at an indented line start, and only there.
TEST_F(TextTest, LeadingSpacesOnIndentedLines) {
  TTextState s = Window();
  s.hangingIndent = 20;
  s.cursorX = 20;
  EXPECT_EQ(Layout(&s, "　　 　 あ").line, " あ");
  s.cursorX = 0;
  EXPECT_EQ(Layout(&s, "　　あ").line, "　　あ");
  s.hangingIndent = 0;
  EXPECT_EQ(Layout(&s, "　あ").line, "　あ");
  Keys("SPACEINDENT 0\n");
  s.hangingIndent = 20;
  s.cursorX = 20;
  EXPECT_EQ(Layout(&s, "　あ").line, "　あ");
}

// A "「" carried to the next line, or one that ends a line, leaves the indent
// as it was; the line it lands on sets it.
TEST_F(TextTest, CarriedBracketSetsTheIndentWhereItLands) {
  for (int type : {0, 1}) {
    Keys("KINSOKU_TYPE " + std::to_string(type) + "\n");
    TTextState s = Window();
    TLine r = Layout(&s, "あいうえ「かき");
    EXPECT_EQ(r.rest, "「かき");
    EXPECT_EQ(s.hangingIndent, 0) << type;
    s.cursorX = s.windowLeft + s.hangingIndent;
    Layout(&s, r.rest);
    EXPECT_EQ(s.hangingIndent, 20) << type;
  }
  Keys("KINSOKU_TYPE 0\n");
  TTextState s = Window();
  TLine r = Layout(&s, "あいう『「かき");
  EXPECT_EQ(r.line, "あいう『「");  // "「" ends the line
  EXPECT_EQ(s.hangingIndent, 0);
  // Text that simply runs out after "「" keeps the indent: the line goes on.
  s = Window();
  Layout(&s, "あ「");
  EXPECT_EQ(s.hangingIndent, 40);
  // Carrying "」" back undoes its clearing.
  s = Window();
  s.hangingIndent = 20;
  r = Layout(&s, "あいうえ」。");
  EXPECT_EQ(r.rest, "」。");
  EXPECT_EQ(s.hangingIndent, 20);
}

// Vertical writing: the room runs down the window from the cursor, and the
// indented start is the window's top plus the indent.
TEST_F(TextTest, VerticalLinesRunDownTheWindow) {
  Keys("TATEGAKI 1\n");
  TTextState s = Window(2000);
  SetTextStateFace(&s, "@OvraniBox");
  s.windowTop = 10;
  s.windowHeight = 60;
  s.cursorY = 10;
  TLine r = Layout(&s, "「あいうえ");
  EXPECT_EQ(r.line, "「あい");
  EXPECT_EQ(s.hangingIndent, 20);
  s.cursorY = 30;
  EXPECT_EQ(Layout(&s, "　う").line, "う");
}

TEST_F(TextTest, WidthsOfPlacedCharactersGoToTheTable) {
  TTextState s = Window();
  Layout(&s, "aあb");
  EXPECT_EQ(TextWidthTable()[0], 10);
  EXPECT_EQ(TextWidthTable()[1], 20);
  EXPECT_EQ(TextWidthTable()[2], 10);
}

TEST_F(TextTest, SkipEverythingEmptiesTheSource) {
  SetSkipMode(6);
  TTextState s = Window();
  char source[] = "あいう";
  char out[16] = "x";
  int unread = -1;
  SetLineRead(0);
  LayoutTextLine(&s, source, out, 0, &unread);
  EXPECT_STREQ(source, "");
  EXPECT_STREQ(out, "");
  EXPECT_EQ(unread, 1);
  char again[] = "あ";
  SetLineRead(1);
  LayoutTextLine(&s, again, out, 0, &unread);
  EXPECT_EQ(unread, 0);
  SetSkipMode(0);
}

// Random texts laid out line after line as the message engine does: the
// lines and the dropped leading spaces give the text back; no line is wider
// than its room; at most two characters that fit are carried; and the text
// is used up without a run of empty lines.
TEST_F(TextTest, LayoutPropertiesOnRandomTexts) {
  const char* pieces[] = {"あ", "い", "「", "」", "『", "』", "（", "）", "、", "。", "ー", "ゃ",
                          "　", " ", "a", "b", "!", "漢", "字", "…", "？", "【", "】"};
  std::mt19937 rng(12345);
  for (int round = 0; round < 600; ++round) {
    const int type = round % 3;
    Keys("KINSOKU_TYPE " + std::to_string(type) + (round % 5 == 0 ? "\nSPACEINDENT 0\n" : "\n"));
    const int room = 60 + static_cast<int>(rng() % 200);
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    const int flags = rng() % 2 ? kLayoutBracketIndent : 0;
    TTextState s = Window(room);
    std::string rebuilt;
    std::string source = text;
    int empties = 0;
    for (int line_no = 0; !source.empty(); ++line_no) {
      ASSERT_LT(line_no, 1000) << text;
      const std::string before = source;
      TLine r = Layout(&s, source, flags);
      // The source lost a prefix of spaces, then the line.
      ASSERT_GE(before.size(), r.line.size() + r.rest.size());
      const std::string dropped = before.substr(0, before.size() - r.line.size() - r.rest.size());
      ASSERT_EQ(before.substr(dropped.size()), r.line + r.rest) << text;
      for (char ch : dropped) ASSERT_TRUE(ch == ' ' || ch == '\x81' || ch == '\x40') << text;
      rebuilt += dropped + r.line;
      // Widths: full-width 20, half-width 10.
      int width = 0, chars = 0;
      for (const char* p = r.line.c_str(); *p; p = SjisNextChar(p), ++chars)
        width += SjisNextChar(p) - p == 2 ? 20 : 10;
      const int line_room = room - (s.cursorX - s.windowLeft);
      ASSERT_LE(width, line_room) << text;
      // Characters that would have fit but were left for the next line.
      int fit = 0, total = 0;
      for (const char* p = r.rest.c_str(); *p; p = SjisNextChar(p)) {
        total += SjisNextChar(p) - p == 2 ? 20 : 10;
        if (width + total > line_room) break;
        ++fit;
      }
      ASSERT_LE(fit, type == 2 ? 2 + 2 * 2 : 2) << text << " line " << r.line;
      empties = r.line.empty() ? empties + 1 : 0;
      ASSERT_LT(empties, 2) << text << " room " << room << " type " << type << " flags " << flags << " cursor " << s.cursorX << " rest " << r.rest << " indent " << s.hangingIndent;
      s.cursorX = s.windowLeft + s.hangingIndent;
      source = r.rest;
    }
    ASSERT_EQ(rebuilt, text);
  }
}

}  // namespace
