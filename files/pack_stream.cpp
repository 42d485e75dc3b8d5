// Read streams on a window of a file: an archive entry ends at the entry's
// end, and text mode reads as the Windows runtime did (CR LF becomes LF, a
// 0x1A ends the text). Positions stay those of the underlying file, because
// loaders remember ftell() after the open and seek relative to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/pack_internal.h"

namespace {

struct TWindowStream {
  int fd;
  int64_t begin;  // first byte a seek may reach
  int64_t end;    // reads stop here
  int64_t pos;
  bool text;
};

ssize_t ReadRaw(TWindowStream* s, char* buf, size_t size) {
  if (s->pos >= s->end) return 0;
  if (s->pos < s->begin) {
    // Before the window lies another entry of the archive, never shown.
    // The runtime's buffering seeks to block boundaries below the position
    // a reader asked for and discards what it reads there, so this must
    // still read (as zeros).
    int64_t gap = s->begin - s->pos;
    size_t n = static_cast<int64_t>(size) < gap ? size : static_cast<size_t>(gap);
    memset(buf, 0, n);
    return static_cast<ssize_t>(n);
  }
  size_t want = size;
  if (static_cast<int64_t>(want) > s->end - s->pos) want = static_cast<size_t>(s->end - s->pos);
  ssize_t r;
  do {
    r = pread(s->fd, buf, want, static_cast<off_t>(s->pos));
  } while (r < 0 && errno == EINTR);
  return r;
}

ssize_t WindowRead(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<TWindowStream*>(cookie);
  if (!s->text) {
    ssize_t r = ReadRaw(s, buf, size);
    if (r > 0) s->pos += r;
    return r < 0 ? -1 : r;
  }
  size_t out = 0;
  char tmp[4096];
  while (out < size && s->pos < s->end) {
    size_t want = size - out < sizeof tmp ? size - out : sizeof tmp;
    ssize_t r = ReadRaw(s, tmp, want);
    if (r < 0) return out > 0 ? static_cast<ssize_t>(out) : -1;
    if (r == 0) break;
    for (ssize_t i = 0; i < r; ++i) {
      char c = tmp[i];
      if (c == 0x1A) {
        // The text ends here for good: later reads and SEEK_END see this end.
        s->pos += i;
        s->end = s->pos;
        return static_cast<ssize_t>(out);
      }
      if (c == '\r') {
        char next = 0;
        if (i + 1 < r) {
          next = tmp[i + 1];
        } else if (s->pos + r < s->end) {
          if (pread(s->fd, &next, 1, static_cast<off_t>(s->pos + r)) != 1) next = 0;
        }
        if (next == '\n') continue;
      }
      buf[out++] = c;
    }
    s->pos += r;
  }
  return static_cast<ssize_t>(out);
}

int WindowSeek(void* cookie, off64_t* offset, int whence) {
  auto* s = static_cast<TWindowStream*>(cookie);
  int64_t target;
  switch (whence) {
    case SEEK_SET: target = *offset; break;
    case SEEK_CUR: target = s->pos + *offset; break;
    case SEEK_END: target = s->end + *offset; break;
    default: errno = EINVAL; return -1;
  }
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  s->pos = target;
  *offset = target;
  return 0;
}

int WindowClose(void* cookie) {
  auto* s = static_cast<TWindowStream*>(cookie);
  int r = close(s->fd);
  delete s;
  return r;
}

bool IsTextMode(const char* mode) { return strchr(mode, 'b') == nullptr; }
bool IsReadOnlyMode(const char* mode) { return mode[0] == 'r' && strchr(mode, '+') == nullptr; }

}  // namespace

FILE* OpenWindowStream(const std::string& os_path, int64_t begin, int64_t end, bool text) {
  int fd = open(os_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  auto* s = new TWindowStream{fd, begin, end, begin, text};
  cookie_io_functions_t io = {WindowRead, nullptr, WindowSeek, WindowClose};
  FILE* f = fopencookie(s, "r", io);
  if (!f) {
    close(fd);
    delete s;
  }
  return f;
}

FILE* OpenOsFileStream(const std::string& os_path, const char* mode) {
  if (!mode || !*mode) return nullptr;
  if (!IsReadOnlyMode(mode) || !IsTextMode(mode)) {
    // Binary reads and every write go straight to the runtime.
    std::string m;
    for (const char* p = mode; *p; ++p) {
      if (*p != 't') m += *p;
    }
    FILE* f = fopen(os_path.c_str(), m.c_str());
    struct stat st;
    if (f && (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
      // A folder opens for reading here, as it never did on Windows.
      fclose(f);
      return nullptr;
    }
    return f;
  }
  struct stat st;
  if (stat(os_path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
  return OpenWindowStream(os_path, 0, static_cast<int64_t>(st.st_size), true);
}

FILE* OpenArchiveEntryStream(const std::string& os_path, uint32_t offset, uint32_t size, const char* mode) {
  if (!mode || !IsReadOnlyMode(mode)) return nullptr;  // archives are read only
  return OpenWindowStream(os_path, offset, static_cast<int64_t>(offset) + size, IsTextMode(mode));
}
