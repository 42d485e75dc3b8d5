// A save that fails or is cut off at any point keeps the previous save:
// a fault injected at every step of the write, and a process killed while
// it writes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/file_replace.h"
#include "platform/msgbox.h"
#include "save_fixture.h"

namespace {

constexpr uint32_t kCounter = 0x12345678;
constexpr uint32_t kBig = 0x87654321;

class InterruptedSaveTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    Reset();
    PutObject("TEST", ".lines 5\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    nop.191\n    ret\n");
    TScriptObject* o = LoadScriptObject("TEST");
    Main()->frames[0].ip = o->code;
    SaveState().save_enabled = SaveState().save_menu_enabled = 1;
  }
  // A game whose save is `big` bytes of text and a counter.
  void Snapshot(int counter, size_t big) {
    SetGlobal(kCounter, IntValue(counter));
    std::string text(big, static_cast<char>('a' + counter % 26));
    SetGlobal(kBig, StringValue(text.c_str()));
    TakeSaveSnapshot();
  }
  bool TempFileLeft() {
    DIR* d = opendir(Os("savedata").c_str());
    if (d == nullptr) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name).find(".tmp") != std::string::npos) found = true;
    }
    closedir(d);
    return found;
  }
};

TEST_F(InterruptedSaveTest, AFaultAtAnyStepKeepsThePreviousSave) {
  const std::string path = Os("savedata/ovrani_0001.sav");
  Snapshot(1, 300 * 1024);
  ASSERT_TRUE(WriteSaveFile(path));
  const std::string previous = ReadOs("savedata/ovrani_0001.sav");
  Snapshot(2, 300 * 1024);
  int step = 1;
  for (;; ++step) {
    HeadlessClearBoxes();
    SetReplaceFault(step);
    bool written = WriteSaveFile(path);
    int taken = ReplaceStepsTaken();
    SetReplaceFault(0);
    if (written) {
      ASSERT_LT(taken, step) << "the fault was not reached";
      break;
    }
    EXPECT_EQ(ReadOs("savedata/ovrani_0001.sav"), previous) << "step " << step;
    EXPECT_TRUE(CheckSaveFile(path)) << "step " << step;
    EXPECT_FALSE(TempFileLeft()) << "step " << step;
    ASSERT_EQ(HeadlessBoxes().size(), 1u) << "step " << step;
    EXPECT_EQ(HeadlessBoxes()[0].text, "ファイルの書き込みでエラーが発生しました");
  }
  // Open, five writes of 64 KiB and one short one, sync, read-back, close,
  // rename: every one of them was made to fail once.
  EXPECT_GE(step, 11);
  EXPECT_NE(ReadOs("savedata/ovrani_0001.sav"), previous);
  SaveState().load_path = path;
  Reset();
  ASSERT_TRUE(LoadSaveFile());
  EXPECT_EQ(Global(kCounter)->i, 2);
}

// A child process saves again and again, each save a different game, and is
// killed at a random moment; the file it leaves is always one whole save.
TEST_F(InterruptedSaveTest, AKilledWriterLeavesAWholeSave) {
  const std::string path = Os("savedata/ovrani_0002.sav");
  Snapshot(0, 2 * 1024 * 1024);
  ASSERT_TRUE(WriteSaveFile(path));
  unsigned seed = static_cast<unsigned>(getpid());
  int newer = 0;
  for (int round = 0; round < 12; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int k = 1;; ++k) {
        Snapshot(round * 1000 + k, 2 * 1024 * 1024);
        WriteSaveFile(path);
      }
    }
    usleep(1000 * (5 + rand_r(&seed) % 60));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string why;
    ASSERT_TRUE(CheckSaveFile(path, &why)) << "round " << round << ": " << why;
    SaveState().load_path = path;
    Reset();
    ASSERT_TRUE(LoadSaveFile(&why)) << why;
    const TValue* big = Global(kBig);
    ASSERT_NE(big, nullptr);
    int counter = Global(kCounter)->i;
    EXPECT_EQ(StringText(big->s)[0], 'a' + counter % 26);
    EXPECT_EQ(big->s->size, 2 * 1024 * 1024 + 1);
    if (counter != 0) ++newer;
    TScriptObject* o = LoadScriptObject("TEST");
    Main()->frames[0].ip = o->code;
    SaveState().save_enabled = SaveState().save_menu_enabled = 1;
  }
  // Most rounds got at least one save through before the kill.
  EXPECT_GT(newer, 0);
}

}  // namespace
