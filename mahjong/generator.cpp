#include "mahjong/generator.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "files/registry.h"
#include "mahjong/wall.h"
#include "platform/random.h"

TMajGenWork g_maj_gen;

namespace {

// --- kind groups ------------------------------------------------------------

constexpr bool Suited(int k) { return k >= 1 && k <= 29 && k % 10 != 0; }
constexpr bool Honour(int k) { return k >= 31 && k <= 37; }
constexpr bool Real(int k) { return Suited(k) || Honour(k); }
constexpr bool Terminal(int k) { return Suited(k) && (k % 10 == 1 || k % 10 == 9); }
constexpr bool SimpleKind(int k) { return Suited(k) && k % 10 >= 2 && k % 10 <= 8; }
constexpr bool Dragon(int k) { return k >= 35 && k <= 37; }
constexpr bool OfSuit(int k, int suit) { return Suited(k) && k / 10 == suit; }
constexpr bool RunStart(int k) { return Suited(k) && k % 10 <= 7; }

// Which groups a kind belongs to, as sets, as pairs and as the first kind of
// a run (bit g for group g).
struct TGroupMasks {
  uint16_t set[40];
  uint16_t pair[40];
  uint16_t run[40];
};

constexpr TGroupMasks MakeGroupMasks() {
  TGroupMasks m{};
  for (int k = 0; k < 40; ++k) {
    if (!Real(k)) continue;
    auto bit = [](int g) { return static_cast<uint16_t>(1u << g); };
    uint16_t set = bit(0), pair = bit(0), run = 0;
    if (SimpleKind(k)) set |= bit(1), pair |= bit(1);
    for (int suit = 0; suit < 3; ++suit)
      if (OfSuit(k, suit)) set |= bit(2 + suit), pair |= bit(2 + suit);
    if (Honour(k)) set |= bit(5), pair |= bit(5);
    if (Dragon(k)) set |= bit(6), pair |= bit(7);
    if (Terminal(k) || Honour(k)) pair |= bit(6), set |= bit(8);
    // Group 7 as a set is the seat wind, chosen by GenAddPung itself.
    if (RunStart(k)) {
      run |= bit(0);
      if (k % 10 >= 2 && k % 10 <= 6) run |= bit(1);
      run |= bit(2 + k / 10);
      if (k % 10 == 1 || k % 10 == 7) run |= bit(6);
    }
    m.set[k] = set;
    m.pair[k] = pair;
    m.run[k] = run;
  }
  return m;
}
constexpr TGroupMasks kGroups = MakeGroupMasks();

inline bool InGroup(const uint16_t* masks, int k, int g) { return g >= 0 && g < 16 && (masks[k] >> g & 1) != 0; }

constexpr int kOrphanKinds[13] = {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37};

struct TKindSet {
  bool in[40];
};
constexpr TKindSet MakeSet(std::initializer_list<int> kinds) {
  TKindSet s{};
  for (int k : kinds) s.in[k] = true;
  return s;
}
constexpr TKindSet kTableSet = MakeSet({1, 8, 11, 18, 21, 28, 35});
// Hand code 29: pairs and sets from the first, runs from the second.
constexpr TKindSet kCode29Sets = MakeSet({11, 12, 13, 14, 16, 17, 18, 21, 22, 23, 24, 26, 28, 31, 32, 33, 34, 35, 36});
constexpr TKindSet kCode29Runs = MakeSet({11, 12, 13, 14, 16, 21, 22, 23, 24, 25, 26});

// Tries of a group-limited set or run before the group becomes "any".
constexpr int kGroupTries = 99;

// --- the work area ------------------------------------------------------------

TMajGenWork& W() { return g_maj_gen; }
bool ThreePlayers() { return g_maj_gen.players == 3; }
// North is kept out of three-player targets by the group, white and wind
// primitives.
bool NorthBarred(int k) { return k == 34 && ThreePlayers(); }

int RandomKind() { return Rand() % 40; }
// Runs are drawn below 27, so a run of 7-8-9 bamboo is never drawn.
int RandomRunStart() { return Rand() % 27; }

void Append(int kind, int code) {
  int n = GenTileCount();
  if (n < 0) return;  // a full target takes nothing more
  W().kinds[n] = kind;
  W().codes[n] = code;
  --W().pool[kind];
}
void AddSet(int k) {
  for (int i = 0; i < 3; ++i) Append(k, 4);
}
void AddPairOf(int k) {
  for (int i = 0; i < 2; ++i) Append(k, 0);
}
void AddRunFrom(int k) {
  for (int i = 0; i < 3; ++i) Append(k + i, i + 1);
}
bool Holds(int k, int n) { return Real(k) && W().pool[k] >= n; }
bool RunFree(int k, int n = 1) { return Holds(k, n) && Holds(k + 1, n) && Holds(k + 2, n); }

void Intents(int reach, int call) {
  W().reach = reach;
  W().call = call;
}

bool SetFits(int k, int g) { return Real(k) && !NorthBarred(k) && InGroup(kGroups.set, k, g) && W().pool[k] >= 3; }
bool PairFits(int k, int g) { return Real(k) && !NorthBarred(k) && InGroup(kGroups.pair, k, g) && W().pool[k] >= 2; }
bool RunFits(int k, int g) { return k >= 0 && k < 40 && kGroups.run[k] != 0 && InGroup(kGroups.run, k, g) && RunFree(k); }

// The last resort of the plain primitives: the first acceptable kind in
// ascending order. A pool that lost at most 14 tiles always has one.
template <typename Fits>
int FirstFitting(Fits fits, int below) {
  for (int k = 0; k < below; ++k)
    if (fits(k)) return k;
  return -1;
}

// Draws candidates until one is accepted, at most kGenAcceptTries times.
template <typename Draw, typename Test>
bool Accept(Draw draw, Test accept) {
  for (int t = 0; t < kGenAcceptTries; ++t)
    if (accept(draw())) return true;
  return false;
}

int Pick(int n) { return Rand() % n; }
using TRecipe = void (*)();
// [n: A, B, ...]: one rand picks exactly one recipe.
void OneOf(std::initializer_list<TRecipe> recipes) {
  recipes.begin()[Pick(static_cast<int>(recipes.size()))]();
}

}  // namespace

// --- primitives -----------------------------------------------------------------

int GenTileCount() {
  for (int i = 0; i < kMajRow; ++i)
    if (W().kinds[i] == -1) return i;
  return -1;
}

namespace {

// The loop of the group primitives: draws until a candidate fits the group;
// after `group_tries` tries the group becomes "any"; after kGenAcceptTries
// more, the first candidate that fits any group. -1 when none does.
template <typename Draw, typename Fits>
int DrawInGroup(int g, int counter, int group_tries, int below, Draw draw, Fits fits) {
  for (;;) {
    ++counter;
    if (counter > group_tries) g = kGenAny;
    if (counter > group_tries + kGenAcceptTries) break;
    const int k = draw();
    if (fits(k, g)) return k;
  }
  return FirstFitting([&](int k) { return fits(k, kGenAny); }, below);
}

}  // namespace

void GenAddPung(int g) {
  int counter = 0;
  if (g == kGenSetSeatWind) {
    const int wind = g_maj_state.com_kaze[0];
    const int k = wind >= 0 && wind <= 3 ? 31 + wind : -1;
    if (k > 0 && !NorthBarred(k) && W().pool[k] >= 3) {
      AddSet(k);
      return;
    }
    g = kGenHonour;
    counter = 7;
  } else if (ThreePlayers() && g == kGenSuit + kGenCharacters) {
    g = kGenAny;
  }
  const int k = DrawInGroup(g, counter, kGroupTries, 40, RandomKind, SetFits);
  if (k >= 0) AddSet(k);
}

// The pair loop has no group limit of its own; after kGenAcceptTries it
// falls back to any kind, as the set and run loops do after theirs.
void GenAddPair(int g) {
  if (ThreePlayers() && g == kGenSuit + kGenCharacters) g = kGenAny;
  const int k = DrawInGroup(g, 0, kGenAcceptTries, 40, RandomKind, PairFits);
  if (k >= 0) AddPairOf(k);
}

void GenAddRun(int g) {
  if (ThreePlayers() && g == kGenSuit + kGenCharacters) g = kGenAny;
  const int k = DrawInGroup(g, 0, kGroupTries, 27, RandomRunStart, RunFits);
  if (k >= 0) AddRunFrom(k);
}

void GenAddPungOnePin() {
  if (W().pool[11] >= 3) {
    AddSet(11);
  } else {
    GenAddPung(kGenAny);
  }
}

void GenAddPairOnePin() {
  if (W().pool[11] >= 2) {
    AddPairOf(11);
  } else {
    GenAddPair(kGenAny);
  }
}

namespace {

// White first: nine tries of white, then random kinds.
int WhiteFirst(int need) {
  int tries = 0;
  int k = -1;
  bool found = Accept([&] { return ++tries <= 9 ? 35 : RandomKind(); },
                      [&](int c) { return Holds(c, need) && !NorthBarred(c) && (k = c, true); });
  return found ? k : -1;
}

// South or north first (by rand parity), then random kinds.
int WindFirst(int need) {
  int tries = 0;
  int k = -1;
  bool found = Accept([&] { return ++tries <= 9 ? ((Rand() & 1) ? 32 : 34) : RandomKind(); },
                      [&](int c) { return Holds(c, need) && !NorthBarred(c) && (k = c, true); });
  return found ? k : -1;
}

int FromSet(const bool* set, int need) {
  int k = -1;
  bool found = Accept(RandomKind, [&](int c) { return set[c] && Holds(c, need) && (k = c, true); });
  return found ? k : -1;
}

// A set (need 3) or pair (need 2) of kind k, or the plain primitive.
void SetOrPlain(int k) {
  if (k >= 0 && Holds(k, 3)) {
    AddSet(k);
  } else {
    GenAddPung(kGenAny);
  }
}
void PairOrPlain(int k) {
  if (k >= 0 && Holds(k, 2)) {
    AddPairOf(k);
  } else {
    GenAddPair(kGenAny);
  }
}

int Sevens(int need) {
  int k = -1;
  bool found = Accept([] { return 7 + 10 * Pick(3); }, [&](int c) { return Holds(c, need) && (k = c, true); });
  return found ? k : -1;
}

}  // namespace

void GenAddPungWhite() { SetOrPlain(WhiteFirst(3)); }
void GenAddPairWhite() { PairOrPlain(WhiteFirst(2)); }
void GenAddPungFromTable() { SetOrPlain(FromSet(kTableSet.in, 3)); }
void GenAddPairFromTable() { PairOrPlain(FromSet(kTableSet.in, 2)); }
void GenAddRedPung() { SetOrPlain((Rand() & 1) ? 15 : 37); }
void GenAddRedPair() { PairOrPlain((Rand() & 1) ? 15 : 37); }
void GenAddPungOfSevens() { SetOrPlain(Sevens(3)); }
// The pair of sevens leaves at least one more of its kind.
void GenAddPairOfSevens() { PairOrPlain(Sevens(3)); }
void GenAddWindPung() { SetOrPlain(WindFirst(3)); }
void GenAddWindPair() { PairOrPlain(WindFirst(2)); }
void GenAddPungFromSet(const bool* kinds) { SetOrPlain(FromSet(kinds, 3)); }
// The sets' pair is drawn first, from a full pool; the test that the pool
// still holds two keeps any other use within four of a kind.
void GenAddPairFromSet(const bool* kinds) { PairOrPlain(FromSet(kinds, 2)); }

void GenAddRunFromSet(const bool* starts) {
  int k = -1;
  if (Accept(RandomRunStart, [&](int c) { return starts[c] && RunFree(c) && (k = c, true); })) {
    AddRunFrom(k);
  } else {
    GenAddRun(kGenAny);
  }
}

// --- builders -------------------------------------------------------------------

namespace {

void P(int g) { GenAddPair(g); }
void S(int g) { GenAddPung(g); }
void R(int g) { GenAddRun(g); }
void Times(int n, void (*add)(int), int g) {
  for (int i = 0; i < n; ++i) add(g);
}
int Suit(int s) { return kGenSuit + s; }
// n melds: a set of `set_group` when rand mod m is `set_when`, else a run of
// `run_group`.
void SetsOrRuns(int n, int m, int set_when, int set_group, int run_group) {
  for (int i = 0; i < n; ++i) {
    if (Pick(m) == set_when) {
      S(set_group);
    } else {
      R(run_group);
    }
  }
}

// Runs of 1, 4 and 7 of a suit whose 1..9 are all in the pool; the plain
// runs when no suit can be found.
void RunsOfStraight(int suit_or_random) {
  int suit = suit_or_random;
  auto whole = [](int s) {
    for (int n = 1; n <= 9; ++n)
      if (!Holds(s * 10 + n, 1)) return false;
    return true;
  };
  bool found = suit >= 0 ? whole(suit) : Accept([] { return Pick(3); }, [&](int s) { return whole(s) && (suit = s, true); });
  if (!found) {
    Times(3, R, kGenAny);
    return;
  }
  for (int n : {1, 4, 7}) AddRunFrom(suit * 10 + n);
}

// Two identical runs from a start drawn as suit, then number (low + rand mod
// span), each of its kinds twice in the pool; else two plain runs of `plain`.
void TwinRuns(int low, int span, int plain) {
  int k = -1;
  bool found = Accept(
      [&] {
        int suit = Pick(3);
        return suit * 10 + low + Pick(span);
      },
      [&](int c) { return RunFree(c, 2) && (k = c, true); });
  if (!found) {
    Times(2, R, plain);
    return;
  }
  AddRunFrom(k);
  AddRunFrom(k);
}

// A set of dragon 35 + rand mod 3, drawn until the pool holds three of it.
void DragonSet() {
  int k = -1;
  if (Accept([] { return 35 + Pick(3); }, [&](int c) { return Holds(c, 3) && (k = c, true); })) {
    AddSet(k);
  } else {
    S(kGenAny);
  }
}

// Steps 3 and 4 of the half-flush hand: honours and suit s.
void HonitsuMelds(int s) {
  P(kGenHonour);
  S(Pick(3) == 1 ? Suit(s) : kGenHonour);
  R(Suit(s));
  SetsOrRuns(2, 3, 0, Suit(s), Suit(s));
}

// The small-dragons hand with its two closing melds from the given groups.
void ShousangenWith(int set_group, int run_group, bool suit_melds) {
  int s = Pick(3);
  int pair = 35 + Pick(3);
  PairOrPlain(Holds(pair, 2) ? pair : -1);
  for (int d = 35; d <= 37; ++d)
    if (d != pair) SetOrPlain(Holds(d, 3) ? d : -1);
  S(suit_melds ? Suit(s) : set_group);
  R(suit_melds ? Suit(s) : run_group);
}

// Three runs of the same numbers in the three suits, every tile in the pool.
bool ThreeSuitRuns(int chars, int circles, int bamboo) {
  if (!RunFree(chars) || !RunFree(10 + circles) || !RunFree(20 + bamboo)) return false;
  AddRunFrom(chars);
  AddRunFrom(10 + circles);
  AddRunFrom(20 + bamboo);
  return true;
}

// Sanshoku's n drawn until its three runs are free. With a full pool (two or
// four players) the first n always is; a three-player pool has no 2m..8m,
// so no n ever is, and the hand takes three plain runs instead.
void SanshokuRuns() {
  int n = -1;
  if (!Accept([] { return Pick(7) + 1; }, [&](int c) { return RunFree(c) && RunFree(c + 10) && RunFree(c + 20) && (n = c, true); })) {
    Times(3, R, kGenAny);
    return;
  }
  ThreeSuitRuns(n, n, n);
}

}  // namespace

void GenHandClosed() {
  Intents(1, 0);
  P(kGenAny);
  R(kGenAny);
  R(kGenRunTermStart);
  SetsOrRuns(2, 2, 0, kGenAny, kGenAny);
}

void GenHandTanyao() {
  Intents(0, Pick(3) == 0 ? 1 : 0);
  P(kGenSimple);
  Times(2, R, kGenSimple);
  SetsOrRuns(2, 2, 0, kGenSimple, kGenSimple);
}

void GenHandHonitsu(int suit) {
  Intents(Rand() & 1, 0);
  if (W().reach == 0 && Pick(3) == 0) W().call = 1;
  HonitsuMelds(suit >= 0 ? suit : Pick(3));
}

void GenHandChinitsu(int suit) {
  Intents(Rand() & 1, 0);
  if (W().reach == 0 && Pick(3) == 0) W().call = 1;
  int s = suit >= 0 ? suit : Pick(3);
  P(Suit(s));
  S(Suit(s));
  R(Suit(s));
  SetsOrRuns(2, 3, 0, Suit(s), Suit(s));
}

void GenHandChiitoi() {
  Intents(1, 0);
  for (int p = 0; p < 7; ++p) {
    int k = -1;
    bool found = Accept(
        [] {
          if (Pick(4) == 0) {
            int suit = Pick(3);
            return suit * 10 + Pick(9) + 1;
          }
          return 31 + Pick(7);
        },
        [&](int c) { return Holds(c, 3) && (k = c, true); });
    // Seven pairs need seven kinds: the fallback keeps the rule that the pool
    // still holds three of it.
    if (!found) k = FirstFitting([](int c) { return Holds(c, 3); }, 40);
    if (k >= 0) AddPairOf(k);
  }
}

void GenHandKokushi() {
  Intents(1, 0);
  for (int k : kOrphanKinds) Append(k, 0);
  Append(kOrphanKinds[Pick(13)], 0);
}

void GenHandSanshoku() {
  Intents(0, 1);
  SanshokuRuns();
  S(kGenAny);
  P(kGenAny);
}

void GenHandSanshokuOpen() {
  Intents(0, 1);
  P(kGenAny);
  SanshokuRuns();
  S(kGenAny);
}

void GenHandIipeikou() {
  Intents(1, 0);
  P(kGenAny);
  TwinRuns(1, 7, kGenAny);
  R(kGenAny);
  S(kGenAny);
}

void GenHandYakuhai() {
  Intents(0, 1);
  P(kGenAny);
  S(kGenSetDragon);
  S(kGenHonour);
  Times(2, R, kGenAny);
}

void GenHandChanta() {
  Intents(Pick(2), 1);
  P(kGenPairTermHonour);
  R(kGenRunTermStart);
  SetsOrRuns(3, 2, 1, kGenSetTermHonour, kGenRunTermStart);
}

void GenHandPinfu() {
  Intents(1, 0);
  P(kGenAny);
  Times(4, R, kGenAny);
}

void GenHandToitoi() {
  Intents(0, 1);
  P(kGenAny);
  Times(4, S, kGenAny);
}

void GenHandDragonSet() {
  Intents(1, 1);
  DragonSet();
  P(kGenAny);
  Times(2, R, kGenAny);
  S(kGenAny);
}

void GenHandSangen() {
  Intents(0, 1);
  P(kGenAny);
  for (int d = 35; d <= 37; ++d) SetOrPlain(Holds(d, 3) ? d : -1);
  S(kGenAny);
}

void GenHandIttsuu() {
  Intents(0, 1);
  P(kGenAny);
  RunsOfStraight(-1);
  S(kGenAny);
}

void GenHandShousangen() { ShousangenWith(kGenAny, kGenAny, true); }

void GenHandTanyaoPeikou() {
  Intents(1, 0);
  P(kGenSimple);
  TwinRuns(2, 5, kGenSimple);
  Times(2, R, kGenSimple);
}

void GenHandHonours() {
  int r = Pick(2);
  Intents(r, 1 - r);
  P(kGenHonour);
  Times(2, S, kGenHonour);
  Times(2, R, kGenAny);
}

// --- the hand-code recipes ----------------------------------------------------

namespace {

// Recipes that several codes share.
void PairRunsAny() {  // P any, R any x4
  P(kGenAny);
  Times(4, R, kGenAny);
}
void PairRunsSimple() {  // P simple, R simple x4
  P(kGenSimple);
  Times(4, R, kGenSimple);
}
void PairSetsAny() {  // P any, S any x4
  P(kGenAny);
  Times(4, S, kGenAny);
}
void Code82() {
  OneOf({PairRunsAny, GenHandTanyao});
  Intents(0, Pick(2));
}
void Code95() {
  OneOf({GenHandClosed, [] { GenHandHonitsu(); }, PairSetsAny});
  int c = Pick(2);
  Intents(Pick(2), c);
}
void RandomIntents() {  // c = rand mod 2, r = rand mod 2
  int c = Pick(2);
  Intents(Pick(2), c);
}
// P any, R any x2, R simple, then a set of the given group.
void TwoRunsSimpleRunAndSet(int set_group) {
  P(kGenAny);
  Times(2, R, kGenAny);
  R(kGenSimple);
  S(set_group);
}
// R terminal-start x3, a set of the given group, P terminals-and-honours.
void TerminalRunsSetPair(int set_group) {
  Times(3, R, kGenRunTermStart);
  S(set_group);
  P(kGenPairTermHonour);
}
void Honitsu() { GenHandHonitsu(); }
void Chinitsu() { GenHandChinitsu(); }

// Code 104's honour hand: P honour, S honour, then up to 100 tries of a suit
// with two runs of 1-2-3 and one of 7-8-9, or one and two. When every try
// fails (a three-player pool has no characters to give), three plain runs
// complete the target.
void HonourHand() {
  P(kGenHonour);
  S(kGenHonour);
  for (int t = 0; t < 100; ++t) {
    int base = Pick(3) * 10;
    int pick = Pick(2);
    int low_need = pick == 0 ? 2 : 1;
    int high_need = pick == 0 ? 1 : 2;
    if (RunFree(base + 1, low_need) && RunFree(base + 7, high_need)) {
      AddRunFrom(base + 1);
      AddRunFrom(pick == 0 ? base + 1 : base + 7);
      AddRunFrom(base + 7);
      return;
    }
  }
  Times(3, R, kGenAny);
}

// A target without white dragon, rebuilt until it is one; the last one is
// kept should kGenAcceptTries rebuilds all hold white.
void Code102() {
  for (int t = 0; t < kGenAcceptTries; ++t) {
    OneOf({GenHandYakuhai, Honitsu, PairSetsAny});
    bool white = false;
    for (int k : W().kinds) white = white || k == 35;
    if (!white || t + 1 == kGenAcceptTries) break;
    for (int i = 0; i < kMajRow; ++i) {
      if (W().kinds[i] >= 0) ++W().pool[W().kinds[i]];
      W().kinds[i] = -1;
      W().codes[i] = 0;
    }
  }
  Intents(0, 1);
}

void Code14() {
  Intents(0, 1);
  P(kGenAny);
  bool found = Accept(
      [] {
        int n = Pick(2) == 0 ? 1 : 7;
        int circles = n;
        if ((Rand() & 1) != 0) circles += (n == 1 ? 1 : -1) * Pick(2);
        return n * 16 + circles;
      },
      [](int c) { return ThreeSuitRuns(c / 16, c % 16, c / 16); });
  if (!found) Times(3, R, kGenAny);
  S(kGenHonour);
}

// Reach and calls; P any and a set of one kind, or a pair of it and S any;
// then R any x2, S any.
void PairOrSetOf(void (*set)(), void (*pair)()) {
  Intents(1, 1);
  if (Pick(2) == 0) {
    P(kGenAny);
    set();
  } else {
    pair();
    S(kGenAny);
  }
  Times(2, R, kGenAny);
  S(kGenAny);
}

// Suits drawn (first, then second) until they differ.
void TwoSuits(int* first, int* second) {
  int pair = -1;
  if (!Accept([] { return Pick(3) * 3 + Pick(3); }, [&](int c) { return c / 3 != c % 3 && (pair = c, true); })) pair = 1;
  *first = pair / 3;
  *second = pair % 3;
}

// The recipes of codes that share one.
void Code20() {
  OneOf({Honitsu, GenHandClosed, GenHandTanyao});
}

void Code25() {
  OneOf({GenHandClosed, GenHandTanyao});
}

void Code26() {
  OneOf({GenHandTanyao, Honitsu});
  Intents(Pick(2), 1);
}

void Code31() {
  Honitsu();
  Intents(0, 1);
}

void Code45() {
  OneOf({GenHandDragonSet, GenHandClosed, GenHandClosed, GenHandTanyao, GenHandTanyao, Honitsu, GenHandSanshoku});
}

void Code50() {
  Intents(0, 1);
  HonitsuMelds(kGenBamboo);
}

void Code56() {
  OneOf({GenHandYakuhai, GenHandPinfu, GenHandClosed, GenHandIipeikou, GenHandSanshokuOpen});
}

void Code58() {
  OneOf({[] { Intents(1, 0); PairRunsSimple(); }, GenHandSanshokuOpen});
}

void Code62() {
  OneOf({GenHandYakuhai, GenHandPinfu, GenHandClosed, GenHandIipeikou, GenHandSanshokuOpen});
  Intents(1, 0);
}

void Code71() {
  OneOf({GenHandIipeikou, GenHandChiitoi, GenHandChiitoi, GenHandChiitoi});
  Intents(1, 0);
}

void Code81() {
  GenHandTanyao();
  Intents(0, 1);
}

void Code86() {
  OneOf({GenHandPinfu, GenHandTanyao, GenHandPinfu, GenHandSanshokuOpen, GenHandClosed, GenHandIipeikou});
  int c = Pick(3) == 0 ? 1 : 0;
  Intents(Pick(2), c);
}

void Code91() {
  OneOf({GenHandYakuhai, Honitsu, PairSetsAny});
  Intents(0, 1);
}

void Code123() {
  OneOf({PairRunsSimple, PairRunsSimple, GenHandTanyaoPeikou});
  Intents(Pick(2), 0);
}

void Code124() {
  OneOf({GenHandTanyao, PairRunsSimple});
  Intents(0, 1);
}

void Code125() {
  Rand();  // drawn and not used
  P(kGenPairTermHonour);
  Times(2, R, kGenRunTermStart);
  Times(2, S, kGenSetTermHonour);
  Intents(0, 1);
}

void Code126() {
  OneOf({[] { GenHandTanyao(); Intents(1, 1); }, [] { GenHandTanyao(); Intents(1, 1); },
         [] { PairRunsSimple(); Intents(0, 1); },
         [] { TwoRunsSimpleRunAndSet(kGenSetSeatWind); Intents(0, 1); }});
}

void Code127() {
  OneOf({[] { PairRunsSimple(); Intents(1, 0); }, [] { PairRunsSimple(); Intents(1, 0); },
         [] { Honitsu(); Intents(0, 0); }});
}

struct TCodeRow {
  int code;
  bool always;  // the builder runs every time
  TRecipe build;
};

// One row per hand code, in order. "r" is the reach intent and "c" the call
// intent; Intents(r, c) after a recipe overrides what the recipe set.
const TCodeRow kCodeRows[kMajHandCodes] = {
    {1, false, GenHandClosed},
    {2, false, GenHandYakuhai},
    {3, false, GenHandSanshokuOpen},
    {4, false, GenHandClosed},
    {5, false, [] { OneOf({[] { GenHandHonitsu(kGenCircles); }, GenHandClosed, GenHandClosed}); }},
    {6, false, GenHandChiitoi},
    {7, false, GenHandToitoi},
    {8, false, [] { Intents(0, 0); PairRunsAny(); }},
    {9, false, [] { Intents(0, 1); PairRunsSimple(); }},
    {10, false, [] { Intents(0, 1); P(kGenPairTermHonour); Times(3, R, kGenRunTermStart); S(kGenHonour); }},
    {11, false, [] { Intents(1, 0); PairRunsSimple(); }},
    {12, false, [] { Intents(0, 1); P(kGenAny); Times(3, S, kGenAny); OneOf({[] { R(kGenAny); }, [] { S(kGenAny); }}); }},
    {13, false, Honitsu},
    {14, false, Code14},
    {15, false, [] { OneOf({GenHandTanyao, GenHandClosed, GenHandIipeikou}); W().call = 0; }},
    {16, false, GenHandIttsuu},
    {17, false, [] { OneOf({GenHandIipeikou, GenHandSanshoku}); }},
    {18, false, [] {
       auto chanta_runs = [] { Intents(0, 1); P(kGenPairTermHonour); Times(4, R, kGenRunTermStart); };
       OneOf({Chinitsu, chanta_runs, chanta_runs});
     }},
    {19, false, [] {
       Intents(1, 0);
       int s, t;
       TwoSuits(&s, &t);
       P(Suit(t));
       Times(3, R, Suit(s));
       S(Suit(t));
     }},
    {20, false, Code20},
    {21, false, [] {
       Intents(0, 1);
       DragonSet();
       P(kGenAny);
       Times(2, S, kGenAny);
       OneOf({[] { S(kGenAny); }, [] { R(kGenAny); }, [] { S(kGenHonour); }});
     }},
    {22, false, GenHandSanshoku},
    {23, false, [] { OneOf({[] { GenHandChinitsu(kGenCharacters); }, [] { GenHandHonitsu(kGenCharacters); }}); }},
    {24, false, Code20},
    {25, false, Code25},
    {26, false, Code26},
    {27, false, GenHandKokushi},
    {28, false, Code26},
    {29, false, [] {
       GenAddPairFromSet(kCode29Sets.in);
       GenAddPungFromSet(kCode29Sets.in);
       GenAddPungFromSet(kCode29Sets.in);
       GenAddRunFromSet(kCode29Runs.in);
       GenAddRunFromSet(kCode29Runs.in);
       Intents(0, 0);
     }},
    {30, false, [] {
       int t, s;
       TwoSuits(&t, &s);
       P(Suit(t));
       Times(2, S, kGenHonour);
       Times(2, R, Suit(s));
       Intents(0, 0);
     }},
    {31, false, Code31},
    {32, false, Code25},
    {33, false, Code20},
    {34, false, [] { OneOf({Honitsu, Chinitsu, GenHandTanyao}); Intents(0, 0); }},
    {35, true, [] { OneOf({Honitsu, GenHandClosed, GenHandTanyao}); Intents(0, 0); }},
    {36, false, [] { Intents(1, 0); P(kGenAny); Times(3, S, kGenAny); OneOf({[] { R(kGenAny); }, [] { S(kGenAny); }}); }},
    {37, false, Code26},
    {38, false, [] { OneOf({Honitsu, GenHandClosed, GenHandTanyao}); Intents(1, 0); }},
    {39, true, [] {
       Intents(0, 1);
       OneOf({[] { PairSetsAny(); W().call = 0; }, GenHandKokushi, GenHandSangen});
     }},
    {40, false, [] { OneOf({GenHandIipeikou, [] { PairRunsSimple(); Intents(0, 0); }, GenHandSanshoku}); }},
    {41, false, Code20},
    {42, false, [] { OneOf({GenHandChiitoi, [] { Intents(0, 1); PairSetsAny(); }}); }},
    {43, false, [] { Intents(0, 1); P(kGenSimple); Times(4, S, kGenSimple); }},
    {44, false, [] { OneOf({Chinitsu, GenHandClosed, GenHandClosed, GenHandTanyao, GenHandTanyao, Honitsu}); }},
    {45, false, Code45},
    {46, false, [] {
       OneOf({GenHandDragonSet, GenHandClosed, GenHandClosed, GenHandTanyao, GenHandTanyao, Honitsu, GenHandIipeikou});
     }},
    {47, false, [] { RunsOfStraight(-1); P(kGenAny); S(kGenHonour); Intents(0, 0); }},
    {48, true, [] { OneOf({[] { GenHandChinitsu(kGenCircles); }, [] { GenHandHonitsu(kGenCircles); }}); }},
    {49, true, [] {
       Intents(0, 1);
       P(kGenAny);
       R(kGenAny);
       R(kGenRunTermStart);
       SetsOrRuns(2, 2, 0, kGenAny, kGenAny);  // odd: a run, even: a set
     }},
    {50, true, Code50},
    {51, true, [] { Intents(0, 1); P(kGenAny); Times(2, R, kGenAny); Times(2, S, kGenSetDragon); }},
    {52, false, Code45},
    {53, true, [] { PairOrSetOf(GenAddPungOfSevens, GenAddPairOfSevens); }},
    {54, false, [] { OneOf({GenHandYakuhai, GenHandPinfu, GenHandClosed, GenHandIipeikou}); }},
    {55, true, [] { PairOrSetOf(GenAddPungWhite, GenAddPairWhite); }},
    {56, true, Code56},
    {57, true, Code50},
    {58, true, Code58},
    {59, true, [] { GenHandKokushi(); Intents(0, 0); }},
    {60, false, Code56},
    {61, true, [] { PairOrSetOf(GenAddPungOnePin, GenAddPairOnePin); }},
    {62, true, Code62},
    {63, true, [] {
       Intents(1, 1);
       GenAddPairFromTable();
       GenAddPungFromTable();
       Times(2, R, kGenAny);
       S(kGenAny);
     }},
    {64, false, Code62},
    {65, false, Code62},
    {66, true, [] { GenHandIttsuu(); Intents(1, 1); }},
    {67, true, [] {
       Intents(1, 1);
       GenAddRedPair();
       GenAddRedPung();
       Times(2, R, kGenAny);
       S(kGenAny);
     }},
    {68, false, [] { OneOf({Honitsu, GenHandPinfu, Honitsu, GenHandIipeikou, GenHandSanshokuOpen}); }},
    {69, true, [] { Intents(0, 1); P(kGenAny); GenAddPungWhite(); Times(3, R, kGenAny); }},
    {70, true, Code58},
    {71, true, Code71},
    {72, true, [] { OneOf({GenHandPinfu, GenHandIipeikou, GenHandSanshoku, GenHandTanyao}); Intents(1, 0); }},
    {73, true, [] { OneOf({GenHandPinfu, GenHandIipeikou, GenHandToitoi, GenHandTanyao}); Intents(1, 0); }},
    {74, true, [] { OneOf({GenHandPinfu, GenHandIipeikou, GenHandDragonSet, GenHandTanyao}); Intents(0, 0); }},
    {75, true, Code71},
    {76, true, [] { Intents(1, 0); P(kGenAny); GenAddPungWhite(); Times(3, R, kGenAny); }},
    {77, true, [] { OneOf({GenHandChiitoi, PairSetsAny, PairSetsAny, PairSetsAny}); Intents(0, 1); }},
    {78, true, [] {
       OneOf({GenHandYakuhai, [] {
                OneOf({[] { GenHandHonitsu(kGenCircles); }, GenHandClosed, GenHandClosed});
                Intents(1, 0);
              }});
     }},
    {79, true, Code31},
    {80, true, [] { OneOf({PairRunsAny, GenHandTanyao}); Intents(1, 0); }},
    {81, false, Code81},
    {82, true, Code82},
    {83, false, [] { OneOf({GenHandPinfu, GenHandIipeikou, GenHandToitoi, GenHandTanyao}); Intents(0, 1); }},
    {84, false, [] { OneOf({Honitsu, PairSetsAny}); Intents(1, 0); }},
    {85, true, [] { OneOf({GenHandYakuhai, PairRunsAny, GenHandTanyao}); Intents(0, 1); }},
    {86, true, Code86},
    {87, true, [] { OneOf({GenHandPinfu, GenHandTanyao, GenHandClosed, GenHandDragonSet}); Intents(1, 0); }},
    {88, true, [] { OneOf({GenHandDragonSet, GenHandTanyao, PairRunsAny}); Intents(0, 1); }},
    {89, true, [] {
       if (!W().first) {
         Code82();
         return;
       }
       OneOf({[] { Chinitsu(); Intents(0, 0); }, [] { GenHandShousangen(); Intents(0, 1); }});
     }},
    {90, false, [] { OneOf({GenHandDragonSet, GenHandTanyao, [] { Intents(1, 0); PairRunsAny(); }}); }},
    {91, true, Code91},
    {92, true, [] { OneOf({GenHandChanta, GenHandYakuhai, GenHandHonours}); RandomIntents(); }},
    {93, true, [] {
       Intents(Pick(2), 1);
       GenAddWindPair();
       GenAddWindPung();
       SetsOrRuns(3, 2, 0, kGenAny, kGenAny);
     }},
    {94, false, Code91},
    {95, false, Code95},
    {96, false, [] { OneOf({GenHandChiitoi, PairSetsAny}); Intents(1, Pick(2)); }},
    {97, true, [] {
       Intents(0, Pick(2));
       bool whole = true;
       for (int n = 1; n <= 9; ++n) whole = whole && Holds(n, 1);
       if (!whole) {
         Code95();
         return;
       }
       RunsOfStraight(kGenCharacters);
       OneOf({[] { R(kGenAny); }, [] { S(kGenAny); }});
       P(kGenAny);
     }},
    {98, true, [] {
       PairRunsAny();
       int r = Pick(2);
       Intents(r, 0);
       if (r == 0) W().call = Pick(2);
     }},
    {99, true, Code81},
    {100, true, [] {
       auto closing = [] {
         OneOf({[] { S(kGenAny); }, [] { R(kGenAny); }});
         RandomIntents();
       };
       switch (Pick(3)) {
         case 0:
           P(kGenPairDragon);
           S(kGenSetDragon);
           Times(2, R, kGenAny);
           closing();
           break;
         case 1:
           P(kGenAny);
           Times(2, S, kGenSetDragon);
           R(kGenAny);
           closing();
           break;
         default:
           Intents(0, 1);
           ShousangenWith(kGenAny, kGenAny, false);
           break;
       }
     }},
    {101, true, [] { OneOf({Honitsu, Chinitsu}); RandomIntents(); }},
    {102, true, Code102},
    {103, true, Code86},
    {104, true, [] {
       OneOf({[] {
                Intents(0, 1);
                P(kGenPairTermHonour);
                Times(3, R, kGenRunTermStart);
                S(kGenHonour);
              },
              [] {
                Intents(1, 1);
                S(kGenSetDragon);
                P(kGenPairTermHonour);
                Times(2, R, kGenRunTermStart);
                S(kGenHonour);
              },
              HonourHand, HonourHand});
     }},
    {105, true, Code86},
    {106, true, Code86},
    {107, true, [] { OneOf({PairRunsSimple, GenHandTanyao, GenHandTanyao}); Intents(Pick(2), 0); }},
    {108, true, [] { OneOf({PairRunsSimple, GenHandTanyao, GenHandTanyao}); Intents(Pick(2), 1); }},
    {109, true, [] { OneOf({GenHandClosed, Honitsu}); Intents(0, 0); }},
    {110, true, [] {
       OneOf({GenHandTanyao, [] { TwoRunsSimpleRunAndSet(kGenSetSeatWind); },
              [] { TwoRunsSimpleRunAndSet(kGenSetDragon); }, GenHandChanta});
       Intents(0, 1);
     }},
    {111, true, [] {
       OneOf({GenHandTanyao, Honitsu, [] { TwoRunsSimpleRunAndSet(kGenSetSeatWind); },
              [] { TwoRunsSimpleRunAndSet(kGenSetDragon); }});
       Intents(0, 1);
     }},
    {112, true, [] {
       OneOf({GenHandChanta, GenHandChanta, [] { TerminalRunsSetPair(kGenSetDragon); },
              [] { TerminalRunsSetPair(kGenSetSeatWind); }});
       Intents(1, 0);
     }},
    {113, true, [] {
       OneOf({GenHandChanta, GenHandChanta, GenHandChanta, [] { TerminalRunsSetPair(kGenSetDragon); },
              [] { TerminalRunsSetPair(kGenSetSeatWind); }});
       Intents(1, 1);
     }},
    {114, true, [] {
       OneOf({GenHandTanyao, GenHandChanta, [] {
                Times(3, R, kGenAny);
                S(kGenSetTermHonour);
                P(kGenAny);
              }});
       Intents(1, 0);
     }},
    {115, true, [] {
       OneOf({Honitsu, GenHandTanyao,
              [] {
                Times(3, R, kGenAny);
                S((Rand() & 1) != 0 ? kGenSetSeatWind : kGenSetDragon);
                P(kGenAny);
              },
              GenHandSanshoku});
       Intents(0, 0);
     }},
    {116, true, [] { OneOf({Honitsu, Honitsu, Honitsu, Chinitsu}); Intents(0, 1); }},
    {117, true, [] { OneOf({GenHandTanyao, GenHandSanshoku}); Intents(0, 1); }},
    {118, true, [] {
       OneOf({[] { Intents(1, 0); PairRunsAny(); }, GenHandTanyao, PairRunsSimple});
       Intents(Pick(2), 0);
     }},
    {119, true, [] { OneOf({PairRunsSimple, GenHandSanshoku, PairRunsSimple, GenHandIipeikou}); Intents(1, 0); }},
    {120, true, [] {
       OneOf({[] { GenHandKokushi(); Intents(0, 0); }, [] { GenHandToitoi(); Intents(1, 0); },
              [] { GenHandDragonSet(); Intents(1, 0); }, [] { GenHandDragonSet(); Intents(1, 0); },
              [] { GenHandToitoi(); Intents(0, 1); }, [] { GenHandToitoi(); Intents(0, 1); },
              [] { GenHandChiitoi(); Intents(0, 0); }, [] { GenHandChiitoi(); Intents(0, 0); }});
     }},
    {121, true, [] { OneOf({PairRunsAny, GenHandTanyao, GenHandDragonSet}); Intents(1, 1); }},
    {122, true, [] {
       OneOf({[] { GenHandPinfu(); Intents(1, 0); }, [] { GenHandTanyao(); Intents(0, 1); },
              [] { GenHandDragonSet(); Intents(1, 1); }, [] { GenHandIipeikou(); Intents(0, 0); },
              [] { GenHandClosed(); Intents(1, 0); }});
     }},
    {123, true, Code123},
    {124, true, Code124},
    {125, true, Code125},
    {126, true, Code126},
    {127, true, Code127},
    {128, true, Code124},
    {129, true, [] {
       OneOf({[] { PairRunsSimple(); Intents(1, 0); }, [] { GenHandSanshoku(); Intents(1, 0); },
              [] { Chinitsu(); Intents(0, 1); }, [] { GenHandIipeikou(); Intents(1, 0); }});
     }},
    {130, true, [] {
       OneOf({[] { PairRunsSimple(); Intents(1, 0); }, [] { GenHandTanyao(); Intents(1, 0); },
              [] { GenHandDragonSet(); Intents(1, 0); }, [] { GenHandChanta(); Intents(0, 0); }});
     }},
    {131, true, Code123},
    {132, true, Code124},
    {133, true, Code125},
    {134, true, Code126},
    {135, true, Code127},
};

// A code outside 1..135.
void OutsideCode() {
  OneOf({GenHandYakuhai, [] { Intents(1, 0); PairRunsAny(); }, GenHandClosed, GenHandIipeikou});
}

// The stand-in for a builder that the gate turned down.
void Replacement() { OneOf({GenHandYakuhai, GenHandSanshokuOpen, GenHandClosed, GenHandIipeikou}); }

// Progress counter offsets by difficulty.
constexpr int kDifficultyPace[5] = {0, 1, 2, 3, 5};

int Difficulty() {
  int d = GetNanido();
  return d < 0 ? 0 : d > 4 ? 4 : d;
}

// The modulus of a computer's priority draw: 4 x strength + 4. A strength
// below 0 counts as 0 (a modulus of 0 or less would divide by zero or give a
// negative priority).
int PriorityModulus(int32_t strength) {
  int64_t m = 4 * int64_t{strength < 0 ? 0 : strength} + 4;
  return m > INT32_MAX ? INT32_MAX : static_cast<int>(m);
}

}  // namespace

void GenReset(int players) {
  TMajGenWork& w = g_maj_gen;
  w.players = players;
  for (int k = 0; k < 40; ++k) w.pool[k] = Real(k) ? 4 : 0;
  if (players == 3)
    for (int k = 2; k <= 8; ++k) w.pool[k] = 0;
  for (int i = 0; i < kMajRow; ++i) {
    w.kinds[i] = -1;
    w.codes[i] = 0;
  }
  w.reach = 0;
  w.call = 0;
}

bool GenAlwaysBuilt(int code) { return code >= 1 && code <= kMajHandCodes && kCodeRows[code - 1].always; }

void GenBuildCode(int code) {
  if (code >= 1 && code <= kMajHandCodes) {
    kCodeRows[code - 1].build();
  } else {
    OutsideCode();
  }
}

void MajGenSortPriority(int32_t* priorities, int32_t* order, int count) {
  for (int pass = 0; pass + 1 < count; ++pass) {
    for (int i = 0; i + 1 < count - pass; ++i) {
      if (priorities[i] < priorities[i + 1]) {
        std::swap(priorities[i], priorities[i + 1]);
        std::swap(order[i], order[i + 1]);
      }
    }
  }
}

void MajGenComHands() {
  TMajState& s = g_maj_state;
  const int computers = MajComputersInPlay();
  if (computers <= 0) return;
  int32_t priority[3], order[3];
  for (int c = 0; c < computers; ++c) {
    priority[c] = Rand() % PriorityModulus(s.com_tuyosa[c]);
    order[c] = c;
  }
  MajGenSortPriority(priority, order, computers);
  s.com_yuusen = order[0];

  for (int i = 0; i < computers; ++i) {
    const int c = order[i];
    const int code = s.com_lvl[c];
    GenReset(s.maj_mode);
    g_maj_gen.first = i == 0;

    int progress;
    if (s.in_suv == 0) {
      progress = s.maj_mode == 2 ? Pick(3) + 4 : kDifficultyPace[Difficulty()] + 4 + Pick(3);
    } else {
      progress = Pick(3) == 0 ? Pick(3) + 5 : Pick(3) + 4;
    }

    if (!GenAlwaysBuilt(code) && Pick(4) < 2) {
      Replacement();
    } else {
      GenBuildCode(code);
    }
    if (code == 59) progress = 12;

    if (i == 0)
      for (int slot = 0; slot < kMajRow; ++slot) MajWallReserve(g_maj_gen.kinds[slot]);

    s.com_te_susunda[c] = progress;
    s.com_is_tenpai[c] = 0;
    // A new target has no tiles realised yet: a previous hand's realised
    // melds would otherwise come back as meld flags once the computer is
    // made ready.
    for (int slot = 0; slot < kMajRow; ++slot) {
      s.com_end2[c][slot] = kMajEmpty;
      s.com_endnaki2[c][slot] = 0;
    }
    memcpy(s.com_end[c], g_maj_gen.kinds, sizeof s.com_end[c]);
    memcpy(s.com_endnaki[c], g_maj_gen.codes, sizeof s.com_endnaki[c]);
    s.com_do_reach[c] = g_maj_gen.reach;
    s.com_do_naki[c] = g_maj_gen.call;
  }
}
