#include "graphics/page_dirty.h"

#include "graphics/screen.h"

// Weak, so that the sprite engine's full version takes its place when linked.
__attribute__((weak)) void PageMarkDirty(TPage* page, const TPageRect* rect) {
  if (page && page == GetScreenPage()) ScreenInvalidateRect(rect);
}
