// Dirty marking: every change of a page's pixels is reported here so that what
// shows the page is redrawn.
#pragma once
#include "graphics/page.h"

// Marks rect of page as changed. This version only forwards changes of the
// screen page to the presentation; the sprite engine replaces it with the
// full marking (cells of target pages, sprites showing the page).
void PageMarkDirty(TPage* page, const TPageRect* rect);
