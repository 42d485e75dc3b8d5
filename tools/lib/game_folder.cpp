/*
 * Puts the engine's start-up keys and save folders into a known state for a given folder, clearing
 * what was set before.
 */
#include "tools/lib/game_folder.h"

#include "files/env.h"
#include "files/save_folder.h"
#include "tools/lib/host.h"

bool LoadGameKeys(const std::string& folder, const std::string& lines) {
  FreeEnvEntries();
  ResetEnvForTest();
  const std::string path = folder + "/keys.env";
  if (!WriteHostFile(path.c_str(), lines)) return false;
  SetEnvFileOpener(EnvOpenAsPath);
  // Zero counts as success; only a negative answer is a failure.
  return LoadEnvFile(path.c_str()) >= 0;
}

void UseGameFolder(const std::string& folder) {
  ClearSaveFolders();
  SetSaveFolderCurrent(folder);
  TSaveFolderKeys keys;
  keys.release_mode = 1;
  SetupSaveFolders(keys);
}
