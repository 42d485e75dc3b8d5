/*
 * Computes table-driven 32-bit and 64-bit CRCs, one byte per step, with the low bit first. The
 * update functions work on the bare register, while the string functions add the all-ones start
 * and the final inversion. Each width has its own table and filled flag, and each entry point that
 * needs a table fills it on first use. Calling CrcInitTables beforehand leaves the later calls
 * with nothing but reads of the shared tables.
 */
#include "files/crc.h"

#include <cstring>

namespace {

uint32_t g_t32[256];
bool g_t32_filled = false;
uint64_t g_t64[256];
bool g_t64_filled = false;

void FillT32() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Eight shifts push one byte out of the register, and the polynomial is XORed in whenever a 1
    // bit leaves. For i = 128, seven plain shifts give 1 and the eighth gives 0xEDB88320, so that
    // is entry 128.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    g_t32[i] = c;
  }
  // Set only after the loop, so the flag stands for a complete table.
  g_t32_filled = true;
}

// The ECMA-182 polynomial in its normal bit order, used in a right-shifting
// table: not CRC-64/XZ, on purpose; archives and folder indexes rely on it.
void FillT64() {
  for (uint64_t i = 0; i < 256; ++i) {
    uint64_t x = i;
    // Same steps as in FillT32 with a 64-bit register: entry 128 is the constant itself, and entry
    // 0 stays 0. Changing the constant or the shift direction changes the keys of all non-empty
    // names.
    for (int k = 0; k < 8; ++k) x = (x & 1) ? (x >> 1) ^ 0x42F0E1EBA9EA3693ull : x >> 1;
    g_t64[i] = x;
  }
  g_t64_filled = true;
}

}  // namespace

// Neither presets nor inverts the register, so data can be fed in pieces by passing each result to
// the next call. A length of 0 or less returns crc unchanged.
uint32_t Crc32Update(uint32_t crc, const void* data, int length) {
  if (!g_t32_filled) FillT32();
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // The register's low byte, XORed with the data byte, picks the entry; the other bytes move down
  // by one to meet the next data byte.
  for (int i = 0; i < length; ++i) crc = (crc >> 8) ^ g_t32[(crc ^ p[i]) & 0xFF];
  return crc;
}

uint32_t Crc32String(const char* text) {
  // The terminator is not counted. An empty string leaves the register at all ones, so its key is
  // 0.
  return ~Crc32Update(0xFFFFFFFFu, text, static_cast<int>(strlen(text)));
}

// Follows the same piecewise contract as Crc32Update: the caller supplies the start value and does
// any final inversion.
uint64_t Crc64Update(uint64_t crc, const void* data, int length) {
  if (!g_t64_filled) FillT64();
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (int i = 0; i < length; ++i) crc = (crc >> 8) ^ g_t64[(crc ^ p[i]) & 0xFF];
  return crc;
}

uint64_t Crc64String(const char* text) {
  return ~Crc64Update(0xFFFFFFFFFFFFFFFFull, text, static_cast<int>(strlen(text)));
}

uint64_t Crc64TableEntry(int index) {
  if (!g_t64_filled) FillT64();
  // The mask keeps any index inside the table by wrapping it: 256 reads entry 0 and -1 reads entry
  // 255.
  return g_t64[index & 0xFF];
}

// Calling it again costs nothing, since a table that is already filled is skipped.
void CrcInitTables() {
  if (!g_t32_filled) FillT32();
  if (!g_t64_filled) FillT64();
}
