// The BMP reader with its one-file cache, and the alpha-name rule every image
// format follows: a name whose base part ends in "_" stands for the 8-bit
// alpha image of the name without the "_" (when no file of that name exists
// itself). A 32-bit BMP asked for under that name yields its alpha channel.
#pragma once

struct TPage;

// 1 when `name` with "." appended contains "_." (the base name ends in "_").
int IsAlphaImageName(const char* name);
// `out` (260 bytes) := `file`, with the "_" that ends its base name dropped
// when the base name is an alpha name and `file` itself does not exist;
// 1 when it was dropped. Drive, folder and extension stay.
int BmpResolveAlphaName(const char* file, char* out);

// Fills the cache with a file's pages.
void BmpRead(const char* file);
// A new unkept page: 24-bit colour, or 8-bit (an 8-bit file, or the alpha
// of a 32-bit file under its alpha name); null when there is none.
TPage* BmpLoad(const char* file);
// BmpLoad with a 24-bit result converted to 32 bits.
TPage* BmpLoad32(const char* file);
int BmpWidth(const char* file);
int BmpHeight(const char* file);
int BmpExists(const char* file);
// Empties the one-file cache (the packs changed).
void BmpForget();
