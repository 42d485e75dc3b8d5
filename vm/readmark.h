// Read marks: one bit per source line of each script file, set when the main
// thread executes the line, kept across runs in "savedata\ovrani_readmark.oss":
// records one after another to the end of the file, each (little-endian)
//   0    128 bytes  the object's name, NUL-ended, the rest zero
//   128  4          bitmap size B = (line count + 7) / 8 + 16
//   132  4          line count
//   136  12         reserved, 0
//   148  B          the bitmap
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TReadMark {
  char name[128];       // the object's name (START.OVO)
  int32_t bitmap_size;  // (line count + 7) / 8 + 16
  int32_t line_count;
  uint8_t* bitmap;      // line L: byte L / 8, bit L % 8 from the low bit
  TReadMark* next;
  TReadMark* prev;
};

constexpr const char* kReadMarkFileName = "savedata\\ovrani_readmark.oss";
constexpr int kReadMarkRecordHead = 148;

// The record of an object (made when missing); none for an object without
// lines. A record kept for another line count starts over unread: the same
// record, so that frames holding it never see it freed.
TReadMark* FindReadMark(const char* name, int32_t line_count);
void FreeReadMark(TReadMark* mark);
void FreeAllReadMarks();
TReadMark* GetReadMarkList();

// Reads the file, the first time only; records load until the first one that
// is cut short or damaged. A record for an object already loaded adds its
// marks to that object's record when the line counts agree.
void LoadReadMarks();
// Writes every record (unless LOADSAVEDISABLE is set or there is none). The
// records stay in memory: frames may still run until the process ends.
// False when the file was to be written and could not be; the old one stays.
bool SaveReadMarks();
// Parses the bytes of a read-mark file, adding the good records as
// LoadReadMarks does; the number of records taken.
int AddReadMarksFromBytes(const uint8_t* data, size_t size);
// The bytes SaveReadMarks writes.
void ReadMarkFileBytes(std::vector<uint8_t>* out);
// The file is read again by the next LoadReadMarks (tests).
void ForgetReadMarksLoaded();

// Whether the line now executing was read before (the main thread's); the
// line instruction sets it.
extern int g_line_read;
inline int IsLineRead() { return g_line_read; }
inline void SetLineRead(int read) { g_line_read = read; }
// Objects whose name occurs in this text count as entirely read.
extern char g_read_list[2048];
void SetReadList(const char* text);
inline const char* GetReadList() { return g_read_list; }
