// The script self-test of saving: a game saves at a save point inside a
// called function, spoils its state, loads the save and checks that it
// stands at the save point again with its state as saved; and persistent
// variables and read marks carry over to the next run of the program.
#include <sys/stat.h>

#include <string>

#include "tests/selftest/selftest_game.h"

namespace {

// `jf fail` leaves the game with the failing key.
const char* kFail = "fail:\n    line 90\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";

std::string SaveLoadListing() {
  return std::string(
             ".lines 100\n.entry main\n"
             ".func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n.func \"$sp@GLOBAL\" sp\n"
             "init:\n    push.i 0\n    ret\n"
             "main:\n    line 1\n"
             "    load int #phase\n    push.i 0\n    eq.i\n    jf fail\n"
             "    push.i 5\n    set.i int @x\n    push.s \"abc\"\n    set.s str @s\n"
             "    builtin.drop save_point_arm 0\n    builtin.drop save_enable 0\n"
             "    call.drop \"$sp@GLOBAL\" 0\n"
             // Reached after the save point the first time, and again in the
             // loaded game.
             "    line 10\n    load int #phase\n    push.i 1\n    eq.i\n    jt loaded\n"
             "    push.i 1\n    builtin save_slot 1\n    push.i 0\n    eq.i\n    jf fail\n"
             "    push.i 99\n    set.i int @x\n    push.s \"spoiled\"\n    set.s str @s\n"
             "    push.i 1\n    set.i int #phase\n"
             "    push.i 1\n    builtin load_slot 1\n    pop\n"
             "    line 15\n    builtin.drop 0xBAD0BAD0 0\n    ret\n"
             "loaded:\n    line 20\n"
             "    load int @x\n    push.i 5\n    eq.i\n    jf fail\n"
             "    load str @s\n    push.s \"abc\"\n    eq.s\n    jf fail\n"
             "    builtin save_get_comment 0\n    push.s \"セーブ地点\"\n    eq.s\n    jf fail\n"
             "    push.i 1\n    builtin save_slot_get_comment 1\n    push.s \"セーブ地点\"\n    eq.s\n    jf fail\n"
             "    push.s \"bg01.png\"\n    builtin seen_name_add 1\n    push.i 0\n    eq.i\n    jf fail\n"
             "    push.s \"BG01\"\n    builtin seen_name_test 1\n    jf fail\n"
             "    builtin.drop exit 0\n    ret\n"
             "sp:\n    line 30\n    push.s \"セーブ地点\"\n    builtin.drop save_point 1\n    push.i 0\n    ret\n") +
         kFail;
}

// Run 1 finds line 40 unread and #runs 0; run 2 finds it read and #runs 1.
std::string NextRunListing() {
  return std::string(
             ".lines 100\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
             "init:\n    push.i 0\n    ret\n"
             "main:\n    line 40\n    builtin is_line_read 0\n    load int #runs\n    eq.i\n    jf fail\n"
             "    load int #runs\n    push.i 1\n    add.i\n    set.i int #runs\n"
             "    builtin.drop exit 0\n    ret\n") +
         kFail;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Saves through the save dialog at a save point, spoils its state, loads the
// file through the open dialog, and finds the slot dialog (with nobody to
// choose) giving -1.
std::string DialogListing() {
  return std::string(
             ".lines 100\n.entry main\n"
             ".func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n.func \"$sp@GLOBAL\" sp\n"
             "init:\n    push.i 0\n    ret\n"
             "main:\n    line 1\n"
             "    push.i 5\n    set.i int @x\n"
             "    builtin.drop save_point_arm 0\n    builtin.drop save_enable 0\n"
             "    call.drop \"$sp@GLOBAL\" 0\n"
             "    line 10\n    load int #phase\n    push.i 1\n    eq.i\n    jt loaded\n"
             "    builtin save_by_dialog 0\n    push.i 0\n    eq.i\n    jf fail\n"
             "    push.i 99\n    set.i int @x\n    push.i 1\n    set.i int #phase\n"
             "    builtin load_by_dialog 0\n    pop\n"
             "    line 15\n    builtin.drop 0xBAD0BAD0 0\n    ret\n"
             "loaded:\n    line 20\n"
             "    load int @x\n    push.i 5\n    eq.i\n    jf fail\n"
             "    push.i 1\n    push.i -1\n    builtin loadsave_dialog 2\n    push.i -1\n    eq.i\n    jf fail\n"
             "    builtin.drop exit 0\n    ret\n"
             "sp:\n    line 30\n    push.s \"ダイアログ\"\n    builtin.drop save_point 1\n    push.i 0\n    ret\n") +
         kFail;
}

using SaveSelfTest = SelfTestGame;

TEST_F(SaveSelfTest, SaveAndLoadThroughTheDialogs) {
  const std::string file = root_ + "/savedata/named.sav";
  EXPECT_EQ(RunGame(DialogListing(), "", 600, {"--save-dialog=" + file, "--save-dialog=" + file}), 0);
  EXPECT_TRUE(Exists(file));
}

TEST_F(SaveSelfTest, SaveResetLoadAndCheck) {
  EXPECT_EQ(RunGame(SaveLoadListing()), 0);
  EXPECT_TRUE(Exists(root_ + "/savedata/ovrani_0001.sav"));
  EXPECT_TRUE(Exists(root_ + "/savedata/ovrani_system.oss"));
  EXPECT_TRUE(Exists(root_ + "/savedata/ovrani_readmark.oss"));
}

TEST_F(SaveSelfTest, PersistentVariablesAndReadMarksReachTheNextRun) {
  EXPECT_EQ(RunGame(NextRunListing()), 0);
  EXPECT_EQ(RunGame(NextRunListing()), 0);
  // A third run finds #runs 2 and the line read: the check fails.
  EXPECT_EQ(RunGame(NextRunListing()), 255);
}

TEST_F(SaveSelfTest, LoadSaveDisableKeepsEverythingOffTheDisk) {
  EXPECT_EQ(RunGame(NextRunListing(), "LOADSAVEDISABLE 1\n"), 0);
  EXPECT_FALSE(Exists(root_ + "/savedata/ovrani_system.oss"));
  EXPECT_FALSE(Exists(root_ + "/savedata/ovrani_readmark.oss"));
  EXPECT_EQ(RunGame(NextRunListing(), "LOADSAVEDISABLE 1\n"), 0);
}

}  // namespace
