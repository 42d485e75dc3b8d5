// A game folder for the tests, benchmarks and fuzzers that run engine code
// outside a whole start-up: start-up keys given as text, and a folder that is
// the game's own folder and its save base.
#pragma once
#include <string>

// Writes the key-file lines to <folder>/keys.env and loads them as the
// start-up key file, forgetting every key and kept value read before. False
// when the file cannot be written or read.
bool LoadGameKeys(const std::string& folder, const std::string& lines);
// The folder (an OS path) becomes the game's current folder and its save
// base, as a released game without a fast-read file has them.
void UseGameFolder(const std::string& folder);
