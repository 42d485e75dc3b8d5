// The hand evaluator and scorer: which kinds complete a 13-tile hand, whether
// a 14-tile hand is complete, and what a complete hand scores. Works on the
// hand rows of the mahjong state; allocates nothing.
#pragma once
#include <cstdint>

#include "mahjong/state.h"

// Yaku are numbers everywhere inside the evaluator; the names are only for
// display (the scripts receive the numbers).
enum TMajYaku : int32_t {
  kYakuOther = 0, kYakuTenhou, kYakuChiihou, kYakuRenhou, kYakuChuuren, kYakuRyuuiisou, kYakuDaisharin,
  kYakuTsuuiisou, kYakuDaisangen, kYakuHyakumangoku, kYakuSuukantsu, kYakuSuurenkou, kYakuChinroutou,
  kYakuDaisuushii, kYakuShousuushii, kYakuSuuankouTanki, kYakuSuuankou, kYakuKokushi, kYakuChinitsu,
  kYakuHonitsu, kYakuHonroutou, kYakuRyanpeikou, kYakuJunchan, kYakuSankantsu, kYakuShousangen,
  kYakuSanankou, kYakuSanrenkou, kYakuToitoi, kYakuChiitoitsu, kYakuIttsuu, kYakuSanshokuDoukou,
  kYakuSanshoku, kYakuChanta, kYakuDoubleReach, kYakuHaitei, kYakuRinshan, kYakuTanyao, kYakuPinfu,
  kYakuIipeikou, kYakuReach, kYakuIppatsu, kYakuTsumo, kYakuDoubleEast, kYakuDoubleSouth,
  kYakuDoubleWest, kYakuDoubleNorth, kYakuEast, kYakuSouth, kYakuWest, kYakuNorth, kYakuHaku,
  kYakuHatsu, kYakuChun, kYakuDora2, kYakuDora3, kYakuDora4, kYakuDora5, kYakuDora6, kYakuDora7,
  kYakuDora8, kYakuDoraBomb, kYakuDora1, kYakuYakuhai,
  kYakuCount
};
static_assert(kYakuCount == 63);

struct TMajYakuEntry {
  int32_t yaku;  // -1: empty (ends the list)
  int32_t han;
};

constexpr int kMajEvalDora = 24;
constexpr int kMajWaitList = 14;

struct TMajEval {
  TMajYakuEntry yaku[kMajYakuList];
  int32_t fu, han, total, pay_first, pay_second;
  // Win conditions.
  int32_t is_tumo;     // 1 draw win, 0 discard win
  int32_t reach;       // 0, 1 reach, 2 double reach
  int32_t seat_wind;
  int32_t round_wind;
  int32_t after_kan;
  int32_t ippatsu;
  int32_t first_draw;
  int32_t last_tile;
  // The hand being evaluated.
  int32_t* dora;       // kMajEvalDora entries, -1 ends
  int32_t* tiles;
  int32_t* flags;
  int32_t* called;
  int32_t* waits;
};

struct TMajMeld {
  int32_t first;  // first kind (0: no meld)
  int32_t type;   // 1 run, 0 set
  int32_t order;  // 0 concealed, 1.. order of calling, -2 closed kan, 99 set completed by a discard
  int32_t fu;
};

struct TMajArrangement {
  int32_t kind;  // 0 standard, 1 seven pairs, 2 thirteen orphans, -1 end of the list
  int32_t pair;
  int32_t pair_fu;
  TMajMeld meld[4];
  int32_t fu, han, total, pay_first, pay_second;
};
static_assert(sizeof(TMajArrangement) == 24 * sizeof(int32_t));

// A called meld; 0, -2 and 99 count as concealed.
inline bool MajMeldIsOpen(const TMajMeld& m) { return m.order % 99 > 0; }

extern TMajEval g_maj_eval;

// Waits of the 13 tiles in slots 0..12 of the eval's rows; fills the waits
// list (-1 ends) and answers their number.
int MajFindWaits(TMajEval* eval);
// The same for a player's rows (3 = human); -1 for a player not in play.
int MajPlayerWaits(int player);
// The waits list of the last search (kMajWaitList entries, -1 ends).
const int32_t* MajWaitList();
// 3 thirteen orphans, 2 seven pairs, 1 standard, 0 not complete. With an eval
// its concealed tiles are counted first; without, the last counts are used.
int MajCheckComplete(TMajEval* eval);
// Evaluates the player's hand with the win conditions of the state: the
// total in hundreds of points, 0 when the hand does not win.
int MajEvaluateWin(int player);
int MajEvaluate(TMajEval* eval);
void MajSplitMelds(TMajEval* eval);
void MajCountFu(TMajEval* eval);
int MajScore(TMajEval* eval);
// The value of fu and han in hundreds: the total and the two payments of a
// draw win (first: the dealer's share, or everyone's when the dealer won).
void MajPayments(int fu, int han, bool dealer, int32_t* total, int32_t* first, int32_t* second);
int MajLimitClass();

void MajAddYaku(int yaku, int han, int is_yaku);
void MajRemoveYaku(int yaku);
void MajClearYaku();

// Display names (Shift-JIS); a number outside the list reads as "other".
const char* MajYakuName(int yaku);
int MajYakuNumber(const char* name);

// The arrangements of the last split (kind -1 after the last).
const TMajArrangement* MajArrangements();
int MajArrangementCount();

// Kind after an indicator: n -> n+1 in a suit with 9 -> 1, winds and dragons in their circles.
int MajDoraSuccessor(int kind);
