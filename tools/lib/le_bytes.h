// Little-endian fields appended to a byte vector: every writer of the
// engine's file formats (tools and test fixtures) lays its fields out so.
#pragma once
#include <cstdint>
#include <vector>

inline void PutLe16(std::vector<uint8_t>* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutLe32(std::vector<uint8_t>* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
