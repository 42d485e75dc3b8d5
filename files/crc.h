// The keys every name is looked up by: the standard CRC-32 and the engine's
// own 64-bit CRC. Neither folds case; callers lower-case first when they want
// a case-free key.
#pragma once
#include <cstdint>

uint32_t Crc32Update(uint32_t crc, const void* data, int length);
uint32_t Crc32String(const char* text);
uint64_t Crc64Update(uint64_t crc, const void* data, int length);
uint64_t Crc64String(const char* text);

// The table entry of the 64-bit check (filling the table on first use).
uint64_t Crc64TableEntry(int index);
// Fills both tables now; start-up calls it before the streaming thread starts,
// because the tables are filled without a lock.
void CrcInitTables();
