/*
 * Turns a running script's state into a save file and back. TakeSaveSnapshot copies values,
 * frames, sound state and backlog into g_state, and WriteSaveFile later lays that copy out as
 * header, thumbnail, frame records, value records and blob. Reading goes through ParseSaveBytes,
 * which checks the bytes alone, and CheckSavedObjects, which checks code offsets against the
 * script objects; LoadSaveFile replaces the live thread and globals after both have passed. A save
 * therefore needs a snapshot first, and a load drops the snapshot, so a new one must be taken
 * before the next write.
 */
#include "save/save_file.h"

#include <cstring>

#include "files/env.h"
#include "files/le_field.h"
#include "files/msgbox.h"
#include "files/save_folder.h"
#include "files/sjis.h"
#include "graphics/page.h"
#include "media/sound_slots.h"
#include "platform/exit.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "save/save_hooks.h"
#include "save/system_file.h"
#include "save/value_codec.h"
#include "text/backlog.h"
#include "text/message.h"
#include "vm/object.h"
#include "vm/readmark.h"
#include "vm/thread.h"

TSaveHooks g_save_hooks;

namespace {

// SaveFieldPlace indexes this table by the enum's value, so the rows must stand in the order of
// TSaveField.
constexpr TFieldPlace kHeaderFields[] = {
#define OVRANI_SAVE_FIELD_ROW(name, offset, size) {#name, offset, size},
    OVRANI_SAVE_HEADER_FIELDS(OVRANI_SAVE_FIELD_ROW)
#undef OVRANI_SAVE_FIELD_ROW
};
constexpr int kHeaderFieldCount = sizeof kHeaderFields / sizeof kHeaderFields[0];

// Checked at compile time: the first field starts at 0, the next ones start where their
// predecessor ends, and the last ends at kSaveHeaderSize. A gap, an overlap or a wrong size stops
// the build.
constexpr bool FieldsTile() {
  int at = 0;
  for (const TFieldPlace& f : kHeaderFields) {
    if (f.offset != at) return false;
    at += f.size;
  }
  return at == kSaveHeaderSize;
}
static_assert(FieldsTile(), "the save header's fields must tile its 42,336 bytes");

// The ten words of a frame record after its 128-byte name.
struct TFrameWord {
  int offset;
  int32_t TSaveFrame::*field;
};
constexpr TFrameWord kFrameWords[] = {
    {128, &TSaveFrame::ip},      {132, &TSaveFrame::locals_base}, {136, &TSaveFrame::count},
    {140, &TSaveFrame::discard}, {144, &TSaveFrame::line},        {148, &TSaveFrame::decide},
    {152, &TSaveFrame::cancel},  {156, &TSaveFrame::skip},        {160, &TSaveFrame::break_target},
    {164, &TSaveFrame::return_override},
};

TSaveState g_state;
// Tells whether ResetSaveSnapshot has done its one-time setup of the header.
bool g_header_made = false;

// `to` must have been emptied by FreeSaveSnapshot first, because its elements are overwritten
// without being released.
void CopyValues(const TValue* from, int32_t count, std::vector<TValue>* to) {
  to->resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) CopyValueForSave(&(*to)[static_cast<size_t>(i)], &from[i]);
}

// A code address as an offset from the start of its block; 0 when it lies
// outside the block (nothing else can be saved for it).
int32_t OffsetIn(const uint8_t* p, const uint8_t* code, uint32_t size) {
  // The limit reaches into the guard bytes after the code because an instruction pointer may stand
  // at the very end. For targets 0 doubles as "none": LoadSaveFile turns it back into a null
  // pointer.
  if (p == nullptr || code == nullptr || p < code || p >= code + size + kCodeGuard) return 0;
  return static_cast<int32_t>(p - code);
}

// Returns false so that a check can end in `return Fail(...)`. Callers that do not want the reason
// may pass a null `error`.
bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

// Read as signed so that ParseSaveBytes can recognise and refuse negative counts.
int32_t HeaderInt(const uint8_t* header, TSaveField f) { return LoadLe32s(header + SaveFieldPlace(f).offset); }

std::string SaveFolderOs() { return SaveFolderOsPath("savedata"); }

}  // namespace

// --- the header and frame records -----------------------------------------------

const TFieldPlace& SaveFieldPlace(TSaveField field) { return kHeaderFields[static_cast<int>(field)]; }

const TFieldPlace* SaveHeaderFields(int* count) {
  *count = kHeaderFieldCount;
  return kHeaderFields;
}

uint8_t* SaveHeaderField(TSaveHeader* header, TSaveField field) {
  return header->bytes + SaveFieldPlace(field).offset;
}
const uint8_t* SaveHeaderField(const TSaveHeader* header, TSaveField field) {
  return header->bytes + SaveFieldPlace(field).offset;
}
uint32_t SaveHeaderWord(const TSaveHeader* header, TSaveField field) {
  return LoadLe32(SaveHeaderField(header, field));
}
void SetSaveHeaderWord(TSaveHeader* header, TSaveField field, uint32_t value) {
  StoreLe32(SaveHeaderField(header, field), value);
}

// The record is zeroed first, so the bytes behind the name are the same for the same frame. The
// name is cut one byte short of its field, which leaves a terminating NUL.
void SaveFrameToBytes(const TSaveFrame& frame, uint8_t* out) {
  memset(out, 0, kSaveFrameSize);
  memcpy(out, frame.name, strnlen(frame.name, sizeof frame.name - 1));
  for (const TFrameWord& w : kFrameWords) StoreLe32(out + w.offset, static_cast<uint32_t>(frame.*w.field));
}

void SaveFrameFromBytes(const uint8_t* in, TSaveFrame* frame) {
  // Taken as it stands, possibly without a NUL; ParseSaveBytes tests for one before the name is
  // used as a string.
  memcpy(frame->name, in, sizeof frame->name);
  for (const TFrameWord& w : kFrameWords) frame->*w.field = LoadLe32s(in + w.offset);
}

TSaveState& SaveState() { return g_state; }
TSaveHeader* GetSaveHeader() { return &g_state.header; }

const char* GetSaveComment() {
  // The field ends in a NUL however the bytes came in.
  g_state.header.bytes[SaveFieldPlace(TSaveField::Comment).offset + kSaveCommentSize - 1] = 0;
  return reinterpret_cast<const char*>(SaveHeaderField(&g_state.header, TSaveField::Comment));
}

// A null text empties the field. At most kSaveCommentSize - 1 bytes go over the zeroed field, so
// the last byte remains NUL.
void PutSaveComment(uint8_t* field, const char* text) {
  memset(field, 0, kSaveCommentSize);
  const char* p = text != nullptr ? text : "";
  memcpy(field, p, SjisCutLength(p, kSaveCommentSize - 1));
}

void SetSaveComment(const char* text) { PutSaveComment(SaveHeaderField(&g_state.header, TSaveField::Comment), text); }

// --- the snapshot ---------------------------------------------------------------

void TakeSaveSnapshot() {
  // The previous copies must be released before CopyValues refills the arrays.
  FreeSaveSnapshot();
  TThread* main = FindThread(0);
  if (main == nullptr) return;
  TSaveState& s = g_state;
  TSaveHeader* h = &s.header;
  memcpy(SaveHeaderField(h, TSaveField::Magic), kSaveMagic, sizeof kSaveMagic);
  // Index of the innermost frame, not a count: depth 0 means one frame, hence the loops that run
  // up to and including it.
  int32_t depth = main->depth;
  TVarTable* globals = GetSaveGlobalTable();
  int32_t global_count = globals->v != nullptr ? globals->count : 0;
  // The innermost frame's count is the number of live stack values; ParseSaveBytes insists that
  // the two agree.
  int32_t stack_count = main->frames[depth].count;
  if (stack_count > main->stack_capacity) stack_count = main->stack_capacity;
  // Marks are cleared over all three arrays before the first copy starts. A clear placed between
  // the copies would wipe marks while copying is still under way.
  ClearCopyMarks(globals->v, global_count);
  ClearCopyMarks(main->locals.v, main->locals.count);
  ClearCopyMarks(main->stack, stack_count);
  CopyValues(globals->v, global_count, &s.globals);
  CopyValues(main->locals.v, main->locals.count, &s.locals);
  CopyValues(main->stack, stack_count, &s.stack);
  SetSaveHeaderWord(h, TSaveField::Depth, static_cast<uint32_t>(depth));
  SetSaveHeaderWord(h, TSaveField::GlobalCount, static_cast<uint32_t>(s.globals.size()));
  SetSaveHeaderWord(h, TSaveField::ThreadCount, static_cast<uint32_t>(s.locals.size()));
  SetSaveHeaderWord(h, TSaveField::StackCount, static_cast<uint32_t>(s.stack.size()));
  for (int32_t k = 0; k <= depth; ++k) {
    const TFrame& f = main->frames[k];
    TSaveFrame& out = s.frames[k];
    out = TSaveFrame{};
    uint8_t* code = nullptr;
    uint32_t size = 0;
    // Code addresses are valid in this process only, so a frame is saved as its object's name plus
    // offsets. If no object owns the address the name stays empty, and ParseSaveBytes then refuses
    // the frame, so WriteSaveFile writes no such save.
    if (const TScriptObject* o = FindObjectOfCode(f.ip, &code, &size)) {
      memcpy(out.name, o->name, strnlen(o->name, sizeof out.name - 1));
      out.ip = OffsetIn(f.ip, code, size);
      out.decide = OffsetIn(f.decide_target, code, size);
      out.cancel = OffsetIn(f.cancel_target, code, size);
      out.skip = OffsetIn(f.skip_target, code, size);
      out.break_target = OffsetIn(f.break_target, code, size);
      out.return_override = OffsetIn(f.return_override, code, size);
    }
    // These are plain numbers, with locals_base an index into the stack, and need no translation.
    out.locals_base = f.locals_base;
    out.count = f.count;
    out.discard = f.discard;
    out.line = f.line;
  }
  StoreSoundState(h->bytes);
  SetSaveHeaderWord(h, TSaveField::WindowOpen, static_cast<uint32_t>(IsMessageWindowOpen()));
  memcpy(SaveHeaderField(h, TSaveField::Backlog), GetBacklogBuffer(), kBacklogSize);
  // Set last, once the header, values and frames are complete; WriteSaveFile looks at this flag.
  s.snapshot_taken = 1;
}

void FreeSaveSnapshot() {
  // The arrays keep their capacity for the next snapshot. The snapshot_taken flag is left alone,
  // so callers that drop a snapshot for good clear it themselves.
  for (auto* values : {&g_state.globals, &g_state.locals, &g_state.stack}) {
    for (TValue& v : *values) ReleaseValue(&v);
    values->clear();
  }
}

void ClearSaveFlags() {
  // Only the flags change. The copied values stay allocated until the next FreeSaveSnapshot, but
  // WriteSaveFile no longer writes them.
  g_state.save_enabled = 0;
  g_state.save_menu_enabled = 0;
  g_state.snapshot_taken = 0;
}

void ResetSaveSnapshot() {
  // First call only. Later resets keep the header, the comment and thumbnail size among its
  // fields, and empty just the backlog.
  if (!g_header_made) {
    g_header_made = true;
    memset(g_state.header.bytes, 0, sizeof g_state.header.bytes);
    memcpy(SaveHeaderField(&g_state.header, TSaveField::Magic), kSaveMagic, sizeof kSaveMagic);
    for (auto* values : {&g_state.globals, &g_state.locals, &g_state.stack}) values->reserve(1024);
  }
  FreeSaveSnapshot();
  memset(SaveHeaderField(&g_state.header, TSaveField::Backlog), 0, kBacklogSize);
  g_state.snapshot_taken = 0;
}

void ResetSavingForTests() {
  FreeSaveSnapshot();
  g_state.thumbnail.clear();
  g_state.has_thumbnail = false;
  g_state.load_path.clear();
  g_state.save_enabled = g_state.save_menu_enabled = g_state.snapshot_taken = g_state.just_loaded = 0;
  memset(g_state.header.bytes, 0, sizeof g_state.header.bytes);
  memset(g_state.frames, 0, sizeof g_state.frames);
  // Makes the next ResetSaveSnapshot set up the header again, as at program start.
  g_header_made = false;
}

// --- writing ----------------------------------------------------------------------

bool WriteSaveFile(const std::string& os_path) {
  // With saving disabled, the system file is not written either.
  if (GetEnvLoadSaveDisable()) return false;
  TSaveState& s = g_state;
  bool written = false;
  // A file written without a snapshot would hold the header of one game and
  // the (empty) values of none.
  if (s.snapshot_taken) {
    TSaveHeader* h = &s.header;
    int64_t thumb = int64_t{SaveHeaderWord(h, TSaveField::ThumbWidth)} * SaveHeaderWord(h, TSaveField::ThumbHeight) * 4;
    // The size in the header and the pixels held must agree, or the frames would be looked for at
    // the wrong place. On a mismatch the save goes out without a thumbnail, and the shared header
    // is changed to say so.
    if (!s.has_thumbnail || thumb == 0 || thumb != static_cast<int64_t>(s.thumbnail.size())) {
      SetSaveHeaderWord(h, TSaveField::ThumbWidth, 0);
      SetSaveHeaderWord(h, TSaveField::ThumbHeight, 0);
      thumb = 0;
    }
    // Globals, locals, stack: the order in which ParseSaveBytes finds the records and LoadSaveFile
    // restores them.
    const TValueSpan spans[] = {
        {s.globals.data(), static_cast<int32_t>(s.globals.size())},
        {s.locals.data(), static_cast<int32_t>(s.locals.size())},
        {s.stack.data(), static_cast<int32_t>(s.stack.size())},
    };
    // Measured before anything is written, because the header that goes in front has to announce
    // it.
    int64_t blob = SizeBlob(spans, 3);
    int32_t depth = static_cast<int32_t>(SaveHeaderWord(h, TSaveField::Depth));
    int64_t records = kValueRecordBytes * static_cast<int64_t>(spans[0].count + spans[1].count + spans[2].count);
    int64_t frames = int64_t{kSaveFrameSize} * (depth + 1);
    int64_t total = kSaveHeaderSize + thumb + frames + records + blob;
    // Sizes are summed in 64 bits and a file of 2 GiB or more is refused; `written` then stays
    // false and the error message appears.
    if (blob <= 0x7FFFFFFF && total <= 0x7FFFFFFF) {
      SetSaveHeaderWord(h, TSaveField::BlobSize, static_cast<uint32_t>(blob));
      // One block holds the file; the blob is written in place within it.
      std::vector<uint8_t> file(static_cast<size_t>(total));
      uint8_t* p = file.data();
      // Must follow the settings of BlobSize and the thumbnail size above, which change the bytes
      // copied here.
      memcpy(p, h->bytes, kSaveHeaderSize);
      p += kSaveHeaderSize;
      if (thumb > 0) memcpy(p, s.thumbnail.data(), static_cast<size_t>(thumb));
      p += thumb;
      for (int32_t k = 0; k <= depth; ++k, p += kSaveFrameSize) SaveFrameToBytes(s.frames[k], p);
      TParsedSave check;
      std::string why;
      // After the frame loop p stands at the first value record, and the blob begins `records`
      // bytes further on. The finished bytes are parsed back before ReplaceFile, so a save that
      // the reader would refuse does not take the place of an existing one.
      if (WriteValues(spans, 3, p, p + records, static_cast<uint32_t>(blob)) &&
          ParseSaveBytes(file.data(), file.size(), &check, &why)) {
        OsMakeFolders(SaveFolderOs());
        written = ReplaceFile(os_path, file.data(), file.size());
      }
    }
    if (!written) MsgBoxError("ファイルの書き込みでエラーが発生しました");
  }
  // Runs even when there was no snapshot or the save failed; the return value speaks for the save
  // file alone.
  WriteSystemFile();
  return written;
}

// --- reading ----------------------------------------------------------------------

bool ParseSaveBytes(const uint8_t* data, size_t size, TParsedSave* out, std::string* error) {
  *out = TParsedSave{};
  // Comes before the magic test and the field reads, which rely on the bytes being there.
  if (size < static_cast<size_t>(kSaveHeaderSize)) return Fail(error, "shorter than the header");
  if (memcmp(data, kSaveMagic, sizeof kSaveMagic) != 0) return Fail(error, "not a save file");
  // The pointers put into `out` lead into `data`, which must outlive it. After a failure `out` may
  // be half filled.
  out->header = data;
  out->depth = HeaderInt(data, TSaveField::Depth);
  out->thumb_width = HeaderInt(data, TSaveField::ThumbWidth);
  out->thumb_height = HeaderInt(data, TSaveField::ThumbHeight);
  out->global_count = HeaderInt(data, TSaveField::GlobalCount);
  out->thread_count = HeaderInt(data, TSaveField::ThreadCount);
  out->stack_count = HeaderInt(data, TSaveField::StackCount);
  out->blob_size = static_cast<uint32_t>(HeaderInt(data, TSaveField::BlobSize));
  if (out->depth < 0 || out->depth >= kSaveFrameMax) return Fail(error, "frame depth outside 0-255");
  int64_t thumb = 0;
  // A width of 0 means no thumbnail, and the height is then not looked at.
  if (out->thumb_width != 0) {
    if (out->thumb_width < 0 || out->thumb_height < 1 || out->thumb_width > kPageMaxSide ||
        out->thumb_height > kPageMaxSide)
      return Fail(error, "thumbnail size out of range");
    thumb = int64_t{out->thumb_width} * out->thumb_height * 4;
  }
  // The stack needs at least one value, since each frame below must count at least one.
  if (out->global_count < 0 || out->thread_count < 0 || out->stack_count < 1)
    return Fail(error, "value count out of range");
  // Widened before adding: three counts near the int32_t limit would overflow a 32-bit sum.
  int64_t records = int64_t{kValueRecordBytes} * (int64_t{out->global_count} + out->thread_count + out->stack_count);
  int64_t frames = int64_t{kSaveFrameSize} * (out->depth + 1);
  int64_t expected = kSaveHeaderSize + thumb + frames + records + int64_t{out->blob_size};
  // Exact equality, not just enough bytes. Every pointer computed below stays within `data`
  // because of this test.
  if (expected != static_cast<int64_t>(size)) return Fail(error, "file length differs from what the header announces");
  const uint8_t* p = data + kSaveHeaderSize;
  if (thumb > 0) out->thumbnail = p;
  p += thumb;
  out->frames.resize(static_cast<size_t>(out->depth) + 1);
  for (int32_t k = 0; k <= out->depth; ++k, p += kSaveFrameSize) {
    TSaveFrame& f = out->frames[static_cast<size_t>(k)];
    SaveFrameFromBytes(p, &f);
    if (memchr(f.name, 0, sizeof f.name) == nullptr || f.name[0] == '\0') return Fail(error, "frame without an object name");
    // Negative offsets can be refused here; the upper limit depends on the object's code size and
    // is left to CheckSavedObjects.
    if (f.ip < 0 || f.decide < 0 || f.cancel < 0 || f.skip < 0 || f.break_target < 0 || f.return_override < 0)
      return Fail(error, "negative code offset");
    if (f.locals_base < 0 || f.locals_base > out->stack_count || f.count < 1 || f.count > out->stack_count)
      return Fail(error, "frame stack words outside the stack");
  }
  // The innermost frame reaches the top of the stack, and LoadSaveFile later relies on its count
  // to know how many stack values are live.
  if (out->frames.back().count != out->stack_count) return Fail(error, "innermost frame and stack count differ");
  out->globals = p;
  out->locals = out->globals + kValueRecordBytes * static_cast<size_t>(out->global_count);
  out->stack = out->locals + kValueRecordBytes * static_cast<size_t>(out->thread_count);
  out->blob = out->stack + kValueRecordBytes * static_cast<size_t>(out->stack_count);
  TBlobCheck check;
  check.blob = out->blob;
  check.size = out->blob_size;
  // The three arrays lie end to end, so one index runs through them. With 10 globals, "value
  // record 12" is the third local, provided there are that many.
  int32_t n = out->global_count + out->thread_count + out->stack_count;
  for (int32_t i = 0; i < n; ++i) {
    std::string why;
    if (!CheckValueRecord(out->globals + kValueRecordBytes * static_cast<size_t>(i), &check, &why))
      return Fail(error, "value record " + std::to_string(i) + ": " + why);
  }
  // LoadSaveFile copies these bytes straight into the live backlog, so a broken chain has to be
  // caught here.
  if (!CheckBacklogChain(data + SaveFieldPlace(TSaveField::Backlog).offset))
    return Fail(error, "the backlog's item chain is broken");
  return true;
}

// Fills `objects` in step with save.frames, so objects[k] belongs to frame k, which LoadSaveFile
// depends on. An object named by several frames appears once for each. After a failure the list is
// incomplete.
bool CheckSavedObjects(const TParsedSave& save, std::vector<TScriptObject*>* objects, std::string* error) {
  objects->clear();
  for (const TSaveFrame& f : save.frames) {
    std::string why;
    TScriptObject* o = TryLoadScriptObject(f.name, &why);
    if (o == nullptr) return Fail(error, std::string("object ") + f.name + ": " + why);
    // The instruction pointer may stand at the end of the code (a return
    // runs there next); the targets are jumps into it.
    int64_t size = o->code_size;
    // The pointer's limit is the one OffsetIn uses, the last guard byte included, while a target
    // must lie inside the code proper. The sizes are 64-bit, so adding the guard cannot overflow.
    if (f.ip > size + kCodeGuard - 1 || f.decide >= size || f.cancel >= size || f.skip >= size ||
        f.break_target >= size || f.return_override >= size)
      return Fail(error, std::string("code offset outside ") + f.name);
    objects->push_back(o);
  }
  return true;
}

// Makes the same two checks as LoadSaveFile but stops before replacing the thread, the globals or
// the header.
bool CheckSaveFile(const std::string& os_path, std::string* error) {
  std::string bytes;
  if (!ReadWholeOsFile(os_path, &bytes)) return Fail(error, "the file cannot be read");
  TParsedSave save;
  std::vector<TScriptObject*> objects;
  return ParseSaveBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &save, error) &&
         CheckSavedObjects(save, &objects, error);
}

namespace {

// Frees the memory without releasing the values in it; the caller does that first. The old table
// is gone when the allocation fails, so the process ends instead of running on without one.
void ReplaceTable(TValue** table, int32_t* capacity, int32_t capacity_wanted) {
  free(*table);
  *table = static_cast<TValue*>(MemAlloc(static_cast<size_t>(capacity_wanted) * sizeof(TValue)));
  if (*table == nullptr) ProcessExit(-1);
  *capacity = capacity_wanted;
}

// `into` must have room for `count` values. The one TBlobRestore is handed on from array to array.
void RestoreRecords(const uint8_t* records, int32_t count, TValue* into, TBlobRestore* r, int scope) {
  for (int32_t i = 0; i < count; ++i) RestoreValue(&into[i], records + kValueRecordBytes * static_cast<size_t>(i), r, scope);
}

}  // namespace

bool LoadSaveFile(std::string* error) {
  TSaveState& s = g_state;
  std::string bytes;
  if (!ReadWholeOsFile(s.load_path, &bytes)) return Fail(error, "the file cannot be read");
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  TParsedSave save;
  std::vector<TScriptObject*> objects;
  // Nothing of the running game has been replaced up to here, so on false the script can carry on.
  if (!ParseSaveBytes(data, bytes.size(), &save, error) || !CheckSavedObjects(save, &objects, error)) return false;

  // Everything is checked: from here on the file is taken.
  memcpy(s.header.bytes, save.header, kSaveHeaderSize);
  if (save.thumbnail != nullptr) {
    // Copied, because save.thumbnail points into `bytes`, which goes away with this function.
    s.thumbnail.assign(save.thumbnail, save.thumbnail + int64_t{save.thumb_width} * save.thumb_height * 4);
    s.has_thumbnail = true;
  } else {
    s.thumbnail.clear();
    s.has_thumbnail = false;
  }
  TThread* main = FindThread(0);
  if (main == nullptr) main = NewScriptThread(0);
  // Must precede ReplaceTable, which would free the table with its values still unreleased.
  for (int32_t i = 0; i < main->locals.count; ++i) ReleaseValue(&main->locals.v[i]);
  // Leaves 1,024 free places beyond the saved values.
  ReplaceTable(&main->locals.v, &main->locals.capacity, save.thread_count + 1024);
  main->locals.count = save.thread_count;
  // Taken from the old frames, so it has to come before they are zeroed and the depth is replaced.
  int32_t live = main->frames[main->depth].count;
  for (int32_t i = 0; i < live && i < main->stack_capacity; ++i) ReleaseValue(&main->stack[i]);
  ReplaceTable(&main->stack, &main->stack_capacity, save.stack_count + 1024);
  memset(main->frames, 0, sizeof main->frames);
  main->depth = save.depth;
  for (int32_t k = 0; k <= save.depth; ++k) {
    const TSaveFrame& sf = save.frames[static_cast<size_t>(k)];
    TScriptObject* o = objects[static_cast<size_t>(k)];
    TFrame& f = main->frames[k];
    uint8_t* code = o->code;
    // Offset 0 stands for "no target" and becomes null. The instruction pointer is set without
    // this helper, since 0 there is a real position, the start of the code.
    auto at = [code](int32_t offset) { return offset != 0 ? code + offset : nullptr; };
    f.code = code;
    f.code_size = static_cast<uint32_t>(o->code_size);
    f.ip = code + sf.ip;
    f.locals_base = sf.locals_base;
    f.count = sf.count;
    f.discard = sf.discard;
    f.line = sf.line;
    f.decide_target = at(sf.decide);
    f.cancel_target = at(sf.cancel);
    f.skip_target = at(sf.skip);
    f.break_target = at(sf.break_target);
    f.return_override = at(sf.return_override);
  }
  TVarTable* globals = GetSaveGlobalTable();
  if (globals->v == nullptr) ResetSaveGlobals();
  // Uses the old count, so it must run before the count is replaced below.
  for (int32_t i = 0; i < globals->count; ++i) ReleaseValue(&globals->v[i]);
  // Grows when fewer than 8 places would stay free: with capacity 1,024, 1,016 globals fit, while
  // 1,017 bring a new capacity of 2,041.
  if (globals->capacity < save.global_count + 8) {
    void* grown = MemRealloc(globals->v, static_cast<size_t>(save.global_count + 1024) * sizeof(TValue));
    if (grown == nullptr) ProcessExit(-1);
    globals->v = static_cast<TValue*>(grown);
    globals->capacity = save.global_count + 1024;
  }
  globals->count = save.global_count;
  // One restore state serves all three arrays, in the order they were written. Its blob lies in
  // `bytes`, so restoring must finish before this function returns.
  TBlobRestore restore;
  restore.blob = save.blob;
  restore.size = save.blob_size;
  RestoreRecords(save.globals, save.global_count, globals->v, &restore, kScopeSaveGlobal);
  RestoreRecords(save.locals, save.thread_count, main->locals.v, &restore, kScopeThread);
  RestoreRecords(save.stack, save.stack_count, main->stack, &restore, kScopeLocal);
  // The restored position counts as read.
  SetLineRead(1);

  // The restored values are live now: a new save point must come before the
  // next save.
  FreeSaveSnapshot();
  s.snapshot_taken = 0;
  s.save_enabled = 1;
  s.save_menu_enabled = 1;
  memcpy(GetBacklogBuffer(), SaveHeaderField(&s.header, TSaveField::Backlog), kBacklogSize);
  SetCurrentThread(main);
  // Called after the flags above are set, so that the menu can reflect saving being allowed again.
  if (g_save_hooks.update_menu_state) g_save_hooks.update_menu_state();
  return true;
}

// Reads the header, which holds the value of the last load or snapshot, whichever came later.
int GetSavedWindowOpen() { return static_cast<int>(SaveHeaderWord(&g_state.header, TSaveField::WindowOpen)); }

// LoadSaveFile leaves the sound alone; this is a separate step after it. It must come before the
// next TakeSaveSnapshot, which stores the current sound state over the loaded one.
void RestoreSavedAudio() { RestoreSoundState(g_state.header.bytes); }
