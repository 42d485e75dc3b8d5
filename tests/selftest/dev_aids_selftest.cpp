// The development aids through the real program: a newer source is
// recompiled by a stand-in compiler (a script that writes the object, exits
// with a failure, or never ends), an object without a source or an older
// source is used as it is, a script error opens the editor with the file and
// line as whole arguments, and the status bar strip shows the watch.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/selftest/selftest_game.h"
#include "tools/lib/host.h"
#include "tools/lib/ovoasm.h"

namespace {

using Strings = std::vector<std::string>;

// A game whose start object ends with exit code 0 (good) or fails (bad).
#define GAME_HEAD ".lines 5\n.entry main\n.func \"$init@GLOBAL\" init\ninit:\n    push.i 0\n    ret\nmain:\n"
const char* kGood = GAME_HEAD "    line 1\n    builtin.drop exit 0\n    ret\n";
const char* kBad = GAME_HEAD "    line 1\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";

std::string Object(const char* listing) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(AssembleObject(listing, &bytes, &error)) << error;
  return std::string(bytes.begin(), bytes.end());
}

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

Strings Split(const std::string& text, char sep) {
  Strings out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(sep, at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Sets a file's write time to `seconds` plus `nanoseconds` since 1970.
void SetTime(const std::string& path, time_t seconds, long nanoseconds) {
  timespec t[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

class DevAidsSelfTest : public SelfTestGame {
 protected:
  // The game laid out with its start object in "scenario" (the source lies
  // one folder above, in the game's root) and the compiler's stand-in in the
  // root; answers the command.
  Strings Layout(const char* object_listing, const std::string& compiler_body) {
    Strings argv = GameCommand(object_listing);
    mkdir((root_ + "/scenario").c_str(), 0755);
    EXPECT_EQ(rename((root_ + "/fastdata/start.ovo").c_str(), (root_ + "/scenario/start.ovo").c_str()), 0);
    WriteHostFile((root_ + "/good.ovo").c_str(), Object(kGood));
    if (!compiler_body.empty()) {
      const std::string compiler = root_ + "/OvraniCompile.exe";
      WriteHostFile(compiler.c_str(), "#!/bin/sh\npwd -P > compile.args\nprintf '%s\\n' \"$@\" >> compile.args\n" +
                                          compiler_body);
      chmod(compiler.c_str(), 0755);
    }
    return argv;
  }
  int Run(const Strings& argv, const std::string& err = "") {
    if (err.empty()) return RunHostProgram(argv, "", root_);
    // Standard error into a file: the headless boxes are printed there.
    Strings wrapped = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$OVRANI_ERR\""};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    setenv("OVRANI_ERR", err.c_str(), 1);
    return RunHostProgram(wrapped, "", root_);
  }
  std::string Read(const std::string& name) {
    std::string text;
    ReadHostFile((root_ + "/" + name).c_str(), &text);
    return text;
  }
  bool Exists(const std::string& name) { return access((root_ + "/" + name).c_str(), F_OK) == 0; }
  // The source newer than the object by a minute.
  void SourceNewer() {
    WriteHostFile((root_ + "/start.txt").c_str(), "// the source\n");
    SetTime(root_ + "/scenario/start.ovo", 1700000000, 0);
    SetTime(root_ + "/start.txt", 1700000060, 0);
  }
};

TEST_F(DevAidsSelfTest, ANewerSourceIsRecompiledInItsFolder) {
  const Strings argv = Layout(kBad, "cp good.ovo scenario/start.ovo\nexit 0\n");
  SourceNewer();
  EXPECT_EQ(Run(argv), 0);
  const std::string root = RealPath(root_);
  EXPECT_EQ(Split(Read("compile.args"), '\n'),
            (Strings{root, "/f", "/t", "/d", "/txt", "/s" + root + "/start.txt"}));
  EXPECT_FALSE(Exists("scenario/start.ovo.stale"));
}

TEST_F(DevAidsSelfTest, AFailedCompileLeavesNoStaleObjectToLoad) {
  const Strings argv = Layout(kGood, "exit 3\n");
  SourceNewer();
  // The old object would pass; it is gone, and the missing object is
  // reported (the unanswered box ends the run).
  EXPECT_EQ(Run(argv, root_ + "/err"), 255);
  EXPECT_TRUE(Exists("compile.args"));
  EXPECT_FALSE(Exists("scenario/start.ovo"));
  EXPECT_FALSE(Exists("scenario/start.ovo.stale"));
}

TEST_F(DevAidsSelfTest, ACompilerThatNeverEndsIsAskedAboutAndEnded) {
  const Strings argv = Layout(kGood, "sleep 30\ntouch late\n");
  SourceNewer();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(argv, root_ + "/err"), 255);
  EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 9.9);
  EXPECT_NE(Read("err").find("コンパイラが応答していません。もう１０秒待ちますか？"), std::string::npos) << Read("err");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(Exists("late"));
}

TEST_F(DevAidsSelfTest, AnObjectNotOlderThanItsSourceIsUsedAsItIs) {
  const Strings argv = Layout(kGood, "exit 3\n");
  WriteHostFile((root_ + "/start.txt").c_str(), "// the source\n");
  // Within 4 microseconds the object counts as up to date.
  SetTime(root_ + "/start.txt", 1700000000, 4000);
  SetTime(root_ + "/scenario/start.ovo", 1700000000, 0);
  EXPECT_EQ(Run(argv), 0);
  EXPECT_FALSE(Exists("compile.args"));
  // 4.1 microseconds older: compiled (and the stand-in fails).
  SetTime(root_ + "/start.txt", 1700000000, 4100);
  SetTime(root_ + "/scenario/start.ovo", 1700000000, 0);
  EXPECT_EQ(Run(argv), 255);
  EXPECT_TRUE(Exists("compile.args"));
}

TEST_F(DevAidsSelfTest, WithoutASourceOrACompilerTheObjectIsKept) {
  // No source at all: nothing to build from.
  Strings argv = Layout(kGood, "exit 3\n");
  EXPECT_EQ(Run(argv), 0);
  EXPECT_FALSE(Exists("compile.args"));
  // A newer ".ovs" source but no compiler to start: the object stays.
  unlink((root_ + "/OvraniCompile.exe").c_str());
  WriteHostFile((root_ + "/start.ovs").c_str(), "// the source\n");
  SetTime(root_ + "/scenario/start.ovo", 1700000000, 0);
  SetTime(root_ + "/start.ovs", 1700000060, 0);
  EXPECT_EQ(Run(argv), 0);
  EXPECT_TRUE(Exists("scenario/start.ovo"));
  EXPECT_FALSE(Exists("scenario/start.ovo.stale"));
}

TEST_F(DevAidsSelfTest, AMissingObjectIsCompiledFromItsSourceInThePacks) {
  Strings argv = Layout(kBad, "cp ../good.ovo start.ovo\nexit 0\n");
  unlink((root_ + "/scenario/start.ovo").c_str());
  // The source lies in the scenario pack; the compiler is looked for beside
  // it.
  WriteHostFile((root_ + "/scenario/start.txt").c_str(), "// the source\n");
  rename((root_ + "/OvraniCompile.exe").c_str(), (root_ + "/scenario/OvraniCompile.exe").c_str());
  EXPECT_EQ(Run(argv), 0);
  const std::string folder = RealPath(root_ + "/scenario");
  EXPECT_EQ(Split(Read("scenario/compile.args"), '\n'),
            (Strings{folder, "/f", "/t", "/d", "/txt", "/s" + folder + "/start.txt"}));
}

TEST_F(DevAidsSelfTest, AMissingObjectWithoutASourceIsReported) {
  Strings argv = Layout(kGood, "exit 0\n");
  unlink((root_ + "/scenario/start.ovo").c_str());
  EXPECT_EQ(Run(argv, root_ + "/err"), 255);
  EXPECT_NE(Read("err").find("LoadObject : ファイル[start.ovo]が存在しません。"), std::string::npos) << Read("err");
  EXPECT_FALSE(Exists("compile.args"));
}

TEST_F(DevAidsSelfTest, AScriptErrorOpensTheEditorWithWholeArguments) {
  // The game lies in a folder whose name has blanks and quotes.
  const std::string game = root_ + "/my \"game\" 'dir'";
  mkdir(game.c_str(), 0755);
  mkdir((game + "/fastdata").c_str(), 0755);
  mkdir((game + "/scenario").c_str(), 0755);
  Strings argv = GameCommand(GAME_HEAD "    line 1\n    line 3\n    builtin.drop 0xBAD0BAD0 0\n"
                             "    builtin.drop exit 0\n    ret\n");
  rename((root_ + "/fastdata/ovrani.env").c_str(), (game + "/fastdata/ovrani.env").c_str());
  rename((root_ + "/fastdata/start.ovo").c_str(), (game + "/scenario/start.ovo").c_str());
  WriteHostFile((game + "/start.txt").c_str(), "// the source\n");
  const std::string editor = root_ + "/editor.sh";
  WriteHostFile(editor.c_str(), "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
  chmod(editor.c_str(), 0755);
  mkdir((root_ + "/settings/SELFTEST").c_str(), 0755);
  mkdir((root_ + "/settings/SELFTEST/GAME").c_str(), 0755);
  WriteHostFile((root_ + "/settings/SELFTEST/GAME/settings.ini").c_str(),
                "Editor=\"" + editor + "\" --line %line% \"%fn%\" -x\n");
  // The error box is not answered in a headless run: 255, after the editor
  // was started.
  EXPECT_EQ(RunHostProgram(argv, "", game), 255);
  std::string args;
  for (int i = 0; i < 200 && !ReadHostFile((editor + ".args").c_str(), &args); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(Split(args, '\0'), (Strings{"--line", "3", RealPath(game) + "/start.txt", "-x"}));
}

// What the strip at the bottom of a dumped frame shows: the count of its
// face and ink pixels (the bottom 19 rows), the line above it, and a pixel of
// the game's picture.
struct TStrip {
  int face = 0, ink = 0;
  int ink_right = -1;  // the rightmost column with ink
  int height = 0;
  uint32_t picture_bottom = 0;  // the left pixel of the row above the line
  uint32_t line = 0, picture = 0;
  int width = 0;
};
TStrip ReadStrip(const std::string& frame) {
  TStrip strip;
  std::string ppm;
  EXPECT_TRUE(ReadHostFile(frame.c_str(), &ppm)) << frame;
  int w = 0, h = 0;
  if (sscanf(ppm.c_str(), "P6\n%d %d\n255\n", &w, &h) != 2 || w <= 0 || h <= 20) {
    ADD_FAILURE() << "no frame";
    return strip;
  }
  const size_t start = ppm.size() - static_cast<size_t>(w) * h * 3;
  auto pixel = [&](int x, int y) {
    const size_t at = start + (static_cast<size_t>(y) * w + x) * 3;
    return static_cast<uint32_t>(static_cast<uint8_t>(ppm[at])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(ppm[at + 1])) << 8 | static_cast<uint8_t>(ppm[at + 2]);
  };
  for (int y = h - 19; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (pixel(x, y) == 0xF0F0F0) ++strip.face;
      if (pixel(x, y) == 0x000000) {
        ++strip.ink;
        strip.ink_right = std::max(strip.ink_right, x);
      }
    }
  strip.line = pixel(0, h - 20);
  strip.picture = pixel(w / 2, 10);
  strip.picture_bottom = pixel(0, h - 21);
  strip.width = w;
  strip.height = h;
  return strip;
}

void WriteSettings(const std::string& root, const std::string& lines) {
  mkdir((root + "/settings/SELFTEST").c_str(), 0755);
  mkdir((root + "/settings/SELFTEST/GAME").c_str(), 0755);
  WriteHostFile((root + "/settings/SELFTEST/GAME/settings.ini").c_str(), lines);
}

// Sets @n and spins (after `extra`).
std::string SpinningGame(const std::string& extra = "") {
  return GAME_HEAD "    line 1\n    push.i 12345\n    set.i int @n\n" + extra +
         "spin:\n    push.i 1\n    builtin.drop wait 1\n    jmp spin\n";
}

TEST_F(DevAidsSelfTest, TheStatusBarStripShowsTheWatch) {
  frame_limit_fails_ = false;
  WriteSettings(root_, "WatchList=@n #m\n");
  const std::string frame = root_ + "/frame.ppm";
  EXPECT_EQ(RunGame(SpinningGame(), "", 20, {"--dump-frame=" + frame}), 0);
  // The strip: the bottom 20 rows, light grey with a line above and dark
  // text in it, below the whole of the game's picture (black, 240 rows).
  const TStrip strip = ReadStrip(frame);
  EXPECT_EQ(strip.height, 240 + 20);
  EXPECT_EQ(strip.picture_bottom, 0u);
  EXPECT_GT(strip.face, strip.width * 19 / 2);
  EXPECT_GT(strip.ink, 20);
  EXPECT_EQ(strip.line, 0xA0A0A0u);
  EXPECT_EQ(strip.picture, 0u);
}

// A watch list set while the game runs reaches the strip: from the about
// box of the development menu (its list edited, then OK), and from a
// script. Without a list the strip keeps the start-up hint, which runs
// across the whole strip; the watched value 12345 is five characters.
TEST_F(DevAidsSelfTest, AWatchListSetWhileRunningReachesTheStrip) {
  frame_limit_fails_ = false;
  const struct {
    const char* what;
    std::string game;
    Strings args;
    bool text;
  } kCases[] = {
      {"none", SpinningGame(), {}, false},
      {"about box", SpinningGame(), {"--menu=40004@5", "--dialog-text=1011:@n", "--dialog-click=1"}, true},
      {"script", SpinningGame("    push.s \"@n\"\n    builtin.drop set_watch_list 1\n"), {}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteSettings(root_, "");
    const std::string frame = root_ + "/frame.ppm";
    Strings args = c.args;
    args.push_back("--dump-frame=" + frame);
    EXPECT_EQ(RunGame(c.game, "", 30, args), 0);
    const TStrip strip = ReadStrip(frame);
    EXPECT_GT(strip.face, strip.width * 19 / 2);
    EXPECT_GT(strip.ink, 20);
    if (c.text) {
      EXPECT_LT(strip.ink_right, 60);
    } else {
      EXPECT_GT(strip.ink_right, strip.width / 2);
    }
  }
}

}  // namespace
