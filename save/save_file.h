// The save snapshot and the save file.
//
// A save point copies the main thread's frames and values, the save-global
// variables, the audio state, the message-window flag and the backlog into
// the snapshot; every later save writes that snapshot, so a loaded game
// starts again at the last save point. A save file (little-endian, every
// field written at its offset, never a struct):
//   the 42,336-byte header (fields below),
//   the thumbnail, width x height x 4 bytes (B, G, R, x), when the width is
//   not 0,
//   depth + 1 frame records of 168 bytes, the outermost first,
//   the save-global, thread-local and stack value records, 16 bytes each,
//   the blob (save/value_codec.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vm/value.h"

struct TScriptObject;

constexpr int kSaveHeaderSize = 42336;
constexpr int kSaveFrameSize = 168;
constexpr int kSaveCommentSize = 512;
constexpr int kSaveFrameMax = 256;
constexpr char kSaveMagic[16] = "OvraniSavV1.105";

// The header, one row per field: name, offset, size. The fields tile the
// header from 0 to 42,336 in this order.
#define OVRANI_SAVE_HEADER_FIELDS(X)                                      \
  X(Magic, 0, 16)             /* "OvraniSavV1.105" and its NUL */          \
  X(Comment, 16, 512)         /* the save point's comment, NUL-ended */    \
  X(Depth, 528, 4)            /* the main thread's innermost frame */      \
  X(ThumbWidth, 532, 4)       /* 0: no thumbnail */                        \
  X(ThumbHeight, 536, 4)                                                   \
  X(GlobalCount, 540, 4)      /* save-global value records */              \
  X(ThreadCount, 544, 4)      /* thread-local value records */             \
  X(StackCount, 548, 4)       /* stack value records */                    \
  X(BlobSize, 552, 4)                                                      \
  X(Sound, 556, 1776)         /* the sound slots' save block */            \
  X(WindowOpen, 2332, 4)      /* the message window was open */            \
  X(Backlog, 2336, 40000)     /* the message backlog */

enum class TSaveField {
#define OVRANI_SAVE_FIELD_ENUM(name, offset, size) name,
  OVRANI_SAVE_HEADER_FIELDS(OVRANI_SAVE_FIELD_ENUM)
#undef OVRANI_SAVE_FIELD_ENUM
};

struct TFieldPlace {
  const char* name;
  int offset;
  int size;
};
const TFieldPlace& SaveFieldPlace(TSaveField field);
const TFieldPlace* SaveHeaderFields(int* count);

// The current save header: the snapshot's head, the first thing written to
// and read from a save file.
struct TSaveHeader {
  uint8_t bytes[kSaveHeaderSize];
};
uint8_t* SaveHeaderField(TSaveHeader* header, TSaveField field);
const uint8_t* SaveHeaderField(const TSaveHeader* header, TSaveField field);
uint32_t SaveHeaderWord(const TSaveHeader* header, TSaveField field);
void SetSaveHeaderWord(TSaveHeader* header, TSaveField field, uint32_t value);

// One saved call frame. Code addresses are byte offsets from the start of
// the named object's code; 0 is "none" for the five targets.
struct TSaveFrame {
  char name[128];  // the object's name (START.OVO), NUL-padded
  int32_t ip;
  int32_t locals_base;
  int32_t count;
  int32_t discard;
  int32_t line;
  int32_t decide;
  int32_t cancel;
  int32_t skip;
  int32_t break_target;
  int32_t return_override;
};
// The 168 bytes of a frame record, and back.
void SaveFrameToBytes(const TSaveFrame& frame, uint8_t* out);
void SaveFrameFromBytes(const uint8_t* in, TSaveFrame* frame);

// The snapshot and the flags of saving.
struct TSaveState {
  TSaveHeader header;
  TSaveFrame frames[kSaveFrameMax];
  std::vector<TValue> globals;  // copies of the save-global variables
  std::vector<TValue> locals;   // of the main thread's thread-local variables
  std::vector<TValue> stack;    // of its value stack
  std::vector<uint8_t> thumbnail;  // width x height x 4, sizes in the header
  bool has_thumbnail = false;
  std::string load_path;  // OS path of the file a load request named
  int save_enabled = 0;
  int save_menu_enabled = 0;
  int snapshot_taken = 0;
  int just_loaded = 0;  // set by every load request, cleared by every save
};
TSaveState& SaveState();
TSaveHeader* GetSaveHeader();

// Copies the main thread into the snapshot (nothing without a main thread).
void TakeSaveSnapshot();
// Releases the snapshot's copies; the three counts become 0.
void FreeSaveSnapshot();
// Writes the snapshot to the OS path, then the system file whatever became
// of the save. A write that fails shows "ファイルの書き込みでエラーが発生しました"
// and keeps the previous file. False when nothing was written: LOADSAVEDISABLE
// set, no snapshot taken since the last reset or load, or the failure.
bool WriteSaveFile(const std::string& os_path);
// Reads the file of the load path, checks all of it, and only then rebuilds
// the main thread at the saved position. False (with the reason) when the
// file cannot be read or fails a check: nothing has changed then.
bool LoadSaveFile(std::string* error = nullptr);
// What a load request checks before it asks for the load: all of
// LoadSaveFile's checks, nothing restored.
bool CheckSaveFile(const std::string& os_path, std::string* error = nullptr);
// The header's message-window flag, for the start event after a load.
int GetSavedWindowOpen();
// The sound slots from the header, after a load.
void RestoreSavedAudio();

// The engine reset: the flags of saving (and the snapshot-taken flag) clear;
// the snapshot's copies are released and its backlog copy cleared; the first
// reset gives the header its magic.
void ClearSaveFlags();
void ResetSaveSnapshot();
// Back to the state of a new process (tests).
void ResetSavingForTests();
// The header's comment (the save point sets it).
const char* GetSaveComment();
void SetSaveComment(const char* text);
// A comment field of 512 bytes: the text cut at 511 bytes (never inside a
// two-byte character), zero-padded.
void PutSaveComment(uint8_t* field, const char* text);

// --- the file as read ---------------------------------------------------------
struct TParsedSave {
  const uint8_t* header = nullptr;  // kSaveHeaderSize bytes
  int32_t depth = 0;
  int32_t thumb_width = 0, thumb_height = 0;
  const uint8_t* thumbnail = nullptr;  // null without one
  std::vector<TSaveFrame> frames;
  int32_t global_count = 0, thread_count = 0, stack_count = 0;
  const uint8_t* globals = nullptr;
  const uint8_t* locals = nullptr;
  const uint8_t* stack = nullptr;
  const uint8_t* blob = nullptr;
  uint32_t blob_size = 0;
};
// Every size, count, offset and record of the bytes, without looking at the
// script objects: false with the reason on the first fault. The parsed views
// point into `data`.
bool ParseSaveBytes(const uint8_t* data, size_t size, TParsedSave* out, std::string* error);
// Every saved object loads and holds the saved instruction offsets; the
// objects in frame order.
bool CheckSavedObjects(const TParsedSave& save, std::vector<TScriptObject*>* objects, std::string* error);
