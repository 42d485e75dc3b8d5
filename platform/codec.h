// Shift-JIS (code page 932) <-> UTF-8 at the platform's edges: file names,
// window title, clipboard, message boxes, dialogs and glyph lookup.
#pragma once
#include <string>
#include <string_view>

// Converts CP932 bytes to UTF-8. A byte sequence that is not CP932 becomes
// U+FFFD and the conversion goes on with the next byte.
std::string SjisToUtf8(std::string_view sjis);
// Converts UTF-8 to CP932. False (and `out` unchanged) when the input is not
// valid UTF-8 or holds a character CP932 cannot write.
bool Utf8ToSjis(std::string_view utf8, std::string* out);
