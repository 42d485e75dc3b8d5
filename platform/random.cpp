/*
 * Draws take scripted values first, leaving the generator's state untouched meanwhile.
 */
#include "platform/random.h"

#include <deque>

namespace {
uint32_t g_state = 1;
std::deque<int> g_scripted;
}  // namespace

int Rand() {
  if (!g_scripted.empty()) {
    int v = g_scripted.front();
    g_scripted.pop_front();
    return v;
  }
  // Wraps at 32 bits; state 1 becomes 2745024, which answers 41.
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

void SRand(uint32_t seed) { g_state = seed; }

void RandScript(const std::vector<int>& values) {
  g_scripted.assign(values.begin(), values.end());
}
