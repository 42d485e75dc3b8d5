// Shared by the tests of the graphics, page, page-saving and capture
// built-ins: a 64 x 48 screen page, a main script thread to call built-ins
// on, images served from memory, a settings root, game and save folders in
// a fresh temporary folder, and the script-error recorder.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/page.h"
#include "tests/support/builtin_call.h"
#include "tests/support/script_folder_test.h"

using TBiArg = TBuiltinArg;
// An array argument of n elements, element k = f(k).
TBiArg Table(int n, int32_t (*f)(int));
inline TBiArg P(const TPage* p) { return I(p ? p->id : 0); }

class GrpTest : public ScriptFolderTest {
 protected:
  static constexpr int kW = 64, kH = 48;
  GrpTest() { release_save_folders_ = true; }
  void SetUp() override;
  void TearDown() override;
  // Calls the built-in of that script name as a script calls it; answers
  // its int result.
  int32_t Call(const char* name, const std::vector<TBiArg>& args) { return CallBuiltinForTest(name, args).i; }
  TPage* screen_ = nullptr;
};

// A 32-bit pixel as a script colour 0x00BBGGRR, and setting one.
uint32_t PixelColour(const TPage* p, int x, int y);
void SetPixel(TPage* p, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t fourth = 0);
// A 32-bit page whose pixel (x, y) is B = x * 3, G = y * 5, R = x + y, fourth byte 7.
TPage* GradientPage(int w, int h);
// Every B, G, R (and fourth) byte of a page as a vector, rows without padding.
std::vector<uint8_t> Pixels(const TPage* p);

// The Python interpreter that has Pillow ("" when none).
const std::string& PillowPython();
// Runs a Python script with the arguments; its standard output.
bool RunPython(const std::string& script, const std::vector<std::string>& args, std::string* out);
