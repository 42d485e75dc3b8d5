/*
 * Starts child processes, reports their end and collects them so that none stays behind as a
 * zombie. A process from ProcessStart is the caller's to collect, through ProcessPoll or
 * ProcessKill. One from ProcessStartDetached is kept in g_detached, which every start and poll
 * sweeps without waiting.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace {

// Detached programs not yet reaped.
std::vector<int> g_detached;

void ReapDetached() {
  g_detached.erase(std::remove_if(g_detached.begin(), g_detached.end(),
                                  [](int pid) {
                                    int status = 0;
                                    const pid_t r = waitpid(pid, &status, WNOHANG);
                                    // ECHILD means there is no such child left to wait for, so the
                                    // id is dropped as well; a result of 0 is still running and
                                    // stays listed.
                                    return r == pid || (r < 0 && errno == ECHILD);
                                  }),
                   g_detached.end());
}

}  // namespace

int ProcessStart(const std::vector<std::string>& argv, const std::string& folder, bool search) {
  ReapDetached();
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings of `argv`, which outlive the spawn call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // The folder changes in the child only; this process stays where it is.
  if (!folder.empty() && posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  // The program starts with the default signal handling and nothing
  // blocked, whatever this process changed.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int r = search ? posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ)
                       : posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number, not -1, so only 0 means that `pid` was filled in.
  return r == 0 ? static_cast<int>(pid) : -1;
}

int ProcessPoll(int pid, int* exit_code) {
  // A detached process that has ended is collected here first, so polling its id answers -1, not
  // 1.
  ReapDetached();
  if (pid <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return 0;
  if (r != pid) return -1;
  if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return 1;
}

void ProcessKill(int pid) {
  if (pid <= 0) return;
  // Only a child not yet reaped: its id cannot belong to anyone else.
  int status = 0;
  // Nonzero means it had already ended and is now reaped, or is no child of ours: nothing to kill.
  if (waitpid(pid, &status, WNOHANG) != 0) return;
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int ProcessStartDetached(const std::vector<std::string>& argv, const std::string& folder, bool search) {
  const int pid = ProcessStart(argv, folder, search);
  // A failed start must not be listed: waitpid on -1 would collect any child, including one a
  // caller still polls.
  if (pid > 0) g_detached.push_back(pid);
  return pid;
}
