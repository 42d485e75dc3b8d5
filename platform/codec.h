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
// Converts UTF-8 to CP932 as a Windows program sees another program's
// Unicode text: a character CP932 cannot write, or a sequence that is not
// UTF-8, becomes "?" and the conversion goes on after it.
// With `max_bytes`, only as much is converted as gives at most that many
// CP932 bytes, cut between characters (a long text from another program
// costs no more than its first part).
std::string Utf8ToSjisLossy(std::string_view utf8, size_t max_bytes = static_cast<size_t>(-1));
// How many bytes of a CP932 text to keep so that it has at most `max_bytes`
// bytes and no two-byte character is split.
size_t Cp932CutLength(std::string_view sjis, size_t max_bytes);
