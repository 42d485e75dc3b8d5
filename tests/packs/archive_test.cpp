/*
 * Checks the archive reader and the packer against archives assembled byte by byte. The Hand
 * builders pin down three layouts: a 28-byte header, an index in key order, then the data. Tests
 * write those bytes or the packer's output to disk, mount them by the name without ".arc" and read
 * entries back by name; MountPack answers 1 for versions 1 and 2, and 2 for version 3. The damage
 * cases patch fields of the same bytes at fixed offsets, so changing a builder's layout means
 * changing those offsets too.
 */
#include <zlib.h>

#include <cstring>
#include <functional>

#include "files/archive.h"
#include "platform/exit.h"
#include "pack_fixture.h"
#include "tools/lib/arcpack.h"

namespace {

// Appends the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void Le32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}

// The caller must pass the name in lower case, since nothing here folds it and the reader finds
// "A.TXT" under the key of "a.txt".
uint32_t ZlibKey(const char* lower_name) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(lower_name), strlen(lower_name)));
}

// The magic needs at least 15 characters; with its NUL it fills bytes 0 to 15, so the count sits
// at 16 and the index starts at 28.
std::string Head(const char* magic, uint32_t count) {
  std::string s(magic, 15);
  s.push_back('\0');
  Le32(&s, count);
  Le32(&s, 0);
  Le32(&s, 0);
  return s;
}

struct TFile {
  const char* name;
  std::string data;
};

// The two entries of the hand-built archives, in key order.
std::vector<TFile> SortedFiles32() {
  // The explicit length 9 keeps the NUL inside the data; built from the bare literal, the string
  // would end after 4 bytes.
  std::vector<TFile> files = {{"a.txt", "hello"}, {"b.png", std::string("\x89PNG\0data", 9)}};
  // The builders write records in this order, and the index must ascend by key, not by name.
  if (ZlibKey(files[0].name) > ZlibKey(files[1].name)) std::swap(files[0], files[1]);
  return files;
}

// Version 1 by hand: n + 1 records {key, offset}; the last offset ends the data.
std::string HandV1() {
  // With two files the index takes 3 * 8 bytes, so data starts at 52. The sizes 5 and 9 put the
  // closing offset at 66, which is also the archive's length. A size is not stored: it is the next
  // record's offset minus the entry's own.
  auto files = SortedFiles32();
  std::string s = Head("OvraniArcV1.000", 2);
  uint32_t offset = 28 + 3 * 8;
  for (const TFile& f : files) {
    Le32(&s, ZlibKey(f.name));
    Le32(&s, offset);
    offset += static_cast<uint32_t>(f.data.size());
  }
  Le32(&s, 0);
  Le32(&s, offset);
  for (const TFile& f : files) s += f.data;
  return s;
}

// Here a record is {key, offset, size} and there is no closing record. Two records of 12 bytes
// again put the data at 52.
std::string HandV2() {
  auto files = SortedFiles32();
  std::string s = Head("OvraniArcV2.000", 2);
  uint32_t offset = 28 + 2 * 12;
  for (const TFile& f : files) {
    Le32(&s, ZlibKey(f.name));
    Le32(&s, offset);
    Le32(&s, static_cast<uint32_t>(f.data.size()));
    offset += static_cast<uint32_t>(f.data.size());
  }
  for (const TFile& f : files) s += f.data;
  return s;
}

// Version 3 by hand with the 64-bit keys the check is defined by:
// "123456789" -> 0xB86883E6FA710A9F, "abc" -> 0xE11E20057089DB01.
std::string HandV3() {
  // A record is 16 bytes: low half of the key, high half, offset, size. The data therefore starts
  // at 28 + 32 = 60, the second entry at 64, and the archive is 67 bytes long.
  std::string s = Head("OvraniArcV3.000", 2);
  Le32(&s, 0xFA710A9F);
  Le32(&s, 0xB86883E6);
  Le32(&s, 28 + 32);
  Le32(&s, 4);
  Le32(&s, 0x7089DB01);
  Le32(&s, 0xE11E2005);
  Le32(&s, 28 + 32 + 4);
  Le32(&s, 3);
  return s + "nine" + "ABC";
}

}  // namespace

TEST_F(PackTest, HandBuiltArchivesMountAndReadByteExact) {
  Write("v1.arc", HandV1());
  Write("v2.arc", HandV2());
  Write("v3.arc", HandV3());
  for (const char* name : {"v1", "v2"}) {
    ASSERT_EQ(MountPack(Path(name).c_str(), 0), 1) << name;
    EXPECT_EQ(ReadPackFile("a.txt"), "hello") << name;
    EXPECT_EQ(ReadPackFile("A.TXT"), "hello") << name;
    EXPECT_EQ(ReadPackFile("B.png"), std::string("\x89PNG\0data", 9)) << name;
    EXPECT_EQ(GetPackFileSize("b.png"), 9) << name;
    char where[kPackPathMax];
    ASSERT_NE(LocatePackFile("a.txt", where), nullptr);
    // The last 6 characters are the archive's own file name, such as "v1.arc": an archived file is
    // located as its archive, not as a path of its own.
    EXPECT_EQ(std::string(where).substr(std::string(where).size() - 6), std::string(name) + ".arc");
    // Archives are not searched for descriptors.
    EXPECT_EQ(OpenPackFileHandle("a.txt"), -1);
    // Both archives hold the same names, so one left mounted could answer for the other in the
    // next round.
    UnmountPack(Path(name).c_str());
  }
  ASSERT_EQ(MountPack(Path("v3").c_str(), 0), 2);
  EXPECT_EQ(ReadPackFile("123456789"), "nine");
  EXPECT_EQ(ReadPackFile("ABC"), "ABC");
  EXPECT_EQ(GetPackFileSize("abc"), 3);
  EXPECT_EQ(PackFileExists("abd"), 0);
}

TEST_F(PackTest, PackerWritesWhatWasBuiltByHand) {
  std::vector<TArcSource> two = {{"b.png", "", std::string("\x89PNG\0data", 9)}, {"A.TXT", "", "hello"}};
  // The key of "A.TXT" is that of "a.txt", so the hand-built order holds.
  std::string out, error;
  ASSERT_TRUE(BuildArchive(1, two, &out, &error)) << error;
  EXPECT_EQ(out, HandV1());
  ASSERT_TRUE(BuildArchive(2, two, &out, &error)) << error;
  EXPECT_EQ(out, HandV2());
  // The sources stand in the reverse of key order, so the bytes match HandV3 only if the packer
  // sorts by key.
  std::vector<TArcSource> three = {{"abc", "", "ABC"}, {"123456789", "", "nine"}};
  ASSERT_TRUE(BuildArchive(3, three, &out, &error)) << error;
  EXPECT_EQ(out, HandV3());
}

TEST_F(PackTest, PackerArchivesOfEveryVersionRoundTrip) {
  std::vector<TArcSource> sources;
  for (int i = 0; i < 300; ++i) {
    std::string data;
    // Sizes run from 0 (i = 0) through 37 (i = 1) and wrap at 500, so i = 14 gives 18. The bytes
    // depend on both i and k, which makes a wrong offset or a mixed-up entry show.
    for (int k = 0; k < (i * 37) % 500; ++k) data.push_back(static_cast<char>((i * 131 + k * 7) & 0xFF));
    sources.push_back({"file" + std::to_string(i) + ".bin", "", data});
  }
  // In Shift-JIS both characters end in the byte 0x5C, so a bytewise search for a backslash would
  // wrongly refuse this name.
  sources.push_back({"ソ表.png", "", "japanese"});
  sources.push_back({"empty.txt", "", ""});
  Write("src/on_disk.ogg", "from a file");
  // With an os_path the packer takes the content from that file, and the empty bytes field is not
  // what gets stored.
  sources.push_back({"on_disk.ogg", Path("src/on_disk.ogg"), ""});
  for (int version = 1; version <= 3; ++version) {
    std::string name = "packed" + std::to_string(version);
    std::string error;
    ASSERT_TRUE(WriteArchive(version, sources, Path(name + ".arc"), &error)) << error;
    ASSERT_EQ(MountPack(Path(name).c_str(), 0), version == 3 ? 2 : 1);
    for (const TArcSource& s : sources) {
      std::string want = s.os_path.empty() ? s.bytes : "from a file";
      ASSERT_EQ(ReadPackFile(s.name.c_str()), want) << version << " " << s.name;
      ASSERT_EQ(GetPackFileSize(s.name.c_str()), static_cast<int>(want.size()));
    }
    EXPECT_EQ(ReadPackFile("SOURCE.BIN"), "<none>");
    // The next version packs the same names, so this one must go first or it could serve the
    // reads.
    UnmountAllPacks();
  }
}

TEST_F(PackTest, PackerRefusesWhatTheReaderCannotServe) {
  std::string out, error;
  // ReadArchiveIndex reports versions 2 and 3 without entries as damaged, so the packer must not
  // produce them.
  EXPECT_FALSE(BuildArchive(2, {}, &out, &error));
  EXPECT_FALSE(BuildArchive(3, {}, &out, &error));
  EXPECT_TRUE(BuildArchive(1, {}, &out, &error)) << error;  // the closing record is data enough
  // Both names fold to "a.png" and so share one key, which a lookup could not tell apart.
  EXPECT_FALSE(BuildArchive(3, {{"a.png", "", "1"}, {"A.PNG", "", "2"}}, &out, &error));
  // Two dots are refused even inside a name, as in "a..b.png", not only as a folder part.
  for (const char* name : {"sub\\a.png", "sub/a.png", "C:a.png", "..png", "a..b.png"})
    EXPECT_FALSE(BuildArchive(3, {{name, "", "1"}}, &out, &error)) << name;
  EXPECT_FALSE(BuildArchive(4, {{"a.png", "", "1"}}, &out, &error));
  EXPECT_FALSE(WriteArchive(3, {{"a.png", Path("missing"), ""}}, Path("x.arc"), &error));
  // A failed write must leave neither the archive nor its ".part" file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("x.arc")));
  EXPECT_FALSE(std::filesystem::exists(Path("x.arc.part")));
}

TEST_F(PackTest, ReadsThroughAnEntryStopAtItsEnd) {
  std::string out, error;
  ASSERT_TRUE(BuildArchive(3, {{"first.txt", "", "line1\r\nline2\r\n"}, {"second.txt", "", "NEXT ENTRY"}}, &out, &error));
  Write("t.arc", out);
  ASSERT_EQ(MountPack(Path("t").c_str(), 0), 2);
  const TPack* p = FindPack(Path("t").c_str());
  ASSERT_NE(p, nullptr);
  for (const TArcEntry3& e : p->index3) {
    // The index is in key order, so the size tells which entry this is: "line1\r\nline2\r\n" has
    // 14 bytes, "NEXT ENTRY" has 10.
    FILE* f = OpenPackFile(e.size == 14 ? "first.txt" : "second.txt", "rb");
    ASSERT_NE(f, nullptr);
    // Positions are the archive's.
    EXPECT_EQ(ftell(f), static_cast<long>(e.offset));
    std::string all = ReadAll(f);
    EXPECT_EQ(all.size(), e.size);
    EXPECT_EQ(fgetc(f), EOF);
    EXPECT_TRUE(feof(f));
    ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
    // SEEK_END means the end of the entry, not of the archive.
    EXPECT_EQ(ftell(f), static_cast<long>(e.offset + e.size));
    // What lies before the entry belongs to another file: it reads as zeros.
    ASSERT_EQ(fseek(f, static_cast<long>(e.offset) - 1, SEEK_SET), 0);
    EXPECT_EQ(fgetc(f), 0);
    ASSERT_EQ(fseek(f, static_cast<long>(e.offset) + 2, SEEK_SET), 0);
    // fgetc gives the byte as an unsigned value, hence the cast before comparing. The seek also
    // has to clear the end-of-file state reached above.
    EXPECT_EQ(static_cast<size_t>(fgetc(f)), static_cast<unsigned char>(all[2]));
    fclose(f);
  }
  EXPECT_EQ(ReadPackFile("first.txt", "rt"), "line1\nline2\n");
  FILE* f = OpenPackFile("first.txt", "rt");
  ASSERT_NE(f, nullptr);
  char line[64];
  int lines = 0;
  while (fgets(line, sizeof line, f)) {
    ++lines;
    EXPECT_EQ(std::string(line).find("NEXT"), std::string::npos);
  }
  // A stream that ran on into a following entry would give a third line.
  EXPECT_EQ(lines, 2);
  fclose(f);
  // Archives are read only.
  EXPECT_EQ(OpenPackFile("first.txt", "r+b"), nullptr);
}

TEST_F(PackTest, MountingAgainKeepsOneRecord) {
  Write("v1.arc", HandV1());
  Write("v3.arc", HandV3());
  EXPECT_EQ(MountPack(Path("v1").c_str(), 0), 1);
  EXPECT_EQ(MountPack(Path("V1").c_str(), 0), 1);  // names compare case-free
  EXPECT_EQ(MountPack(Path("v3").c_str(), 1), 2);
  EXPECT_EQ(MountPack(Path("v3").c_str(), 0), 2);
  EXPECT_EQ(PackCount(), 2);
  EXPECT_EQ(FindPack(Path("v3").c_str())->sound_only, 1);  // kept from the first mount
  EXPECT_EQ(ReadPackFile("abc"), "ABC");
}

TEST_F(PackTest, PrefixArchiveComesBeforeTheStartFolders) {
  std::string out, error;
  // The same entry name with different content in each archive shows which of the two was mounted.
  ASSERT_TRUE(BuildArchive(3, {{"which.txt", "", "prefixed"}}, &out, &error));
  Write("pre/game.arc", out);
  ASSERT_TRUE(BuildArchive(3, {{"which.txt", "", "plain"}}, &out, &error));
  Write("game.arc", out);
  SetPackPrefix(Path("pre").c_str());
  ASSERT_EQ(MountPack(Path("game").c_str(), 0), 2);  // absolute name: the prefix does not apply
  EXPECT_EQ(ReadPackFile("which.txt"), "plain");
  UnmountAllPacks();
  // A prefix that already ends in a separator must not get a second one.
  SetPackPrefix((Path("pre") + "\\").c_str());
  EXPECT_STREQ(GetPackPrefix(), (Path("pre") + "\\").c_str());
  // A folder ending in "ソ" ends in the byte 0x5C, which is no separator.
  SetPackPrefix((Path("pre") + "\\ソ").c_str());
  EXPECT_STREQ(GetPackPrefix(), (Path("pre") + "\\ソ\\").c_str());
}

// --- damage ------------------------------------------------------------------

namespace {

// The bytes come from a function, so each case builds its own fresh archive when the loop reaches
// it.
struct TDamage {
  const char* what;
  std::function<std::string()> bytes;
};

// Works on a copy, so a call can be nested to patch two fields. It replaces 4 bytes in place and
// keeps the length, provided at + 4 lies within the string.
std::string SetLe32(std::string s, size_t at, uint32_t v) {
  std::string bytes;
  Le32(&bytes, v);
  return s.replace(at, 4, bytes);
}

// The damage box's text, where a death test can see it.
void PrintLastBox() {
  if (!HeadlessBoxes().empty()) fprintf(stderr, "box: %s\n", HeadlessBoxes().back().text.c_str());
}

}  // namespace

TEST_F(PackTest, DamagedArchivesAreReportedWithoutReadingOutOfBounds) {
  // Offset 16 is the count and 28 the first record. A version 2 count of 3 stretches the index to
  // byte 64, past the first data offset 52. A version 3 count of 0x10000000 times 16 wraps to 0 in
  // 32 bits, and 0xFFFFFFF0 + 0x20 wraps to 0x10, so both would pass a check done in 32-bit
  // arithmetic.
  const std::vector<TDamage> cases = {
      {"empty file", [] { return std::string(); }},
      {"short header", [] { return HandV2().substr(0, 27); }},
      {"wrong magic", [] { std::string s = HandV2(); s[10] = '4'; return s; }},
      {"magic without its NUL", [] { std::string s = HandV2(); s[15] = ' '; return s; }},
      {"v1 one byte more", [] { return HandV1() + "x"; }},
      {"v1 one byte less", [] { std::string s = HandV1(); s.pop_back(); return s; }},
      {"v2 one byte more", [] { return HandV2() + "x"; }},
      {"v2 one byte less", [] { std::string s = HandV2(); s.pop_back(); return s; }},
      {"v3 one byte more", [] { return HandV3() + "x"; }},
      {"v3 one byte less", [] { std::string s = HandV3(); s.pop_back(); return s; }},
      {"v2 huge count", [] { return SetLe32(HandV2(), 16, 0xFFFFFFFF); }},
      {"v1 huge count", [] { return SetLe32(HandV1(), 16, 0xFFFFFFFF); }},
      {"v3 huge count", [] { return SetLe32(HandV3(), 16, 0x10000000); }},
      {"v2 index cut short", [] { return SetLe32(HandV2(), 16, 3); }},
      {"v2 offset + size overflows 32 bits", [] { return SetLe32(SetLe32(HandV2(), 28 + 4, 0xFFFFFFF0), 28 + 8, 0x20); }},
      {"v3 offset beyond the file", [] { return SetLe32(HandV3(), 28 + 8, 0x7FFFFFF0); }},
      {"v1 decreasing offsets", [] { return SetLe32(HandV1(), 28 + 8 + 4, 10); }},
      {"v1 last offset beyond the file", [] { return SetLe32(HandV1(), 28 + 16 + 4, 0xFFFFFFFF); }},
      {"v2 with no entries", [] { return Head("OvraniArcV2.000", 0); }},
      {"v3 with no entries", [] { return Head("OvraniArcV3.000", 0); }},
  };
  for (const TDamage& c : cases) {
    Write("bad.arc", c.bytes());
    TPack pack;
    std::string why;
    EXPECT_EQ(ReadArchiveIndex(Path("bad.arc"), &pack, &why), TArcRead::Damaged) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    // A damaged archive must leave no half-read index in the record.
    EXPECT_FALSE(pack.has_index) << c.what;
    EXPECT_TRUE(pack.index.empty() && pack.index3.empty()) << c.what;
  }
  // The smallest good archives: version 1 with no entries, and the hand-built ones.
  std::string v1_empty = Head("OvraniArcV1.000", 0);
  Le32(&v1_empty, 0);
  // Only the closing record follows the header, so the data both starts and ends at 28 + 8 = 36.
  Le32(&v1_empty, 36);
  for (const std::string& good : {v1_empty, HandV1(), HandV2(), HandV3()}) {
    Write("good.arc", good);
    TPack pack;
    EXPECT_EQ(ReadArchiveIndex(Path("good.arc"), &pack, nullptr), TArcRead::Ok);
  }
  TPack pack;
  EXPECT_EQ(ReadArchiveIndex(Path("absent.arc"), &pack, nullptr), TArcRead::Missing);
}

TEST_F(PackTest, MountingADamagedArchiveEndsTheProgram) {
  // This style starts the test again in a new process, so the mount and the exit hook stay out of
  // the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Write("bad.arc", HandV2() + "x");
  // EXPECT_EXIT matches its pattern against stderr, so the hook has to print the box's text there
  // while the child exits.
  EXPECT_EXIT(
      {
        AddExitHook(PrintLastBox);
        MountPack(Path("bad").c_str(), 0);
      },
      ::testing::ExitedWithCode(255), "破損しています");
}
