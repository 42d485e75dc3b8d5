/*
 * Hands a target to xdg-open as a detached process under the Sdl backend; under other backends it
 * just appends the target to a list and reports success.
 */
#include "platform/desktop_open.h"

#include "platform/backend.h"
#include "platform/process.h"

namespace {
std::vector<std::string> g_opened;
}

bool DesktopOpen(const std::string& target) {
  if (target.empty()) return false;
  if (PlatformBackend() != TBackend::Sdl) {
    g_opened.push_back(target);
    return true;
  }
  return ProcessStartDetached({"xdg-open", target}, "", true) > 0;
}

const std::vector<std::string>& HeadlessOpenedDocuments() { return g_opened; }
void HeadlessClearOpenedDocuments() { g_opened.clear(); }
