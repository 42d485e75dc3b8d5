#include "mahjong/wall.h"

#include <algorithm>
#include <cstring>

#include "mahjong/eval.h"
#include "platform/random.h"

TMajWall g_maj_wall;

namespace {

// Exhaustive-draw payments in hundreds, by player count (2..4) and number of
// ready players (0..3).
constexpr int kDrawPay[3][4] = {{0, 15, 0, 0}, {0, 15, 30, 0}, {0, 10, 15, 30}};
constexpr int kDrawReceive[3][4] = {{0, 15, 0, 0}, {0, 30, 15, 0}, {0, 30, 15, 10}};

// How a computer's targets steer the dora indicator, by its hand code.
struct TDoraSteer {
  int code;
  int trials;
  bool towards;  // keep the candidate matching the targets more (else less)
  bool stops;    // the first computer found with this code ends the scan
};
constexpr TDoraSteer kDoraSteer[] = {
    {24, 6, true, false}, {41, 4, true, false}, {33, 9, true, false}, {73, 4, true, true},
    {82, 4, false, true}, {90, 9, true, true},  {96, 10, true, true}, {65, 9, true, true},
};

// A computer's pon: the meld slot that takes the called-tile flag, by discarder.
constexpr int kComputerPonSlot3[2][4] = {{-1, 2, -1, 0}, {0, -1, -1, 2}};
constexpr int kComputerPonSlot4[3][4] = {{-1, 2, 1, 0}, {0, -1, 2, 1}, {1, 0, -1, 2}};

inline int Kind(int tile) { return tile / 10; }
// The seat start adds script counters, so it is worked out wide enough that
// no sum of them overflows.
inline int PositiveMod(int64_t v, int n) { return static_cast<int>(((v % n) + n) % n); }

void Build(const int* template_counts, int size) {
  TMajWall& w = g_maj_wall;
  memcpy(w.count_all, template_counts, sizeof w.count_all);
  memcpy(w.count_free, template_counts, sizeof w.count_free);
  for (int32_t& r : w.reserved) r = 0;
  int n = 0;
  for (int kind = 0; kind < 40; ++kind)
    for (int copy = 0; copy < template_counts[kind] && n < kMajWallMax; ++copy) w.tiles[n++] = kind * 10 + copy;
  for (int i = n; i < kMajWallMax; ++i) w.tiles[i] = -1;
  w.size = size;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < size; ++i) {
      int r = Rand() % size;
      std::swap(w.tiles[i], w.tiles[r]);
    }
  }
  w.draw = 0;
}

void FillTemplate(int* counts, bool three_players) {
  for (int k = 0; k < 40; ++k) counts[k] = MajIsKind(k) ? 4 : 0;
  if (three_players)
    for (int k = 2; k <= 8; ++k) counts[k] = 0;
}

// Moves the tile at the draw index into entry i, so that the entries from the
// draw index on stay the undrawn ones once it advances.
void RefillFromDraw(int i) {
  TMajWall& w = g_maj_wall;
  w.tiles[i] = w.tiles[w.draw];
  w.reserved[i] = w.reserved[w.draw];
}

// The next unreserved undrawn tile, taken out and its entry refilled from the
// draw index, which stays where it is; -1 when none is left.
int TakeNextFree() {
  TMajWall& w = g_maj_wall;
  for (int i = w.draw; i < w.size; ++i) {
    if (w.reserved[i] != 0) continue;
    int v = w.tiles[i];
    RefillFromDraw(i);
    --w.count_all[Kind(v)];
    --w.count_free[Kind(v)];
    return v;
  }
  return -1;
}

// Puts a tile at a random undrawn place; the tile there moves to the draw index.
void PutBack(int tile) {
  TMajWall& w = g_maj_wall;
  ++w.count_all[Kind(tile)];
  ++w.count_free[Kind(tile)];
  int r = w.draw + Rand() % (w.size - w.draw);
  w.tiles[w.draw] = w.tiles[r];
  w.reserved[w.draw] = w.reserved[r];
  w.tiles[r] = tile;
  w.reserved[r] = 0;
}

int LeadingMelded(const int32_t* flags) {
  int m = 0;
  while (m < kMajRow && flags[m] != 0) ++m;
  return m;
}

void SortSlots(int32_t* tiles, int from) {
  if (from < 0) from = 0;
  if (from < kMajRow) std::sort(tiles + from, tiles + kMajRow);
}

int KanGroups(const int32_t* flags) {
  int n = 0;
  for (int g = 0; g <= 12; g += 3)
    if (flags[g] == -1 || flags[g] == 5) ++n;
  return n;
}

// The slot of an open meld at m that takes the called-tile flag for the
// discarder; -1 when the discarder is not one the player can call from.
int CalledSlot(int m) {
  const int discarder = g_maj_state.last_sute_pl;
  switch (g_maj_state.maj_mode) {
    case 2: return m + 1;
    case 3: return discarder == 0 ? m + 2 : m;
    case 4: return discarder >= 0 && discarder <= 2 ? m + 2 - discarder : -1;
    default: return -1;
  }
}

int CountKindIn(const int32_t* tiles, int from, int to, int kind) {
  int n = 0;
  for (int i = from; i <= to; ++i)
    if (MajIsTileValue(tiles[i]) && Kind(tiles[i]) == kind) ++n;
  return n;
}

// The first slot in from..13 holding the kind, or -1.
int FindKind(const int32_t* tiles, int from, int kind) {
  for (int i = from; i < kMajRow; ++i)
    if (MajIsTileValue(tiles[i]) && Kind(tiles[i]) == kind) return i;
  return -1;
}

}  // namespace

void MajWallBuild() {
  int counts[40];
  FillTemplate(counts, false);
  Build(counts, 136);
  g_maj_state.pi_tumo_nokori = g_maj_state.maj_mode == 4 ? 70 : 40;
}

void MajWallBuild3() {
  int counts[40];
  FillTemplate(counts, true);
  Build(counts, 108);
  g_maj_state.pi_tumo_nokori = 55;
}

void MajWallClear() {
  memset(&g_maj_wall, 0, sizeof g_maj_wall);
  for (int32_t& t : g_maj_wall.tiles) t = -1;
}

int MajWallDraw() {
  TMajWall& w = g_maj_wall;
  for (int i = w.draw; i < w.size; ++i) {
    if (w.reserved[i] != 0) continue;
    int v = w.tiles[i];
    RefillFromDraw(i);
    ++w.draw;
    --w.count_all[Kind(v)];
    --w.count_free[Kind(v)];
    return v;
  }
  return -1;
}

int MajWallTakeKind(int kind) {
  if (!MajIsKind(kind)) return -1;
  TMajWall& w = g_maj_wall;
  for (int i = w.size - 1; i >= w.draw; --i) {
    if (w.reserved[i] == 0 || Kind(w.tiles[i]) != kind) continue;
    int v = w.tiles[i];
    --w.count_all[kind];
    RefillFromDraw(i);
    ++w.draw;
    return v;
  }
  for (int i = w.size - 1; i >= w.draw; --i) {
    if (Kind(w.tiles[i]) != kind) continue;
    int v = w.tiles[i];
    --w.count_all[kind];
    if (w.reserved[i] == 0) --w.count_free[kind];
    RefillFromDraw(i);
    ++w.draw;
    return v;
  }
  return -1;
}

int MajWallTakeFreeKind(int kind) {
  if (!MajIsKind(kind)) return -1;
  TMajWall& w = g_maj_wall;
  for (int i = w.size - 1; i >= w.draw; --i) {
    if (w.reserved[i] != 0 || Kind(w.tiles[i]) != kind) continue;
    int v = w.tiles[i];
    --w.count_all[kind];
    --w.count_free[kind];
    RefillFromDraw(i);
    ++w.draw;
    return v;
  }
  return -1;
}

int MajWallReserve(int kind) {
  if (!MajIsKind(kind)) return -1;
  TMajWall& w = g_maj_wall;
  for (int i = w.size - 1; i >= w.draw; --i) {
    if (w.reserved[i] != 0 || Kind(w.tiles[i]) != kind) continue;
    w.reserved[i] = 1;
    --w.count_free[kind];
    return w.tiles[i];
  }
  return -1;
}

void MajWallReturn(int tile) {
  TMajWall& w = g_maj_wall;
  // Nothing has been drawn, so there is no place to give back.
  if (!MajIsTileValue(tile) || w.draw <= 0 || w.draw > w.size) return;
  --w.draw;
  PutBack(tile);
}

int MajWallCountAll(int kind) { return MajIsKind(kind) ? g_maj_wall.count_all[kind] : 0; }
int MajWallCountFree(int kind) { return MajIsKind(kind) ? g_maj_wall.count_free[kind] : 0; }

int MajDrawDoraIndicator() {
  const TMajState& s = g_maj_state;
  int order[3] = {0, 1, 2};
  if (s.maj_mode == 4) {
    int r = Rand() % 3;
    for (int i = 0; i < 3; ++i) order[i] = (i + r) % 3;
  }
  int computer = -1;
  const TDoraSteer* steer = nullptr;
  const int computers = MajComputersInPlay();
  for (int i = 0; i < computers; ++i) {
    int c = order[i];
    for (const TDoraSteer& d : kDoraSteer) {
      if (d.code != s.com_lvl[c]) continue;
      computer = c;
      steer = &d;
      break;
    }
    if (steer && steer->stops && computer == c) break;
  }
  if (computer < 0) return MajWallDraw();

  auto matches = [&](int tile) {
    int n = 0;
    for (int i = 0; i < kMajRow; ++i)
      if (s.com_end[computer][i] == Kind(tile) + 1) ++n;
    return n;
  };
  int best = MajWallDraw();
  if (best < 0) return -1;
  int best_matches = matches(best);
  for (int t = 0; t < steer->trials; ++t) {
    int candidate = TakeNextFree();
    if (candidate < 0) break;
    int m = matches(candidate);
    bool better = steer->towards ? m > best_matches : m < best_matches;
    int loser = better ? best : candidate;
    if (better) {
      best = candidate;
      best_matches = m;
    }
    PutBack(loser);
  }
  return best;
}

void MajSetWinds() {
  TMajState& s = g_maj_state;
  int place[4] = {};
  auto seat = [&](int n, int64_t start) {
    for (int w = 0; w < n; ++w) place[PositiveMod(start + w, n)] = w;
  };
  switch (s.maj_mode) {
    case 4:
      seat(4, int64_t{s.tatioya} + s.ba_mawari);
      for (int c = 0; c < 3; ++c) s.com_kaze[c] = place[c];
      s.my_kaze = place[3];
      break;
    case 3:
      seat(3, int64_t{s.tatioya == 3 ? 2 : s.tatioya} + s.ba_mawari);
      s.com_kaze[0] = place[0];
      s.com_kaze[1] = place[1];
      s.my_kaze = place[2];
      break;
    case 2:
      seat(4, (s.tatioya != 0 ? 2 : 0) + 2 * int64_t{s.ba_mawari});
      s.com_kaze[0] = place[0];
      s.my_kaze = place[2];
      break;
    default:
      break;
  }
}

void MajDealMyHand() {
  TMajState& s = g_maj_state;
  for (int i = 0; i < 13; ++i) s.my_pre_te[i] = MajWallDraw();
  s.my_pre_te[13] = kMajEmpty;
  MajSortHand(s.my_pre_te, s.my_naki_flag);
}

void MajSortHand(int32_t* tiles, const int32_t* flags) {
  int m = 0;
  while (m < kMajRow && flags[m] != 0) m += 3;
  SortSlots(tiles, m);
}

void MajMeldChi(int32_t* tiles, int32_t* flags, int32_t* called, int tile, int first_kind) {
  const int k = first_kind;
  if (!MajIsTileValue(tile) || !MajIsKind(k) || k >= 30 || k % 10 > 7) return;
  if (Kind(tile) < k || Kind(tile) > k + 2) return;
  const int m = LeadingMelded(flags);
  if (m > 9) return;  // four melds already
  int32_t t[kMajRow], f[kMajRow], c[kMajRow];
  memcpy(t, tiles, sizeof t);
  memcpy(f, flags, sizeof f);
  memcpy(c, called, sizeof c);
  t[13] = t[m];
  t[m] = tile;
  for (int i = 0; i < 3; ++i) {
    f[m + i] = i + 1;
    int j = FindKind(t, m + i, k + i);
    if (j < 0) return;  // the row lacks the run: leave it as it was
    std::swap(t[m + i], t[j]);
    if (Kind(t[m + i]) == Kind(tile)) c[m + i] = 1;
  }
  SortSlots(t, m + 3);
  memcpy(tiles, t, sizeof t);
  memcpy(flags, f, sizeof f);
  memcpy(called, c, sizeof c);
}

void MajMeldPon(int32_t* tiles, int32_t* flags, int32_t* called, int tile) {
  if (!MajIsTileValue(tile)) return;
  const int m = LeadingMelded(flags);
  if (m > 9) return;
  const int k = Kind(tile);
  if (CountKindIn(tiles, m, 12, k) < 2) return;
  tiles[13] = tile;
  for (int i = 0; i < 3; ++i) {
    flags[m + i] = 4;
    int j = FindKind(tiles, m + i, k);
    std::swap(tiles[m + i], tiles[j]);
  }
  int q = CalledSlot(m);
  if (q >= m && q <= m + 2) {
    called[q] = 1;
    std::swap(tiles[q], tiles[m + 2]);
  }
  SortSlots(tiles, m + 3);
}

int MajComputerPonCalledSlot(int computer, int discarder) {
  if (discarder < 0 || discarder > 3) return -1;
  switch (g_maj_state.maj_mode) {
    case 2: return computer == 0 ? 1 : -1;
    case 3: return computer >= 0 && computer <= 1 ? kComputerPonSlot3[computer][discarder] : -1;
    case 4: return computer >= 0 && computer <= 2 ? kComputerPonSlot4[computer][discarder] : -1;
    default: return -1;
  }
}

int MajMeldKan(int32_t* tiles, int32_t* flags, int32_t* called, int tile) {
  if (!MajIsTileValue(tile)) return 0;
  TMajState& s = g_maj_state;
  const int k = Kind(tile);
  const int m = LeadingMelded(flags);
  const bool on_discard = tiles[13] == kMajEmpty;
  bool added = false;
  for (int i = 0; i < m; ++i)
    if (flags[i] == 4 && MajIsTileValue(tiles[i]) && Kind(tiles[i]) == k) added = true;
  // Only a real kan changes the row: an added kan needs the fourth tile in
  // hand, a new one four tiles of the kind and room for a fifth group.
  //
  // An added kan goes to the first group start left empty once the kind's
  // tiles are taken out, which in a well-formed row is the pon's own group. A
  // row where that group is not the pon (a pon off the group starts, one at
  // slot 12 with no room for three slots) stays as it is: writing the kan
  // there would overwrite other tiles or run past the row.
  int group = -1;
  if (added) {
    if (on_discard || CountKindIn(tiles, m, 13, k) < 1) return 0;
    for (int g = 0; g <= 12 && group < 0; g += 3) {
      const int v = tiles[g];
      if (v == 0 || (MajIsTileValue(v) && Kind(v) == k && (g >= m || flags[g] == 4))) group = g;
    }
    if (group < 0 || group > kMajRow - 3) return 0;
    for (int i = 0; i < 3; ++i)
      if (flags[group + i] != 4 || !MajIsTileValue(tiles[group + i]) || Kind(tiles[group + i]) != k) return 0;
  } else {
    if (m > 9) return 0;
    if (CountKindIn(tiles, m, 13, k) + (on_discard ? 1 : 0) < 4) return 0;
  }

  s.is_kan_cyokugo = 1;
  const int groups_before = KanGroups(flags);
  s.kan_kazu += 1;
  if (s.kan_kazu == 4 && groups_before == 3) s.kan_kazu = -1;

  bool closed = !on_discard;
  if (on_discard) tiles[13] = tile;
  if (added) closed = false;

  // The kan's tiles: the concealed ones and, for an added kan, the pon's. A
  // run already called keeps its tile of the kind.
  for (int i = 0; i < kMajRow; ++i)
    if (MajIsTileValue(tiles[i]) && Kind(tiles[i]) == k && (i >= m || flags[i] == 4)) tiles[i] = 0;
  if (added) {
    for (int i = 0; i < 3; ++i) {
      tiles[group + i] = k * 10 + i;
      flags[group + i] = 5;
    }
    for (int i = 0; i < kMajRow; ++i)
      if (tiles[i] == 0) tiles[i] = kMajEmpty;
    SortSlots(tiles, m);
    return 0;
  }
  SortSlots(tiles, m);
  for (int i = 0; i < 3; ++i) {
    tiles[m + i] = k * 10 + i;
    flags[m + i] = closed ? -1 : 5;
  }
  for (int i = 0; i < kMajRow; ++i)
    if (tiles[i] == 0) tiles[i] = kMajEmpty;
  if (!closed) {
    int q = CalledSlot(m);
    if (q >= m && q <= m + 2) called[q] = 1;
  }
  SortSlots(tiles, m + 3);
  return closed ? 1 : 0;
}

int MajCheckFuriten(int player) {
  if (!MajIsPlayer(player)) return 0;
  if (MajPlayerWaits(player) <= 0) return 0;
  const int32_t* waits = MajWaitList();
  const int32_t* discards = player == kMajHuman ? g_maj_state.my_sute : g_maj_state.com_sute[player];
  for (int i = 0; i < kMajDiscards && discards[i] != -1; ++i) {
    if (!MajIsTileValue(discards[i])) continue;
    for (int j = 0; j < kMajWaitList && waits[j] != -1; ++j)
      if (waits[j] == Kind(discards[i])) return 1;
  }
  return 0;
}

int MajReachKanKeepsWaits() {
  TMajState& s = g_maj_state;
  int32_t saved_tiles[kMajRow], saved_flags[kMajRow];
  memcpy(saved_tiles, s.my_pre_te, sizeof saved_tiles);
  memcpy(saved_flags, s.my_naki_flag, sizeof saved_flags);
  int answer = 0;
  int32_t first[kMajWaitList];
  if (MajPlayerWaits(kMajHuman) > 0 && MajIsTileValue(s.my_pre_te[13])) {
    memcpy(first, MajWaitList(), sizeof first);
    const int k = Kind(s.my_pre_te[13]);
    const int m = LeadingMelded(s.my_naki_flag);
    bool moved = m <= 10;
    for (int i = 0; moved && i < 3; ++i) {
      int j = -1;
      for (int x = m + i; x <= 12; ++x)
        if (MajIsTileValue(s.my_pre_te[x]) && Kind(s.my_pre_te[x]) == k) {
          j = x;
          break;
        }
      if (j < 0) {
        moved = false;
        break;
      }
      std::swap(s.my_pre_te[m + i], s.my_pre_te[j]);
      s.my_naki_flag[j] = s.my_naki_flag[m + i];
      s.my_naki_flag[m + i] = -1;
    }
    if (moved && MajPlayerWaits(kMajHuman) > 0 && memcmp(first, MajWaitList(), sizeof first) == 0) answer = 1;
  }
  memcpy(s.my_pre_te, saved_tiles, sizeof saved_tiles);
  memcpy(s.my_naki_flag, saved_flags, sizeof saved_flags);
  return answer;
}

int MajMyCanKan(int mode) {
  const TMajState& s = g_maj_state;
  if (s.is_haitei != 0 || s.kan_kazu == -1) return 0;
  const int32_t* tiles = s.my_pre_te;
  const int32_t* flags = s.my_naki_flag;
  auto with_drawn = [&]() {
    if (!MajIsTileValue(tiles[13])) return 0;
    int n = 0;
    for (int i = 0; i <= 12; ++i)
      if ((flags[i] == 0 || flags[i] == 4) && MajIsTileValue(tiles[i]) && Kind(tiles[i]) == Kind(tiles[13])) ++n;
    return n == 3 ? 1 : 0;
  };
  if (s.my_is_reach != 0) return with_drawn() ? MajReachKanKeepsWaits() : 0;
  if (mode == 0) return with_drawn();
  int counts[40] = {};
  for (int i = 0; i < kMajRow; ++i)
    if ((flags[i] == 0 || flags[i] == 4) && MajIsTileValue(tiles[i])) ++counts[Kind(tiles[i])];
  for (int k = 0; k < 40; ++k)
    if (counts[k] >= 4) return 1;
  return 0;
}

int MajMyReachCheck() {
  TMajState& s = g_maj_state;
  bool concealed = true;
  for (int i = 0; i < kMajRow; ++i)
    if (s.my_naki_flag[i] > 0) concealed = false;
  for (int32_t& r : s.reach_sel_stat) r = 0;
  bool any = false;
  if (s.my_is_reach == 0) {
    int32_t saved[kMajRow];
    memcpy(saved, s.my_pre_te, sizeof saved);
    for (int i = 0; i < kMajRow; ++i) {
      if (s.my_naki_flag[i] != 0) continue;
      memcpy(s.my_pre_te, saved, sizeof saved);
      for (int j = i; j < kMajRow - 1; ++j) s.my_pre_te[j] = saved[j + 1];
      if (MajPlayerWaits(kMajHuman) > 0) {
        s.reach_sel_stat[i] = 1;
        any = true;
      }
    }
    memcpy(s.my_pre_te, saved, sizeof saved);
  }
  return concealed && s.my_is_reach == 0 && any ? 1 : 0;
}

int MajSettleDraw() {
  TMajState& s = g_maj_state;
  const int players = s.maj_mode;
  if (players < 2 || players > 4) return 0;
  bool ready[4] = {};
  int n = 0;
  bool dealer = false;
  for (int c = 0; c < players - 1; ++c) {
    if (s.com_is_tenpai[c] == 0) continue;
    ready[c] = true;
    ++n;
    if (s.com_kaze[c] == 0) dealer = true;
  }
  if (MajPlayerWaits(kMajHuman) > 0) {
    ready[kMajHuman] = true;
    ++n;
    if (s.my_kaze == 0) dealer = true;
  }
  // With everyone ready nobody pays, which keeps the scores balanced.
  if (n > 3) return dealer ? 1 : 0;
  const int pay = kDrawPay[players - 2][n];
  const int receive = s.in_suv != 0 ? 0 : kDrawReceive[players - 2][n];
  auto settle = [&](int32_t& score, bool is_ready) { score += is_ready ? receive : -pay; };
  for (int c = 0; c < players - 1; ++c) settle(s.com_score[c], ready[c]);
  settle(s.my_score, ready[kMajHuman]);
  return dealer ? 1 : 0;
}

namespace {
struct TWallInit {
  TWallInit() { MajWallClear(); }
} g_wall_init;
}  // namespace
