// Game pads as the engine reads them: the multimedia joystick service's
// shape, two axes from 0 to 65535 and four buttons per pad, by joystick id
// (0 the first pad, 1 the second). The SDL backend serves SDL's game
// controllers and plain joysticks, plugged in or pulled out at any time; the
// headless backend serves fake pads that tests plug, move and pull.
//
// A pad keeps its id while it stays plugged in; a pad plugged in takes the
// lowest free id.
#pragma once
#include <cstdint>

#include "platform/win32.h"

struct JOYINFO {
  UINT wXpos;  // 0 left .. 65535 right
  UINT wYpos;  // 0 up .. 65535 down
  UINT wZpos;
  UINT wButtons;  // JOY_BUTTON1 .. JOY_BUTTON4
};

constexpr UINT JOY_BUTTON1 = 0x0001;
constexpr UINT JOY_BUTTON2 = 0x0002;
constexpr UINT JOY_BUTTON3 = 0x0004;
constexpr UINT JOY_BUTTON4 = 0x0008;

constexpr UINT JOYERR_NOERROR = 0;
constexpr UINT JOYERR_PARMS = 165;
constexpr UINT JOYERR_UNPLUGGED = 167;

// The pad's position and buttons now; JOYERR_UNPLUGGED when no pad has that
// id, JOYERR_PARMS without a place to put them.
UINT joyGetPos(UINT id, JOYINFO* info);
// How many pads were plugged in since the program started (pads present at
// the first look count too). Looks for newly plugged pads.
uint32_t JoystickArrivals();

// --- headless backend: fake pads --------------------------------------------
// Plugs a pad in, centred with no button down; answers its id.
int HeadlessJoystickPlug();
void HeadlessJoystickUnplug(int id);
// Axes 0..65535, buttons as JOY_BUTTON bits.
void HeadlessJoystickSet(int id, UINT x, UINT y, UINT buttons);
// Every fake pad pulled out and the arrival count back to 0 (between tests).
void HeadlessJoystickReset();

// --- how an SDL pad reads (shared by the SDL backend and its tests) ---------
// An SDL axis value (-32768 .. 32767) as a position 0 .. 65535.
UINT JoystickAxisFromSdl(int value);
