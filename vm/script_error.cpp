#include "vm/script_error.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::vector<std::string> g_errors;
std::vector<std::string> g_warnings;
bool g_echo = true;

std::string FormatText(const char* format, va_list args) {
  char buffer[2048];
  int n = vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return std::string();
  return std::string(buffer);
}

}  // namespace

void ScriptError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatText(format, args);
  va_end(args);
  if (g_echo) fprintf(stderr, "script error: %s\n", text.c_str());
  g_errors.push_back(std::move(text));
}

void ScriptWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatText(format, args);
  va_end(args);
  if (g_echo) fprintf(stderr, "script warning: %s\n", text.c_str());
  g_warnings.push_back(std::move(text));
}

const std::vector<std::string>& ScriptErrorLog() { return g_errors; }
const std::vector<std::string>& ScriptWarningLog() { return g_warnings; }
void ClearScriptErrorLog() {
  g_errors.clear();
  g_warnings.clear();
}
void SetScriptErrorEcho(bool on) { g_echo = on; }
