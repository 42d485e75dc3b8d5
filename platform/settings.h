// The settings store that stands in for the registry key of one game: the
// file <root>/<global>/<local>/settings.ini, with `Name=Value` lines in UTF-8.
// Texts that do not survive the trip to UTF-8 and back are written as \xHH
// escapes, and "\", CR, LF, other control bytes and (in names) "=" are escaped
// too, so every Shift-JIS text reads back byte for byte.
//
// The file is kept in memory as read, and read again only when it changed on
// disk (another copy of the program wrote it). Every write goes through at
// once, and only when it changes something: under a lock file the file is
// brought up to date, the one change merged in, a temporary file written and
// renamed over the old one, so a crash at any moment leaves the old or the
// new file and two processes writing at once keep both their values. A
// flushed write also fsyncs the file and its folder. Lines that are not
// `Name=Value` are kept as they are. Value names compare case-free (ASCII and
// full-width Latin letters); an empty value is a value, distinct from none.
//
// A file larger than kSettingsFileMax is read up to its last line end within
// the bound (with a line on stderr), and what lies beyond is kept, unread; a
// line longer than kSettingsLineMax is kept, unread. A write that would pass
// either bound is refused. A settings.ini that is not a regular file (a FIFO,
// say) counts as absent; reading it never waits.
//
// <root> is, in this order: the folder given to SettingsSetRoot, the
// environment variable OVRANI_SETTINGS_DIR, $XDG_CONFIG_HOME, $HOME/.config.
// All texts given to these functions are Shift-JIS.
#pragma once
#include <string>

constexpr long kSettingsFileMax = 4 * 1024 * 1024;
constexpr long kSettingsLineMax = 64 * 1024;

// A folder name that a game may give for <global> or <local>: not empty, no
// "/" or "\", no "..", no leading ".", and valid Shift-JIS.
bool SettingsValidFolderName(const char* name);

// The value `name` in the store, into *value. False when the store or the
// value does not exist, or a folder name is refused.
bool SettingsRead(const char* global, const char* local, const char* name, std::string* value);

// Sets the value (creating the folders and the file when needed). False when
// a folder name is refused, the store was deleted by this process, or the file
// cannot be written; the old file is then left as it was.
bool SettingsWrite(const char* global, const char* local, const char* name, const char* value,
                   bool flush);

// Removes the value; true when it is gone afterwards.
bool SettingsDeleteValue(const char* global, const char* local, const char* name);

// Deletes the store: our own files in <root>/<global>/<local>, then that folder
// and <root>/<global> when they are left empty. Nothing else is touched. From
// then on this process neither reads nor writes the store again, so a late
// write at exit cannot bring it back. True when our files are gone.
bool SettingsDeleteStore(const char* global, const char* local);

// For tests: the root folder (UTF-8; empty goes back to the default), the
// file of a store, and forgetting which stores this process deleted.
void SettingsSetRoot(const std::string& root);
std::string SettingsRootFolder();
std::string SettingsFilePath(const char* global, const char* local);
void SettingsForgetDeleted();

// --- named mutexes between copies of the program ---------------------------
// A system-wide mutex by name (a Shift-JIS text), held through a lock file in
// $XDG_RUNTIME_DIR (else /tmp). Returns a handle above 0, or 0 when it cannot
// be created; *existed tells whether another holder had it already (the
// handle is valid either way and holds nothing in that case).
int PlatformCreateNamedMutex(const char* name, bool* existed);
void PlatformCloseNamedMutex(int handle);
