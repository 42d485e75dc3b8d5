/*
 * Decides in which folder the saves go and turns save names into full paths. SetupSaveFolders
 * chooses the base: the folder on the first usable line of the fast-read file, else the current
 * folder, and a folder under the user's documents overrides both when the keys ask for it.
 * PrefixSaveFolder and SaveFolderOsPath then put that base before a name, so setup has to come
 * first. Paths are kept as Shift-JIS text with backslashes in shared buffers and are converted to
 * system paths only where the disk is touched.
 */
#include "files/save_folder.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/pack.h"
#include "files/pack_internal.h"
#include "files/sjis.h"
#include "platform/paths.h"

namespace {

char g_save_base[kSaveFolderMax];
char g_fast_read[kSaveFolderMax];
// Holds the last result of PrefixSaveFolder, so each new prefixed name overwrites the one before.
char g_prefixed[kSaveFolderMax];
std::string g_current_os;  // empty: the start folder
// When set, it answers both drive questions in place of the real file system checks.
const TDriveQuery* g_drive_query = nullptr;

const std::string& CurrentOs() { return g_current_os.empty() ? OsStartFolder() : g_current_os; }

bool RealSameDrive(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // A path that cannot be examined counts as being on a different drive.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// A local disk: not optical, not a network or user-space file system, and
// not on a block device the kernel marks removable.
bool RealFixedDrive(const std::string& path) {
  struct statfs fs;
  // Here a failed check counts as a fixed disk, the opposite lean to RealSameDrive;
  // SetupSaveFolders then drops the fast-read folder.
  if (statfs(path.c_str(), &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
      return false;
    default: break;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return true;
  char sys[96];
  // Device 8:1 gives /sys/dev/block/8:1. That entry is a link, so "/.." leads to the parent of its
  // target, which is the whole disk.
  snprintf(sys, sizeof sys, "/sys/dev/block/%u:%u", major(st.st_dev), minor(st.st_dev));
  // A partition's own folder has no "removable"; its disk (the parent) has.
  for (const char* rel : {"/removable", "/../removable"}) {
    std::string p = std::string(sys) + rel;
    // The first file that opens decides. A file system without a block device has neither file and
    // falls through to true.
    if (FILE* f = fopen(p.c_str(), "r")) {
      int c = fgetc(f);
      fclose(f);
      return c != '1';
    }
  }
  return true;
}

bool SameDrive(const std::string& a, const std::string& b) {
  return g_drive_query ? g_drive_query->same_drive(a, b) : RealSameDrive(a, b);
}
bool FixedDrive(const std::string& p) { return g_drive_query ? g_drive_query->fixed_drive(p) : RealFixedDrive(p); }

bool EndsWithBackslash(const char* text) {
  const char* last = nullptr;
  // Walks by characters because the second byte of a Shift-JIS character can be 0x5C: a text
  // ending in 0x95 0x5C ends in a kanji, not in a backslash.
  for (const char* p = text; *p; p = SjisNextChar(p)) last = p;
  return last && *last == '\\';
}

// Opens "fastread.inf", else "fastread.txt", in the current folder as text.
FILE* OpenFastReadFile() {
  for (const char* name : {"fastread.inf", "fastread.txt"}) {
    if (FILE* f = OpenOsFileStream(ResolveCaseFree(name, CurrentOs()), "rt")) return f;
  }
  return nullptr;
}

// The next usable line: comments from ";" and "//" cut, bytes of 0x20 and
// below trimmed at both ends, empty lines skipped. False at the end.
bool NextUsableLine(FILE* f, std::string* out) {
  char line[512];
  while (fgets(line, sizeof line, f)) {
    // Comments are cut before trimming, so the blanks in front of them go too: "  D:\data ; disk"
    // becomes "D:\data", and a line with only a comment becomes empty and is skipped.
    if (char* semi = SjisStrChr(line, ';')) *semi = '\0';
    if (char* slashes = SjisStrStr(line, "//")) *slashes = '\0';
    char* start = line;
    while (*start && static_cast<unsigned char>(*start) <= 0x20) ++start;
    size_t n = strlen(start);
    while (n > 0 && static_cast<unsigned char>(start[n - 1]) <= 0x20) --n;
    if (n == 0) continue;
    out->assign(start, n);
    return true;
  }
  return false;
}

bool ToOsPath(const std::string& sjis, std::string* os) { return PackNameToOsPath(sjis.c_str(), os); }

// The XDG user folder `key` ("XDG_DOCUMENTS_DIR"), else $HOME/<fallback>.
std::string XdgUserFolder(const char* key, const char* fallback) {
  // A value in the environment wins and is returned unchecked; the absolute path test below
  // applies to the file only.
  if (const char* v = getenv(key); v && *v) return v;
  const char* home = getenv("HOME");
  std::string home_s = home && *home ? home : "/";
  std::string config;
  if (const char* c = getenv("XDG_CONFIG_HOME"); c && *c) {
    config = c;
  } else {
    config = home_s + "/.config";
  }
  if (FILE* f = fopen((config + "/user-dirs.dirs").c_str(), "r")) {
    char line[1024];
    std::string found;
    const size_t klen = strlen(key);
    while (fgets(line, sizeof line, f)) {
      // The "=" test keeps a longer key with the same beginning from matching.
      if (strncmp(line, key, klen) != 0 || line[klen] != '=') continue;
      std::string v = line + klen + 1;
      while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      // With HOME as /home/u, "$HOME/Texts" becomes /home/u/Texts. A value that is still not
      // absolute is ignored, and the last good line wins.
      if (v.rfind("$HOME", 0) == 0) v = home_s + v.substr(5);
      if (!v.empty() && v[0] == '/') found = v;
    }
    fclose(f);
    if (!found.empty()) return found;
  }
  return OsPathJoin(home_s, fallback);
}

void CopyCut(char* out, const std::string& text) { CopySjisCut(out, kSaveFolderMax, text); }

}  // namespace

// Keeps the pointer and not a copy, so the object must outlive its use; null brings back the real
// checks.
void SetDriveQuery(const TDriveQuery* query) { g_drive_query = query; }
void SetSaveFolderCurrent(const std::string& os_folder) { g_current_os = os_folder; }
const std::string& GetSaveFolderCurrent() { return CurrentOs(); }

const char* GetSaveBaseFolder() { return g_save_base; }
const char* GetFastReadFolder() { return g_fast_read; }

void ClearSaveFolders() {
  g_save_base[0] = '\0';
  g_fast_read[0] = '\0';
}

void SetupSaveFolders(const TSaveFolderKeys& keys) {
  ClearSaveFolders();
  const std::string current_text = OsPathToSjisText(CurrentOs());
  // Release mode 1 never opens the file, so f stays null and the current folder becomes the base.
  FILE* f = keys.release_mode != 1 ? OpenFastReadFile() : nullptr;
  std::string line;
  if (f && NextUsableLine(f, &line)) {
    CopyCut(g_fast_read, line);
    // The separator is added only when missing: "D:\data" and "D:\data\" both give
    // "D:\data\savedata".
    std::string savedata = line + (EndsWithBackslash(line.c_str()) ? "" : "\\") + "savedata";
    MakeFolderPath(savedata.c_str());
    CopyCut(g_save_base, line);
    // Windows compared drive letters; here the question is the same: is the
    // fast-read folder on another file system than the current folder?
    std::string line_os;
    // The fast-read folder survives only if its path converts, it lies on another drive, and the
    // current folder is not on a fixed disk. The save base set above stays in either case.
    if (!ToOsPath(line, &line_os) || SameDrive(CurrentOs(), line_os)) g_fast_read[0] = '\0';
    if (FixedDrive(CurrentOs())) g_fast_read[0] = '\0';
    if (g_fast_read[0]) SetPackPrefix(g_fast_read);
  }
  if (!g_save_base[0]) {
    CopyCut(g_save_base, current_text);
    SetPackPrefix(current_text.c_str());
  }
  if (keys.save_to_mydoc == 1) {
    char docs[kPackPathMax];
    // If the documents folder cannot be found, the base chosen above stays in force. The pack
    // prefix is not changed by this step.
    if (GetSpecialFolder(nullptr, kCsidlPersonal, docs)) {
      std::string fol = keys.inst_fol.empty() ? "OvraniGames" : keys.inst_fol.substr(0, 259);
      std::string to = keys.inst_to.empty() ? "OvraniGames" : keys.inst_to.substr(0, 259);
      std::string base = std::string(docs) + "\\" + fol + "\\" + to;
      CopyCut(g_save_base, base);
      CreateFolderPath(g_save_base);
    }
  }
  if (f) fclose(f);
}

bool ReadFastReadSecond(int releaseMode, const char* currentEditor, std::string* editor) {
  if (releaseMode == 1) return false;
  FILE* f = OpenFastReadFile();
  if (!f) return false;
  std::string line;
  bool taken = false;
  // Takes the third usable line, and only if no editor is set yet; comments and empty lines do not
  // count. With fewer lines, or an editor already set, *editor is left untouched and the result is
  // false.
  for (int n = 1; n <= 3 && NextUsableLine(f, &line); ++n) {
    if (n == 3 && (!currentEditor || !*currentEditor)) {
      *editor = line;
      taken = true;
    }
  }
  fclose(f);
  return taken;
}

const char* PrefixSaveFolder(const char* name) {
  // Without a base the caller gets its own pointer back, not the shared buffer.
  if (!g_save_base[0]) return name;
  CopyCut(g_prefixed, std::string(g_save_base) + "\\" + name);
  return g_prefixed;
}

std::string SaveFolderOsPath(const char* name) {
  std::string text = PrefixSaveFolder(name);
  std::string os;
  // An empty result means the name could not be converted; callers must check for it before
  // opening anything.
  if (!ToOsPath(text, &os)) return std::string();
  return os;
}

int GetSpecialFolder(void* /*owner*/, int csidl, char* path) {
  std::string os;
  if (csidl == kCsidlPersonal) {
    os = XdgUserFolder("XDG_DOCUMENTS_DIR", "Documents");
  } else if (csidl == kCsidlDesktop || csidl == kCsidlDesktopDirectory) {
    os = XdgUserFolder("XDG_DESKTOP_DIR", "Desktop");
  } else {
    return 0;
  }
  while (os.size() > 1 && os.back() == '/') os.pop_back();
  std::string text = OsPathToSjisText(os);
  // path must have room for kPackPathMax bytes. A longer text is refused, not cut, and path is
  // then left unwritten. Here 1 means success, unlike the two folder functions below.
  if (text.size() >= static_cast<size_t>(kPackPathMax)) return 0;
  memcpy(path, text.c_str(), text.size() + 1);
  return 1;
}

// Returns 0 when the folders could be made and 1 on failure, which includes a null or empty path
// and one that does not convert.
int CreateFolderPath(const char* path) {
  std::string os;
  if (!path || !*path || !ToOsPath(path, &os)) return 1;
  return OsMakeFolders(os) ? 0 : 1;
}

int MakeFolderPath(const char* path) {
  if (!path || !*path) return 1;
  std::string os;
  if (!ToOsPath(path, &os)) return 1;
  return OsMakeFolders(os) ? 0 : 1;
}
