// The message backlog: the most recent message text and inline text commands
// in one fixed buffer that every save file copies whole, so its bytes are a
// file format. Items are packed against the end of the buffer (the newest
// ends at byte 40,000), each: the text (a command item starts with "\"), a
// NUL, and its total size as a little-endian u16 (these two bytes included).
// The free front of the buffer is zero; an item whose front fell out of the
// buffer is cut and ends a walk back.
//
// A position is the offset of an item's first byte; 40,000 is the end.
// Positions come from scripts and the bytes from save files, so every walk
// reads inside the buffer whatever they hold. Window thread only.
#pragma once
#include <cstdint>

constexpr int kBacklogSize = 40000;

uint8_t* GetBacklogBuffer();
// All 40,000 bytes := 0 (the engine reset, backlog_clear).
void ClearBacklog();
// Whether `bytes` (40,000 of them, from a save file) hold an item chain the
// walks can follow: from the end back to a size of 0 or a cut item, every
// item at least 3 bytes long, its text free of NULs and ended by one.
bool CheckBacklogChain(const uint8_t* bytes);

// Appends a text item, or with `isCommand` a command item ("\" + text),
// unless recording is off (a replay runs, or the backlog-suppress counter is
// nonzero). The whole buffer moves left by the item's size: the oldest bytes
// fall out at the front.
void BacklogAddText(const char* text, int isCommand);

// The units of a walk: windows begin at a "\w" item; blocks begin there too
// and at a "\n" item that follows a "\p" or "\n" item.
enum : int32_t { kBacklogUnitBlocks = 0, kBacklogUnitWindows = 1 };
void SetBacklogUnitMode(int32_t mode);
int32_t GetBacklogUnitMode();

// The start of the unit before a position; -1 is the end in window mode and
// -2 the end in block mode (both set the unit mode). The position itself when
// no earlier unit starts. A cut oldest item counts as the front of the log:
// the walk answers the first whole item after it, never a position before
// the buffer.
int32_t BacklogPrevUnit(int32_t position);
// The start of the next unit with content after a position (-1: the end);
// the position itself when none follows.
int32_t BacklogNextUnit(int32_t position);
// The positions visited from the end back to the front, in the unit mode:
// an empty log has one window and one block.
int32_t BacklogUnitCount(int32_t mode);
// The position of the n-th block counted back from the newest.
int32_t BacklogBlockPosition(int32_t n);
// Drops the newest window and everything after the window before it; with
// no whole window before it the log is emptied.
void BacklogDropLast();

// The item at a position, for the replay: its text (command items with
// their "\") and the position after it. False at the end, outside the
// buffer or at an item whose text has no NUL before the end.
bool BacklogItemAt(int32_t position, const char** text, int32_t* next);
