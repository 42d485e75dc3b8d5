// Opening a document or an address with the desktop's opener (xdg-open):
// the target is one argument of an argument vector, never text for a shell.
// The headless backend records what would have been opened instead.
#pragma once
#include <string>
#include <vector>

// False when the opener cannot be started (or the target is empty).
bool DesktopOpen(const std::string& target);

// --- headless backend ---------------------------------------------------
const std::vector<std::string>& HeadlessOpenedDocuments();
void HeadlessClearOpenedDocuments();
