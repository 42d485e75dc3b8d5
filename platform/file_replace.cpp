/*
 * Replaces a file by building its successor under a ".tmp" name and renaming that over it, and
 * also reads files and their times. ReplaceFile writes the parts, syncs, reads them back, sets the
 * time if asked, closes and renames; the first failure skips the remaining work and removes the
 * temporary file. Step guards these calls and shares one global counter with the test functions,
 * so a test can fail a chosen one.
 */
#include "platform/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kChunk = 64 * 1024;

int g_fault_step = 0;
int g_steps = 0;

// One step of a replacement; false when the injected fault hits it.
bool Step() {
  ++g_steps;
  if (g_fault_step != 0 && g_steps == g_fault_step) {
    errno = EIO;
    return false;
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    size_t want = n < kChunk ? n : kChunk;
    // Counted per pass: a 130 KiB part written without short writes takes three steps (64, 64 and
    // 2 KiB), and a retry after EINTR takes another.
    if (!Step()) return false;
    ssize_t w = write(fd, p, want);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// The temporary file holds exactly the parts.
bool ReadBackEquals(int fd, const TFilePart* parts, size_t count, size_t total) {
  if (!Step()) return false;
  struct stat st;
  // The size is checked first because the loop below compares only the expected bytes and would
  // miss extra ones at the end.
  if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != total) return false;
  std::vector<uint8_t> buf(kChunk);
  off_t pos = 0;
  for (size_t i = 0; i < count; ++i) {
    const auto* p = static_cast<const uint8_t*>(parts[i].data);
    size_t left = parts[i].size;
    while (left > 0) {
      size_t want = left < kChunk ? left : kChunk;
      // pread takes its own offset, as the writes left the file position at the end.
      ssize_t r = pread(fd, buf.data(), want, pos);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      if (memcmp(buf.data(), p, static_cast<size_t>(r)) != 0) return false;
      p += r;
      left -= static_cast<size_t>(r);
      pos += r;
    }
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors are ignored here: the rename has already happened, so the caller can no longer keep the
  // old file.
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool ReplaceFile(const std::string& os_path, const TFilePart* parts, size_t count, const int64_t* mtime_ns) {
  if (os_path.empty()) return false;
  // In the same folder, hence normally on the same file system, which rename needs to swap the
  // file in one step.
  const std::string temp = os_path + ".tmp";
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) total += parts[i].size;
  if (!Step()) return false;
  int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t i = 0; ok && i < count; ++i) {
    ok = WriteAll(fd, static_cast<const uint8_t*>(parts[i].data), parts[i].size);
  }
  if (ok) ok = Step() && fsync(fd) == 0;
  if (ok) ok = ReadBackEquals(fd, parts, count, total);
  if (ok && mtime_ns != nullptr) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(*mtime_ns / 1000000000);
    times[1].tv_nsec = static_cast<long>(*mtime_ns % 1000000000);
    // Division truncates toward zero, so times before 1970 can leave a negative remainder, which
    // futimens rejects: -1 ns gives 0 s and -1 ns, corrected to -1 s and 999999999 ns.
    if (times[1].tv_nsec < 0) {
      times[1].tv_nsec += 1000000000;
      times[1].tv_sec -= 1;
    }
    ok = Step() && futimens(fd, times) == 0;
  }
  bool step_ok = ok && Step();
  // close comes first in the condition so that the descriptor is released even after an earlier
  // failure.
  if (close(fd) != 0 || !step_ok) ok = false;
  if (ok) ok = Step() && rename(temp.c_str(), os_path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  SyncFolder(FolderOf(os_path));
  return true;
}

bool ReadWholeOsFile(const std::string& os_path, std::string* bytes, size_t limit) {
  bytes->clear();
  int fd = open(os_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > limit) {
    close(fd);
    return false;
  }
  bytes->resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    ssize_t r = read(fd, bytes->data() + done, bytes->size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  close(fd);
  // A file that shrank while it was read is taken as it was read.
  bytes->resize(done);
  return true;
}

bool ReadOsFilePrefix(const std::string& os_path, size_t limit, std::string* bytes) {
  bytes->clear();
  int fd = open(os_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes->resize(limit);
  size_t done = 0;
  bool ok = true;
  while (done < limit) {
    ssize_t r = read(fd, bytes->data() + done, limit - done);
    if (r < 0 && errno == EINTR) continue;
    // On an error the bytes read so far stay in the result, though the answer is false.
    if (r < 0) ok = false;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  close(fd);
  bytes->resize(done);
  return ok;
}

bool OsFileWriteTime(const std::string& os_path, int64_t* mtime_ns) {
  struct stat st;
  if (stat(os_path.c_str(), &st) != 0) return false;
  *mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

void SetReplaceFault(int step) {
  g_fault_step = step;
  // Restarting the count makes the step number relative to this call.
  g_steps = 0;
}

int ReplaceStepsTaken() { return g_steps; }
