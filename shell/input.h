// Keyboard and mouse input as scripts see it: 256 input slots (the keys'
// own virtual-key slots and logical slots that several keys and the mouse
// buttons feed), recorded live by InputMessageHandler as messages arrive and
// latched once per frame, so every script thread of a frame sees the same
// input. Also the mouse position, the last key, a press counter, a repeat
// filter, the script input lock and key grab, Caps Lock, the pointer.
#pragma once
#include <cstdint>

#include "files/input_slots.h"
#include "platform/win32.h"

// Key roles: bits of the 16-bit entry of a virtual-key code.
constexpr uint16_t kRoleOwn = 1;
constexpr uint16_t kRoleDecide = 2;
constexpr uint16_t kRoleCancel = 4;
constexpr uint16_t kRoleUp = 8;
constexpr uint16_t kRoleDown = 16;
constexpr uint16_t kRoleRightward = 32;
constexpr uint16_t kRoleLeftward = 64;
constexpr uint16_t kRoleSkip = 128;
constexpr uint16_t kRoleErase = 256;
uint16_t KeyRole(int vk);

// Repeat-filter masks.
constexpr int kFilterDecide = 1;
constexpr int kFilterCancel = 2;
constexpr int kFilterSkip = 4;

// What input needs from the rest of the program. Each is optional; the
// defaults answer as a program with no scripts running would. The run
// control, system commands, presenter, menus and joystick fill them.
struct TInputLinks {
  int32_t (*frame_time)() = nullptr;           // script time of the frame (ms)
  void (*set_skip_mode)(int mode) = nullptr;   // 0 off, 1, 2, 3, 4, 8: as the run control defines
  int (*is_auto_mode)() = nullptr;
  int (*is_skip_everything)() = nullptr;
  int (*last_system_command)() = nullptr;      // nonzero while one is handled
  void (*drop_system_command)() = nullptr;     // drop the pending one and the interrupt request
  int (*screen_hit_test)(int x, int y) = nullptr;  // window client point inside the presentation
  int (*window_x_to_screen)(int x) = nullptr;  // window client -> game coordinates
  int (*window_y_to_screen)(int y) = nullptr;
  int (*screen_x_to_window)(int x) = nullptr;  // game -> window client coordinates
  int (*screen_y_to_window)(int y) = nullptr;
  void (*update_menu_state)() = nullptr;
  void (*set_joystick_mapping)(int mode) = nullptr;
  void (*set_joystick_use)(int mode) = nullptr;  // default: the settings store's SetJoyUse
};
void SetInputLinks(const TInputLinks& links);

// The handler in the window's chain.
int InputMessageHandler(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// --- queries (the latched snapshot) ---
int IsInputHeld(int slot);
int TakeInputTrigger(int slot);
int GetMouseX();
int GetMouseY();
int TakeLastKey();
void ClearLastKey();
int IsMouseInWindow();
int IsCapsSkipOn();
int IsCapsAutoOn();
int IsCapsLockOn();
int IsInputLocked();
int IsPointerMode();
void SetPointerMode(int mode);
int IsCursorShown();
int GetInputPressCount();

// --- operations ---
void ResetInput();
void LatchInput();
void LockInput();
void UnlockInput();
void SetCapsLock(int on);
void SetSpaceKeyRole(int mode);
void ArmRepeatFilter(int mask);
int FilterRepeatPress(int mask);
void TapSkipInput();
void SetMousePos(int x, int y);
void SetVirtualMousePos(int x, int y);
void HideMouseCursor();
void ShowMouseCursor();
int SetKeyGrab(int on);  // answers the former state

// --- built-ins ---
// The input built-ins as a table for the dispatcher: script name, key, the
// number of int arguments and the handler, which gets the arguments in
// script order (args[0] is the first) and answers the one int the built-in
// pushes. The dispatcher pops the arguments and pushes the answer.
struct TInputBuiltin {
  const char* name;
  uint32_t key;
  int argc;
  int32_t (*handler)(const int32_t* args);
};
const TInputBuiltin* InputBuiltins(int* count);
// The rows of this table that the dispatcher does not answer itself, as a
// family table of the dispatcher.
struct TBuiltinTable;
TBuiltinTable InputBuiltinTable();

// Test support: everything back to the state at start.
void ResetInputForTest();
