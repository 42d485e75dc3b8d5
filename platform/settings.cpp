#include "platform/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>
#include <mutex>
#include <vector>

#include "platform/codec.h"
#include "platform/paths.h"

namespace {

constexpr const char* kFileName = "settings.ini";
constexpr const char* kTempName = "settings.ini.tmp";
constexpr const char* kLockName = "settings.lock";
constexpr off_t kFileMax = kSettingsFileMax;
constexpr off_t kLineMax = kSettingsLineMax;

std::mutex g_lock;
std::string g_root_override;
// Stores deleted by this process, as <root>/<global>/<local> spelled by the
// game. Matched case-free, like the folders themselves: a store found under
// another spelling stays deleted for every spelling.
std::vector<std::string> g_deleted;

// --- text form -------------------------------------------------------------

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

void AppendHex(std::string* out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out->push_back('\\');
  out->push_back('x');
  out->push_back(kHex[c >> 4]);
  out->push_back(kHex[c & 15]);
}

// Escapes the ASCII specials of UTF-8 text (multi-byte sequences pass).
void AppendEscaped(std::string* out, std::string_view utf8, bool is_name) {
  for (char ch : utf8) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out->append("\\\\");
    } else if (c == '\n') {
      out->append("\\n");
    } else if (c == '\r') {
      out->append("\\r");
    } else if (c == '=' && is_name) {
      out->append("\\=");
    } else if (c < 0x20 || c == 0x7F) {
      AppendHex(out, c);
    } else {
      out->push_back(ch);
    }
  }
}

bool RoundTrips(std::string_view sjis, std::string* utf8) {
  *utf8 = SjisToUtf8(sjis);
  std::string back;
  return Utf8ToSjis(*utf8, &back) && back == sjis;
}

// Shift-JIS -> the file's form.
std::string Encode(std::string_view sjis, bool is_name) {
  bool plain = true;
  for (char ch : sjis) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || c == '\\' || (is_name && c == '=')) {
      plain = false;
      break;
    }
  }
  if (plain) return std::string(sjis);
  std::string out;
  std::string utf8;
  if (RoundTrips(sjis, &utf8)) {
    AppendEscaped(&out, utf8, is_name);
    return out;
  }
  // Character by character: what converts goes as UTF-8, the rest as bytes.
  size_t i = 0;
  while (i < sjis.size()) {
    unsigned char c = static_cast<unsigned char>(sjis[i]);
    size_t n = (IsLead(c) && i + 1 < sjis.size()) ? 2 : 1;
    std::string_view one = sjis.substr(i, n);
    if (c < 0x80) {
      AppendEscaped(&out, one, is_name);
    } else if (RoundTrips(one, &utf8)) {
      out.append(utf8);
    } else {
      for (char b : one) AppendHex(&out, static_cast<unsigned char>(b));
    }
    i += n;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The file's form -> Shift-JIS. A plain run that is not CP932 (a hand edit)
// is kept as its bytes.
std::string Decode(std::string_view text) {
  // Plain ASCII without escapes reads as it stands (the common case).
  bool plain = true;
  for (char ch : text) plain = plain && ch != '\\' && static_cast<unsigned char>(ch) < 0x80;
  if (plain) return std::string(text);
  std::string out;
  std::string run;
  auto flush_run = [&] {
    if (run.empty()) return;
    // ASCII is the same in both (the common case: names and numbers).
    bool ascii = true;
    for (char ch : run) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    std::string sjis;
    if (ascii) {
      out.append(run);
    } else if (Utf8ToSjis(run, &sjis)) {
      out.append(sjis);
    } else {
      out.append(run);
    }
    run.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      char e = text[i + 1];
      if (e == '\\' || e == '=' || e == 'n' || e == 'r') {
        flush_run();
        out.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e);
        i += 2;
        continue;
      }
      if (e == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
        flush_run();
        out.push_back(static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
        i += 4;
        continue;
      }
    }
    run.push_back(c);
    ++i;
  }
  flush_run();
  return out;
}

// --- folders and files -----------------------------------------------------

std::string DefaultRoot() {
  if (const char* dir = getenv("OVRANI_SETTINGS_DIR"); dir && dir[0] == '/') return dir;
  if (const char* dir = getenv("XDG_CONFIG_HOME"); dir && dir[0] == '/') return dir;
  if (const char* home = getenv("HOME"); home && home[0] == '/') return OsPathJoin(home, ".config");
  return "/tmp";
}

std::string RootLocked() { return g_root_override.empty() ? DefaultRoot() : g_root_override; }

bool FolderNameToOs(const char* name, std::string* out) {
  if (!SettingsValidFolderName(name)) return false;
  return SjisToOsPath(name, out);
}

// The store's folder (existing spelling found case-free), or false; also
// the folder as the names spell it.
bool StoreFolder(const char* global, const char* local, std::string* folder,
                 std::string* written = nullptr) {
  std::string g, l;
  if (!FolderNameToOs(global, &g) || !FolderNameToOs(local, &l)) return false;
  std::string path = OsPathJoin(OsPathJoin(RootLocked(), g), l);
  *folder = ResolveCaseFree(path);
  if (written) *written = path;
  return true;
}

bool DeletedLocked(const std::string& written) {
  for (const std::string& d : g_deleted) {
    if (OsNameEqualNoCase(d, written)) return true;
  }
  return false;
}

// The store's folder unless this process deleted the store.
bool LiveStoreFolder(const char* global, const char* local, std::string* folder) {
  std::string written;
  return StoreFolder(global, local, folder, &written) && !DeletedLocked(written);
}

// --- the store in memory ------------------------------------------------------

// One line of the file as read, without its "\n". Lines that are not
// `Name=Value` (or are longer than kLineMax) are kept as they are and written
// back unchanged.
struct TLine {
  std::string raw;
  bool entry = false;
  std::string name;   // Shift-JIS (entries)
  std::string value;  // Shift-JIS (entries)
  std::string fold;   // the name as written, folded for comparison (entries)
};

// What identifies one state of the file on disk: another process replaces
// the file (a new inode) or rewrites it (size and times change).
struct TFileId {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool operator==(const TFileId&) const = default;
};

TFileId IdOf(const struct stat& st) {
  TFileId id;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  id.ctime_ns = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

// One store's file as last read or written by this process.
struct TStore {
  bool known = false;    // `lines` hold the file as `id` says (or its absence)
  bool present = false;  // the file existed
  TFileId id;
  std::vector<TLine> lines;
  std::unordered_map<std::string, size_t> first;  // folded name -> first entry line
  off_t head = 0;  // bytes of the file that were read (all of it within kFileMax)
};

// By store folder.
std::map<std::string, TStore> g_stores;

TLine ParseLine(std::string_view line) {
  TLine out;
  out.raw = std::string(line);
  if (line.size() > static_cast<size_t>(kLineMax)) return out;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // The name ends at the first "=" that is not escaped.
  size_t eq = std::string_view::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '=') {
      eq = i;
      break;
    }
  }
  if (eq == std::string_view::npos || eq == 0) return out;
  out.entry = true;
  out.name = Decode(line.substr(0, eq));
  out.value = Decode(line.substr(eq + 1));
  out.fold = OsNameFoldKey(Encode(out.name, true));
  return out;
}

void IndexStore(TStore* store) {
  store->first.clear();
  for (size_t i = 0; i < store->lines.size(); ++i) {
    if (store->lines[i].entry) store->first.emplace(store->lines[i].fold, i);
  }
}

void ForgetStore(TStore* store) { *store = TStore{}; }

void Log(const std::string& line) { fprintf(stderr, "settings: %s\n", line.c_str()); }

// Reads at most kFileMax bytes; a larger file is taken up to its last line
// end within the bound. False when it cannot be read.
bool ReadStore(int fd, const struct stat& st, const std::string& path, TStore* store) {
  const off_t want = st.st_size < kFileMax ? st.st_size : kFileMax;
  std::string data(static_cast<size_t>(want), '\0');
  off_t done = 0;
  while (done < want) {
    ssize_t n = pread(fd, data.data() + done, static_cast<size_t>(want - done), done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;  // shorter than it said: take what is there
    done += n;
  }
  data.resize(static_cast<size_t>(done));
  if (st.st_size > kFileMax) {
    size_t end = data.rfind('\n');
    data.resize(end == std::string::npos ? 0 : end + 1);
    Log(path + " holds more than " + std::to_string(kFileMax) + " bytes: only its first " +
        std::to_string(data.size()) + " are read");
  }
  store->lines.clear();
  store->lines.reserve(static_cast<size_t>(std::count(data.begin(), data.end(), '\n')) + 1);
  bool long_line = false;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string::npos) end = data.size();
    store->lines.push_back(ParseLine(std::string_view(data).substr(pos, end - pos)));
    if (end - pos > static_cast<size_t>(kLineMax)) long_line = true;
    pos = end + 1;
  }
  if (long_line) Log(path + " has lines longer than " + std::to_string(kLineMax) + " bytes: they are kept, not read");
  store->head = static_cast<off_t>(data.size());
  IndexStore(store);
  return true;
}

// Brings the store of `folder` up to the file on disk: read again only when
// the file is another than the one read last. A file that is not a regular
// file (a FIFO, a device, a folder) counts as absent and is never opened in
// a way that could wait. False when the file cannot be read.
bool RefreshStore(const std::string& folder, TStore** out) {
  TStore* store = &g_stores[folder];
  *out = store;
  const std::string path = OsPathJoin(folder, kFileName);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
    ForgetStore(store);
    store->known = true;
    return true;
  }
  if (!S_ISREG(st.st_mode)) {
    if (!store->known || store->present) Log(path + " is not a regular file: it counts as absent");
    ForgetStore(store);
    store->known = true;
    return true;
  }
  if (store->known && store->present && store->id == IdOf(st)) return true;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ForgetStore(store);
    if (errno != ENOENT) return false;
    store->known = true;
    return true;
  }
  struct stat now;
  bool ok = fstat(fd, &now) == 0;
  ForgetStore(store);
  if (ok && !S_ISREG(now.st_mode)) {
    store->known = true;  // replaced by something else meanwhile: absent
  } else if (ok && ReadStore(fd, now, path, store)) {
    store->known = true;
    store->present = true;
    store->id = IdOf(now);
  } else {
    ForgetStore(store);
    ok = false;
  }
  close(fd);
  return ok;
}

int FindLine(const TStore& store, const std::string& fold) {
  auto it = store.first.find(fold);
  return it == store.first.end() ? -1 : static_cast<int>(it->second);
}

// --- writing -------------------------------------------------------------------

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// Holds the store's lock file for as long as it lives.
struct TFileLock {
  int fd = -1;
  explicit TFileLock(const std::string& folder) {
    std::string path = OsPathJoin(folder, kLockName);
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd);
        fd = -1;
        return;
      }
    }
  }
  ~TFileLock() {
    if (fd >= 0) close(fd);  // closing releases the lock
  }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
};

// Copies the bytes of the old file beyond what was read (a file larger than
// kFileMax) behind the lines written, so that nothing of it is lost.
bool CopyUnreadTail(const std::string& path, off_t from, int out_fd) {
  int in = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  char buf[65536];
  bool ok = true;
  for (off_t at = from;;) {
    ssize_t n = pread(in, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out_fd, std::string(buf, static_cast<size_t>(n)))) {
      ok = false;
      break;
    }
    at += n;
  }
  close(in);
  return ok;
}

// Applies one change under the lock: `value` null removes the name. The file
// is written only when the change changes something.
bool Modify(const char* global, const char* local, const char* name, const char* value, bool flush) {
  if (!name || !name[0]) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  std::string folder;
  if (!LiveStoreFolder(global, local, &folder)) return false;
  if (value && !OsMakeFolders(folder)) return false;
  TFileLock lock(folder);
  if (lock.fd < 0) return value == nullptr && errno == ENOENT;
  TStore* store = nullptr;
  if (!RefreshStore(folder, &store)) return false;
  const std::string path = OsPathJoin(folder, kFileName);

  const std::string key = Encode(name, true);
  const std::string fold = OsNameFoldKey(key);
  const int at = FindLine(*store, fold);
  if (!value && at < 0) return true;
  // Later lines of the same name (a hand edit) could only ever be hidden by
  // the first; they go, and a removal takes them all.
  bool later = false;
  for (size_t i = at < 0 ? store->lines.size() : static_cast<size_t>(at) + 1; i < store->lines.size(); ++i) {
    if (store->lines[i].entry && store->lines[i].fold == fold) later = true;
  }
  if (value && at >= 0 && !later && store->lines[static_cast<size_t>(at)].value == value) {
    // Nothing changes; a flushed write still makes sure the file is on disk.
    if (flush) {
      int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        fsync(fd);
        close(fd);
      }
    }
    return true;
  }
  std::string line;
  if (value) {
    // The value keeps the spelling its name was first written with.
    line = (at < 0 ? key : Encode(store->lines[static_cast<size_t>(at)].name, true)) + "=" + Encode(value, false);
    if (line.size() > static_cast<size_t>(kLineMax)) return false;
  }

  // The new file: every line as it was except the changed one.
  std::string data;
  data.reserve(static_cast<size_t>(store->head) + line.size() + 1);
  for (size_t i = 0; i < store->lines.size(); ++i) {
    const TLine& l = store->lines[i];
    if (l.entry && l.fold == fold) {
      if (static_cast<int>(i) == at && value) data.append(line).push_back('\n');
      continue;
    }
    data.append(l.raw).push_back('\n');
  }
  if (value && at < 0) data.append(line).push_back('\n');
  // What this store writes it must be able to read back whole.
  if (data.size() > static_cast<size_t>(kFileMax)) {
    Log(path + " would pass " + std::to_string(kFileMax) + " bytes: the value " + SjisToUtf8(name) +
        " is not written");
    return false;
  }

  const std::string temp = OsPathJoin(folder, kTempName);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data);
  if (ok && store->present && store->id.size > store->head) ok = CopyUnreadTail(path, store->head, fd);
  if (ok && flush) ok = fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  if (flush) SyncFolder(folder);
  // The file is now what was written, and the lines in memory follow it: it
  // is read again only when another process writes it. Its identity is
  // taken after the rename, which changes the file's times.
  const off_t tail = store->present ? store->id.size - store->head : 0;
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || st.st_size != static_cast<off_t>(data.size()) + tail) {
    ForgetStore(store);
    return true;
  }
  std::vector<TLine>& lines = store->lines;
  bool removed = false;
  for (size_t i = lines.size(); i-- > 0;) {
    if (!lines[i].entry || lines[i].fold != fold) continue;
    if (static_cast<int>(i) == at && value) {
      lines[i] = ParseLine(line);
    } else {
      lines.erase(lines.begin() + static_cast<long>(i));
      removed = true;
    }
  }
  if (value && at < 0) {
    lines.push_back(ParseLine(line));
    store->first.emplace(lines.back().fold, lines.size() - 1);
  }
  if (removed) IndexStore(store);
  store->head = static_cast<off_t>(data.size());
  store->present = true;
  store->id = IdOf(st);
  return true;
}
}  // namespace

bool SettingsValidFolderName(const char* name) {
  if (!name || !name[0] || name[0] == '.') return false;
  if (strstr(name, "..")) return false;
  std::string utf8;
  std::string back;
  utf8 = SjisToUtf8(name);
  if (!Utf8ToSjis(utf8, &back) || back != name) return false;
  return utf8.find('/') == std::string::npos && utf8.find('\\') == std::string::npos;
}

bool SettingsRead(const char* global, const char* local, const char* name, std::string* value) {
  if (!name) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  std::string folder;
  if (!LiveStoreFolder(global, local, &folder)) return false;
  TStore* store = nullptr;
  if (!RefreshStore(folder, &store)) return false;
  int at = FindLine(*store, OsNameFoldKey(Encode(name, true)));
  if (at < 0) return false;
  *value = store->lines[static_cast<size_t>(at)].value;
  return true;
}

bool SettingsWrite(const char* global, const char* local, const char* name, const char* value,
                   bool flush) {
  return Modify(global, local, name, value ? value : "", flush);
}

bool SettingsDeleteValue(const char* global, const char* local, const char* name) {
  return Modify(global, local, name, nullptr, false);
}

bool SettingsDeleteStore(const char* global, const char* local) {
  std::lock_guard<std::mutex> guard(g_lock);
  std::string folder, written;
  if (!StoreFolder(global, local, &folder, &written)) return false;
  if (!DeletedLocked(written)) g_deleted.push_back(written);
  g_stores.erase(folder);
  bool ok = true;
  for (const char* file : {kFileName, kTempName, kLockName}) {
    std::string path = OsPathJoin(folder, file);
    if (unlink(path.c_str()) != 0 && errno != ENOENT) ok = false;
  }
  // Only folders that are empty now go; rmdir refuses the others.
  rmdir(folder.c_str());
  size_t slash = folder.find_last_of('/');
  if (slash != std::string::npos && slash > 0) rmdir(folder.substr(0, slash).c_str());
  return ok;
}

void SettingsSetRoot(const std::string& root) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_root_override = root;
  g_stores.clear();
}

std::string SettingsRootFolder() {
  std::lock_guard<std::mutex> guard(g_lock);
  return RootLocked();
}

std::string SettingsFilePath(const char* global, const char* local) {
  std::lock_guard<std::mutex> guard(g_lock);
  std::string folder;
  if (!StoreFolder(global, local, &folder)) return std::string();
  return OsPathJoin(folder, kFileName);
}

void SettingsForgetDeleted() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_deleted.clear();
}

// --- named mutexes -----------------------------------------------------------

namespace {
std::map<int, int> g_mutex_fds;  // handle -> lock file descriptor
int g_mutex_next = 1;
}  // namespace

int PlatformCreateNamedMutex(const char* name, bool* existed) {
  *existed = false;
  std::string utf8 = SjisToUtf8(name ? name : "");
  uint64_t h = 1469598103934665603ull;  // FNV-1a: a fixed-length file name for any title
  for (unsigned char c : utf8) {
    h ^= c;
    h *= 1099511628211ull;
  }
  const char* dir = getenv("XDG_RUNTIME_DIR");
  std::string folder = (dir && dir[0] == '/') ? dir : "/tmp";
  // A mutex of a desktop session is the user's own: another user's copy of
  // the game (whose file this user could not open) neither blocks nor sees it.
  char file[80];
  snprintf(file, sizeof file, "ovrani-mutex-%u-%016llx.lock", static_cast<unsigned>(getuid()),
           static_cast<unsigned long long>(h));
  std::string path = OsPathJoin(folder, file);
  // /tmp is shared with every user: a link planted under our name must not
  // make us create or lock a file somewhere else.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      close(fd);
      return 0;
    }
    *existed = true;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  int handle = g_mutex_next++;
  g_mutex_fds[handle] = fd;
  return handle;
}

void PlatformCloseNamedMutex(int handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_mutex_fds.find(handle);
  if (it == g_mutex_fds.end()) return;
  close(it->second);
  g_mutex_fds.erase(it);
}
