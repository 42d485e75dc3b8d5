// The screen options: how the game is shown in full screen (the display
// size, from the modes the primary display offers or a fixed choice of
// aspect preference and wide-screen scaling), whether the window stays on
// top and whether full screen scales the picture up; the configuration
// dialog's screen page adds window or full screen and whether the window
// position is kept at exit. The choices are stored in the settings and
// applied through the screen modes.
#pragma once
#include <cstdint>
#include <string>

#include "platform/dialog.h"

// One row of the full-screen list, indexed by its position in the combo box.
struct TResolutionEntry {
  int32_t rate;   // refresh rate (0: any)
  int32_t depth;  // colour depth (0: any)
  int32_t wide;   // wide value: 0..2 aspect preference, 3 and 4 the scaled wide choices
  int32_t width;  // 0: the standard size, -1: the size at start
  int32_t height;
};
constexpr int kResolutionRowsMax = 256;

struct TResolutionList {
  TResolutionEntry rows[kResolutionRowsMax];
  std::string texts[kResolutionRowsMax];  // Shift-JIS, as the combo box shows them
  int count = 0;
  int fixed = 0;     // the rows before the display modes
  int selected = 0;  // the row chosen at init
};

// The list as the dialog fills it: the fixed rows, then each display mode
// of the primary display that passes the filter, once, up to 256 rows.
void BuildResolutionList(TResolutionList* list);

// The dialog "SCREENOPTION" over the main window, after leaving full
// screen; the menu command applies the topmost flag afterwards.
void OpenScreenOption();
// The procedures of the dialog and of the configuration dialog's screen
// page "SUB_SCREENOPTION" (which gets the commands IDOK, IDCANCEL and 1000,
// reset, from the dialog holding it).
INT_PTR ScreenOptionDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR ScreenOptionPageProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// SaveScreenpos (default 1): the saved window position and screen mode are
// restored at the next start.
int GetSaveScreenpos();
void SetSaveScreenpos(int value);
