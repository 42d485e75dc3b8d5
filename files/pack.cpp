/*
 * Finds files by bare name in a list of mounted packs, each an archive with a sorted key index or
 * a scanned folder of loose files. MountPack has OpenPack fill a TPack and puts it at the tail;
 * the lookup functions all go through Lookup, which walks from the head, so the earliest mounted
 * pack that can serve a name wins. The prefix folder is tried first when mounting and last when
 * looking up sounds, so it has to be set before the mounts it should affect. Mounts and lookups
 * share one lock, recursive because MountPack calls other functions that take it again.
 */
#include "files/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <list>

#include "files/archive.h"
#include "files/crc.h"
#include "files/msgbox.h"
#include "files/pack_internal.h"
#include "files/save_folder.h"
#include "files/sjis.h"
#include "platform/codec.h"
#include "platform/exit.h"
#include "platform/paths.h"

namespace {

// The pack list: new packs go to the tail, lookups walk from the head. Never
// destroyed, like the lock, because the streaming thread may still look a
// file up while the process ends.
std::list<TPack>& Packs() {
  static auto* packs = new std::list<TPack>;
  return *packs;
}

char g_prefix[kPackPathMax];  // "" or a folder ending in "\"
std::string g_prefix_os;      // the same folder as an OS path
void (*g_scan_pump)() = nullptr;
bool g_exit_hook_added = false;

// Called with PackLock held, which guards the flag, so the hook is added once however many packs
// are mounted.
void EnsureExitHook() {
  if (!g_exit_hook_added) {
    g_exit_hook_added = true;
    AddExitHook(DeletePackLock);
  }
}

// The caller holds PackLock. List nodes do not move, so the pointer outlasts the mounting and
// unmounting of other packs and dies only when this one is erased.
TPack* FindPackMutable(const char* name) {
  for (TPack& p : Packs()) {
    if (SjisStrICmp(p.name, name) == 0) return &p;
  }
  return nullptr;
}

// Walks by character because a Shift-JIS trail byte can equal the backslash: 表 is 0x95 0x5C, and a
// test of the last byte alone would take it for a separator. Empty text gives false.
bool EndsWithSeparator(const char* text) {
  const char* last = nullptr;
  for (const char* p = text; *p; p = SjisNextChar(p)) last = p;
  return last && *last == '\\';
}

bool IsSoundName(const char* name) { return HasExtension(name, ".ogg") || HasExtension(name, ".wav"); }

// Lookups take bare names. Anything that could name a place outside the
// packs (a folder part, a drive, a parent) is not found.
bool IsBareName(const char* name) {
  if (!name || !*name) return false;
  if (SjisStrChr(name, '\\') || SjisStrChr(name, '/') || SjisStrChr(name, ':')) return false;
  // Two dots are refused wherever they stand, so "a..b.ogg" is not found either.
  return SjisStrStr(name, "..") == nullptr;
}

// Opening tests the permission and fstat then tests that same file. The second step is needed
// because a folder also opens with O_RDONLY.
bool FileOpensForReading(const std::string& os_path) {
  int fd = open(os_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return ok;
}

bool IsFolder(const std::string& os_path) {
  struct stat st;
  return stat(os_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string LooseOsPath(const TLooseFile& f) {
  const std::string& folder = f.folder->os_path;
  // A slash is added only where one is missing, so the root folder "/" does not become "//". An
  // empty folder leaves the bare file name.
  return folder.empty() || folder.back() == '/' ? folder + f.os_name : folder + "/" + f.os_name;
}

std::string LooseText(const TLooseFile& f) { return f.folder->text + "\\" + f.name; }

// The positions of a key's loose entries, in index order.
std::vector<int> LooseMatches(const TPack& p, uint64_t key) {
  std::vector<int> out;
  auto range = p.loose_keys.equal_range(key);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  // Several files can share a key. Sorting makes Lookup try the one with the lowest position
  // first.
  std::sort(out.begin(), out.end());
  return out;
}

// Binary search, so the index must be in ascending key order. The pointer leads into the pack's
// own vector and holds only while the pack is unchanged, which Lookup ensures by keeping the lock.
const TArcEntry* FindEntry(const std::vector<TArcEntry>& index, uint32_t key) {
  auto it = std::lower_bound(index.begin(), index.end(), key,
                             [](const TArcEntry& e, uint32_t k) { return e.key < k; });
  return it != index.end() && it->key == key ? &*it : nullptr;
}

const TArcEntry3* FindEntry3(const std::vector<TArcEntry3>& index, uint64_t key) {
  auto it = std::lower_bound(index.begin(), index.end(), key,
                             [](const TArcEntry3& e, uint64_t k) { return e.key < k; });
  return it != index.end() && it->key == key ? &*it : nullptr;
}

// What a lookup must produce besides the two paths: Open a stream and its size, Size the size
// alone, Locate nothing more, Handle a descriptor.
enum class TWant { Open, Size, Locate, Handle };

// Nothing here closes the stream or the descriptor: whoever asked for the lookup takes them over.
struct TLookup {
  FILE* stream = nullptr;
  int fd = -1;
  int64_t size = 0;
  std::string text;     // where it lives, Shift-JIS
  std::string os_path;  // where it lives, OS path
};

// Keys are computed at most once per lookup, when the first pack needing one
// is reached.
struct TKeys {
  const char* name;
  bool have32 = false, have64 = false;
  uint32_t k32 = 0;
  uint64_t k64 = 0;
  uint32_t Key32() {
    if (!have32) {
      k32 = ArcKey32(name);
      have32 = true;
    }
    return k32;
  }
  uint64_t Key64() {
    if (!have64) {
      k64 = ArcKey64(name);
      have64 = true;
    }
    return k64;
  }
};

// The entry comes from the scan at mount time, so the file may have gone since. False then sends
// Lookup on to the next candidate instead of ending the search.
bool TryLoose(const TLooseFile& f, TWant want, const char* mode, TLookup* out) {
  std::string path = LooseOsPath(f);
  switch (want) {
    case TWant::Open: {
      out->stream = OpenOsFileStream(path, mode);
      if (!out->stream) return false;
      struct stat st;
      out->size = stat(path.c_str(), &st) == 0 ? st.st_size : 0;
      break;
    }
    case TWant::Size: {
      struct stat st;
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return false;
      bool ok = fstat(fd, &st) == 0;
      close(fd);
      if (!ok) return false;
      out->size = st.st_size;
      break;
    }
    case TWant::Locate:
      if (!FileOpensForReading(path)) return false;
      break;
    case TWant::Handle:
      out->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (out->fd < 0) return false;
      break;
  }
  out->text = LooseText(f);
  out->os_path = std::move(path);
  return true;
}

// Size and Locate are answered from the index without touching the archive file. The paths
// returned are those of the archive, not of the entry inside it.
bool TryArchive(const TPack& p, uint32_t offset, uint32_t size, TWant want, const char* mode, TLookup* out) {
  switch (want) {
    case TWant::Open:
      out->stream = OpenArchiveEntryStream(p.os_path, offset, size, mode);
      if (!out->stream) return false;  // the walk goes on
      out->size = size;
      break;
    case TWant::Size: out->size = size; break;
    case TWant::Locate: break;
    // An entry is only a range of the archive, which a plain descriptor cannot express, so handles
    // come from loose files alone.
    case TWant::Handle: return false;
  }
  out->text = p.path;
  out->os_path = p.os_path;
  return true;
}

bool Lookup(const char* name, TWant want, const char* mode, TLookup* out) {
  // Held for the whole walk, so no other thread can unmount a pack while its entries are in use.
  std::lock_guard<std::recursive_mutex> guard(PackLock());
  if (!IsBareName(name)) return false;
  const bool sound = IsSoundName(name);
  TKeys keys{name};
  for (const TPack& p : Packs()) {
    if (p.kind == kPackKindFolder) {
      if (p.loose.empty()) continue;
      // The flag narrows size lookups alone: asking the size of "a.txt" passes over a sound-only
      // folder, while opening it still searches there.
      if (want == TWant::Size && p.sound_only && !sound) continue;
      for (int i : LooseMatches(p, keys.Key64())) {
        if (TryLoose(p.loose[static_cast<size_t>(i)], want, mode, out)) return true;
      }
    } else if (want != TWant::Handle && p.has_index) {
      // One archive kind is searched by 32-bit key in index, the other by 64-bit key in index3. If
      // the entry's stream cannot be opened, the walk goes on to the next pack.
      if (p.kind == kPackKindArchive) {
        if (const TArcEntry* e = FindEntry(p.index, keys.Key32())) {
          if (TryArchive(p, e->offset, e->size, want, mode, out)) return true;
        }
      } else if (const TArcEntry3* e = FindEntry3(p.index3, keys.Key64())) {
        if (TryArchive(p, e->offset, e->size, want, mode, out)) return true;
      }
    }
  }
  // Sounds may also lie loose in the prefix folder.
  if (sound && g_prefix[0]) {
    // This folder is read as it is now, not from a scan, so a sound added after mounting is found.
    // Coming last, it yields to a copy in any pack that can serve the request.
    std::string os_name;
    if (!SjisToOsPath(name, &os_name)) return false;
    std::string path = ResolveCaseFree(os_name, g_prefix_os);
    bool ok = false;
    switch (want) {
      case TWant::Open: {
        ok = (out->stream = OpenOsFileStream(path, mode)) != nullptr;
        struct stat st;
        if (ok) out->size = stat(path.c_str(), &st) == 0 ? st.st_size : 0;
        break;
      }
      case TWant::Size: {
        struct stat st;
        // stat alone would also give a size for a folder or an unreadable file, so the opening
        // test comes first.
        ok = FileOpensForReading(path) && stat(path.c_str(), &st) == 0;
        if (ok) out->size = st.st_size;
        break;
      }
      case TWant::Locate: ok = FileOpensForReading(path); break;
      case TWant::Handle: ok = (out->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC)) >= 0; break;
    }
    if (ok) {
      out->text = std::string(g_prefix) + name;
      out->os_path = path;
      return true;
    }
  }
  return false;
}

}  // namespace

// --- shared helpers ----------------------------------------------------------

std::string OsPathToSjisText(const std::string& os_path) {
  std::string text;
  // A path with no Shift-JIS form keeps its bytes. The separator change below suits UTF-8 too,
  // where 0x2F is never part of a longer character.
  if (!Utf8ToSjis(os_path, &text)) text = os_path;
  // 0x2F is never a CP932 trail byte, so this changes separators only.
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

void CopySjisCut(char* out, size_t size, const std::string& text) { SjisCopyCut(out, size, text.c_str()); }

void PackRunScanPump() {
  if (g_scan_pump) g_scan_pump();
}

// Resolves against the start folder, whereas OpenPack resolves pack names against the prefix or
// the current save folder. On failure os_path is left alone.
bool PackNameToOsPath(const char* sjis, std::string* os_path) {
  std::string os;
  if (!SjisToOsPath(sjis, &os)) return false;
  *os_path = ResolveCaseFree(os, OsStartFolder());
  return true;
}

// --- the lock ------------------------------------------------------------------

std::recursive_mutex& PackLock() {
  // Never destroyed: the streaming thread may still look a file up while the
  // process ends.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// Does nothing, so a thread still looking a file up after the exit hooks have run finds the lock
// usable.
void DeletePackLock() {}

void SetPackScanPump(void (*pump)()) { g_scan_pump = pump; }

// --- mounting ------------------------------------------------------------------

void SetPackPrefix(const char* path) {
  std::lock_guard<std::recursive_mutex> guard(PackLock());
  // Null and "" both switch the prefix off; the other functions test its first byte for this.
  if (!path || !*path) {
    g_prefix[0] = '\0';
    g_prefix_os.clear();
    return;
  }
  std::string text = path;
  if (!EndsWithSeparator(path)) text += "\\";
  CopySjisCut(g_prefix, sizeof g_prefix, text);
  // Made from the stored prefix, not from text, so that both forms name the same folder even if
  // the copy was cut. Left empty on failure, which makes OpenPack pass over the prefix.
  if (!PackNameToOsPath(g_prefix, &g_prefix_os)) g_prefix_os.clear();
}

const char* GetPackPrefix() { return g_prefix; }

// Fills pack and returns its kind, or -1; adding it to the list is left to MountPack. Archives go
// before folders: with a prefix set, "voice" is tried as voice.arc in the prefix folder, as
// voice.arc in the current folder, then as the folder voice in the first of the two places that
// has one.
int OpenPack(const char* name, TPack* pack) {
  std::lock_guard<std::recursive_mutex> guard(PackLock());
  // An empty name would be the start folder itself: never a pack.
  if (!name || !*name) return -1;
  const std::string arc_name = std::string(name) + ".arc";
  std::string name_os, arc_os;
  if (!SjisToOsPath(name, &name_os) || !SjisToOsPath(arc_name, &arc_os)) return -1;

  std::vector<std::string> archives;
  if (g_prefix[0] && !g_prefix_os.empty()) archives.push_back(ResolveCaseFree(arc_os, g_prefix_os));
  // Then the game's folder (the program's folder when start-up had to look
  // there), as a relative name opened in the current folder would.
  archives.push_back(ResolveCaseFree(arc_os, GetSaveFolderCurrent()));
  for (const std::string& path : archives) {
    std::string why;
    TArcRead r = ReadArchiveIndex(path, pack, &why);
    if (r == TArcRead::Missing) continue;
    // Only a missing archive lets the search go on. A damaged one ends the program, so a folder of
    // the same name never silently takes its place.
    if (r == TArcRead::Damaged) {
      fprintf(stderr, "archive %s: %s\n", path.c_str(), why.c_str());
      MsgBoxError("ファイル[%s]が破損しています。再インストールしてください", name);
      ProcessExit(-1);
    }
    // A pack mounted again may have been a folder before, and its old files must not stay beside
    // the archive's index.
    pack->loose.clear();
    pack->loose_keys.clear();
    pack->os_path = path;
    CopySjisCut(pack->path, sizeof pack->path, OsPathToSjisText(path));
    CopySjisCut(pack->name, sizeof pack->name, name);
    return pack->kind;
  }

  // No archive: a folder.
  pack->header = {};
  pack->has_index = false;
  pack->index.clear();
  pack->index3.clear();
  std::string folder, base;
  if (g_prefix[0] && !g_prefix_os.empty() && IsFolder(ResolveCaseFree(name_os, g_prefix_os))) {
    base = g_prefix_os;
  } else if (IsFolder(ResolveCaseFree(name_os, GetSaveFolderCurrent()))) {
    // An empty current folder stands for the start folder. It is written out here because the
    // check below compares against base.
    base = GetSaveFolderCurrent().empty() ? OsStartFolder() : GetSaveFolderCurrent();
  } else {
    return -1;
  }
  folder = ResolveCaseFree(name_os, base);
  // A relative name from a game ("..\..\.." as CACHEFOLDER) names a folder
  // of the game; one that climbs out of it would be scanned whole.
  if (name_os[0] != '/' && !OsFolderInside(base, folder)) {
    PackLog(std::string("pack mount : [") + name + "] lies outside the game's folder and is not mounted");
    return -1;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  pack->os_path = folder;
  std::string text = OsPathToSjisText(folder);
  // The text path ends in a separator and the OS path does not: "/g/voice" gives "\g\voice\".
  if (!EndsWithSeparator(text.c_str())) text += "\\";
  CopySjisCut(pack->path, sizeof pack->path, text);
  CopySjisCut(pack->name, sizeof pack->name, name);
  pack->kind = kPackKindFolder;
  pack->loose.clear();
  pack->loose_keys.clear();
  ScanPackFolder(pack, folder);
  // A folder in which the scan found nothing counts as a failed mount.
  return pack->loose.empty() ? -1 : kPackKindFolder;
}

namespace {
// Runs with PackLock held. The hook may look files up on the same thread, but must not wait for
// another thread that needs the lock.
void (*g_pack_change_hook)() = nullptr;
void PacksChanged() {
  if (g_pack_change_hook) g_pack_change_hook();
}
}  // namespace

void SetPackChangeHook(void (*hook)()) { g_pack_change_hook = hook; }

// Mounting a name again keeps its place in the search order and its first sound_only value; the
// new soundOnly counts only for a new pack.
int MountPack(const char* name, int soundOnly) {
  std::lock_guard<std::recursive_mutex> guard(PackLock());
  EnsureExitHook();
  // A name that is too long is refused rather than cut, since a shortened name would no longer
  // match the full one in later searches.
  if (!name || !*name || strlen(name) >= kPackNameMax) return -1;
  if (TPack* existing = FindPackMutable(name)) {
    // An archive of this kind with its index in place is left as it is. Other packs are read
    // again, so a folder picks up files added since.
    if (existing->kind == kPackKindArchive && existing->has_index) return 1;
    ResetPack(name);
    // If this fails, the emptied pack stays in the list, and lookups pass over it.
    int r = OpenPack(name, existing);
    PacksChanged();
    return r;
  }
  // Built aside and moved in only on success, so a failed mount leaves the list unchanged and does
  // not run the change hook.
  TPack pack;
  pack.sound_only = soundOnly;
  int r = OpenPack(name, &pack);
  if (r == -1) return -1;
  Packs().push_back(std::move(pack));
  PacksChanged();
  return r;
}

TPack* ResetPack(const char* name) {
  std::lock_guard<std::recursive_mutex> guard(PackLock());
  TPack* p = name ? FindPackMutable(name) : nullptr;
  if (!p) return nullptr;
  p->has_index = false;
  // Swapping with an empty vector gives the memory back, which clear() need not do. The pack
  // itself stays in the list under its name.
  std::vector<TArcEntry>().swap(p->index);
  std::vector<TArcEntry3>().swap(p->index3);
  std::vector<TLooseFile>().swap(p->loose);
  p->loose_keys.clear();
  return p;
}

void UnmountPack(const char* name) {
  std::lock_guard<std::recursive_mutex> guard(PackLock());
  if (!name) return;
  for (auto it = Packs().begin(); it != Packs().end(); ++it) {
    if (SjisStrICmp(it->name, name) == 0) {
      // The iterator is dead after the erase, so the loop must not go on.
      Packs().erase(it);
      PacksChanged();
      return;
    }
  }
}

void UnmountAllPacks() {
  std::lock_guard<std::recursive_mutex> guard(PackLock());
  Packs().clear();
  // The prefix goes with the packs, so later mounts look only in the current folder until it is
  // set again.
  g_prefix[0] = '\0';
  g_prefix_os.clear();
  PacksChanged();
}

// The lock is released on return, so a caller that goes on using the pack must hold PackLock
// itself or be sure that nobody unmounts it.
const TPack* FindPack(const char* name) {
  std::lock_guard<std::recursive_mutex> guard(PackLock());
  return FindPackMutable(name);
}

int PackCount() {
  std::lock_guard<std::recursive_mutex> guard(PackLock());
  return static_cast<int>(Packs().size());
}

// --- lookups -------------------------------------------------------------------

FILE* OpenPackFile(const char* name, const char* mode) {
  TLookup found;
  return Lookup(name, TWant::Open, mode, &found) ? found.stream : nullptr;
}

FILE* OpenPackFileSized(const char* name, long* size) {
  TLookup found;
  if (!Lookup(name, TWant::Open, "rb", &found)) return nullptr;
  if (size) *size = static_cast<long>(found.size);
  return found.stream;
}

// Returns only with an open stream. Each Retry repeats the whole lookup, so a file that has become
// readable again is found, while a name that is not bare fails each time until Cancel.
FILE* Ffopen(const char* name, const char* mode) {
  for (;;) {
    if (FILE* f = OpenPackFile(name, mode)) return f;
    // A Cancel ends the program inside the box.
    MsgBoxErrorRetry("Ffopen : ファイル[%s]の読み込みで失敗しました", name ? name : "");
  }
}

int GetPackFileSize(const char* name) {
  TLookup found;
  if (!Lookup(name, TWant::Size, "rb", &found)) return 0;
  // Sizes beyond int are capped: 3000000000 is reported as 2147483647. A result of 0 means missing
  // or empty; PackFileSize64 tells them apart with -1 for missing.
  return found.size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(found.size);
}

// out must have room for kPackPathMax bytes. It becomes "" on failure, and for an archived file it
// gets the archive's path.
char* LocatePackFile(const char* name, char* out) {
  TLookup found;
  if (!Lookup(name, TWant::Locate, "rb", &found)) {
    out[0] = '\0';
    return nullptr;
  }
  CopySjisCut(out, kPackPathMax, found.text);
  return out;
}

bool LocatePackFileOs(const char* name, std::string* os_path) {
  TLookup found;
  if (!Lookup(name, TWant::Locate, "rb", &found)) return false;
  *os_path = found.os_path;
  return true;
}

int64_t PackFileSize64(const char* name) {
  TLookup found;
  return Lookup(name, TWant::Size, "rb", &found) ? found.size : -1;
}

// A loose file must still open to count, while an archived one counts by its index entry alone.
int PackFileExists(const char* name) {
  TLookup found;
  return Lookup(name, TWant::Locate, "rb", &found) ? 1 : 0;
}

// The caller closes the descriptor. A file held only in an archive gives -1 here although
// PackFileExists answers 1.
int OpenPackFileHandle(const char* name) {
  TLookup found;
  return Lookup(name, TWant::Handle, "rb", &found) ? found.fd : -1;
}

uint64_t OsPathFileTime(const std::string& os_path) {
  struct stat st;
  if (stat(os_path.c_str(), &st) != 0) return 0;
  return WindowsFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Taken from the opened descriptor, so the time belongs to the very file the lookup chose. A file
// held only in an archive gives 0, as a missing one does.
uint64_t GetPackFileTime(const char* name) {
  int fd = OpenPackFileHandle(name);
  if (fd < 0) return 0;
  struct stat st;
  uint64_t t = 0;
  if (fstat(fd, &st) == 0) t = WindowsFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  close(fd);
  return t;
}
