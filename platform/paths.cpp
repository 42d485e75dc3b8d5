/*
 * Turns engine names into OS paths, finds files whose names differ only in case, and decides
 * whether a path lies inside given folders. The name comparison and the hash key share one decoder
 * and one folding function, which keeps them in agreement; ResolveCaseFree uses that comparison on
 * directory entries. The inside-a-root checks work on real paths with links resolved, and treat a
 * path that cannot be resolved as outside. The only state kept between calls is the start folder.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <climits>

#include "platform/codec.h"

bool SjisToOsPath(std::string_view sjis, std::string* os_path) {
  std::string utf8 = SjisToUtf8(sjis);
  // A U+FFFD in the result marks bytes that could not be converted, unless the input already held
  // that same byte sequence. On false, os_path is left untouched.
  if (utf8.find("\xEF\xBF\xBD") != std::string::npos && sjis.find("\xEF\xBF\xBD") == std::string_view::npos) {
    return false;
  }
  for (char& ch : utf8) {
    if (ch == '\\') ch = '/';
  }
  *os_path = std::move(utf8);
  return true;
}

namespace {

// Reads one UTF-8 code point; returns the number of bytes used (at least 1).
size_t Utf8Next(std::string_view s, size_t i, uint32_t* cp) {
  // The index must be inside the string. The bytes E3 81 82 give 0x3000 | 0x40 | 0x02 = 0x3042 and
  // use 3. A four-byte lead, a stray byte or a sequence cut off by the end is taken as a single
  // byte with its own value, so callers still move forward and no value exceeds 0xFFFF.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80 || i + 1 >= s.size()) {
    *cp = c;
    return 1;
  }
  if ((c & 0xE0) == 0xC0) {
    *cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
    return 2;
  }
  if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
    *cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
          (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
    return 3;
  }
  *cp = c;
  return 1;
}

uint32_t FoldCodePoint(uint32_t cp) {
  // Capitals and small letters lie 32 apart in both ranges: 0x41 becomes 0x61 and 0xFF21 becomes
  // 0xFF41. Accented, Greek and Cyrillic letters stay distinct by case.
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0xFF21 && cp <= 0xFF3A) return cp + 32;  // full-width Latin capitals
  return cp;
}

}  // namespace

bool OsNameEqualNoCase(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    uint32_t ca, cb;
    size_t na = Utf8Next(a, i, &ca);
    size_t nb = Utf8Next(b, j, &cb);
    if (FoldCodePoint(ca) != FoldCodePoint(cb)) return false;
    i += na;
    j += nb;
  }
  // Both names must end together, or a name would equal a longer one that starts with it.
  return i == a.size() && j == b.size();
}

std::string OsNameFoldKey(std::string_view name) {
  // Two bytes per folded code point: the comparison above sees code points
  // of at most 16 bits, however their bytes were spelled.
  std::string key;
  key.reserve(name.size() * 2);
  for (size_t i = 0; i < name.size();) {
    uint32_t cp;
    i += Utf8Next(name, i, &cp);
    cp = FoldCodePoint(cp);
    // The fixed width keeps the key unambiguous. "A" and "a" both give the bytes 00 61, so the key
    // can hold zero bytes and must be handled with its length, not as a C string.
    key.push_back(static_cast<char>(cp >> 8));
    key.push_back(static_cast<char>(cp & 0xFF));
  }
  return key;
}

const std::string& OsStartFolder() {
  // The folder is read once, at the first call, so that call must come before anything changes the
  // current folder.
  static const std::string folder = [] {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == nullptr) return std::string(".");
    return std::string(buf);
  }();
  return folder;
}

std::string OsExecutableFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return OsStartFolder();
  // readlink writes no terminating zero, so the string is built from the returned length.
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  // For a program directly under the root the slash itself is kept, giving "/" and not an empty
  // string.
  return slash == std::string::npos ? OsStartFolder() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string OsPathJoin(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (a.back() == '/') return b.front() == '/' ? a + b.substr(1) : a + b;
  return b.front() == '/' ? a + b : a + "/" + b;
}

std::string ResolveCaseFree(const std::string& path, const std::string& base) {
  std::string current;
  size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    current = "/";
    pos = 1;
  } else {
    current = base.empty() ? OsStartFolder() : base;
  }
  bool missing = false;  // once a component is missing, the rest is kept as written
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    // Doubled slashes and "." add nothing to the result; a trailing slash ends the walk here.
    if (part.empty() || part == ".") {
      if (next == path.size()) break;
      continue;
    }
    std::string exact = OsPathJoin(current, part);
    struct stat st;
    // lstat also counts a link whose target is gone as present. ".." is appended without a lookup,
    // leaving its meaning to the system.
    if (missing || part == ".." || lstat(exact.c_str(), &st) == 0) {
      current = exact;
    } else {
      std::string found;
      if (DIR* dir = opendir(current.c_str())) {
        while (dirent* e = readdir(dir)) {
          if (OsNameEqualNoCase(e->d_name, part)) {
            // The name is copied before closedir, because the entry belongs to the open directory.
            found = e->d_name;
            break;
          }
        }
        closedir(dir);
      }
      if (found.empty()) {
        // With base "/g", an existing "/g/data" and no match for "BG" in it, "Data/BG/new.png"
        // becomes "/g/data/BG/new.png". A folder that cannot be opened ends up here too.
        missing = true;
        current = exact;
      } else {
        current = OsPathJoin(current, found);
      }
    }
    if (next == path.size()) break;
  }
  return current;
}

bool OsMakeFolders(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.find_last_of('/');
  // The parent's result is not needed, since mkdir fails anyway without a parent. For "a/b/" the
  // recursion has already made "a/b", so the mkdir below reports EEXIST and the folder check
  // answers true.
  if (slash != std::string::npos && slash > 0) OsMakeFolders(path.substr(0, slash));
  if (mkdir(path.c_str(), 0755) == 0) return true;
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string OsRealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string out = real ? real : "";
  free(real);
  return out;
}

namespace {

bool Below(const std::string& rootReal, const std::string& real) {
  if (rootReal.empty() || real.empty()) return false;
  if (real == rootReal) return true;
  // The added slash keeps "/a/bc" from counting as below "/a/b". The root folder already ends in
  // one, and "//" would match no real path.
  const std::string prefix = rootReal == "/" ? rootReal : rootReal + "/";
  return real.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool OsFolderInsideRoots(const std::string& osFolder, const std::vector<std::string>& roots) {
  const std::string real = OsRealPath(osFolder);
  if (real.empty()) return false;
  for (const std::string& root : roots) {
    if (Below(OsRealPath(root), real)) return true;
  }
  return false;
}

bool OsPathInsideRoots(const std::string& osPath, const std::vector<std::string>& roots) {
  const size_t slash = osPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : osPath.substr(0, slash));
  const std::string name = slash == std::string::npos ? osPath : osPath.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const std::string folderReal = OsRealPath(folder);
  if (folderReal.empty()) return false;
  struct stat st;
  // lstat sees the link itself, so a link with a missing target counts as existing, resolves to ""
  // and is refused. Taken as a new file, it could be created wherever the link points.
  const bool exists = lstat(osPath.c_str(), &st) == 0;
  const std::string fileReal = exists ? OsRealPath(osPath) : folderReal + "/" + name;
  if (fileReal.empty()) return false;
  for (const std::string& root : roots) {
    const std::string rootReal = OsRealPath(root);
    // One root must hold both the folder and the file; a link from one root into another does not
    // pass.
    if (Below(rootReal, folderReal) && Below(rootReal, fileReal)) return true;
  }
  return false;
}
