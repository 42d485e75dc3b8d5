// Writing a rectangle of a 32-bit page as a 32-bit BMP file: the screen
// capture and the page-saving built-in share it. The file is a 14-byte file
// header, the 40-byte info header (height positive: rows bottom-up), the
// rows from the rectangle's last row up to its first, 4 x width bytes each
// (B, G, R and a fourth byte), then two zero bytes; the file size field
// counts them.
#pragma once
#include <string>

#include "graphics/page.h"

enum class TBmpFourthByte {
  AsPage,     // the page's fourth byte as it is
  FromAlpha,  // 255 minus the alpha page's value (255, opaque, without one)
};

// 0 when written. 1 when the page is not a 32-bit page, the rectangle does
// not lie inside it, or the file cannot be created or written to the end; a
// file left part-written is removed.
int Bmp32WriteFile(const std::string& osPath, const TPage* page, const TPageRect& rect, TBmpFourthByte fourth);
