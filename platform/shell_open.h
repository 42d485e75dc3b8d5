// Opening a document or an address with the desktop's own handler, as the
// shell's "open" verb did: the program "xdg-open" gets the target as its one
// argument. It is started with an argument vector (posix_spawn), never
// through a shell, so no text of the target is ever read as a command.
//
// Only targets that cannot be taken for anything else are opened:
// - an address: "http://", "https://" or "mailto:" (the scheme in any case)
//   followed by at least one character, with no control character anywhere;
// - a file: an absolute OS path of an existing regular file, with no control
//   character. Which files may be opened at all (those inside the game's and
//   the user's folders) is the caller's check.
// Texts are UTF-8.
#pragma once
#include <string>
#include <vector>

enum class TShellTarget { Address, File };

// Whether the text is a target of that kind that may be opened.
bool ShellTargetIsOpenable(TShellTarget kind, const std::string& utf8);

// Starts the handler on the target without waiting for it; false when the
// target is refused or the handler cannot be started. Handlers that have
// ended are reaped on the next call.
bool PlatformShellOpen(TShellTarget kind, const std::string& utf8);

// The program that opens targets, and for tests another one in its place (a
// path, or a name found on PATH; empty goes back to "xdg-open"). With one
// set, the headless backend starts it too.
constexpr const char* kShellOpenProgram = "xdg-open";
void SetShellOpenProgram(const std::string& program);

// --- headless backend: nothing is started, every accepted target recorded ---
const std::vector<std::string>& HeadlessShellOpens();
void HeadlessClearShellOpens();
