// Small host services the tools, tests and benchmarks share: whole files and
// running another program (never through a shell).
#pragma once
#include <string>
#include <vector>

// Reads the whole file; false when it cannot be read.
bool ReadHostFile(const char* path, std::string* out);
// Writes the bytes to the file, replacing it; false on any failure.
bool WriteHostFile(const char* path, const std::string& bytes);

// Runs argv[0] (looked up on PATH) with its arguments and waits for it.
// Standard output goes to `stdout_path` when it is given, else nowhere;
// standard error goes nowhere. Answers the exit code, -1 when the program
// could not be started or did not exit normally.
int RunHostProgram(const std::vector<std::string>& argv, const std::string& stdout_path = "");
