// The backlog's bytes after scripted messages, the unit walks and counts on
// logs made here from the item layout, and dropping the newest window on
// every kind of log, damaged ones included.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "message_fixture.h"

namespace {

using BacklogTest = MessageTest;

// Each call makes a message of its own: the msg after the text ends it, so two calls in a row are
// expected as two items in the log, not one joined item.
std::string Text(const std::string& sjis) { return "    text " + ListingBytes(sjis) + "\n    msg\n"; }
std::string Cmd(const std::string& text) { return "    textcmd " + ListingBytes(text) + "\n"; }

// The log lies against the end of the buffer, so everything before its last tail bytes must be
// zero; a tail of 0 checks the whole buffer. The tail must not exceed kBacklogSize, or the
// unsigned subtraction wraps and the loop runs past the end.
bool FrontIsZero(size_t tail) {
  const uint8_t* b = GetBacklogBuffer();
  for (size_t i = 0; i < kBacklogSize - tail; ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

TEST_F(BacklogTest, ScriptedMessagesLeaveTheseBytes) {
  RunScript("    builtin.drop console_clear 0\n" + Text("あいう") + Cmd("n") + Text("「えお」") +
            "    push.i 255\n    push.i 0x00112233\n" + Cmd("c") + Cmd("p") + Text("か") + Text("き"));
  // The leading w item comes from console_clear. The c item carries its two arguments in the order
  // they were pushed, each as eight hex digits, so 255 is kept as 0x000000ff.
  const std::string want = CommandItem("w") + TextItem("あいう") + CommandItem("n") + TextItem("「えお」") +
                           CommandItem("c0x000000ff0x00112233") + CommandItem("p") + TextItem("か") + TextItem("き");
  EXPECT_EQ(BacklogTail(want.size()), want);
  EXPECT_TRUE(FrontIsZero(want.size()));
  EXPECT_TRUE(CheckBacklogChain(GetBacklogBuffer()));
}

// An empty log still counts as one unit of either kind, and the walks and block positions answer
// kBacklogSize, one past the last byte.
TEST_F(BacklogTest, EmptyLogHasOneWindowAndOneBlock) {
  EXPECT_EQ(BacklogUnitCount(kBacklogUnitWindows), 1);
  EXPECT_EQ(BacklogUnitCount(kBacklogUnitBlocks), 1);
  EXPECT_EQ(BacklogPrevUnit(-1), kBacklogSize);
  EXPECT_EQ(BacklogPrevUnit(-2), kBacklogSize);
  EXPECT_EQ(BacklogNextUnit(-1), kBacklogSize);
  EXPECT_EQ(BacklogBlockPosition(3), kBacklogSize);
}

// \w A \n \p \n B \w C \n D: two windows; blocks at the first \w, at the
// \n after \p and at the second \w.
struct TLog {
  int32_t w1, n1, p, n2, b, w2, c, n3, d;
};
TLog PutSample() {
  const std::string items[] = {CommandItem("w"), TextItem("A"), CommandItem("n"), CommandItem("p"), CommandItem("n"),
                               TextItem("B"),    CommandItem("w"), TextItem("C"), CommandItem("n"), TextItem("D")};
  std::string all;
  std::vector<int32_t> at;
  for (const std::string& i : items) all += i;
  // An item takes its characters plus three bytes, and a command one more for its backslash: 5
  // bytes for \w, 4 for A. The ten items make 46 bytes, so w1 is kBacklogSize - 46 and w2, with 28
  // bytes of items ahead of it, kBacklogSize - 18.
  int32_t pos = kBacklogSize - static_cast<int32_t>(all.size());
  for (const std::string& i : items) {
    at.push_back(pos);
    pos += static_cast<int32_t>(i.size());
  }
  PutBacklog(all);
  // The text A at index 1 has no field, so the indices jump from 0 to 2. An item added to the list
  // shifts the index of those behind it.
  return TLog{at[0], at[2], at[3], at[4], at[5], at[6], at[7], at[8], at[9]};
}

TEST_F(BacklogTest, WalksByWindowsAndBlocks) {
  const TLog l = PutSample();
  // -1 starts from the end of the log and switches to windows, as -2 does below to blocks. A call
  // with a real position goes by the unit in force, which is why w2 leads to w1 here and to n2
  // further down.
  EXPECT_EQ(BacklogPrevUnit(-1), l.w2);
  EXPECT_EQ(GetBacklogUnitMode(), kBacklogUnitWindows);
  EXPECT_EQ(BacklogPrevUnit(l.w2), l.w1);
  // The oldest unit answers with its own position, which marks the end of the walk back.
  EXPECT_EQ(BacklogPrevUnit(l.w1), l.w1);
  EXPECT_EQ(BacklogUnitCount(kBacklogUnitWindows), 2);
  EXPECT_EQ(BacklogNextUnit(l.w1), l.w2);
  EXPECT_EQ(BacklogNextUnit(l.w2), l.w2);  // nothing follows
  EXPECT_EQ(BacklogNextUnit(-1), kBacklogSize);

  EXPECT_EQ(BacklogPrevUnit(-2), l.w2);
  EXPECT_EQ(GetBacklogUnitMode(), kBacklogUnitBlocks);
  EXPECT_EQ(BacklogPrevUnit(l.w2), l.n2);  // the \n after \p; the one after A is no boundary
  EXPECT_EQ(BacklogPrevUnit(l.n2), l.w1);
  EXPECT_EQ(BacklogUnitCount(kBacklogUnitBlocks), 3);
  // Blocks are numbered from the newest, starting at 1; a number beyond the oldest, such as 9 with
  // three blocks, gives the oldest.
  EXPECT_EQ(BacklogBlockPosition(1), l.w2);
  EXPECT_EQ(BacklogBlockPosition(2), l.n2);
  EXPECT_EQ(BacklogBlockPosition(3), l.w1);
  EXPECT_EQ(BacklogBlockPosition(9), l.w1);
  // BacklogNextUnit takes no unit, so the mode is set first; by windows the same start led to w2.
  SetBacklogUnitMode(kBacklogUnitBlocks);
  EXPECT_EQ(BacklogNextUnit(l.w1), l.n2);
  EXPECT_EQ(BacklogNextUnit(l.n2), l.w2);
  // Positions outside the log are answered as they are.
  EXPECT_EQ(BacklogPrevUnit(-7), -7);
  EXPECT_EQ(BacklogPrevUnit(40001), 40001);
  EXPECT_EQ(BacklogNextUnit(-7), -7);
  EXPECT_EQ(BacklogNextUnit(45000), 45000);
}

TEST_F(BacklogTest, ClearAtTheEndIsAWindowOfItsOwn) {
  PutBacklog(TextItem("A") + CommandItem("w"));
  // The closing \w item is 5 bytes long. The text ahead of it adds nothing to the window count.
  EXPECT_EQ(BacklogPrevUnit(-1), kBacklogSize - 5);
  EXPECT_EQ(BacklogUnitCount(kBacklogUnitWindows), 1);
  // Empty windows between others are passed over when walking on.
  PutBacklog(CommandItem("w") + TextItem("A") + CommandItem("w") + CommandItem("c0x000000000x00000000") +
             CommandItem("w") + TextItem("B"));
  // The items take 5 + 4 + 5 + 25 + 5 + 4 = 48 bytes, and the last \w with its B takes 9. The
  // window between holds a c command but no text, so it is passed over in both directions.
  EXPECT_EQ(BacklogNextUnit(kBacklogSize - 48), kBacklogSize - 9);
  EXPECT_EQ(BacklogPrevUnit(kBacklogSize - 9), kBacklogSize - 48);
}

TEST_F(BacklogTest, AppendingToAFullLogDropsExactlyItsSizeFromTheFront) {
  std::string full;
  std::mt19937 rng(7);
  while (full.size() < kBacklogSize) full += TextItem(std::string(1 + rng() % 40, static_cast<char>('a' + rng() % 26)));
  full = full.substr(full.size() - kBacklogSize);  // the oldest item cut
  PutBacklog(full);
  // 997 characters and the three extra bytes make an item of exactly 1000, the distance the older
  // bytes must move.
  const std::string text(997, 'z');
  BacklogAddText(text.c_str(), 0);
  const std::string now(reinterpret_cast<const char*>(GetBacklogBuffer()), kBacklogSize);
  EXPECT_TRUE(now.substr(0, kBacklogSize - 1000) == full.substr(1000));
  EXPECT_TRUE(now.substr(kBacklogSize - 1000) == TextItem(text));
  // The walk back stops before the cut item: the first whole item is the
  // log's start.
  const int32_t start = BacklogPrevUnit(-1);
  EXPECT_GE(start, 0);
  EXPECT_EQ(BacklogPrevUnit(start), start);
  EXPECT_EQ(BacklogUnitCount(kBacklogUnitWindows), 1);
  const uint8_t* b = GetBacklogBuffer();
  // The two bytes before an item hold the size of the one ahead of it, low byte first and counting
  // that whole item. Going back by it ends below 0, so that item has lost its beginning.
  const int size = b[start - 2] | b[start - 1] << 8;
  EXPECT_LT(start - size, 0);
}

TEST_F(BacklogTest, CommandItemsCarryTheirBackslash) {
  // The second argument 1 makes a command item, and the backslash is added to the text given. Both
  // items come to 11 bytes: 1 + 7 + 3 and 8 + 3.
  BacklogAddText("v1voice", 1);
  BacklogAddText("テキスト", 0);
  EXPECT_EQ(BacklogTail(11 + 11), CommandItem("v1voice") + TextItem("テキスト"));
}

TEST_F(BacklogTest, DropLastKeepsTheLogUpToTheWindowBeforeIt) {
  // The log is cut right behind the \w that opens the window before the last, so that window's
  // text goes too: of \w A \w B only the first \w stays. A single window keeps its \w, and without
  // any \w the log is emptied. In the last case the front is no item at all: two q bytes read as a
  // size give 0x7171, or 29041.
  struct {
    const char* what;
    std::string log;
    std::string left;
  } cases[] = {
      {"empty", "", ""},
      {"two windows", CommandItem("w") + TextItem("A") + CommandItem("w") + TextItem("B"), CommandItem("w")},
      {"three windows", TextItem("X") + CommandItem("w") + TextItem("A") + CommandItem("w") + TextItem("B") +
                            CommandItem("w") + TextItem("C"),
       TextItem("X") + CommandItem("w") + TextItem("A") + CommandItem("w")},
      {"one window", CommandItem("w") + TextItem("A"), CommandItem("w")},
      {"no window", TextItem("A") + TextItem("B"), ""},
      {"a cut front", std::string(39990, 'q').substr(0, 39990 - 9) + TextItem("A") + TextItem("BCDEF"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutBacklog(c.log.size() > kBacklogSize ? c.log.substr(c.log.size() - kBacklogSize) : c.log);
    BacklogDropLast();
    EXPECT_EQ(BacklogTail(c.left.size()), c.left);
    // For an empty remainder the tail comparison has nothing to compare, so this check alone
    // proves that the buffer was wiped.
    EXPECT_TRUE(FrontIsZero(c.left.size()));
  }
}

// Logs of random items, and of random bytes: every walk and the drop stay
// inside the buffer (the sanitizers watch), and a sound chain stays sound.
TEST_F(BacklogTest, WalksAndDropAreSafeOnAnyLog) {
  std::mt19937 rng(11);
  const char* commands[] = {"w", "n", "p", "N", "c0x000000000x00000000", "v1a"};
  for (int round = 0; round < 300; ++round) {
    std::string log;
    if (round % 3 == 2) {
      log.resize(rng() % 200);
      // About a quarter of the bytes are forced to zero, so that zero and small sizes turn up
      // among the random ones.
      for (char& ch : log) ch = static_cast<char>(rng() % 4 == 0 ? 0 : rng());
    } else {
      const int n = static_cast<int>(rng() % 30);
      for (int i = 0; i < n; ++i) {
        log += rng() % 2 ? TextItem(std::string(1 + rng() % 5, 'a')) : CommandItem(commands[rng() % 6]);
      }
    }
    PutBacklog(log);
    // This is taken before the drop changes the buffer; random bytes need not form a chain, so
    // only a log that was sound is held to it afterwards.
    const bool sound = CheckBacklogChain(GetBacklogBuffer());
    // The positions are the two start values and places close to either end of the buffer, where
    // reading a size or an item could leave it. The results are not compared.
    for (int32_t p : {-1, -2, 0, 1, 2, 3, 5, 39997, 39998, 39999, 40000}) {
      BacklogPrevUnit(p);
      BacklogNextUnit(p);
    }
    BacklogUnitCount(kBacklogUnitWindows);
    BacklogUnitCount(kBacklogUnitBlocks);
    BacklogBlockPosition(5);
    BacklogDropLast();
    if (sound) {
      EXPECT_TRUE(CheckBacklogChain(GetBacklogBuffer())) << round;
    }
  }
}

TEST_F(BacklogTest, BuiltinsWalkCountClearAndDrop) {
  const TLog l = PutSample();
  // Each call of 0x10 adds the value just returned to the run log. These built-ins name their unit
  // themselves, so next_window gives w2 right after next_block gave n2. Dropping the last window
  // leaves the first \w alone, hence the final count of 1.
  RunScript("    builtin backlog_window_count 0\n    builtin.drop 0x10 1\n"
            "    builtin backlog_block_count 0\n    builtin.drop 0x10 1\n"
            "    push.i 2\n    builtin backlog_block_pos 1\n    builtin.drop 0x10 1\n"
            "    push.i -1\n    builtin backlog_prev_window 1\n    builtin.drop 0x10 1\n"
            "    push.i " + std::to_string(l.w2) + "\n    builtin backlog_prev_block 1\n    builtin.drop 0x10 1\n"
            "    push.i " + std::to_string(l.w1) + "\n    builtin backlog_next_block 1\n    builtin.drop 0x10 1\n"
            "    push.i " + std::to_string(l.w1) + "\n    builtin backlog_next_window 1\n    builtin.drop 0x10 1\n"
            "    builtin.drop backlog_drop_last 0\n    builtin backlog_window_count 0\n    builtin.drop 0x10 1\n"
            "    builtin.drop backlog_clear 0\n");
  EXPECT_EQ(RunLog(), (std::vector<int>{2, 3, l.n2, l.w2, l.n2, l.n2, l.w2, 1}));
  EXPECT_TRUE(FrontIsZero(0));
}

}  // namespace
