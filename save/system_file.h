// The system file "savedata\ovrani_system.oss": what belongs to the player
// rather than to one game, the persistent variables ("#" names) and the
// seen-name registry. Read once per process at the first engine reset,
// written with every save and at shutdown. Layout (little-endian):
//   0       16 bytes  "OvraniSysV1.100" and its NUL
//   16      4         persistent-variable records n
//   20      4         blob size
//   24      40,000    the registry: 10,000 u32 keys, packed from the start, 0 free
//   40,024  16 n      value records, then the blob (save/value_codec.h)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr char kSystemMagic[16] = "OvraniSysV1.100";
constexpr int kSeenNameMax = 10000;
constexpr int kSystemHeaderSize = 24 + 4 * kSeenNameMax;
constexpr const char* kSystemFileName = "savedata\\ovrani_system.oss";

struct TSystemHeader {
  char magic[16];
  int32_t count;      // set when writing
  uint32_t blob_size; // set when writing
  uint32_t seen[kSeenNameMax];
};
TSystemHeader* GetSystemHeader();

// Fills the persistent table and the registry, while no persistent table
// exists (so once per process). The whole file is checked first: a missing
// or short file is silent, a damaged one reports "エターナルフラグの読み込みに
// 失敗しました" to the debug output; either way nothing of it is taken and the
// table starts empty.
void LoadSystemFile();
// Writes the file when there are persistent variables or seen names (and
// LOADSAVEDISABLE is not set). False when it was to be written and could not
// be; the old file then stays.
bool WriteSystemFile();

// Checks the bytes of a system file; false with the reason.
bool CheckSystemBytes(const uint8_t* data, size_t size, std::string* error);

// The registry. A name's key: at most 259 bytes of it, cut at its first ".",
// lower-cased (ASCII and full-width letters), CRC-32.
uint32_t SeenNameKey(const char* name);
// 1 when the name was added before, else 0.
int SeenNameTest(const char* name);
// 0 (also when already present), -1 when all 10,000 entries hold other keys.
int SeenNameAdd(const char* name);
// Back to an empty registry and a table not yet loaded (tests).
void ResetSystemFileForTests();
