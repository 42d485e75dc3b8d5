// The system file: the whole-file check and the load of the persistent
// variables and the seen names; what loads is written again and must load
// again the same.
#include <string>

#include "files/save_folder.h"
#include "fuzz/fuzz_common.h"
#include "fuzz/save_game.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "save/system_file.h"
#include "vm/value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  static std::string path;
  if (path.empty()) {
    UseSaveGame(FuzzPrivateFolder());
    OsMakeFolders(SaveFolderOsPath("savedata"));
    path = SaveFolderOsPath(kSystemFileName);
  }
  std::string why;
  bool good = CheckSystemBytes(data, size, &why);
  FuzzCheck(good || !why.empty());
  FuzzCheck(ReplaceFile(path, data, size));
  FreeGlobalTables();
  ResetSystemFileForTests();
  LoadSystemFile();
  int32_t count = GetPersistentTable()->count;
  FuzzCheck(good || count == 0);
  uint32_t first_seen = GetSystemHeader()->seen[0];
  if (count > 0 || first_seen != 0) {
    FuzzCheck(WriteSystemFile());
    std::string bytes;
    FuzzCheck(ReadWholeOsFile(path, &bytes));
    FuzzCheck(CheckSystemBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &why));
    FreeGlobalTables();
    ResetSystemFileForTests();
    LoadSystemFile();
    FuzzCheck(GetPersistentTable()->count == count && GetSystemHeader()->seen[0] == first_seen);
  }
  SeenNameTest("bg01.png");
  SeenNameAdd("bg01");
  FreeGlobalTables();
  ResetSystemFileForTests();
  return 0;
}
