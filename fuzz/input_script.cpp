// The input script of a headless run: what the parser takes lies within its
// limits and is ordered by frame, and feeding all of it to a window goes
// through the backend's events and the message pump.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "platform/input_script.h"
#include "platform/joystick.h"
#include "platform/window.h"

namespace {

// Alt and F4 in a script would close the window: it stays.
LRESULT Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return msg == WM_CLOSE ? 0 : DefWindowProcA(w, msg, wp, lp); }

HWND Window() {
  static HWND w = nullptr;
  if (w) return w;
  WNDCLASSA c;
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = &Proc;
  c.lpszClassName = "FUZZ_INPUT";
  RegisterClassA(&c);
  w = CreateWindowExA(0, "FUZZ_INPUT", "input", 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
  return w;
}

bool InRange(int v, int low, int high) { return v >= low && v <= high; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  std::vector<TScriptedInput> events;
  std::string error;
  bool ok = ParseInputScript(reinterpret_cast<const char*>(data), size, &events, &error);
  FuzzCheck(ok || (events.empty() && !error.empty()));
  FuzzCheck(events.size() <= kInputScriptMaxEvents);
  using K = TScriptedInput::Kind;
  for (size_t i = 0; i < events.size(); ++i) {
    const TScriptedInput& e = events[i];
    FuzzCheck(InRange(e.frame, 0, kInputScriptMaxFrame));
    FuzzCheck(i == 0 || events[i - 1].frame <= e.frame);
    if (e.kind == K::Down || e.kind == K::Up) FuzzCheck(InRange(e.a, 0, 2));
    if (e.kind == K::Key || e.kind == K::KeyUp) FuzzCheck(InRange(e.a, 1, 255));
    if (e.kind == K::Pad) FuzzCheck(InRange(e.a, 0, 15) && InRange(e.b, 0, 65535) && InRange(e.c, 0, 65535));
  }
  HWND w = Window();
  size_t next = 0;
  FeedScriptedInput(events, &next, kInputScriptMaxFrame, w);
  FuzzCheck(next == events.size());
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  HeadlessJoystickReset();
  return 0;
}
