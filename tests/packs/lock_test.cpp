/*
 * Exercises the pack list's lock, first by looking files up from inside a scan on one thread, then
 * by reading on a second thread while the first mounts and unmounts. The last test covers Ffopen,
 * which asks through a message box when a file is missing.
 */
#include <atomic>
#include <thread>

#include "files/archive.h"
#include "pack_fixture.h"
#include "platform/exit.h"
#include "platform/win32.h"
#include "tools/lib/arcpack.h"

namespace {

std::atomic<int> g_pump_lookups{0};

// Stands for a message handler that looks a file up while the window's
// thread is inside a folder scan (the lock is taken twice on one thread).
void PumpThatLooksUp() {
  if (PackFileExists("base.png")) ++g_pump_lookups;
}

}  // namespace

TEST_F(PackTest, MessagesPumpedDuringAScanMayLookFilesUp) {
  std::string out, error;
  ASSERT_TRUE(BuildArchive(3, {{"base.png", "", "b"}}, &out, &error));
  Write("base.arc", out);
  Write("data/a.png", "a");
  Write("data/b.png", "b");
  // The archive must be mounted before the pump is set, since the pump counts only lookups that
  // find "base.png".
  ASSERT_EQ(MountPack(Path("base").c_str(), 0), 2);
  g_pump_lookups = 0;
  SetPackScanPump(PumpThatLooksUp);
  EXPECT_EQ(MountPack(Path("data").c_str(), 0), 0);
  // The pump outlives the mount, so it is cleared or later scans would call it too.
  SetPackScanPump(nullptr);
  EXPECT_EQ(g_pump_lookups.load(), 2);  // once per file added
}

TEST_F(PackTest, StreamingThreadLooksUpWhileTheWindowThreadMounts) {
  std::string out, error;
  ASSERT_TRUE(BuildArchive(3, {{"bgm01.ogg", "", std::string(4000, 'm')}}, &out, &error));
  Write("stream.arc", out);
  for (int i = 0; i < 50; ++i) Write("data/f" + std::to_string(i) + ".png", "x");
  // This archive stays mounted throughout, so a failed open can only come from the other thread's
  // changes to the list.
  ASSERT_EQ(MountPack(Path("stream").c_str(), 1), 2);
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, bad{0};
  std::thread streaming([&] {
    while (!stop) {
      FILE* f = OpenPackFile("bgm01.ogg", "rb");
      if (!f) {
        ++bad;
        continue;
      }
      if (ReadAll(f) != std::string(4000, 'm')) ++bad;
      fclose(f);
      ++reads;
    }
  });
  for (int i = 0; i < 30; ++i) {
    // EXPECT rather than ASSERT: returning early would destroy a joinable thread, which ends the
    // program.
    EXPECT_EQ(MountPack(Path("data").c_str(), 0), 0);
    UnmountPack(Path("data").c_str());
  }
  while (reads < 10) std::this_thread::yield();
  stop = true;
  // The thread uses this function's locals by reference, so it must finish before they are read
  // for the last time or go away.
  streaming.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(PackTest, FfopenAsksUntilTheFileOpens) {
  Write("data/here.txt", "here");
  ASSERT_EQ(MountPack(Path("data").c_str(), 0), 0);
  FILE* f = Ffopen("here.txt", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "here");
  fclose(f);
  EXPECT_TRUE(HeadlessBoxes().empty());
  long size = 0;
  f = OpenPackFileSized("here.txt", &size);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(size, 4);
  fclose(f);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The queued IDRETRY answers the first box, the next one gets the default 0, and that cancel
  // exits with 255. The empty pattern accepts whatever is on stderr.
  EXPECT_EXIT(
      {
        HeadlessSetDefaultBoxAnswer(0);  // unanswered boxes cancel
        HeadlessQueueBoxAnswers({IDRETRY});
        Ffopen("missing.txt", "rb");
      },
      ::testing::ExitedWithCode(255), "");
}
