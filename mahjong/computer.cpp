/*
 * Steers calls, draws and ready hands by a given target and by luck figures instead of searching
 * for a good move. A target lives in com_end (kinds) and com_endnaki (the place in a run, or 4 for
 * a set). Calls move the matching block behind the earlier melds, take the missing tiles from the
 * wall and flag the slots. Most draws take several candidates, score them and put back all but
 * one. The tile values read the shared g_counters, so a count has to run before them. Slot 13
 * holds the drawn tile.
 */
#include "mahjong/computer.h"

#include <climits>
#include <cstring>

#include "mahjong/eval.h"
#include "mahjong/wall.h"
#include "platform/random.h"

namespace {

// Indexed by kind and shared by the computers and the human: a new count wipes the previous one,
// and the tile values read whatever was counted last.
int32_t g_counters[40];

// A computer's suited tile value by number 1..9.
constexpr int kSuitedValue[10] = {0, 0, 1, 2, 3, 3, 3, 2, 1, 0};
constexpr int kOrphanKinds[13] = {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37};

inline int Kind(int tile) { return tile / 10; }
inline bool IsHonourKind(int k) { return k >= 31 && k <= 37; }

// The progress counter is the scripts' number: it grows without wrapping.
void Advance(int32_t& counter) {
  if (counter < INT32_MAX) ++counter;
}

// Chances given as "4 x value in n" are compared wide, so no value overflows.
bool Below(int draw, int32_t value) { return int64_t{draw} < 4 * int64_t{value}; }
// Both comparisons are strict: with a draw of 0..399 and a value of 25, Below holds for 0..99 and
// Above for 101..399, while a draw of 100 satisfies neither.
bool Above(int draw, int32_t value) { return int64_t{draw} > 4 * int64_t{value}; }

int LeadingMelded(const int32_t* flags) {
  int m = 0;
  while (m < kMajRow && flags[m] != 0) ++m;
  return m;
}

int DiscardCount(const int32_t* discards) {
  int n = 0;
  while (n < kMajDiscards && discards[n] != -1) ++n;
  return n;
}

// The priority computer counts and takes its reserved tiles too; the others
// only the free ones.
bool IsPriority(int c) { return c == g_maj_state.com_yuusen; }
int ComCount(int c, int kind) { return IsPriority(c) ? MajWallCountAll(kind) : MajWallCountFree(kind); }
int ComTake(int c, int kind) {
  int t = IsPriority(c) ? MajWallTakeKind(kind) : MajWallTakeFreeKind(kind);
  // The callers counted the kind first, so the take finds one; a tile that is
  // not there shows as its kind's first copy rather than as no tile.
  return t >= 0 ? t : kind * 10;
}

bool DiscardedKind(int c, int kind) {
  const int32_t* d = g_maj_state.com_sute[c];
  for (int i = 0; i < kMajDiscards && d[i] != -1; ++i)
    if (MajIsTileValue(d[i]) && Kind(d[i]) == kind) return true;
  return false;
}

// The common gates of a call on the last discard: the kind called, or -1
// when c cannot call.
int CallableKind(int c) {
  const TMajState& s = g_maj_state;
  if (!MajIsTileValue(s.last_sute)) return -1;
  const int k = Kind(s.last_sute);
  if (s.com_is_tenpai[c] != 0 || DiscardedKind(c, k)) return -1;
  return k;
}
// Steps 3 and 4 of both calls: c must want calls and have room for a meld;
// then the progress counter may grow whatever follows.
bool MayCall(int c) {
  TMajState& s = g_maj_state;
  // Flag 11 ends the fourth block of three: once it is set, slots 0..11 are taken and no further
  // meld fits.
  if (s.com_do_naki[c] == 0 || s.com_naki_flag[c][11] != 0) return false;
  if ((Rand() & 1) != 0) Advance(s.com_te_susunda[c]);
  return true;
}

// The best of the candidates by `better`; a candidate that is not a tile (the
// wall ran out) never counts. Answers the index kept, or -1.
template <int N, typename Better>
int KeepBest(const int* tiles, const int* values, int start_limit, bool highest, Better better) {
  int kept = -1;
  int best = 0;
  for (int i = 0; i < N; ++i) {
    if (!MajIsTileValue(tiles[i])) continue;
    if (kept < 0) {
      kept = i;
      // The first real tile is kept whatever its value, but the mark to beat is clamped to the
      // limit. Searching the lowest from 999 with values 1003, 1001 and 12, the mark becomes 999,
      // 1001 fails and 12 wins.
      best = highest ? (values[i] > start_limit ? values[i] : start_limit)
                     : (values[i] < start_limit ? values[i] : start_limit);
    } else if (better(values[i], best)) {
      kept = i;
      best = values[i];
    }
  }
  return kept;
}

template <int N>
void ReturnAllBut(const int* tiles, int kept) {
  for (int i = 0; i < N; ++i)
    if (i != kept) MajWallReturn(tiles[i]);
}

// The hand with one slot left out, scored: waits, less 10 for furiten and for
// each wait of the avoided kind.
int TenpaiTrial(int c, int slot, int avoid) {
  // The target is reloaded for each trial because the previous one emptied a slot and sorted the
  // row. The sort comes before the count, as counting stops at the first slot without a tile.
  // Three waits with one on the avoided kind give -7 and lose to a single good wait.
  TMajState& s = g_maj_state;
  MajComLoadTarget(c);
  s.com_pre_te[c][slot] = kMajEmpty;
  MajSortHand(s.com_pre_te[c], s.com_naki_flag[c]);
  int waits = MajPlayerWaits(c);
  int bad = MajCheckFuriten(c);
  if (MajIsTileValue(avoid)) {
    const int32_t* list = MajWaitList();
    for (int i = 0; i < kMajWaitList && list[i] != -1; ++i)
      if (list[i] == Kind(avoid)) ++bad;
  }
  return waits - 10 * bad;
}

// Fills the unmelded slots of c's realised target from the wall.
void FillRealised(int c) {
  // The takes are not checked here: callers run MajComTargetAvailable first. Melded slots keep the
  // tiles that their call wrote.
  TMajState& s = g_maj_state;
  for (int i = 0; i < kMajRow; ++i)
    if (s.com_naki_flag[c][i] == 0) s.com_end2[c][i] = MajWallTakeKind(s.com_end[c][i]);
}

}  // namespace

// --- draw counters ----------------------------------------------------------------

void MajCountHandKinds(const int32_t* tiles, const int32_t* flags) {
  memset(g_counters, 0, sizeof g_counters);
  for (int i = 0; i < kMajRow; ++i)
    if (flags[i] == 0 && MajIsTileValue(tiles[i])) ++g_counters[Kind(tiles[i])];
}

void MajCountRowKinds(const int32_t* tiles) {
  memset(g_counters, 0, sizeof g_counters);
  for (int i = 0; i < kMajRow; ++i)
    if (MajIsTileValue(tiles[i])) ++g_counters[Kind(tiles[i])];
}

const int32_t* MajDrawCounters() { return g_counters; }

// --- calls ---------------------------------------------------------------------------

void MajComMoveTiles(int c, int dest, int src) {
  TMajState& s = g_maj_state;
  if (dest < 0 || src < dest || src + 2 >= kMajRow) return;
  int32_t kinds[3], codes[3];
  // The block is saved because the shift writes over it, and the shift runs from the top down so
  // that no entry is lost before it is copied. From 6 to 3, entries 5, 4, 3 go to 8, 7, 6.
  for (int i = 0; i < 3; ++i) {
    kinds[i] = s.com_end[c][src + i];
    codes[i] = s.com_endnaki[c][src + i];
  }
  for (int i = src - 1; i >= dest; --i) {
    s.com_end[c][i + 3] = s.com_end[c][i];
    s.com_endnaki[c][i + 3] = s.com_endnaki[c][i];
  }
  for (int i = 0; i < 3; ++i) {
    s.com_end[c][dest + i] = kinds[i];
    s.com_endnaki[c][dest + i] = codes[i];
  }
}

int MajComTryChi(int c) {
  TMajState& s = g_maj_state;
  const int k = CallableKind(c);
  if (k < 0) return 0;
  int slot = -1;
  // A slot where the called tile is the middle of its run wins at once; otherwise the first
  // unmelded run slot of this kind stays.
  for (int i = 0; i < kMajRow; ++i) {
    const int code = s.com_endnaki[c][i];
    if (s.com_naki_flag[c][i] != 0 || code < 1 || code > 3 || s.com_end[c][i] != k) continue;
    if (code == 2) {
      slot = i;
      break;
    }
    if (slot < 0) slot = i;
  }
  if (slot < 0 || !MayCall(c)) return 0;
  const int code = s.com_endnaki[c][slot];
  // The two kinds still needed, by the place of the called tile in its run: a 15 in third place
  // needs 13 and 14.
  const int others[3][2] = {{k + 1, k + 2}, {k - 1, k + 1}, {k - 2, k - 1}};
  for (int kind : others[code - 1])
    if (ComCount(c, kind) == 0) return 0;
  const bool called = s.com_do_naki[c] == 2 ? Rand() % 2 == 0 : Rand() % 4 == 0;
  if (!called) return 0;
  MajComDoChi(c, slot);
  return 1;
}

int MajComTryPon(int c) {
  TMajState& s = g_maj_state;
  const int k = CallableKind(c);
  if (k < 0) return 0;
  int slot = -1;
  for (int i = 0; i < kMajRow && slot < 0; ++i)
    if (s.com_naki_flag[c][i] == 0 && s.com_endnaki[c][i] == 4 && s.com_end[c][i] == k) slot = i;
  if (slot < 0 || !MayCall(c)) return 0;
  if (ComCount(c, k) < 2) return 0;
  MajComDoPon(c);
  return 1;
}

void MajComDoChi(int c, int slot) {
  TMajState& s = g_maj_state;
  if (slot < 0 || slot >= kMajRow) return;
  const int m = LeadingMelded(s.com_naki_flag[c]);
  const int code = s.com_endnaki[c][slot];
  const int src = slot - code + 1;
  // A run lies wholly in the unmelded part, with room for it after the melds.
  if (code < 1 || code > 3 || m > kMajRow - 3 || src < m || src + 2 >= kMajRow) return;
  if (m == 9) s.com_te_susunda[c] = 15;
  // The move comes before the loop, which reads the kinds to fill from com_end at the new place.
  MajComMoveTiles(c, m, src);
  const int k = Kind(s.last_sute);
  bool discard_used = false;
  for (int j = 0; j < 3; ++j) {
    const int i = m + j;
    s.com_naki_flag[c][i] = j + 1;
    // MajComLoadTarget restores a ready hand's flags from this row, so it has to match
    // com_naki_flag.
    s.com_endnaki2[c][i] = j + 1;
    int tile;
    if (!discard_used && s.com_end[c][i] == k) {
      tile = s.last_sute;
      discard_used = true;
      s.com_naki_flag2[c][i] = 1;
    } else {
      tile = ComTake(c, s.com_end[c][i]);
    }
    s.com_pre_te[c][i] = tile;
    s.com_end2[c][i] = tile;
  }
}

void MajComDoPon(int c) {
  TMajState& s = g_maj_state;
  const int m = LeadingMelded(s.com_naki_flag[c]);
  if (m > kMajRow - 3 || !MajIsTileValue(s.last_sute)) return;
  if (m == 9) s.com_te_susunda[c] = 15;
  const int k = Kind(s.last_sute);
  for (int i = m; i < m + 3; ++i) s.com_naki_flag[c][i] = 4;
  s.com_pre_te[c][m] = s.last_sute;
  s.com_pre_te[c][m + 1] = ComTake(c, k);
  s.com_pre_te[c][m + 2] = ComTake(c, k);
  for (int j = m; j < kMajRow; ++j) {
    if (s.com_end[c][j] == k && s.com_endnaki[c][j] == 4) {
      MajComMoveTiles(c, m, j);
      break;
    }
  }
  for (int i = 0; i <= m + 2; ++i) {
    s.com_end2[c][i] = s.com_pre_te[c][i];
    s.com_endnaki2[c][i] = s.com_naki_flag[c][i];
  }
  const int pos = MajComputerPonCalledSlot(c, s.last_sute_pl);
  if (pos >= 0) s.com_naki_flag2[c][m + pos] = 1;
}

// --- draws ---------------------------------------------------------------------------

int MajComTileValue(int tile) {
  if (!MajIsTileValue(tile)) return 0;
  const int k = Kind(tile);
  const int n = k % 10;
  const int32_t* c = g_counters;
  if (g_maj_state.maj_mode == 3 && k < 10) return c[k] * 15 - 3;
  if (IsHonourKind(k)) return c[k] * 15 + (k >= 35 ? 1 : 0);
  // Base by number, twice the own count, the neighbours' counts, and one for each kind present in
  // the suit. For 15 with two 14s and two 15s counted: 3 + 4 + 2 + 2 = 11.
  int v = kSuitedValue[n] + 2 * c[k];
  if (n > 1) v += c[k - 1];
  if (n < 9) v += c[k + 1];
  const int base = k - n;
  for (int i = 1; i <= 9; ++i)
    if (c[base + i] != 0) ++v;
  return v;
}

int MajComDraw(int c) {
  TMajState& s = g_maj_state;
  if (s.com_is_tenpai[c] != 0) {
    // An unluck of 100 makes 400, which no draw exceeds, so such a computer never goes on to the
    // lucky draw here.
    if (Above(Rand() % 400, s.com_unluck[c])) return MajComLuckyDraw(c);
    return MajWallDraw();
  }
  int32_t row[kMajRow], flags[kMajRow] = {};
  for (int i = 0; i < kMajRow; ++i) row[i] = MajIsKind(s.com_end[c][i]) ? s.com_end[c][i] * 10 : kMajEmpty;
  MajCountHandKinds(row, flags);
  // Target kinds weigh double against the last three discards, which are added once. The lowest
  // value is kept below, so tiles far from both tend to be drawn.
  for (int32_t& n : g_counters) n *= 2;
  const int d = DiscardCount(s.com_sute[c]);
  for (int i = d - 3 < 0 ? 0 : d - 3; i < d; ++i)
    if (MajIsTileValue(s.com_sute[c][i])) ++g_counters[Kind(s.com_sute[c][i])];

  int tiles[4], values[4];
  for (int i = 0; i < 4; ++i) {
    tiles[i] = MajWallDraw();
    values[i] = MajIsTileValue(tiles[i]) ? MajComTileValue(tiles[i]) + Rand() % 4 : 0;
  }
  const int kept = KeepBest<4>(tiles, values, 999, false, [](int v, int best) { return v < best; });
  ReturnAllBut<4>(tiles, kept);
  return kept >= 0 ? tiles[kept] : -1;
}

int MajComLuckyDraw(int c) {
  TMajState& s = g_maj_state;
  if (Above(Rand() % 400, s.com_luck[c])) return MajWallDraw();
  MajComLoadTarget(c);
  int tiles[4], scores[4];
  for (int i = 0; i < 4; ++i) {
    tiles[i] = MajWallDraw();
    s.com_pre_te[c][13] = tiles[i];
    scores[i] = MajIsTileValue(tiles[i]) ? MajEvaluateWin(c) : 0;
  }
  int winner = -1;
  int best = 1;
  for (int i = 0; i < 4; ++i) {
    if (scores[i] > best) {
      best = scores[i];
      winner = i;
    }
  }
  // The candidates go back before the plain draw, so that draw can pick from them again.
  ReturnAllBut<4>(tiles, winner);
  const int tile = winner >= 0 ? tiles[winner] : MajWallDraw();
  s.com_pre_te[c][13] = kMajEmpty;
  return tile;
}

// --- targets ------------------------------------------------------------------------

int MajComTargetAvailable(int c) {
  const TMajState& s = g_maj_state;
  // Counts down on a copy, once for each unmelded slot, so repeated kinds need as many tiles:
  // three slots of 15 with two in the wall reach -1 and fail.
  int32_t counts[40];
  memcpy(counts, g_maj_wall.count_all, sizeof counts);
  for (int i = 0; i < kMajRow; ++i) {
    if (s.com_naki_flag[c][i] != 0) continue;
    const int k = s.com_end[c][i];
    // A slot without a real kind can never be filled.
    if (!MajIsKind(k) || --counts[k] < 0) return 0;
  }
  return 1;
}

int MajComCompleteHand(int c) {
  TMajState& s = g_maj_state;
  if (!MajComTargetAvailable(c)) return 0;
  FillRealised(c);
  memcpy(s.com_pre_te[c], s.com_end2[c], sizeof s.com_pre_te[c]);
  return 1;
}

int MajComMakeTenpai(int c, int tile) {
  TMajState& s = g_maj_state;
  if (!MajComTargetAvailable(c)) return 0;
  FillRealised(c);
  const int m = LeadingMelded(s.com_naki_flag[c]);
  int slot = 13;
  const int code = s.com_lvl[c];
  if (code == 62) {
    for (int i = 0; i < 13; ++i) {
      if (s.com_endnaki[c][i] == 0 && s.com_naki_flag[c][i] == 0) {
        slot = i;
        break;
      }
    }
  } else if (code != 6 && m < 13) {
    // Two random unmelded slots are tried and the better one is given up, the first on a tie. With
    // m below 13 the modulus is at least 2.
    int first = m + Rand() % (14 - m);
    int first_score = TenpaiTrial(c, first, tile);
    int second = m + Rand() % (14 - m);
    int second_score = TenpaiTrial(c, second, tile);
    slot = second_score > first_score ? second : first;
    MajWallReturn(s.com_end2[c][slot]);
  }
  s.com_end2[c][slot] = s.com_end2[c][13];
  s.com_end2[c][13] = kMajEmpty;
  memcpy(s.com_pre_te[c], s.com_end2[c], sizeof s.com_pre_te[c]);
  return 1;
}

void MajComLoadTarget(int c) {
  TMajState& s = g_maj_state;
  // A ready computer has real tiles and flags to load. Otherwise unmelded slots get the first copy
  // of their target kind as a placeholder, without touching the wall.
  if (s.com_is_tenpai[c] != 0) {
    memcpy(s.com_pre_te[c], s.com_end2[c], sizeof s.com_pre_te[c]);
    memcpy(s.com_naki_flag[c], s.com_endnaki2[c], sizeof s.com_naki_flag[c]);
    return;
  }
  for (int i = 0; i < kMajRow; ++i) {
    if (s.com_naki_flag[c][i] != 0) continue;
    const int k = s.com_end[c][i];
    s.com_pre_te[c][i] = MajIsKind(k) ? k * 10 : kMajEmpty;
  }
}

int MajComDiscardPos(int c) {
  const int d = DiscardCount(g_maj_state.com_sute[c]);
  // The percentage for discarding from slots 0..12 instead of the drawn tile falls with the
  // discards made: the first four always come from there, and from 18 discards on it is 30.
  const int p = d < 4 ? 100 : d < 7 ? 70 : d < 14 ? 55 : d < 18 ? 40 : 30;
  if (Rand() % 100 < p) return Rand() % 13;
  return 13;
}

// --- the human's draws ---------------------------------------------------------------

int MajMyTileValue(int tile) {
  TMajState& s = g_maj_state;
  if (!MajIsTileValue(tile)) return 0;
  // Tries the tile as the fourteenth and clears the slot again. A win scores above 1000, beyond
  // what the counts below can reach.
  s.my_pre_te[13] = tile;
  const int win = MajEvaluateWin(kMajHuman);
  s.my_pre_te[13] = kMajEmpty;
  if (win != 0) return 1000 + win;
  const int k = Kind(tile);
  const int n = k % 10;
  const int32_t* c = g_counters;
  if (IsHonourKind(k)) {
    int v = 5 * c[k];
    for (int o : kOrphanKinds)
      if (c[o] != 0) ++v;
    return v;
  }
  // Neighbours count only inside the suit.
  auto at = [&](int d) { return n + d >= 1 && n + d <= 9 ? c[k + d] : 0; };
  int v = 2 * c[k] + 2 * (at(-1) + at(1)) + 2 * (at(-2) + at(2)) + at(-3) + at(3);
  // Filling the gap between two held neighbours earns extra: 15 with one 14 and one 16 held gives
  // 4 + 5 = 9.
  if (c[k] == 0 && at(-1) != 0 && at(1) != 0) v += 5;
  for (int odd = 1; odd <= 9; odd += 2)
    if (c[k - n + odd] != 0) ++v;
  return v;
}

namespace {

int MyCandidateDraw(bool lucky) {
  int tiles[5], values[5];
  for (int i = 0; i < 5; ++i) {
    tiles[i] = MajWallDraw();
    values[i] = MajMyTileValue(tiles[i]);
  }
  const int kept = lucky ? KeepBest<5>(tiles, values, 0, true, [](int v, int best) { return v > best; })
                         : KeepBest<5>(tiles, values, 999, false, [](int v, int best) { return v < best; });
  ReturnAllBut<5>(tiles, kept);
  return kept >= 0 ? tiles[kept] : -1;
}

}  // namespace

int MajMyLuckyDraw() { return MyCandidateDraw(true); }
int MajMyUnluckyDraw() { return MyCandidateDraw(false); }

int MajMyDraw() {
  const TMajState& s = g_maj_state;
  // Counted first because both candidate draws read the counters. The chances are out of 460, so a
  // luck of 115 or more always gives the lucky draw; unluck is rolled when that failed.
  MajCountRowKinds(s.my_pre_te);
  if (Below(Rand() % 460, s.my_luck)) return MajMyLuckyDraw();
  if (Below(Rand() % 460, s.my_unluck)) return MajMyUnluckyDraw();
  return MajWallDraw();
}
