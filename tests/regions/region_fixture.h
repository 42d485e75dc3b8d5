// Shared by the click-region and mouse-callback tests: a main window of the
// headless backend showing a 320 x 240 screen page at a chosen view scale and
// offset, input linked as start-up links it, and a script run by the real
// frame loop. Input is fed as backend events at given frames; every callback
// of the script records its tag and its arguments (in the order of the
// callback's argument list) with the frame it ran in.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "run_fixture.h"

struct TRecord {
  int frame;
  int tag;
  std::vector<int32_t> args;
  bool operator==(const TRecord& o) const { return tag == o.tag && args == o.args; }
};
std::ostream& operator<<(std::ostream& os, const TRecord& r);

// The callbacks the listings name, with their tags and argument counts.
struct TCallback {
  const char* name;
  int tag;
  int argc;
};
enum : int {
  kHover = 1, kLeave, kClick, kDecide, kCancel, kSkip, kKeys,
  kPerPoll = 10, kMoved, kWheel,
  kLeftHeld = 20, kLeftClick, kLeftDouble, kLeftDragStart, kLeftDragMove, kLeftDragEnd, kLeftDragCancelled,
  kRightHeld = 30, kRightClick, kRightDouble, kRightDragStart, kRightDragMove, kRightDragEnd, kRightDragCancelled,
};

class RegionTest : public RunTest {
 public:
  // `push.i KEY` of a callback of the listing by name ("hover").
  static std::string Fn(const char* name);

 protected:
  static constexpr int kGameW = 320, kGameH = 240;
  void SetUp() override;
  void TearDown() override;
  // The picture at `scale` with its top-left corner at (ox, oy) of a client
  // area just big enough, as presentation applies them.
  void SetView(double scale, int ox, int oy);
  // The client point where a game point is shown.
  int WinX(int gx) const;
  int WinY(int gy) const;
  // Input fed before the pump of frame `frame`, at game points.
  void At(int frame, std::function<void()> action);
  void MoveTo(int frame, int gx, int gy);
  void Button(int frame, int button, bool down, int gx, int gy);
  void Click(int frame, int button, int gx, int gy);  // down, and up a frame later
  void Key(int frame, int vk);                        // down, and up a frame later
  // Runs the script: `setup`, then `frames` frames each polling with the
  // listed built-ins (names apart by blanks, or lines of listing; 1 ms of
  // script time apiece). `extra` adds functions.
  void Play(const std::string& setup, int frames, const std::string& polls = "button_poll",
            const std::string& extra = "");
  // The records with these tags, in the order they ran.
  std::vector<TRecord> Records(std::initializer_list<int> tags) const;
  HWND w_ = nullptr;
  double scale_ = 1.0;
  int ox_ = 0, oy_ = 0;
};
