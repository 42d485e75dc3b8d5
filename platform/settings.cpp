#include "platform/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/codec.h"
#include "platform/paths.h"

namespace {

constexpr const char* kFileName = "settings.ini";
constexpr const char* kTempName = "settings.ini.tmp";
constexpr const char* kLockName = "settings.lock";
// A settings file this large was not written by us; it is left alone rather
// than read in part and written back shorter.
constexpr off_t kFileMax = 64 * 1024 * 1024;

struct TEntry {
  std::string name;   // Shift-JIS
  std::string value;  // Shift-JIS
  std::string key;    // the name as written in the file, compared case-free
};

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
  std::string out;
  std::string run;
  auto flush_run = [&] {
    if (run.empty()) return;
    std::string sjis;
    if (Utf8ToSjis(run, &sjis)) {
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

void ParseInto(std::string_view data, std::vector<TEntry>* entries) {
  entries->clear();
  size_t pos = 0;
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(pos, end - pos);
    pos = end + 1;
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
    if (eq == std::string_view::npos || eq == 0) continue;
    TEntry e;
    e.name = Decode(line.substr(0, eq));
    e.value = Decode(line.substr(eq + 1));
    e.key = Encode(e.name, true);
    entries->push_back(std::move(e));
  }
}

std::string Serialize(const std::vector<TEntry>& entries) {
  std::string out;
  for (const TEntry& e : entries) {
    out.append(e.key);
    out.push_back('=');
    out.append(Encode(e.value, false));
    out.push_back('\n');
  }
  return out;
}

int FindEntry(const std::vector<TEntry>& entries, const std::string& key) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (OsNameEqualNoCase(entries[i].key, key)) return static_cast<int>(i);
  }
  return -1;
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

enum class TLoad { Ok, Missing, Failed };

// Reads the file through an open descriptor, or says it is not there.
TLoad LoadFile(const std::string& path, std::string* data, struct stat* st) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? TLoad::Missing : TLoad::Failed;
  TLoad result = TLoad::Ok;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_size > kFileMax) {
    result = TLoad::Failed;
  } else {
    data->clear();
    char buf[65536];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        result = TLoad::Failed;
        break;
      }
      if (n == 0) break;
      data->append(buf, static_cast<size_t>(n));
      if (static_cast<off_t>(data->size()) > kFileMax) {
        result = TLoad::Failed;
        break;
      }
    }
  }
  close(fd);
  return result;
}

// The entries as the file holds them now. Read afresh each time: another
// copy of the program may have written since, and the file is small.
bool CurrentEntries(const std::string& folder, std::vector<TEntry>* entries) {
  std::string data;
  struct stat st;
  if (LoadFile(OsPathJoin(folder, kFileName), &data, &st) != TLoad::Ok) return false;
  ParseInto(data, entries);
  return true;
}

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

// Applies one change under the lock: `value` null removes the name.
bool Modify(const char* global, const char* local, const char* name, const char* value, bool flush) {
  if (!name || !name[0]) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  std::string folder;
  if (!LiveStoreFolder(global, local, &folder)) return false;
  if (value && !OsMakeFolders(folder)) return false;
  TFileLock lock(folder);
  if (lock.fd < 0) return value == nullptr && errno == ENOENT;
  std::string path = OsPathJoin(folder, kFileName);
  std::string data;
  struct stat st;
  std::vector<TEntry> entries;
  TLoad loaded = LoadFile(path, &data, &st);
  if (loaded == TLoad::Failed) return false;
  if (loaded == TLoad::Ok) ParseInto(data, &entries);

  std::string key = Encode(name, true);
  int at = FindEntry(entries, key);
  if (!value && at < 0) return true;
  // Later lines of the same name (a hand edit) could only ever be hidden by
  // the first; they go, and a removal takes them all.
  for (size_t i = entries.size(); i-- > static_cast<size_t>(at < 0 ? 0 : at + 1);) {
    if (OsNameEqualNoCase(entries[i].key, key)) entries.erase(entries.begin() + static_cast<long>(i));
  }
  if (!value) {
    entries.erase(entries.begin() + at);
  } else if (at < 0) {
    TEntry e;
    e.name = name;
    e.key = key;
    e.value = value;
    entries.push_back(std::move(e));
  } else {
    // The value keeps the spelling its name was first written with.
    entries[static_cast<size_t>(at)].value = value;
  }

  std::string temp = OsPathJoin(folder, kTempName);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, Serialize(entries));
  if (ok && flush) ok = fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  if (flush) SyncFolder(folder);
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
  std::vector<TEntry> entries;
  if (!CurrentEntries(folder, &entries)) return false;
  int at = FindEntry(entries, Encode(name, true));
  if (at < 0) return false;
  *value = entries[static_cast<size_t>(at)].value;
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
