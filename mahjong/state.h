// The mahjong game state shared with the scripts. The scripts own the game:
// it lives in 77 global script variables with fixed names. Every mahjong
// built-in copies them into `g_maj_state` (MajLoadState), performs one step on
// the record and copies it back (MajStoreState).
//
// Encodings shared by the whole mahjong folder:
// - tile kind: 1-9 characters, 11-19 circles, 21-29 bamboo, 31-34 east, south,
//   west, north, 35-37 white, green, red; every per-kind table has 40 entries;
// - tile value: kind * 10 + copy (0..3), 10..373; the red fives are 150, 151;
// - wind 0..3 (0 east; seat wind 0 is the dealer), its kind is 31 + wind;
// - -1 ends every list of tiles or kinds, 600 marks an empty hand slot.
// Players 0..2 are the computers, 3 the human.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kMajEmpty = 600;   // an empty hand slot; sorts after every tile
constexpr int kMajHuman = 3;     // the human's player number
constexpr int kMajRow = 14;      // slots of a hand row
constexpr int kMajDiscards = 40;  // entries of a discard list
constexpr int kMajDoraList = 12;  // entries of a dora indicator list
constexpr int kMajYakuList = 8;  // entries of a yaku list

struct TMajState {
  int32_t my_score;
  int32_t my_pre_te[kMajRow];       // human's tile row
  int32_t my_naki_flag[kMajRow];    // human's meld-flag row
  int32_t my_naki_flag2[kMajRow];   // human's called-tile row
  int32_t my_sute[kMajDiscards];    // human's discards
  int32_t my_is_reach;              // 0 none, 1 reach, 2 double reach
  int32_t my_reach_cyokugo;         // one-shot chance after reach
  int32_t my_kaze;
  int32_t my_luck;
  int32_t my_unluck;
  int32_t tatioya;                  // first dealer of the game
  int32_t ba_kaze;                  // round wind
  int32_t ba_mawari;                // dealer turns so far
  int32_t kan_kazu;                 // kans this hand; -1 after a fourth kan by one player
  int32_t ba_100ten;
  int32_t ba_1000ten;
  int32_t dora[kMajDoraList];
  int32_t dora_ura[kMajDoraList];
  int32_t maj_mode;                 // player count 2, 3 or 4
  int32_t pi_tumo_nokori;           // draws left
  int32_t reach_sel_stat[kMajRow];
  int32_t com_end[3][kMajRow];      // target kinds per computer
  int32_t com_end2[3][kMajRow];     // realised target (tile values)
  int32_t com_endnaki[3][kMajRow];  // target meld codes
  int32_t com_endnaki2[3][kMajRow]; // meld flags of the realised target
  int32_t com_do_reach[4];
  int32_t com_do_naki[4];
  int32_t com_te_susunda[4];
  int32_t com_is_tenpai[4];
  int32_t com_yuusen;               // priority computer
  int32_t com_sute[3][kMajDiscards];
  int32_t com_score[4];
  int32_t com_kaze[4];
  int32_t com_pre_te[3][kMajRow];
  int32_t com_naki_flag[3][kMajRow];
  int32_t com_naki_flag2[3][kMajRow];
  int32_t com_is_reach[4];
  int32_t com_reach_cyokugo[4];
  int32_t com_id[4];
  int32_t com_lvl[4];               // hand code of each computer
  int32_t com_tuyosa[4];
  int32_t com_luck[4];
  int32_t com_unluck[4];
  int32_t ply_luck_seed[4];
  int32_t ply_unluck_seed[4];
  int32_t is_tumo_not_wait;
  int32_t is_quit;
  int32_t winner;
  int32_t is_tenho;                 // win on the first draw
  int32_t is_haitei;                // win on the last tile
  int32_t is_tumo;                  // win by own draw
  int32_t is_kan_cyokugo;           // just after a kan
  int32_t is_kandora_akero;
  int32_t last_sute;                // last discarded tile
  int32_t last_sute_pl;             // who discarded it
  // Rule options, read only.
  int32_t kuitan;
  int32_t tumopin;
  int32_t uradora;
  int32_t kandora;
  int32_t akau;
  int32_t dobon;
  int32_t tonnan;
  int32_t syairi;
  int32_t oyanagare;
  int32_t con_en;                   // nonzero: the rule options apply
  int32_t in_suv;                   // variant rules
  // Results of the last evaluation, written back on every store.
  int32_t yaku_no[kMajYakuList];
  int32_t yaku_han[kMajYakuList];
  int32_t yaku_fu_total;
  int32_t yaku_han_total;
  int32_t yaku_man_total;
  int32_t yaku_score;
  int32_t yaku_score_ko;
  int32_t yaku_score_oya;
  int32_t yaku_is_tumo;
  int32_t yaku_is_reach;
  int32_t yaku_my_kaze;
};

extern TMajState g_maj_state;

// Back to the start: everything zero, both dora lists empty.
void MajResetState();

// --- the variable table ----------------------------------------------------
enum TMajDirection : uint8_t { kMajIn = 1, kMajOut = 2, kMajInOut = 3 };

struct TMajVarRow {
  const char* name;     // the variable's full name
  int scope;            // 1 save-global ("@"), 0 persistent ("#")
  int capacity;         // ints in the native field
  bool is_array;
  TMajDirection direction;
  size_t offset;        // of the native field in TMajState
  uint32_t key;         // Crc32String(name), computed when the program is built
};

constexpr int kMajVarCount = 77;
extern const TMajVarRow kMajVarTable[kMajVarCount];
int32_t* MajVarField(const TMajVarRow& row);

// --- how the copy reaches the script variables ---------------------------
// What the copy needs of one script variable: its type and where its int
// payload or its array elements live.
struct TMajVariable {
  int type = -1;              // script value type: 0 int, 3 int array, others are not copied
  int32_t* scalar = nullptr;  // type 0: the payload
  int32_t* elements = nullptr;  // type 3: the element data
  int count = 0;              // type 3: elements in the two innermost dimensions
};
// Finds a script variable by key and scope, using and updating the slot
// hint; false when there is none.
bool MajFindScriptVariable(uint32_t key, int scope, int16_t* hint, TMajVariable* out);

void MajLoadState();
void MajStoreState();
// The slot hint the copy keeps for row i of the table.
int16_t MajVarHint(int row);

// --- the rule options in force -----------------------------------------
bool MajRuleOpenTanyao();
bool MajRuleDrawPinfu();
bool MajRuleUraDora();
bool MajRuleFurtherDora();  // dora from indicators after the first
bool MajRuleRedFives();

// --- argument checks used before anything is indexed --------------------
inline bool MajIsTileValue(int v) { return v >= 10 && v <= 373 && (v / 10) % 10 != 0; }
inline bool MajIsKind(int k) { return k >= 1 && k <= 37 && k % 10 != 0; }
// Computers seated: player count - 1 (none for a player count other than 2..4).
int MajComputersInPlay();
inline bool MajIsPlayer(int p) { return p >= 0 && p <= kMajHuman; }
// The three rows of one player, or false for a player not in play.
bool MajPlayerRows(int player, int32_t** tiles, int32_t** flags, int32_t** called);
