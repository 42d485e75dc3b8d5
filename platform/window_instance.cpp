// The one-running-copy lock: a file in the user's runtime folder held with
// flock. The system drops the lock when the process ends in any way, so a
// crashed run never blocks the next one.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/window.h"

namespace {
int g_lock_fd = -1;
std::string g_lock_folder;

std::string LockFolder() {
  if (!g_lock_folder.empty()) return g_lock_folder;
  const char* run = getenv("XDG_RUNTIME_DIR");
  if (run && *run) return run;
  return "/tmp/ovrani-" + std::to_string(static_cast<unsigned long>(getuid()));
}

// The name may hold any byte; the file name holds a hash of it.
std::string LockFileName(const char* name) {
  uint64_t h = 1469598103934665603ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    h ^= *p;
    h *= 1099511628211ull;
  }
  char buf[40];
  snprintf(buf, sizeof buf, "ovrani-%016llx.lock", static_cast<unsigned long long>(h));
  return buf;
}
}  // namespace

void PlatformSetInstanceLockFolder(const std::string& folder) { g_lock_folder = folder; }

int PlatformAcquireInstanceLock(const char* name) {
  if (g_lock_fd >= 0) return 1;
  std::string folder = LockFolder();
  if (!OsMakeFolders(folder)) return -1;
  std::string path = folder + "/" + LockFileName(name ? name : "");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? 0 : -1;
  }
  g_lock_fd = fd;
  return 1;
}

void PlatformReleaseInstanceLock() {
  if (g_lock_fd < 0) return;
  flock(g_lock_fd, LOCK_UN);
  close(g_lock_fd);
  g_lock_fd = -1;
}
