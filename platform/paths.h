// OS paths. Engine names are Shift-JIS with "\" separators; OS paths are UTF-8
// with "/". The separator is changed only after conversion, because a CP932
// trail byte can be 0x5C. Names are matched case-free against directory
// entries, one component at a time; the current folder is never changed.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// CP932 name -> UTF-8 path with "/" separators. False when the name is not
// valid CP932.
bool SjisToOsPath(std::string_view sjis, std::string* os_path);

// Case-free comparison of two UTF-8 names as the engine folds them: ASCII
// letters and the full-width Latin letters only.
bool OsNameEqualNoCase(std::string_view a, std::string_view b);
// A key two names share exactly when OsNameEqualNoCase finds them equal (for
// hash tables of names).
std::string OsNameFoldKey(std::string_view name);

// Finds the existing path that matches `path` component by component, taking
// an exact match first and else the first case-free match among the folder's
// entries. Components that do not exist are kept as written (so the result
// can name a file about to be created). A relative path is taken from `base`
// (the process's folder at start when empty).
std::string ResolveCaseFree(const std::string& path, const std::string& base = "");

// Joins two OS path parts with one "/".
std::string OsPathJoin(const std::string& a, const std::string& b);

// The folder the process started in (never changed afterwards).
const std::string& OsStartFolder();

// The folder holding the running executable.
std::string OsExecutableFolder();

// Creates every missing folder along the path (like mkdir -p). True when the
// folder exists afterwards.
bool OsMakeFolders(const std::string& path);

// The path with every link and "." / ".." resolved, "" when it does not exist.
std::string OsRealPath(const std::string& path);

// Whether an OS path (of a file that may not exist yet) lies inside one of
// `roots`: its folder with every link resolved, and the file itself when it
// exists (a link to elsewhere is outside). False when the folder does not
// exist or the name is empty, "." or "..".
bool OsPathInsideRoots(const std::string& osPath, const std::vector<std::string>& roots);
// Whether an existing folder lies inside (or is) one of `roots`.
bool OsFolderInsideRoots(const std::string& osFolder, const std::vector<std::string>& roots);
