// The read-mark file: the records as the format lays them out, the reverse
// order of a round trip, damaged tails, and records that frames hold.
#include <gtest/gtest.h>

#include "files/le_field.h"
#include "platform/file_replace.h"
#include "save_fixture.h"
#include "vm/readmark.h"

namespace {

constexpr const char* kFile = "savedata/ovrani_readmark.oss";

// One record of the file: name, B, line count, 12 reserved bytes, bitmap.
void PutRecord(TBytes* b, const std::string& name, int32_t lines, const std::vector<int>& read_lines,
               int32_t bitmap_size = -1) {
  // One bit per line rounded up to bytes, plus 16 spare bytes: 20 lines take 3 + 16 = 19. Passing
  // a size explicitly is how the damage tests build a record that contradicts its line count.
  if (bitmap_size < 0) bitmap_size = (lines + 7) / 8 + 16;
  size_t at = b->b.size();
  b->Grow(at + 148 + static_cast<size_t>(bitmap_size));
  b->Text(at, name).U32(at + 128, static_cast<uint32_t>(bitmap_size)).U32(at + 132, static_cast<uint32_t>(lines));
  for (int l : read_lines) b->b[at + 148 + l / 8] |= static_cast<uint8_t>(1 << (l % 8));
}

// The line is not checked against bitmap_size, so callers have to stay within the bitmap.
bool Read(const TReadMark* m, int line) { return (m->bitmap[line / 8] >> (line % 8)) & 1; }

class ReadMarkFileTest : public SaveTest {};

TEST_F(ReadMarkFileTest, TwentyLinesMarkLineTwentyInTheSpareBytes) {
  Run(".lines 20\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    line 20\n    line 3\n    line 3\n"
      "    ret\n");
  const TReadMark* m = GetReadMarkList();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bitmap_size, 19);
  EXPECT_EQ(m->bitmap[2], 0x10);
  EXPECT_EQ(m->bitmap[0], 0x08);
  EXPECT_EQ(IsLineRead(), 1);  // line 3 ran twice
}

TEST_F(ReadMarkFileTest, LinesBeyondTheBitmapAreIgnored) {
  Run(".lines 20\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    line 3\n    line 3\n    line 30000\n"
      "    ret\n");
  const TReadMark* m = GetReadMarkList();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(IsLineRead(), 0);
  for (int i = 1; i < m->bitmap_size; ++i) EXPECT_EQ(m->bitmap[i], 0) << i;
}

TEST_F(ReadMarkFileTest, TheFileHoldsTheRecordsAndReadsBackInReverseOrder) {
  FindReadMark("A.OVO", 10)->bitmap[0] = 0x06;
  FindReadMark("B.OVO", 30)->bitmap[3] = 0x80;
  FindReadMark("C.OVO", 5);
  ASSERT_TRUE(SaveReadMarks());
  TBytes e;
  // New records go to the head of the list and the file is written from the head, so the last one
  // created comes first. Reading adds at the head again, which turns the order round.
  PutRecord(&e, "C.OVO", 5, {});
  PutRecord(&e, "B.OVO", 30, {31});
  PutRecord(&e, "A.OVO", 10, {1, 2});
  ASSERT_EQ(ReadOs(kFile), e.Str());
  // Records stay in memory after the write (frames may still hold them).
  EXPECT_NE(GetReadMarkList(), nullptr);
  FreeAllReadMarks();
  // Without this, LoadReadMarks would take the file as already loaded and do nothing, as the end
  // of the test shows.
  ForgetReadMarksLoaded();
  LoadReadMarks();
  std::vector<std::string> names;
  for (const TReadMark* m = GetReadMarkList(); m != nullptr; m = m->next) names.push_back(m->name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.OVO", "B.OVO", "C.OVO"}));
  const TReadMark* a = GetReadMarkList();
  EXPECT_TRUE(Read(a, 1));
  EXPECT_TRUE(Read(a, 2));
  EXPECT_FALSE(Read(a, 3));
  EXPECT_EQ(a->line_count, 10);
  EXPECT_TRUE(Read(a->next, 31));
  // Loaded once per process.
  FreeAllReadMarks();
  LoadReadMarks();
  EXPECT_EQ(GetReadMarkList(), nullptr);
}

TEST_F(ReadMarkFileTest, ADamagedRecordEndsTheFile) {
  struct TCase {
    const char* what;
    int32_t lines;
    int32_t bitmap_size;
    bool cut;  // the file ends inside the bitmap
  };
  const TCase cases[] = {
      {"bitmap beyond the end", 40, -1, true},
      {"bitmap size not the line count's", 40, 12, false},
      {"no lines", 0, 16, false},
      {"absurd line count", 0x7FFFFFF0, 16, false},
  };
  for (const TCase& c : cases) {
    TBytes b;
    PutRecord(&b, "FIRST.OVO", 8, {7});
    PutRecord(&b, "SECOND.OVO", c.lines, {}, c.bitmap_size);
    PutRecord(&b, "THIRD.OVO", 8, {});
    // Keeps the first record whole (148 + 17 bytes) and the second's header, but only 10 of its 21
    // bitmap bytes.
    if (c.cut) b.b.resize(148 + 17 + 148 + 10);
    FreeAllReadMarks();
    // The third record is sound, yet the count stays at 1: reading stops at the damage and does
    // not look for a later record.
    EXPECT_EQ(AddReadMarksFromBytes(b.b.data(), b.b.size()), 1) << c.what;
    ASSERT_NE(GetReadMarkList(), nullptr) << c.what;
    EXPECT_STREQ(GetReadMarkList()->name, "FIRST.OVO") << c.what;
    EXPECT_EQ(GetReadMarkList()->next, nullptr) << c.what;
    EXPECT_TRUE(Read(GetReadMarkList(), 7)) << c.what;
  }
  TBytes unnamed;
  unnamed.Grow(148 + 17);
  // Fills the name field to its last byte, leaving no terminating zero. The size of 17 does fit 8
  // lines, so the name alone makes the record unacceptable.
  memset(unnamed.b.data(), 'N', 128);
  unnamed.U32(128, 17).U32(132, 8);
  FreeAllReadMarks();
  EXPECT_EQ(AddReadMarksFromBytes(unnamed.b.data(), unnamed.b.size()), 0);
}

TEST_F(ReadMarkFileTest, AChangedScriptReusesItsRecordUnread) {
  TReadMark* m = FindReadMark("A.OVO", 10);
  m->bitmap[0] = 0xFF;
  TReadMark* again = FindReadMark("A.OVO", 100);
  EXPECT_EQ(again, m);
  EXPECT_EQ(m->line_count, 100);
  EXPECT_EQ(m->bitmap_size, (100 + 7) / 8 + 16);
  EXPECT_EQ(m->bitmap[0], 0);
  // A line count of 0 gives no record and drops the existing one from the list, so `m` must not be
  // used after this.
  EXPECT_EQ(FindReadMark("A.OVO", 0), nullptr);
  EXPECT_EQ(GetReadMarkList(), nullptr);
}

TEST_F(ReadMarkFileTest, MarksOfAnObjectLoadedBeforeTheFileJoinItsRecord) {
  TReadMark* m = FindReadMark("A.OVO", 10);
  m->bitmap[0] = 0x02;
  TBytes b;
  PutRecord(&b, "a.ovo", 10, {3});
  PutRecord(&b, "B.OVO", 10, {4});
  // The joined record counts as read too, so the result is 2.
  EXPECT_EQ(AddReadMarksFromBytes(b.b.data(), b.b.size()), 2);
  EXPECT_TRUE(Read(m, 1));
  EXPECT_TRUE(Read(m, 3));
  int n = 0;
  for (const TReadMark* r = GetReadMarkList(); r != nullptr; r = r->next) ++n;
  EXPECT_EQ(n, 2);
}

TEST_F(ReadMarkFileTest, AFailedWriteKeepsTheOldFile) {
  FindReadMark("A.OVO", 10)->bitmap[0] = 0x06;
  ASSERT_TRUE(SaveReadMarks());
  std::string old = ReadOs(kFile);
  // Makes the next write differ from the old file, so that a replaced file would be noticed.
  FindReadMark("B.OVO", 10);
  // Open, write, sync, read-back, close, rename.
  for (int step = 1; step <= 6; ++step) {
    SetReplaceFault(step);
    EXPECT_FALSE(SaveReadMarks()) << step;
    SetReplaceFault(0);
    EXPECT_EQ(ReadOs(kFile), old) << step;
  }
  EXPECT_TRUE(SaveReadMarks());
  EXPECT_NE(ReadOs(kFile), old);
}

}  // namespace
