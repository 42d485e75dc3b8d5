// Small page helpers shared by the image readers and the decoded-image cache.
#pragma once

struct TPage;

// A new page of the same size, depth and palette with the pixels copied, or
// null.
TPage* ImgDuplicatePage(const TPage* page, int keep);
// A new 32-bit page with the pixels of a 24-bit one (fourth byte 0): what
// copying and then converting gives, in one pass.
TPage* ImgCopyAs32(const TPage* page24, int keep);
// A new 24-bit page with the B, G, R of a 32-bit one.
TPage* ImgCopyAs24(const TPage* page32, int keep);
// A 24-bit page converted to 32 bits (the 24-bit page is freed either way);
// other depths pass unchanged.
TPage* ImgTo32(TPage* page);
