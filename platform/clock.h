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

// The real monotonic clock in milliseconds, whichever clock the engine runs
// on, and a real sleep: waits for other programs (the debugger, the script
// compiler) keep their deadlines in real time even on the virtual clock.
uint64_t RealClockMs();
void RealSleep(uint32_t ms);

// The wall clock: the local date and time now, for texts shown to the player
// and the log's stamps. Tests fix the instant and the zone.
struct TWallTime {
  int year;    // e.g. 2024
  int month;   // 1-12
  int day;     // 1-31
  int hour;    // 0-23
  int minute;  // 0-59
  int second;  // 0-60
};
TWallTime WallClockLocalNow();
// The wall clock stands at `unix_seconds` (seconds since 1970-01-01 UTC).
void WallClockFixInstant(int64_t unix_seconds);
// Local time is UTC plus `utc_offset_seconds` instead of the system's zone.
void WallClockFixZone(int32_t utc_offset_seconds);
// Back to the system's time and zone.
void WallClockUseReal();
