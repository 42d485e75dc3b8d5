// Small page helpers shared by the image readers and the decoded-image cache.
#pragma once

struct TPage;

// A new page of the same size, depth and palette with the pixels copied, or
// null.
TPage* ImgDuplicatePage(const TPage* page, int keep);
// A 24-bit page converted to 32 bits (the 24-bit page is freed either way);
// other depths pass unchanged.
TPage* ImgTo32(TPage* page);
