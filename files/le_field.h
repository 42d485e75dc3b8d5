// Little-endian fields read and stored in place: every file the engine
// writes itself (saves, the system file, the read marks) is laid out field
// by field so, never by writing a struct.
#pragma once
#include <cstdint>

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline int32_t LoadLe32s(const uint8_t* p) { return static_cast<int32_t>(LoadLe32(p)); }
inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
