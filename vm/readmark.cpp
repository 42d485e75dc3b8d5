/*
 * Keeps one bitmap of executed lines per script in a doubly linked list and converts that list to
 * and from the bytes of the save file. Records arrive from two sides, a request for a loaded
 * object and the file, and both look for the name first, so whichever comes second works on the
 * record already there. Loading merges marks into memory and saving writes the whole list without
 * changing it. The list head and the loaded flag are plain globals without a lock.
 */
#include "vm/readmark.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "files/env.h"
#include "files/le_field.h"
#include "files/msgbox.h"
#include "files/save_folder.h"
#include "files/sjis.h"
#include "platform/exit.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "vm/object.h"

namespace {

TReadMark* g_marks = nullptr;
bool g_loaded = false;

// The sum is made in 64 bits so that a line count near the int32 limit cannot overflow. 100 lines
// give 107 / 8 = 13, plus 16, so 29 bytes.
int32_t BitmapSizeFor(int32_t line_count) { return static_cast<int32_t>((int64_t{line_count} + 7) / 8 + 16); }

uint8_t* NewBitmap(int32_t size) {
  // One spare block beyond the bitmap, as the record has always had.
  auto* b = static_cast<uint8_t*>(calloc(static_cast<size_t>(size) + 16, 1));
  // Running out of memory ends the process, so callers use the result without a null check.
  if (b == nullptr) ProcessExit(-1);
  return b;
}

TReadMark* FindByName(const char* name) {
  for (TReadMark* m = g_marks; m != nullptr; m = m->next) {
    if (SjisStrICmp(m->name, name) == 0) return m;
  }
  return nullptr;
}

// The head's prev must be null: FreeReadMark tells by it that there is no neighbour to relink.
void LinkAtHead(TReadMark* m) {
  m->prev = nullptr;
  m->next = g_marks;
  if (g_marks != nullptr) g_marks->prev = m;
  g_marks = m;
}

}  // namespace

int g_line_read = 0;
char g_read_list[2048] = "";

TReadMark* FindReadMark(const char* name, int32_t line_count) {
  if (TReadMark* m = FindByName(name)) {
    if (line_count != 0 && m->line_count == line_count) return m;
    if (line_count <= 0) {
      // An object without lines keeps no marks.
      FreeReadMark(m);
      return nullptr;
    }
    // The script changed: its old marks are dropped and it starts unread.
    free(m->bitmap);
    // The old bitmap is gone at this point, so whoever holds the record must reach the bitmap
    // through it each time and not keep the bitmap pointer.
    m->line_count = line_count;
    m->bitmap_size = BitmapSizeFor(line_count);
    m->bitmap = NewBitmap(m->bitmap_size);
    return m;
  }
  if (line_count <= 0) return nullptr;
  auto* m = static_cast<TReadMark*>(calloc(1, sizeof(TReadMark)));
  if (m == nullptr) ProcessExit(-1);
  // calloc zeroed the record, so copying at most 127 bytes leaves the last one as the NUL.
  strncpy(m->name, name, 127);
  m->line_count = line_count;
  m->bitmap_size = BitmapSizeFor(line_count);
  m->bitmap = NewBitmap(m->bitmap_size);
  LinkAtHead(m);
  return m;
}

void FreeReadMark(TReadMark* m) {
  if (m->prev != nullptr) m->prev->next = m->next;
  if (m->next != nullptr) m->next->prev = m->prev;
  if (g_marks == m) g_marks = m->next;
  free(m->bitmap);
  free(m);
}

void FreeAllReadMarks() {
  while (g_marks != nullptr) FreeReadMark(g_marks);
}

TReadMark* GetReadMarkList() { return g_marks; }

int AddReadMarksFromBytes(const uint8_t* data, size_t size) {
  int taken = 0;
  size_t at = 0;
  // This subtraction cannot wrap, because `at` only advances past a record that was found to fit
  // completely.
  while (size - at >= static_cast<size_t>(kReadMarkRecordHead)) {
    const uint8_t* p = data + at;
    int32_t bitmap_size = LoadLe32s(p + 128);
    int32_t line_count = LoadLe32s(p + 132);
    // A record that is not one the writer makes ends the file: what follows
    // it cannot be trusted to start where it seems to.
    if (memchr(p, 0, 128) == nullptr || p[0] == 0) break;
    if (line_count < 1 || line_count > kObjectMaxLines || bitmap_size != BitmapSizeFor(line_count)) break;
    if (size - at - kReadMarkRecordHead < static_cast<size_t>(bitmap_size)) break;
    const char* name = reinterpret_cast<const char*>(p);
    const uint8_t* bits = p + kReadMarkRecordHead;
    if (TReadMark* known = FindByName(name)) {
      // Already made for a loaded object: the marks join its record, which
      // frames may hold.
      if (known->line_count == line_count) {
        // OR keeps the lines already marked in this run. When the line counts differ the marks are
        // ignored, yet the record still counts as taken and is stepped over.
        for (int32_t i = 0; i < bitmap_size; ++i) known->bitmap[i] |= bits[i];
      }
    } else {
      auto* m = static_cast<TReadMark*>(calloc(1, sizeof(TReadMark)));
      if (m == nullptr) ProcessExit(-1);
      memcpy(m->name, name, strnlen(name, 127));
      m->line_count = line_count;
      m->bitmap_size = bitmap_size;
      m->bitmap = NewBitmap(bitmap_size);
      memcpy(m->bitmap, bits, static_cast<size_t>(bitmap_size));
      LinkAtHead(m);
    }
    ++taken;
    at += kReadMarkRecordHead + static_cast<size_t>(bitmap_size);
  }
  return taken;
}

void LoadReadMarks() {
  if (g_loaded) return;
  // Set before the read, so a missing file is not tried again on later calls.
  g_loaded = true;
  std::string bytes;
  if (!ReadWholeOsFile(SaveFolderOsPath(kReadMarkFileName), &bytes)) return;
  AddReadMarksFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void ReadMarkFileBytes(std::vector<uint8_t>* out) {
  out->clear();
  for (const TReadMark* m = g_marks; m != nullptr; m = m->next) {
    size_t at = out->size();
    // resize fills the new bytes with zero, which supplies the rest of the name field and the
    // reserved 12 bytes. It may also move the buffer, so the record's address is taken only
    // afterwards.
    out->resize(at + kReadMarkRecordHead + static_cast<size_t>(m->bitmap_size));
    uint8_t* p = out->data() + at;
    memcpy(p, m->name, strnlen(m->name, 127));
    StoreLe32(p + 128, static_cast<uint32_t>(m->bitmap_size));
    StoreLe32(p + 132, static_cast<uint32_t>(m->line_count));
    memcpy(p + kReadMarkRecordHead, m->bitmap, static_cast<size_t>(m->bitmap_size));
  }
}

bool SaveReadMarks() {
  // Having nothing to write, or saving being disabled, counts as success.
  if (g_marks == nullptr || GetEnvLoadSaveDisable()) return true;
  std::vector<uint8_t> bytes;
  ReadMarkFileBytes(&bytes);
  OsMakeFolders(SaveFolderOsPath("savedata"));
  return ReplaceFile(SaveFolderOsPath(kReadMarkFileName), bytes.data(), bytes.size());
}

void ForgetReadMarksLoaded() { g_loaded = false; }

void SetReadList(const char* text) {
  strncpy(g_read_list, text != nullptr ? text : "", sizeof g_read_list - 1);
  // strncpy writes no NUL when the text fills the whole count, so a text of 2047 bytes or more is
  // cut and ended here.
  g_read_list[sizeof g_read_list - 1] = '\0';
}
