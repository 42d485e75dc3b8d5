// Loading RCT and RC8 images into pages, the one-file header cache that
// answers width and height without decoding, the difference base name of
// the last load and the key for scrambled ("TS") images.
#pragma once

struct TPage;

// A new unkept 32-bit page, or null when the file is not an RCT file, is
// damaged or cannot be read. A scrambled file with a wrong or missing key
// yields a blank (zeroed) page of the right size.
TPage* RctLoad(const char* file);
// A new unkept 8-bit page with the file's palette, or null.
TPage* Rc8Load(const char* file);

// Width or height from the header cache: 0 when the file is not an RCT or
// RC8 file.
int RctHeaderWidth(const char* file);
int RctHeaderHeight(const char* file);
void RctReadHeader(const char* file);
// Empties the header cache (the packs changed).
void RctForgetHeader();

// The base image named by the last load: empty after RC8, "TC00" and "TS00"
// loads and after a failed load.
const char* RctDiffBaseName();

// A nonempty text becomes the key of scrambled images; an empty one keeps it.
void SetImageKey(const char* text);
