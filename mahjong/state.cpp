/*
 * Copies the mahjong state between the script's variables and one global struct, driven by a table
 * that gives each variable's key, scope, size, direction and byte offset. MajLoadState fills the
 * struct from the rows marked as input and MajStoreState writes the rows marked as output back;
 * both find the variable through FindRowVariable and limit the length with CopyCount. The rule and
 * player helpers at the end read the struct alone, so their answers are as fresh as the last load.
 * A variable that can't be used is reported and skipped, and the rest of the copy goes on.
 */
#include "mahjong/state.h"

#include <cstring>

#include "files/msgbox.h"

// Table rows reach this object by byte offset and the reset clears it with memset, so it has to
// stay a plain struct whose copied fields are int32_t values or arrays of them.
TMajState g_maj_state;

namespace {

// The variables are looked up by the CRC-32 of their names; the keys are
// worked out while the program is built, so a copy costs no hashing.
constexpr uint32_t Crc32Const(const char* text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char* p = text; *p != '\0'; ++p) {
    crc ^= static_cast<uint8_t>(*p);
    // The subtraction turns the low bit into a mask, all ones for 1 and zero for 0, so the
    // polynomial is applied only when a 1 is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  // With the final inversion this is the standard CRC-32: "123456789" gives 0xCBF43926.
  return ~crc;
}

// The first character alone picks the scope: "#kuitan@CONFIG" gets 0, while "@M_dora#@GLOBAL" gets
// 1 although it has a # further on.
constexpr TMajVarRow Row(const char* name, int capacity, bool is_array, TMajDirection direction, size_t offset) {
  return TMajVarRow{name, name[0] == '#' ? 0 : 1, capacity, is_array, direction, offset, Crc32Const(name)};
}

}  // namespace

#define MAJ_INT(name, field, dir) Row(name, 1, false, dir, offsetof(TMajState, field))
// The capacity counts the int32_t elements of the whole field, so a field with a row per computer
// is copied as one flat block.
#define MAJ_ARRAY(name, field, dir) \
  Row(name, static_cast<int>(sizeof(TMajState::field) / sizeof(int32_t)), true, dir, offsetof(TMajState, field))

// The walk order of both copies.
const TMajVarRow kMajVarTable[kMajVarCount] = {
    MAJ_INT("@M_my_score@GLOBAL", my_score, kMajInOut),
    MAJ_ARRAY("@M_my_pre_te#@GLOBAL", my_pre_te, kMajInOut),
    MAJ_ARRAY("@M_my_naki_flag#@GLOBAL", my_naki_flag, kMajInOut),
    MAJ_ARRAY("@M_my_naki_flag2#@GLOBAL", my_naki_flag2, kMajInOut),
    MAJ_ARRAY("@M_my_sute#@GLOBAL", my_sute, kMajInOut),
    MAJ_INT("@M_my_is_reach@GLOBAL", my_is_reach, kMajInOut),
    MAJ_INT("@M_my_reach_cyokugo@GLOBAL", my_reach_cyokugo, kMajInOut),
    MAJ_INT("@M_my_kaze@GLOBAL", my_kaze, kMajInOut),
    MAJ_INT("@M_my_luck@GLOBAL", my_luck, kMajInOut),
    MAJ_INT("@M_my_unluck@GLOBAL", my_unluck, kMajInOut),
    MAJ_INT("@M_tatioya@GLOBAL", tatioya, kMajInOut),
    MAJ_INT("@M_ba_kaze@GLOBAL", ba_kaze, kMajInOut),
    MAJ_INT("@M_ba_mawari@GLOBAL", ba_mawari, kMajInOut),
    MAJ_INT("@M_kan_kazu@GLOBAL", kan_kazu, kMajInOut),
    MAJ_INT("@M_ba_100ten@GLOBAL", ba_100ten, kMajInOut),
    MAJ_INT("@M_ba_1000ten@GLOBAL", ba_1000ten, kMajInOut),
    MAJ_ARRAY("@M_dora#@GLOBAL", dora, kMajInOut),
    MAJ_ARRAY("@M_dora_ura#@GLOBAL", dora_ura, kMajInOut),
    MAJ_INT("@M_maj_mode@GLOBAL", maj_mode, kMajInOut),
    MAJ_INT("@M_pi_tumo_nokori@GLOBAL", pi_tumo_nokori, kMajInOut),
    MAJ_ARRAY("@M_reach_sel_stat#@GLOBAL", reach_sel_stat, kMajInOut),
    MAJ_ARRAY("@M_com_end#@GLOBAL", com_end, kMajInOut),
    MAJ_ARRAY("@M_com_end2#@GLOBAL", com_end2, kMajInOut),
    MAJ_ARRAY("@M_com_endnaki#@GLOBAL", com_endnaki, kMajInOut),
    MAJ_ARRAY("@M_com_endnaki2#@GLOBAL", com_endnaki2, kMajInOut),
    MAJ_ARRAY("@M_com_do_reach#@GLOBAL", com_do_reach, kMajInOut),
    MAJ_ARRAY("@M_com_do_naki#@GLOBAL", com_do_naki, kMajInOut),
    MAJ_ARRAY("@M_com_te_susunda#@GLOBAL", com_te_susunda, kMajInOut),
    MAJ_ARRAY("@M_com_is_tenpai#@GLOBAL", com_is_tenpai, kMajInOut),
    MAJ_INT("@M_com_yuusen@GLOBAL", com_yuusen, kMajInOut),
    MAJ_ARRAY("@M_com_sute#@GLOBAL", com_sute, kMajInOut),
    MAJ_ARRAY("@M_com_score#@GLOBAL", com_score, kMajInOut),
    MAJ_ARRAY("@M_com_kaze#@GLOBAL", com_kaze, kMajInOut),
    MAJ_ARRAY("@M_com_pre_te#@GLOBAL", com_pre_te, kMajInOut),
    MAJ_ARRAY("@M_com_naki_flag#@GLOBAL", com_naki_flag, kMajInOut),
    MAJ_ARRAY("@M_com_naki_flag2#@GLOBAL", com_naki_flag2, kMajInOut),
    MAJ_ARRAY("@M_com_is_reach#@GLOBAL", com_is_reach, kMajInOut),
    MAJ_ARRAY("@M_com_reach_cyokugo#@GLOBAL", com_reach_cyokugo, kMajInOut),
    MAJ_ARRAY("@com_id#@GLOBAL", com_id, kMajInOut),
    MAJ_ARRAY("@com_lvl#@GLOBAL", com_lvl, kMajInOut),
    MAJ_ARRAY("@com_tuyosa#@GLOBAL", com_tuyosa, kMajInOut),
    MAJ_ARRAY("@com_luck#@GLOBAL", com_luck, kMajInOut),
    MAJ_ARRAY("@com_unluck#@GLOBAL", com_unluck, kMajInOut),
    MAJ_ARRAY("@ply_luck_seed#@GLOBAL", ply_luck_seed, kMajInOut),
    MAJ_ARRAY("@ply_unluck_seed#@GLOBAL", ply_unluck_seed, kMajInOut),
    MAJ_INT("@O_is_tumo_not_wait@GLOBAL", is_tumo_not_wait, kMajInOut),
    MAJ_INT("@O_is_quit@GLOBAL", is_quit, kMajInOut),
    MAJ_INT("@O_winner@GLOBAL", winner, kMajInOut),
    MAJ_INT("@O_is_tenho@GLOBAL", is_tenho, kMajInOut),
    MAJ_INT("@O_is_haitei@GLOBAL", is_haitei, kMajInOut),
    MAJ_INT("@O_is_tumo@GLOBAL", is_tumo, kMajInOut),
    MAJ_INT("@O_is_kan_cyokugo@GLOBAL", is_kan_cyokugo, kMajInOut),
    MAJ_INT("@O_is_kandora_akero@GLOBAL", is_kandora_akero, kMajInOut),
    MAJ_INT("@M_last_sute@GLOBAL", last_sute, kMajInOut),
    MAJ_INT("@M_last_sute_pl@GLOBAL", last_sute_pl, kMajInOut),
    MAJ_INT("#kuitan@CONFIG", kuitan, kMajIn),
    MAJ_INT("#tumopin@CONFIG", tumopin, kMajIn),
    MAJ_INT("#uradora@CONFIG", uradora, kMajIn),
    MAJ_INT("#kandora@CONFIG", kandora, kMajIn),
    MAJ_INT("#akau@CONFIG", akau, kMajIn),
    MAJ_INT("#dobon@CONFIG", dobon, kMajIn),
    MAJ_INT("#tonnan@CONFIG", tonnan, kMajIn),
    MAJ_INT("#syairi@CONFIG", syairi, kMajIn),
    MAJ_INT("#oyanagare@CONFIG", oyanagare, kMajIn),
    MAJ_INT("@ConEn@GLOBAL", con_en, kMajIn),
    MAJ_INT("@InSuv@GLOBAL", in_suv, kMajIn),
    MAJ_ARRAY("@M_yaku_no#@GLOBAL", yaku_no, kMajOut),
    MAJ_ARRAY("@M_yaku_han#@GLOBAL", yaku_han, kMajOut),
    MAJ_INT("@M_yaku_fu_total@GLOBAL", yaku_fu_total, kMajOut),
    MAJ_INT("@M_yaku_han_total@GLOBAL", yaku_han_total, kMajOut),
    MAJ_INT("@M_yaku_man_total@GLOBAL", yaku_man_total, kMajOut),
    MAJ_INT("@M_yaku_score@GLOBAL", yaku_score, kMajOut),
    MAJ_INT("@M_yaku_score_ko@GLOBAL", yaku_score_ko, kMajOut),
    MAJ_INT("@M_yaku_score_oya@GLOBAL", yaku_score_oya, kMajOut),
    MAJ_INT("@M_yaku_is_tumo@GLOBAL", yaku_is_tumo, kMajOut),
    MAJ_INT("@M_yaku_is_reach@GLOBAL", yaku_is_reach, kMajOut),
    MAJ_INT("@M_yaku_my_kaze@GLOBAL", yaku_my_kaze, kMajOut),
};

#undef MAJ_INT
#undef MAJ_ARRAY

namespace {

// Where each row's variable was last found in its table.
int16_t g_hints[kMajVarCount];

// Also reached when the variable exists but has the wrong type, since FindRowVariable gives the
// same false for both.
void MissingVariable(const TMajVarRow& row) { MsgBoxError("item[%s]が発見できませんでした", row.name); }

// Only an int variable for an int field and an int array for an array field
// are copied: a variable of another type holds no ints to copy, and reading
// its payload as ints (or as an array) would reach memory that is not there.
bool FindRowVariable(int index, TMajVariable* var) {
  const TMajVarRow& row = kMajVarTable[index];
  *var = TMajVariable{};
  // The lookup leaves its output alone when it finds nothing and sets just the members that fit
  // the type, which is why var is cleared first. The hint slot belongs to this row index and is
  // handed over by address so that the lookup can update it.
  if (!MajFindScriptVariable(row.key, row.scope, &g_hints[index], var)) return false;
  // Type 3 is an int array. An array value without its block arrives as type -1 and is refused
  // here, while an empty array passes with a null pointer and a count of 0.
  if (row.is_array) return var->type == 3 && (var->elements != nullptr || var->count == 0) && var->count >= 0;
  return var->type == 0 && var->scalar != nullptr;
}

// The shorter side sets the length, so neither the script's array nor the field is overrun: 20
// script elements against a capacity of 14 copy 14, and 10 copy 10.
int CopyCount(const TMajVarRow& row, const TMajVariable& var) {
  if (!row.is_array) return 1;
  return var.count < row.capacity ? var.count : row.capacity;
}

}  // namespace

int32_t* MajVarField(const TMajVarRow& row) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&g_maj_state) + row.offset);
}

// Only the first entry of each dora list becomes -1; the others stay 0. The lookup hints live
// outside the struct and survive a reset.
void MajResetState() {
  memset(&g_maj_state, 0, sizeof g_maj_state);
  g_maj_state.dora[0] = -1;
  g_maj_state.dora_ura[0] = -1;
}

// Gives -1 for a row outside the table; a row not yet looked up reads 0.
int16_t MajVarHint(int row) { return row >= 0 && row < kMajVarCount ? g_hints[row] : -1; }

// Nothing is cleared beforehand: a missing variable, the tail of a field longer than its script
// array, and the output-only rows all keep their earlier values.
void MajLoadState() {
  for (int i = 0; i < kMajVarCount; ++i) {
    const TMajVarRow& row = kMajVarTable[i];
    if (!(row.direction & kMajIn)) continue;
    TMajVariable var;
    if (!FindRowVariable(i, &var)) {
      MissingVariable(row);
      continue;
    }
    int n = CopyCount(row, var);
    memcpy(MajVarField(row), row.is_array ? var.elements : var.scalar, static_cast<size_t>(n) * sizeof(int32_t));
  }
}

// Input-only rows, such as the CONFIG settings, are never written back. Script elements beyond the
// field's capacity are left as they were.
void MajStoreState() {
  for (int i = 0; i < kMajVarCount; ++i) {
    const TMajVarRow& row = kMajVarTable[i];
    if (!(row.direction & kMajOut)) continue;
    TMajVariable var;
    if (!FindRowVariable(i, &var)) {
      MissingVariable(row);
      continue;
    }
    int n = CopyCount(row, var);
    memcpy(row.is_array ? var.elements : var.scalar, MajVarField(row), static_cast<size_t>(n) * sizeof(int32_t));
  }
}

// While con_en is 0 this rule and the next three are on whatever their settings say; otherwise the
// setting decides.
bool MajRuleOpenTanyao() { return g_maj_state.con_en == 0 || g_maj_state.kuitan != 0; }
bool MajRuleDrawPinfu() { return g_maj_state.con_en == 0 || g_maj_state.tumopin != 0; }
bool MajRuleUraDora() { return g_maj_state.con_en == 0 || g_maj_state.uradora != 0; }
bool MajRuleFurtherDora() { return g_maj_state.con_en == 0 || g_maj_state.kandora != 0; }
// The default is reversed here: with con_en at 0 the rule is off, except in mode 2, which turns it
// on regardless of both settings.
bool MajRuleRedFives() {
  return g_maj_state.maj_mode == 2 || (g_maj_state.con_en != 0 && g_maj_state.akau != 0);
}

int MajComputersInPlay() {
  int mode = g_maj_state.maj_mode;
  // Modes 2, 3 and 4 give 1, 2 and 3 computers; any other mode gives 0.
  return mode >= 2 && mode <= 4 ? mode - 1 : 0;
}

// The pointers lead straight into g_maj_state, so writing through them changes the state that the
// next store copies out. On false the three outputs are left unset, so check the result before
// using them.
bool MajPlayerRows(int player, int32_t** tiles, int32_t** flags, int32_t** called) {
  if (!MajIsPlayer(player)) return false;
  if (player == kMajHuman) {
    *tiles = g_maj_state.my_pre_te;
    *flags = g_maj_state.my_naki_flag;
    *called = g_maj_state.my_naki_flag2;
  } else {
    *tiles = g_maj_state.com_pre_te[player];
    *flags = g_maj_state.com_naki_flag[player];
    *called = g_maj_state.com_naki_flag2[player];
  }
  return true;
}

namespace {
// Constructing g_init applies the reset during static initialisation, so the -1 entries are in
// place before main runs. It must stay below g_maj_state in this source.
struct TMajStateInit {
  TMajStateInit() { MajResetState(); }
} g_init;
}  // namespace
