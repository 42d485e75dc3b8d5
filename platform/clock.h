// The millisecond clock: a 32-bit counter that wraps, process-relative, never
// 0. Compare two readings as a signed 32-bit difference (ClockDiff). Tests use
// the virtual clock, where Sleep advances time instead of waiting.
#pragma once
#include <cstdint>

uint32_t timeGetTime();
void timeBeginPeriod(uint32_t ms);
void timeEndPeriod(uint32_t ms);
void Sleep(uint32_t ms);

// later - earlier as a signed number of milliseconds, correct across the wrap.
inline int32_t ClockDiff(uint32_t later, uint32_t earlier) {
  return static_cast<int32_t>(later - earlier);
}

// Switch to the virtual clock, starting at `start` (0 is taken as 1).
void ClockUseVirtual(uint32_t start = 1000);
void ClockUseReal();
bool ClockIsVirtual();
void ClockAdvance(uint32_t ms);
