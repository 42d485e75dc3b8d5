// Replaying a window or block of the backlog into the message window: the
// same lines drawn again, the voice lines filled (and the voices played only
// by the waiting form), the unit's end, and the replay's own state.
#include <cstring>
#include <string>
#include <vector>

#include "message_fixture.h"
#include "text/text_builtins.h"

namespace {

std::string Text(const std::string& sjis) { return "    text " + ListingBytes(sjis) + "\n    msg\n"; }
std::string Cmd(const std::string& text) { return "    textcmd " + ListingBytes(text) + "\n"; }

std::vector<std::string> g_voices;

class ReplayTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    g_voices.clear();
    g_message_hooks.start_voice = [](const char* name, int32_t, int, int, int) { g_voices.push_back(name); };
  }
  // The notes of line events, in order.
  std::vector<std::string> Lines(size_t from = 0) const {
    std::vector<std::string> out;
    for (size_t i = from; i < g_notes_copy().size(); ++i) {
      if (g_notes_copy()[i].rfind("line(", 0) == 0) out.push_back(g_notes_copy()[i]);
    }
    return out;
  }
  const std::vector<std::string>& g_notes_copy() const { return const_cast<ReplayTest*>(this)->Notes(); }
};

// A window with a voiced quotation of two lines after a name, a line break
// and narration, shown, then cleared and replayed from its position.
std::string ShowThenReplay(const char* replay) {
  return "    locals int\n    builtin.drop console_clear 0\n" + Cmd("v1ev_001") + Text("太郎「あいうえおかきくけこさしすせそ」") +
         Cmd("n") + Text("地の文です") + Cmd("p") +
         "    push.i -1\n    builtin backlog_prev_window 1\n    set.i int _pos slot=0\n"
         "    builtin.drop 0x21 0\n    builtin.drop console_clear 0\n    load int _pos slot=0\n    builtin.drop " +
         replay + " 1\n    builtin.drop 0x21 0\n";
}

TEST_F(ReplayTest, NowaitRedrawsTheSameLinesAndFillsTheVoiceTableWithoutPlaying) {
  RunScript(ShowThenReplay("backlog_replay_nowait"));
  ASSERT_EQ(Snaps().size(), 2u);
  EXPECT_EQ(Snaps()[0], Snaps()[1]);
  // The lines of the replay are those of the first showing, no-wait set.
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 6u);
  const int id = page_->id;
  const std::string shown[] = {"line(" + std::to_string(id) + ",10,20,200,20,", "line(" + std::to_string(id) + ",30,45,140,20,",
                               "line(" + std::to_string(id) + ",10,70,100,20,"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i], shown[i] + "0)");
    EXPECT_EQ(lines[3 + i], shown[i] + "1)");
  }
  // The voice played once, when the script said so; the replay only noted it.
  EXPECT_EQ(g_voices, (std::vector<std::string>{"ev_001"}));
  const TMessageState& m = MessageState();
  ASSERT_EQ(m.voiceCount, 1);
  EXPECT_STREQ(m.voices[0].voice, "ev_001");
  EXPECT_EQ(m.voices[0].topY, 20);
  EXPECT_EQ(m.voices[0].height, 45 + 25 - 20);
  EXPECT_EQ(m.replayMode, 0);
  EXPECT_EQ(m.window.noWait, 0);
  EXPECT_EQ(main_->frames[0].frame_stamp, 0);
  // Nothing was recorded by the replay: the log ends with the second clear.
  EXPECT_EQ(BacklogTail(5), CommandItem("w"));
  EXPECT_EQ(BacklogUnitCount(kBacklogUnitWindows), 2);
}

TEST_F(ReplayTest, WaitingFormPlaysTheVoices) {
  RunScript(ShowThenReplay("backlog_replay"));
  EXPECT_EQ(Snaps()[0], Snaps()[1]);
  EXPECT_EQ(g_voices, (std::vector<std::string>{"ev_001", "ev_001"}));
  EXPECT_EQ(MessageState().voiceCount, 1);
}

TEST_F(ReplayTest, LastWindowAndFurtherVoicesOfOneQuotation) {
  MessageState().windowOpen = 1;
  PutBacklog(CommandItem("w") + TextItem("A") + CommandItem("w") + CommandItem("v0a") + TextItem("「あ") +
             CommandItem("v0b") + CommandItem("v0c") + TextItem("い」") + CommandItem("v0d") + TextItem("う"));
  RunScript("    push.i -1\n    builtin.drop backlog_replay_nowait 1\n");
  const TMessageState& m = MessageState();
  EXPECT_STREQ(m.windowText, "「あい」う");
  ASSERT_EQ(m.voiceCount, 1);
  EXPECT_STREQ(m.voices[0].voice, "a");
  EXPECT_STREQ(m.voices[0].moreVoices, "b,c");
  // A voice before narration waits in the next entry; it never opened.
  EXPECT_STREQ(m.voices[1].voice, "d");
  EXPECT_TRUE(g_voices.empty());
}

TEST_F(ReplayTest, BlockReplayEndsAtTheLineBreakAfterAPageWait) {
  MessageState().windowOpen = 1;
  PutBacklog(CommandItem("w") + TextItem("A") + CommandItem("n") + CommandItem("n") + TextItem("B") + CommandItem("p") +
             CommandItem("n") + TextItem("C"));
  // The block of B begins at the second \n; the newest block is C's.
  RunScript("    push.i 2\n    builtin backlog_block_pos 1\n    builtin.drop backlog_replay_nowait 1\n");
  EXPECT_STREQ(MessageState().windowText, "B");
  EXPECT_STREQ(MessageState().blockText, "");  // the page wait's line break
  MessageState().windowText[0] = '\0';
  RunScript("    push.i -2\n    builtin.drop backlog_replay_nowait 1\n");
  EXPECT_STREQ(MessageState().windowText, "C");
}

TEST_F(ReplayTest, ReplayedCommandsRunAndColoursAreLeftOut) {
  MessageState().windowOpen = 1;
  MessageState().window.textColour = 0x0000FF;
  PutBacklog(CommandItem("w") + CommandItem("c0x00ffffff0xffffffff") + CommandItem("s0x00000020") +
             CommandItem("l0x000000280x00000030") + TextItem("A"));
  RunScript("    push.i -1\n    builtin backlog_replay 1\n    builtin.drop 0x10 1\n");
  EXPECT_EQ(RunLog(), (std::vector<int>{0}));
  EXPECT_EQ(MessageState().window.textColour, 0x0000FF);
  EXPECT_EQ(MessageState().window.speed, 0x20);
  EXPECT_EQ(MessageState().window.cursorX, 0x28 + 10);
  EXPECT_EQ(MessageState().window.cursorY, 0x30);
  EXPECT_EQ(main_->frames[0].count, 1);
}

TEST_F(ReplayTest, AnEmptyOrDamagedLogEndsTheReplayAtOnce) {
  MessageState().windowOpen = 1;
  memset(MessageState().voices, 0, sizeof MessageState().voices);
  memset(MessageState().blockText, 0, sizeof MessageState().blockText);
  RunScript("    push.i -1\n    builtin.drop backlog_replay_nowait 1\n    push.i 39999\n"
            "    builtin.drop backlog_replay_nowait 1\n    push.i -7\n    builtin.drop backlog_replay 1\n");
  // With no voice line counted nothing is closed (entry -1 would lie in the
  // block text before the table).
  const std::vector<char> zeros(sizeof MessageState().blockText, 0);
  EXPECT_EQ(memcmp(MessageState().blockText, zeros.data(), zeros.size()), 0);
  EXPECT_EQ(MessageState().voiceCount, 0);
  EXPECT_EQ(MessageState().replayMode, 0);
  EXPECT_EQ(main_->frames[0].count, 1);
}

TEST_F(ReplayTest, ScriptCommandsAreIgnoredWhileAReplayRuns) {
  // A replay standing at its call in the main thread's frame.
  Load(Program("    push.i 0\n    ret", Handlers()));
  TMessageState& m = MessageState();
  m.replayMode = 1;
  m.replayThread = main_->id;
  m.replayDepth = 0;
  m.replayIp = main_->frames[0].ip;
  EXPECT_TRUE(IsReplayRunning());
  EXPECT_FALSE(IsBacklogRecording());
  RunTextCommand("s0x00000050", 1);
  EXPECT_EQ(m.window.speed, -1);
  RunTextCommand("s0x00000050", 0);
  EXPECT_EQ(m.window.speed, 0x50);
  EXPECT_EQ(BacklogTail(2), std::string(2, '\0'));  // not recorded
  // Once the frame has gone on elsewhere the replay is over.
  main_->frames[0].ip += 2;
  EXPECT_FALSE(IsReplayRunning());
  EXPECT_EQ(m.replayMode, 0);
  EXPECT_TRUE(IsBacklogRecording());
}

TEST_F(ReplayTest, PendingTextIsDrawnBeforeTheReplayStarts) {
  MessageState().windowOpen = 1;
  PutBacklog(CommandItem("w") + TextItem("B"));
  Load(Program("    text " + ListingBytes("A") + "\n    push.i -1\n    builtin.drop backlog_replay_nowait 1\n",
               Handlers()));
  FreeAllEventHandlers();
  RegisterHandlers();
  RunMore(10);
  // A was drawn and recorded first, so the last window holds B and A.
  EXPECT_STREQ(MessageState().windowText, "ABA");
  EXPECT_EQ(BacklogTail(8), TextItem("B") + TextItem("A"));
}

}  // namespace
