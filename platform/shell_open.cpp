/*
 * Decides whether an address or a file may be opened and hands it to a separate handler program.
 * PlatformShellOpen first asks ShellTargetIsOpenable, so refused text reaches neither the record
 * nor the handler. On the headless backend accepted targets are recorded, and a process starts
 * only if SetShellOpenProgram has named a program.
 */
#include "platform/shell_open.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/backend.h"
#include "platform/process.h"

namespace {

std::vector<std::string> g_headless_opens;
std::string g_program;

// C0 controls, DEL and the C1 controls (U+0080..U+009F, C2 80..C2 9F in UTF-8).
bool HasControl(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // C2 is the one lead byte a C1 control can have: C2 85 is refused, C2 A9 passes.
    if (c == 0xC2 && i + 1 < s.size()) {
      const unsigned char d = static_cast<unsigned char>(s[i + 1]);
      if (d >= 0x80 && d <= 0x9F) return true;
    }
  }
  return false;
}

bool StartsNoCase(const std::string& s, const char* prefix) {
  const size_t n = strlen(prefix);
  // Strictly longer than the prefix, so a bare "mailto:" is refused.
  return s.size() > n && strncasecmp(s.c_str(), prefix, n) == 0;
}

}  // namespace

bool ShellTargetIsOpenable(TShellTarget kind, const std::string& utf8) {
  if (utf8.empty() || HasControl(utf8)) return false;
  if (kind == TShellTarget::Address) {
    return StartsNoCase(utf8, "http://") || StartsNoCase(utf8, "https://") || StartsNoCase(utf8, "mailto:");
  }
  if (utf8[0] != '/') return false;
  struct stat st;
  // stat follows symbolic links: a link to a regular file passes, a directory does not.
  return stat(utf8.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PlatformShellOpen(TShellTarget kind, const std::string& utf8) {
  if (!ShellTargetIsOpenable(kind, utf8)) return false;
  if (PlatformBackend() == TBackend::Headless) {
    g_headless_opens.push_back(utf8);
    if (g_program.empty()) return true;
  }
  // Handlers that ended are reaped when the next program starts.
  const std::string program = g_program.empty() ? kShellOpenProgram : g_program;
  return ProcessStartDetached({program, utf8}, "", true) > 0;
}

void SetShellOpenProgram(const std::string& program) { g_program = program; }

const std::vector<std::string>& HeadlessShellOpens() { return g_headless_opens; }
void HeadlessClearShellOpens() { g_headless_opens.clear(); }
