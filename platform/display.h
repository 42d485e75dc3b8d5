// Facts about the screens: the primary screen's size and the virtual screen
// that spans every monitor (the window layer answers GetSystemMetrics from
// them). The SDL backend asks SDL; the headless backend answers a fake set by
// the tests (a 1024 x 768 screen until one is set).
#pragma once
#include "platform/win32.h"

struct TDisplayFacts {
  int screen_width = 1920;
  int screen_height = 1080;
  int virtual_left = 0;
  int virtual_top = 0;
  int virtual_width = 1920;
  int virtual_height = 1080;
  int monitors = 1;
};

// The facts now: the fake when one is set, else the backend's.
TDisplayFacts DisplayGetFacts();
// For tests (and the headless backend): answer these facts until cleared.
void DisplaySetFake(const TDisplayFacts& facts);
void DisplayClearFake();
