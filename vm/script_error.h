// Script run-time error reports. Every subsystem calls these with a printf
// format (the built-in's own name first) and its arguments; outside text goes
// only through "%s". A report returns to the caller, which goes on with its
// failure result.
//
// This body is deliberately small: it records the text (for tests) and prints
// it in development runs. The full report (script location, log file, error
// box with Retry/Cancel, release-mode silence) replaces the two bodies in
// script_error.cpp without touching any caller.
#pragma once
#include <string>
#include <vector>

void ScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The quiet twin: the same text, recorded and logged only.
void ScriptWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What was reported since the last clear, oldest first (Shift-JIS text).
const std::vector<std::string>& ScriptErrorLog();
const std::vector<std::string>& ScriptWarningLog();
void ClearScriptErrorLog();
// Printing on stderr is on by default; tests turn it off.
void SetScriptErrorEcho(bool on);
