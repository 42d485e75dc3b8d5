// Shared by the tests of the message-box, text-file and OS built-ins: a
// main script thread to call built-ins on, a game folder and a settings
// root in a fresh temporary folder, the key file given as text, and the
// headless backend's boxes, dialogs, clipboard and program starts cleared.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/builtin_call.h"
#include "tests/support/script_folder_test.h"

using TSysArg = TBuiltinArg;
using TSysResult = TBuiltinResult;

class SystemTest : public ScriptFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Calls the built-in of that script name as a script calls it.
  TSysResult Call(const char* name, const std::vector<TSysArg>& args = {}) { return CallBuiltinForTest(name, args); }
  int32_t Int(const char* name, const std::vector<TSysArg>& args = {});
  std::string Text(const char* name, const std::vector<TSysArg>& args = {});
  // Runs as from archives (1) or from folders (0).
  void SetRelease(bool release);
  // Writes a file below the game folder (Shift-JIS name as an OS path).
  std::string WriteGameFile(const std::string& relative, const std::string& bytes);
};
