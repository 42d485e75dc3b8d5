/*
 * Checks the random generator, the clock, the CP932 codec, path lookup and the exit hooks against
 * fixed expected values. The generator and the clock are state of the whole process, so a test
 * sets its own seed or start time first, and the clock tests go back to the real clock at the end.
 * Path lookup works on a real folder under /tmp, and the exit tests end a child process instead of
 * the test run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/exit.h"
#include "platform/paths.h"
#include "platform/random.h"

namespace {

TEST(Random, IsTheClassicGenerator) {
  SRand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int v : expected) EXPECT_EQ(Rand(), v);
  // Scripted values come out in order ahead of the generator; seeding again restarts the sequence
  // at 41.
  RandScript({5, 32767});
  EXPECT_EQ(Rand(), 5);
  EXPECT_EQ(Rand(), 32767);
  SRand(1);
  EXPECT_EQ(Rand(), 41);
}

TEST(Clock, VirtualClockAdvancesOnSleep) {
  ClockUseVirtual(0);
  EXPECT_EQ(timeGetTime(), 1u);  // never 0
  // 17, not 16: the start at 0 was moved to 1 and the sleep adds to that.
  Sleep(16);
  EXPECT_EQ(timeGetTime(), 17u);
  // 16 ms before the 32-bit wrap, so advancing by 32 leaves a smaller number than before;
  // ClockDiff must still give 32.
  ClockUseVirtual(0xFFFFFFF0u);
  uint32_t before = timeGetTime();
  ClockAdvance(32);
  EXPECT_EQ(ClockDiff(timeGetTime(), before), 32);  // across the wrap
  ClockUseReal();
  uint32_t a = timeGetTime();
  EXPECT_NE(a, 0u);
  Sleep(2);
  EXPECT_GE(ClockDiff(timeGetTime(), a), 2);
}

TEST(Clock, SleepsOnTwoThreadsBothMoveTheVirtualClock) {
  ClockUseVirtual(1000);
  auto sleeper = [] {
    // Two threads of 100000 sleeps add 200000 ms; an update lost between them would leave the
    // total short.
    for (int i = 0; i < 100000; ++i) Sleep(1);
  };
  std::thread other(sleeper);
  sleeper();
  other.join();
  EXPECT_EQ(timeGetTime(), 1000u + 200000u);
  ClockUseReal();
}

TEST(Codec, TableOfConversions) {
  struct { const char* sjis; const char* utf8; } both_ways[] = {
      {"abc", "abc"},
      {"\x83\x5C", "ソ"},
      {"\x82\xA0\x82\xA2", "あい"},
      {"\xB1", "ｱ"},              // half-width katakana
      {"\x5C", "\\"},             // the backslash stays a backslash
      {"\x81\x5F", "＼"},
      {"\x87\x54", "Ⅰ"},          // NEC row 13
      {"\xFA\x5C", "纊"},          // IBM extension, the code Windows writes
      {"\x81\xCA", "￢"},
  };
  for (const auto& c : both_ways) {
    EXPECT_EQ(SjisToUtf8(c.sjis), c.utf8) << c.utf8;
    std::string back;
    ASSERT_TRUE(Utf8ToSjis(c.utf8, &back)) << c.utf8;
    EXPECT_EQ(back, c.sjis) << c.utf8;
  }
  // Duplicate codes read as the same character (NEC-selected IBM extension,
  // NEC row 13 against JIS row 2).
  struct { const char* sjis; const char* utf8; } one_way[] = {
      {"\xED\x40", "纊"}, {"\x87\x90", "≒"}, {"\xEE\xF9", "￢"}, {"\xFA\x54", "￢"}, {"\xFA\x4A", "Ⅰ"},
  };
  // Only reading is checked, as writing picks another code: 纊 goes back to FA 5C, not ED 40.
  for (const auto& c : one_way) EXPECT_EQ(SjisToUtf8(c.sjis), c.utf8) << c.utf8;
  // Invalid bytes become U+FFFD and the rest is kept.
  EXPECT_EQ(SjisToUtf8("a\x80" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(SjisToUtf8("a\x82"), "a\xEF\xBF\xBD");  // lead byte at the end
  // A failed conversion must leave the caller's string as it was.
  std::string out = "unchanged";
  EXPECT_FALSE(Utf8ToSjis("\xFF\xFE", &out));
  EXPECT_FALSE(Utf8ToSjis("한", &out));  // no CP932 code
  EXPECT_EQ(out, "unchanged");
}

TEST(Paths, SeparatorsChangeOnlyAfterConversion) {
  std::string p;
  // The second byte of ソ is 5C, the backslash code. Changing separators on the raw bytes would
  // split that character.
  ASSERT_TRUE(SjisToOsPath("data\\\x83\x5C\x83\x74\x83\x67.txt", &p));
  EXPECT_EQ(p, "data/ソフト.txt");
  EXPECT_FALSE(SjisToOsPath("bad\x80name", &p));
}

TEST(Paths, CaseFreeResolution) {
  char tmpl[] = "/tmp/ovrani_paths_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  ASSERT_TRUE(OsMakeFolders(root + "/Data/ＳＵＢ"));
  FILE* f = fopen((root + "/Data/ＳＵＢ/File.TXT").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(ResolveCaseFree("data/ｓｕｂ/file.txt", root), root + "/Data/ＳＵＢ/File.TXT");
  // The part that exists takes its spelling on disk, DATA becoming Data; the missing file name
  // stays as given.
  EXPECT_EQ(ResolveCaseFree(root + "/DATA/new.txt"), root + "/Data/new.txt");
  EXPECT_EQ(ResolveCaseFree("missing/Deeper", root), root + "/missing/Deeper");
  EXPECT_TRUE(OsNameEqualNoCase("Ａb.TXT", "ａB.txt"));
  EXPECT_FALSE(OsNameEqualNoCase("ab", "abc"));
  EXPECT_EQ(OsPathJoin("a/", "/b"), "a/b");
  // Innermost first, since rmdir takes only empty folders.
  remove((root + "/Data/ＳＵＢ/File.TXT").c_str());
  rmdir((root + "/Data/ＳＵＢ").c_str());
  rmdir((root + "/Data").c_str());
  rmdir(root.c_str());
}

void HookOne() { fputs("1", stderr); }
void HookTwo() { fputs("2", stderr); }
void HookExitsAgain() {
  fputs("3", stderr);
  ProcessExit(7);
}

// Hooks print digits to stderr to show their order. An exit status keeps 8 bits, so -1 arrives as
// 255. In the second case the last hook added runs first and exits with 7, which replaces the 0
// and keeps HookOne from running.
TEST(Exit, HooksRunInReverseAndCodeIsKept) {
  EXPECT_EXIT(
      {
        AddExitHook(HookOne);
        AddExitHook(HookTwo);
        ProcessExit(-1);
      },
      ::testing::ExitedWithCode(255), "^21$");
  EXPECT_EXIT(
      {
        AddExitHook(HookOne);
        AddExitHook(HookExitsAgain);
        ProcessExit(0);
      },
      ::testing::ExitedWithCode(7), "^3$");
}

}  // namespace
