// The system file: persistent variables and the seen-name registry across
// returns to the title and runs, the registry's keys and limits, and damaged
// files that restore nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include "files/le_field.h"
#include "platform/debug_output.h"
#include "save/value_codec.h"
#include "save_fixture.h"

namespace {

constexpr uint32_t kFlag = 0x0F1A0F1A, kName = 0x0A3E0A3E, kList = 0x11570000;
constexpr const char* kFile = "savedata/ovrani_system.oss";

// Calls zlib directly, so the expected keys do not come from SeenNameKey, the function they are
// compared with.
uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

class SystemFileTest : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    ClearDebugOutputTexts();
  }
  // As a new process: nothing loaded yet, then the first engine reset.
  void Restart() {
    // The tables and the loaded state go first, or the reset would find the old values in memory
    // and the file would prove nothing. Saving is linked again before Reset, because that reset is
    // what reads the system file.
    FreeGlobalTables();
    ResetSystemFileForTests();
    ResetRunControlForTests();
    LinkSaveToRunControl();
    Reset();
  }
  void SetPersistent(uint32_t hash, TValue v) {
    v.hash = hash;
    v.scope = kScopePersistent;
    StoreVariable(&v, nullptr);
  }
  // Scans the table by hash. The result points into the table itself, so it must be fetched again
  // after Restart, which frees the tables.
  const TValue* Persistent(uint32_t hash) {
    TVarTable* t = GetPersistentTable();
    for (int32_t i = 0; i < t->count; ++i) {
      if (t->v[i].hash == hash) return &t->v[i];
    }
    return nullptr;
  }
  // Two persistent variables: a string and an int array.
  void MakeVariables() {
    SetPersistent(kName, StringValue("ゲーム"));
    TArray* a = NewArray(kTypeIntArray, 1, 2, 2);
    // The four elements are 0, 10, 20 and 30, so index 3 read back as 30 shows that the last one
    // survived.
    for (int i = 0; i < 4; ++i) ArrayInts(a)[i] = 10 * i;
    SetPersistent(kList, ArrayValue(a));
  }
};

TEST_F(SystemFileTest, TheFileLayoutIsTheFormats) {
  Reset();
  SetPersistent(kFlag, IntValue(3));
  SetPersistent(kName, StringValue("ok"));
  ASSERT_EQ(SeenNameAdd("bg01.png"), 0);
  ASSERT_TRUE(WriteSystemFile());
  // 40024 is 24 header bytes plus 10000 seen keys of 4 bytes, 32 is two records of 16 bytes, and
  // 15 is the blob: three words and "ok" with its zero. At 16 stands the record count, at 20 the
  // blob size. TBytes fills with zeros, so unused seen keys need no writing.
  TBytes e(40024 + 32 + 15);
  e.Text(0, "OvraniSysV1.100").U32(16, 2).U32(20, 15).U32(24, Crc("bg01"));
  e.U32(40024, kFlag).U32(40028, 0).U32(40032, 0).U32(40036, 3);
  e.U32(40040, kName).U32(40044, 2).U32(40048, 0).U32(40052, 0);
  e.U32(40056, 1).U32(40060, 0).U32(40064, 3).Text(40068, "ok");
  EXPECT_EQ(ReadOs(kFile), e.Str());
}

TEST_F(SystemFileTest, PersistentVariablesSurviveATitleReturnAndARestart) {
  Reset();
  MakeVariables();
  // A return to the title keeps them in memory.
  Reset();
  ASSERT_NE(Persistent(kName), nullptr);
  ASSERT_TRUE(WriteSystemFile());
  Restart();
  const TValue* name = Persistent(kName);
  const TValue* list = Persistent(kList);
  ASSERT_NE(name, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(StringText(name->s), "ゲーム");
  EXPECT_EQ(name->scope, kScopePersistent);
  ASSERT_EQ(list->type, kTypeIntArray);
  EXPECT_EQ(list->a->dim2, 2);
  EXPECT_EQ(ArrayInts(list->a)[3], 30);
  // A loaded table has room for 1024 more variables than the file held, here 2.
  EXPECT_EQ(GetPersistentTable()->capacity, 2 + 1024);
  EXPECT_TRUE(DebugOutputTexts().empty());
}

TEST_F(SystemFileTest, NoVariablesAndNoSeenNamesWriteNoFile) {
  Reset();
  // Having nothing to write counts as success.
  ASSERT_TRUE(WriteSystemFile());
  EXPECT_FALSE(Exists(kFile));
  // Seen names alone are written: they are the player's too.
  ASSERT_EQ(SeenNameAdd("cg05"), 0);
  ASSERT_TRUE(WriteSystemFile());
  Restart();
  EXPECT_EQ(SeenNameTest("CG05.png"), 1);
}

TEST_F(SystemFileTest, SeenNamesShareOneKeyAcrossExtensionAndCase) {
  Reset();
  // The key is the CRC-32 of the name in lower case and without its extension.
  EXPECT_EQ(SeenNameKey("bg01.png"), Crc("bg01"));
  EXPECT_EQ(SeenNameKey("BG01"), Crc("bg01"));
  EXPECT_EQ(SeenNameKey("bg01.jpg"), Crc("bg01"));
  // Full-width letters fold too; a two-byte character is never split.
  EXPECT_EQ(SeenNameKey("ＢＧ"), SeenNameKey("ｂｇ.x"));
  EXPECT_EQ(SeenNameAdd("bg01.png"), 0);
  EXPECT_EQ(SeenNameAdd("BG01"), 0);
  EXPECT_EQ(GetSystemHeader()->seen[0], Crc("bg01"));
  // The second add found the key and answered 0 without using another entry. A zero entry is a
  // free one.
  EXPECT_EQ(GetSystemHeader()->seen[1], 0u);
  EXPECT_EQ(SeenNameTest("bg01.jpg"), 1);
  EXPECT_EQ(SeenNameTest("bg02"), 0);
}

TEST_F(SystemFileTest, The10001stNameAnswersMinusOne) {
  Reset();
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(SeenNameAdd(("n" + std::to_string(i)).c_str()), 0) << i;
  EXPECT_EQ(SeenNameAdd("one more"), -1);
  EXPECT_EQ(SeenNameTest("one more"), 0);
  EXPECT_EQ(SeenNameTest("n0"), 1);
  EXPECT_EQ(SeenNameTest("n9999"), 1);
  // A name already in the registry still answers 0 when it is full, so the search comes before the
  // check for room.
  EXPECT_EQ(SeenNameAdd("n5000"), 0);
}

TEST_F(SystemFileTest, DamagedFilesRestoreNothing) {
  Reset();
  MakeVariables();
  ASSERT_EQ(SeenNameAdd("seen"), 0);
  ASSERT_TRUE(WriteSystemFile());
  const std::string good = ReadOs(kFile);
  struct TCase {
    const char* what;
    // A size of 1 is a marker as well: the file is removed instead of cut.
    size_t size;            // cut to this many bytes (0: whole)
    size_t at;              // a word to change
    uint32_t value;
    bool reported;          // the debug output reports it
  };
  // The good file holds two variables. A count of 3 no longer fits its length, a blob size one
  // less leaves a byte over, and 40044 bytes end inside the second record. The magic case
  // overwrites bytes 12 to 15, the "100" and its zero. A file missing or shorter than the 40024
  // bytes before the records is passed over silently; the other damage is reported.
  const TCase cases[] = {
      {"missing", 1, 0, 0, false},
      {"short header", 40023, 0, 0, false},
      {"other magic", 0, 12, 0x41414141, true},
      {"count + 1", 0, 16, 3, true},
      {"count negative", 0, 16, 0xFFFFFFFF, true},
      {"blob - 1", 0, 20, LoadLe32(reinterpret_cast<const uint8_t*>(good.data()) + 20) - 1, true},
      {"records cut", 40024 + 20, 0, 0, true},
      {"offset outside the blob", 0, 40024 + 8, 5000, true},
      {"type 7", 0, 40024 + 4, 7, true},
  };
  for (const TCase& c : cases) {
    TBytes b;
    b.b.assign(good.begin(), good.end());
    if (c.size != 0) b.b.resize(c.size == 1 ? 0 : c.size);
    if (c.at != 0) b.U32(c.at, c.value);
    if (c.size == 1) {
      std::remove(Os(kFile).c_str());
    } else {
      WriteOs(kFile, b.Str());
    }
    // Cleared for each case, or the report of the case before would be counted again.
    ClearDebugOutputTexts();
    Restart();
    EXPECT_EQ(GetPersistentTable()->count, 0) << c.what;
    EXPECT_EQ(GetPersistentTable()->capacity, 1024) << c.what;
    // Loading is all or nothing: the seen names are dropped even where the damage lies only in the
    // records behind them.
    EXPECT_EQ(SeenNameTest("seen"), 0) << c.what;
    EXPECT_EQ(GetSystemHeader()->seen[0], 0u) << c.what;
    if (c.reported) {
      ASSERT_EQ(DebugOutputTexts().size(), 1u) << c.what;
      EXPECT_EQ(DebugOutputTexts()[0], "エターナルフラグの読み込みに失敗しました");
    } else {
      EXPECT_TRUE(DebugOutputTexts().empty()) << c.what;
    }
  }
}

TEST_F(SystemFileTest, ASaveWritesTheSystemFileToo) {
  Reset();
  // Needed here, since a system state with no variables and no seen names writes no file.
  MakeVariables();
  SaveState().snapshot_taken = 0;
  // Even a save that writes nothing (no snapshot) keeps the system file
  // up to date.
  EXPECT_FALSE(WriteSaveFile(Os("savedata/ovrani_0000.sav")));
  EXPECT_TRUE(Exists(kFile));
}

}  // namespace
