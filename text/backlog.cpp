#include "text/backlog.h"

#include <cstring>
#include <string>

#include "text/message.h"

namespace {

uint8_t g_backlog[kBacklogSize];
int32_t g_unit_mode = kBacklogUnitBlocks;

// The size word that ends the item before position p; 0 when there is none
// (the front, or a position outside the buffer).
int SizeBefore(int64_t p) {
  if (p < 2 || p > kBacklogSize) return 0;
  return g_backlog[p - 2] | g_backlog[p - 1] << 8;
}

// Whether the item at q is the command of one letter alone ("\w", "\n",
// "\p"): the backslash, the letter and the NUL.
bool IsCommandItem(int64_t q, char letter) {
  return q >= 0 && q + 3 <= kBacklogSize && g_backlog[q] == '\\' && g_backlog[q + 1] == static_cast<uint8_t>(letter) &&
         g_backlog[q + 2] == 0;
}

// Content is what a player reads: a text item or a page wait.
bool IsContent(int64_t q) {
  if (q < 0 || q >= kBacklogSize || g_backlog[q] == 0) return false;
  return g_backlog[q] != '\\' || IsCommandItem(q, 'p');
}

// A "\n" that follows a "\p" or "\n" item (one of exactly 5 bytes) begins a
// block: a plain line break inside a block does not.
bool IsBlockNewline(int64_t q) {
  if (q <= 4 || !IsCommandItem(q, 'n') || SizeBefore(q) != 5) return false;
  return IsCommandItem(q - 5, 'p') || IsCommandItem(q - 5, 'n');
}

bool IsDelimiter(int64_t q) {
  return IsCommandItem(q, 'w') || (g_unit_mode == kBacklogUnitBlocks && IsBlockNewline(q));
}

// The item after the one at p (by its text's length); the end (40,000 or
// more) when the text has no NUL before the end of the buffer.
int64_t NextItem(int64_t p) {
  if (p < 0 || p >= kBacklogSize) return kBacklogSize;
  const size_t room = static_cast<size_t>(kBacklogSize - p);
  const size_t len = strnlen(reinterpret_cast<const char*>(g_backlog + p), room);
  return len == room ? kBacklogSize : p + static_cast<int64_t>(len) + 3;
}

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

void BacklogAddText(const char* given, int isCommand) {
  if (!given || !IsBacklogRecording()) return;
  // A text from the log itself would move under the copy.
  const bool inside = given >= reinterpret_cast<const char*>(g_backlog) &&
                      given < reinterpret_cast<const char*>(g_backlog) + kBacklogSize;
  const std::string copy = inside ? std::string(given, strnlen(given, kBacklogSize - (given - reinterpret_cast<const char*>(g_backlog))))
                                  : std::string();
  const char* text = inside ? copy.c_str() : given;
  const size_t extra = isCommand ? 4 : 3;
  size_t len = strlen(text);
  if (len > kBacklogSize - extra) len = kBacklogSize - extra;
  const size_t size = len + extra;
  memmove(g_backlog, g_backlog + size, kBacklogSize - size);
  uint8_t* item = g_backlog + kBacklogSize - size;
  if (isCommand) *item++ = '\\';
  memcpy(item, text, len);
  item[len] = 0;
  g_backlog[kBacklogSize - 2] = static_cast<uint8_t>(size);
  g_backlog[kBacklogSize - 1] = static_cast<uint8_t>(size >> 8);
}

void SetBacklogUnitMode(int32_t mode) { g_unit_mode = mode; }
int32_t GetBacklogUnitMode() { return g_unit_mode; }

int32_t BacklogPrevUnit(int32_t position) {
  if (position == -2 || position == -1) {
    g_unit_mode = position == -1 ? kBacklogUnitWindows : kBacklogUnitBlocks;
    position = kBacklogSize;
  }
  if (position < 0 || position > kBacklogSize) return position;
  const bool fromEnd = position == kBacklogSize;
  int64_t cur = position;
  bool content = false;
  for (;;) {
    const int size = SizeBefore(cur);
    if (size < 3) break;  // the free front (0), or a size no item can have
    const int64_t q = cur - size;
    if (q < 0) {
      // The oldest item lost its front: what follows it is the log's start.
      if (content || fromEnd) return static_cast<int32_t>(cur);
      break;
    }
    if (IsDelimiter(q) && (content || fromEnd)) return static_cast<int32_t>(q);
    if (IsContent(q)) content = true;
    cur = q;
    if (q <= 2) break;  // no item fits before it
  }
  return position;
}

int32_t BacklogNextUnit(int32_t position) {
  if (position == -1) position = kBacklogSize;
  if (position < 0 || position >= kBacklogSize) return position;
  int64_t d = NextItem(position);
  while (d < kBacklogSize && !IsDelimiter(d)) d = NextItem(d);
  if (d >= kBacklogSize) return position;
  for (int64_t q = NextItem(d); q < kBacklogSize; q = NextItem(q)) {
    if (IsContent(q)) return static_cast<int32_t>(d);
    if (IsDelimiter(q)) d = q;
  }
  return static_cast<int32_t>(d);
}

int32_t BacklogUnitCount(int32_t mode) {
  int32_t p = BacklogPrevUnit(mode == kBacklogUnitWindows ? -1 : -2);
  int32_t n = 1;
  // Each step answers an earlier position or the same one, so this ends.
  for (int32_t q = BacklogPrevUnit(p); q != p; q = BacklogPrevUnit(p)) {
    p = q;
    ++n;
  }
  return n;
}

int32_t BacklogBlockPosition(int32_t n) {
  int32_t p = BacklogPrevUnit(-2);
  for (int32_t i = 1; i < n; ++i) {
    const int32_t q = BacklogPrevUnit(p);
    if (q == p) break;  // every further step stays here
    p = q;
  }
  return p;
}

void BacklogDropLast() {
  const int32_t a = BacklogPrevUnit(-1);
  const int32_t b = BacklogPrevUnit(a);
  // What stays is the log up to and including the "\w" at b; without such
  // an item inside the buffer nothing whole stays.
  if (b < 0 || b + 5 > kBacklogSize || !IsCommandItem(b, 'w') || SizeBefore(b + 5) != 5) {
    ClearBacklog();
    return;
  }
  const size_t keep = static_cast<size_t>(b) + 5;
  memmove(g_backlog + kBacklogSize - keep, g_backlog, keep);
  memset(g_backlog, 0, kBacklogSize - keep);
}

bool BacklogItemAt(int32_t position, const char** text, int32_t* next) {
  if (position < 0 || position >= kBacklogSize) return false;
  const size_t room = static_cast<size_t>(kBacklogSize - position);
  const size_t len = strnlen(reinterpret_cast<const char*>(g_backlog + position), room);
  if (len == room) return false;
  *text = reinterpret_cast<const char*>(g_backlog + position);
  const int64_t after = int64_t{position} + static_cast<int64_t>(len) + 3;
  *next = static_cast<int32_t>(after > kBacklogSize ? kBacklogSize : after);
  return true;
}
