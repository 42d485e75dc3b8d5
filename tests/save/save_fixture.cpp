/*
 * Gives a save test a fresh engine state and a temporary folder of its own, and takes both away
 * afterwards. SetUp points the settings and the save folders at the new directory before it builds
 * the folder list and resets the saving state; TearDown undoes this and deletes the directory
 * last. The value builders make script values for the tests to store, and WriteOs plants raw bytes
 * with plain stdio, past the engine's own writer.
 */
#include "save_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "files/env.h"
#include "files/save_folder.h"
#include "platform/file_replace.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "text/backlog.h"
#include "text/message.h"

void SaveTest::SetUp() {
  RunTest::SetUp();
  char tmpl[] = "/tmp/ovrani-save-XXXXXX";
  // mkdtemp fills in the X's in place, so tmpl has to be a writable array and is copied to folder_
  // afterwards.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  folder_ = tmpl;
  FreeEnvEntries();
  ResetEnvForTest();
  SettingsSetRoot(folder_ + "/config");
  ClearSaveFolders();
  SetSaveFolderCurrent(folder_);
  TSaveFolderKeys keys;
  keys.release_mode = 1;
  SetupSaveFolders(keys);
  ResetSavingForTests();
  ResetSystemCommands();
  ResetSystemFileForTests();
  ForgetReadMarksLoaded();
  g_save_hooks = TSaveHooks{};
  LinkSaveToRunControl();
  ClearBacklog();
  ResetMessageWindow();
  SetReplaceFault(0);
  SetRunState(kRunOn);
  HeadlessClearBoxes();
}

void SaveTest::TearDown() {
  SetReplaceFault(0);
  ResetSavingForTests();
  ResetSystemCommands();
  g_save_hooks = TSaveHooks{};
  FreeEnvEntries();
  ResetEnvForTest();
  ClearSaveFolders();
  SetSaveFolderCurrent("");
  SettingsSetRoot("");
  RunTest::TearDown();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::string SaveTest::ReadOs(const std::string& name) const {
  std::string bytes;
  ReadWholeOsFile(Os(name), &bytes);
  return bytes;
}

void SaveTest::WriteOs(const std::string& name, const std::string& bytes) const {
  // fopen creates the file but not its directories.
  std::filesystem::create_directories(std::filesystem::path(Os(name)).parent_path());
  FILE* f = fopen(Os(name).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

bool SaveTest::Exists(const std::string& name) const {
  struct stat st;
  return stat(Os(name).c_str(), &st) == 0;
}

void SaveTest::Reset() {
  ResetEngine();
  main_ = Main();
}

void SaveTest::SetGlobal(uint32_t hash, TValue v) {
  // Hash and scope are overwritten on the copy, so a value built with the default arguments will
  // do.
  v.hash = hash;
  v.scope = kScopeSaveGlobal;
  StoreVariable(&v, nullptr);
}

TValue IntValue(int32_t i, uint32_t hash, int scope) {
  TValue v{};
  v.hash = hash;
  v.type = kTypeInt;
  v.scope = static_cast<int16_t>(scope);
  v.i = i;
  return v;
}

TValue StringValue(const char* text, uint32_t hash, int scope) {
  TValue v{};
  v.hash = hash;
  v.type = kTypeString;
  v.scope = static_cast<int16_t>(scope);
  v.s = NewStringZ(text);
  return v;
}

TValue ArrayValue(TArray* a, uint32_t hash, int scope) {
  TValue v{};
  v.hash = hash;
  // The type comes from the array itself.
  v.type = static_cast<int16_t>(a->type);
  v.scope = static_cast<int16_t>(scope);
  v.a = a;
  return v;
}
