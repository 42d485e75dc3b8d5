// Calling a built-in from a test as a script calls it: by its script name,
// through its row of the dispatcher's tables, with the arguments stacked
// last first, and the stack cleaned up after it as the interpreter does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One argument of a built-in call.
struct TBuiltinArg {
  int type;  // 0 int, 1 float, 2 string, 3 int array, 4 float array, 5 string array
  int32_t i;
  float f;
  std::string s;
  std::vector<int32_t> ints;  // an array's elements (int arrays hold them)
};
inline TBuiltinArg I(int32_t v) { return TBuiltinArg{0, v, 0.0f, "", {}}; }
inline TBuiltinArg F(float v) { return TBuiltinArg{1, 0, v, "", {}}; }
inline TBuiltinArg S(const std::string& v) { return TBuiltinArg{2, 0, 0.0f, v, {}}; }
// An int array of these elements.
inline TBuiltinArg A(const std::vector<int32_t>& v) { return TBuiltinArg{3, 0, 0.0f, "", v}; }
// An array of that type (3, 4 or 5) with two empty elements.
inline TBuiltinArg Arr(int type) { return TBuiltinArg{type, 0, 0.0f, "", {0, 0}}; }

// What a built-in left on the stack, or that it waits.
struct TBuiltinResult {
  bool waits = false;  // a wait built-in that waits pushes nothing
  int type = -1;       // the value's type; an int built-in's answer is an int
  int32_t i = 0;
  float f = 0.0f;
  std::string s;  // a string result's text
};

// Runs the built-in on the current script thread; a built-in that is not
// listed is a test failure and answers an empty result.
TBuiltinResult CallBuiltinForTest(const char* name, const std::vector<TBuiltinArg>& args);

// A whole file's bytes ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
