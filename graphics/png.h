// The PNG reader: a one-file decode cache (colour and alpha pages), a
// one-file header cache for size and existence questions, and the alpha-name
// rule of graphics/bmp.h. Every failure shows the "PNG エラー" box once per
// refused file and yields no page.
#pragma once

struct TPage;

void PngDecode(const char* file);
// A copy of the cached colour page (unkept, 24-bit) or, for an alpha name,
// of the alpha page (8-bit, 255 minus alpha); null when there is none.
TPage* PngLoad(const char* file);
TPage* PngLoad32(const char* file);
void PngReadHeader(const char* file);
int PngWidth(const char* file);
int PngHeight(const char* file);
int PngExists(const char* file);
// Empties both one-file caches (the packs changed).
void PngForget();
