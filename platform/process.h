// Starting other programs: always with an argument vector (posix_spawn),
// never through a shell, so no text handed over can change what runs. The
// headless backend records what would have started instead.
#pragma once
#include <string>
#include <vector>

// Starts argv[0] (looked up in PATH) with the arguments and does not wait
// for it. False when it cannot be started (or argv is empty).
bool PlatformStartProgram(const std::vector<std::string>& argv);

// --- headless backend ---------------------------------------------------
const std::vector<std::vector<std::string>>& HeadlessStartedPrograms();
void HeadlessClearStartedPrograms();
