/*
 * Checks how the native mahjong state and the script variables are kept in step. The variable
 * table is checked first, then loads and stores through it, and last the rule options and start
 * values. Most cases define all script variables, change one side, copy with MajLoadState or
 * MajStoreState and look at the other side. Errors show up as headless message boxes, which the
 * tests count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "files/crc.h"
#include "mahjong/state.h"
#include "platform/msgbox.h"
#include "script_table.h"
#include "vm/value.h"

namespace {

// Every test starts from a reset native state, newly defined variables and an empty box list, so
// box counts begin at zero.
class MajStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MajResetState();
    DefineAll();
    HeadlessClearBoxes();
  }
  void TearDown() override { FreeGlobalTables(); }
};

TEST(MajVarTable, RowsAreTheScriptsVariables) {
  ASSERT_EQ(kMajVarCount, 77);
  std::set<std::string> names;
  for (const TMajVarRow& row : kMajVarTable) {
    EXPECT_EQ(row.key, Crc32String(row.name)) << row.name;
    // A name that starts with '#' belongs to scope 0, the persistent table; the others belong to
    // scope 1.
    EXPECT_EQ(row.scope, row.name[0] == '#' ? 0 : 1) << row.name;
    // insert reports false for a name seen before, so this catches duplicate rows.
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    // A '#' inside the name marks an array and one at the front does not: "@M_dora#@GLOBAL" is an
    // array, "#kuitan@CONFIG" a single int.
    EXPECT_EQ(row.is_array, strchr(row.name, '#') != nullptr && row.name[0] != '#') << row.name;
    // The row must end inside TMajState, because values are copied by offset and capacity.
    EXPECT_LE(row.offset + row.capacity * sizeof(int32_t), sizeof(TMajState)) << row.name;
  }
  const struct { int row; const char* name; int capacity; TMajDirection dir; } spot[] = {
      {0, "@M_my_score@GLOBAL", 1, kMajInOut},         {1, "@M_my_pre_te#@GLOBAL", 14, kMajInOut},
      {4, "@M_my_sute#@GLOBAL", 40, kMajInOut},        {16, "@M_dora#@GLOBAL", 12, kMajInOut},
      {21, "@M_com_end#@GLOBAL", 42, kMajInOut},       {30, "@M_com_sute#@GLOBAL", 120, kMajInOut},
      {31, "@M_com_score#@GLOBAL", 4, kMajInOut},      {54, "@M_last_sute_pl@GLOBAL", 1, kMajInOut},
      {55, "#kuitan@CONFIG", 1, kMajIn},               {64, "@ConEn@GLOBAL", 1, kMajIn},
      {65, "@InSuv@GLOBAL", 1, kMajIn},                {66, "@M_yaku_no#@GLOBAL", 8, kMajOut},
      {76, "@M_yaku_my_kaze@GLOBAL", 1, kMajOut},
  };
  for (const auto& s : spot) {
    EXPECT_STREQ(kMajVarTable[s.row].name, s.name);
    EXPECT_EQ(kMajVarTable[s.row].capacity, s.capacity) << s.name;
    EXPECT_EQ(kMajVarTable[s.row].direction, s.dir) << s.name;
  }
  // The three ranges cover the table without a gap: rows 0 to 54 go both ways, 55 to 65 only in,
  // 66 to 76 only out.
  for (int i = 55; i < 66; ++i) EXPECT_EQ(kMajVarTable[i].direction, kMajIn) << kMajVarTable[i].name;
  for (int i = 66; i < 77; ++i) EXPECT_EQ(kMajVarTable[i].direction, kMajOut) << kMajVarTable[i].name;
  for (int i = 0; i < 55; ++i) EXPECT_EQ(kMajVarTable[i].direction, kMajInOut) << kMajVarTable[i].name;
}

TEST_F(MajStateTest, LoadAndStoreRoundTrip) {
  DefineInt("@M_my_score@GLOBAL", 250);
  TValue* row = Var("@M_com_pre_te#@GLOBAL");
  for (int i = 0; i < 42; ++i) ArrayInts(row->a)[i] = 100 + i;
  DefineInt("#kuitan@CONFIG", 1);
  MajLoadState();
  EXPECT_TRUE(HeadlessBoxes().empty());
  EXPECT_EQ(g_maj_state.my_score, 250);
  // Row 2, column 13 is element 2 * 14 + 13 = 41 of the script array, which was set to 100 + 41.
  EXPECT_EQ(g_maj_state.com_pre_te[2][13], 141);
  EXPECT_EQ(g_maj_state.kuitan, 1);

  g_maj_state.my_score = 300;
  g_maj_state.com_pre_te[1][0] = 600;
  g_maj_state.yaku_score = 77;
  g_maj_state.kuitan = 0;  // a rule option never goes back to the scripts
  MajStoreState();
  EXPECT_TRUE(HeadlessBoxes().empty());
  EXPECT_EQ(Var("@M_my_score@GLOBAL")->i, 300);
  // The native entry [1][0] is element 1 * 14 + 0 = 14 in the script.
  EXPECT_EQ(ArrayInts(Var("@M_com_pre_te#@GLOBAL")->a)[14], 600);
  EXPECT_EQ(Var("@M_yaku_score@GLOBAL")->i, 77);
  EXPECT_EQ(Var("#kuitan@CONFIG")->i, 1);

  // The results are native: a load does not read them back.
  Var("@M_yaku_score@GLOBAL")->i = 5;
  MajLoadState();
  EXPECT_EQ(g_maj_state.yaku_score, 77);
}

TEST_F(MajStateTest, ArraysCopyAtMostTheirOwnLengthAndTheNativeCapacity) {
  // 16 elements: 14 are copied both ways, the last two stay in the script.
  TValue* longer = DefineArray("@M_my_pre_te#@GLOBAL", 1, 16, 7);
  // 10 elements: the native entries 10..13 keep their values.
  DefineArray("@M_my_naki_flag#@GLOBAL", 1, 10, 4);
  // A value found nowhere in the script array, so entries the load leaves alone can be told apart.
  for (int i = 0; i < 14; ++i) g_maj_state.my_naki_flag[i] = -9;
  MajLoadState();
  for (int i = 0; i < 14; ++i) EXPECT_EQ(g_maj_state.my_pre_te[i], 7);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(g_maj_state.my_naki_flag[i], 4);
  for (int i = 10; i < 14; ++i) EXPECT_EQ(g_maj_state.my_naki_flag[i], -9);
  for (int i = 0; i < 14; ++i) g_maj_state.my_pre_te[i] = 600;
  MajStoreState();
  longer = Var("@M_my_pre_te#@GLOBAL");
  for (int i = 0; i < 14; ++i) EXPECT_EQ(ArrayInts(longer->a)[i], 600);
  EXPECT_EQ(ArrayInts(longer->a)[14], 7);
  EXPECT_EQ(ArrayInts(longer->a)[15], 7);
  // A three-dimensional array copies its two innermost dimensions.
  TValue key{};
  key.hash = Crc32String("@M_com_sute#@GLOBAL");
  key.scope = kScopeSaveGlobal;
  TValue* v = FindVariable(&key, nullptr);
  // Swaps the array for one of 2 * 3 * 40 = 240 elements under the same name.
  ReleaseValue(v);
  v->a = NewArray(kTypeIntArray, 2, 3, 40);
  for (int i = 0; i < 240; ++i) ArrayInts(v->a)[i] = i;
  MajLoadState();
  // Entry [2][39] is element 2 * 40 + 39 = 119, the last of the first 3 by 40 block; the second
  // block is not copied.
  EXPECT_EQ(g_maj_state.com_sute[2][39], 119);
}

TEST_F(MajStateTest, MissingVariableShowsOneBoxEachWay) {
  // Dropping the variable: make it an unrelated name.
  Var("@M_com_te_susunda#@GLOBAL")->hash = Crc32String("@something_else@GLOBAL");
  g_maj_state.com_te_susunda[1] = 3;
  MajLoadState();
  ASSERT_EQ(HeadlessBoxes().size(), 1u);
  EXPECT_EQ(HeadlessBoxes()[0].text, "item[@M_com_te_susunda#@GLOBAL]が発見できませんでした");
  // A variable that cannot be found leaves the native value as it was.
  EXPECT_EQ(g_maj_state.com_te_susunda[1], 3);
  MajStoreState();
  EXPECT_EQ(HeadlessBoxes().size(), 2u);
}

TEST_F(MajStateTest, OtherTypesAreMissingAndNeverOverwritten) {
  // A string where an int belongs, an int where an array belongs, a float
  // array where an int array belongs.
  TValue* s = Var("@M_my_score@GLOBAL");
  // The variable held an int, which owns no memory, so nothing has to be released before the type
  // changes.
  s->type = kTypeString;
  s->s = NewStringZ("text");
  DefineInt("@M_dora#@GLOBAL", 12345);
  DefineArray("@M_com_score#@GLOBAL", 1, 4, 0, kTypeFloatArray);
  g_maj_state.my_score = 42;
  g_maj_state.dora[0] = 150;
  MajLoadState();
  // One box for each of the three mismatched variables; the store below adds three more, which
  // makes six.
  EXPECT_EQ(HeadlessBoxes().size(), 3u);
  EXPECT_EQ(g_maj_state.my_score, 42);
  EXPECT_EQ(g_maj_state.dora[0], 150);
  MajStoreState();
  EXPECT_EQ(HeadlessBoxes().size(), 6u);
  EXPECT_EQ(Var("@M_my_score@GLOBAL")->type, kTypeString);
  EXPECT_STREQ(StringText(Var("@M_my_score@GLOBAL")->s), "text");
  EXPECT_EQ(Var("@M_dora#@GLOBAL")->i, 12345);
}

// After a load and a store, each row's hint is the index of its variable in the table of its
// scope. The hash comparison shows that the hint points at the right entry and not just inside the
// table.
TEST_F(MajStateTest, SlotHintsFollowTheVariables) {
  MajLoadState();
  MajStoreState();
  TVarTable* globals = GetSaveGlobalTable();
  for (int i = 0; i < kMajVarCount; ++i) {
    const TMajVarRow& row = kMajVarTable[i];
    TVarTable* t = row.scope == 0 ? GetPersistentTable() : globals;
    int16_t h = MajVarHint(i);
    ASSERT_GE(h, 0) << row.name;
    ASSERT_LT(h, t->count) << row.name;
    EXPECT_EQ(t->v[h].hash, row.key) << row.name;
  }
}

// With con_en at 0 the four plain options are on whatever their fields hold, and red fives depend
// on the mode alone. With con_en at 1 each option follows its own field, except that two-player
// mode has red fives in any case.
TEST(MajRules, OptionsInForce) {
  MajResetState();
  for (int mode : {2, 3, 4}) {
    g_maj_state.maj_mode = mode;
    g_maj_state.con_en = 0;
    EXPECT_TRUE(MajRuleOpenTanyao());
    EXPECT_TRUE(MajRuleDrawPinfu());
    EXPECT_TRUE(MajRuleUraDora());
    EXPECT_TRUE(MajRuleFurtherDora());
    EXPECT_EQ(MajRuleRedFives(), mode == 2);
    g_maj_state.akau = 1;
    EXPECT_EQ(MajRuleRedFives(), mode == 2);
    g_maj_state.con_en = 1;
    EXPECT_TRUE(MajRuleRedFives());
    g_maj_state.akau = 0;
    EXPECT_EQ(MajRuleRedFives(), mode == 2);
    EXPECT_FALSE(MajRuleOpenTanyao());
    EXPECT_FALSE(MajRuleDrawPinfu());
    EXPECT_FALSE(MajRuleUraDora());
    EXPECT_FALSE(MajRuleFurtherDora());
    g_maj_state.kuitan = g_maj_state.tumopin = g_maj_state.uradora = g_maj_state.kandora = 1;
    EXPECT_TRUE(MajRuleOpenTanyao());
    EXPECT_TRUE(MajRuleDrawPinfu());
    EXPECT_TRUE(MajRuleUraDora());
    EXPECT_TRUE(MajRuleFurtherDora());
    // Clears the options set above, so the next mode starts with them at zero again.
    MajResetState();
  }
}

// The indicator lists begin with -1 and not 0, unlike the score.
TEST(MajRules, StartState) {
  MajResetState();
  EXPECT_EQ(g_maj_state.dora[0], -1);
  EXPECT_EQ(g_maj_state.dora_ura[0], -1);
  EXPECT_EQ(g_maj_state.my_score, 0);
}

}  // namespace
