// Save files: the whole-file check, then the load that rebuilds the main
// thread; a file that loads is saved again from a new snapshot and must
// check and load again.
#include <cstdio>
#include <string>

#include "fuzz/fuzz_common.h"
#include "fuzz/save_game.h"
#include "platform/file_replace.h"
#include "save/save_file.h"
#include "vm/readmark.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

// What the engine reset leaves before a load: an empty main thread and
// save-global table.
void FreshEngine() {
  FreeAllThreads();
  ResetSaveGlobals();
  ResetSaveSnapshot();
  ClearSaveFlags();
  SetCurrentThread(NewScriptThread(0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  static std::string folder;
  if (folder.empty()) {
    folder = FuzzPrivateFolder();
    UseSaveGame(folder);
  }
  TParsedSave parsed;
  std::string why;
  bool parses = ParseSaveBytes(data, size, &parsed, &why);
  FuzzCheck(parses || !why.empty());
  TFuzzFile file(data, size);
  FreshEngine();
  SaveState().load_path = file.path;
  bool loaded = LoadSaveFile(&why);
  FuzzCheck(!loaded || parses);
  if (loaded) {
    // The loaded game at its save point: saved again, it must load again
    // with the same shape.
    TThread* main = FindThread(0);
    FuzzCheck(main != nullptr && main->depth == parsed.depth && main->frames[main->depth].count == parsed.stack_count);
    TakeSaveSnapshot();
    std::string path = folder + "/again.sav";
    FuzzCheck(WriteSaveFile(path));
    FuzzCheck(CheckSaveFile(path, &why));
    FreshEngine();
    SaveState().load_path = path;
    FuzzCheck(LoadSaveFile(&why));
  }
  FreeAllThreads();
  FreeSaveSnapshot();
  FreeGlobalTables();
  return 0;
}
