// The message instructions and the inline text commands: the events a
// speaker name, a quotation and line breaks raise, the command strings the
// build instruction makes, the operands, the buffers and the faults mended.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "message_fixture.h"
#include "graphics/screen.h"
#include "text/text_builtins.h"
#include "vm/script_error.h"

namespace {

using Strings = std::vector<std::string>;

std::string Text(const std::string& sjis) { return "    text " + ListingBytes(sjis) + "\n    msg\n"; }
std::string Cmd(const std::string& text) { return "    textcmd " + ListingBytes(text) + "\n"; }
std::string PushI(int32_t v) { return "    push.i " + std::to_string(v) + "\n"; }
std::string PushS(const std::string& sjis) { return "    push.s " + ListingBytes(sjis) + "\n"; }

std::string Line(int page, int x, int y, int w, int h, int nowait = 0) {
  return "line(" + std::to_string(page) + "," + std::to_string(x) + "," + std::to_string(y) + "," +
         std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(nowait) + ")";
}

// The command items recorded since the log was empty, oldest first.
Strings Commands() {
  Strings out;
  const uint8_t* b = GetBacklogBuffer();
  int p = kBacklogSize;
  while (p >= 2) {
    const int size = b[p - 2] | b[p - 1] << 8;
    if (size == 0) break;
    const std::string item(reinterpret_cast<const char*>(b) + p - size, static_cast<size_t>(size - 3));
    if (!item.empty() && item[0] == '\\') out.insert(out.begin(), item.substr(1));
    p -= size;
  }
  return out;
}

using MessageEngineTest = MessageTest;

TEST_F(MessageEngineTest, SpeakerNameThenQuotationWithHangingIndent) {
  const std::string said = "「あいうえおかきくけこさしすせそ」";
  RunScript(Text("太郎" + said));
  const int id = page_->id;
  // The window opens, the name goes to its event alone, then two lines: the
  // second starts at the indent behind "「".
  EXPECT_EQ(Notes(), (Strings{"open(0,0)", "name(太郎)", Line(id, 10, 20, 200, 20), Line(id, 30, 45, 140, 20)}));
  EXPECT_STREQ(MessageState().windowText, said.c_str());
  EXPECT_STREQ(MessageState().blockText, said.c_str());
  EXPECT_EQ(MessageState().window.cursorX, 170);
  EXPECT_EQ(MessageState().window.cursorY, 45);
  EXPECT_EQ(MessageState().quote, 0);
  EXPECT_FALSE(HasPendingMessageText());
  // The log keeps the text as the script gave it, once.
  EXPECT_EQ(BacklogTail(("太郎" + said).size() + 3), TextItem("太郎" + said));
  EXPECT_EQ(GetBacklogBuffer()[kBacklogSize - 3 - ("太郎" + said).size() - 1], 0);
}

TEST_F(MessageEngineTest, TextEndingMidLineLeavesTheCursorAfterIt) {
  MessageState().windowOpen = 1;
  RunScript(Text("あい") + Text("うえ"));
  EXPECT_EQ(Notes(), (Strings{Line(page_->id, 10, 20, 40, 20), Line(page_->id, 50, 20, 40, 20)}));
  EXPECT_STREQ(MessageState().windowText, "あいうえ");
}

TEST_F(MessageEngineTest, BracketPairsCollapse) {
  MessageState().windowOpen = 1;
  struct {
    const char* given;
    const char* shown;
  } cases[] = {
      {"「「あいう」」", "あいう"},
      {"「（あいう）」", "（あいう）"},
      {"「『あいう』」", "『あいう』"},
      {"え「「かき」」", "かき"},  // the name goes to its event first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    MessageState().windowText[0] = '\0';
    RunScript(Text(c.given));
    EXPECT_STREQ(MessageState().windowText, c.shown);
  }
}

TEST_F(MessageEngineTest, BarIsDrawnAsASpaceAndPermilleAsAWideSpace) {
  MessageState().windowOpen = 1;
  RunScript(Text("あ|い‰う"));
  EXPECT_STREQ(MessageState().windowText, "あ い　う");
  // The space (10 px from x 30) and the wide space (20 px from x 60) leave
  // no ink; the glyphs around them do.
  auto ink = [&](int x, int y) { return PageRow(page_, y)[4 * x] != 0; };
  EXPECT_TRUE(ink(20, 30));
  EXPECT_FALSE(ink(35, 30));
  EXPECT_TRUE(ink(50, 30));
  EXPECT_FALSE(ink(70, 30));
  EXPECT_TRUE(ink(90, 30));
}

TEST_F(MessageEngineTest, NewlinesAndTheSkipTopNewlineFlag) {
  MessageState().windowOpen = 1;
  RunScript("    builtin.drop console_skip_top_newline 0\n" + Cmd("n") + Text("あ") + Cmd("n") + Text("い"));
  // The first "n" at the window's top-left is dropped and not recorded.
  EXPECT_EQ(Commands(), (Strings{"n"}));
  EXPECT_EQ(Notes(), (Strings{Line(page_->id, 10, 20, 20, 20), "newline()", Line(page_->id, 10, 45, 20, 20)}));
  EXPECT_STREQ(MessageState().blockText, "い");
  EXPECT_STREQ(MessageState().windowText, "あい");
}

TEST_F(MessageEngineTest, QuotationTurnsNewlineIntoTheBlockKeepingOne) {
  MessageState().windowOpen = 1;
  RunScript(Text("「あ") + Cmd("n") + Text("い」") + Cmd("n"));
  EXPECT_EQ(Commands(), (Strings{"N", "n"}));
  EXPECT_STREQ(MessageState().blockText, "");
  EXPECT_STREQ(MessageState().windowText, "「あい」");
}

// The strings the build instruction makes, byte for byte, as they reach the
// log; expected texts typed from the command formats.
TEST_F(MessageEngineTest, BuiltCommandStringsAreExact) {
  MessageState().windowOpen = 1;
  RunScript(PushI(0x00FF8040) + PushI(-1) + Cmd("c") +
            PushS("ＭＳ 明朝") + PushI(24) + PushI(12) + PushI(30) + PushI(1) + Cmd("f") +
            PushI(1) + PushI(-99) + PushI(3) + PushI(-99) + PushI(-99) + PushI(6) + Cmd("g") +
            PushI(5) + PushI(7) + Cmd("l") + PushI(-3) + PushI(4) + Cmd("o") + PushI(80) + Cmd("s") +
            PushI(0) + Cmd("t") + PushS("イベント") + Cmd("x") + Cmd("p") + Cmd("r"));
  EXPECT_EQ(Commands(), (Strings{
                            "c0x00ff80400xffffffff",
                            "f0x000000180x0000000c0x0000001e0x00000001ＭＳ 明朝",
                            "g0x000000010xffffff9d0x000000030xffffff9d0xffffff9d0x00000006",
                            "l0x000000050x00000007",
                            "o0xfffffffd0x00000004",
                            "s0x00000050",
                            "t0x00000000",
                            "xイベント",
                            "p",
                            "r",
                        }));
  // The commands took effect; "g" passes the values that are not -99 in
  // their order, "x" its text.
  const TTextState& w = MessageState().window;
  EXPECT_EQ(w.textColour, 0x00FF8040);
  EXPECT_EQ(w.edge, -1);
  EXPECT_STREQ(w.face, "ＭＳ 明朝");
  EXPECT_EQ(w.thickened, 1);
  EXPECT_EQ(w.size, 24);
  EXPECT_EQ(w.width, 12);
  EXPECT_EQ(w.linePitch, 30);
  EXPECT_EQ(w.heightMode, 1);
  EXPECT_EQ(w.speed, -1);  // "p" resets the speed set by "s"
  EXPECT_EQ(Notes(), (Strings{"g(1,3,6)", "x(イベント)", "page()"}));
  // "r" after "o" put the cursor back where "l" left it.
  EXPECT_EQ(w.cursorX, 5);
  EXPECT_EQ(w.cursorY, 7);
  EXPECT_EQ(main_->frames[0].count, 1);  // every value was taken
}

TEST_F(MessageEngineTest, VerticalFaceCommandMarksTheFace) {
  Keys("TATEGAKI 1\n");
  RunScript(PushS("OvraniBox") + PushI(-1) + PushI(-1) + PushI(-1) + PushI(-1) + Cmd("f"));
  EXPECT_EQ(Commands(), (Strings{"f0xffffffff0xffffffff0xffffffff0xffffffff@OvraniBox"}));
  // Size and pitch kept, width half the size, the height mode kept.
  EXPECT_STREQ(MessageState().window.face, "@OvraniBox");
  EXPECT_EQ(MessageState().window.size, 20);
  EXPECT_EQ(MessageState().window.width, 10);
  EXPECT_EQ(MessageState().window.linePitch, 25);
}

TEST_F(MessageEngineTest, DValueJoinsThePendingText) {
  MessageState().windowOpen = 1;
  Load(Program("    text " + ListingBytes("値") + "\n" + PushI(42) + Cmd("d") + "    push.f 1.5\n" + Cmd("d") +
                   PushS("円") + Cmd("d") + "    msg\n",
               Handlers()));
  RunMore(5);
  EXPECT_STREQ(MessageState().windowText, "値421.500000円");
  EXPECT_TRUE(Commands().empty());
}

TEST_F(MessageEngineTest, ParseTextOperandReadsEightDigits) {
  struct {
    const char* text;
    int offset;
    uint32_t want;
  } cases[] = {
      {"c0x00ff80400xFFFFFFFF", 1, 0x00FF8040},
      {"c0x00ff80400xFFFFFFFF", 11, 0xFFFFFFFF},
      {"s0xAbCdEf01", 1, 0xABCDEF01},
      {"s0x12", 1, 0x12000000},  // the NUL ends the digits; the missing ones read 0
      {"s0x", 1, 0},
      {"s", 1, 0},
      {"l0x000000050x0000", 11, 0},
      {"s0x1z000002", 1, 0x10000002},  // no hex digit reads 0
      {"s0x00000010", 40, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTextOperand(c.text, c.offset), c.want) << c.text << " @" << c.offset;
}

TEST_F(MessageEngineTest, ShortCommandOperandsStopAtTheNul) {
  // Commands with too few digits (a log from a save file may hold them):
  // what is there counts.
  RunTextCommand("c0x0000ff", 0);
  RunTextCommand("l0x00000001", 0);
  EXPECT_EQ(MessageState().window.textColour, 0x0000FF00);
  EXPECT_EQ(MessageState().window.cursorX, 1);
  EXPECT_EQ(MessageState().window.cursorY, 0);
}

// wake(): records the calling frame's wake-up time.
int RecordWake(TArgs&) {
  RunLog().push_back(g_cur_frame->wait_until);
  g_cur_frame->wait_until = 0;
  PushInt(0);
  return 0;
}

TEST_F(MessageEngineTest, WaitCommandSleepsUnlessNoWait) {
  AddExtraBuiltin({"wake", 0x22, TBuiltinKind::Standard, RecordWake});
  g_run.frame_time = 1000;
  RunScript(PushI(500) + Cmd("t") + "    builtin.drop 0x22 0\n" + Cmd("z") + PushI(500) + Cmd("t") +
            "    builtin.drop 0x22 0\n");
  EXPECT_EQ(RunLog(), (std::vector<int>{1500, 0}));
}

TEST_F(MessageEngineTest, ClearCommandResetsTheWindow) {
  MessageState().windowOpen = 1;
  MessageState().voiceCount = 3;
  strcpy(MessageState().voices[0].voice, "old");
  RunScript(Text("あ") + PushI(16) + Cmd("s") + Cmd("z") + PushI(5) + PushI(5) + Cmd("o") + Cmd("w"));
  const TMessageState& m = MessageState();
  EXPECT_EQ(m.voiceCount, 0);
  EXPECT_EQ(m.voices[0].voice[0], 0);  // an old voice never counts again
  EXPECT_EQ(m.window.speed, -1);
  EXPECT_EQ(m.window.noWait, 0);
  EXPECT_EQ(m.window.cursorX, 10);
  EXPECT_EQ(m.window.cursorY, 20);
  EXPECT_EQ(m.savedFlag, 0);
  EXPECT_STREQ(m.windowText, "");
  EXPECT_EQ(Notes().back(), "clear()");
}

TEST_F(MessageEngineTest, RestoreWithoutASavedStateIsIgnored) {
  MessageState().windowOpen = 1;
  RunScript(PushI(0x40) + PushI(0x50) + Cmd("l") + Cmd("r"));
  EXPECT_EQ(MessageState().window.cursorX, 0x40);
  EXPECT_EQ(MessageState().window.cursorY, 0x50);
  EXPECT_EQ(TextStatePage(&MessageState().window), page_);
}

TEST_F(MessageEngineTest, VoiceCommandCarriesTheFlagsAndABoundedName) {
  struct TCall {
    std::string name;
    int32_t loop;
    int ungated, male, suppressed;
  };
  static std::vector<TCall> calls;
  calls.clear();
  g_message_hooks.start_voice = [](const char* name, int32_t loop, int ungated, int male, int suppressed) {
    calls.push_back({name, loop, ungated, male, suppressed});
  };
  Keys("VOICESKIPDEF 0\n");
  const std::string longName(400, 'a');
  RunScript("    builtin.drop voice_next_male 0\n    builtin.drop voice_next_skip 0\n" + Cmd("v3voice01") +
            Cmd("v0" + longName));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "voice01");
  EXPECT_EQ(calls[0].loop, 3);
  EXPECT_EQ(calls[0].ungated, 0);  // the text's voices follow the voice switches
  EXPECT_EQ(calls[0].male, 1);
  EXPECT_EQ(calls[0].suppressed, 1);
  EXPECT_EQ(calls[1].name, std::string(259, 'a'));
  EXPECT_EQ(calls[1].male, 0);
  EXPECT_EQ(calls[1].suppressed, 0);
}

TEST_F(MessageEngineTest, OverflowClearsTheWindowAndGoesOn) {
  Keys("HAMIDEOUT 0\n");
  MessageState().windowOpen = 1;
  SetWindow(10, 20, 40, 50);  // two characters a line, two lines
  RunScript(Text("あいうえおか"));
  const int id = page_->id;
  EXPECT_EQ(Notes(), (Strings{Line(id, 10, 20, 40, 20), Line(id, 10, 45, 40, 20), "clear()", Line(id, 10, 20, 40, 20)}));
  ASSERT_EQ(ScriptWarningLog().size(), 1u);
  EXPECT_NE(ScriptWarningLog()[0].find("message : ページからはみ出しました\nおか"), std::string::npos);
  EXPECT_TRUE(ScriptErrorLog().empty());
}

TEST_F(MessageEngineTest, AWindowLowerThanOneLineShowsItsTextOnce) {
  Keys("HAMIDEOUT 0\n");
  MessageState().windowOpen = 1;
  SetWindow(10, 20, 200, 15);
  RunScript(Text("あい"));
  EXPECT_EQ(Notes(), (Strings{Line(page_->id, 10, 20, 40, 20)}));
  EXPECT_TRUE(ScriptWarningLog().empty());
  // Overflowing after a line, it is cleared once and goes on at the origin.
  RunScript(Cmd("n") + Text("う"));
  EXPECT_EQ(Notes().back(), Line(page_->id, 10, 20, 20, 20));
  EXPECT_EQ(ScriptWarningLog().size(), 1u);
}

// Extreme windows, cursors and pitches from scripts or saved logs: the
// positions wrap as 32-bit ints (the sanitizers watch for overflow).
TEST_F(MessageEngineTest, ExtremePositionsWrap) {
  Keys("HAMIDEOUT 0\n");
  MessageState().windowOpen = 1;
  TTextState& w = MessageState().window;
  w.windowLeft = w.cursorX = INT32_MAX - 5;
  w.windowTop = w.cursorY = INT32_MIN + 5;
  w.windowWidth = INT32_MAX;
  w.windowHeight = INT32_MAX;
  RunTextCommand("f0x000000140xffffffff0x800000000xffffffff", 0);
  RunTextCommand("o0x7fffffff0x7fffffff", 0);
  RunTextCommand("n", 0);
  RunTextCommand("r", 0);
  RunScript(Text("あい") + "    builtin console_get_x 0\n    builtin.drop 0x10 1\n" + Cmd("n") + Text("う"));
  EXPECT_EQ(w.linePitch, INT32_MIN);
  Keys("HAMIDEOUT 0\nTATEGAKI 1\n");
  RunScript(Cmd("w") + Text("あい") + Cmd("n") + Text("う"));
  EXPECT_FALSE(HasPendingMessageText());
}

TEST_F(MessageEngineTest, ACharacterWiderThanTheWindowIsDrawnAnyway) {
  Keys("HAMIDEOUT 0\n");
  MessageState().windowOpen = 1;
  SetWindow(10, 20, 15, 60);
  RunScript(Text("あい"));
  // Each glyph on a line of its own, cut at the window's edge; the text is
  // used up instead of breaking lines forever.
  EXPECT_EQ(Notes(), (Strings{Line(page_->id, 10, 20, 20, 20), Line(page_->id, 10, 45, 20, 20)}));
  EXPECT_FALSE(HasPendingMessageText());
}

TEST_F(MessageEngineTest, AllTextBuffersInUseReportAndDropTheText) {
  MessageState().windowOpen = 1;
  char* held[kTextBufferCount];
  for (char*& b : held) b = TakeTextBuffer();
  EXPECT_EQ(TakeTextBuffer(), nullptr);
  RunScript(Text("あ"));
  ASSERT_FALSE(ScriptErrorLog().empty());
  EXPECT_NE(ScriptErrorLog()[0].find("テキストバッファ"), std::string::npos);
  EXPECT_FALSE(HasPendingMessageText());
  EXPECT_TRUE(Notes().empty());
  for (char* b : held) ReleaseTextBuffer(b);
  // The reset releases whatever was held.
  TakeTextBuffer();
  ResetMessageWindow();
  for (int i = 0; i < kTextBufferCount; ++i) EXPECT_EQ(MessageState().bufferInUse[i], 0);
}

TEST_F(MessageEngineTest, LongTextIsCutAtACharacterBoundary) {
  MessageState().windowOpen = 1;
  std::string text = "a";
  for (int i = 0; i < 600; ++i) text += "あ";
  Load(Program("    text " + ListingBytes(text) + "\n", Handlers()));
  RunMore(1);
  ASSERT_TRUE(HasPendingMessageText());
  const char* pending = MessageState().buffers[MessageState().pending];
  EXPECT_EQ(strlen(pending), 1023u);  // "a" and 511 whole characters
  EXPECT_EQ(std::string(pending), text.substr(0, 1023));
}

TEST_F(MessageEngineTest, TextOntoAnEightBitPageIsRefused) {
  MessageState().windowOpen = 1;
  TPage* gray = PageCreate8Clear(320, 240, 0);
  SetTextStatePage(&MessageState().window, gray);
  const std::vector<uint8_t> before(gray->pixels, gray->pixels + static_cast<size_t>(gray->stride) * gray->height);
  RunScript(Text("あいう"));
  EXPECT_EQ(std::vector<uint8_t>(gray->pixels, gray->pixels + before.size()), before);
  EXPECT_EQ(Notes(), (Strings{Line(gray->id, 10, 20, 60, 20)}));  // the window still goes on
}

TEST_F(MessageEngineTest, AFreedPageIsNotDrawnOn) {
  MessageState().windowOpen = 1;
  TPage* other = PageCreate32Clear(64, 64, 0);
  SetTextStatePage(&MessageState().window, other);
  PageFree(other, 1);
  RunScript(Text("あ"));
  EXPECT_EQ(Notes(), (Strings{Line(0, 10, 20, 20, 20)}));
}

TEST_F(MessageEngineTest, UnreadLineInSkipEverythingMode) {
  MessageState().windowOpen = 1;
  g_run.skip_everything = 1;
  SetLineRead(0);
  RunScript(Text("あいう"));
  g_run.skip_everything = 0;
  EXPECT_EQ(Notes(), (Strings{"unread()"}));
  EXPECT_FALSE(HasPendingMessageText());
}

TEST_F(MessageEngineTest, ResetDropsThePendingTextAndTheFlags) {
  Load(Program("    text " + ListingBytes("あ") + "\n", Handlers()));
  RunMore(1);
  MessageState().windowOpen = 1;
  MessageState().skipTopNewline = 1;
  MessageState().backlogSuppress = 2;
  MessageState().replayMode = 1;
  Keys("VOICESKIPDEF 1\n");
  ResetMessageWindow();
  const TMessageState& m = MessageState();
  EXPECT_FALSE(HasPendingMessageText());
  EXPECT_EQ(m.windowOpen, 0);
  EXPECT_EQ(m.skipTopNewline, 0);
  EXPECT_EQ(m.backlogSuppress, 0);
  EXPECT_EQ(m.replayMode, 0);
  EXPECT_EQ(m.skipVoiceNext, 1);
  EXPECT_TRUE(IsBacklogRecording());
}

TEST_F(MessageEngineTest, ConsoleOpenAndCloseRaiseOncePerChange) {
  RunScript("    push.i 7\n    push.i 3\n    builtin.drop console_open 2\n    builtin.drop console_open 0\n"
            "    builtin console_is_open 0\n    builtin.drop 0x10 1\n"
            "    builtin.drop console_close 0\n    builtin.drop console_close 0\n    builtin console_open 0\n"
            "    builtin.drop 0x10 1\n");
  EXPECT_EQ(Notes(), (Strings{"open(3,7)", "close(0,0)", "open(0,0)"}));
  EXPECT_EQ(RunLog(), (std::vector<int>{1, 0}));
  EXPECT_EQ(main_->frames[0].count, 1);
}

TEST_F(MessageEngineTest, ConsoleBuiltinsRecordTheirCommands) {
  MessageState().windowOpen = 1;
  RunScript(PushI(2) + PushI(1) + "    builtin.drop console_locate 2\n" + PushI(0x123456) +
            "    builtin.drop console_color 1\n" + PushS("OvraniBox") + "    builtin.drop console_font 1\n" +
            "    builtin.drop console_clear 0\n    builtin console_get_font_size 0\n    builtin.drop 0x10 1\n");
  EXPECT_EQ(Commands(), (Strings{"l0x000000010x00000002", "c0x001234560xffffffff",
                                 "f0xffffffff0xffffffff0xffffffff0x00000000OvraniBox", "w"}));
  EXPECT_EQ(MessageState().window.edge, -1);
  EXPECT_EQ(MessageState().window.width, 10);
  EXPECT_EQ(MessageState().window.heightMode, 0);
  EXPECT_EQ(RunLog(), (std::vector<int>{20}));
}

TEST_F(MessageEngineTest, ConsoleQueriesAndTheWindowSetUp) {
  TPage* target = PageCreate32Clear(100, 100, 0);
  RunScript(PushI(40) + PushI(60) + PushI(7) + PushI(5) + "    push.i " + std::to_string(target->id) +
            "\n    builtin.drop console_set 5\n" + PushI(9) + PushI(8) + "    builtin.drop console_set_locate 2\n" +
            "    builtin console_get_x 0\n    builtin.drop 0x10 1\n    builtin console_get_y 0\n    builtin.drop 0x10 1\n"
            "    builtin console_get_locate_x 0\n    builtin.drop 0x10 1\n"
            "    builtin console_get_locate_y 0\n    builtin.drop 0x10 1\n" +
            PushI(1) + PushI(2) + PushI(3) + PushI(4) + PushI(-5) + "    builtin.drop console_set 5\n");
  EXPECT_EQ(RunLog(), (std::vector<int>{3, 2, 8, 9}));
  // An unknown page is reported and the screen page serves.
  ASSERT_EQ(ScriptErrorLog().size(), 1u);
  EXPECT_EQ(ScriptErrorLog()[0], "console_set : ページが存在しません");
  EXPECT_EQ(MessageState().window.windowWidth, 2);
  EXPECT_EQ(TextStatePage(&MessageState().window), GetScreenPage());
}

TEST_F(MessageEngineTest, RecordingOffTwiceAndOnOnceStillRecordsNothing) {
  MessageState().windowOpen = 1;
  RunScript("    builtin.drop backlog_record_off 0\n    builtin.drop backlog_record_off 0\n"
            "    builtin.drop backlog_record_on 0\n" + Cmd("n") + Text("あ") +
            "    builtin.drop backlog_record_on 0\n    builtin.drop backlog_record_on 0\n" + Cmd("p"));
  // Nothing while suppressed; a surplus "on" does not turn recording off.
  EXPECT_EQ(BacklogTail(5), CommandItem("p"));
  EXPECT_EQ(GetBacklogBuffer()[kBacklogSize - 6], 0);
  EXPECT_STREQ(MessageState().windowText, "");  // suppressed lines are not kept either
}

}  // namespace
