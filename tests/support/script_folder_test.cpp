/*
 * Gives each test a temporary folder and points settings, saves and key loading at it, after
 * resetting the global state a script run touches. TearDown undoes the redirections and then
 * deletes the folder with all it holds.
 */
#include "tests/support/script_folder_test.h"

#include <cstdlib>
#include <filesystem>

#include "files/env.h"
#include "files/save_folder.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "graphics/sprite.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "tools/lib/host.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"

void ScriptFolderTest::SetUp() {
  char tmpl[] = "/tmp/ovrani_script_XXXXXX";
  // mkdtemp rewrites the X's in place, which is why the template is a writable array and is copied
  // to dir_ only afterwards.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  ClockUseVirtual(1000);
  ResetRunControlForTests();
  FreeEnvEntries();
  ResetEnvForTest();
  SetEnvFileOpener(EnvOpenAsPath);
  SettingsSetRoot(dir_ + "/config");
  SetSaveFolderCurrent(dir_);
  TSaveFolderKeys keys;
  // Read once here, so a derived test must set the flag before this SetUp runs.
  if (release_save_folders_) keys.release_mode = 1;
  SetupSaveFolders(keys);
  SetScriptErrorEcho(false);
  ClearScriptErrorLog();
  HeadlessClearBoxes();
  HeadlessClearFileDialogs();
  HeadlessClearDialogs();
  SetCurrentThread(NewScriptThread(0));
}

void ScriptFolderTest::TearDown() {
  SpriteResetForTests();
  // Detached before the pages are freed, so no pointer to a released page stays behind.
  SetScreenPage(nullptr);
  PageFreeAll();
  FreeAllThreads();
  FreeEnvEntries();
  ResetEnvForTest();
  ResetRunControlForTests();
  HeadlessClearBoxes();
  HeadlessClearFileDialogs();
  HeadlessClearDialogs();
  SettingsSetRoot("");
  SetSaveFolderCurrent("");
  ClearSaveFolders();
  ClockUseReal();
  std::error_code ec;
  // The error_code form reports a failed removal without throwing, so leftovers do not fail the
  // test.
  std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> ScriptFolderTest::TakeErrors() {
  std::vector<std::string> e = ScriptErrorLog();
  ClearScriptErrorLog();
  return e;
}

void ScriptFolderTest::LoadKeys(const std::string& text) {
  const std::string path = dir_ + "/ovrani.env";
  ASSERT_TRUE(WriteHostFile(path.c_str(), text));
  // The old entries go first, so a second call replaces the keys instead of adding to them.
  FreeEnvEntries();
  ResetEnvForTest();
  LoadEnvFile(path.c_str());
}
