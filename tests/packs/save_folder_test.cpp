/*
 * Checks how the save base, the fast-read folder and the pack prefix are decided, and how copies
 * of packs are kept up to date. The tests work in a temporary tree whose game folder plays the
 * current folder: typically they write a settings file there, call SetupSaveFolders and read the
 * outcome through the getters. Questions about drives are answered from two flags that the fixture
 * resets before each test. CachePackCopy copies into the fast-read folder chosen by that setup, so
 * setup has to come first; message boxes are counted to tell a copy or a removal from a quiet
 * return.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "files/save_folder.h"
#include "pack_fixture.h"
#include "platform/clock.h"

namespace {

// The decision's view of drives, set per test.
bool g_same = false;
bool g_fixed = false;
bool FakeSame(const std::string&, const std::string&) { return g_same; }
bool FakeFixed(const std::string&) { return g_fixed; }
const TDriveQuery kFake = {FakeSame, FakeFixed};

// Folders derived from the current folder are reported with backslashes, so expected values built
// from Path go through here: /tmp/a/game becomes \tmp\a\game.
std::string Text(std::string os) {
  for (char& c : os) {
    if (c == '/') c = '\\';
  }
  return os;
}

std::string Cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

class SaveFolderTest : public PackTest {
 protected:
  // The base runs first because it creates root_, on which Path depends.
  void SetUp() override {
    PackTest::SetUp();
    SetDriveQuery(&kFake);
    SetSaveFolderCurrent(Path("game"));
    std::filesystem::create_directories(Path("game"));
    g_same = false;
    g_fixed = false;
  }
  void TearDown() override {
    // Everything set here outlives a test, so it is put back before the base class deletes the
    // folder it points into.
    SetDriveQuery(nullptr);
    SetSaveFolderCurrent("");
    ClearSaveFolders();
    unsetenv("XDG_DOCUMENTS_DIR");
    PackTest::TearDown();
  }
  void FastRead(const std::string& name, const std::string& body) { Write("game/" + name, body); }
};

}  // namespace

TEST_F(SaveFolderTest, FastReadLineDecidesFoldersByDrive) {
  const std::string fast = Path("fast");
  // Comment lines, the blank line, the indent and the trailing comment must all be dropped,
  // leaving the bare folder; the line after it must not be taken.
  FastRead("fastread.inf", "; first comment\r\n// second comment\r\n\r\n  " + fast + "  ; where copies go\r\nunused\r\n");
  struct TCase {
    bool same, fixed, prefixed;
  };
  // The folder named in the file becomes the save base in all four cases, but it serves as
  // fast-read folder and pack prefix only when both flags are false.
  for (TCase c : {TCase{false, false, true}, TCase{true, false, false}, TCase{false, true, false}, TCase{true, true, false}}) {
    g_same = c.same;
    g_fixed = c.fixed;
    // The first case leaves a prefix behind; clearing it keeps that from reaching the cases that
    // expect none.
    SetPackPrefix("");
    SetupSaveFolders(TSaveFolderKeys{});
    EXPECT_STREQ(GetSaveBaseFolder(), fast.c_str()) << c.same << c.fixed;
    EXPECT_STREQ(GetFastReadFolder(), c.prefixed ? fast.c_str() : "") << c.same << c.fixed;
    EXPECT_STREQ(GetPackPrefix(), c.prefixed ? (fast + "\\").c_str() : "") << c.same << c.fixed;
  }
  struct stat st;
  // Setup also creates savedata below the chosen base.
  EXPECT_EQ(stat(Path("fast/savedata").c_str(), &st), 0);
}

TEST_F(SaveFolderTest, WithoutAFastReadFileTheCurrentFolderServes) {
  SetupSaveFolders(TSaveFolderKeys{});
  EXPECT_STREQ(GetSaveBaseFolder(), Text(Path("game")).c_str());
  EXPECT_STREQ(GetFastReadFolder(), "");
  EXPECT_STREQ(GetPackPrefix(), (Text(Path("game")) + "\\").c_str());
  // Release mode never reads the file.
  FastRead("fastread.txt", Path("fast") + "\n");
  TSaveFolderKeys release;
  release.release_mode = 1;
  SetupSaveFolders(release);
  EXPECT_STREQ(GetSaveBaseFolder(), Text(Path("game")).c_str());
  // Development mode falls back to fastread.txt.
  SetupSaveFolders(TSaveFolderKeys{});
  EXPECT_STREQ(GetSaveBaseFolder(), Path("fast").c_str());
}

TEST_F(SaveFolderTest, SaveToMyDocumentsMovesOnlyTheSaveBase) {
  setenv("XDG_DOCUMENTS_DIR", Path("docs").c_str(), 1);
  TSaveFolderKeys keys;
  // Only the value 1 moves the save base; 2 leaves it in the game folder.
  keys.save_to_mydoc = 2;
  SetupSaveFolders(keys);
  EXPECT_STREQ(GetSaveBaseFolder(), Text(Path("game")).c_str());
  keys.save_to_mydoc = 1;
  keys.inst_fol = "Maker";
  keys.inst_to = "ゲーム";
  SetupSaveFolders(keys);
  EXPECT_STREQ(GetSaveBaseFolder(), (Text(Path("docs")) + "\\Maker\\ゲーム").c_str());
  EXPECT_STREQ(GetPackPrefix(), (Text(Path("game")) + "\\").c_str());
  struct stat st;
  // The getter's text is compared in the narrow character set, while the folder on disk has to be
  // looked up by its UTF-8 name.
  EXPECT_EQ(stat(Path(U8(u8"docs/Maker/ゲーム")).c_str(), &st), 0);
  EXPECT_STREQ(PrefixSaveFolder("savedata\\ovrani_0001.sav"), (Text(Path("docs")) + "\\Maker\\ゲーム\\savedata\\ovrani_0001.sav").c_str());
  EXPECT_EQ(SaveFolderOsPath("savedata\\x.sav"), Path(U8(u8"docs/Maker/ゲーム/savedata/x.sav")));
}

TEST_F(SaveFolderTest, PrefixSaveFolderAndFolderCreation) {
  const char* name = "savedata\\ovrani_system.oss";
  // Compares the pointers, not the characters.
  EXPECT_EQ(PrefixSaveFolder(name), name);  // no save base: the argument itself
  SetupSaveFolders(TSaveFolderKeys{});
  std::string long_name(600, 'a');
  // The result is cut to 511 characters, base folder included.
  EXPECT_EQ(strlen(PrefixSaveFolder(long_name.c_str())), 511u);

  const std::string before = Cwd();
  std::filesystem::create_directories(Path("one"));
  EXPECT_EQ(CreateFolderPath(Text(Path("one/two/three")).c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Path("one/two/three")));
  // A trailing backslash is accepted, and both missing levels, m and n, are made.
  EXPECT_EQ(MakeFolderPath((Text(Path("m/n")) + "\\").c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Path("m/n")));
  EXPECT_EQ(MakeFolderPath(""), 1);
  Write("file", "x");
  // A regular file stands where a folder is needed, so creation must report failure.
  EXPECT_NE(CreateFolderPath(Text(Path("file/sub")).c_str()), 0);
  EXPECT_EQ(Cwd(), before);
}

TEST_F(SaveFolderTest, SecondReadTakesTheEditorLine) {
  // Without the blank and the comment the lines are the folder, second, vim -n and fourth; the
  // third of these is the editor.
  FastRead("fastread.inf", Path("fast") + "\n\nsecond\n// comment\nvim -n\nfourth\n");
  std::string editor;
  EXPECT_TRUE(ReadFastReadSecond(0, "", &editor));
  EXPECT_EQ(editor, "vim -n");
  editor.clear();
  // An editor already given, or a first argument of 1, returns false and leaves the output string
  // alone.
  EXPECT_FALSE(ReadFastReadSecond(0, "kate", &editor));
  EXPECT_FALSE(ReadFastReadSecond(1, "", &editor));
  EXPECT_EQ(editor, "");
}

// --- copy cache ----------------------------------------------------------------

TEST_F(SaveFolderTest, CopyCacheFollowsItsOriginal) {
  FastRead("fastread.inf", Path("fast") + "\n");
  SetupSaveFolders(TSaveFolderKeys{});
  ASSERT_STREQ(GetFastReadFolder(), Path("fast").c_str());
  ClockUseVirtual();
  Write("game/data.arc", "original");
  CachePackCopy("data");
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_NE(HeadlessBoxes()[0].text.find("新規"), std::string::npos);
  FILE* f = fopen(Path("fast/data.arc").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "original");
  fclose(f);

  // Unchanged: nothing happens.
  HeadlessClearBoxes();
  CachePackCopy("data");
  EXPECT_TRUE(HeadlessBoxes().empty());

  // A newer original is copied again.
  Write("game/data.arc", "changed!");
  // Both contents are 8 bytes long, so the size gives no hint of the change. Moving the
  // modification time 10 seconds ahead makes the original clearly newer; UTIME_OMIT leaves the
  // access time as it is.
  struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("game/data.arc").c_str(), later, 0), 0);
  CachePackCopy("data");
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_NE(HeadlessBoxes()[0].text.find("更新"), std::string::npos);
  f = fopen(Path("fast/data.arc").c_str(), "rb");
  EXPECT_EQ(ReadAll(f), "changed!");
  fclose(f);

  // The original gone: after the waits the copy is dropped.
  HeadlessClearBoxes();
  unlink(Path("game/data.arc").c_str());
  // The wait is measured on the virtual clock, which must have advanced by at least 100 ms.
  uint32_t t0 = timeGetTime();
  CachePackCopy("data");
  EXPECT_GE(ClockDiff(timeGetTime(), t0), 100);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Path("fast/data.arc")));
  // Neither original nor copy: quietly nothing.
  HeadlessClearBoxes();
  CachePackCopy("data");
  EXPECT_TRUE(HeadlessBoxes().empty());
  ClockUseReal();
}

TEST_F(SaveFolderTest, CopyCacheIsDiscardedOnRequestAndNeedsAFastReadFolder) {
  Write("game/data.arc", "original");
  CachePackCopy("data");  // no fast-read folder yet
  EXPECT_TRUE(HeadlessBoxes().empty());
  FastRead("fastread.inf", Path("fast") + "\n");
  SetupSaveFolders(TSaveFolderKeys{});
  Write("fast/data.arc", "stale but newer");
  // Dated 100 seconds ahead, the copy would count as up to date, so only the discard request can
  // bring the original's contents back.
  struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("fast/data.arc").c_str(), later, 0), 0);
  SetPackCacheDiscard(1);
  CachePackCopy("data");
  SetPackCacheDiscard(0);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  FILE* f = fopen(Path("fast/data.arc").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "original");
  fclose(f);
  CachePackCopy("..\\data");  // never outside the fast-read folder
  CachePackCopy("/etc/data");
  // Still the one box from the forced copy: neither of the two names led to another.
  EXPECT_EQ(HeadlessBoxes().size(), 1u);
}
