// The save base folder (below which "savedata" and every other written file
// goes), the fast-read folder (a fast disk keeping copies of the archives when
// the game runs from a slower one) and the pack prefix, decided once at
// start-up; plus the folder-creation helpers and the path builder that every
// writer of save data uses. Folders are created by absolute path: the
// process's current folder never changes.
#pragma once
#include <string>

constexpr int kSaveFolderMax = 512;

// What start-up hands over: the run mode and the start-up keys this decision
// reads.
struct TSaveFolderKeys {
  int release_mode = 0;         // GetReleaseMode(): 1 release, else development
  int save_to_mydoc = 0;        // SAVETOMYDOC
  std::string inst_fol = "OvraniGames";  // INSTFOL
  std::string inst_to = "OvraniGames";   // INSTTO
};

// Start-up, right after the start-up key file is loaded.
void SetupSaveFolders(const TSaveFolderKeys& keys);
// Start-up, after the window state is loaded: in development mode, when the
// current editor command is empty, the fast-read file's third usable line.
// True (with `editor` set) when that line was taken.
bool ReadFastReadSecond(int releaseMode, const char* currentEditor, std::string* editor);

// Save base + "\" + name in a shared buffer (each call overwrites it; cut at
// 511 bytes), or name itself while the save base is empty.
const char* PrefixSaveFolder(const char* name);
// PrefixSaveFolder as an OS path to open.
std::string SaveFolderOsPath(const char* name);

const char* GetSaveBaseFolder();
const char* GetFastReadFolder();
// Tests and start-up's second pass: forget both folders.
void ClearSaveFolders();

// Special folders by their Windows numbers: My Documents (5) is the XDG
// documents folder, the desktop (0 or 0x10) the XDG desktop folder. Writes a
// Shift-JIS path into a 260-byte buffer; 1 on success, 0 otherwise (the
// buffer unchanged).
constexpr int kCsidlDesktop = 0x0000;
constexpr int kCsidlPersonal = 0x0005;
constexpr int kCsidlDesktopDirectory = 0x0010;
int GetSpecialFolder(void* owner, int csidl, char* path);

// Creates every level of a Shift-JIS folder path. 0 when the whole path
// exists afterwards, non-zero when a level can be neither entered nor created.
int CreateFolderPath(const char* path);
// The same for a path with an optional trailing "\": 1 for an empty path or a
// level that cannot be created, 0 otherwise.
int MakeFolderPath(const char* path);

// How the decision sees drives, replaceable for tests. Same drive: both
// folders are on one file system. Fixed: the folder's file system is a local
// disk (not removable, optical or network).
struct TDriveQuery {
  bool (*same_drive)(const std::string& os_a, const std::string& os_b);
  bool (*fixed_drive)(const std::string& os_path);
};
void SetDriveQuery(const TDriveQuery* query);  // null: the real file systems
// The folder fastread.inf is looked for in, and that stands for the current
// folder (the start folder unless a test sets another).
void SetSaveFolderCurrent(const std::string& os_folder);
const std::string& GetSaveFolderCurrent();
