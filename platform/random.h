// The runtime's one pseudo-random generator: the classic C-runtime linear
// congruential generator, values 0 to 32767. Seeded once at start from the
// clock; tests seed it or hand it the values to answer.
#pragma once
#include <cstdint>
#include <vector>

int Rand();
void SRand(uint32_t seed);
// The next draws answer these values in order, then the generator goes on.
void RandScript(const std::vector<int>& values);
