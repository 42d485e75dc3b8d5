// The game the save fuzzers and their seeds share: the script objects a
// save's frames name, served from memory, and a save folder of their own.
#pragma once
#include <string>
#include <vector>

#include "files/save_folder.h"
#include "tools/lib/ovoasm.h"
#include "vm/object.h"

// Two objects a saved frame can name: SEED.OVO (64 bytes of code) and
// OTHER.OVO (a few).
inline const std::vector<uint8_t>& SaveGameObject(const std::string& name) {
  static std::vector<uint8_t> seed, other;
  if (seed.empty()) {
    std::string listing = ".lines 40\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n";
    for (int i = 0; i < 31; ++i) listing += "    line " + std::to_string(i) + "\n";
    std::string error;
    AssembleObject(listing + "    ret\n", &seed, &error);
    AssembleObject(".lines 3\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    nop.191\n    ret\n", &other, &error);
  }
  return name == "OTHER.OVO" ? other : seed;
}

inline bool SaveGameQuery(const char* name, uint64_t* time) {
  std::string n = ObjectNameOf(name);
  *time = 1;
  return n == "SEED.OVO" || n == "OTHER.OVO";
}

inline bool SaveGameRead(const char* name, std::vector<uint8_t>* bytes) {
  *bytes = SaveGameObject(ObjectNameOf(name));
  return true;
}

// Objects from memory; the save folder is `folder` (an OS path).
inline void UseSaveGame(const std::string& folder) {
  SetObjectSource(TObjectSource{SaveGameQuery, SaveGameRead, nullptr});
  ClearSaveFolders();
  SetSaveFolderCurrent(folder);
  TSaveFolderKeys keys;
  keys.release_mode = 1;
  SetupSaveFolders(keys);
}
