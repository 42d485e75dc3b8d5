// Counts what happens to one file of a folder while a test runs: how often it
// is opened and how often a file is renamed over it (each write of the
// settings store ends in one rename).
#pragma once
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

class TFolderWatch {
 public:
  explicit TFolderWatch(const std::string& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_MOVED_TO) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~TFolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;
  bool ok() const { return fd_ >= 0; }
  // The events for the file `name` since the last call.
  void Take(const std::string& name, int* opens, int* renames) {
    *opens = *renames = 0;
    alignas(inotify_event) char buf[8192];
    ssize_t n;
    while ((n = read(fd_, buf, sizeof buf)) > 0) {
      for (char* p = buf; p < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->len > 0 && name == e->name) {
          if (e->mask & IN_OPEN) ++*opens;
          if (e->mask & IN_MOVED_TO) ++*renames;
        }
        p += sizeof(inotify_event) + e->len;
      }
    }
  }

 private:
  int fd_ = -1;
};
