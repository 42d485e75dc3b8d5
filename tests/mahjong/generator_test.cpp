// The hand generator: every hand code ends with a target that the evaluator
// finds complete, and the recipes draw what they say in the order they say.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "files/registry.h"
#include "hand.h"
#include "mahjong/eval.h"
#include "mahjong/generator.h"
#include "mahjong/state.h"
#include "mahjong/wall.h"
#include "platform/random.h"

namespace {

std::vector<int> Kinds14() { return std::vector<int>(g_maj_gen.kinds, g_maj_gen.kinds + 14); }
std::vector<int> Codes14() { return std::vector<int>(g_maj_gen.codes, g_maj_gen.codes + 14); }

// The table's state for one hand: the wall built, seats given.
void NewHand(int players, uint32_t seed) {
  ResetTable(players);
  SRand(seed);
  g_maj_state.tatioya = static_cast<int>(seed % 4);
  MajSetWinds();
  if (players == 3) {
    MajWallBuild3();
  } else {
    MajWallBuild();
  }
}

// Checks one computer's target; answers a description of the first fault.
std::string TargetFault(const int32_t* kinds, const int32_t* codes, int players, int code) {
  int count[40] = {};
  for (int i = 0; i < 14; ++i) {
    if (!MajIsKind(kinds[i])) return "slot " + std::to_string(i) + " holds no kind";
    if (++count[kinds[i]] > 4) return "more than four of kind " + std::to_string(kinds[i]);
    if (players == 3 && kinds[i] >= 2 && kinds[i] <= 8) return "2m-8m with three players";
  }
  // Meld codes: runs as 1, 2, 3 on k, k+1, k+2 of one suit; sets as three 4s
  // of one kind; the rest (code 0) a pair, seven pairs or the orphans.
  int loose = 0;
  for (int i = 0; i < 14;) {
    int k = kinds[i];
    switch (codes[i]) {
      case 1:
        if (i + 2 >= 14 || codes[i + 1] != 2 || codes[i + 2] != 3 || k >= 30 || k % 10 > 7 ||
            kinds[i + 1] != k + 1 || kinds[i + 2] != k + 2)
          return "bad run at slot " + std::to_string(i);
        i += 3;
        break;
      case 4:
        if (i + 2 >= 14 || codes[i + 1] != 4 || codes[i + 2] != 4 || kinds[i + 1] != k || kinds[i + 2] != k)
          return "bad set at slot " + std::to_string(i);
        i += 3;
        break;
      case 0:
        ++loose;
        ++i;
        break;
      default:
        return "bad code at slot " + std::to_string(i);
    }
  }
  if (loose != 2 && loose != 14) return "loose tiles: " + std::to_string(loose);
  if (loose == 2) {
    int i = 0;
    while (codes[i] != 0) ++i;
    if (i + 1 >= 14 || codes[i + 1] != 0 || kinds[i + 1] != kinds[i]) return "pair slots apart at " + std::to_string(i);
  }
  THand h = Hand("");
  for (int i = 0; i < 14; ++i) h.tiles[i] = kinds[i] * 10;
  TMajEval e{};
  e.tiles = h.tiles;
  e.flags = h.flags;
  int shape = MajCheckComplete(&e);
  if (shape == 0) return "not complete";
  if (players == 3 && count[34] > 0 && shape == 1 && code != 29) return "north in a three-player standard target";
  return "";
}

TEST(MajGen, EveryHandCodeEndsWithACompleteTarget) {
  std::vector<int> codes;
  for (int code = 1; code <= kMajHandCodes; ++code) codes.push_back(code);
  for (int outside : {0, -1, 136, 5000}) codes.push_back(outside);
  const int kSeeds = 300;
  for (int players : {2, 3, 4}) {
    for (int code : codes) {
      for (int seed = 0; seed < kSeeds; ++seed) {
        NewHand(players, static_cast<uint32_t>(seed * 7919 + code));
        for (int c = 0; c < 3; ++c) {
          g_maj_state.com_lvl[c] = code;
          g_maj_state.com_tuyosa[c] = seed % 5;
        }
        MajGenComHands();
        const TMajState& s = g_maj_state;
        ASSERT_GE(s.com_yuusen, 0);
        ASSERT_LT(s.com_yuusen, players - 1);
        for (int c = 0; c < players - 1; ++c) {
          if (code == 102) {
            for (int i = 0; i < 14; ++i) ASSERT_NE(s.com_end[c][i], 35) << "white in code 102, seed " << seed;
          }
          std::string fault = TargetFault(s.com_end[c], s.com_endnaki[c], players, code);
          ASSERT_EQ(fault, "") << "players " << players << " code " << code << " seed " << seed << " computer "
                               << c;
          ASSERT_TRUE(s.com_do_reach[c] == 0 || s.com_do_reach[c] == 1);
          ASSERT_TRUE(s.com_do_naki[c] == 0 || s.com_do_naki[c] == 1);
          ASSERT_EQ(s.com_is_tenpai[c], 0);
          if (code == 59) {
            ASSERT_EQ(s.com_te_susunda[c], 12);
          }
        }
        // The priority computer's target is reserved in the wall, kind by kind.
        int reserved[40] = {}, wanted[40] = {};
        for (int i = 0; i < g_maj_wall.size; ++i)
          if (g_maj_wall.reserved[i]) ++reserved[g_maj_wall.tiles[i] / 10];
        for (int i = 0; i < 14; ++i) ++wanted[s.com_end[s.com_yuusen][i]];
        for (int k = 0; k < 40; ++k) ASSERT_EQ(reserved[k], wanted[k]) << "kind " << k;
      }
    }
  }
}

// --- recipes with scripted draws: the expected targets follow the recipes
// as written, draw by draw ---------------------------------------------------

TEST(MajGen, ClosedHandDrawsItsMeldsInOrder) {
  GenReset(4);
  // P any 5m; R any from 2p; R terminal-start from 7m; even -> S any east;
  // odd -> R any from 1s.
  RandScript({5, 12, 7, 0, 31, 1, 21});
  GenHandClosed();
  EXPECT_EQ(Kinds14(), (std::vector<int>{5, 5, 12, 13, 14, 7, 8, 9, 31, 31, 31, 21, 22, 23}));
  EXPECT_EQ(Codes14(), (std::vector<int>{0, 0, 1, 2, 3, 1, 2, 3, 4, 4, 4, 1, 2, 3}));
  EXPECT_EQ(g_maj_gen.reach, 1);
  EXPECT_EQ(g_maj_gen.call, 0);
  EXPECT_EQ(g_maj_gen.pool[5], 2);
  EXPECT_EQ(g_maj_gen.pool[31], 1);
  EXPECT_EQ(g_maj_gen.pool[13], 3);
  EXPECT_EQ(GenTileCount(), -1);
}

TEST(MajGen, GroupPrimitivesAcceptOnlyTheirGroup) {
  GenReset(4);
  // Characters as a pair: 33 is not one; 5m is.
  RandScript({33, 5});
  GenAddPair(kGenSuit + kGenCharacters);
  EXPECT_EQ(Kinds14()[0], 5);
  // A run start beyond 7 in a suit has no run; a terminal-start run starts on 1 or 7.
  RandScript({8, 12, 17});
  GenAddRun(kGenRunTermStart);
  EXPECT_EQ((std::vector<int>(g_maj_gen.kinds + 2, g_maj_gen.kinds + 5)), (std::vector<int>{17, 18, 19}));

  // Three players: characters act as any kind, north and 2m..8m never come.
  GenReset(3);
  RandScript({34, 5, 10, 33});
  GenAddPair(kGenSuit + kGenCharacters);
  EXPECT_EQ(Kinds14()[0], 33);
  EXPECT_EQ(Kinds14()[1], 33);
}

TEST(MajGen, SeatWindSetFallsBackToHonoursThenAnyKind) {
  GenReset(4);
  g_maj_state.com_kaze[0] = 2;
  RandScript({77});
  GenAddPung(kGenSetSeatWind);  // west, with no draw
  EXPECT_EQ(Kinds14()[0], 33);
  EXPECT_EQ(Rand(), 77);

  // West short: honours from try 8; the group becomes "any" after try 99,
  // that is at the 93rd draw.
  g_maj_gen.pool[33] = 2;
  std::vector<int> draws(91, 1);
  draws.push_back(5);   // 92nd: still honours only
  draws.push_back(31);
  RandScript(draws);
  GenAddPung(kGenSetSeatWind);
  EXPECT_EQ(Kinds14()[3], 31);

  draws.assign(92, 1);
  draws.push_back(5);  // 93rd: any kind
  RandScript(draws);
  GenAddPung(kGenSetSeatWind);
  EXPECT_EQ(Kinds14()[6], 5);

  // Other groups count from 0: the 100th draw takes any kind.
  draws.assign(99, 1);
  draws.push_back(2);
  RandScript(draws);
  GenAddPung(kGenSetDragon);
  EXPECT_EQ(Kinds14()[9], 2);
}

TEST(MajGen, LoopsThatFindNothingFallBack) {
  // A pair of dragons with no dragon pair left: after the try limit any kind.
  GenReset(4);
  for (int k = 35; k <= 37; ++k) g_maj_gen.pool[k] = 1;
  SRand(3);
  GenAddPair(kGenPairDragon);
  int k = Kinds14()[0];
  EXPECT_TRUE(MajIsKind(k) && (k < 35));
  EXPECT_EQ(Kinds14()[1], k);

  // Draws that never fit: the plain set falls back to the first kind that does.
  GenReset(4);
  RandScript(std::vector<int>(kGenAcceptTries + 99, 0));
  GenAddPung(kGenAny);
  EXPECT_EQ((std::vector<int>(g_maj_gen.kinds, g_maj_gen.kinds + 3)), (std::vector<int>{1, 1, 1}));

  // Three players have no 2m..8m: the three-suit runs of sanshoku and of
  // code 14 are never free, and plain runs take their place.
  for (int code : {22, 3, 14}) {
    for (uint32_t seed = 0; seed < 20; ++seed) {
      GenReset(3);
      SRand(seed);
      GenBuildCode(code);
      EXPECT_EQ(GenTileCount(), -1) << code;
      for (int kind : Kinds14()) EXPECT_FALSE(kind >= 2 && kind <= 8) << code;
    }
  }
}

TEST(MajGen, NamedPrimitivesTakeTheirKinds) {
  GenReset(3);
  // Wind first: odd south, even north (barred with three players).
  RandScript({0, 1});
  GenAddWindPung();
  EXPECT_EQ(Kinds14()[0], 32);
  // White first: nine tries of white without a draw, then random kinds.
  g_maj_gen.pool[35] = 2;
  RandScript({31});
  GenAddPungWhite();
  EXPECT_EQ(Kinds14()[3], 31);
  RandScript({36});
  GenAddPairWhite();  // two whites still make a pair, with no draw
  EXPECT_EQ(Kinds14()[6], 35);
  EXPECT_EQ(Rand(), 36);
  // Red: odd takes 5p, even red dragon; a short kind falls back to any kind.
  RandScript({1});
  GenAddRedPair();
  EXPECT_EQ(Kinds14()[8], 15);
  g_maj_gen.pool[37] = 2;
  RandScript({0, 11});
  GenAddRedPung();
  EXPECT_EQ(Kinds14()[10], 11);
  // Sevens: 7m has none with three players.
  GenReset(3);
  RandScript({0, 2});
  GenAddPungOfSevens();
  EXPECT_EQ(Kinds14()[0], 27);
  // Table kinds: 8m is one but has none with three players; 2m is not one.
  RandScript({8, 2, 28});
  GenAddPairFromTable();
  EXPECT_EQ(Kinds14()[3], 28);
  // One circle, or any kind when it is short.
  GenAddPungOnePin();
  EXPECT_EQ(Kinds14()[5], 11);
  RandScript({21});
  GenAddPairOnePin();  // 11 holds one
  EXPECT_EQ(Kinds14()[8], 21);
}

TEST(MajGen, SevenPairsTakeSevenKinds) {
  GenReset(4);
  // suited (circles, 5); honour east; honour east again (only two left:
  // refused); honour south, west, north, white, green.
  RandScript({0, 1, 4, 3, 0, 1, 0, 2, 1, 2, 2, 2, 3, 2, 4, 2, 5});
  GenHandChiitoi();
  EXPECT_EQ(Kinds14(), (std::vector<int>{15, 15, 31, 31, 32, 32, 33, 33, 34, 34, 35, 35, 36, 36}));
  EXPECT_EQ(Codes14(), std::vector<int>(14, 0));
  EXPECT_EQ(g_maj_gen.reach, 1);
}

TEST(MajGen, ThirteenOrphansRepeatOne) {
  GenReset(3);
  RandScript({18});  // 18 mod 13 = 5: 9s
  GenBuildCode(59);
  EXPECT_EQ(Kinds14(), (std::vector<int>{1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37, 29}));
  EXPECT_EQ(g_maj_gen.reach, 0);
  EXPECT_EQ(g_maj_gen.call, 0);
  EXPECT_EQ(g_maj_gen.pool[29], 2);
}

TEST(MajGen, PrioritiesSortHighestFirstAndTiesKeepIndexOrder) {
  int32_t p[3] = {3, 5, 5}, order[3] = {0, 1, 2};
  MajGenSortPriority(p, order, 3);
  EXPECT_EQ((std::vector<int>(order, order + 3)), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ((std::vector<int>(p, p + 3)), (std::vector<int>{5, 5, 3}));
  int32_t one[1] = {7}, one_order[1] = {0};
  MajGenSortPriority(one, one_order, 1);
  EXPECT_EQ(one_order[0], 0);
}

TEST(MajGen, PriorityOrderAndProgressCounters) {
  const int saved = GetNanido();
  NewHand(4, 1);
  // Strengths 0, 2, 1: priorities rand mod 4, 12, 8 = 3, 7, 7 -> order 1, 2, 0.
  g_maj_state.com_tuyosa[0] = 0;
  g_maj_state.com_tuyosa[1] = 2;
  g_maj_state.com_tuyosa[2] = 1;
  for (int c = 0; c < 3; ++c) g_maj_state.com_lvl[c] = 35;  // always built
  SetNanido(4);  // the pace adds 5
  RandScript({3, 7, 7, 2});
  MajGenComHands();
  EXPECT_EQ(g_maj_state.com_yuusen, 1);
  EXPECT_EQ(g_maj_state.com_te_susunda[1], 5 + 4 + 2);
  for (int c : {0, 2}) {
    EXPECT_GE(g_maj_state.com_te_susunda[c], 9);
    EXPECT_LE(g_maj_state.com_te_susunda[c], 11);
  }

  struct {
    int players, in_suv;
    std::vector<int> draws;
    int progress;
  } rows[] = {
      {2, 0, {1, 2}, 6},        // rand mod 3 + 4
      {2, 1, {1, 0, 2}, 7},     // first rand mod 3 is 0: rand mod 3 + 5
      {2, 1, {1, 1, 2}, 6},     // otherwise rand mod 3 + 4
      {3, 0, {1, 1, 1}, 10},    // 5 + 4 + 1
  };
  for (const auto& r : rows) {
    NewHand(r.players, 2);
    g_maj_state.in_suv = r.in_suv;
    g_maj_state.com_lvl[0] = 35;
    g_maj_state.com_lvl[1] = 35;
    RandScript(r.draws);
    MajGenComHands();
    EXPECT_EQ(g_maj_state.com_te_susunda[r.players == 3 ? 1 : 0], r.progress) << r.players << " " << r.in_suv;
  }
  SetNanido(saved);
}

TEST(MajGen, TheGateReplacesBuildersThatAreNotAlwaysBuilt) {
  const std::set<int> always = {35, 39, 48, 49, 50, 51, 53, 55, 56, 57, 58, 59, 61, 62, 63, 66, 67,
                                69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 82, 85, 86, 87, 88,
                                89, 91, 92, 93};
  for (int code = 0; code <= 140; ++code)
    EXPECT_EQ(GenAlwaysBuilt(code), always.count(code) > 0 || (code >= 97 && code <= 135)) << code;

  // Code 1 (closed hand): priority, progress, then rand mod 4 = 1 turns the
  // builder down and rand mod 4 = 0 picks the yakuhai hand.
  NewHand(2, 5);
  g_maj_state.com_lvl[0] = 1;
  RandScript({0, 0, 1, 0});
  MajGenComHands();
  EXPECT_EQ(g_maj_state.com_do_reach[0], 0);
  EXPECT_EQ(g_maj_state.com_do_naki[0], 1);
  EXPECT_EQ(g_maj_state.com_endnaki[0][2], 4);
  EXPECT_GE(g_maj_state.com_end[0][2], 35);
  // rand mod 4 = 2 lets the closed hand through.
  NewHand(2, 5);
  g_maj_state.com_lvl[0] = 1;
  RandScript({0, 0, 2});
  MajGenComHands();
  EXPECT_EQ(g_maj_state.com_do_reach[0], 1);
  EXPECT_EQ(g_maj_state.com_do_naki[0], 0);
}

TEST(MajGen, OddStrengthsAndCodesStillGenerate) {
  for (int32_t strength : {-1, -1000, INT32_MAX, INT32_MIN}) {
    NewHand(4, 9);
    for (int c = 0; c < 3; ++c) {
      g_maj_state.com_tuyosa[c] = strength;
      g_maj_state.com_lvl[c] = INT32_MIN + c;
    }
    g_maj_state.com_kaze[0] = 99;  // no wind: the seat-wind set takes honours
    MajGenComHands();
    for (int c = 0; c < 3; ++c) EXPECT_EQ(TargetFault(g_maj_state.com_end[c], g_maj_state.com_endnaki[c], 4, 0), "");
  }
}

}  // namespace
