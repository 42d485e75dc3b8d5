// Scripted input for headless runs: a text of timed events that a run given
// "--input=FILE" feeds to the main window as the headless backend would
// deliver them, frame by frame, so that a game can be played from outside
// without a display. One event a line, blanks between the words, "#" starts
// a comment line:
//
//   FRAME move X Y               the pointer to a client point
//   FRAME down|up BUTTON X Y     BUTTON: left, right or middle
//   FRAME wheel NOTCHES          positive away from the user
//   FRAME key|keyup VK           a key pressed or let go (decimal or 0x hex)
//   FRAME focus 0|1              the window loses or gains the focus
//   FRAME pad-plug               a game pad is plugged in (ids from 0)
//   FRAME pad-unplug ID
//   FRAME pad ID X Y BUTTONS     axes 0..65535, buttons 1 to 4 as bits 1, 2, 4, 8
//
// FRAME counts the run's pumps from 0; the events of a frame are fed before
// its pump, in file order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

// Limits of what a script may hold.
constexpr size_t kInputScriptMaxBytes = 1u << 20;
constexpr size_t kInputScriptMaxLine = 256;
constexpr size_t kInputScriptMaxEvents = 65536;
constexpr int kInputScriptMaxFrame = 100000000;

struct TScriptedInput {
  enum class Kind { Move, Down, Up, Wheel, Key, KeyUp, Focus, PadPlug, PadUnplug, Pad };
  int frame = 0;
  Kind kind = Kind::Move;
  int a = 0, b = 0, c = 0, d = 0;  // by kind: x y | button x y | notches | vk | gained | - | id | id x y buttons
};

// The events of a script, ordered by frame (file order within a frame);
// false with "line N: why" for anything it does not take whole.
bool ParseInputScript(const char* data, size_t size, std::vector<TScriptedInput>* events, std::string* error);

// Feeds the events from *next on whose frame is at most `frame` to the
// window, and moves *next past them.
void FeedScriptedInput(const std::vector<TScriptedInput>& events, size_t* next, int frame, HWND window);
