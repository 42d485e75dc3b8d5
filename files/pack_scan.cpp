// The folder scan of a folder pack: every file in the folder and its
// subfolders is indexed by its key, in a fixed order (entries sorted by their
// on-disk bytes) so that "first found wins" is the same on every run. The scan
// walks absolute paths; the process's current folder never changes, because
// the streaming thread opens files meanwhile.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/crc.h"
#include "files/msgbox.h"
#include "files/pack_internal.h"
#include "files/sjis.h"
#include "platform/codec.h"
#include "vm/script_error.h"

namespace {

// Files that belong to the tools around a game, never to the game's data.
const char* const kSkippedExtensions[] = {".lnk", ".exe", ".com", ".dll", ".log", ".sue",
                                          ".vix", ".mdb", ".ovh", ".db",  ".bat", ".!sync"};

constexpr size_t kLooseKeyMax = 259;

bool IsValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms and surrogates are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

// True when the Shift-JIS text holds a single-byte 0x5C, which the engine
// would read as a folder separator. A trail byte 0x5C (as in "ソ") is fine.
bool HasLoneBackslash(const std::string& sjis) {
  for (const char* p = sjis.c_str(); *p; p = SjisNextChar(p)) {
    // SjisNextChar steps over two-byte characters whole, so a 0x5C seen
    // here stands alone.
    if (*p == '\\') return true;
  }
  return false;
}

// The name of a directory entry as the engine knows it; false (with a line
// in the development log) when the name cannot be used.
bool EntryNameToSjis(const std::string& os_folder, const std::string& os_name, std::string* sjis) {
  if (OsNameToSjis(os_name, sjis)) return true;
  std::string line = "pack scan : a name without a Shift-JIS form was skipped in [" + OsPathToSjisText(os_folder) + "]";
  DebugLogWrite(line.c_str());
  return false;
}

// Every part of the text between "[" and the next "]", joined without
// separator ("a\[ev]\[01]x" gives "ev01").
std::string BracketParts(const std::string& text) {
  std::string out;
  const char* p = text.c_str();
  while (*p) {
    if (*p == '[') {
      const char* start = SjisNextChar(p);
      const char* q = start;
      while (*q && *q != ']') q = SjisNextChar(q);
      if (!*q) break;
      out.append(start, static_cast<size_t>(q - start));
      p = SjisNextChar(q);
    } else {
      p = SjisNextChar(p);
    }
  }
  return out;
}

bool SkipSubfolder(const std::string& sjis_name) {
  if (sjis_name.empty() || sjis_name.back() == '.') return true;
  std::string lower = sjis_name;
  SjisToLower(lower.data());
  return lower == "debuginfo" || lower == "mdb" || SjisStrStr(lower.c_str(), "backup") != nullptr;
}

struct TScan {
  TPack* pack;
  std::set<std::pair<dev_t, ino_t>> visited;
  std::string root_real;  // the pack folder with every link resolved
};

void LogNotFollowed(const char* why, const std::string& os_path) {
  PackLog(std::string("pack scan : not followed, ") + why + " [" + OsPathToSjisText(os_path) + "]");
}

// Whether a resolved path lies in the resolved root or below it.
bool InsideRoot(const std::string& root_real, const std::string& real) {
  if (real == root_real) return true;
  const std::string prefix = root_real == "/" ? root_real : root_real + "/";
  return real.compare(0, prefix.size(), prefix) == 0;
}


// A link among the entries may point anywhere: what it reaches must lie
// inside the pack folder, or a link to "/" would index the whole system.
bool LinkStaysInside(const TScan& scan, const std::string& full) {
  struct stat lst;
  if (lstat(full.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return true;
  char* real = realpath(full.c_str(), nullptr);
  bool inside = real && InsideRoot(scan.root_real, real);
  free(real);
  if (!inside) LogNotFollowed("a link that leaves the pack folder", full);
  return inside;
}

// `rel_text`: the Shift-JIS folder text below the pack's root ("" at the
// root); only its bracketed parts count for keys, never the install path's.
void ScanOne(TScan* scan, const std::string& os_folder, const std::string& sjis_folder, const std::string& rel_text) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(os_folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      // Dot-files count as hidden (this also drops "." and "..").
      if (e->d_name[0] == '.') continue;
      names.emplace_back(e->d_name);
    }
    closedir(dir);
  } else {
    return;
  }
  std::sort(names.begin(), names.end());

  auto folder = std::make_shared<TLooseFolder>();
  folder->text = sjis_folder;
  folder->os_path = os_folder;
  const std::string brackets = BracketParts(rel_text);

  for (const std::string& os_name : names) {
    std::string full = os_folder + (os_folder.back() == '/' ? "" : "/") + os_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) continue;  // a dangling link
    std::string sjis_name;
    if (!EntryNameToSjis(os_folder, os_name, &sjis_name)) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    if (!LinkStaysInside(*scan, full)) continue;
    if (S_ISDIR(st.st_mode)) {
      if (SkipSubfolder(sjis_name)) continue;
      // A link back into a folder already scanned would loop or index twice.
      if (!scan->visited.insert({st.st_dev, st.st_ino}).second) {
        LogNotFollowed("a folder scanned already (a loop)", full);
        continue;
      }
      ScanOne(scan, full, sjis_folder + "\\" + sjis_name, rel_text.empty() ? sjis_name : rel_text + "\\" + sjis_name);
    } else if (S_ISREG(st.st_mode)) {
      AddLooseFile(scan->pack, sjis_name, os_name, folder, brackets);
    }
  }
}

}  // namespace

bool OsNameToSjis(const std::string& os_name, std::string* sjis) {
  std::string text;
  bool ok;
  if (IsValidUtf8(os_name)) {
    ok = Utf8ToSjis(os_name, &text);
  } else {
    text = os_name;
    ok = SjisToUtf8(text).find("\xEF\xBF\xBD") == std::string::npos;
  }
  if (!ok || text.empty() || strlen(text.c_str()) != text.size() || HasLoneBackslash(text)) return false;
  *sjis = std::move(text);
  return true;
}

void AddLooseFile(TPack* pack, const std::string& sjis_name, const std::string& os_name,
                  const std::shared_ptr<const TLooseFolder>& folder, const std::string& bracket_text) {
  for (const char* ext : kSkippedExtensions) {
    if (HasExtension(sjis_name.c_str(), ext)) return;
  }
  std::string key_text = bracket_text + sjis_name;
  SjisToLower(key_text.data());
  if (key_text.size() > kLooseKeyMax) key_text.resize(kLooseKeyMax);
  const uint64_t key = Crc64String(key_text.c_str());

  if (!HasExtension(sjis_name.c_str(), ".txt")) {
    std::vector<int> same;
    auto range = pack->loose_keys.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) same.push_back(it->second);
    std::sort(same.begin(), same.end());
    for (int i : same) {
      MsgBoxErrorRetry("ファイル[ %s ]が[ %s ]と[ %s ]に存在します", sjis_name.c_str(),
                       pack->loose[static_cast<size_t>(i)].folder->text.c_str(), folder->text.c_str());
    }
  }
  if (pack->loose.empty()) pack->loose.reserve(1000);
  pack->loose_keys.emplace(key, static_cast<int>(pack->loose.size()));
  pack->loose.push_back({key, sjis_name, os_name, folder});
  PackRunScanPump();
}

void ScanPackFolder(TPack* pack, const std::string& os_folder) {
  TScan scan{pack, {}, {}};
  struct stat st;
  if (stat(os_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  char* real = realpath(os_folder.c_str(), nullptr);
  if (!real) return;
  scan.root_real = real;
  free(real);
  scan.visited.insert({st.st_dev, st.st_ino});
  std::string root = os_folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  ScanOne(&scan, root, OsPathToSjisText(root), "");
}

void PackLog(const std::string& line) { DebugLogWrite(line.c_str()); }

bool OsFolderInside(const std::string& root, const std::string& path) {
  char* a = realpath(root.c_str(), nullptr);
  char* b = realpath(path.c_str(), nullptr);
  bool inside = a && b && InsideRoot(a, b);
  free(a);
  free(b);
  return inside;
}
