// Internal to platform/: the SDL backend's pads (platform/sdl/sdl_joystick.cpp).
#pragma once
#include <cstdint>

#include "platform/joystick.h"

UINT SdlJoystickRead(UINT id, JOYINFO* info);
uint32_t SdlJoystickArrivals();
