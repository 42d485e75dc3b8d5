#include <cstring>
#include <map>
#include <string>

#include "platform/window.h"

// Titles by window. The window layer keeps the real record; this small table
// serves until it does.
namespace {
std::map<HWND, std::string>& Titles() {
  static std::map<HWND, std::string> titles;
  return titles;
}
}  // namespace

int GetWindowTextA(HWND window, char* buf, int n) {
  if (n <= 0) return 0;
  auto it = Titles().find(window);
  std::string t = it == Titles().end() ? std::string() : it->second;
  size_t len = t.size() < static_cast<size_t>(n - 1) ? t.size() : static_cast<size_t>(n - 1);
  memcpy(buf, t.data(), len);
  buf[len] = '\0';
  return static_cast<int>(len);
}

BOOL SetWindowTextA(HWND window, const char* text) {
  Titles()[window] = text ? text : "";
  return 1;
}
