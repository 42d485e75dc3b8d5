#include "graphics/screen.h"

namespace {
TPage* g_screen_page = nullptr;
}

void SetScreenPage(TPage* page) { g_screen_page = page; }
TPage* GetScreenPage() { return g_screen_page; }
void ScreenInvalidateRect(const TPageRect*) {}
