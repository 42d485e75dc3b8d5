// Facts about the screens: the primary screen's size and the virtual screen
// that spans every monitor (the window layer answers GetSystemMetrics from
// them). The SDL backend asks SDL; the headless backend answers a fake set by
// the tests (a 1024 x 768 screen until one is set).
#pragma once
#include <vector>

#include "platform/messages.h"
#include "platform/win32.h"

// One display mode a monitor offers.
struct TDisplayModeFact {
  int width;
  int height;
  int bits;
  int frequency;
};

struct TDisplayFacts {
  int screen_width = 1920;
  int screen_height = 1080;
  int virtual_left = 0;
  int virtual_top = 0;
  int virtual_width = 1920;
  int virtual_height = 1080;
  int monitors = 1;
  // The primary monitor's display modes (empty: its current size alone, 32
  // bits, 60 Hz).
  std::vector<TDisplayModeFact> modes;
  // Monitors beside the primary one (screen coordinates), for the tests.
  std::vector<RECT> others;
};

// The facts now: the fake when one is set, else the backend's.
TDisplayFacts DisplayGetFacts();
// For tests (and the headless backend): answer these facts until cleared.
void DisplaySetFake(const TDisplayFacts& facts);
void DisplayClearFake();

// --- display modes ---------------------------------------------------------------
// Display modes are never really changed: a crash would leave the desktop in
// the game's mode. A mode that is "set" becomes the primary screen's size as
// the program sees it (the metrics, the monitor rectangle), and a full-screen
// window shows that size scaled to the real monitor.
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;
constexpr DWORD CDS_TEST = 0x00000002;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;

struct DEVMODEA {
  DWORD dmFields = 0;
  DWORD dmBitsPerPel = 0;
  DWORD dmPelsWidth = 0;
  DWORD dmPelsHeight = 0;
  DWORD dmDisplayFrequency = 0;
};

// Mode `index` of the primary display (device null); false past the last.
BOOL EnumDisplaySettingsA(const char* device, DWORD index, DEVMODEA* mode);
// Null: back to the desktop's own mode. Otherwise the fields named must
// match one of the primary display's modes, and the size must fit the
// monitor; CDS_TEST only answers.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
// The size a mode change made the primary screen (false while none is set).
bool DisplayVirtualMode(int* width, int* height);

// --- monitors ---------------------------------------------------------------------
// The monitor holding the middle of a screen rectangle (else the nearest, the
// primary one when none is near): its rectangle and whether it is the primary.
void MonitorOfRect(const RECT& rect, RECT* monitor, bool* primary);
