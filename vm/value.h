// Script values: the 16-byte TValue used on the value stack and in the
// variable tables, the reference-counted string and array blocks, the
// value-stack operations every built-in uses, and the variable lookups by name
// hash. Everything works on the current thread and its innermost frame
// (SetCurrentThread); window thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TThread;
struct TFrame;

// Value types. Arrays are the scalar type + 3.
enum : int16_t {
  kTypeInt = 0,
  kTypeFloat = 1,
  kTypeString = 2,
  kTypeIntArray = 3,
  kTypeFloatArray = 4,
  kTypeStringArray = 5,
};

// Scopes; the compiler picks one from the first character of the name.
enum : int16_t {
  kScopePersistent = 0,  // "#": process-wide, kept across engine resets
  kScopeSaveGlobal = 1,  // "@": process-wide, emptied by every engine reset
  kScopeThread = 2,      // "%": the current thread's table
  kScopeLocal = 3,       // "_": a value-stack slot relative to the locals base
};

// A reference-counted Shift-JIS string. `size` counts the terminating NUL, so
// the empty string has size 1. `mark` belongs to the save writers; it is
// pointer-sized because they keep the address of a copy in it.
struct TString {
  int32_t count;
  uintptr_t mark;
  int32_t size;
  char text[];
};

// A reference-counted array of one to three dimensions (dim1 outermost; a
// one-dimensional array of n elements is 1 x 1 x n). Int and float elements are
// 4 bytes; string elements are TString pointers (null reads as ""), so their
// storage is pointer-sized. `type` is the array's value type (3, 4 or 5).
struct TArray {
  int32_t count;
  uintptr_t mark;
  int32_t type;
  int32_t dim1, dim2, dim3;
  uint64_t data[];
};

// The script value. On the stack and in the tables; the save files write it
// field by field, so its memory layout is ours: type and scope are 16 bits
// wide here to leave a pointer-sized payload in 16 bytes.
struct TValue {
  uint32_t hash;  // CRC-32 of the variable's full name; meaningless on temporaries
  int16_t type;
  int16_t scope;
  union {
    int32_t i;
    uint32_t u;
    float f;  // the float's bits share the int's bytes
    TString* s;
    TArray* a;
    void* p;
  };
};
static_assert(sizeof(TValue) == 16, "TValue must stay 16 bytes");

// A variable table: entries in creation order.
struct TVarTable {
  TValue* v = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

// The largest array the engine makes, in elements (64 MiB of int elements);
// bigger requests are script errors, never huge allocations.
constexpr int64_t kArrayMaxElements = int64_t{1} << 24;
// A string array's elements are pointers, and most hold a string block of
// their own: its largest size is a sixteenth of that (1 Mi elements, some
// 50 MB with their empty strings).
constexpr int64_t kStringArrayMaxElements = kArrayMaxElements / 16;
inline int64_t ArrayMaxElements(int type) {
  return type == kTypeStringArray ? kStringArrayMaxElements : kArrayMaxElements;
}
// The largest string, in bytes with its NUL.
constexpr int64_t kStringMaxSize = int64_t{1} << 28;

// The current thread and its innermost frame, used directly by every stack
// operation (set by SetCurrentThread).
extern TThread* g_cur_thread;
extern TFrame* g_cur_frame;
// The persistent and save-global tables (the interpreter reads them through
// slot hints directly; everything else uses the functions below).
extern TVarTable g_persistent_vars;
extern TVarTable g_save_global_vars;

// --- blocks -----------------------------------------------------------------
// A new string of `length` bytes of `text` plus a NUL, count 1. Null `text`
// gives `length` zero bytes. A length beyond kStringMaxSize is a script error
// and gives the empty string.
TString* NewString(const char* text, int64_t length);
TString* NewStringZ(const char* text);
// left text then right text, count 1.
TString* ConcatStrings(const TString* left, const TString* right);
inline const char* StringText(const TString* s) { return s ? s->text : ""; }
inline int32_t StringLength(const TString* s) { return s ? s->size - 1 : 0; }
void ReleaseString(TString* s);

// A new array of the given type (3, 4 or 5) and dimensions, every element 0,
// 0.0 or null, count 1. A dimension below 1 or a total above
// ArrayMaxElements(type) is a script error and answers null.
TArray* NewArray(int type, int32_t dim1, int32_t dim2, int32_t dim3);
inline int64_t ArrayElementCount(const TArray* a) {
  return int64_t{a->dim1} * a->dim2 * a->dim3;
}
inline int32_t* ArrayInts(TArray* a) { return reinterpret_cast<int32_t*>(a->data); }
inline float* ArrayFloats(TArray* a) { return reinterpret_cast<float*>(a->data); }
inline TString** ArrayStrings(TArray* a) { return reinterpret_cast<TString**>(a->data); }
void ReleaseArray(TArray* a);

inline bool IsRefType(int type) { return type >= kTypeString && type <= kTypeStringArray; }

// --- values -----------------------------------------------------------------
// Drops one reference of a string or array payload (freeing at 0); the record
// itself is left as it is.
inline void ReleaseValue(TValue* v) {
  if (v->type == kTypeString) {
    ReleaseString(v->s);
  } else if (v->type >= kTypeIntArray && v->type <= kTypeStringArray) {
    ReleaseArray(v->a);
  }
}
// Adds one reference to a string or array payload.
inline void AddValueRef(TValue* v) {
  if (IsRefType(v->type) && v->p != nullptr) ++*static_cast<int32_t*>(v->p);
}
// Copies the 16 bytes and adds one reference for strings and arrays.
inline void CopyValue(TValue* dst, const TValue* src) {
  *dst = *src;
  AddValueRef(dst);
}
// Writes the empty default payload of v's type (0, 0.0, "", a 1 x 1 x 1 array);
// hash, type and scope stay.
void InitValue(TValue* v);

// --- the value stack of the current thread ----------------------------------
TValue* StackTop();
void PushInt(int32_t n);
void PushFloat(float f);
void PushString(const char* text);
// Moves the value onto the stack: no reference is added.
void PushValue(const TValue* v);
// Count - 1, then ReleaseValue of the dropped entry. Nothing below the
// frame's base is popped (see FrameHolds).
void PopValue();
// The lowest stack entry the current frame may take values from: its locals
// base (1 in a thread's outermost frame, whose entry 0 is the dummy). Below it
// lie the frame's arguments and its callers' values, which they still own.
int32_t FrameBase();
// True when the top n entries (n >= 0) lie in the current frame. Otherwise
// the script error reports damaged code and the thread ends (taking them
// would free values a caller still uses).
bool FrameHolds(int64_t n);
// The stack count of the current frame and the stack itself.
int32_t StackCount();
TValue* StackEntry(int32_t index);
// Grows the current thread's stack when count >= capacity - 8 (by 256).
// False when it has reached kStackMaxEntries: the script error has ended the
// thread, and pushes beyond the capacity are dropped.
bool StackGrowIfNeeded(TThread* t);
// The top n values, taken off the stack (moved: no reference added), deepest
// first; only the current frame's own (FrameHolds: none when n reaches below
// its base).
std::vector<TValue> TakeStackValues(int n);
void ReleaseValues(std::vector<TValue>* values);
// A callee's arguments as every call leaves them: the values in their order,
// then int n, with the current frame's locals base just above. `copy` pushes
// new references and leaves the values alone; otherwise they are moved.
void PushCallArguments(std::vector<TValue>* values, bool copy);

// --- variables --------------------------------------------------------------
// The process-wide tables. The persistent table is made by the system-file
// loader (CreatePersistentTable); the save-global table by the engine reset
// (ResetSaveGlobals). Both are made with capacity 1024 on first use otherwise.
TVarTable* GetPersistentTable();
TVarTable* GetSaveGlobalTable();
void CreatePersistentTable(int32_t capacity);
// Creates the save-global table (capacity 1024) or releases every value in it;
// count 0.
void ResetSaveGlobals();
// Releases and frees both tables (process end, tests).
void FreeGlobalTables();

// Key: name hash and scope. The hint is a 16-bit slot in the bytecode: a local
// slot for scope 3, the last found index for scopes 0 and 1.
TValue* FindVariable(const TValue* key, int16_t* hint);
TValue* FindOrAddVariable(const TValue* key, int16_t* hint);
// FindOrAddVariable, release the old contents, copy the key's 16 bytes in (its
// reference moves into the variable).
TValue* StoreVariable(const TValue* key, int16_t* hint);
// Persistent, then save-global, then the current thread's table.
TValue* FindVariableAnyScope(uint32_t hash);
// Persistent, then save-global.
TValue* FindGlobalVariable(uint32_t hash);
// Pops n (1-3) int subscripts, last first, and answers the element index,
// each subscript wrapping modulo its dimension.
int32_t PopArrayIndex(const TValue* array, int n);
// The element index for subscripts given innermost last (s[n-1] is the last
// subscript); what PopArrayIndex computes.
int32_t ArrayIndexOf(const TArray* a, const int32_t* subs, int n);

// A local slot outside the current stack is reported and reaches this dummy
// (an int 0 each time it is handed out).
TValue* LocalSlotDummy();
// The local at locals base + slot, or the dummy after a report.
TValue* LocalSlot(int32_t slot);
// Appends a zeroed entry to a table (growing by 256 at capacity - 8).
TValue* AppendVariable(TVarTable* table);
