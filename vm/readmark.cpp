#include "vm/readmark.h"

#include <cstdlib>
#include <cstring>

#include "files/msgbox.h"
#include "files/sjis.h"
#include "platform/exit.h"

namespace {

TReadMark* g_marks = nullptr;

}  // namespace

int g_line_read = 0;
char g_read_list[2048] = "";

TReadMark* FindReadMark(const char* name, int32_t line_count) {
  for (TReadMark* m = g_marks; m != nullptr; m = m->next) {
    if (SjisStrICmp(m->name, name) != 0) continue;
    if (line_count != 0 && m->line_count == line_count) return m;
    // The script changed (or has no lines now): its old marks are dropped.
    FreeReadMark(m);
    break;
  }
  if (line_count <= 0) return nullptr;
  auto* m = static_cast<TReadMark*>(calloc(1, sizeof(TReadMark)));
  if (m == nullptr) ProcessExit(-1);
  strncpy(m->name, name, 127);
  m->line_count = line_count;
  m->bitmap_size = static_cast<int32_t>((int64_t{line_count} + 7) / 8 + 16);
  m->bitmap = static_cast<uint8_t*>(calloc(static_cast<size_t>(m->bitmap_size) + 16, 1));
  if (m->bitmap == nullptr) ProcessExit(-1);
  m->next = g_marks;
  if (g_marks != nullptr) g_marks->prev = m;
  g_marks = m;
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

void SetReadList(const char* text) {
  strncpy(g_read_list, text != nullptr ? text : "", sizeof g_read_list - 1);
  g_read_list[sizeof g_read_list - 1] = '\0';
}
