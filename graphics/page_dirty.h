// Dirty marking: every change of a page's pixels is reported here so that what
// shows the page is redrawn.
#pragma once
#include "graphics/page.h"

// Marks rect (in the page's own coordinates) of page as changed: the cells of
// the page's sprite target, if it has one, and, unless the page is the
// screen page, through every sprite that shows the page the matching area
// of the page that sprite is drawn onto. Nothing while the sprite update
// lock is held. Defined with the sprite engine (graphics/sprite.cpp).
void PageMarkDirty(TPage* page, const TPageRect* rect);
