// Compiled script objects (".ovo"): the file format, the loaded records, the
// function lookup and the call-site cache.
//
// File layout (little-endian): 16-byte magic "OvraniObjV1.000\0" (plain) or
// "OvraniObjX1.000\0" (code block scrambled), u32 entry offset (0xFFFFFFFF
// none), u32 line count, u32 function count n, n x {u32 name hash, u32 code
// offset}, u32 code size s, s bytes of code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TReadMark;

constexpr char kObjectMagicPlain[16] = "OvraniObjV1.000";
constexpr char kObjectMagicScrambled[16] = "OvraniObjX1.000";
constexpr int kObjectNameMax = 127;
// Bytes of 0xFF after every code block: an instruction cut off by the end of
// the block reads them as operands and then meets an opcode that ends the
// thread, so operand reads never leave the allocation.
constexpr int kCodeGuard = 32;
// Line counts beyond this are damage, not scripts (the bitmap of read marks
// would be absurd).
constexpr int32_t kObjectMaxLines = 1 << 24;

struct TFunctionEntry {
  uint32_t hash;
  uint32_t offset;
};

// A code block that a reload replaced while frames still ran in it; kept
// until no frame points into it.
struct TRetiredCode {
  uint8_t* code;
  uint32_t size;
  TRetiredCode* next;
};

struct TScriptObject {
  char name[128];       // base name + ".ovo", upper case
  uint64_t file_time;   // 0 for files inside archives (never reloaded)
  uint32_t name_key;    // Crc32String(name)
  int32_t function_count;
  int32_t code_size;
  int32_t entry;        // -1 when none
  int32_t line_count;
  TReadMark* read_marks;
  TFunctionEntry* functions;
  uint8_t* code;        // code_size bytes followed by kCodeGuard guard bytes
  TScriptObject* next;
  TRetiredCode* retired;
};

// The parsed contents of an object file.
struct TParsedObject {
  bool scrambled = false;
  int32_t entry = -1;
  int32_t line_count = 0;
  std::vector<TFunctionEntry> functions;
  std::vector<uint8_t> code;  // descrambled
};

// Checks every count, size and offset against the data; false with a reason.
bool ParseScriptObject(const uint8_t* data, size_t size, TParsedObject* out, std::string* error);

// --- where object files come from ----------------------------------------
// The loader reads through this seam. `query` answers whether the named file
// exists and its time (0 inside archives); `read` reads the whole file;
// `mount_scenario` (optional) mounts the scenario packs when a file is missing.
struct TObjectSource {
  bool (*query)(const char* name, uint64_t* time);
  bool (*read)(const char* name, std::vector<uint8_t>* bytes);
  void (*mount_scenario)();
};
void SetObjectSource(const TObjectSource& source);
// The packs (PackQueryFile, PackReadWholeFile, MountScenarioPacksForObject).
const TObjectSource& DefaultObjectSource();
const TObjectSource& GetObjectSource();

// The object name for a file name: base name, ".ovo", upper case, at most
// 127 bytes (a longer one is reported and cut).
std::string ObjectNameOf(const char* file_name);

// Loads (or reloads when the file time changed) and answers the object. A file
// that cannot be read gives the Retry/Cancel box until it loads; Cancel ends
// the program.
TScriptObject* LoadScriptObject(const char* name);
// The same without the box: null and a reason on failure.
TScriptObject* TryLoadScriptObject(const char* name, std::string* error);
TScriptObject* GetObjectList();
// Frees every object (process end and tests).
void FreeAllObjects();

// The object whose code block (current or replaced) holds p; with code and
// size of that block.
TScriptObject* FindObjectOfCode(const uint8_t* p, uint8_t** code = nullptr, uint32_t* size = nullptr);
TScriptObject* FindCurrentObject();

// The function's code address: in `from`'s object first, then in the first
// object in list order that has it. Null (after a report) when none has it.
uint8_t* FindFunctionFrom(uint32_t hash, const uint8_t* from, TScriptObject** found = nullptr);
uint8_t* FindFunction(uint32_t hash);

// Loads the object, resets the current thread and points frame 0 at the entry.
// False when the object has no entry function (reported); the thread then ends.
bool StartScriptFile(const char* name);
// Native call into a script function with n arguments already pushed; runs on
// the interpreter's next turn.
void CallScriptFunction(uint32_t hash, int n);
// Opens the frame of a call whose n arguments are pushed: int n is pushed,
// arguments and count move to the new frame (just below its locals base), and
// it starts at `target` in the code of `in`.
void EnterScriptFunction(int n, uint8_t* target, const TScriptObject* in);

// --- the call-site cache ----------------------------------------------------
// A call site's cache word holds 1 + an index into this table. An entry is
// used only while its hash matches the site's and no object was reloaded since
// it was resolved; otherwise the site resolves again. So a damaged cache word
// or a reload never sends a call to a stale address.
struct TCallTarget {
  uint32_t hash;
  uint32_t generation;
  const TScriptObject* caller;
  TScriptObject* callee;
  uint32_t offset;
};
extern std::vector<TCallTarget> g_call_targets;
extern uint32_t g_code_generation;
// Resolves the call at a site in the block of `caller`, writes the site's cache
// word and answers the target (null when the function is missing).
uint8_t* ResolveCallSite(uint8_t* cache_word, uint32_t hash, const uint8_t* site,
                         TScriptObject** callee);
// How many times call sites were resolved by searching (tests).
int CallResolveCount();
