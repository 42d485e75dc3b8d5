// The read-mark file: the records taken up to the first damaged one; what
// was taken, written again, reads back as the same records.
#include <cstring>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "vm/readmark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUp();
  FreeAllReadMarks();
  // An object loaded before the file: its record takes the file's marks.
  FindReadMark("SEED.OVO", 40);
  int taken = AddReadMarksFromBytes(data, size);
  FuzzCheck(taken >= 0);
  for (const TReadMark* m = GetReadMarkList(); m != nullptr; m = m->next) {
    FuzzCheck(m->bitmap_size == (m->line_count + 7) / 8 + 16 && memchr(m->name, 0, sizeof m->name) != nullptr);
  }
  std::vector<uint8_t> out;
  ReadMarkFileBytes(&out);
  int count = 0;
  for (const TReadMark* m = GetReadMarkList(); m != nullptr; m = m->next) ++count;
  FreeAllReadMarks();
  FuzzCheck(AddReadMarksFromBytes(out.data(), out.size()) == count);
  std::vector<uint8_t> again;
  ReadMarkFileBytes(&again);
  FreeAllReadMarks();
  // Read back in reverse, written again in reverse: the first file's order.
  std::vector<uint8_t> twice;
  AddReadMarksFromBytes(again.data(), again.size());
  ReadMarkFileBytes(&twice);
  FuzzCheck(twice == out);
  FreeAllReadMarks();
  return 0;
}
