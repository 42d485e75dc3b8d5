// The program's icon and cursors as images (ARGB, top row first).
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/window.h"
#include "resources/resources.h"

namespace {

constexpr int kIconSide = 48;

uint32_t Argb(double a, double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0)); };
  return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// SYSTEM_ICON: a rounded indigo square, lighter towards the top, with a white
// ring and a small pink dot at its upper right, drawn with soft edges.
std::vector<uint32_t> SystemIcon() {
  std::vector<uint32_t> px(kIconSide * kIconSide);
  const double n = kIconSide, radius = 9.0, cx = n / 2, cy = n / 2;
  for (int y = 0; y < kIconSide; ++y) {
    for (int x = 0; x < kIconSide; ++x) {
      double fx = x + 0.5, fy = y + 0.5;
      // Coverage of the rounded square.
      double dx = std::fmax(0.0, std::fmax(radius - fx, fx - (n - radius)));
      double dy = std::fmax(0.0, std::fmax(radius - fy, fy - (n - radius)));
      double square = std::fmin(1.0, std::fmax(0.0, radius + 0.5 - std::hypot(dx, dy)));
      double t = fy / n;
      double r = 0.30 - 0.15 * t, g = 0.22 - 0.12 * t, b = 0.62 - 0.22 * t;
      // The ring.
      double d = std::hypot(fx - cx, fy - cy);
      double ring = std::fmin(1.0, std::fmax(0.0, 3.2 - std::fabs(d - n * 0.27)));
      r += (1.0 - r) * ring;
      g += (1.0 - g) * ring;
      b += (1.0 - b) * ring;
      // The dot.
      double dot = std::fmin(1.0, std::fmax(0.0, n * 0.085 + 0.5 - std::hypot(fx - n * 0.74, fy - n * 0.26)));
      r += (1.00 - r) * dot;
      g += (0.55 - g) * dot;
      b += (0.72 - b) * dot;
      px[static_cast<size_t>(y * kIconSide + x)] = Argb(square, r, g, b);
    }
  }
  return px;
}

}  // namespace

void RegisterIconsAndCursors() {
  std::vector<uint32_t> icon = SystemIcon();
  IconRegisterResource("SYSTEM_ICON", icon.data(), kIconSide, kIconSide);
  // NO_CURSOR: a cursor with nothing to see, which hides the pointer.
  std::vector<uint32_t> blank(32 * 32, 0);
  CursorRegisterResource("NO_CURSOR", blank.data(), 32, 32, 0, 0);
}
