#include "text/backlog.h"

#include <cstring>

namespace {

uint8_t g_backlog[kBacklogSize];

}  // namespace

uint8_t* GetBacklogBuffer() { return g_backlog; }

void ClearBacklog() { memset(g_backlog, 0, sizeof g_backlog); }

bool CheckBacklogChain(const uint8_t* bytes) {
  int p = kBacklogSize;
  while (p >= 2) {
    int size = bytes[p - 2] | bytes[p - 1] << 8;
    if (size == 0) return true;  // the free front
    if (size < 3) return false;
    int q = p - size;
    if (q < 0) return true;  // the oldest item lost its front: the walk stops here
    if (bytes[p - 3] != 0) return false;
    if (memchr(bytes + q, 0, static_cast<size_t>(size - 3)) != nullptr) return false;
    p = q;
  }
  return true;
}
