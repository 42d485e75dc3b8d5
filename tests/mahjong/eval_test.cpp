#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hand.h"
#include "mahjong/eval.h"
#include "mahjong/state.h"
#include "platform/random.h"

namespace {

// --- an independent completeness check by backtracking ---------------------
bool StandardByBacktracking(int* c, bool pair_used) {
  int k = 1;
  while (k < 38 && c[k] == 0) ++k;
  if (k >= 38) return pair_used;
  if (c[k] >= 3) {
    c[k] -= 3;
    bool ok = StandardByBacktracking(c, pair_used);
    c[k] += 3;
    if (ok) return true;
  }
  if (k < 30 && k % 10 <= 7 && c[k + 1] > 0 && c[k + 2] > 0) {
    --c[k], --c[k + 1], --c[k + 2];
    bool ok = StandardByBacktracking(c, pair_used);
    ++c[k], ++c[k + 1], ++c[k + 2];
    if (ok) return true;
  }
  if (!pair_used && c[k] >= 2) {
    c[k] -= 2;
    bool ok = StandardByBacktracking(c, true);
    c[k] += 2;
    if (ok) return true;
  }
  return false;
}

int CompleteByBacktracking(int* c) {
  const int orphans[] = {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37};
  int total = 0, orphan_total = 0;
  bool all = true;
  for (int k = 0; k < 40; ++k) total += c[k];
  for (int k : orphans) {
    orphan_total += c[k];
    if (c[k] == 0) all = false;
  }
  if (all && orphan_total == 14 && total == 14) return 3;
  int pairs = 0;
  for (int k = 0; k < 40; ++k)
    if (c[k] == 2) ++pairs;
  if (pairs == 7 && total == 14) return 2;
  return StandardByBacktracking(c, false) ? 1 : 0;
}

std::vector<int> WaitsByBacktracking(int* c) {
  std::vector<int> waits;
  for (int k = 1; k < 38; ++k) {
    if (k % 10 == 0 || c[k] >= 4) continue;
    ++c[k];
    if (CompleteByBacktracking(c)) waits.push_back(k);
    --c[k];
  }
  return waits;
}

// A concealed hand from counts, in the human's rows.
void SetCounts(const int* c, int tiles) {
  THand h;
  int n = 0;
  for (int k = 0; k < 40; ++k)
    for (int i = 0; i < c[k]; ++i) h.tiles[n++] = k * 10 + i;
  for (int i = n; i < 14; ++i) h.tiles[i] = 600;
  (void)tiles;
  for (int i = 0; i < 14; ++i) h.flags[i] = h.called[i] = 0;
  SetPlayerHand(kMajHuman, h);
}

std::vector<int> EngineWaits() {
  std::vector<int> waits;
  MajPlayerWaits(kMajHuman);
  for (int i = 0; i < kMajWaitList && MajWaitList()[i] != -1; ++i) waits.push_back(MajWaitList()[i]);
  return waits;
}

int EngineComplete() {
  TMajEval e = g_maj_eval;
  e.tiles = g_maj_state.my_pre_te;
  e.flags = g_maj_state.my_naki_flag;
  return MajCheckComplete(&e);
}

// Every multiset of `size` tiles of one suit with at most four of a kind.
void EachSuitHand(int size, int kind, int* c, int left, const std::function<void()>& visit) {
  if (kind > 9) {
    if (left == 0) visit();
    return;
  }
  for (int n = 0; n <= 4 && n <= left; ++n) {
    c[kind] = n;
    EachSuitHand(size, kind + 1, c, left - n, visit);
  }
  c[kind] = 0;
}

TEST(MajWaits, AgreeWithBacktrackingOnEverySingleSuitHand) {
  ResetTable();
  int c[40] = {};
  int hands = 0, ready = 0;
  EachSuitHand(13, 1, c, 13, [&] {
    SetCounts(c, 13);
    std::vector<int> expected = WaitsByBacktracking(c);
    ASSERT_EQ(EngineWaits(), expected) << "hand " << hands;
    ++hands;
    if (!expected.empty()) ++ready;
  });
  EXPECT_GT(hands, 10000);
  EXPECT_GT(ready, 1000);
}

TEST(MajComplete, AgreesWithBacktrackingOnEverySingleSuitHand) {
  ResetTable();
  int c[40] = {};
  int complete = 0;
  EachSuitHand(14, 1, c, 14, [&] {
    SetCounts(c, 14);
    int expected = CompleteByBacktracking(c);
    ASSERT_EQ(EngineComplete(), expected);
    if (expected) ++complete;
  });
  EXPECT_GT(complete, 1000);
}

TEST(MajWaits, AgreeWithBacktrackingOnRandomMixedHands) {
  ResetTable();
  SRand(4711);
  int ready = 0;
  for (int round = 0; round < 20000; ++round) {
    int c[40] = {};
    // Ready hands are rare among random ones: start from a complete shape and
    // take tiles away, then perturb.
    int n = 0;
    while (n < 13) {
      int k = 1 + Rand() % 37;
      if (k % 10 == 0 || c[k] >= 4) continue;
      int group = Rand() % 3;
      if (group == 0 && n <= 10 && c[k] <= 1) {
        c[k] += 3;
        n += 3;
      } else if (group == 1 && n <= 10 && k < 30 && k % 10 <= 7 && c[k + 1] < 4 && c[k + 2] < 4) {
        ++c[k], ++c[k + 1], ++c[k + 2];
        n += 3;
      } else {
        ++c[k];
        ++n;
      }
    }
    SetCounts(c, 13);
    std::vector<int> expected = WaitsByBacktracking(c);
    ASSERT_EQ(EngineWaits(), expected) << "round " << round;
    if (!expected.empty()) ++ready;
    int k = 1 + Rand() % 37;
    if (k % 10 != 0 && c[k] < 4) {
      ++c[k];
      SetCounts(c, 14);
      ASSERT_EQ(EngineComplete(), CompleteByBacktracking(c)) << "round " << round;
    }
  }
  EXPECT_GT(ready, 500);
}

TEST(MajWaits, KnownHands) {
  struct {
    const char* hand;
    const char* waits;
  } cases[] = {
      {"1112345678999m", "123456789m"},
      {"19m19p19s1234567z", "19m19p19s1234567z"},
      {"19m19p19s1234566z", "7z"},
      {"1122m3344p5566s7z", "7z"},
      {"123m456p789s1122z", "12z"},
      {"123m456p789s11z45s", "36s"},
      {"123m456p789s11z13s", "2s"},
      {"123m456p789s11z12s", "3s"},
      {"123m456p789s2349m", "9m"},
      {"123m456p789s1357z", ""},
  };
  for (const auto& c : cases) {
    ResetTable();
    SetPlayerHand(kMajHuman, Hand(c.hand));
    std::vector<int> expected = *c.waits ? Kinds(c.waits) : std::vector<int>{};
    EXPECT_EQ(EngineWaits(), expected) << c.hand;
  }
}

TEST(MajWaits, CalledMeldsAndTheDrawnSlotAreLeftOut) {
  ResetTable();
  // Slot 13 holds a drawn tile; the waits are those of slots 0..12.
  SetPlayerHand(kMajHuman, Hand("chi:234s pon:777z ankan:1111p 45m99p+1z"));
  EXPECT_EQ(EngineWaits(), Kinds("36m"));
  EXPECT_EQ(g_maj_state.my_pre_te[13], 310);  // put back after the search
}

// --- scored hands ---------------------------------------------------------

struct TScoreCase {
  const char* hand;
  const char* conditions;
  std::vector<std::pair<int, int>> yaku;  // number, han, in list order
  int fu, han, total, first, second;
};

void ApplyConditions(const std::string& text) {
  TMajState& s = g_maj_state;
  s.my_kaze = 1;
  s.ba_kaze = 0;
  std::istringstream in(text);
  std::string token;
  auto indicators = [](const std::string& list, int32_t* out) {
    int n = 0;
    for (int k : Kinds(list)) out[n++] = k * 10 + 3;
    out[n] = -1;
  };
  while (in >> token) {
    size_t eq = token.find('=');
    std::string key = token.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : token.substr(eq + 1);
    if (key == "tsumo") s.is_tumo = 1;
    else if (key == "reach") s.my_is_reach = 1;
    else if (key == "dreach") s.my_is_reach = 2;
    else if (key == "ippatsu") s.my_reach_cyokugo = 1;
    else if (key == "tenho") s.is_tenho = 1;
    else if (key == "haitei") s.is_haitei = 1;
    else if (key == "afterkan") s.is_kan_cyokugo = 1;
    else if (key == "seat") s.my_kaze = std::stoi(value);
    else if (key == "round") s.ba_kaze = std::stoi(value);
    else if (key == "mode") s.maj_mode = std::stoi(value);
    else if (key == "dora") indicators(value, s.dora);
    else if (key == "ura") indicators(value, s.dora_ura);
    else if (key == "conen") s.con_en = 1;
    else if (key == "kuitan") s.kuitan = 1;
    else if (key == "tumopin") s.tumopin = 1;
    else if (key == "uradora") s.uradora = 1;
    else if (key == "kandora") s.kandora = 1;
    else if (key == "akau") s.akau = 1;
    else ADD_FAILURE() << "bad condition " << token;
  }
}

std::vector<std::pair<int, int>> EvalYaku() {
  std::vector<std::pair<int, int>> out;
  for (const TMajYakuEntry& y : g_maj_eval.yaku) {
    if (y.yaku == -1) break;
    out.emplace_back(y.yaku, y.han);
  }
  return out;
}

void CheckCase(const TScoreCase& c) {
  ResetTable();
  for (TMajYakuEntry& y : g_maj_eval.yaku) y = TMajYakuEntry{-1, 0};
  ApplyConditions(c.conditions);
  SetPlayerHand(kMajHuman, Hand(c.hand));
  int total = MajEvaluateWin(kMajHuman);
  std::string where = std::string(c.hand) + " [" + c.conditions + "]";
  EXPECT_EQ(total, c.total) << where;
  EXPECT_EQ(g_maj_eval.total, c.total) << where;
  EXPECT_EQ(g_maj_eval.fu, c.fu) << where;
  EXPECT_EQ(g_maj_eval.han, c.han) << where;
  EXPECT_EQ(g_maj_eval.pay_first, c.first) << where;
  EXPECT_EQ(g_maj_eval.pay_second, c.second) << where;
  EXPECT_EQ(EvalYaku(), c.yaku) << where;
}

// Hand-checked: fu from the base (20 open discard win, 30 concealed discard
// win, 22 draw win), pair, wait and melds, rounded up to tens; the value from
// fu * 2^(han+2) capped at 2000, or the limit for 6 han and more.
const TScoreCase kScoreCases[] = {
    // pinfu tanyao: 30 fu concealed discard win, 2 han
    {"234m567m23478s22p+6s", "", {{kYakuPinfu, 1}, {kYakuTanyao, 1}}, 30, 2, 20, 10, 5},
    // the same drawn: pinfu keeps 20 fu, 3 han
    {"234m567m23478s22p+6s", "tsumo", {{kYakuPinfu, 1}, {kYakuTanyao, 1}, {kYakuTsumo, 1}}, 20, 3, 26, 13, 7},
    // pinfu not allowed on a draw win: 22 fu rounds to 30
    {"234m567m23478s22p+6s", "tsumo conen kuitan", {{kYakuTanyao, 1}, {kYakuTsumo, 1}}, 30, 2, 20, 10, 5},
    // dealer: 2 han 30 fu
    {"234m567m23478s22p+6s", "seat=0", {{kYakuPinfu, 1}, {kYakuTanyao, 1}}, 30, 2, 29, 10, 10},
    // open tanyao, 20 fu with one yaku han becomes 30
    {"chi:234m 567p234s55m67s+8s", "", {{kYakuTanyao, 1}}, 30, 1, 10, 5, 3},
    {"chi:234m 567p234s55m67s+8s", "seat=0", {{kYakuTanyao, 1}}, 30, 1, 15, 5, 5},
    // two yaku han: 20 fu stays
    {"chi:234m 234p234s55m67s+8s", "", {{kYakuSanshoku, 1}, {kYakuTanyao, 1}}, 20, 2, 13, 7, 4},
    // open tanyao switched off: no yaku
    {"chi:234m 567p234s55m67s+8s", "conen", {}, 0, 0, 0, 0, 0},
    // seven pairs: 25 fu
    {"1122m3344p5566s7z+7z", "", {{kYakuChiitoitsu, 2}}, 25, 2, 16, 8, 4},
    // seven pairs, one suit and honours, drawn: 3 + 2 + 1
    {"1133557799m11z2z+2z", "tsumo", {{kYakuHonitsu, 3}, {kYakuChiitoitsu, 2}, {kYakuTsumo, 1}}, 25, 6, 120, 60, 30},
    // seven pairs of terminals and honours
    {"1199m1199p11z22z3z+3z", "", {{kYakuHonroutou, 2}, {kYakuChiitoitsu, 2}}, 25, 4, 64, 32, 16},
    // seven pairs of simples, reach
    {"2233m4466p5588s7s+7s", "reach", {{kYakuReach, 1}, {kYakuChiitoitsu, 2}, {kYakuTanyao, 1}}, 25, 4, 64, 32, 16},
    // reach, closed discard win on the middle of a run: 30 + 2 = 32 -> 40
    {"123m456p789s99m24s+3s", "reach", {{kYakuReach, 1}}, 40, 1, 13, 7, 4},
    {"123m456p789s99m24s+3s", "dreach ippatsu", {{kYakuDoubleReach, 2}, {kYakuIppatsu, 1}}, 40, 3, 52, 26, 13},
    {"123m456p789s99m24s+3s", "reach ippatsu", {{kYakuReach, 1}, {kYakuIppatsu, 1}}, 40, 2, 26, 13, 7},
    {"123m456p789s99m24s+3s", "haitei", {{kYakuHaitei, 1}}, 40, 1, 13, 7, 4},
    // no yaku at all; dora alone are no yaku
    {"123m456p789s99m24s+3s", "", {}, 0, 0, 0, 0, 0},
    {"123m456p789s99m24s+3s", "dora=8m", {}, 0, 0, 0, 0, 0},
    // one yaku han and two dora: 20 fu still becomes 30 (it is the yaku han that counts)
    {"chi:234m 567p234s55m67s+8s", "dora=4m", {{kYakuTanyao, 1}, {kYakuDora2, 2}}, 30, 3, 39, 20, 10},
    // dora from indicators: 8m makes 9m dora, 1s makes 2s dora
    {"123m456p789s99m24s+3s", "reach dora=1s", {{kYakuReach, 1}, {kYakuDora1, 1}}, 40, 2, 26, 13, 7},
    {"123m456p789s99m24s+3s", "reach dora=8m", {{kYakuReach, 1}, {kYakuDora2, 2}}, 40, 3, 52, 26, 13},
    {"123m456p789s99m24s+3s", "reach dora=8m1s", {{kYakuReach, 1}, {kYakuDora3, 3}}, 40, 4, 80, 40, 20},
    {"123m456p789s99m24s+3s", "reach dora=8m8m", {{kYakuReach, 1}, {kYakuDora4, 4}}, 40, 5, 80, 40, 20},
    {"123m456p789s99m24s+3s", "reach dora=8m8m8m", {{kYakuReach, 1}, {kYakuDoraBomb, 6}}, 40, 7, 120, 60, 30},
    // ura dora counts in reach; only the first indicators with further dora off
    {"123m456p789s99m24s+3s", "reach dora=1s ura=8m", {{kYakuReach, 1}, {kYakuDora3, 3}}, 40, 4, 80, 40, 20},
    {"123m456p789s99m24s+3s", "reach dora=1s ura=8m conen", {{kYakuReach, 1}, {kYakuDora1, 1}}, 40, 2, 26, 13, 7},
    {"123m456p789s99m24s+3s", "reach dora=1s8m ura=8m conen uradora", {{kYakuReach, 1}, {kYakuDora3, 3}}, 40, 4, 80, 40, 20},
    {"123m456p789s99m24s+3s", "reach dora=1s8m ura=8m conen uradora kandora", {{kYakuReach, 1}, {kYakuDoraBomb, 5}}, 40, 6, 120, 60, 30},
    // red fives: always with 2 players, with 4 only when both options are on
    {"123m406p789s99m24s+3s", "reach", {{kYakuReach, 1}}, 40, 1, 13, 7, 4},
    {"123m406p789s99m24s+3s", "reach mode=2", {{kYakuReach, 1}, {kYakuDora1, 1}}, 40, 2, 26, 13, 7},
    {"123m406p789s99m24s+3s", "reach conen akau", {{kYakuReach, 1}, {kYakuDora1, 1}}, 40, 2, 26, 13, 7},
    // a kan's first slot counts its dora once more
    {"ankan:9999m 456p789s11p24s+3s", "reach dora=8m", {{kYakuReach, 1}, {kYakuDora4, 4}}, 70, 5, 80, 40, 20},
    // 4 han 30 fu is 77; pinfu and junchan (the pair of the winning kind adds no fu with pinfu)
    {"123m789m123p99s78s+9s", "", {{kYakuPinfu, 1}, {kYakuJunchan, 3}}, 30, 4, 77, 39, 20},
    // pure one suit, straight, pinfu: 9 han
    {"12345789m234m99m+6m", "", {{kYakuPinfu, 1}, {kYakuChinitsu, 6}, {kYakuIttsuu, 2}}, 30, 9, 160, 80, 40},
    // open half flush with a white set: 20 + 4 = 24 -> 30
    {"pon:555z 123m345m67m99m+8m", "", {{kYakuHonitsu, 2}, {kYakuHaku, 1}}, 30, 3, 39, 20, 10},
    // terminals and honours in sets: chanta gives way to honroutou
    {"pon:111m 999p111z222z9s+9s", "",
     {{kYakuSanankou, 2}, {kYakuToitoi, 2}, {kYakuHonroutou, 2}, {kYakuEast, 1}, {kYakuSouth, 1}}, 50, 8, 160, 80, 40},
    // two double runs beat seven pairs: 30 + 2 (single wait) -> 40, 4 han capped
    {"223344m556677p5s+5s", "", {{kYakuRyanpeikou, 3}, {kYakuTanyao, 1}}, 40, 4, 80, 40, 20},
    {"112233m456p789s5s+5s", "", {{kYakuIipeikou, 1}}, 40, 1, 13, 7, 4},
    // three kans: 20 + 2 + 16 + 16 + 8 = 62 -> 70
    {"ankan:2222m ankan:4444p kan:6666s 567m8s+8s", "", {{kYakuSankantsu, 2}, {kYakuTanyao, 1}}, 70, 3, 80, 40, 20},
    // little three dragons: 30 + 2 (dragon pair) + 8 + 8 = 48 -> 50
    {"555z666z77z123m45p+6p", "", {{kYakuShousangen, 2}, {kYakuHaku, 1}, {kYakuHatsu, 1}}, 50, 4, 80, 40, 20},
    // shanpon on a discard: the set is not concealed; 30 + 2 + 8 + 4 + 4 + 8/2 = 52 -> 60
    {"111m333p555s77s99p+9p", "", {{kYakuSanankou, 2}, {kYakuToitoi, 2}}, 60, 4, 80, 40, 20},
    {"pon:222m 333m444m789p5s+5s", "", {{kYakuSanrenkou, 2}}, 40, 2, 26, 13, 7},
    {"pon:222m 222p222s567m8s+8s", "", {{kYakuSanshokuDoukou, 2}, {kYakuTanyao, 1}}, 40, 3, 52, 26, 13},
    // chanta with an east set: 30 + 2 + 8 = 40
    {"123m789p123s111z9s+9s", "", {{kYakuChanta, 2}, {kYakuEast, 1}}, 40, 3, 52, 26, 13},
    // after a kan, drawn: 22 + 2 + 16 = 40
    {"ankan:2222m 456p789s99m24s+3s", "tsumo afterkan", {{kYakuRinshan, 1}, {kYakuTsumo, 1}}, 40, 2, 26, 13, 7},
    // winds: a double wind for seat = round, else the lower then the higher
    {"111z123m456p789s9m+9m", "seat=0 round=0", {{kYakuDoubleEast, 2}}, 40, 2, 39, 13, 13},
    {"222z123m456p789s9m+9m", "seat=1 round=1", {{kYakuDoubleSouth, 2}}, 40, 2, 26, 13, 7},
    {"333z123m456p789s9m+9m", "seat=2 round=2", {{kYakuDoubleWest, 2}}, 40, 2, 26, 13, 7},
    {"444z123m456p789s9m+9m", "seat=3 round=3", {{kYakuDoubleNorth, 2}}, 40, 2, 26, 13, 7},
    {"222z333z123m456p9m+9m", "seat=2 round=1", {{kYakuSouth, 1}, {kYakuWest, 1}}, 50, 2, 32, 16, 8},
    {"444z123m456p789s9m+9m", "seat=3 round=0", {{kYakuNorth, 1}}, 40, 1, 13, 7, 4},
    {"444z123m456p789s9m+9m", "seat=2 round=0", {}, 0, 0, 0, 0, 0},
    {"777z123m456p789s9m+9m", "", {{kYakuChun, 1}}, 40, 1, 13, 7, 4},
    {"666z123m456p789s9m+9m", "", {{kYakuHatsu, 1}}, 40, 1, 13, 7, 4},
    // nine yaku: the eighth entry gathers the rest as "other"
    {"223344m234p23s66s+4s", "tsumo reach ippatsu haitei dora=5s",
     {{kYakuReach, 1}, {kYakuIppatsu, 1}, {kYakuPinfu, 1}, {kYakuSanshoku, 2}, {kYakuIipeikou, 1},
      {kYakuTanyao, 1}, {kYakuHaitei, 1}, {kYakuOther, 3}},
     20, 11, 240, 120, 60},
    // open chanta, junchan, straight and pure one suit take their open han
    {"chi:123m 789p111z99s78s+9s", "", {{kYakuChanta, 1}, {kYakuEast, 1}}, 30, 2, 20, 10, 5},
    {"chi:123m 789p111s99s78s+9s", "", {{kYakuJunchan, 2}}, 30, 2, 20, 10, 5},
    {"chi:123p 456p789p567s1m+1m", "", {{kYakuIttsuu, 1}}, 30, 1, 10, 5, 3},
    // 20 + 2 (555m or the middle of 456m) + 4 = 26 -> 30; 5m lies in a run, so 555m stays concealed
    {"chi:123m 456m789m11m55m+5m", "", {{kYakuChinitsu, 5}, {kYakuIttsuu, 1}}, 30, 6, 120, 60, 30},
    // a closed kan is a concealed set: 30 + 32 + 4 + 4 = 70
    {"ankan:1111s 222m333p99m78s+9s", "", {{kYakuSanankou, 2}}, 70, 2, 45, 23, 12},
    // fourteen dora count as 13
    {"123m456p789s99m24s+3s", "reach dora=8m8m8m8m8m8m8m", {{kYakuReach, 1}, {kYakuDoraBomb, 13}}, 40, 14, 320, 160, 80},
    // a kan's kind counts once more towards the million stones: 97 + 9
    {"ankan:9999m 888m777m456m5m+5m", "", {{kYakuHyakumangoku, 100}}, 80, 100, 320, 160, 80},
    {"999m888m777m456m5m+5m", "", {{kYakuChinitsu, 6}, {kYakuSanrenkou, 2}, {kYakuSanankou, 2}}, 50, 10, 160, 80, 40},
    // limit hands
    {"123m456p789s99m23s+4s", "seat=0 tsumo tenho", {{kYakuTenhou, 100}}, 30, 100, 480, 160, 160},
    {"123m456p789s99m23s+4s", "tsumo tenho", {{kYakuChiihou, 100}}, 30, 100, 320, 160, 80},
    {"123m456p789s99m23s+4s", "tenho", {{kYakuRenhou, 100}}, 30, 100, 320, 160, 80},
    {"1112345678999m+5m", "", {{kYakuChuuren, 100}}, 50, 100, 320, 160, 80},
    {"234s234s666s88s66z+6z", "", {{kYakuRyuuiisou, 100}}, 40, 100, 320, 160, 80},
    {"2233445566778p+8p", "", {{kYakuDaisharin, 100}}, 30, 100, 320, 160, 80},
    {"111z222z333z55z66z+6z", "", {{kYakuTsuuiisou, 100}}, 70, 100, 320, 160, 80},
    {"555z666z777z123m9m+9m", "", {{kYakuDaisangen, 100}}, 60, 100, 320, 160, 80},
    // two arrangements score the same: the later one (pair 9m, four runs, 30 fu) is kept
    {"777888999m789m6m+6m", "", {{kYakuHyakumangoku, 100}}, 30, 100, 320, 160, 80},
    {"ankan:1111p kan:2222s ankan:9999m kan:5555z 3z+3z", "", {{kYakuSuukantsu, 100}}, 110, 100, 320, 160, 80},
    {"pon:222m 333m444m555m9p+9p", "", {{kYakuSuurenkou, 100}}, 40, 100, 320, 160, 80},
    {"pon:111m 999m111p999p1s+1s", "", {{kYakuChinroutou, 100}}, 50, 100, 320, 160, 80},
    {"pon:111z 222z333z444z5m+5m", "", {{kYakuDaisuushii, 200}}, 50, 200, 640, 320, 160},
    {"111z222z333z123m4z+4z", "", {{kYakuShousuushii, 100}}, 60, 100, 320, 160, 80},
    {"111m333p555s777s9p+9p", "", {{kYakuSuuankouTanki, 200}}, 60, 200, 640, 320, 160},
    {"111m333p555s77s99p+9p", "tsumo", {{kYakuSuuankou, 100}}, 50, 100, 320, 160, 80},
    {"19m19p19s1234567z+1m", "", {{kYakuKokushi, 100}}, 30, 100, 320, 160, 80},
    {"19m19p19s1234567z+1m", "seat=0 tsumo tenho", {{kYakuTenhou, 100}, {kYakuKokushi, 100}}, 30, 200, 960, 320, 320},
};

TEST(MajScore, HandTable) {
  for (const TScoreCase& c : kScoreCases) CheckCase(c);
}

TEST(MajScore, EveryProducedYakuIsReached) {
  std::map<int, bool> seen;
  for (const TScoreCase& c : kScoreCases)
    for (auto [yaku, han] : c.yaku) seen[yaku] = true;
  for (int y = 0; y < kYakuCount; ++y) {
    // these names exist for display only; nothing scores them
    if (y == kYakuDora5 || y == kYakuDora6 || y == kYakuDora7 || y == kYakuDora8 || y == kYakuYakuhai) continue;
    EXPECT_TRUE(seen[y]) << "no case scores yaku " << y;
  }
}

TEST(MajScore, FuBeforeRounding) {
  struct {
    const char* hand;
    const char* conditions;
    int fu;  // of the first arrangement, as counted
  } cases[] = {
      {"111m333p555s77s99p+9p", "", 52},   // shanpon on a discard: 999p halved
      {"111m333p555s77s99p+9p", "tsumo", 48},  // drawn: the set keeps its full fu
      {"123m456p789s11p45s+6s", "", 30},   // open end
      {"123m456p789s11p13s+2s", "", 32},   // middle
      {"123m456p789s11p12s+3s", "", 32},   // edge
      {"123m456p789s11p89s+7s", "", 32},   // edge from 7
      {"123m456p789s55z12s+3s", "", 34},   // dragon pair and edge
      {"123m456p789s22z12s+3s", "seat=1 round=1", 34},  // double wind pair counts once
      {"123m456p789s22z12s+3s", "seat=1 round=0", 34},
      {"123m456p789s11z12s+3s", "seat=1 round=0", 34},  // round wind pair
      {"123m456p789s22z12s+3s", "seat=2147483647 round=-2147483648", 32},  // winds out of range: no wind pair
      {"123m456p789s66z12s+3s", "seat=5 round=5", 34},  // nor do they turn into dragons
      {"chi:123m 456p789s11m12s+3s", "", 22},  // open: 20 + edge
      {"chi:345p 123m789s99m56p+4p", "", 20},  // 4p on the open end; the called run does not hold it
      {"chi:234m 44m99p567s789s+4m", "", 24},  // 444m completed on a discard though a called run holds a 4m
  };
  for (const auto& c : cases) {
    ResetTable();
    ApplyConditions(c.conditions);
    SetPlayerHand(kMajHuman, Hand(c.hand));
    g_maj_eval.tiles = g_maj_state.my_pre_te;
    g_maj_eval.flags = g_maj_state.my_naki_flag;
    g_maj_eval.is_tumo = g_maj_state.is_tumo;
    g_maj_eval.seat_wind = g_maj_state.my_kaze;
    g_maj_eval.round_wind = g_maj_state.ba_kaze;
    MajSplitMelds(&g_maj_eval);
    MajCountFu(&g_maj_eval);
    ASSERT_GE(MajArrangementCount(), 1) << c.hand;
    EXPECT_EQ(MajArrangements()[0].fu, c.fu) << c.hand << " [" << c.conditions << "]";
  }
}

TEST(MajScore, FullDoraListsStopAtTheirCapacity) {
  // Twelve indicators and no end mark: the walk stops at twelve and does not
  // run on into the ura-dora list, which counts only in reach.
  ResetTable();
  ApplyConditions("haitei");
  for (int i = 0; i < kMajDoraList; ++i) {
    g_maj_state.dora[i] = 343;       // 4z: east is dora, not held
    g_maj_state.dora_ura[i] = 83;    // 8m: 9m is dora, held twice
  }
  SetPlayerHand(kMajHuman, Hand("123m456p789s99m24s+3s"));
  EXPECT_EQ(MajEvaluateWin(kMajHuman), 13);
  EXPECT_EQ(EvalYaku(), (std::vector<std::pair<int, int>>{{kYakuHaitei, 1}}));
  // In reach the ura list counts too: 24 dora, shown as 13.
  g_maj_state.my_is_reach = 1;
  EXPECT_EQ(MajEvaluateWin(kMajHuman), 320);
  EXPECT_EQ(EvalYaku(), (std::vector<std::pair<int, int>>{{kYakuReach, 1}, {kYakuHaitei, 1}, {kYakuDoraBomb, 13}}));
}

TEST(MajScore, ElevenTwentyTwoAndSoOnHaveThreeArrangementsAndNoSevenPairs) {
  ResetTable();
  SetPlayerHand(kMajHuman, Hand("1122334455667m+7m"));
  g_maj_state.my_is_reach = 1;
  MajEvaluateWin(kMajHuman);
  ASSERT_EQ(MajArrangementCount(), 3);
  EXPECT_EQ(MajArrangements()[0].pair, 1);
  EXPECT_EQ(MajArrangements()[1].pair, 4);
  EXPECT_EQ(MajArrangements()[2].pair, 7);
  EXPECT_EQ(MajArrangements()[3].kind, -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(MajArrangements()[i].kind, 0);
}

TEST(MajScore, IncompleteOrYakulessHandsKeepThePreviousList) {
  ResetTable();
  ApplyConditions("reach");
  SetPlayerHand(kMajHuman, Hand("123m456p789s99m24s+3s"));
  ASSERT_EQ(MajEvaluateWin(kMajHuman), 13);
  // not complete: nothing changes
  SetPlayerHand(kMajHuman, Hand("123m456p789s99m24s+5s"));
  EXPECT_EQ(MajEvaluateWin(kMajHuman), 0);
  EXPECT_EQ(g_maj_eval.total, 13);
  EXPECT_EQ(EvalYaku(), (std::vector<std::pair<int, int>>{{kYakuReach, 1}}));
  // complete without yaku: totals cleared, the list stays
  g_maj_state.my_is_reach = 0;
  SetPlayerHand(kMajHuman, Hand("123m456p789s99m24s+3s"));
  EXPECT_EQ(MajEvaluateWin(kMajHuman), 0);
  EXPECT_EQ(g_maj_eval.total, 0);
  EXPECT_EQ(g_maj_eval.fu, 0);
  EXPECT_EQ(g_maj_eval.han, 0);
  EXPECT_EQ(EvalYaku(), (std::vector<std::pair<int, int>>{{kYakuReach, 1}}));
}

TEST(MajScore, ComputerRowsAndWinConditions) {
  ResetTable();
  SetPlayerHand(1, Hand("123m456p789s99m24s+3s"));
  g_maj_state.com_kaze[1] = 0;
  g_maj_state.com_is_reach[1] = 1;
  g_maj_state.com_reach_cyokugo[1] = 1;
  EXPECT_EQ(MajEvaluateWin(1), 39);  // dealer, reach + ippatsu, 40 fu
  EXPECT_EQ(g_maj_eval.seat_wind, 0);
  EXPECT_EQ(MajLimitClass(), 0);
  EXPECT_EQ(MajEvaluateWin(7), 0);
}

TEST(MajScore, PaymentTable) {
  // The value of a discard win in hundreds, by han 1..5 and fu 20..110.
  const int child[5][10] = {
      {7, 10, 13, 16, 20, 23, 26, 29, 32, 36},
      {13, 20, 26, 32, 39, 45, 52, 58, 64, 71},
      {26, 39, 52, 64, 77, 80, 80, 80, 80, 80},
      {52, 77, 80, 80, 80, 80, 80, 80, 80, 80},
      {80, 80, 80, 80, 80, 80, 80, 80, 80, 80},
  };
  const int dealer[5][10] = {
      {10, 15, 20, 24, 29, 34, 39, 44, 48, 53},
      {20, 29, 39, 48, 58, 68, 77, 87, 96, 106},
      {39, 58, 77, 96, 116, 120, 120, 120, 120, 120},
      {77, 116, 120, 120, 120, 120, 120, 120, 120, 120},
      {120, 120, 120, 120, 120, 120, 120, 120, 120, 120},
  };
  for (int han = 1; han <= 5; ++han) {
    for (int f = 0; f < 10; ++f) {
      int fu = 20 + 10 * f;
      int32_t total, first, second;
      MajPayments(fu, han, false, &total, &first, &second);
      EXPECT_EQ(total, child[han - 1][f]) << han << " han " << fu << " fu";
      int base = std::min(fu << (han + 2), 2000);
      EXPECT_EQ(first, (2 * base + 99) / 100);
      EXPECT_EQ(second, (base + 99) / 100);
      MajPayments(fu, han, true, &total, &first, &second);
      EXPECT_EQ(total, dealer[han - 1][f]) << han << " han " << fu << " fu (dealer)";
      EXPECT_EQ(first, (2 * base + 99) / 100);
      EXPECT_EQ(second, first);
    }
  }
  // Limits: 6-7, 8-10, 11-12, 13-199, 200-299, 300 and more.
  const struct { int han, child_total, dealer_total; } limits[] = {
      {6, 120, 180}, {7, 120, 180}, {8, 160, 240}, {10, 160, 240}, {11, 240, 360}, {12, 240, 360},
      {13, 320, 480}, {199, 320, 480}, {200, 640, 960}, {299, 640, 960}, {300, 960, 1440}, {500, 960, 1440},
  };
  for (const auto& l : limits) {
    int32_t total, first, second;
    MajPayments(30, l.han, false, &total, &first, &second);
    EXPECT_EQ(total, l.child_total) << l.han;
    EXPECT_EQ(first, l.child_total / 2);
    EXPECT_EQ(second, l.child_total / 4);
    MajPayments(30, l.han, true, &total, &first, &second);
    EXPECT_EQ(total, l.dealer_total) << l.han;
    EXPECT_EQ(first, l.dealer_total / 3);
  }
}

TEST(MajScore, LimitClasses) {
  const struct { int seat, total, cls; } cases[] = {
      {1, 77, 0}, {1, 80, 1}, {1, 120, 2}, {1, 160, 3}, {1, 240, 4}, {1, 320, 5}, {1, 640, 6}, {1, 960, 7},
      {0, 116, 0}, {0, 120, 1}, {0, 180, 2}, {0, 480, 5},
  };
  for (const auto& c : cases) {
    g_maj_eval.seat_wind = c.seat;
    g_maj_eval.total = c.total;
    EXPECT_EQ(MajLimitClass(), c.cls) << c.seat << " " << c.total;
  }
}

TEST(MajYakuList, NamesAndNumbers) {
  EXPECT_EQ(MajYakuNumber("平和"), kYakuPinfu);
  EXPECT_EQ(MajYakuNumber("役牌"), kYakuYakuhai);
  EXPECT_EQ(MajYakuNumber("その他"), kYakuOther);
  EXPECT_STREQ(MajYakuName(kYakuKokushi), "国士無双");
  EXPECT_STREQ(MajYakuName(kYakuDora1), "ドラ");
  EXPECT_STREQ(MajYakuName(99), "その他");
  for (int y = 0; y < kYakuCount; ++y) EXPECT_EQ(MajYakuNumber(MajYakuName(y)), y);
}

TEST(MajDora, Successors) {
  const struct { int indicator, dora; } cases[] = {
      {1, 2}, {9, 1}, {19, 11}, {25, 26}, {29, 21}, {31, 32}, {34, 31}, {35, 36}, {37, 35}, {10, -1}, {38, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(MajDoraSuccessor(c.indicator), c.dora) << c.indicator;
}

}  // namespace
