// Slots, the quick-save ring, the load and save requests, comments, dates
// and copies of slot files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "files/registry.h"
#include "platform/file_replace.h"
#include "platform/msgbox.h"
#include "save_fixture.h"
#include "vm/readmark.h"

namespace {

// Keeps a loaded script, GAME, for snapshots to stand in, and runs short script snippets on the
// main thread. Save state can thus be prepared directly through SavePoint or by way of the
// built-ins through RunSnippet.
class SlotTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    Reset();
    PutObject("GAME", ".lines 5\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    nop.191\n    ret\n");
    object_ = LoadScriptObject("GAME");
  }
  // A save point with this comment: the snapshot of a game standing in GAME.
  void SavePoint(const char* comment) {
    // The snapshot records where the main thread stands, so its frame is first put at the start of
    // GAME's code. Both enable flags are set before the snapshot, because a save point taken while
    // saving is disabled keeps the comment alone.
    Main()->frames[0].ip = object_->code;
    SetCurrentThread(Main());
    SetSaveComment(comment);
    SaveState().save_enabled = SaveState().save_menu_enabled = 1;
    TakeSaveSnapshot();
  }
  // Runs a snippet on the main thread (the built-ins by their script names).
  void RunSnippet(const std::string& body) {
    // Static, so it counts on across the tests of a process: the first snippet gets 501, the next
    // 502. Snippets share the name SNIP but never a time.
    static uint64_t time = 500;
    PutObject("SNIP", ".lines 5\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n" + body + "    ret\n", ++time);
    SetCurrentThread(Main());
    ASSERT_TRUE(StartScriptFile("SNIP"));
    SetRunState(kRunOn);
    RunInterpreter();
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> t;
    for (const THeadlessBox& b : HeadlessBoxes()) t.push_back(b.text);
    return t;
  }
  TScriptObject* object_ = nullptr;
};

TEST_F(SlotTest, SlotNumbersNameTheirFiles) {
  // QuickNum is the number of the latest quick save, and slot 10003 stands for it. Higher slots
  // step back through the ring of eight: 10004 gives 3 - 1 = 2, and 10010 gives 3 - 7 = -4, which
  // wraps to 4. Lower ones step forward, so 10000 gives 3 + 3 = 6, but 10001 is taken out for the
  // last-save file, as are negative slots.
  ProgramRegWriteInt("QuickNum", 3);
  const struct {
    int slot;
    const char* name;
  } cases[] = {
      {-1, "savedata\\ovrani_last.sav"},       {-500, "savedata\\ovrani_last.sav"},
      {10001, "savedata\\ovrani_last.sav"},    {0, "savedata\\ovrani_0000.sav"},
      {42, "savedata\\ovrani_0042.sav"},       {9999, "savedata\\ovrani_9999.sav"},
      {10003, "savedata\\ovrani_quick3.sav"},  {10004, "savedata\\ovrani_quick2.sav"},
      {10010, "savedata\\ovrani_quick4.sav"},  {10002, "savedata\\ovrani_quick4.sav"},
      {10011, "savedata\\ovrani_quick3.sav"},  {10000, "savedata\\ovrani_quick6.sav"},
  };
  for (const auto& c : cases) EXPECT_EQ(SlotFileName(c.slot), c.name) << c.slot;
  // The copy and delete built-ins always take the four-digit form.
  EXPECT_EQ(NumberedSlotFileName(10003), "savedata\\ovrani_10003.sav");
  EXPECT_EQ(SaveOsPath(SlotFileName(7)), folder_ + "/savedata/ovrani_0007.sav");
}

TEST_F(SlotTest, Slot10003IsTheNewestQuickSaveAnd10010TheOldest) {
  // The number moves on before it names the file, so with no QuickNum stored the saves go to 1, 2,
  // up to 7, then 0, and the ninth goes to 1 again over the first. QuickNum ends at 1, and slot
  // 10010 gives 1 - 7 = -6, which wraps to 2, the file of save 2.
  for (int i = 1; i <= 9; ++i) {
    SavePoint(("save " + std::to_string(i)).c_str());
    ASSERT_EQ(QuickSave(), 1) << i;
  }
  // Nine saves in a ring of eight: saves 2 to 9 remain.
  EXPECT_EQ(ReadSlotComment(10003), "save 9");
  EXPECT_EQ(ReadSlotComment(10004), "save 8");
  EXPECT_EQ(ReadSlotComment(10010), "save 2");
  EXPECT_EQ(ReadSlotComment(10002), "save 2");
  EXPECT_EQ(ReadSlotComment(10011), "save 9");
  EXPECT_EQ(GetQuickNum(), 1);
  EXPECT_EQ(BoxTexts().back(), "クイックセーブしました");
}

TEST_F(SlotTest, QuickNumSevenWrapsToZeroAndQuickLoadReadsIt) {
  ProgramRegWriteInt("QuickNum", 7);
  SavePoint("wrapped");
  ASSERT_EQ(QuickSave(), 1);
  // 7 + 1 = 8 wraps to 0, as the ring's numbers run from 0 to 7.
  EXPECT_EQ(RegTableInt("QuickNum"), 0);
  EXPECT_TRUE(Exists("savedata/ovrani_quick0.sav"));
  ProgramRegWriteInt("QuickloadFailsafe", 0);
  EXPECT_EQ(QuickLoad(), 1);
  // QuickLoad does not restore the game itself. It leaves a request, made of the run state, the
  // path and just_loaded, for the frame loop to carry out.
  EXPECT_EQ(GetRunState(), kRunLoadGame);
  EXPECT_EQ(SaveState().load_path, Os("savedata/ovrani_quick0.sav"));
  EXPECT_EQ(SaveState().just_loaded, 1);
}

TEST_F(SlotTest, AFailedQuickSaveShowsNoSuccessAndKeepsTheNumber) {
  ProgramRegWriteInt("QuickNum", 2);
  SavePoint("first");
  SetReplaceFault(1);
  EXPECT_EQ(QuickSave(), 0);
  SetReplaceFault(0);
  // The new number is stored after the file is written. Had it moved to 3 here, slot 10003 would
  // name a file that does not exist and the good save in 2 would look one step older.
  EXPECT_EQ(RegTableInt("QuickNum"), 2);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"ファイルの書き込みでエラーが発生しました"}));
  // Without a snapshot nothing is written and nothing said.
  HeadlessClearBoxes();
  SaveState().snapshot_taken = 0;
  EXPECT_EQ(QuickSave(), 0);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(Exists("savedata/ovrani_quick3.sav"));
}

TEST_F(SlotTest, TheFailSafeQuestionsAskFirst) {
  SavePoint("asked");
  ProgramRegWriteInt("QuicksaveFailsafe", 1);
  HeadlessQueueBoxAnswers({IDNO});
  EXPECT_EQ(QuickSave(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"クイックセーブします。よろしいですか？"}));
  EXPECT_FALSE(Exists("savedata/ovrani_quick1.sav"));
  HeadlessClearBoxes();
  // The answers are used up in order: IDYES for the question, then IDOK for the box that reports
  // success.
  HeadlessQueueBoxAnswers({IDYES, IDOK});
  EXPECT_EQ(QuickSave(), 1);
  ProgramRegWriteInt("QuickloadFailsafe", 1);
  HeadlessClearBoxes();
  HeadlessQueueBoxAnswers({IDNO});
  EXPECT_EQ(QuickLoad(), 0);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"クイックロードします。よろしいですか？"}));
  EXPECT_EQ(GetRunState(), kRunOn);
}

TEST_F(SlotTest, QuickLoadOfAMissingOrDamagedFileSaysSo) {
  ProgramRegWriteInt("QuickloadFailsafe", 0);
  // With no QuickNum stored the load looks for number 0, which is why the damaged file below is
  // planted as quick0.
  EXPECT_EQ(QuickLoad(), 0);
  EXPECT_EQ(BoxTexts().back(), "クイックセーブされていません");
  // The explicit length of 16 keeps the zero after the 15 characters of the magic. The file
  // therefore starts like a real save and fails on what follows, which brings the other message.
  WriteOs("savedata/ovrani_quick0.sav", std::string("OvraniSavV1.105\0", 16) + "short");
  EXPECT_EQ(QuickLoad(), 0);
  EXPECT_EQ(BoxTexts().back(), "ロードに失敗しました");
  EXPECT_EQ(GetRunState(), kRunOn);
  EXPECT_EQ(SaveState().just_loaded, 0);
}

TEST_F(SlotTest, LastSlotRightAfterALoadWritesNothingThenWrites) {
  SavePoint("to load");
  ASSERT_TRUE(WriteSaveFile(Os("savedata/ovrani_0001.sav")));
  ASSERT_TRUE(RequestLoadOf(Os("savedata/ovrani_0001.sav")));
  // The load request changed the run state; it is put back since no frame loop is here to carry
  // the load out.
  SetRunState(kRunOn);
  SavePoint("after the load");
  // Slot -1 is the last-save file. The call pushes its argument, and the built-in 0x10 records the
  // answer in RunLog. The first such save after a load request is skipped, so a game just loaded
  // does not write itself straight back; the second one writes.
  RunSnippet("    push.i -1\n    builtin save_slot 1\n    builtin.drop 0x10 1\n");
  EXPECT_FALSE(Exists("savedata/ovrani_last.sav"));
  RunSnippet("    push.i -1\n    builtin save_slot 1\n    builtin.drop 0x10 1\n");
  EXPECT_TRUE(Exists("savedata/ovrani_last.sav"));
  // The skipped save answers 0 just like the written one, so a script cannot tell them apart.
  EXPECT_EQ(RunLog(), (std::vector<int>{0, 0}));
  EXPECT_EQ(ReadSlotComment(-1), "after the load");
}

TEST_F(SlotTest, SaveSlotNeedsTheSaveMenuAndReportsAFailedWrite) {
  SavePoint("menu");
  SaveState().save_menu_enabled = 0;
  RunSnippet("    push.i 4\n    builtin save_slot 1\n    builtin.drop 0x10 1\n");
  EXPECT_FALSE(Exists("savedata/ovrani_0004.sav"));
  SaveState().save_menu_enabled = 1;
  SetReplaceFault(1);
  RunSnippet("    push.i 4\n    builtin save_slot 1\n    builtin.drop 0x10 1\n");
  SetReplaceFault(0);
  // A save refused because the menu is off answers 0, and one whose write failed answers -1. The
  // missing file is what shows the refusal.
  EXPECT_EQ(RunLog(), (std::vector<int>{0, -1}));
}

TEST_F(SlotTest, ASavePointWhileDisabledKeepsTheCommentOnly) {
  EXPECT_EQ(CanSaveNow(), 0);
  Main()->frames[0].ip = object_->code;
  RunSnippet("    push.s \"here\"\n    builtin.drop save_point 1\n");
  EXPECT_STREQ(GetSaveComment(), "here");
  EXPECT_EQ(SaveState().snapshot_taken, 0);
  EXPECT_EQ(CanSaveNow(), 0);
  // Arming and enabling come first so that this save point takes a snapshot. The three calls after
  // it switch both off again and ask for the result, each recording 1.
  RunSnippet("    builtin.drop save_point_arm 0\n    builtin.drop save_enable 0\n    push.s \"now\"\n"
             "    builtin.drop save_point 1\n    builtin save_point_disarm 0\n    builtin.drop 0x10 1\n"
             "    builtin save_disable 0\n    builtin.drop 0x10 1\n    builtin save_is_disabled 0\n"
             "    builtin.drop 0x10 1\n");
  EXPECT_EQ(SaveState().snapshot_taken, 1);
  EXPECT_EQ(RunLog(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(CanSaveNow(), 0);
  SaveState().save_menu_enabled = 1;
  // The snapshot outlives the disabling above: once the save menu is on, saving is possible
  // although save_is_disabled has just answered 1.
  EXPECT_EQ(CanSaveNow(), 1);
  // The saved position is the save point's own call, 8 bytes back.
  const TSaveFrame& f = SaveState().frames[0];
  EXPECT_STREQ(f.name, "SNIP.OVO");
  EXPECT_EQ(f.ip, 24);  // after two 8-byte built-in calls and the 8 bytes of push.s "now"
}

TEST_F(SlotTest, LoadSlotOfAMissingFileChangesNothing) {
  RunSnippet("    push.i 12\n    builtin load_slot 1\n    builtin.drop 0x10 1\n");
  EXPECT_EQ(RunLog(), (std::vector<int>{-1}));
  EXPECT_EQ(SaveState().load_path, "");
  EXPECT_EQ(SaveState().just_loaded, 0);
}

TEST_F(SlotTest, CommentsAndDatesOfSlotFiles) {
  SavePoint("old comment");
  ASSERT_TRUE(WriteSaveFile(Os("savedata/ovrani_0003.sav")));
  struct tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 116 and 2 mean March 2016. With tm_isdst at -1
  // mktime works out daylight saving itself, and the local time read back matches in whatever zone
  // the test runs.
  t.tm_year = 2016 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 2;
  t.tm_isdst = -1;
  // The first entry is the access time, left alone by UTIME_OMIT; the second is the write time
  // that ReadSlotDate shows.
  struct timespec times[2] = {{0, UTIME_OMIT}, {mktime(&t), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Os("savedata/ovrani_0003.sav").c_str(), times, 0), 0);
  EXPECT_EQ(ReadSlotDate(3), "16/03/05 09:07:02");
  EXPECT_EQ(ReadSlotComment(3), "old comment");
  WriteSlotComment(3, "新しいコメント");
  EXPECT_EQ(ReadSlotComment(3), "新しいコメント");
  // The time stays, so slot lists sorted by date do not change.
  EXPECT_EQ(ReadSlotDate(3), "16/03/05 09:07:02");
  EXPECT_TRUE(CheckSaveFile(Os("savedata/ovrani_0003.sav")));
  // A comment is cut at 511 bytes.
  WriteSlotComment(3, std::string(600, 'c').c_str());
  EXPECT_EQ(ReadSlotComment(3), std::string(511, 'c'));
  // Missing and foreign files give empty texts and are left alone.
  EXPECT_EQ(ReadSlotComment(8), "");
  EXPECT_EQ(ReadSlotDate(8), "");
  WriteOs("savedata/ovrani_0009.sav", "not a save at all");
  EXPECT_EQ(ReadSlotComment(9), "");
  EXPECT_EQ(ReadSlotDate(9), "");
  WriteSlotComment(9, "x");
  EXPECT_EQ(ReadOs("savedata/ovrani_0009.sav"), "not a save at all");
  WriteSlotComment(8, "x");
  EXPECT_FALSE(Exists("savedata/ovrani_0008.sav"));
}

TEST_F(SlotTest, CopyAndDeleteOfSlots) {
  SavePoint("copied");
  ASSERT_TRUE(WriteSaveFile(Os("savedata/ovrani_0001.sav")));
  // A fixed time in the past, so that equal times below show the copy took the time over and not
  // that both files were written in the same moment.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1400000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Os("savedata/ovrani_0001.sav").c_str(), times, 0), 0);
  // The destination is pushed first and the source second: this copies slot 1 to slot 2.
  RunSnippet("    push.i 2\n    push.i 1\n    builtin save_slot_copy 2\n    builtin.drop 0x10 1\n");
  EXPECT_EQ(ReadOs("savedata/ovrani_0002.sav"), ReadOs("savedata/ovrani_0001.sav"));
  int64_t a = 0, b = 0;
  ASSERT_TRUE(OsFileWriteTime(Os("savedata/ovrani_0001.sav"), &a));
  ASSERT_TRUE(OsFileWriteTime(Os("savedata/ovrani_0002.sav"), &b));
  EXPECT_EQ(a, b);
  // Copying an empty slot leaves the destination empty.
  RunSnippet("    push.i 2\n    push.i 6\n    builtin save_slot_copy 2\n    builtin.drop 0x10 1\n");
  EXPECT_FALSE(Exists("savedata/ovrani_0002.sav"));
  RunSnippet("    push.i 1\n    builtin save_slot_delete 1\n    builtin.drop 0x10 1\n");
  EXPECT_FALSE(Exists("savedata/ovrani_0001.sav"));
  // The built-ins answer -1 for the good copy, the copy of an empty slot and the delete alike, so
  // the files have to be checked for the outcome.
  EXPECT_EQ(RunLog(), (std::vector<int>{-1, -1, -1}));
}

TEST_F(SlotTest, DateAndTimeTextHasItsShape) {
  RunSnippet("    builtin get_date_time 0\n    builtin.drop 0x1 1\n");
  ASSERT_EQ(Recorded().size(), 1u);
  const std::string& t = Recorded()[0].s;
  // The size is asserted before the text is indexed. The shape is that of "03/05/16 09:07:02",
  // month first, whereas ReadSlotDate puts the year first.
  ASSERT_EQ(t.size(), 17u) << t;
  for (size_t i : {2, 5, 14}) EXPECT_EQ(t[i], i == 14 ? ':' : '/') << t;
  EXPECT_EQ(t[8], ' ');
  EXPECT_EQ(t[11], ':');
  int month = std::stoi(t.substr(0, 2)), day = std::stoi(t.substr(3, 2));
  EXPECT_TRUE(month >= 1 && month <= 12) << t;
  EXPECT_TRUE(day >= 1 && day <= 31) << t;
}

}  // namespace
