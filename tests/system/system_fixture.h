// Shared by the tests of the message-box, text-file and OS built-ins: a
// main script thread to call built-ins on, a game folder and a settings
// root in a fresh temporary folder, the key file given as text, and the
// headless backend's boxes, dialogs, clipboard and program starts cleared.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// One argument of a built-in call.
struct TSysArg {
  int type;  // 0 int, 1 float, 2 string, 3 int array, 4 float array, 5 string array
  int32_t i;
  float f;
  std::string s;
};
inline TSysArg I(int32_t v) { return TSysArg{0, v, 0.0f, ""}; }
inline TSysArg F(float v) { return TSysArg{1, 0, v, ""}; }
inline TSysArg S(const std::string& v) { return TSysArg{2, 0, 0.0f, v}; }
inline TSysArg Arr(int type) { return TSysArg{type, 0, 0.0f, ""}; }

// What a built-in left: its type and value.
struct TSysResult {
  int type = -1;
  int32_t i = 0;
  std::string s;
};

class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Calls the built-in of that script name through its row of the
  // dispatcher's tables, with the arguments stacked as a script stacks them.
  TSysResult Call(const char* name, const std::vector<TSysArg>& args = {});
  int32_t Int(const char* name, const std::vector<TSysArg>& args = {});
  std::string Text(const char* name, const std::vector<TSysArg>& args = {});
  // The messages reported since the last look (Shift-JIS), then forgotten.
  std::vector<std::string> TakeErrors();
  // Loads a key file of these lines (each ending in a newline).
  void LoadKeys(const std::string& text);
  // Runs as from archives (1) or from folders (0).
  void SetRelease(bool release);
  // Writes a file below the game folder (Shift-JIS name as an OS path).
  std::string WriteGameFile(const std::string& relative, const std::string& bytes);
  std::string dir_;
};

std::string ReadWholeFile(const std::string& path);
