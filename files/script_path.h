// Where files named by scripts (and by settings a script can change) may be
// written: inside the game's folder or one of the user's folders (the save
// folder, the documents and the desktop folder), never elsewhere. A script
// names such a file relatively; a name that could climb out or start
// anywhere is refused before any folder is looked at.
#pragma once
#include <string>
#include <vector>

// Whether a Shift-JIS name from a script is a plain relative path: not
// empty, no drive ("C:"), no leading "\" or "/", no "." or ".." part.
bool ScriptNameIsRelative(const char* sjis);

// The folders writing is allowed below, as OS paths: the game's folder, the
// save folder, the documents and desktop folders (those that exist).
std::vector<std::string> WritableRoots();

// Whether an OS path (of a file that may not exist yet) lies inside one of
// the writable roots: its folder with every link resolved, and the file
// itself when it exists (a link to elsewhere is outside). False when the
// folder does not exist. Files scripts name for reading outside the packs
// are held to the same folders.
bool OsPathIsWritable(const std::string& osPath);
inline bool OsPathIsInsideGameFolders(const std::string& osPath) { return OsPathIsWritable(osPath); }

// The game's folder (an OS path), in which scripts' relative names stand,
// and the same as engine text (Shift-JIS, "\" separators).
std::string ScriptGameFolder();
std::string ScriptGameFolderText();
// A script's relative name (Shift-JIS, "" separators) as an OS path in the
// game's folder, matched case-free; false when ScriptNameIsRelative refuses
// the name, it is not CP932, or the place lies outside the game's and the
// user's folders (through a link, say).
bool ScriptGamePath(const char* sjis, std::string* osPath);
