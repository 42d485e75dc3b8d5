// Saving a 32-bit page as a 32-bit BMP file whose fourth byte carries the
// page's alpha, and the built-in that does it for scripts (page_save_bmp, in
// the table kPageBmpBuiltins, one of the dispatcher's families). With the
// start-up key CACHEFOLDER set the file goes into that folder, which is
// mounted again afterwards so the image can be loaded by name at once.
#pragma once

struct TPage;

// 0 when written; 1 when the page is null or not 32-bit, the name is not a
// plain relative name, the file would lie outside the game's and the user's
// folders, or it cannot be written (a part-written file is removed).
int PageWriteBmp32(const char* name, TPage* page);
