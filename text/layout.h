// Line layout with the Japanese line-breaking rules (kinsoku): the next
// display line is cut off the front of the pending message text, as many
// characters as fit the room left on the window's current line, keeping the
// characters that may not begin a line off its start and those that may not
// end one off its end (by carrying one or two characters to the next line),
// with an optional early break near the line's end. It keeps the hanging
// indent of quotations and drops leading spaces on indented lines.
//
// Start-up keys: GYOUTOUKINSOKU and GYOUMATUKINSOKU (the two lists, read once
// on first use, at most 255 bytes each), KINSOKU_TYPE (0 breaks only where
// both rules allow; 1 and above also carry a bracket with the character
// after it and leave line-start punctuation at the end; above 1 also breaks
// early within 2 x type full-width characters of the end), SPACEINDENT and
// INDENTOFFSET. Window thread only.
#pragma once

struct TTextState;

// Bit 2 of the flags: "（" "）" "『" "』" open and close the hanging indent
// like "「" "」".
constexpr int kLayoutBracketIndent = 4;

// Cuts the next line off the source (a NUL-terminated Shift-JIS buffer) into
// output (which must hold the source's length plus one): the placed
// characters leave the source's front, carried ones stay; the width of each
// placed character goes to the width table. An empty output means nothing
// fit on the rest of the line. The state (null: the template) gives the
// window, cursor and width, and its hanging indent is kept up to date. In
// skip-everything mode the source is emptied and *unread (when given) is 1
// when the current script line is unread; otherwise *unread is 0.
void LayoutTextLine(TTextState* state, char* source, char* output, int flags, int* unread);

// 1 when the first character of the text (null: 0) may not begin a line,
// resp. may not end one.
int IsLineStartProhibited(const char* text);
int IsLineEndProhibited(const char* text);

// Tests: read the two lists again on next use.
void ForgetKinsokuLists();
