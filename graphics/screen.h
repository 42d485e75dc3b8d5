// Presentation of the screen page in the main window.
#pragma once
#include "graphics/page.h"

// The page the window presents (none: null).
void SetScreenPage(TPage* page);
TPage* GetScreenPage();
// Marks a rectangle of the screen page (null: all of it) to be presented again.
void ScreenInvalidateRect(const TPageRect* rect);
