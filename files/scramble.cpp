#include "files/scramble.h"

#include <cstring>

#include "files/crc.h"

namespace {

// xorshift32: small, fast, and the same on every machine. A zero state would
// stay zero, so seeds are forced odd.
struct TKeyStream {
  uint32_t state;
  explicit TKeyStream(uint32_t seed) : state(seed | 1u) {}
  uint32_t Next() {
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
  }
};

void ApplyStream(uint32_t seed, void* data, size_t length) {
  TKeyStream ks(seed);
  unsigned char* p = static_cast<unsigned char*>(data);
  size_t i = 0;
  while (i < length) {
    uint32_t k = ks.Next();
    for (int b = 0; b < 4 && i < length; ++b, ++i) p[i] ^= static_cast<unsigned char>(k >> (8 * b));
  }
}

uint32_t g_object_seed = kDefaultScriptObjectKey;

uint32_t g_image_seed = 0;
bool g_image_ready = false;

}  // namespace

void DescrambleScriptObject(void* data, size_t length) { ApplyStream(g_object_seed, data, length); }
void ScrambleScriptObject(void* data, size_t length) { ApplyStream(g_object_seed, data, length); }
void SetScriptObjectKey(uint32_t seed) { g_object_seed = seed; }
uint32_t GetScriptObjectKey() { return g_object_seed; }

void InitImageDescrambler(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  g_image_seed = Crc32String(text);
  g_image_ready = true;
}

// Each image starts the stream afresh, so images descramble in any order.
void DescrambleImage(void* data, size_t length) { ApplyStream(g_image_seed, data, length); }
void ScrambleImage(void* data, size_t length) { ApplyStream(g_image_seed, data, length); }
bool ImageDescramblerReady() { return g_image_ready; }
