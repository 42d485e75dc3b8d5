// Script run-time error reports. Every subsystem calls these with a printf
// format (the built-in's own name first) and its arguments; outside text goes
// only through "%s". A report returns to the caller, which goes on with its
// failure result.
//
// A report puts the script location in front of the message (the objects
// and lines of the current frame and up to three callers), appends the line
// to "debugout.log" in the save folder and shows the Retry/Cancel error box
// (Cancel ends the program). In release mode nothing happens.
#pragma once
#include <string>
#include <vector>

void ScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The quiet twin: the same text, recorded and logged only.
void ScriptWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends one line, stamped with the local date and time, to
// "debugout.log"; nothing in release mode.
int DebugLogWrite(const char* text);

// Calls the report makes into the development aids.
struct TErrorHooks {
  void (*watch_update)() = nullptr;
  void (*open_editor_at_line)(const char* object, int line) = nullptr;
};
extern TErrorHooks g_error_hooks;

// The messages reported since the last clear, oldest first, without their
// location (Shift-JIS text).
const std::vector<std::string>& ScriptErrorLog();
const std::vector<std::string>& ScriptWarningLog();
void ClearScriptErrorLog();
// Reports also go to stderr when this is on (off by default).
void SetScriptErrorEcho(bool on);
