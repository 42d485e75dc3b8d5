// The JPEG reader and its one-file header cache. Errors are silent: the load
// yields null and the size queries answer 0.
#pragma once

struct TPage;

// A new unkept 24-bit page of B, G, R, or null.
TPage* JpegLoad(const char* file);
TPage* JpegLoad32(const char* file);
void JpegReadHeader(const char* file);
int JpegWidth(const char* file);
int JpegHeight(const char* file);
int JpegExists(const char* file);
// Empties the header cache (the packs changed).
void JpegForget();
