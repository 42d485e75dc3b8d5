/*
 * Decides whether a hand is complete, finds its waits and scores it. MajEvaluateWin copies the
 * game's state into g_maj_eval and runs MajEvaluate, which checks the hand, splits it into
 * arrangements, counts their fu, gathers the yaku of each and lets MajScore keep the best; the
 * steps depend on one another in that order. They pass their results through the one workspace
 * g_work, so a new evaluation overwrites the previous one, and the pointers from MajWaitList and
 * MajArrangements show the latest. Called melds are read from the flags, concealed ones from the
 * kind counts.
 */
#include "mahjong/eval.h"

#include <cstring>

TMajEval g_maj_eval;

namespace {

constexpr int kOrphanKinds[13] = {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37};
constexpr int kMaxArrangements = 4;

const char* const kYakuNames[kYakuCount] = {
    "その他", "天和", "地和", "人和", "九連宝燈", "緑一色", "大車輪", "字一色", "大三元", "百万石",
    "四槓子", "四連刻", "清老頭", "大四喜", "小四喜", "四暗刻単騎", "四暗刻", "国士無双", "清一色",
    "混一色", "混老頭", "二盃口", "ジュンチャン", "三槓子", "小三元", "三暗刻", "三連刻", "対々和",
    "七対子", "一気通貫", "三色同刻", "三色同順", "チャンタ", "ダブル立直", "ハイテイ", "嶺上開花",
    "タンヤオ", "平和", "一盃口", "立直", "一発", "自摸", "ダブ東", "ダブ南", "ダブ西", "ダブ北",
    "東", "南", "西", "北", "白", "発", "中", "ドラドラ", "ドラ３", "ドラ４", "ドラ５", "ドラ６",
    "ドラ７", "ドラ８", "ドラ爆", "ドラ", "役牌",
};

struct TMajWork {
  int counts[40];
  int pairs[8];       // pair candidates, ascending, 0 after the last
  int npairs;
  int32_t waits[kMajWaitList];
  int tiles[kMajRow];
  int kinds[kMajRow];
  int han;            // running han
  int yaku_han;       // han of real yaku (no dora)
  TMajArrangement cur;
  TMajYakuEntry cur_yaku[kMajYakuList];
  int count;          // arrangements found
  TMajArrangement arr[kMaxArrangements + 1];
  TMajYakuEntry arr_yaku[kMaxArrangements][kMajYakuList];
};
TMajWork g_work;

int32_t g_dora[kMajEvalDora];

inline int Number(int kind) { return kind % 10; }
inline bool IsHonour(int kind) { return kind >= 31; }
inline bool IsTerminal(int kind) { return kind < 30 && (kind % 10 == 1 || kind % 10 == 9); }
inline bool IsOrphan(int kind) { return IsHonour(kind) || IsTerminal(kind); }
inline bool IsSimple(int kind) { return kind < 30 && kind % 10 >= 2 && kind % 10 <= 8; }
// The fu of an open set. A concealed set takes twice as much, an open kan four times and a
// concealed kan eight times, so a concealed kan of honours is 32.
inline int MeldFuBase(int kind) { return IsSimple(kind) ? 2 : 4; }
inline bool IsGreen(int kind) {
  return kind == 22 || kind == 23 || kind == 24 || kind == 26 || kind == 28 || kind == 36;
}
inline bool IsKanFlag(int flag) { return flag == -1 || flag == 5; }
inline int CeilDiv100(int v) { return (v + 99) / 100; }
// The tile kind of a wind 0..3; -1 (no kind) for any other value.
inline int WindKind(int wind) { return wind >= 0 && wind <= 3 ? 31 + wind : -1; }

// Counts the concealed tiles (meld flag 0) up to the first slot that holds no
// tile, which the unsigned compare also catches for negative values.
void CountKinds(const int32_t* tiles, const int32_t* flags, int* counts) {
  memset(counts, 0, 40 * sizeof(int));
  for (int i = 0; i < kMajRow; ++i) {
    if (flags[i] != 0) continue;
    if (static_cast<uint32_t>(tiles[i]) > 399u) break;
    ++counts[tiles[i] / 10];
  }
}

void ListPairs(const int* counts, int* pairs, int* npairs) {
  int n = 0;
  // Four equal tiles are listed once, so they do not pass as two of the seven pairs.
  for (int k = 1; k < 40 && n < 8; ++k)
    if (counts[k] >= 2) pairs[n++] = k;
  for (int i = n; i < 8; ++i) pairs[i] = 0;
  *npairs = n;
}

// Takes runs and sets out of c from the lowest kind up; a kind's tiles that
// remain at its turn can only start runs there or form a set, so the greedy
// walk finds a split whenever one exists. Records the melds when asked.
bool TakeMelds(int* c, TMajMeld* melds, int* nmeld) {
  auto record = [&](int first, int type, int fu) {
    if (melds && *nmeld < 4) melds[(*nmeld)++] = TMajMeld{first, type, 0, fu};
  };
  for (int j = 1; j <= 29; ++j) {
    // The pair is already out, so one or two tiles must all start runs, three form a set, and four
    // a set and a run. Counts of 2, 2, 2 on neighbouring kinds give two equal runs; 3, 3, 3 give
    // three sets.
    int n = c[j];
    if (n == 0) continue;
    int runs;
    switch (n) {
      case 1: runs = 1; break;
      case 2: runs = 2; break;
      case 3: runs = 0; record(j, 0, MeldFuBase(j) * 2); break;
      case 4: runs = 1; record(j, 0, MeldFuBase(j) * 2); break;
      default: return false;
    }
    if (runs > 0) {
      c[j + 1] -= runs;
      c[j + 2] -= runs;
      // Kinds 10, 20 and 30 hold no tiles, so a run that would leave its suit goes below zero here
      // and fails.
      if (c[j + 1] < 0 || c[j + 2] < 0) return false;
      for (int r = 0; r < runs; ++r) record(j, 1, 0);
    }
    c[j] = 0;
  }
  for (int j = 31; j <= 37; ++j) {
    if (c[j] == 3) {
      record(j, 0, 8);
    } else if (c[j] != 0) {
      return false;
    }
  }
  return true;
}

bool IsThirteenOrphans(const int* counts) {
  int sum = 0;
  for (int k : kOrphanKinds) {
    if (counts[k] < 1) return false;
    sum += counts[k];
  }
  // All 13 kinds are present by now, so a sum of 14 means that one is doubled and nothing else is
  // in the hand.
  return sum == 14;
}

int CheckCompleteCounts(const int* counts, const int* pairs, int npairs) {
  if (IsThirteenOrphans(counts)) return 3;
  // Comes before the standard split, so a hand of two times two equal runs answers 2 here,
  // although MajSplitMelds records both forms.
  if (npairs >= 7) return 2;
  for (int i = 0; i < npairs; ++i) {
    int c[40];
    memcpy(c, counts, sizeof c);
    c[pairs[i]] -= 2;
    if (TakeMelds(c, nullptr, nullptr)) return 1;
  }
  return 0;
}

// Kinds worth trying as waits: a tile that touches nothing held (no tile of
// its suit within two) can complete nothing but thirteen orphans.
bool MayComplete(const int* counts, int kind) {
  if (IsOrphan(kind)) return true;
  for (int d = -2; d <= 2; ++d) {
    int k = kind + d;
    if (k >= 1 && k < 40 && k / 10 == kind / 10 && counts[k] > 0) return true;
  }
  return false;
}

// --- yaku helpers on the current arrangement ------------------------------
struct TShape {
  int sets = 0, runs = 0;
  bool open = false;
  bool set_of[40] = {};
  int run_from[40] = {};      // runs starting at each kind
  int closed_run_from[40] = {};
};

TShape Shape(const TMajArrangement& a) {
  TShape s;
  for (const TMajMeld& m : a.meld) {
    if (m.first <= 0 || m.first >= 40) continue;
    if (MajMeldIsOpen(m)) s.open = true;
    if (m.type == 0) {
      ++s.sets;
      s.set_of[m.first] = true;
    } else {
      ++s.runs;
      ++s.run_from[m.first];
      if (m.order == 0) ++s.closed_run_from[m.first];
    }
  }
  return s;
}

// Counts slots, not melds: a kan fills three slots like other melds, so three kans give 9 and four
// give 12.
int CountSlotsFlagged(const int32_t* flags, bool (*pred)(int)) {
  int n = 0;
  for (int i = 0; i < kMajRow; ++i)
    if (pred(flags[i])) ++n;
  return n;
}

// Covers the whole row, melds included. A slot without a tile has kind 0, which fails the tests
// used here.
bool EveryTile(bool (*pred)(int)) {
  for (int i = 0; i < kMajRow; ++i)
    if (!pred(g_work.kinds[i])) return false;
  return true;
}

int CountTiles(bool (*pred)(int)) {
  int n = 0;
  for (int i = 0; i < kMajRow; ++i)
    if (pred(g_work.kinds[i])) ++n;
  return n;
}

// Suits present among the 14 tiles (bit 0 characters, 1 circles, 2 bamboo)
// and whether honours are.
void SuitsPresent(int* suits, bool* honours) {
  *suits = 0;
  *honours = false;
  for (int i = 0; i < kMajRow; ++i) {
    int k = g_work.kinds[i];
    if (IsHonour(k)) {
      *honours = true;
    } else if (k >= 1 && k < 30) {
      *suits |= 1 << (k / 10);
    }
  }
}

bool OneSuit(int suits) { return suits == 1 || suits == 2 || suits == 4; }

bool KanGroupAt(const int32_t* flags, int slot) { return slot % 3 == 0 && slot <= 12 && IsKanFlag(flags[slot]); }

int DoraCount(const TMajEval* e) {
  int n = 0;
  for (int i = 0; i < kMajRow; ++i) {
    int kind = g_work.kinds[i];
    for (int d = 0; d < kMajEvalDora && e->dora[d] != -1; ++d) {
      int ind = e->dora[d];
      if (!MajIsTileValue(ind)) continue;
      if (kind == MajDoraSuccessor(ind / 10)) {
        ++n;
        // The fourth tile of a kan has no slot of its own, so the kan's first slot counts once
        // more.
        if (KanGroupAt(e->flags, i)) ++n;
      }
    }
  }
  if (MajRuleRedFives()) {
    for (int i = 0; i < kMajRow; ++i)
      if (g_work.tiles[i] == 150 || g_work.tiles[i] == 151) ++n;
  }
  return n;
}

void AddDora(const TMajEval* e) {
  // Dora are added with no yaku han, so they raise a hand that has a yaku but cannot make a hand
  // win by themselves. More than 13 count as 13.
  int n = DoraCount(e);
  switch (n) {
    case 0: break;
    case 1: MajAddYaku(kYakuDora1, 1, 0); break;
    case 2: MajAddYaku(kYakuDora2, 2, 0); break;
    case 3: MajAddYaku(kYakuDora3, 3, 0); break;
    case 4: MajAddYaku(kYakuDora4, 4, 0); break;
    default: MajAddYaku(kYakuDoraBomb, n < 13 ? n : 13, 0); break;
  }
}

void AddReach(const TMajEval* e) {
  if (e->reach == 1) MajAddYaku(kYakuReach, 1, 1);
  if (e->reach == 2) MajAddYaku(kYakuDoubleReach, 2, 1);
  if (e->reach != 0 && e->ippatsu != 0) MajAddYaku(kYakuIppatsu, 1, 1);
}

void AddFirstDraw(const TMajEval* e) {
  if (e->first_draw == 0) return;
  if (e->seat_wind == 0 && e->is_tumo) {
    MajAddYaku(kYakuTenhou, 100, 1);
  } else if (e->seat_wind != 0 && e->is_tumo) {
    MajAddYaku(kYakuChiihou, 100, 1);
  } else if (e->seat_wind != 0) {
    MajAddYaku(kYakuRenhou, 100, 1);
  }
}

void AddFlush(bool open) {
  int suits;
  bool honours;
  SuitsPresent(&suits, &honours);
  if (!OneSuit(suits)) return;
  if (honours) {
    MajAddYaku(kYakuHonitsu, open ? 2 : 3, 1);
  } else {
    MajAddYaku(kYakuChinitsu, open ? 5 : 6, 1);
  }
}

void AddHonroutou() {
  if (!EveryTile(IsOrphan)) return;
  // A standard hand of orphans has met the Chanta test too, so that entry is taken out first. This
  // has to run after that test.
  MajRemoveYaku(kYakuChanta);
  MajAddYaku(kYakuHonroutou, 2, 1);
}

void AddTanyao(bool open) {
  if (!EveryTile(IsSimple)) return;
  if (open && !MajRuleOpenTanyao()) return;
  MajAddYaku(kYakuTanyao, 1, 1);
}

void StandardYaku(TMajEval* e, TMajArrangement& a) {
  const TShape s = Shape(a);
  const int w = g_work.kinds[13];
  const int32_t* flags = e->flags;

  // Limit hands first; any of them ends the checks.
  AddFirstDraw(e);
  if (EveryTile(IsHonour)) MajAddYaku(kYakuTsuuiisou, 100, 1);
  if (s.set_of[35] && s.set_of[36] && s.set_of[37]) MajAddYaku(kYakuDaisangen, 100, 1);
  {
    // Order 0 is a concealed meld and -2 a concealed kan. A set finished by a discard carries 99
    // from MajCountFu and is left out, so four sets may give three concealed ones.
    int concealed_sets = 0;
    for (const TMajMeld& m : a.meld)
      if (m.first > 0 && m.type == 0 && (m.order == 0 || m.order == -2)) ++concealed_sets;
    if (concealed_sets == 4) {
      // Finishing the pair means that all four sets were already there; this form counts 200
      // instead of 100.
      if (a.pair == w) {
        MajAddYaku(kYakuSuuankouTanki, 200, 1);
      } else {
        MajAddYaku(kYakuSuuankou, 100, 1);
      }
    }
  }
  if (s.sets == 4) {
    int lowest = 0;
    for (int k = 1; k < 40; ++k)
      if (s.set_of[k]) {
        lowest = k;
        break;
      }
    // Kinds 10, 20 and 30 are never sets, so four in a row stay within one suit, and the bound
    // keeps the winds 31..34 out.
    if (lowest < 27 && s.set_of[lowest + 1] && s.set_of[lowest + 2] && s.set_of[lowest + 3])
      MajAddYaku(kYakuSuurenkou, 100, 1);
  }
  if (CountSlotsFlagged(flags, IsKanFlag) == 12) MajAddYaku(kYakuSuukantsu, 100, 1);
  {
    // Four sets of winds fill 12 slots, three sets and a pair 11.
    int winds = CountTiles([](int k) { return k >= 31 && k <= 34; });
    if (winds == 12) MajAddYaku(kYakuDaisuushii, 200, 1);
    if (winds == 11) MajAddYaku(kYakuShousuushii, 100, 1);
  }
  if (EveryTile(IsTerminal)) MajAddYaku(kYakuChinroutou, 100, 1);
  if (EveryTile(IsGreen)) MajAddYaku(kYakuRyuuiisou, 100, 1);
  if (a.pair == 12 && s.closed_run_from[13] == 2 && s.closed_run_from[16] == 2) MajAddYaku(kYakuDaisharin, 100, 1);
  if (!s.open) {
    int suits;
    bool honours;
    SuitsPresent(&suits, &honours);
    if (OneSuit(suits) && !honours) {
      int by_number[10] = {};
      for (int i = 0; i < kMajRow; ++i) ++by_number[Number(g_work.kinds[i])];
      // The fixed pattern uses 3 + 7 + 3 = 13 tiles, which leaves one free.
      bool nine_gates = by_number[1] >= 3 && by_number[9] >= 3;
      for (int n = 2; n <= 8; ++n) nine_gates = nine_gates && by_number[n] >= 1;
      if (nine_gates) MajAddYaku(kYakuChuuren, 100, 1);
    }
  }
  if (EveryTile([](int k) { return k >= 1 && k <= 9; })) {
    int sum = 0;
    for (int i = 0; i < kMajRow; ++i) sum += Number(g_work.kinds[i]);
    // The fourth tile of a kan is added here, as it has no slot. 999 888 777 666 55 gives 27 + 24
    // + 21 + 18 + 10 = 100, just enough.
    for (int g = 0; g <= 12; g += 3)
      if (IsKanFlag(flags[g])) sum += Number(g_work.kinds[g]);
    if (sum >= 100) MajAddYaku(kYakuHyakumangoku, 100, 1);
  }
  if (g_work.yaku_han != 0) return;

  AddReach(e);
  // Pinfu: four concealed runs, a pair worth nothing, won on an open end.
  if (!s.open && a.pair_fu == 0 && s.runs == 4) {
    bool open_end = false;
    for (const TMajMeld& m : a.meld) {
      if (m.type != 1) continue;
      // A 7 that starts 789 and a 3 that ends 123 fill an edge, so they are not open ends. The fu
      // set below replaces the sum from MajCountFu.
      if ((m.first == w && Number(w) != 7) || (m.first + 2 == w && Number(w) != 3)) open_end = true;
    }
    if (open_end) {
      if (!e->is_tumo) {
        MajAddYaku(kYakuPinfu, 1, 1);
        a.fu = 30;
      } else if (MajRuleDrawPinfu()) {
        MajAddYaku(kYakuPinfu, 1, 1);
        a.fu = 20;
      }
    }
  }
  if (CountTiles([](int k) { return k >= 35 && k <= 37; }) == 8) MajAddYaku(kYakuShousangen, 2, 1);
  AddFlush(s.open);
  if (CountSlotsFlagged(flags, IsKanFlag) == 9) MajAddYaku(kYakuSankantsu, 2, 1);
  for (int n = 1; n <= 9; ++n)
    if (s.set_of[n] && s.set_of[n + 10] && s.set_of[n + 20]) {
      MajAddYaku(kYakuSanshokuDoukou, 2, 1);
      break;
    }
  for (int n = 1; n <= 7; ++n)
    if (s.run_from[n] && s.run_from[n + 10] && s.run_from[n + 20]) {
      MajAddYaku(kYakuSanshoku, s.open ? 1 : 2, 1);
      break;
    }
  for (int k = 1; k < 30; ++k)
    if (s.set_of[k] && s.set_of[k + 1] && s.set_of[k + 2]) {
      MajAddYaku(kYakuSanrenkou, 2, 1);
      break;
    }
  {
    int concealed_sets = 0;
    for (const TMajMeld& m : a.meld)
      if (m.first > 0 && m.type == 0 && (m.order == 0 || m.order == -2)) ++concealed_sets;
    if (concealed_sets == 3) MajAddYaku(kYakuSanankou, 2, 1);
  }
  if (!s.open) {
    int total = 0;
    // Both twins are counted, so one pair of equal runs gives 2 and two pairs give 4.
    for (const TMajMeld& m : a.meld)
      if (m.first > 0 && m.type == 1 && s.closed_run_from[m.first] == 2) ++total;
    if (total == 2) MajAddYaku(kYakuIipeikou, 1, 1);
    if (total == 4) MajAddYaku(kYakuRyanpeikou, 3, 1);
  }
  if (s.sets == 4) MajAddYaku(kYakuToitoi, 2, 1);
  for (int suit = 0; suit < 3; ++suit) {
    int b = suit * 10;
    if (s.run_from[b + 1] && s.run_from[b + 4] && s.run_from[b + 7]) {
      MajAddYaku(kYakuIttsuu, s.open ? 1 : 2, 1);
      break;
    }
  }
  if (IsOrphan(a.pair)) {
    bool all = true;
    bool honour = IsHonour(a.pair);
    for (const TMajMeld& m : a.meld) {
      if (m.first <= 0) continue;
      // A run reaches an end of its suit when it starts at 1, which IsOrphan accepts, or at 7.
      if (!(IsOrphan(m.first) || (m.type == 1 && Number(m.first) == 7))) all = false;
      if (m.type == 0 && IsHonour(m.first)) honour = true;
    }
    if (all) {
      if (honour) {
        MajAddYaku(kYakuChanta, s.open ? 1 : 2, 1);
      } else {
        MajAddYaku(kYakuJunchan, s.open ? 2 : 3, 1);
      }
    }
  }
  AddHonroutou();
  AddTanyao(s.open);
  if (e->last_tile) MajAddYaku(kYakuHaitei, 1, 1);
  if (e->is_tumo && e->after_kan) MajAddYaku(kYakuRinshan, 1, 1);
  if (e->is_tumo && !s.open) MajAddYaku(kYakuTsumo, 1, 1);
  if (e->seat_wind >= 0 && e->seat_wind <= 3 && e->round_wind >= 0 && e->round_wind <= 3) {
    if (e->seat_wind == e->round_wind) {
      if (s.set_of[31 + e->seat_wind]) MajAddYaku(kYakuDoubleEast + e->seat_wind, 2, 1);
    } else {
      int lo = e->seat_wind < e->round_wind ? e->seat_wind : e->round_wind;
      // The exclusive or leaves the wind that is not lo: seat 2 and round 0 give lo 0 and hi 2, so
      // the lower wind is listed first, whichever role it has.
      int hi = e->seat_wind ^ e->round_wind ^ lo;
      if (s.set_of[31 + lo]) MajAddYaku(kYakuEast + lo, 1, 1);
      if (s.set_of[31 + hi]) MajAddYaku(kYakuEast + hi, 1, 1);
    }
  }
  if (s.set_of[35]) MajAddYaku(kYakuHaku, 1, 1);
  if (s.set_of[36]) MajAddYaku(kYakuHatsu, 1, 1);
  if (s.set_of[37]) MajAddYaku(kYakuChun, 1, 1);
  AddDora(e);
}

void SevenPairsYaku(TMajEval* e) {
  if (EveryTile(IsHonour)) MajAddYaku(kYakuTsuuiisou, 100, 1);
  if (g_work.yaku_han != 0) return;
  AddReach(e);
  // Seven pairs cannot contain a called meld, hence false for open here and in the tanyao test.
  AddFlush(false);
  AddHonroutou();
  MajAddYaku(kYakuChiitoitsu, 2, 1);
  if (e->last_tile) MajAddYaku(kYakuHaitei, 1, 1);
  AddTanyao(false);
  if (e->is_tumo) MajAddYaku(kYakuTsumo, 1, 1);
  AddDora(e);
}

void ThirteenOrphansYaku(TMajEval* e) {
  AddFirstDraw(e);
  MajAddYaku(kYakuKokushi, 100, 1);
}

TMajArrangement EmptyArrangement() {
  TMajArrangement a;
  memset(&a, 0, sizeof a);
  a.kind = -1;
  return a;
}

void PointAt(TMajEval* e, int player) {
  int32_t* called;
  MajPlayerRows(player, &e->tiles, &e->flags, &called);
  e->called = called;
  e->waits = g_work.waits;
  if (!e->dora) e->dora = g_dora;
}

}  // namespace

int MajDoraSuccessor(int kind) {
  // Suits, winds and dragons wrap separately: 19 leads to 11, 34 to 31 and 37 to 35. Kinds 10, 20
  // and 30 give -1, which equals no tile's kind.
  if (kind >= 1 && kind < 30 && kind % 10 != 0) return kind % 10 == 9 ? kind - 8 : kind + 1;
  if (kind >= 31 && kind <= 34) return kind == 34 ? 31 : kind + 1;
  if (kind >= 35 && kind <= 37) return kind == 37 ? 35 : kind + 1;
  return -1;
}

const char* MajYakuName(int yaku) { return yaku >= 0 && yaku < kYakuCount ? kYakuNames[yaku] : kYakuNames[0]; }

int MajYakuNumber(const char* name) {
  for (int i = 0; i < kYakuCount; ++i)
    if (strcmp(kYakuNames[i], name) == 0) return i;
  return kYakuOther;
}

const int32_t* MajWaitList() { return g_work.waits; }
const TMajArrangement* MajArrangements() { return g_work.arr; }
int MajArrangementCount() { return g_work.count; }

int MajFindWaits(TMajEval* e) {
  int32_t* tiles = e->tiles;
  const int32_t kept = tiles[13];
  // Slot 13 becomes tile 0 while counting, so a drawn tile does not take part; kind 0 enters none
  // of the checks. The row is restored right after.
  tiles[13] = 0;
  CountKinds(tiles, e->flags, g_work.counts);
  tiles[13] = kept;
  int n = 0;
  for (int suit = 0; suit < 4; ++suit) {
    for (int number = 1; number <= 9; ++number) {
      int kind = suit * 10 + number;
      if (kind > 37) break;
      int* counts = g_work.counts;
      // A kind held four times in the concealed part has no fifth tile to wait for.
      if (counts[kind] >= 4 || !MayComplete(counts, kind)) continue;
      ++counts[kind];
      ListPairs(counts, g_work.pairs, &g_work.npairs);
      bool complete = CheckCompleteCounts(counts, g_work.pairs, g_work.npairs) != 0;
      --counts[kind];
      if (complete && n < kMajWaitList - 1) g_work.waits[n++] = kind;
    }
  }
  for (int i = n; i < kMajWaitList; ++i) g_work.waits[i] = -1;
  e->waits = g_work.waits;
  return n;
}

int MajPlayerWaits(int player) {
  if (!MajIsPlayer(player)) return -1;
  PointAt(&g_maj_eval, player);
  return MajFindWaits(&g_maj_eval);
}

int MajCheckComplete(TMajEval* e) {
  // Without an evaluation, the counts already in the workspace are tested.
  if (e) CountKinds(e->tiles, e->flags, g_work.counts);
  ListPairs(g_work.counts, g_work.pairs, &g_work.npairs);
  return CheckCompleteCounts(g_work.counts, g_work.pairs, g_work.npairs);
}

void MajSplitMelds(TMajEval* e) {
  CountKinds(e->tiles, e->flags, g_work.counts);
  ListPairs(g_work.counts, g_work.pairs, &g_work.npairs);
  g_work.count = 0;
  for (int i = 0; i < kMaxArrangements + 1; ++i) g_work.arr[i] = EmptyArrangement();
  const int32_t* tiles = e->tiles;
  const int32_t* flags = e->flags;
  // A pair candidate yields at most one split, because TakeMelds follows a single path; at most
  // three splits are stored.
  for (int p = 0; p < g_work.npairs; ++p) {
    TMajArrangement a = EmptyArrangement();
    a.kind = 0;
    a.pair = g_work.pairs[p];
    int c[40];
    memcpy(c, g_work.counts, sizeof c);
    c[a.pair] -= 2;
    int nmeld = 0;
    int order = 1;
    // Melds lie in blocks of three from slot 0, and the first flag of a block tells its type: 1
    // chi, 4 pon, 5 open kan, -1 concealed kan. The orders 1, 2 and on follow the blocks, with -2
    // for a concealed kan; melds that TakeMelds finds have 0.
    for (int g = 0; g <= 12 && flags[g] != 0 && nmeld < 4; g += 3) {
      int kind = static_cast<uint32_t>(tiles[g]) <= 399u ? tiles[g] / 10 : 0;
      TMajMeld m{kind, 0, order, 0};
      switch (flags[g]) {
        case 1: m.type = 1; break;
        case 4: m.fu = MeldFuBase(kind); break;
        case 5: m.fu = MeldFuBase(kind) * 4; break;
        case -1: m.order = -2; m.fu = MeldFuBase(kind) * 8; break;
        default: m.first = 0; break;  // not the start of a meld: nothing to record
      }
      ++order;
      if (m.first > 0) a.meld[nmeld++] = m;
    }
    if (!TakeMelds(c, a.meld, &nmeld)) continue;
    if (g_work.count < 3) g_work.arr[g_work.count++] = a;
  }
  if (g_work.count == 0 && IsThirteenOrphans(g_work.counts)) {
    TMajArrangement a = EmptyArrangement();
    a.kind = 2;
    g_work.arr[g_work.count++] = a;
  }
  // A hand that is seven pairs and four runs at once keeps both forms, and MajScore chooses
  // between them.
  if (g_work.count <= 2 && g_work.npairs >= 7) {
    TMajArrangement a = EmptyArrangement();
    a.kind = 1;
    g_work.arr[g_work.count++] = a;
  }
  g_work.arr[g_work.count].kind = -1;
}

void MajCountFu(TMajEval* e) {
  const int w = static_cast<uint32_t>(e->tiles[13]) <= 399u ? e->tiles[13] / 10 : 0;
  for (int i = 0; i < g_work.count; ++i) {
    TMajArrangement& a = g_work.arr[i];
    if (a.kind == 1) {
      a.fu = 25;
      continue;
    }
    if (a.kind == 2) {
      a.fu = 30;
      continue;
    }
    bool concealed = true;
    for (const TMajMeld& m : a.meld)
      if (m.first > 0 && MajMeldIsOpen(m)) concealed = false;
    int fu = 20;
    // A concealed win on a discard adds 10 to the base of 20, a self-drawn win adds 2.
    if (!e->is_tumo && concealed) fu = 30;
    if (e->is_tumo) fu = 22;
    a.pair_fu = 0;
    if (a.pair == WindKind(e->seat_wind)) a.pair_fu += 2;
    // A pair of the wind that is both seat and round counts 2, not 4.
    if (a.pair == WindKind(e->round_wind) && e->round_wind != e->seat_wind) a.pair_fu += 2;
    if (a.pair >= 35 && a.pair <= 37) a.pair_fu += 2;
    fu += a.pair_fu;
    // The winning tile lies in the concealed part: only concealed melds can
    // have been completed by it.
    auto held = [](const TMajMeld& m) { return m.first > 0 && m.order == 0; };
    bool edge = false, middle = false, in_run = false, set_w = false;
    for (const TMajMeld& m : a.meld) {
      if (!held(m)) continue;
      if (m.type == 1) {
        if ((Number(w) == 3 && m.first == w - 2) || (Number(w) == 7 && m.first == w)) edge = true;
        if (m.first == w - 1) middle = true;
        if (m.first <= w && w <= m.first + 2) in_run = true;
      } else if (m.first == w) {
        set_w = true;
      }
    }
    if (edge || middle || a.pair == w || set_w) fu += 2;
    // On a discard, a set of the winning kind was finished by that discard unless the tile can be
    // placed in the pair or a run. Such a set counts as open: its fu is halved, 8 to 4 for
    // terminals, and 99 keeps it out of the concealed sets.
    if (!e->is_tumo && a.pair != w && !in_run) {
      for (TMajMeld& m : a.meld)
        if (held(m) && m.type == 0 && m.first == w) {
          m.order = 99;
          m.fu /= 2;
        }
    }
    // A concealed hand won on a discard, with a concealed set of 9s and an edge wait, has 30 + 8 +
    // 2 = 40. Rounding is left to MajScore.
    for (const TMajMeld& m : a.meld) fu += m.fu;
    a.fu = fu;
  }
}

void MajClearYaku() {
  for (TMajYakuEntry& y : g_work.cur_yaku) y = TMajYakuEntry{-1, 0};
}

void MajAddYaku(int yaku, int han, int is_yaku) {
  // The payment follows han, while yaku_han decides whether the hand may win at all.
  g_work.han += han;
  if (is_yaku) g_work.yaku_han += han;
  for (TMajYakuEntry& y : g_work.cur_yaku) {
    if (y.yaku == -1) {
      y = TMajYakuEntry{yaku, han};
      return;
    }
  }
  // A full list gathers the rest in its last entry.
  TMajYakuEntry& last = g_work.cur_yaku[kMajYakuList - 1];
  last.yaku = kYakuOther;
  last.han += han;
}

void MajRemoveYaku(int yaku) {
  for (TMajYakuEntry& y : g_work.cur_yaku) {
    if (y.yaku == yaku) {
      g_work.han -= y.han;
      y = TMajYakuEntry{-1, 0};
      return;
    }
  }
}

int MajEvaluate(TMajEval* e) {
  // An incomplete hand returns before the results in e are touched, so they still show the
  // previous hand.
  if (MajCheckComplete(e) == 0) return 0;
  MajSplitMelds(e);
  MajCountFu(e);
  for (int i = 0; i < kMajRow; ++i) {
    g_work.tiles[i] = e->tiles[i];
    g_work.kinds[i] = static_cast<uint32_t>(e->tiles[i]) <= 399u ? e->tiles[i] / 10 : 0;
  }
  for (auto& list : g_work.arr_yaku)
    for (TMajYakuEntry& y : list) y = TMajYakuEntry{-1, 0};
  for (int i = 0; i < g_work.count; ++i) {
    TMajArrangement& a = g_work.arr[i];
    g_work.han = 0;
    g_work.yaku_han = 0;
    MajClearYaku();
    if (a.kind == 0) StandardYaku(e, a);
    if (a.kind == 1) SevenPairsYaku(e);
    if (a.kind == 2) ThirteenOrphansYaku(e);
    a.han = g_work.han;
    // A fu of -1 makes MajScore pass the arrangement over, so a complete hand without a yaku
    // scores 0.
    if (g_work.yaku_han == 0) a.fu = -1;
    if (g_work.yaku_han == 1 && a.fu == 20) a.fu = 30;
    memcpy(g_work.arr_yaku[i], g_work.cur_yaku, sizeof g_work.cur_yaku);
  }
  return MajScore(e);
}

void MajPayments(int fu, int han, bool dealer, int32_t* total, int32_t* first, int32_t* second) {
  if (han < 6) {
    // Amounts are in hundreds. 40 fu and 3 han give 40 << 5 = 1280: a player who is not the dealer
    // gets 52 in total, with shares of 26 and 13. The figures are rounded up separately, so shares
    // need not add up to the total.
    int base = han > 0 ? fu << (han + 2) : 0;
    // The cap gives 120 for the dealer and 80 for others. Five han always reach it, as even 20 fu
    // give 2560.
    if (base > 2000) base = 2000;
    if (dealer) {
      *total = CeilDiv100(6 * base);
      *first = *second = CeilDiv100(2 * base);
    } else {
      *total = CeilDiv100(4 * base);
      *first = CeilDiv100(2 * base);
      *second = CeilDiv100(base);
    }
    return;
  }
  // Limit yaku bring 100 or 200 han, so a sum of 100 lands at 160, 200 at 320 and 300 or more at
  // 480.
  int limit = han <= 7 ? 60 : han <= 10 ? 80 : han <= 12 ? 120 : han <= 199 ? 160 : han <= 299 ? 320 : 480;
  if (dealer) {
    *total = 3 * limit;
    *first = *second = limit;
  } else {
    *total = 2 * limit;
    *first = limit;
    *second = limit / 2;
  }
}

int MajScore(TMajEval* e) {
  e->fu = e->han = e->total = e->pay_first = e->pay_second = 0;
  int best = -1;
  const bool dealer = e->seat_wind == 0;
  for (int i = 0; i < g_work.count; ++i) {
    TMajArrangement& a = g_work.arr[i];
    // Rounded up to full tens, 32 to 40; the 25 of seven pairs stays.
    if (a.fu != 25) a.fu = a.fu > 0 ? (a.fu + 9) / 10 * 10 : 0;
    if (a.fu <= 0) continue;
    MajPayments(a.fu, a.han, dealer, &a.total, &a.pay_first, &a.pay_second);
    // Neither total nor han may fall, and a full tie goes to the later arrangement. The yaku list
    // is copied with the figures so that they belong together.
    if (a.total >= e->total && a.han >= e->han) {
      best = i;
      e->fu = a.fu;
      e->han = a.han;
      e->total = a.total;
      e->pay_first = a.pay_first;
      e->pay_second = a.pay_second;
      memcpy(e->yaku, g_work.arr_yaku[i], sizeof e->yaku);
    }
  }
  return best >= 0 ? e->total : 0;
}

int MajLimitClass() {
  // Undoes the factor of MajPayments: 120 for the dealer and 80 for others both give 40, class 1.
  // Seat and total are those last left in g_maj_eval.
  int v = g_maj_eval.seat_wind == 0 ? g_maj_eval.total / 3 : g_maj_eval.total / 2;
  if (v < 40) return 0;
  if (v < 60) return 1;
  if (v < 80) return 2;
  if (v < 120) return 3;
  if (v < 160) return 4;
  if (v < 320) return 5;
  if (v < 480) return 6;
  return 7;
}

int MajEvaluateWin(int player) {
  if (!MajIsPlayer(player)) return 0;
  TMajState& s = g_maj_state;
  TMajEval* e = &g_maj_eval;
  e->dora = g_dora;
  PointAt(e, player);
  if (player == kMajHuman) {
    e->seat_wind = s.my_kaze;
    e->reach = s.my_is_reach;
    e->ippatsu = s.my_reach_cyokugo;
  } else {
    e->seat_wind = s.com_kaze[player];
    e->reach = s.com_is_reach[player];
    e->ippatsu = s.com_reach_cyokugo[player];
  }
  e->round_wind = s.ba_kaze;
  e->first_draw = s.is_tenho;
  e->last_tile = s.is_haitei;
  e->is_tumo = s.is_tumo;
  e->after_kan = s.is_kan_cyokugo;

  for (int32_t& d : g_dora) d = -1;
  const bool only_first = !MajRuleFurtherDora();
  int n = 0;
  for (int i = 0; i < kMajDoraList && s.dora[i] != -1; ++i) g_dora[n++] = s.dora[i];
  if (only_first && n > 1) {
    for (int i = 1; i < n; ++i) g_dora[i] = -1;
    n = 1;
  }
  // The hidden indicators follow the open ones, and only for a player in reach. With one open
  // indicator and no further dora rule, a single hidden one remains beside it.
  if (e->reach != 0 && MajRuleUraDora()) {
    for (int i = 0; i < kMajDoraList && s.dora_ura[i] != -1; ++i) g_dora[n++] = s.dora_ura[i];
    if (only_first && n > 2) {
      for (int i = 2; i < n; ++i) g_dora[i] = -1;
      n = 2;
    }
  }
  return MajEvaluate(e);
}

namespace {
// Runs during static initialisation, so the lists, pointers and arrangements can be read before
// the first evaluation. It stands after the objects it fills because objects in one file are
// initialised in the order of their definition.
struct TEvalInit {
  TEvalInit() {
    for (int32_t& d : g_dora) d = -1;
    for (int32_t& w : g_work.waits) w = -1;
    for (TMajYakuEntry& y : g_maj_eval.yaku) y = TMajYakuEntry{-1, 0};
    g_maj_eval.dora = g_dora;
    g_maj_eval.waits = g_work.waits;
    for (int i = 0; i <= kMaxArrangements; ++i) g_work.arr[i] = EmptyArrangement();
  }
} g_eval_init;
}  // namespace
