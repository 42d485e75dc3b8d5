/*
 * Wraps the platform clipboard and keeps one flag across calls, which decides whether an error
 * text joins the clipboard's contents or replaces them. A successful direct write sets the flag,
 * and the next ClipboardSetOrAppend uses it up. Reading the clipboard leaves it alone.
 */
#include "files/clipboard.h"

#include <cstring>
#include <string>

#include "platform/msgbox.h"

namespace {
// True from a successful ClipboardSetText until the next ClipboardSetOrAppend, whichever way that
// call goes.
bool g_direct_write = false;
}

int ClipboardSetText(const char* text) {
  // A failed write returns before the flag is touched, so it keeps whatever state the last calls
  // left.
  if (!PlatformClipboardSetText(text)) return -1;
  g_direct_write = true;
  return 0;
}

int ClipboardGetText(char* buffer, int n) {
  // A negative n counts as 0, which still writes the terminator, so the buffer needs at least one
  // byte.
  if (n < 0) n = 0;
  const std::string t = PlatformClipboardGetText(static_cast<size_t>(n));
  // Caps the copy at n even if the platform returns more, which keeps the terminator at or before
  // buffer[n].
  const size_t len = t.size() < static_cast<size_t>(n) ? t.size() : static_cast<size_t>(n);
  memcpy(buffer, t.data(), len);
  buffer[len] = '\0';
  return static_cast<int>(len);
}

void ClipboardSetOrAppend(const char* text) {
  if (g_direct_write) {
    char current[4096];
    int len = ClipboardGetText(current, 4095);
    size_t add = strlen(text);
    // The joined text may have at most 4095 bytes: 4000 there plus 95 new ones are joined, while
    // 96 new ones replace the old text.
    if (static_cast<size_t>(len) + add < 4096) {
      std::string whole(current, static_cast<size_t>(len));
      whole += text;
      PlatformClipboardSetText(whole.c_str());
    } else {
      PlatformClipboardSetText(text);
    }
  } else {
    PlatformClipboardSetText(text);
  }
  // Cleared on each path, so of two error texts in a row the second replaces the first instead of
  // piling up behind it.
  g_direct_write = false;
}
