#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

#include "platform/backend.h"

extern char** environ;

namespace {

std::vector<std::vector<std::string>> g_started;
std::vector<pid_t> g_children;

// Children that ended are collected whenever another one starts, so none is
// left behind as a zombie for long.
void ReapEnded() {
  g_children.erase(std::remove_if(g_children.begin(), g_children.end(),
                                  [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                   g_children.end());
}

}  // namespace

bool PlatformStartProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  if (PlatformBackend() != TBackend::Sdl) {
    g_started.push_back(argv);
    return true;
  }
  ReapEnded();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  g_children.push_back(pid);
  return true;
}

const std::vector<std::vector<std::string>>& HeadlessStartedPrograms() { return g_started; }
void HeadlessClearStartedPrograms() { g_started.clear(); }
