// Shift-JIS (code page 932) text walked by characters: a lead byte and the
// byte after it are one character. Texts are NUL-terminated. A lead byte
// followed directly by the terminator is a broken character; each helper
// says what it does with one.
#pragma once
#include <cstddef>

int IsSjisLeadByte(unsigned char byte);
// At the terminator p itself; before the terminator p + 1; else p + 2 for a
// lead byte, p + 1 otherwise.
const char* SjisNextChar(const char* p);
char* SjisNextChar(char* p);
// n characters on, never past the terminator.
const char* SjisAdvance(const char* p, int n);
char* SjisAdvance(char* p, int n);
// Characters in the text; a broken character at the end counts once.
int SjisStrLen(const char* text);
// ch < 256: the first single-byte character equal to ch (null for 0 or when a
// broken character ends the walk). ch >= 256: the first place where the bytes
// ch >> 8 and ch & 0xFF stand in that order (a plain byte search).
const char* SjisStrChr(const char* text, unsigned ch);
char* SjisStrChr(char* text, unsigned ch);
// The first position on a character boundary where the pattern's bytes
// follow; an empty pattern gives the text.
const char* SjisStrStr(const char* text, const char* pattern);
char* SjisStrStr(char* text, const char* pattern);
// Ordered compare by characters as the first text decides them; -1, 0 or 1.
int SjisStrCmp(const char* a, const char* b);
// Case-free compare of the first 2,047 bytes of each text (ASCII and
// full-width Latin letters fold); -1, 0 or 1. File, pack and image names.
int SjisStrICmp(const char* a, const char* b);
// In place; a broken character ends the pass.
char* SjisToLower(char* text);
char* SjisToUpper(char* text);
// Reverses by characters in place, each two-byte character keeping its byte
// order; a broken character at the end stays at the end.
char* SjisReverse(char* text);
// 1 when the name's part from its last "." equals ext (given with its dot)
// case-free; 0 otherwise or when the name has no ".".
int HasExtension(const char* name, const char* ext);
// The runtime's path split, walked by characters (a trail byte 0x5C is no
// separator): *name := the file part, after the last "\", "/" or ":";
// *dot := its last ".", or null when it has none.
void SplitFileName(const char* path, const char** name, const char** dot);
// How many bytes of the text to keep so that it has at most `max` bytes and
// no two-byte character is split.
size_t SjisCutLength(const char* text, size_t max);
// Copies at most size - 1 bytes of the text (null: "") into out, cut on a
// character boundary so it never ends in half a character; terminated.
void SjisCopyCut(char* out, size_t size, const char* text);
