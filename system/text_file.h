// Text data files: tables that scripts read from the game's packs (numbers
// and words separated by commas, one record per line, with ";" and "//"
// comments), and a text file a script writes where the player puts it with
// a save dialog. Files are read and written in Windows text mode: CR LF
// reads as LF and a 0x1A ends the data; every line end is written as CR LF.
//
// Scripts hold an open file as an int handle: a positive id from a counter,
// never 0 and not reused while the file is open, looked up in a table on
// every call and never taken for an address. The built-ins (table
// kTextFileBuiltins) report an unknown handle as a script error and answer
// as at the end of the data.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Lines are read into a buffer of this size: at most 2,047 bytes a line; a
// longer one goes on as the next line.
constexpr int kTextLineSize = 2048;
// At most this many text files are open at once; a script that keeps
// opening without closing gets a script error instead of the last file
// descriptors of the process.
constexpr int kTextFileMax = 256;

struct TTextFile {
  // Null for a file the player did not place (the save dialog was
  // cancelled): writes go nowhere and reads find the end at once.
  FILE* stream = nullptr;
  bool writing = false;
  // The unread rest of the current line; "" when the next read takes a new
  // line.
  char pushback[kTextLineSize] = {};
};

// Cuts the comments ("//" and ";", found by characters; quotes do not
// protect them) and trims bytes of 0x20 and below at both ends, in place:
// 0 when text is left, -1 when the line is empty.
int TrimDataLine(char* line);
// 1 when the line is a comment line (nothing is left after cutting at ";",
// or after cutting at "//": it begins with one of them); otherwise the line
// is left cut and trimmed, and 0.
int IsCommentLine(char* line);

// The next line of the stream (with its "\n" when it had one), at most
// 2,047 bytes, cut between characters: a two-byte character is never split
// across two lines. False at the end of the data.
bool TextFileReadLine(FILE* stream, char (&line)[kTextLineSize]);

// The record of a handle, or null.
TTextFile* TextFileFromHandle(int32_t handle);
// A new record around an open stream (null: a file that was not placed);
// its handle, or 0 when kTextFileMax files are open already (the stream is
// then closed).
int32_t TextFileAdopt(FILE* stream, bool writing);
// Closes the stream and frees the record; false for an unknown handle.
bool TextFileClose(int32_t handle);
int TextFileOpenCount();
// Closes every open text file (exit, tests).
void TextFileCloseAll();

// The readers of one record (see the built-ins for their rules).
std::string TextFileReadField(TTextFile* file);
int32_t TextFileReadInt(TTextFile* file);
std::string TextFileReadString(TTextFile* file);
std::string TextFileReadDataLine(TTextFile* file, bool skipEmpty);
// Writes the text and a line end, each "\n" as CR LF; false when it could
// not be written (a file not placed takes everything).
bool TextFileWriteLine(TTextFile* file, const char* text);

// The save dialog of textfile_create. `name` is the proposed file name
// (only its last part is proposed). True with the chosen path (Shift-JIS)
// when the player placed the file; false when the dialog was cancelled or
// failed (then nothing is to be written).
bool TextSaveDialog(const char* name, std::string* path);
