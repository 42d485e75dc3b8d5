// The logical input slots: several keys and the mouse buttons feed each, and
// the input state, the frame loop and the wait built-ins read them. They
// overlay key codes that no key gives its own slot (F17 to F24 and
// unassigned codes).
#pragma once

constexpr int kSlotTab = 128;
constexpr int kSlotShiftTab = 129;
constexpr int kSlotDecide = 130;
constexpr int kSlotCancel = 131;
constexpr int kSlotUp = 132;
constexpr int kSlotDown = 133;
constexpr int kSlotRightward = 134;  // Right, keypad 4, Shift+Tab
constexpr int kSlotLeftward = 135;   // Left, keypad 6, Tab
constexpr int kSlotSkip = 136;
constexpr int kSlotErase = 147;
constexpr int kSlotWheelUp = 33;    // PageUp's slot takes a wheel turn away from the user
constexpr int kSlotWheelDown = 34;  // PageDown's a turn toward the user
