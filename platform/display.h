// Facts about the screens: the primary screen's size, the virtual screen that
// spans every monitor, and the frame the window layer adds around a client
// area. The SDL backend asks SDL; the headless backend answers a fake set by
// the tests (a 1920 x 1080 screen until one is set).
#pragma once
#include "platform/win32.h"

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CYMENU = 15;
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

struct TDisplayFacts {
  int screen_width = 1920;
  int screen_height = 1080;
  int virtual_left = 0;
  int virtual_top = 0;
  int virtual_width = 1920;
  int virtual_height = 1080;
  int monitors = 1;
  int caption_height = 0;
  int menu_height = 0;
  // What the window layer adds on each side of the client area (a menu bar
  // drawn inside the window adds menu_height on top when there is a menu).
  int frame_left = 0;
  int frame_top = 0;
  int frame_right = 0;
  int frame_bottom = 0;
};

// The facts now: the fake when one is set, else the backend's.
TDisplayFacts DisplayGetFacts();
// For tests (and the headless backend): answer these facts until cleared.
void DisplaySetFake(const TDisplayFacts& facts);
void DisplayClearFake();
// The window layer states its frame once it knows it.
void DisplaySetFrame(int left, int top, int right, int bottom, int menu_height);

// The Windows metric by index (0 for one we do not keep).
int GetSystemMetrics(int index);
// Grows a client rectangle to the window rectangle around it.
BOOL AdjustWindowRect(int* left, int* top, int* right, int* bottom, DWORD style, BOOL menu);
