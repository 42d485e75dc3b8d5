/*
 * Turns a script's relative name into the OS path of a regular file below the current save folder,
 * or below the start folder when that is empty, and can open it, refusing a name in both cases by
 * the same lookup.
 */
#include "files/game_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/save_folder.h"
#include "files/script_path.h"
#include "platform/paths.h"

bool LocateGameFolderFile(const char* name, std::string* os_path) {
  if (!ScriptNameIsRelative(name)) return false;
  std::string os;
  if (!SjisToOsPath(name, &os)) return false;
  const std::string& folder = GetSaveFolderCurrent();
  std::string path = ResolveCaseFree(os, folder.empty() ? OsStartFolder() : folder);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *os_path = std::move(path);
  return true;
}

FILE* OpenGameFolderFile(const char* name) {
  std::string path;
  if (!LocateGameFolderFile(name, &path)) return nullptr;
  // Opened without waiting and checked again: what was found may have been
  // replaced by a pipe since.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // Setting the flags to 0 drops O_NONBLOCK, so the caller's stream reads in the ordinary way.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}
