// Plain files that scripts name by a path in the game's folder rather than
// by a bare name in the packs (movies): looked for below the folder that
// stands for the current folder, each part matched case-free. Only a plain
// relative name is taken (no drive, no leading separator, no "." or ".."
// part), so a name cannot reach outside the game's folder, and only a
// regular file is found (never a device or a pipe, whose open or read could
// hang).
#pragma once
#include <cstdio>
#include <string>

// The OS path of the file; false when it is not there or the name is not a
// plain relative one.
bool LocateGameFolderFile(const char* name, std::string* os_path);
// The file opened for reading in binary mode, or null.
FILE* OpenGameFolderFile(const char* name);
