/*
 * Supplies a 32-bit millisecond time, sleeps and a local date, which tests can drive with set
 * values. While one atomic flag is set, timeGetTime reads a stored counter and Sleep adds to it
 * through ClockAdvance; RealClockMs and RealSleep bypass that flag. The wall clock has separate
 * flags for instant and zone, and ClockAdvance does not move it.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<bool> g_virtual{false};
std::atomic<uint32_t> g_virtual_now{1000};

uint64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Real time starts at a small positive value so that "0 means never" stays true
// for a long while after start.
const uint64_t g_origin = MonotonicMs();
constexpr uint32_t kRealStart = 1000;
}  // namespace

uint32_t timeGetTime() {
  if (g_virtual.load(std::memory_order_relaxed)) return g_virtual_now.load(std::memory_order_relaxed);
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; 250 ms after start
  // reads 1250.
  uint32_t t = static_cast<uint32_t>(MonotonicMs() - g_origin) + kRealStart;
  return t == 0 ? 1 : t;
}

void timeBeginPeriod(uint32_t) {}
void timeEndPeriod(uint32_t) {}

void Sleep(uint32_t ms) {
  if (g_virtual.load(std::memory_order_relaxed)) {
    ClockAdvance(ms);
    return;
  }
  RealSleep(ms);
}

uint64_t RealClockMs() { return MonotonicMs(); }

void RealSleep(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep writes the time left into ts, so the next round sleeps only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void ClockUseVirtual(uint32_t start) {
  g_virtual_now.store(start == 0 ? 1 : start);
  g_virtual.store(true);
}

void ClockUseReal() { g_virtual.store(false); }
bool ClockIsVirtual() { return g_virtual.load(); }

void ClockAdvance(uint32_t ms) {
  // The streaming thread sleeps too: two advances at once must both count,
  // or the clock would step back.
  uint32_t was = g_virtual_now.load();
  uint32_t now;
  // A failed exchange reloads `was`, so the sum starts again from the other thread's value: from
  // 1000, advances of 5 and 10 end at 1015.
  do {
    now = was + ms;
    if (now == 0) now = 1;
  } while (!g_virtual_now.compare_exchange_weak(was, now));
}

namespace {
std::atomic<bool> g_wall_fixed{false};
std::atomic<int64_t> g_wall_instant{0};
std::atomic<bool> g_zone_fixed{false};
std::atomic<int32_t> g_zone_offset{0};
}  // namespace

TWallTime WallClockLocalNow() {
  time_t now = g_wall_fixed.load() ? static_cast<time_t>(g_wall_instant.load()) : time(nullptr);
  struct tm t {};
  if (g_zone_fixed.load()) {
    // Shifting the instant and reading it as UTC keeps the system's zone out: an offset of 32400
    // turns 00:00 into 09:00.
    time_t shifted = now + g_zone_offset.load();
    gmtime_r(&shifted, &t);
  } else {
    localtime_r(&now, &t);
  }
  return TWallTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

void WallClockFixInstant(int64_t unix_seconds) {
  g_wall_instant.store(unix_seconds);
  g_wall_fixed.store(true);
}

void WallClockFixZone(int32_t utc_offset_seconds) {
  g_zone_offset.store(utc_offset_seconds);
  g_zone_fixed.store(true);
}

void WallClockUseReal() {
  g_wall_fixed.store(false);
  g_zone_fixed.store(false);
}
