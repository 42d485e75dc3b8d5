// The debugger link through the real programs: `ovrdbg` starts the headless
// game under it, breaks at a file and line, steps, reads and writes
// variables; a debugger that dies mid-stop leaves the game running; one that
// never says go is asked about; a command line without a socket links
// nothing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_link.h"
#include "system/debugger.h"
#include "tests/selftest/selftest_game.h"
#include "tools/lib/host.h"

extern char** environ;

namespace {

using Strings = std::vector<std::string>;

// The game: line 4 calls $add, line 5 checks what it must check. With
// `needs_writes` it passes only when the debugger set @answer to 42 and
// local 0 to 9 before line 5.
std::string Game(bool needs_writes) {
  std::string checks = needs_writes ? "    load int @answer\n    push.i 42\n    eq.i\n    jf fail\n"
                                      "    load int _x slot=0\n    push.i 9\n    eq.i\n    jf fail\n"
                                    : "    load int @sum\n    push.i 8\n    eq.i\n    jf fail\n";
  return ".lines 20\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         ".func \"$add@GLOBAL\" add\n"
         "init:\n    line 1\n    push.i 0\n    ret\n"
         "add:\n    line 10\n    load int _a slot=-2\n    push.i 1\n    add.i\n    ret\n"
         "main:\n    line 2\n    push.i 5\n    set.i int @answer\n    push.s \"名前\"\n    set.s str @name\n"
         "    line 3\n    locals int\n    push.i 7\n    set.i int _x slot=0\n"
         "    line 4\n    load int _x slot=0\n    call $add@GLOBAL 1\n    set.i int @sum\n"
         "    line 5\n" +
         checks + "    line 6\n    builtin.drop exit 0\nfail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

std::string DebuggerBinary() {
  const char* binary = getenv("OVRANI_BINARY");
  std::string b = binary ? binary : OVRANI_BINARY_DEFAULT;
  return b.substr(0, b.rfind('/') + 1) + "tools/ovrdbg";
}

Strings Lines(const std::string& text) {
  Strings out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

class DebuggerSelfTest : public SelfTestGame {
 protected:
  // Runs the game under ovrdbg with these commands; its exit code and what
  // it printed, the first line ("linked <pid>") left out.
  int Debug(bool needs_writes, const std::string& commands, Strings* out) {
    std::vector<std::string> game = GameCommand(Game(needs_writes));
    if (game.empty()) return -1;
    WriteHostFile((root_ + "/commands").c_str(), commands);
    std::vector<std::string> argv = {DebuggerBinary(), "-x", root_ + "/commands"};
    argv.insert(argv.end(), game.begin(), game.end());
    const int code = RunHostProgram(argv, root_ + "/out", root_);
    std::string text;
    ReadHostFile((root_ + "/out").c_str(), &text);
    *out = Lines(text);
    EXPECT_FALSE(out->empty());
    if (!out->empty()) {
      EXPECT_EQ(out->front().rfind("linked ", 0), 0u) << out->front();
      out->erase(out->begin());
    }
    return code;
  }
};

TEST_F(DebuggerSelfTest, OvrdbgBreaksStepsReadsAndWritesVariables) {
  Strings out;
  const int code = Debug(true,
                         "break start.ovs:4\n"
                         "go\n"
                         "continue\n"
                         "print @answer\n"
                         "print @name\n"
                         "print local 0\n"
                         "print @missing\n"
                         "next\n"
                         "print @sum\n"
                         "set @answer 42\n"
                         "set local 0 9\n"
                         "print @answer\n"
                         "step\n"
                         "continue\n",
                         &out);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, (Strings{"ready", "break START.OVO(4)", "stopped START.OVO(1)", "stopped START.OVO(4)",
                          "@answer = 5", "@name = \"名前\"", "local 0 = 7", "@missing: no such variable",
                          "stopped START.OVO(5)", "@sum = 8", "@answer := 42", "local 0 := 9", "@answer = 42",
                          "stopped START.OVO(6)", "exited 0"}));
  // Without the writes the same game fails its check.
  EXPECT_EQ(RunGame(Game(true)), 255);
}

TEST_F(DebuggerSelfTest, StepDeeperStopsInsideTheCallAndABreakPointCanGo) {
  Strings out;
  const int code = Debug(false,
                         "break start.ovs:4\nbreak start.ovs:4\nbreak start.ovs:6\ndelete start.ovs:6\n"
                         "delete start.ovs:6\ngo\ncontinue\ndeeper\nprint local -2\ncontinue\n",
                         &out);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, (Strings{"ready", "break START.OVO(4)", "break START.OVO(4) refused", "break START.OVO(6)",
                          "delete START.OVO(6)", "delete START.OVO(6) not set", "stopped START.OVO(1)",
                          "stopped START.OVO(4)", "stopped START.OVO(10)", "local -2 = 7", "exited 0"}));
}

// Spawns a program with its standard input and output on pipes.
struct TChild {
  int pid = -1;
  int in = -1;   // its standard input, ours to write
  int out = -1;  // its standard output, ours to read
};
TChild Spawn(const std::vector<std::string>& argv, const std::string& folder) {
  int to[2], from[2];
  TChild c;
  if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) return c;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, to[0], 0);
  posix_spawn_file_actions_adddup2(&fa, from[1], 1);
  posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) c.pid = pid;
  posix_spawn_file_actions_destroy(&fa);
  close(to[0]);
  close(from[1]);
  c.in = to[1];
  c.out = from[0];
  return c;
}

// Reads lines until one equals `want` (or the output ends); all lines read.
Strings ReadUntil(int fd, const std::string& want) {
  Strings lines;
  std::string cur;
  char ch;
  while (read(fd, &ch, 1) == 1) {
    if (ch != '\n') {
      cur += ch;
      continue;
    }
    lines.push_back(cur);
    if (cur == want) break;
    cur.clear();
  }
  return lines;
}

// Waits for a process of ours to end; its exit code, or -2 after `seconds`.
int WaitFor(int pid, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -3;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -2;
}

TEST_F(DebuggerSelfTest, KillingTheDebuggerMidStopLetsTheGameRunOn) {
  // The game outlives its debugger; this process adopts it to see its end.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  std::vector<std::string> argv = {DebuggerBinary()};
  for (const std::string& a : GameCommand(Game(false))) argv.push_back(a);
  TChild dbg = Spawn(argv, root_);
  ASSERT_GT(dbg.pid, 0);
  const std::string commands = "break start.ovs:4\ngo\ncontinue\n";
  ASSERT_EQ(write(dbg.in, commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
  const Strings seen = ReadUntil(dbg.out, "stopped START.OVO(4)");
  ASSERT_FALSE(seen.empty());
  ASSERT_EQ(seen.back(), "stopped START.OVO(4)");
  ASSERT_EQ(seen.front().rfind("linked ", 0), 0u);
  const int game = atoi(seen.front().c_str() + 7);
  ASSERT_GT(game, 0);
  kill(dbg.pid, SIGKILL);
  EXPECT_EQ(WaitFor(dbg.pid, 10), 128 + SIGKILL);
  // Stopped at line 4 when its debugger died, the game goes on to its end.
  EXPECT_EQ(WaitFor(game, 30), 0);
  close(dbg.in);
  close(dbg.out);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(DebuggerSelfTest, ADebuggerThatNeverSaysGoIsAskedAboutAndNoEndsTheGame) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  // The game's end of the pair is inherited; this end answers every send
  // and never sends go.
  fcntl(pair[1], F_SETFD, 0);
  std::vector<std::string> argv = GameCommand(Game(false), "", 100, {"/DEBUG:" + std::to_string(pair[1])});
  std::atomic<bool> quit{false};
  TLinkEnd end;
  ASSERT_TRUE(LinkEndOpen(&end, pair[0]));
  std::thread peer([&] {
    while (!quit && LinkEndIsOpen(end)) {
      LinkEndWait(&end, 10);
      LinkEndServePending(&end);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const std::string err = root_ + "/err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, root_.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  close(pair[1]);
  // The headless box answers neither Yes nor No: as No, the program ends
  // with exit code 1.
  EXPECT_EQ(WaitFor(pid, 40), 1);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 9.9);
  quit = true;
  peer.join();
  LinkEndClose(&end);
  std::string text;
  ReadHostFile(err.c_str(), &text);
  EXPECT_NE(text.find("デバッガが応答していません。もう１０秒待ちますか？"), std::string::npos) << text;
}

TEST_F(DebuggerSelfTest, ZeroNoDigitsOrAnotherDescriptorDoNotLink) {
  for (const char* arg : {"/DEBUG:0", "/DEBUG:", "/DEBUG:1", "/DEBUG:2"}) {
    EXPECT_EQ(RunGame(Game(false), "", 100, {arg}), 0) << arg;
  }
}

}  // namespace
