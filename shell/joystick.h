// The game pad: once per frame the pad's buttons and stick directions are
// read, and every change becomes a key press or release synthesised into this
// program's own input, which the window then receives like a keyboard key.
// Mode 1 turns one pad (or two combined) into Escape, Enter and the arrows;
// mode 2 gives two players their own keys. A handler in the window's chain
// holds the keys off while the window has no focus or a menu is open.
#pragma once
#include <cstdint>

#include "platform/win32.h"

// Bits of a pad reading.
constexpr int kPadFirstButton = 0x01;   // button 1 or 3
constexpr int kPadSecondButton = 0x02;  // button 2 or 4
constexpr int kPadLeft = 0x04;
constexpr int kPadRight = 0x08;
constexpr int kPadUp = 0x10;
constexpr int kPadDown = 0x20;

// Stick positions beyond these (0 .. 65535) count as a direction.
constexpr unsigned kPadLowEdge = 10922;   // below: left or up
constexpr unsigned kPadHighEdge = 54612;  // above: right or down

// Called by the frame loop every frame; works at most once per 10 ms.
void PollJoystick();
// 0 the first pad, 1 the second, 2 both; any other value switches the pad
// off. Answers 0.
int SetJoystickDevice(int type);
// 1 one pad as the game keys, 2 two players; releases every key any mapping
// may hold.
void SetJoystickMapping(int mode);
// The pad's reading (bits above), or -1 when that pad cannot be read.
int ReadJoystickPad(int id);
// The chain's handler: follows focus and the menu; never claims a message.
int JoystickFocusHandler(HWND window, UINT msg, WPARAM wp, LPARAM lp);
void JoystickExitHook();
// Sends one key unless the keys are held off.
void SendJoystickKey(bool down, int key);

// Whether a pad is in use now (the menus keep the screen saver off then).
int IsJoystickOn();

// Test support: the state of a new process.
struct TJoystickState {
  int device;
  int saved_device;
  int mapping;
  bool installed;
  bool suspended;
  int state_a;
  int state_b;
};
TJoystickState GetJoystickState();
void ResetJoystickForTest();
