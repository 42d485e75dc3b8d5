#include <unistd.h>

#include <climits>
#include <cstring>

#include "files/crc.h"
#include "files/save_folder.h"
#include "pack_fixture.h"
#include "platform/win32.h"

namespace {

std::string Cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

}  // namespace

TEST_F(PackTest, FolderPackIndexesTreeAsLoadersExpect) {
  Write("data/bg01.png", "bg01");
  Write("data/sub/se01.ogg", "se01");
  Write("data/sub/deeper/Voice.WAV", "voice");
  Write("data/[ev]/cg.png", "bracketed");
  Write("data/Backup_old/old.png", "x");
  Write("data/mdb/m.png", "x");
  Write("data/DebugInfo/d.png", "x");
  Write("data/.hidden/h.png", "x");
  Write("data/.dotfile.png", "x");
  Write("data/shortcut.lnk", "x");
  Write("data/tool.EXE", "x");
  const std::string before = Cwd();

  ASSERT_EQ(MountPack(Path("data").c_str(), 0), 0);
  EXPECT_EQ(Cwd(), before);
  EXPECT_EQ(ReadPackFile("bg01.png"), "bg01");
  EXPECT_EQ(ReadPackFile("BG01.PNG"), "bg01");  // case-free
  EXPECT_EQ(ReadPackFile("se01.ogg"), "se01");
  EXPECT_EQ(ReadPackFile("voice.wav"), "voice");
  EXPECT_EQ(GetPackFileSize("voice.wav"), 5);
  // Below a bracketed folder a file is found by the bracket text + its name.
  EXPECT_EQ(ReadPackFile("evcg.png"), "bracketed");
  EXPECT_EQ(PackFileExists("cg.png"), 0);
  for (const char* name : {"old.png", "m.png", "d.png", "h.png", ".dotfile.png", "shortcut.lnk", "tool.exe"}) {
    EXPECT_EQ(PackFileExists(name), 0) << name;
  }
  const TPack* p = FindPack(Path("data").c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->loose.size(), 4u);
  EXPECT_TRUE(HeadlessBoxes().empty());

  char where[kPackPathMax];
  ASSERT_NE(LocatePackFile("se01.ogg", where), nullptr);
  std::string expected = Path("data/sub/se01.ogg");
  for (char& c : expected) {
    if (c == '/') c = '\\';
  }
  EXPECT_STREQ(where, expected.c_str());
  std::string os;
  ASSERT_TRUE(LocatePackFileOs("se01.ogg", &os));
  EXPECT_EQ(os, Path("data/sub/se01.ogg"));
  EXPECT_GT(GetPackFileTime("bg01.png"), 116444736000000000ull);
  EXPECT_EQ(GetPackFileTime("nothing.png"), 0u);
}

TEST_F(PackTest, NamesWithFolderPartsAreNeverFound) {
  Write("data/a.png", "a");
  Write("data/sub/b.png", "b");
  Write("outside.ogg", "secret");
  ASSERT_EQ(MountPack(Path("data").c_str(), 0), 0);
  SetPackPrefix(Path("data").c_str());
  for (const char* name : {"sub\\b.png", "sub/b.png", "..\\outside.ogg", "../outside.ogg", "..", "C:a.png",
                           "/etc/passwd", ""}) {
    EXPECT_EQ(OpenPackFile(name, "rb"), nullptr) << name;
    EXPECT_EQ(PackFileExists(name), 0) << name;
    EXPECT_EQ(GetPackFileSize(name), 0) << name;
    EXPECT_EQ(OpenPackFileHandle(name), -1) << name;
  }
}

TEST_F(PackTest, JapaneseRawAndTwinNamesScanTheSameEveryRun) {
  // "ソ" and "表" have 0x5C as their trail byte in Shift-JIS.
  Write(U8(u8"data/ソ.png"), "so");
  Write(U8(u8"data/表/image.png"), "hyo");
  Write(U8(u8"data/[表]/x.png"), "bracket-hyo");
  // A name that is not UTF-8 is taken as raw Shift-JIS ("あ" = 82 A0).
  Write(std::string("data/\x82\xA0.png"), "raw");
  // A name holding a lone backslash cannot be an engine name.
  Write("data/back\\slash.png", "x");
  // A UTF-8 name with no Shift-JIS form is skipped too.
  Write(U8(u8"data/\U0001F600.png"), "x");
  // Case twins: .txt twins raise no box; the first in byte order wins.
  Write("data/Twin.txt", "upper");
  Write("data/twin.txt", "lower");
  ASSERT_EQ(symlink(Path("data").c_str(), Path("data/loop").c_str()), 0);

  remove("debugout.log");
  ASSERT_EQ(MountPack(Path("data").c_str(), 0), 0);
  EXPECT_TRUE(HeadlessBoxes().empty());
  EXPECT_EQ(ReadPackFile("ソ.png"), "so");
  EXPECT_EQ(ReadPackFile("image.png"), "hyo");
  EXPECT_EQ(ReadPackFile("表x.png"), "bracket-hyo");
  EXPECT_EQ(ReadPackFile("\x82\xA0.png"), "raw");
  EXPECT_EQ(ReadPackFile("twin.txt"), "upper");  // "Twin.txt" sorts first
  EXPECT_EQ(PackFileExists("back\\slash.png"), 0);
  const TPack* p = FindPack(Path("data").c_str());
  ASSERT_NE(p, nullptr);
  std::vector<std::string> first;
  for (const TLooseFile& f : p->loose) first.push_back(f.folder->os_path + "/" + f.os_name);
  EXPECT_EQ(first.size(), 6u);  // the loop is not followed
  // Opening uses the on-disk bytes, the engine sees Shift-JIS.
  char where[kPackPathMax];
  ASSERT_NE(LocatePackFile("ソ.png", where), nullptr);
  EXPECT_EQ(std::string(where).substr(std::string(where).size() - 7), "\\ソ.png");
  std::string os;
  ASSERT_TRUE(LocatePackFileOs("\x82\xA0.png", &os));
  EXPECT_EQ(os, Path("data/\x82\xA0.png"));

  // Each skipped name leaves a line in the development log.
  std::string log;
  if (FILE* f = fopen("debugout.log", "rb")) {
    log = ReadAll(f);
    fclose(f);
  }
  size_t skipped = 0;
  for (size_t at = log.find("was skipped"); at != std::string::npos; at = log.find("was skipped", at + 1)) ++skipped;
  EXPECT_EQ(skipped, 2u) << log;

  // A second mount rescans into the same record with the same order.
  ASSERT_EQ(MountPack(Path("data").c_str(), 0), 0);
  EXPECT_EQ(PackCount(), 1);
  p = FindPack(Path("data").c_str());
  std::vector<std::string> second;
  for (const TLooseFile& f : p->loose) second.push_back(f.folder->os_path + "/" + f.os_name);
  EXPECT_EQ(first, second);
}

TEST_F(PackTest, DuplicateFilesAskOnceAndFirstScannedWins) {
  Write("data/a/same.png", "first");
  Write("data/b/same.png", "second");
  Write("data/a/same.txt", "t1");
  Write("data/b/same.txt", "t2");
  HeadlessQueueBoxAnswers({IDRETRY});
  ASSERT_EQ(MountPack(Path("data").c_str(), 0), 0);
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_NE(HeadlessBoxes()[0].text.find("same.png"), std::string::npos);
  EXPECT_EQ(ReadPackFile("same.png"), "first");
  EXPECT_EQ(ReadPackFile("same.txt"), "t1");
}

TEST_F(PackTest, SoundOnlyPacksAndThePrefixFallback) {
  Write("voice/line.txt", "text");
  Write("voice/v001.ogg", "ogg");
  Write("prefix/loose.ogg", "loose");
  Write("prefix/loose.png", "png");
  ASSERT_EQ(MountPack(Path("voice").c_str(), 1), 0);
  // A sound-only pack answers no size for other names, but still opens them.
  EXPECT_EQ(GetPackFileSize("line.txt"), 0);
  EXPECT_EQ(ReadPackFile("line.txt"), "text");
  EXPECT_EQ(GetPackFileSize("v001.ogg"), 3);

  EXPECT_EQ(PackFileExists("loose.ogg"), 0);
  SetPackPrefix(Path("prefix").c_str());
  EXPECT_STREQ(GetPackPrefix(), (Path("prefix") + "\\").c_str());
  EXPECT_EQ(ReadPackFile("loose.ogg"), "loose");
  EXPECT_EQ(GetPackFileSize("loose.ogg"), 5);
  EXPECT_EQ(PackFileExists("loose.ogg"), 1);
  EXPECT_EQ(PackFileExists("loose.png"), 0);  // only sounds fall back
  int fd = OpenPackFileHandle("loose.ogg");
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

TEST_F(PackTest, EmptyOrMissingFoldersMountNothing) {
  std::filesystem::create_directories(Path("empty/sub"));
  EXPECT_EQ(MountPack(Path("empty").c_str(), 0), -1);
  EXPECT_EQ(MountPack(Path("absent").c_str(), 0), -1);
  EXPECT_EQ(MountPack("", 0), -1);
  EXPECT_EQ(PackCount(), 0);
}

TEST_F(PackTest, TextModeDropsCarriageReturnsAndEndsAtEof) {
  Write("data/script.txt", std::string("a\r\nb\rc\r\n\x1A" "after"));
  ASSERT_EQ(MountPack(Path("data").c_str(), 0), 0);
  EXPECT_EQ(ReadPackFile("script.txt", "rt"), "a\nb\rc\n");
  EXPECT_EQ(ReadPackFile("script.txt", "rb"), std::string("a\r\nb\rc\r\n\x1A" "after"));
}

TEST_F(PackTest, UnmountAndResetKeepTheListStraight) {
  Write("one/a.png", "1");
  Write("two/a.png", "2");
  ASSERT_EQ(MountPack(Path("one").c_str(), 0), 0);
  ASSERT_EQ(MountPack(Path("two").c_str(), 0), 0);
  EXPECT_EQ(ReadPackFile("a.png"), "1");
  TPack* reset = ResetPack(Path("one").c_str());
  ASSERT_NE(reset, nullptr);
  EXPECT_TRUE(reset->loose.empty());
  EXPECT_EQ(ReadPackFile("a.png"), "2");
  UnmountPack(Path("one").c_str());
  EXPECT_EQ(PackCount(), 1);
  UnmountPack("never mounted");
  EXPECT_EQ(PackCount(), 1);
}

TEST_F(PackTest, BracketsInTheInstallPathDoNotCountForKeys) {
  Write("[Maker]/game [v2]/data/a.png", "a");
  Write("[Maker]/game [v2]/data/[ev]/b.png", "b");
  ASSERT_EQ(MountPack(Path("[Maker]/game [v2]/data").c_str(), 0), 0);
  EXPECT_EQ(ReadPackFile("a.png"), "a");
  EXPECT_EQ(ReadPackFile("evb.png"), "b");
  EXPECT_EQ(PackFileExists("Makerv2a.png"), 0);
  EXPECT_EQ(PackFileExists("Makerv2evb.png"), 0);
}

namespace {

std::string ReadLog() {
  std::string log;
  if (FILE* f = fopen("debugout.log", "rb")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) log.append(buf, n);
    fclose(f);
  }
  return log;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// A scan never leaves its pack folder: links that point out of it (a link to
// "/" would index the whole system) and folders reached a second time are
// not followed, each with a line in the development log. Links that stay
// inside are followed.
TEST_F(PackTest, FolderScanStaysInsideItsFolder) {
  Write("data/a.png", "a");
  Write("data/sub/s.png", "s");
  Write("outside/secret.png", "secret");
  Write("outside/secret2.png", "secret2");
  struct TLink {
    const char* target;
    const char* link;
  };
  const TLink links[] = {
      {"outside", "data/out"},                  // a folder outside
      {"", "data/up"},                          // an ancestor of the pack folder
      {"/", "data/root"},                       // the whole system
      {"outside/secret2.png", "data/file.png"},  // a file outside
      {"data/sub", "data/inner"},               // a folder inside: followed, so "sub" is then a loop
      {"data", "data/loop"},                    // the pack folder itself
      {"data/a.png", "data/same.png"},          // a file inside
  };
  for (const TLink& l : links) {
    std::string target = l.target[0] == '/' ? std::string(l.target) : Path(l.target);
    ASSERT_EQ(symlink(target.c_str(), Path(l.link).c_str()), 0) << l.link;
  }
  remove("debugout.log");
  ASSERT_EQ(MountPack(Path("data").c_str(), 0), 0);
  EXPECT_EQ(ReadPackFile("a.png"), "a");
  EXPECT_EQ(ReadPackFile("s.png"), "s");
  EXPECT_EQ(ReadPackFile("same.png"), "a");
  EXPECT_EQ(PackFileExists("secret.png"), 0);
  EXPECT_EQ(PackFileExists("secret2.png"), 0);
  EXPECT_EQ(PackFileExists("file.png"), 0);
  EXPECT_EQ(FindPack(Path("data").c_str())->loose.size(), 3u);
  std::string log = ReadLog();
  EXPECT_EQ(Count(log, "pack scan : not followed, a link that leaves the pack folder"), 4u) << log;
  EXPECT_EQ(Count(log, "pack scan : not followed, a folder scanned already (a loop)"), 2u) << log;
}

// A relative pack name names a folder of the game: one that climbs out of it
// (CACHEFOLDER "..\..\..") is not mounted, with a log line.
TEST_F(PackTest, RelativeFolderNamesStayInsideTheGamesFolder) {
  Write("game/data/d.png", "d");
  Write("game/sub/x.txt", "x");
  Write("elsewhere/e.png", "e");
  SetSaveFolderCurrent(Path("game"));
  remove("debugout.log");
  struct TCase {
    const char* name;
    int result;
  };
  const TCase cases[] = {
      {"..\\elsewhere", -1},
      {"..\\..\\..", -1},
      {"sub\\..\\..\\elsewhere", -1},
      {"sub\\..\\data", 0},
      {"..\\game\\data", 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(MountPack(c.name, 0), c.result) << c.name;
  SetSaveFolderCurrent("");
  EXPECT_EQ(PackFileExists("e.png"), 0);
  EXPECT_EQ(ReadPackFile("d.png"), "d");
  std::string log = ReadLog();
  EXPECT_EQ(Count(log, "lies outside the game's folder and is not mounted"), 3u) << log;
  EXPECT_NE(log.find("pack mount : [..\\elsewhere]"), std::string::npos) << log;
}
