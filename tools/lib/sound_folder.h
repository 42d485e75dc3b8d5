// Serves sound files from one plain folder through the sound readers' file
// seam, for tests and benchmarks that make their audio fixtures on disk.
#pragma once
#include <string>

// From now on sound files are looked up by bare name in `folder`.
void UseSoundFolder(const std::string& folder);
