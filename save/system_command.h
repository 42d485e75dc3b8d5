// Numbered system commands: menus and function keys ask for the game's own
// load, save and configuration screens, quick save and load, and the screen
// mode and close requests by number; the frame loop runs the pending one at
// the end of a frame. While a script runs such a screen (the system mode) no
// command runs; a command asked for meanwhile first raises the interrupt
// hook 0x42629F01 so the script can close its screen.
#pragma once
#include <cstdint>

struct TThread;

// 0 when that number's screen is already open (it is the system mode); else
// the interrupt request is set and 1.
int PrepareSystemCommand(int number);
// Stops a playing movie, then makes the number pending; while the script has
// locked input only 92 to 95 (screen mode and close) are accepted.
void RequestSystemCommand(int number);
// Drops the pending command and the interrupt request (a key press does).
void ClearSystemCommand();
// Once per frame: raises the interrupt hook when asked for while a system
// mode is active; the request clears.
void NotifySystemModeInterrupt();
// Once per frame, unless a system mode is active: runs the pending command.
// Nonzero when it requested a load (the frame loop returns run state 2).
int RunSystemCommand();
int GetLastSystemCommand();
// The number waiting for the end of the frame (0 none).
int GetPendingSystemCommand();
int GetSystemMode();
// 1 when a snapshot exists and the save menu is enabled.
int CanSaveNow();

// system_mode_enter and system_mode_leave for the calling thread: entering
// parks the thread's click regions (the parked list remembers its thread),
// leaving frees the regions the screen made and gives the parked list back.
void EnterSystemMode(TThread* caller);
void LeaveSystemMode(TThread* caller);
// A load request ends the system mode and frees the parked regions.
void EndSystemModeForLoad();
// The engine reset: no pending command, no system mode, the parked list freed.
void ResetSystemCommands();

// The rows of the command table (tests): number, the hook it raises (0 when
// it runs a routine instead), whether it hands the WideMode value along.
struct TSystemCommandRow {
  int number;
  uint32_t hook;
  int (*run)();
  bool passes_wide_mode;
};
const TSystemCommandRow* SystemCommandRows(int* count);
