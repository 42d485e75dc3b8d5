// Packs: the archives and folders every game file is found in by its bare
// name. Packs are mounted in order and the first pack holding a name wins.
// Loaders receive an ordinary buffered read stream positioned at the file's
// first byte. The streaming thread looks files up too, so every operation on
// the pack list holds one recursive lock.
//
// Names are Shift-JIS inside the engine. Folder packs keep each file's
// on-disk name bytes and open by them; an OS path is never rebuilt from the
// Shift-JIS text. Folders are scanned by absolute path: the process's current
// folder never changes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The 28-byte head of an ".arc" file as read.
struct TArcHeader {
  char magic[16];
  uint32_t count;
  uint32_t unused1;
  uint32_t unused2;
};

// An entry of a version 1 or 2 archive: key is Crc32String of the lower-cased
// bare name.
struct TArcEntry {
  uint32_t key;
  uint32_t offset;
  uint32_t size;
};

// An entry of a version 3 archive: key is Crc64String of the lower-cased bare
// name.
struct TArcEntry3 {
  uint64_t key;
  uint32_t offset;
  uint32_t size;
};

// One folder of a folder pack, shared by every file found in it.
struct TLooseFolder {
  std::string text;     // Shift-JIS absolute folder path with "\" separators, no trailing "\"
  std::string os_path;  // the folder as the OS names it (on-disk bytes)
};

// One file of a folder pack.
struct TLooseFile {
  uint64_t key;          // Crc64String of bracket parts + name, lower-cased
  std::string name;      // Shift-JIS file name
  std::string os_name;   // the name's bytes on disk
  std::shared_ptr<const TLooseFolder> folder;
};

enum : int {
  kPackKindFolder = 0,
  kPackKindArchive = 1,   // version 1 or 2
  kPackKindArchive3 = 2,  // version 3
};

constexpr int kPackPathMax = 260;
constexpr int kPackNameMax = 256;

// One mounted pack.
struct TPack {
  char path[kPackPathMax] = {};  // Shift-JIS: the ".arc" file, or the folder with a trailing "\"
  char name[kPackNameMax] = {};  // the mount name as given
  std::string os_path;           // the archive file or the folder, as opened
  TArcHeader header = {};
  bool has_index = false;               // an archive index was read
  std::vector<TArcEntry> index;         // versions 1 and 2
  std::vector<TArcEntry3> index3;       // version 3
  std::vector<TLooseFile> loose;        // folder packs
  std::unordered_multimap<uint64_t, int> loose_keys;  // key -> position in `loose`
  int sound_only = 0;
  int kind = kPackKindFolder;
};

// --- mounting --------------------------------------------------------------

// Mounts name + ".arc" or the folder <name> (relative names are taken first
// from the pack prefix, then from the game's folder, GetSaveFolderCurrent). 1 for an archive of
// version 1 or 2, 2 for version 3, 0 for a folder with at least one file, -1
// when nothing usable was found. A damaged archive shows the damage box and
// ends the program with exit code -1.
int MountPack(const char* name, int soundOnly);
// Called (under the pack lock, on the mounting thread) after every mount and
// unmount, so that what remembers where files were found can forget it.
void SetPackChangeHook(void (*hook)());
// Start-up's first pass: "update12" down to "update1", "update", then the
// same for "fastdata". Answers the run mode it decides: 0 (development) when
// a folder was mounted last, 1 (release) when a version 3 archive was, or
// when nothing decided it.
int MountUpdatePacks();
// Start-up's second pass: the scenario, data, slow-data, stream and voice
// families (stream and voice sound only; each data, slow-data, stream and
// voice pack after CachePackCopy of its name), then the CACHEFOLDER folder
// (nothing when empty).
void MountGamePacks(const char* cacheFolder);
// Empties, unlinks and frees the first pack of that name.
void UnmountPack(const char* name);
// Frees the indexes of the first pack of that name, keeping the record.
TPack* ResetPack(const char* name);
// Fills a pack record (the work of MountPack); same results.
int OpenPack(const char* name, TPack* pack);
// The folder tried first for every archive, pack folder and the sound
// fallback; "\" is appended unless the path ends in one.
void SetPackPrefix(const char* path);
const char* GetPackPrefix();

// --- lookups ---------------------------------------------------------------
// A name containing "\", "/", ":" or ".." is never found.

// A read stream ("rb" or "rt") at the file's first byte, or null. For an
// archive entry the stream's positions are those of the archive (ftell after
// the open gives the entry's offset) but it ends at the entry's end: reads
// past it give end of file, SEEK_END is the entry's end, and bytes before the
// entry's start read as zeros.
FILE* OpenPackFile(const char* name, const char* mode);
// OpenPackFile "rb" that also answers the size of the file it opened (one
// lookup, so the two always agree), for loaders that read whole files.
FILE* OpenPackFileSized(const char* name, long* size);
// OpenPackFile, asking Retry/Cancel while it fails; never returns null.
FILE* Ffopen(const char* name, const char* mode);
// The file's size in bytes, 0 when not found.
int GetPackFileSize(const char* name);
// Where the file lives (260-byte buffer): folder + "\" + name for a loose
// file, the archive's path for an archive entry, prefix + name for the sound
// fallback. "" and null when not found.
char* LocatePackFile(const char* name, char* out);
// The same place as an OS path that can be opened; false when not found.
bool LocatePackFileOs(const char* name, std::string* os_path);
// 1 when LocatePackFile finds the file.
int PackFileExists(const char* name);
// A read-only descriptor of a loose file of a folder pack (archives are not
// searched), -1 when not found. Close it with close().
int OpenPackFileHandle(const char* name);
// The last-write time of a loose file in 100 ns units since 1601 (the unit
// the script loader compares), 0 when absent.
uint64_t GetPackFileTime(const char* name);
// The same time of any file by its OS path (a script's source beside the
// packs), 0 when it cannot be read.
uint64_t OsPathFileTime(const std::string& os_path);

// --- the loaders' file sources ------------------------------------------------
// Functions shaped for the loaders' seams, so start-up can point them at the
// packs directly.

// Whether the file exists, and its write time (0 inside archives).
bool PackQueryFile(const char* name, uint64_t* time);
// The whole file; false when it is missing or reads short.
bool PackReadWholeFile(const char* name, std::vector<uint8_t>* bytes);
// OpenPackFile(name, "rb").
FILE* OpenPackFileRead(const char* name);
// The file's size in bytes, -1 when missing.
int64_t PackFileSize64(const char* name);
// A path from LocatePackFileOs opened for reading at its start.
FILE* OpenLocatedPackFile(const std::string& os_path);
// "scenario12" down to "scenario1", then "scenario" (the object loader mounts
// them again when an object is missing).
void MountScenarioPacks();
// The object loader's on-demand mount when a script file is missing.
void MountScenarioPacksForObject();

// --- copy cache ------------------------------------------------------------

// Keeps a copy of name + ".arc" in the fast-read folder (nothing while that
// folder is empty).
void CachePackCopy(const char* name);
// Start-up's answer to "discard the disk cache?" after an abnormal end.
void SetPackCacheDiscard(int discard);
// A file's last-write time in 100 ns units since 1601: 0 on success, -1 with
// a zero time when the file cannot be read.
int GetFileWriteTime(uint64_t* out, const std::string& os_path);

// --- the lock and hooks ----------------------------------------------------

// The pack lock. Hold it to keep a pack record (FindPack) valid.
std::recursive_mutex& PackLock();
// Registered as an exit hook with the first mount. The lock outlives every
// thread that may still look a file up at exit, so it is never destroyed.
void DeletePackLock();
// Called once per file added by a folder scan so the window stays responsive
// (start-up sets the message pump). Null: nothing.
void SetPackScanPump(void (*pump)());

// --- helpers for loaders and tests -----------------------------------------

// Opens an OS path with a Windows mode: "t" (or no "b") reads as text mode
// does, dropping the CR of each CR LF and ending at the first 0x1A.
FILE* OpenOsFileStream(const std::string& os_path, const char* mode);
// A Shift-JIS name or path (relative to the start folder) as an OS path,
// matched case-free against existing entries; false when not convertible.
bool PackNameToOsPath(const char* sjis, std::string* os_path);
// A directory entry's name as the engine knows it: UTF-8 converted to CP932;
// a name that is not UTF-8 is taken as raw Shift-JIS when it is valid CP932.
// False for names with no such form or with a single-byte "\" (which the
// engine would read as a separator).
bool OsNameToSjis(const std::string& os_name, std::string* sjis);
// The first pack of that name (hold PackLock while using it), or null.
const TPack* FindPack(const char* name);
int PackCount();
// Unmounts every pack and clears the prefix (tests, and the restart path).
void UnmountAllPacks();
