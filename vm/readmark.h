// Read marks: one bit per source line of each script file, set when the main
// thread executes the line. Only the in-memory records live here so far; the
// file that keeps them across runs belongs with the run control.
#pragma once
#include <cstdint>

struct TReadMark {
  char name[128];       // the object's name (START.OVO)
  int32_t bitmap_size;  // (line count + 7) / 8 + 16
  int32_t line_count;
  uint8_t* bitmap;      // line L: byte L / 8, bit L % 8 from the low bit
  TReadMark* next;
  TReadMark* prev;
};

// The record of an object (made when missing); none for an object without
// lines. A record made for another line count is dropped and made afresh.
TReadMark* FindReadMark(const char* name, int32_t line_count);
void FreeReadMark(TReadMark* mark);
void FreeAllReadMarks();
TReadMark* GetReadMarkList();

// Whether the line now executing was read before (the main thread's); the
// line instruction sets it.
extern int g_line_read;
inline int IsLineRead() { return g_line_read; }
inline void SetLineRead(int read) { g_line_read = read; }
// Objects whose name occurs in this text count as entirely read.
extern char g_read_list[2048];
void SetReadList(const char* text);
inline const char* GetReadList() { return g_read_list; }
