/*
 * Copies values for a snapshot, serializes them into records plus a payload blob, and rebuilds
 * them from those bytes. Sharing survives each stage: the blocks' mark field holds a copy's
 * address while copying, then a pending flag or blob offset while writing, and offset maps do the
 * same job when reading. Because the mark is reused, ClearCopyMarks must precede a copy pass, and
 * SizeBlob must precede WriteValues over the same spans. Records must pass CheckValueRecord before
 * RestoreValue, which does no bounds checks itself.
 */
#include "save/value_codec.h"

#include <cstring>

#include "files/le_field.h"

namespace {

bool IsArrayType(int type) { return type >= kTypeIntArray && type <= kTypeStringArray; }

// The size counts the NUL, so "abc" has size 4 and takes 12 + 4 = 16 bytes.
int64_t StringRecordBytes(const TString* s) { return kStringRecordHead + int64_t{s->size}; }
// The 4 spare bytes are counted for both layouts, though they follow the numbers and precede the
// string slots. Three elements take 20 + 4 + 12 = 36 bytes, not counting any element strings.
int64_t ArrayRecordBytes(const TArray* a) { return kArrayRecordHead + 4 + 4 * ArrayElementCount(a); }

TString* CopyString(const TString* s) { return NewString(s->text, s->size - 1); }

// The element string's copy within one copy pass.
TString* CopyElement(TString* e) {
  if (e == nullptr) return nullptr;
  // A nonzero mark is the address of the copy made earlier in this pass; the new holder adds its
  // own reference.
  if (e->mark != 0) {
    auto* copy = reinterpret_cast<TString*>(e->mark);
    ++copy->count;
    return copy;
  }
  TString* copy = CopyString(e);
  e->mark = reinterpret_cast<uintptr_t>(copy);
  return copy;
}

TArray* CopyArray(TArray* a) {
  // Two values naming the same array get the same copy, so a later write stores it once.
  if (a->mark != 0) {
    auto* copy = reinterpret_cast<TArray*>(a->mark);
    ++copy->count;
    return copy;
  }
  TArray* copy = NewArray(a->type, a->dim1, a->dim2, a->dim3);
  int64_t n = ArrayElementCount(a);
  if (a->type == kTypeStringArray) {
    TString** from = ArrayStrings(a);
    TString** to = ArrayStrings(copy);
    for (int64_t i = 0; i < n; ++i) to[i] = CopyElement(from[i]);
  } else {
    // Ints and floats are both 4 bytes wide, so their bits can be copied without regard to type.
    memcpy(copy->data, a->data, static_cast<size_t>(n) * 4);
  }
  a->mark = reinterpret_cast<uintptr_t>(copy);
  return copy;
}

void PutString(uint8_t* at, uint32_t offset, const TString* s) {
  StoreLe32(at, 1);
  StoreLe32(at + 4, offset);
  StoreLe32(at + 8, static_cast<uint32_t>(s->size));
  memcpy(at + kStringRecordHead, s->text, static_cast<size_t>(s->size));
}

}  // namespace

// --- snapshot copies --------------------------------------------------------

void ClearCopyMarks(const TValue* values, int32_t count) {
  // Sizing and writing leave flags and offsets in the same field; without this pass CopyArray
  // would take such a number for a pointer. Strings held directly by a value need no clearing
  // here, as copying them never looks at the mark.
  for (int32_t i = 0; i < count; ++i) {
    const TValue& v = values[i];
    if (!IsArrayType(v.type) || v.a == nullptr) continue;
    v.a->mark = 0;
    if (v.type != kTypeStringArray) continue;
    TString** e = ArrayStrings(v.a);
    int64_t n = ArrayElementCount(v.a);
    for (int64_t k = 0; k < n; ++k) {
      if (e[k] != nullptr) e[k]->mark = 0;
    }
  }
}

void CopyValueForSave(TValue* dst, const TValue* src) {
  *dst = *src;
  // The whole value was copied above, so name hash and scope are already in place and only the
  // payload needs care.
  switch (src->type) {
    case kTypeInt:
    case kTypeFloat:
      return;
    case kTypeString:
      if (src->s != nullptr) {
        ++src->s->count;
      } else {
        dst->s = NewString("", 0);
      }
      return;
    case kTypeIntArray:
    case kTypeFloatArray:
    case kTypeStringArray:
      // An array is its own type's block: a block of another type (never made
      // by the engine) is not trusted.
      if (src->a != nullptr && src->a->type == src->type) {
        dst->a = CopyArray(src->a);
      } else {
        // The replacement has the value's declared type and a single element, giving the writer a
        // valid block with dimensions of at least 1.
        dst->a = NewArray(src->type, 1, 1, 1);
      }
      return;
    default:
      dst->type = kTypeInt;
      dst->i = 0;
      return;
  }
}

// --- writing ----------------------------------------------------------------

int64_t SizeValuePayload(const TValue* value, uintptr_t mark) {
  // Payload pointers are followed without a null check; CopyValueForSave supplies a block wherever
  // one was missing.
  if (value->type == kTypeString) {
    TString* s = value->s;
    if (s->mark == mark) return 0;
    s->mark = mark;
    return StringRecordBytes(s);
  }
  if (!IsArrayType(value->type)) return 0;
  TArray* a = value->a;
  // The reset pass always reaches the elements: a mark left pending by an
  // earlier pass must not make the counting pass skip a string.
  if (a->mark == mark && mark != 0) return 0;
  a->mark = mark;
  int64_t bytes = ArrayRecordBytes(a);
  if (a->type == kTypeStringArray) {
    TString** e = ArrayStrings(a);
    int64_t n = ArrayElementCount(a);
    for (int64_t k = 0; k < n; ++k) {
      if (e[k] == nullptr || e[k]->mark == mark) continue;
      // Marking at the moment of counting means a string used by several elements, or also held
      // directly by a value, adds its bytes once.
      e[k]->mark = mark;
      bytes += StringRecordBytes(e[k]);
    }
  }
  return bytes;
}

int64_t SizeBlob(const TValueSpan* spans, int span_count) {
  // The reset must finish over every span before counting starts. Were the two mixed, a block
  // shared with a later value would be reset after being counted and then counted again. Two
  // values sharing "abc" give 16 + 0 = 16 bytes.
  for (int s = 0; s < span_count; ++s) {
    for (int32_t i = 0; i < spans[s].count; ++i) SizeValuePayload(&spans[s].values[i], 0);
  }
  int64_t total = 0;
  for (int s = 0; s < span_count; ++s) {
    for (int32_t i = 0; i < spans[s].count; ++i) total += SizeValuePayload(&spans[s].values[i], kMarkPending);
  }
  return total;
}

bool WriteValuePayload(const TValue* value, uint8_t* blob, uint32_t blob_size, uint32_t* offset,
                       uint32_t* word) {
  *word = 0;
  if (value->type == kTypeString) {
    TString* s = value->s;
    // Once written, a block's mark is its offset, and 0 is a valid one: it belongs to the first
    // record in the blob.
    if (s->mark != kMarkPending) {
      *word = static_cast<uint32_t>(s->mark);
      return true;
    }
    int64_t bytes = StringRecordBytes(s);
    // The sum is made in 64 bits, so it cannot wrap around and seem to fit.
    if (*offset + bytes > blob_size) return false;
    PutString(blob + *offset, *offset, s);
    s->mark = *word = *offset;
    *offset += static_cast<uint32_t>(bytes);
    return true;
  }
  if (!IsArrayType(value->type)) return true;
  TArray* a = value->a;
  if (a->mark != kMarkPending) {
    *word = static_cast<uint32_t>(a->mark);
    return true;
  }
  int64_t n = ArrayElementCount(a);
  int64_t head = ArrayRecordBytes(a);
  // Here head covers the fixed words, the spare bytes and all n elements or slots, but not the
  // element strings, which are checked one at a time below.
  if (*offset + head > blob_size) return false;
  uint32_t at = *offset;
  uint8_t* p = blob + at;
  StoreLe32(p, 1);
  StoreLe32(p + 4, at);
  StoreLe32(p + 8, static_cast<uint32_t>(a->dim1));
  StoreLe32(p + 12, static_cast<uint32_t>(a->dim2));
  StoreLe32(p + 16, static_cast<uint32_t>(a->dim3));
  a->mark = *word = at;
  if (a->type != kTypeStringArray) {
    const int32_t* e = ArrayInts(a);
    for (int64_t k = 0; k < n; ++k) StoreLe32(p + kArrayRecordHead + 4 * k, static_cast<uint32_t>(e[k]));
    // The spare bytes are written as zero so that the output does not depend on what the buffer
    // held.
    StoreLe32(p + kArrayRecordHead + 4 * n, 0);
    *offset += static_cast<uint32_t>(head);
    return true;
  }
  StoreLe32(p + kArrayRecordHead, 0);
  // Element strings start right after the slots, with no alignment padding. For a two-element
  // array at offset 0, head is 32; a first string "ab" takes 15 bytes at 32 and the next new
  // string starts at 47.
  uint32_t pos = at + static_cast<uint32_t>(head);
  TString** e = ArrayStrings(a);
  for (int64_t k = 0; k < n; ++k) {
    uint8_t* slot = p + kArrayRecordHead + 4 + 4 * k;
    if (e[k] == nullptr) {
      StoreLe32(slot, 0xFFFFFFFFu);
      continue;
    }
    // The string was already written, by an earlier value or an earlier slot of this array, so the
    // slot only points to it.
    if (e[k]->mark != kMarkPending) {
      StoreLe32(slot, static_cast<uint32_t>(e[k]->mark));
      continue;
    }
    int64_t bytes = StringRecordBytes(e[k]);
    if (pos + bytes > blob_size) return false;
    PutString(blob + pos, pos, e[k]);
    e[k]->mark = pos;
    StoreLe32(slot, pos);
    pos += static_cast<uint32_t>(bytes);
  }
  *offset = pos;
  return true;
}

void WriteValueRecord(const TValue* value, uint32_t offset_word, uint8_t* out) {
  StoreLe32(out, value->hash);
  StoreLe32(out + 4, static_cast<uint32_t>(value->type));
  // The third word has two meanings: the scope for numbers, the payload offset for everything
  // else.
  if (value->type == kTypeInt || value->type == kTypeFloat) {
    StoreLe32(out + 8, static_cast<uint32_t>(value->scope));
    StoreLe32(out + 12, value->u);
  } else {
    StoreLe32(out + 8, offset_word);
    StoreLe32(out + 12, 0);
  }
}

bool WriteValues(const TValueSpan* spans, int span_count, uint8_t* records, uint8_t* blob, uint32_t blob_size) {
  uint32_t offset = 0;
  for (int s = 0; s < span_count; ++s) {
    for (int32_t i = 0; i < spans[s].count; ++i) {
      uint32_t word = 0;
      if (!WriteValuePayload(&spans[s].values[i], blob, blob_size, &offset, &word)) return false;
      WriteValueRecord(&spans[s].values[i], word, records);
      records += kValueRecordBytes;
    }
  }
  // The blob must be filled exactly. Ending short also means that the values differ from those
  // that were sized.
  return offset == blob_size;
}

// --- reading ----------------------------------------------------------------

namespace {

// Returning false lets callers set the reason and fail in a single expression.
bool Fail(std::string* error, const char* why) {
  *error = why;
  return false;
}

bool CheckString(uint32_t off, TBlobCheck* c, std::string* error) {
  auto it = c->kinds.find(off);
  // A record already accepted as a string passes at once, so heavily shared strings are checked a
  // single time.
  if (it != c->kinds.end()) return it->second == kTypeString || Fail(error, "a record read as two types");
  // Testing off first keeps the unsigned subtraction from going below zero. Adding instead could
  // wrap: 0xFFFFFFF8 + 12 becomes 4 in 32 bits.
  if (off > c->size || c->size - off < kStringRecordHead) return Fail(error, "string record outside the blob");
  const uint8_t* p = c->blob + off;
  if (LoadLe32(p + 4) != off) return Fail(error, "string record not at its own offset");
  uint32_t size = LoadLe32(p + 8);
  if (size < 1 || size > kStringMaxSize || size > c->size - off - kStringRecordHead)
    return Fail(error, "string size outside the blob");
  // With a NUL in the last byte, the text found by MakeString is at most size - 1 bytes long.
  if (p[kStringRecordHead + size - 1] != 0) return Fail(error, "string without its NUL");
  c->kinds.emplace(off, static_cast<uint8_t>(kTypeString));
  return true;
}

// The element count of an array record at `off` of an array of `type`, or -1
// with the reason.
int64_t CheckArrayHead(uint32_t off, int type, const TBlobCheck* c, std::string* error) {
  const char* why = nullptr;
  int64_t n = 0;
  if (off > c->size || c->size - off < kArrayRecordHead + 4) {
    why = "array record outside the blob";
  } else {
    const uint8_t* p = c->blob + off;
    int32_t d1 = LoadLe32s(p + 8), d2 = LoadLe32s(p + 12), d3 = LoadLe32s(p + 16);
    // The product is built in 64 bits and compared with the limit before d3 is multiplied in:
    // 100,000 x 100,000 would not fit 32 bits. The last test below also stores the full product in
    // n, which is the count returned.
    n = int64_t{d1} * d2;
    if (LoadLe32(p + 4) != off) {
      why = "array record not at its own offset";
    } else if (d1 < 1 || d2 < 1 || d3 < 1) {
      why = "array dimension below 1";
    } else if (n > ArrayMaxElements(type) || n * d3 > ArrayMaxElements(type)) {
      why = "array too large";
    } else if (4 * (n *= d3) > int64_t{c->size} - off - kArrayRecordHead - 4) {
      why = "array elements outside the blob";
    }
  }
  if (why == nullptr) return n;
  *error = why;
  return -1;
}

bool CheckArray(uint32_t off, int type, TBlobCheck* c, std::string* error) {
  auto it = c->kinds.find(off);
  if (it != c->kinds.end()) return it->second == type || Fail(error, "a record read as two types");
  int64_t n = CheckArrayHead(off, type, c, error);
  if (n < 0) return false;
  // The array is noted before its slots are followed, so a slot pointing back at the array itself
  // is refused as a record of two types.
  c->kinds.emplace(off, static_cast<uint8_t>(type));
  if (type != kTypeStringArray) return true;
  const uint8_t* slots = c->blob + off + kArrayRecordHead + 4;
  for (int64_t k = 0; k < n; ++k) {
    uint32_t e = LoadLe32(slots + 4 * k);
    if (e != 0xFFFFFFFFu && !CheckString(e, c, error)) return false;
  }
  return true;
}

// The block already rebuilt from the record at `off` (one more reference),
// or null.
template <class T>
T* Rebuilt(uint32_t off, TBlobRestore* r) {
  auto it = r->made.find(off);
  if (it == r->made.end()) return nullptr;
  // The map keeps untyped pointers. The cast is sound because the check admits only one type for
  // each offset.
  auto* block = static_cast<T*>(it->second);
  ++block->count;
  return block;
}

TString* MakeString(uint32_t off, TBlobRestore* r) {
  if (TString* s = Rebuilt<TString>(off, r)) return s;
  const uint8_t* p = r->blob + off;
  uint32_t size = LoadLe32(p + 8);
  const char* text = reinterpret_cast<const char*>(p + kStringRecordHead);
  // The text ends at its first NUL, even if the record is longer: size 5 holding "ab", NUL, "c",
  // NUL gives a string of length 2.
  TString* s = NewString(text, static_cast<int64_t>(strnlen(text, size)));
  r->made.emplace(off, s);
  return s;
}

TArray* MakeArray(uint32_t off, int type, TBlobRestore* r) {
  if (TArray* a = Rebuilt<TArray>(off, r)) return a;
  const uint8_t* p = r->blob + off;
  TArray* a = NewArray(type, LoadLe32s(p + 8), LoadLe32s(p + 12), LoadLe32s(p + 16));
  int64_t n = ArrayElementCount(a);
  if (type == kTypeStringArray) {
    const uint8_t* slots = p + kArrayRecordHead + 4;
    TString** e = ArrayStrings(a);
    for (int64_t k = 0; k < n; ++k) {
      uint32_t at = LoadLe32(slots + 4 * k);
      // A string named by several slots is built once and gains a reference for each further slot.
      e[k] = at == 0xFFFFFFFFu ? nullptr : MakeString(at, r);
    }
  } else {
    int32_t* e = ArrayInts(a);
    // Numbers begin right after the dimensions, at byte 20, whereas string slots begin at byte 24.
    for (int64_t k = 0; k < n; ++k) e[k] = LoadLe32s(p + kArrayRecordHead + 4 * k);
  }
  r->made.emplace(off, a);
  return a;
}

}  // namespace

bool CheckValueRecord(const uint8_t* record, TBlobCheck* check, std::string* error) {
  // All 32 bits of the type are tested because RestoreValue narrows it to 16; 0x10001 would
  // otherwise pass as type 1.
  uint32_t type = LoadLe32(record + 4);
  uint32_t off = LoadLe32(record + 8);
  switch (type) {
    case kTypeInt:
    case kTypeFloat:
      return true;
    case kTypeString:
      return CheckString(off, check, error);
    case kTypeIntArray:
    case kTypeFloatArray:
    case kTypeStringArray:
      return CheckArray(off, static_cast<int>(type), check, error);
    default:
      return Fail(error, "value type outside 0-5");
  }
}

void RestoreValue(TValue* dst, const uint8_t* record, TBlobRestore* restore, int scope) {
  *dst = TValue{};
  dst->hash = LoadLe32(record);
  dst->type = static_cast<int16_t>(LoadLe32(record + 4));
  // The scope stored in a number's record is not used; the caller decides it for every type.
  dst->scope = static_cast<int16_t>(scope);
  uint32_t off = LoadLe32(record + 8);
  switch (dst->type) {
    case kTypeInt:
    case kTypeFloat:
      dst->u = LoadLe32(record + 12);
      break;
    case kTypeString:
      dst->s = MakeString(off, restore);
      break;
    // Only the three array types can arrive here, given that the record was checked.
    default:
      dst->a = MakeArray(off, dst->type, restore);
      break;
  }
}
