// The settings store: values survive byte for byte, names match case-free,
// writes survive a killed process and a second writer, deletion touches
// nothing but our own files, and bad folder names are refused.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "env_fixture.h"
#include "files/registry.h"
#include "platform/codec.h"
#include "tests/support/folder_watch.h"

namespace {

constexpr const char* G = "OVRANI_SYSTEM";
constexpr const char* L = "OVRANI_RUNTIME";

class SettingsTest : public EnvTest {};

std::string Read(const char* name, const char* g = G, const char* l = L) {
  std::string v;
  return SettingsRead(g, l, name, &v) ? v : std::string("<absent>");
}

TEST_F(SettingsTest, ValuesRoundTripByteForByte) {
  std::string every_byte;
  for (int c = 1; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Plain", "1234"},
      {"Empty", ""},
      {"Blanks", "  lead and trail  "},
      {"Specials", "a=b\\c\nd\re\tf"},
      {"Japanese", "ソフト表示"},  // trail bytes 0x5C
      {"HalfKana", "\xB1\xB2\xB3"},
      {"BrokenLead", "x\x81"},
      {"NotCp932", "\xFF\xFE\x80"},
      {"EveryByte", every_byte},
      {"名前=も=", "value"},
      {"Name\\With\nNewline", "v"},
  };
  for (const auto& [name, value] : cases) {
    ASSERT_TRUE(SettingsWrite(G, L, name.c_str(), value.c_str(), false)) << name;
  }
  SettingsSetRoot(dir_ + "/config");  // forget what is kept in memory: read the file again
  for (const auto& [name, value] : cases) EXPECT_EQ(Read(name.c_str()), value) << name;
  // The file is UTF-8 text, one line per value.
  std::string file = ReadFileBytes(SettingsFilePath(G, L));
  EXPECT_NE(file.find("Japanese=" + SjisToUtf8("ソフト表示")), std::string::npos);
  std::string utf8_check;
  EXPECT_TRUE(Utf8ToSjis(file, &utf8_check));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), static_cast<long>(cases.size()));
}

TEST_F(SettingsTest, NamesMatchCaseFree) {
  ASSERT_TRUE(SettingsWrite(G, L, "MusicVolume", "500", false));
  EXPECT_EQ(Read("MUSICVOLUME"), "500");
  EXPECT_EQ(Read("musicvolume"), "500");
  ASSERT_TRUE(SettingsWrite(G, L, "musicVOLUME", "600", false));
  EXPECT_EQ(Read("MusicVolume"), "600");
  // Full-width Latin letters fold too; other characters do not.
  ASSERT_TRUE(SettingsWrite(G, L, "ＡＢ", "wide", false));
  EXPECT_EQ(Read("ａｂ"), "wide");
  EXPECT_EQ(Read("AB"), "<absent>");
  std::string file = ReadFileBytes(SettingsFilePath(G, L));
  EXPECT_NE(file.find("MusicVolume=600\n"), std::string::npos);  // first spelling kept, one line
  EXPECT_EQ(file.find("musicVOLUME"), std::string::npos);
  // The folders are found case-free as well.
  EXPECT_EQ(Read("MusicVolume", "ovrani_system", "Ovrani_Runtime"), "600");
}

TEST_F(SettingsTest, EmptyIsNotAbsentAndLongValuesReadAbsent) {
  char buf[600];
  EXPECT_EQ(RegReadString(G, L, "Name", "def", buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "def");
  ASSERT_EQ(RegWriteString(G, L, "Name", ""), 0);
  EXPECT_EQ(RegReadString(G, L, "Name", "def", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  ASSERT_EQ(RegWriteString(G, L, "Fits", std::string(511, 'f').c_str()), 0);
  ASSERT_EQ(RegWriteString(G, L, "TooLong", std::string(512, 't').c_str()), 0);
  EXPECT_EQ(RegReadString(G, L, "Fits", "d", buf, sizeof buf), 0);
  EXPECT_EQ(strlen(buf), 511u);
  EXPECT_EQ(RegReadString(G, L, "TooLong", "d", buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "d");
  char small[4];
  EXPECT_EQ(RegReadString(G, L, "Fits", "d", small, sizeof small), 0);
  EXPECT_STREQ(small, "fff");
  ASSERT_EQ(RegWriteInt(G, L, "Number", -42), 0);
  EXPECT_EQ(RegReadInt(G, L, "Number", 7), -42);
  ASSERT_EQ(RegWriteString(G, L, "Word", "abc"), 0);
  EXPECT_EQ(RegReadInt(G, L, "Word", 7), 0);
  EXPECT_EQ(RegReadInt(G, L, "Missing", 7), 7);
  EXPECT_EQ(RegDeleteValue(G, L, "Number"), 0);
  EXPECT_EQ(RegReadInt(G, L, "Number", 7), 7);
}

TEST_F(SettingsTest, BadFolderNamesAreRefused) {
  const char* bad[] = {"", ".", "..", ".hidden", "a/b", "a\\b", "a..b", "/abs", "x\x81"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(SettingsValidFolderName(name));
    EXPECT_EQ(RegWriteString(G, name, "V", "1"), -1);
    EXPECT_EQ(RegWriteString(name, L, "V", "1"), -1);
    EXPECT_EQ(RegReadInt(G, name, "V", 5), 5);
  }
  // Nothing was made anywhere: the root does not even exist yet.
  EXPECT_FALSE(FileExists(dir_ + "/config"));
  EXPECT_FALSE(FileExists(dir_ + "/b"));
  // A Shift-JIS name whose trail byte is 0x5C is a name, not a path.
  EXPECT_TRUE(SettingsValidFolderName("ソフト"));
  EXPECT_EQ(RegWriteString("ソフト", L, "V", "1"), 0);
  EXPECT_TRUE(FileExists(dir_ + "/config/" + SjisToUtf8("ソフト") + "/OVRANI_RUNTIME/settings.ini"));
}

TEST_F(SettingsTest, BadRegLocalFromTheKeyFileIsRefused) {
  Load("REG_LOCAL ../../escape\n");
  EXPECT_EQ(ProgramRegWriteInt("V", 1), -1);
  EXPECT_EQ(ProgramRegReadInt("V", 9), 9);
  EXPECT_FALSE(FileExists(dir_ + "/escape"));
  EXPECT_FALSE(FileExists(dir_ + "/config"));
}

TEST_F(SettingsTest, DeletingTheTreeLeavesUnrelatedFiles) {
  std::string root = dir_ + "/config";
  ASSERT_EQ(RegWriteString(G, L, "A", "1"), 0);
  ASSERT_EQ(RegWriteString(G, "OTHER_GAME", "B", "2"), 0);
  WriteFileBytes(root + "/" + G + "/" + L + "/notes.txt", "mine");
  WriteFileBytes(root + "/unrelated.ini", "x");
  RegDeleteTreeHkcu(G, L);
  EXPECT_FALSE(FileExists(SettingsFilePath(G, L)));
  EXPECT_FALSE(FileExists(root + "/" + G + "/" + L + "/settings.lock"));
  EXPECT_TRUE(FileExists(root + "/" + G + "/" + L + "/notes.txt"));
  EXPECT_EQ(ReadFileBytes(root + "/" + G + "/OTHER_GAME/settings.ini"), "B=2\n");
  EXPECT_TRUE(FileExists(root + "/unrelated.ini"));
  EXPECT_EQ(Read("B", G, "OTHER_GAME"), "2");
}

TEST_F(SettingsTest, DeletingTheTreeRemovesFoldersLeftEmpty) {
  std::string root = dir_ + "/config";
  ASSERT_EQ(RegWriteString(G, L, "A", "1"), 0);
  RegDeleteTreeHkcu(G, L);
  EXPECT_FALSE(FileExists(root + "/" + G + "/" + L));
  EXPECT_FALSE(FileExists(root + "/" + G));
  EXPECT_TRUE(FileExists(root));
}

TEST_F(SettingsTest, WritesAfterTheDeletionDoNotRecreateTheStore) {
  ASSERT_EQ(RegWriteString(G, L, "A", "1"), 0);
  RegDeleteTreeHkcu(G, L);
  RegDeleteTreeHklm(G, L);
  EXPECT_EQ(RegWriteInt(G, L, "AbnormalTerminateFlg", 0), -1);
  EXPECT_EQ(RegWriteStringFlush(G, L, "WinStat", "0"), -1);
  EXPECT_FALSE(FileExists(SettingsFilePath(G, L)));
  EXPECT_FALSE(FileExists(dir_ + "/config/" + G));
  EXPECT_EQ(RegReadInt(G, L, "A", 5), 5);
}

TEST_F(SettingsTest, OnlyTheProgramsKeyAnswers) {
  char buf[64];
  const char* mci = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI Extensions";
  EXPECT_EQ(RegWriteStringAt(HKEY_LOCAL_MACHINE, mci, "mpg", "MPEGVideo", 0), -1);
  EXPECT_EQ(RegReadStringAt(HKEY_LOCAL_MACHINE, mci, "mpg", "d", buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "d");
  EXPECT_EQ(RegWriteStringAt(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper", "x", 0), -1);
  EXPECT_EQ(RegWriteStringAt(HKEY_CURRENT_USER, "Software\\OVRANI_SYSTEM\\OTHER", "V", "x", 0), -1);
  ASSERT_EQ(RegWriteStringAt(HKEY_CURRENT_USER, "software\\ovrani_system\\ovrani_runtime", "V", "x", 0), 0);
  EXPECT_EQ(RegReadStringAt(HKEY_CURRENT_USER, "Software\\OVRANI_SYSTEM\\OVRANI_RUNTIME", "V", "d", buf,
                            sizeof buf),
            0);
  EXPECT_STREQ(buf, "x");
  EXPECT_EQ(RegDeleteKeyTree(HKEY_LOCAL_MACHINE, mci), 0);
  EXPECT_EQ(RegDeleteKeyTree(HKEY_CURRENT_USER, "Software\\OVRANI_SYSTEM\\OVRANI_RUNTIME"), 1);
  EXPECT_FALSE(FileExists(SettingsFilePath(G, L)));
}

// A value written just before the process is killed is there for the next.
TEST_F(SettingsTest, WriteSurvivesSigkill) {
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    bool ok = SettingsWrite(G, L, "Survivor", "alive", false);
    if (ok) raise(SIGKILL);
    _exit(3);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) _exit(Read("Survivor") == "alive" ? 0 : 1);
  waitpid(reader, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(FileExists(dir_ + "/config/OVRANI_SYSTEM/OVRANI_RUNTIME/settings.ini.tmp"));
}

TEST_F(SettingsTest, TwoWritersKeepBothSets) {
  constexpr int kEach = 1000;
  pid_t children[2];
  for (int w = 0; w < 2; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        std::string name = std::string(w == 0 ? "A" : "B") + std::to_string(i);
        if (!SettingsWrite(G, L, name.c_str(), std::to_string(i * 7).c_str(), false)) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  int missing = 0;
  for (const char* prefix : {"A", "B"}) {
    for (int i = 0; i < kEach; ++i) {
      if (Read((prefix + std::to_string(i)).c_str()) != std::to_string(i * 7)) ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
}

}  // namespace

namespace {

// A folder name whose trail byte is 0x5C: the key path is split by
// characters, so it still names the program's key.
TEST_F(SettingsTest, ProgramKeyPathWithTrailBackslash) {
  Load("REG_GLOBAL ソフト\nREG_LOCAL 表示\n");
  char buf[16];
  ASSERT_EQ(RegWriteStringAt(HKEY_CURRENT_USER, "Software\\ソフト\\表示", "V", "yes", 0), 0);
  EXPECT_EQ(ProgramRegReadString("V", "no", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "yes");
  EXPECT_EQ(RegWriteStringAt(HKEY_CURRENT_USER, "Software\\ソフト", "V", "x", 0), -1);
}

}  // namespace

namespace {

// The named mutexes live in a folder other users may share: a link planted
// under a mutex's file name is not followed.
TEST_F(SettingsTest, NamedMutexDoesNotFollowAPlantedLink) {
  std::string runtime = dir_ + "/runtime";
  ASSERT_TRUE(std::filesystem::create_directories(runtime));
  const char* old = getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  bool existed = true;
  int first = PlatformCreateNamedMutex("Planted", &existed);
  ASSERT_GT(first, 0);
  EXPECT_FALSE(existed);
  PlatformCloseNamedMutex(first);
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(runtime)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  std::filesystem::remove(files[0]);
  std::string target = dir_ + "/elsewhere.lock";
  std::filesystem::create_symlink(target, files[0]);
  EXPECT_EQ(PlatformCreateNamedMutex("Planted", &existed), 0);
  EXPECT_FALSE(FileExists(target));
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace

namespace {

// The store's folders are found case-free, so the deletion holds for the
// game's names however the folders on disk are spelled.
TEST_F(SettingsTest, DeletionHoldsWhenTheFoldersAreSpelledOtherwise) {
  ASSERT_EQ(RegWriteString("ovrani_system", "Ovrani_Runtime", "A", "1"), 0);
  EXPECT_EQ(RegReadInt(G, L, "A", 5), 1);
  RegDeleteTreeHkcu(G, L);
  EXPECT_EQ(RegWriteInt(G, L, "AbnormalTerminateFlg", 0), -1);
  EXPECT_EQ(RegWriteString("Ovrani_System", "ovrani_runtime", "B", "2"), -1);
  EXPECT_EQ(RegReadInt(G, L, "A", 5), 5);
  EXPECT_FALSE(FileExists(dir_ + "/config/" + G));
  EXPECT_FALSE(FileExists(dir_ + "/config/ovrani_system"));
  EXPECT_FALSE(FileExists(dir_ + "/config/Ovrani_System"));
}

}  // namespace

namespace {

// A named mutex belongs to its user, as a session's mutex does: a copy run
// by another user in a shared folder is not refused because the first
// user's lock file cannot be opened.
TEST_F(SettingsTest, NamedMutexesOfTwoUsersDoNotMeet) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a second user";
  char tmpl[] = "/tmp/ovrani_shared_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string shared = tmpl;
  chmod(shared.c_str(), 01777);  // like /tmp
  const char* old = getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
  bool existed = true;
  int mine = PlatformCreateNamedMutex("Shared Game", &existed);
  ASSERT_GT(mine, 0);
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    bool e = true;
    int h = PlatformCreateNamedMutex("Shared Game", &e);
    _exit(h > 0 && !e ? 0 : 1);
  }
  int status = 0;
  waitpid(other, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  PlatformCloseNamedMutex(mine);
  if (old) {
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  std::error_code ec;
  std::filesystem::remove_all(shared, ec);
}

}  // namespace

namespace {

std::string StoreFolderOf() {
  std::string path = SettingsFilePath(G, L);
  return path.substr(0, path.rfind('/'));
}

// Replaces the file as another program would: a new file renamed over it.
void ReplaceFile(const std::string& path, const std::string& bytes) {
  WriteFileBytes(path + ".other", bytes);
  ASSERT_EQ(rename((path + ".other").c_str(), path.c_str()), 0);
}

// The store keeps the file in memory: reads open it only after it changed
// on disk, and writes that change nothing write nothing.
TEST_F(SettingsTest, FileIsReadWhenItChangedAndWrittenWhenAValueDid) {
  ASSERT_TRUE(SettingsWrite(G, L, "A", "1", false));
  ASSERT_TRUE(SettingsWrite(G, L, "B", "2", false));
  TFolderWatch watch(StoreFolderOf());
  ASSERT_TRUE(watch.ok());
  int opens = 0, renames = 0;
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(Read("A"), "1");
    EXPECT_EQ(Read("b"), "2");
    EXPECT_EQ(Read("C"), "<absent>");
  }
  watch.Take("settings.ini", &opens, &renames);
  EXPECT_EQ(opens, 0);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(SettingsWrite(G, L, "A", "1", false));
    ASSERT_TRUE(SettingsWrite(G, L, "b", "2", false));
  }
  EXPECT_TRUE(SettingsDeleteValue(G, L, "C"));
  watch.Take("settings.ini", &opens, &renames);
  EXPECT_EQ(renames, 0);
  EXPECT_EQ(opens, 0);
  ASSERT_TRUE(SettingsWrite(G, L, "A", "3", false));
  watch.Take("settings.ini", &opens, &renames);
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(Read("A"), "3");

  // Another program's changes are seen at the next read: a replaced file, and
  // one rewritten in place at another size.
  const std::string path = SettingsFilePath(G, L);
  ReplaceFile(path, "A=4\nB=2\n");
  EXPECT_EQ(Read("A"), "4");
  WriteFileBytes(path, "A=55\nB=2\n");
  EXPECT_EQ(Read("A"), "55");
  ASSERT_TRUE(SettingsWrite(G, L, "B", "6", false));
  EXPECT_EQ(ReadFileBytes(path), "A=55\nB=6\n");
  unlink(path.c_str());
  EXPECT_EQ(Read("A"), "<absent>");
}

// Lines that are not Name=Value (a hand edit, a newer program's format) are
// written back as they were, and so is every line not changed.
TEST_F(SettingsTest, LinesNotUnderstoodAreKept) {
  ASSERT_TRUE(SettingsWrite(G, L, "Seed", "0", false));
  const std::string path = SettingsFilePath(G, L);
  const std::string before =
      "; a comment\n[Section]\nA=1\n=no name\nplain words\nCrLf=x\r\n\nB=\\x41\nA=hidden by the first\nlast";
  ReplaceFile(path, before);
  EXPECT_EQ(Read("A"), "1");
  EXPECT_EQ(Read("crlf"), "x");
  EXPECT_EQ(Read("B"), "A");
  ASSERT_TRUE(SettingsWrite(G, L, "New", "n", false));
  EXPECT_EQ(ReadFileBytes(path), before + "\nNew=n\n");
  // Writing A drops its later duplicate (it could never be read).
  ASSERT_TRUE(SettingsWrite(G, L, "a", "2", false));
  ASSERT_TRUE(SettingsDeleteValue(G, L, "CRLF"));
  EXPECT_EQ(ReadFileBytes(path), "; a comment\n[Section]\nA=2\n=no name\nplain words\n\nB=\\x41\nlast\nNew=n\n");
}

// A file past the bound is read up to the bound (with a line on stderr); what
// lies beyond is kept unread. Lines past the line bound are kept unread, and
// writes that would pass either bound are refused.
TEST_F(SettingsTest, FileAndLineSizesAreBounded) {
  ASSERT_TRUE(SettingsWrite(G, L, "Seed", "0", false));
  const std::string path = SettingsFilePath(G, L);
  std::string big = "A=1\nLong=" + std::string(kSettingsLineMax, 'x') + "\n";
  const std::string filler = "Filler=" + std::string(100, 'f') + "\n";
  while (big.size() + 2 * filler.size() <= static_cast<size_t>(kSettingsFileMax)) big += filler;
  // The last line ends exactly at the bound.
  big += "Last=" + std::string(kSettingsFileMax - big.size() - 6, 'l') + "\n";
  ASSERT_EQ(big.size(), static_cast<size_t>(kSettingsFileMax));
  const std::string beyond = "Z=9\nbeyond the bound\n";
  ReplaceFile(path, big + beyond);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Read("A"), "1");
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("only its first " + std::to_string(big.size()) + " are read"), std::string::npos) << log;
  EXPECT_NE(log.find("lines longer than"), std::string::npos) << log;
  EXPECT_EQ(Read("Z"), "<absent>");
  EXPECT_EQ(Read("Long"), "<absent>");
  // The same size fits; a new value does not.
  ASSERT_TRUE(SettingsWrite(G, L, "A", "2", false));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(SettingsWrite(G, L, "New", "1", false));
  ::testing::internal::GetCapturedStderr();
  std::string after = ReadFileBytes(path);
  EXPECT_EQ(after.size(), big.size() + beyond.size());
  EXPECT_EQ(after.substr(0, 4), "A=2\n");
  EXPECT_EQ(after.substr(big.size()), beyond);
  EXPECT_EQ(Read("A"), "2");
  // A value whose line would pass the line bound is refused.
  unlink(path.c_str());
  EXPECT_FALSE(SettingsWrite(G, L, "V", std::string(kSettingsLineMax, 'v').c_str(), false));
  EXPECT_TRUE(SettingsWrite(G, L, "V", std::string(1000, 'v').c_str(), false));
  EXPECT_EQ(Read("V"), std::string(1000, 'v'));
}

// A settings.ini that is a FIFO (or any other kind of file) reads as absent
// at once, and the next write puts a real file in its place.
TEST_F(SettingsTest, NonRegularFileIsAbsentWithoutWaiting) {
  ASSERT_TRUE(SettingsWrite(G, L, "Seed", "0", false));
  const std::string path = SettingsFilePath(G, L);
  for (bool fifo : {true, false}) {
    unlink(path.c_str());
    if (fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    } else {
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::testing::internal::CaptureStderr();
      bool absent = Read("Seed") == "<absent>";
      bool wrote = SettingsWrite(G, L, "After", "1", false);
      _exit(absent && (wrote == fifo) ? 0 : 1);
    }
    int status = 0;
    for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << (fifo ? "a FIFO" : "a folder") << " made the store wait";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (fifo ? "a FIFO" : "a folder");
    if (!fifo) rmdir(path.c_str());
  }
  unlink(path.c_str());
}

}  // namespace
