// The value records and the payload blob that save files and the system file
// share, and the copy rules of a snapshot.
//
// A value record is 16 bytes, little-endian: name hash, type 0-5, then for
// ints and floats the scope and the int or the float's bits, for strings and
// arrays the byte offset of the payload record in the blob and 0. Payload
// records, each written once however many values share it:
//   string:       count, own offset, size with the NUL, the text (12 + size)
//   int/float array: count, own offset, dim1, dim2, dim3, n elements, 4 spare
//                 bytes (24 + 4n)
//   string array: count, own offset, dim1, dim2, dim3, 4 spare bytes, n
//                 element offsets (-1 no string), then the element strings not
//                 written before, in element order
// The count word carries no meaning; the writer stores 1 so that equal
// states give equal files. The own-offset word is the record's position.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vm/value.h"

constexpr int kValueRecordBytes = 16;
constexpr int kStringRecordHead = 12;
constexpr int kArrayRecordHead = 20;  // count, own offset, three dimensions
// The save-pass mark of a block counted by the sizing pass and not written yet.
constexpr uintptr_t kMarkPending = ~uintptr_t{0};

// --- snapshot copies --------------------------------------------------------
// Clears the marks of every array the values refer to, and of the element
// strings of their string arrays: a copy pass keeps the copy's address there.
void ClearCopyMarks(const TValue* values, int32_t count);
// The copy rules: a string is shared (one more reference); an int or float
// array becomes a new block, a string array a new block with new element
// strings; a block (array or element string) met again in the same pass
// shares the copy made the first time, so values sharing a payload share it
// in the copy too. Types outside 0-5 become int 0, a missing payload an
// empty one, so a copy can always be written.
void CopyValueForSave(TValue* dst, const TValue* src);

// --- writing ----------------------------------------------------------------
// The bytes a value's payload adds to the blob at this mark, marking what it
// counted; 0 for ints, floats and blocks already marked so. Mark 0 resets
// every mark the value reaches (the first of the two sizing passes).
int64_t SizeValuePayload(const TValue* value, uintptr_t mark);

// A run of values written one after another.
struct TValueSpan {
  const TValue* values;
  int32_t count;
};
// The two sizing passes over every span in order (marks 0, then pending):
// the blob size.
int64_t SizeBlob(const TValueSpan* spans, int span_count);
// Writes the payload of a value whose block is pending at *offset (advancing
// it) and answers the value's offset word; a block written before answers its
// offset and writes nothing. False when the payload would not fit in
// `blob_size` (the sizing and the values disagree).
bool WriteValuePayload(const TValue* value, uint8_t* blob, uint32_t blob_size, uint32_t* offset,
                       uint32_t* word);
// Writes the 16-byte record.
void WriteValueRecord(const TValue* value, uint32_t offset_word, uint8_t* out);
// Every span's records (16 bytes each, one after another into `records`) and
// their payloads into the blob sized by SizeBlob. False as above.
bool WriteValues(const TValueSpan* spans, int span_count, uint8_t* records, uint8_t* blob,
                 uint32_t blob_size);

// --- reading ----------------------------------------------------------------
// Checks records against a blob before anything is restored: the type, and
// for strings and arrays every record reached (bounds, own offset, sizes,
// dimensions, element offsets). A record reached twice must be read the same
// way both times.
struct TBlobCheck {
  const uint8_t* blob = nullptr;
  uint32_t size = 0;
  std::unordered_map<uint32_t, uint8_t> kinds;  // offset -> type of the record there
};
bool CheckValueRecord(const uint8_t* record, TBlobCheck* check, std::string* error);

// Rebuilds checked records: values that shared a payload when written share
// one block again.
struct TBlobRestore {
  const uint8_t* blob = nullptr;
  uint32_t size = 0;
  std::unordered_map<uint32_t, void*> made;  // offset -> the block rebuilt from it
};
// Name hash and type from the record, scope as given. A string-array slot of
// -1 becomes an element without a string (it reads as "").
void RestoreValue(TValue* dst, const uint8_t* record, TBlobRestore* restore, int scope);
