/*
 * Sets up and clears the process-wide state that the tests share, so that no test sees what an
 * earlier one left. SetUp starts the base fixture first, and TearDown closes text files and
 * unmounts packs before the base goes down. Int and Text go through Call and also check the
 * result's type.
 */
#include "tests/system/system_fixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "files/pack.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/shell_open.h"
#include "system/os_builtins.h"
#include "system/text_file.h"
#include "tools/lib/host.h"
#include "vm/run_control.h"
#include "vm/value.h"

void SystemTest::SetUp() {
  ScriptFolderTest::SetUp();
  HeadlessClearShellOpens();
  HeadlessDesktopSetsClipboard("");
  ResetOsBuiltinsForTests();
}

void SystemTest::TearDown() {
  TextFileCloseAll();
  ResetOsBuiltinsForTests();
  UnmountAllPacks();
  ScriptFolderTest::TearDown();
  HeadlessClearShellOpens();
}

int32_t SystemTest::Int(const char* name, const std::vector<TSysArg>& args) {
  TSysResult r = Call(name, args);
  EXPECT_EQ(r.type, kTypeInt) << name;
  return r.i;
}

std::string SystemTest::Text(const char* name, const std::vector<TSysArg>& args) {
  TSysResult r = Call(name, args);
  EXPECT_EQ(r.type, kTypeString) << name;
  return r.s;
}

void SystemTest::SetRelease(bool release) { SetReleaseMode(release ? kPackKindArchive3 : kPackKindFolder); }

std::string SystemTest::WriteGameFile(const std::string& relative, const std::string& bytes) {
  const std::string path = dir_ + "/" + relative;
  std::error_code ec;
  // The error code goes unread, since a folder that could not be made shows up as a failed write
  // below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  EXPECT_TRUE(WriteHostFile(path.c_str(), bytes)) << path;
  return path;
}
