// Shared helpers of the image tests: a clean reader state per test, files in
// the in-memory source, and reference decoders run as programs (never
// through a shell).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Every test starts on the in-memory file source with empty reader caches,
// the decoded-image cache off and no recorded boxes.
class ImagesTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Runs a program with an argument vector; its standard output is returned in
// `out`. The exit status, or -1 when it could not be started.
int RunProgram(const std::vector<std::string>& argv, Bytes* out);

// The Python interpreter that has Pillow, or "" when there is none.
const std::string& PillowPython();
// Pillow's pixels of an image file as RGBA, width and height; false when
// Pillow is missing or refuses the file.
bool PillowRgba(const std::string& path, Bytes* rgba, int* width, int* height);

Bytes ReadOsFile(const std::string& path);
void WriteOsFile(const std::string& path, const Bytes& bytes);
// A fresh folder under the system's temporary folder for this test program.
std::string TestTempFolder();

// The public test data folder, or "" when absent.
std::string TestDataFolder();

// A PNG file written with libpng, for fixtures.
struct TPngSpec {
  int width, height, colourType;
  bool interlaced;
  Bytes pixels;         // rows of raw samples as libpng takes them (R, G, B order)
  Bytes palette;        // 3 bytes per entry
  Bytes transAlpha;     // palette transparency table
  int transGrey = -1;   // grey transparent value
  int transRgb[3] = {-1, -1, -1};
};

int Channels(int colour_type);
Bytes WritePng(const TPngSpec& spec);
