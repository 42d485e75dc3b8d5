#include "vm/script_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "files/msgbox.h"
#include "files/registry.h"
#include "files/save_folder.h"
#include "files/sjis.h"
#include "platform/clock.h"
#include "vm/object.h"
#include "vm/run_control.h"
#include "vm/thread.h"

TErrorHooks g_error_hooks;

namespace {

constexpr size_t kLocatedMax = 2047;  // the located text and the log text

std::vector<std::string> g_errors;
std::vector<std::string> g_warnings;
bool g_echo = false;

// Cuts a text to at most `max` bytes without splitting a two-byte character.
void CutAtCharacter(std::string* text, size_t max) {
  if (text->size() > max) text->resize(SjisCutLength(text->c_str(), max));
}

std::string FormatMessage(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  std::string out(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Where a frame stands: its object's name and line.
struct TPlace {
  const TScriptObject* object;
  int line;
};

TPlace PlaceOf(const TFrame& f) { return TPlace{FindObjectOfCode(f.ip), f.line}; }

const char* NameOf(const TPlace& p) { return p.object ? p.object->name : ""; }

// The script location put in front of a report: the current frame and up to
// three of its callers. The message is already formatted and is appended as
// plain text, so a "%" in an object name or in the message is never read as
// a conversion.
std::string Locate(const std::string& message, TPlace* current) {
  *current = TPlace{nullptr, 0};
  TThread* t = g_cur_thread;
  if (t == nullptr) return message;
  int d = t->depth;
  *current = PlaceOf(t->frames[d]);
  if (current->object == nullptr) return message;
  std::string out;
  char part[192];
  int first = d >= 3 ? d - 3 : 0;
  for (int i = first; i <= d; ++i) {
    TPlace p = PlaceOf(t->frames[i]);
    snprintf(part, sizeof part, "%s%s(%d)", i == first ? "" : ".", NameOf(p), p.line);
    out += part;
  }
  out += d >= 3 ? " : \n" : " : ";
  out += message;
  CutAtCharacter(&out, kLocatedMax);
  return out;
}

void OpenEditorAtFailure(const TPlace& current) {
  if (current.object == nullptr || !g_error_hooks.open_editor_at_line || !GetAutoOpenErrorLine()) return;
  g_error_hooks.open_editor_at_line(current.object->name, current.line);
  // An error inside an object without read marks also shows the scenario
  // line that called it.
  if (current.object->read_marks != nullptr) return;
  TThread* t = g_cur_thread;
  for (int i = t->depth - 1; i >= 0; --i) {
    const TFrame& f = t->frames[i];
    if (f.read_mark_state == kReadMarkFound && f.read_mark != nullptr) {
      TPlace p = PlaceOf(f);
      if (p.object != nullptr) g_error_hooks.open_editor_at_line(p.object->name, p.line);
      return;
    }
  }
}

}  // namespace

namespace {

// Both reports: located text, log line; the error also opens the editor,
// switches skipping off and asks Retry or Cancel.
void Report(bool error, const char* format, va_list args) {
  std::string message = FormatMessage(format, args);
  if (g_error_hooks.watch_update) g_error_hooks.watch_update();
  TPlace current;
  std::string located = Locate(message, &current);
  if (error) {
    OpenEditorAtFailure(current);
    SetSkipMode(0);
  }
  (error ? g_errors : g_warnings).push_back(message);
  if (g_echo) fprintf(stderr, "script %s: %s\n", error ? "error" : "warning", located.c_str());
  DebugLogWrite(located.c_str());
  if (error) {
    RunPopupHook();
    MsgBoxErrorRetry("%s", located.c_str());
  }
}

}  // namespace

void ScriptError(const char* format, ...) {
  if (GetReleaseMode() == 1) return;
  va_list args;
  va_start(args, format);
  Report(true, format, args);
  va_end(args);
}

void ScriptWarning(const char* format, ...) {
  if (GetReleaseMode() == 1) return;
  va_list args;
  va_start(args, format);
  Report(false, format, args);
  va_end(args);
}

int DebugLogWrite(const char* text) {
  if (GetReleaseMode() == 1) return 0;
  std::string path = SaveFolderOsPath("debugout.log");
  FILE* f = fopen(path.c_str(), "ab");
  if (f == nullptr) return 0;
  TWallTime local = WallClockLocalNow();
  std::string line = text;
  CutAtCharacter(&line, kLocatedMax);
  // Text mode on the original system: every line end is CR LF in the file.
  std::string out;
  out.reserve(line.size() + 16);
  for (char c : line) {
    if (c == '\n') out += '\r';
    out += c;
  }
  fprintf(f, "%02d%02d%02d_%02d%02d %s\r\n", local.year % 100, local.month, local.day, local.hour, local.minute,
          out.c_str());
  fclose(f);
  return 1;
}

const std::vector<std::string>& ScriptErrorLog() { return g_errors; }
const std::vector<std::string>& ScriptWarningLog() { return g_warnings; }
void ClearScriptErrorLog() {
  g_errors.clear();
  g_warnings.clear();
}
void SetScriptErrorEcho(bool on) { g_echo = on; }
