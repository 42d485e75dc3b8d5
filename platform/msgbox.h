// The system's message box and clipboard services, in Shift-JIS text.
#pragma once
#include <string>
#include <vector>

#include "platform/win32.h"

// Shows a modal box owned by `owner` (null: no owner) and returns the answer
// (IDOK, IDYES, ...). A box that cannot be shown prints its text on stderr and
// answers IDCANCEL (IDOK for an OK-only box), so a run with no display ends
// instead of waiting for a Retry that never comes.
int PlatformMessageBox(HWND owner, const char* text, const char* caption, UINT style);

// Replaces the clipboard's text. False when it cannot be set.
bool PlatformClipboardSetText(const char* text);
// The clipboard's text in CP932, at most `max_bytes` bytes cut between
// characters; "" when there is none. The desktop's text is Unicode: what
// CP932 cannot write becomes "?", as Windows gives it to a CP932 program.
std::string PlatformClipboardGetText(size_t max_bytes = static_cast<size_t>(-1));

// --- headless backend: what the tests drive and read back -----------------
struct THeadlessBox {
  std::string text;     // Shift-JIS, as the engine passed it
  std::string caption;
  UINT style = 0;
  bool topmost = false;
  bool owned = false;
  // The text was put on the clipboard (alone or behind what was there) since
  // the box before this one.
  bool clipboard = false;
};
// Another program put this UTF-8 text on the clipboard.
void HeadlessDesktopSetsClipboard(const std::string& utf8);
// The clipboard's text as another program would read it (UTF-8).
std::string HeadlessClipboardAsDesktopSees();
// The answers the next boxes give, in order. With none left a box answers as
// one that cannot be shown does.
void HeadlessQueueBoxAnswers(const std::vector<int>& answers);
// With no queued answer left, a box answers `answer` when it has that button
// (0: it answers as a box that cannot be shown). Test programs answer Retry,
// so a script error in a test reports and goes on.
void HeadlessSetDefaultBoxAnswer(int answer);
const std::vector<THeadlessBox>& HeadlessBoxes();
void HeadlessClearBoxes();
