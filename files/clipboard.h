// The clipboard helpers scripts and the error boxes share. Texts are
// Shift-JIS; the platform converts them for the desktop.
#pragma once

// Sets the text and marks it as put there directly; 0, or -1 on failure.
int ClipboardSetText(const char* text);
// Copies the clipboard's text into buffer (at most n bytes, cut between
// characters, plus the terminator: the buffer has n + 1 bytes); its length,
// 0 with an empty buffer if there is none.
int ClipboardGetText(char* buffer, int n);
// An error text goes behind a text that was just put on the clipboard
// directly, and replaces anything else.
void ClipboardSetOrAppend(const char* text);
