// The movie tests' fixture: the sound slots' fixture (virtual clock, null
// device, built-ins called by name) with a headless main window of 320 x 240
// showing a grey screen page, the movie players linked to it as start-up
// links them, the decoders in the manual mode, and colour-coded movies in
// the game's folder ("movie\" + name).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/win32.h"
#include "tests/media/slot_fixture.h"
#include "tools/lib/moviegen.h"

struct TPage;

class MovieTest : public SlotTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts the movie into the game's folder as movie\<name>; false when it
  // cannot be made.
  bool AddMovie(const std::string& name, const TTestMovie& movie = TTestMovie{});
  // Script time passes in steps of 10 ms, with the window's messages pumped
  // after each (timers, painting), until `ms` have passed.
  void Run(int ms);
  // Until the window movie's (or the page movie's) clock reaches `ms`; false
  // when it never does (within a minute of script time).
  bool RunToWindowClock(int64_t ms);
  bool RunToPageClock(int64_t ms);
  // The last presented frame's pixel (0x00RRGGBB).
  uint32_t FramePixel(int x, int y);
  // Whether the presented rectangle (window pixels) shows `colour` inside,
  // a few pixels in from its edges, and the grey screen just outside.
  ::testing::AssertionResult ShowsInRect(const RECT& r, uint32_t colour, bool outside_grey = true);
  // A script frame: the frame time moves to the script clock.
  static void NewScriptFrame();
  static constexpr uint32_t kGrey = 0x303030;
  HWND main_ = nullptr;
  TPage* screen_ = nullptr;
  std::string saved_folder_;
};

// Each channel within `tolerance`.
bool NearColour(uint32_t a, uint32_t b, int tolerance = 14);
// The colour of picture n, or of one next to it (the program stream stamps
// an odd picture a picture early or late).
bool NearPicture(uint32_t colour, int n, bool allow_neighbours);
// The number of threads of this process.
int ProcessThreadCount();
