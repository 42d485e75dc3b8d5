// The debugger's output channel (OutputDebugString): texts the program
// reports to a developer and to nobody else. They go to stderr as UTF-8 and
// are kept for tests.
#pragma once
#include <string>
#include <vector>

void OutputDebugStringA(const char* text);
// Every text sent since the last clear (Shift-JIS, as sent).
const std::vector<std::string>& DebugOutputTexts();
void ClearDebugOutputTexts();
