// The message backlog: the most recent message text and inline text commands
// in one fixed buffer that every save file copies whole, so its bytes are a
// file format. Items are packed against the end of the buffer (the newest
// ends at byte 40,000), each: the text (a command item starts with "\"), a
// NUL, and its total size as a little-endian u16 (these two bytes included).
// The free front of the buffer is zero; an item whose front fell out of the
// buffer is cut and ends a walk back.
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
