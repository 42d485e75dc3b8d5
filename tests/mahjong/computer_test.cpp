// The computer players and the human's lucky draws, with scripted random
// values: expected answers follow the rules draw by draw.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hand.h"
#include "mahjong/computer.h"
#include "mahjong/eval.h"
#include "mahjong/generator.h"
#include "mahjong/state.h"
#include "mahjong/wall.h"
#include "platform/random.h"

namespace {

constexpr int kSentinel = 12345;

std::vector<int> Row(const int32_t* r) { return std::vector<int>(r, r + 14); }

void SetTarget(int c, const std::vector<int>& kinds, const std::vector<int>& codes) {
  for (int i = 0; i < 14; ++i) {
    g_maj_state.com_end[c][i] = kinds[i];
    g_maj_state.com_endnaki[c][i] = codes[i];
  }
}

// 2m..9m, then honours: a wall with every kind a chi below needs.
std::vector<int> PlainWall() {
  std::vector<int> w;
  for (int k : {2, 3, 5, 6, 7, 21, 22, 23, 24, 31, 32, 33, 34, 35, 36})
    for (int copy = 0; copy < 4; ++copy) w.push_back(k * 10 + copy);
  return w;
}

// Computer 1 of four players, not the priority computer, wanting a run
// 3-4-5m (4m in the middle) and a set of white.
void ChiTable() {
  ResetTable(4);
  LayWall(PlainWall());
  g_maj_state.com_yuusen = 0;
  SetTarget(1, {31, 31, 3, 4, 5, 11, 12, 13, 21, 22, 23, 35, 35, 35}, {0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4});
  MajComLoadTarget(1);
  g_maj_state.com_do_naki[1] = 1;
  g_maj_state.com_te_susunda[1] = 5;
  g_maj_state.last_sute = 41;  // 4m
  g_maj_state.last_sute_pl = 0;
}

TEST(MajComCalls, ChiGateCallsExactlyWhenTheDrawsSay) {
  struct {
    const char* what;
    void (*setup)();
    std::vector<int> draws;
    int called;
    int progress;
    int next;  // the draw left for afterwards
  } rows[] = {
      {"odd then 4 mod 4 = 0", [] {}, {1, 4}, 1, 6, kSentinel},
      {"even then 1 mod 4", [] {}, {0, 1}, 0, 5, kSentinel},
      {"odd then 5 mod 4: progress without a call", [] {}, {1, 5}, 0, 6, kSentinel},
      {"likelier: 2 mod 2 = 0", [] { g_maj_state.com_do_naki[1] = 2; }, {0, 2}, 1, 5, kSentinel},
      {"likelier: 3 mod 2", [] { g_maj_state.com_do_naki[1] = 2; }, {0, 3}, 0, 5, kSentinel},
      {"never calls", [] { g_maj_state.com_do_naki[1] = 0; }, {}, 0, 5, kSentinel},
      {"ready", [] { g_maj_state.com_is_tenpai[1] = 1; }, {}, 0, 5, kSentinel},
      {"discarded the kind before", [] { g_maj_state.com_sute[1][0] = 43; }, {}, 0, 5, kSentinel},
      {"four melds already", [] { g_maj_state.com_naki_flag[1][11] = 4; }, {}, 0, 5, kSentinel},
      {"not in the target", [] { g_maj_state.last_sute = 91; }, {}, 0, 5, kSentinel},
      {"5m gone from the wall", [] { while (MajWallTakeKind(5) >= 0) {} }, {1}, 0, 6, kSentinel},
  };
  for (const auto& r : rows) {
    ChiTable();
    r.setup();
    std::vector<int> draws = r.draws;
    draws.push_back(kSentinel);
    RandScript(draws);
    EXPECT_EQ(MajComTryChi(1), r.called) << r.what;
    EXPECT_EQ(g_maj_state.com_te_susunda[1], r.progress) << r.what;
    EXPECT_EQ(Rand(), r.next) << r.what;
    RandScript({});
  }

  // The call made: the run moves to the front, the discard takes its slot.
  ChiTable();
  RandScript({1, 0});
  ASSERT_EQ(MajComTryChi(1), 1);
  const TMajState& s = g_maj_state;
  EXPECT_EQ(Row(s.com_end[1]), (std::vector<int>{3, 4, 5, 31, 31, 11, 12, 13, 21, 22, 23, 35, 35, 35}));
  EXPECT_EQ(Row(s.com_endnaki[1]), (std::vector<int>{1, 2, 3, 0, 0, 1, 2, 3, 1, 2, 3, 4, 4, 4}));
  EXPECT_EQ(s.com_naki_flag[1][0], 1);
  EXPECT_EQ(s.com_naki_flag[1][1], 2);
  EXPECT_EQ(s.com_naki_flag[1][2], 3);
  EXPECT_EQ(s.com_endnaki2[1][2], 3);
  EXPECT_EQ(s.com_pre_te[1][1], 41);
  EXPECT_EQ(s.com_naki_flag2[1][1], 1);
  EXPECT_EQ(s.com_naki_flag2[1][0] + s.com_naki_flag2[1][2], 0);
  EXPECT_EQ(s.com_pre_te[1][0] / 10, 3);
  EXPECT_EQ(s.com_pre_te[1][2] / 10, 5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.com_end2[1][i], s.com_pre_te[1][i]);
  EXPECT_EQ(MajWallCountAll(3), 3);
  EXPECT_EQ(MajWallCountAll(5), 3);
  ExpectCountsMatch();
}

TEST(MajComCalls, ChiPrefersTheMiddleOfARunAndTheFourthMeldSetsTheProgress) {
  ChiTable();
  // 4m starts a run at slot 2 and is the middle of the one at slot 5.
  SetTarget(1, {31, 31, 4, 5, 6, 3, 4, 5, 21, 22, 23, 35, 35, 35}, {0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4});
  MajComLoadTarget(1);
  RandScript({0, 0});
  ASSERT_EQ(MajComTryChi(1), 1);
  EXPECT_EQ(Row(g_maj_state.com_end[1]), (std::vector<int>{3, 4, 5, 31, 31, 4, 5, 6, 21, 22, 23, 35, 35, 35}));

  // Three melds made: the fourth sets the progress counter to 15.
  ChiTable();
  SetTarget(1, {21, 22, 23, 21, 22, 23, 5, 6, 7, 31, 31, 3, 4, 5}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0, 1, 2, 3});
  for (int i = 0; i < 9; ++i) g_maj_state.com_naki_flag[1][i] = i % 3 + 1;
  RandScript({0, 0});
  ASSERT_EQ(MajComTryChi(1), 1);
  EXPECT_EQ(g_maj_state.com_te_susunda[1], 15);
  EXPECT_EQ((std::vector<int>(g_maj_state.com_end[1] + 9, g_maj_state.com_end[1] + 14)),
            (std::vector<int>{3, 4, 5, 31, 31}));
  EXPECT_EQ(g_maj_state.com_naki_flag[1][11], 3);
}

TEST(MajComCalls, PonTakesTwoFromTheWallAndMarksTheDiscardersSlot) {
  ChiTable();
  g_maj_state.last_sute = 351;  // white, from computer 0
  RandScript({0, kSentinel});
  ASSERT_EQ(MajComTryPon(1), 1);
  EXPECT_EQ(Rand(), kSentinel);  // no gate
  const TMajState& s = g_maj_state;
  EXPECT_EQ(Row(s.com_end[1]), (std::vector<int>{35, 35, 35, 31, 31, 3, 4, 5, 11, 12, 13, 21, 22, 23}));
  EXPECT_EQ(Row(s.com_endnaki[1]), (std::vector<int>{4, 4, 4, 0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(s.com_pre_te[1][0], 351);
  EXPECT_EQ(s.com_pre_te[1][1] / 10, 35);
  EXPECT_EQ(s.com_pre_te[1][2] / 10, 35);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.com_naki_flag[1][i], 4);
    EXPECT_EQ(s.com_endnaki2[1][i], 4);
    EXPECT_EQ(s.com_end2[1][i], s.com_pre_te[1][i]);
  }
  // Computer 1 of four calling from computer 0: the first slot.
  EXPECT_EQ(Row(s.com_naki_flag2[1]), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(MajWallCountAll(35), 2);

  // One white left free: no pon (the progress draw still happens).
  ChiTable();
  g_maj_state.last_sute = 351;
  MajWallTakeKind(35);
  MajWallTakeKind(35);
  MajWallTakeKind(35);
  RandScript({1});
  EXPECT_EQ(MajComTryPon(1), 0);
  EXPECT_EQ(g_maj_state.com_te_susunda[1], 6);

  // Two whites reserved: only the priority computer counts them.
  for (int priority : {0, 1}) {
    ChiTable();
    g_maj_state.last_sute = 351;
    g_maj_state.com_yuusen = priority;
    MajWallReserve(35);
    MajWallReserve(35);
    MajWallTakeFreeKind(35);
    RandScript({0});
    EXPECT_EQ(MajComTryPon(1), priority == 1 ? 1 : 0) << priority;
    ExpectCountsMatch();
  }
}

// --- draws -------------------------------------------------------------------------

// A target of 1p..9p (1p and 9p three times) and east: doubled counters
// 1p 6, 2p..8p 2, 9p 6, east 2.
void DrawTable() {
  ResetTable(4);
  SetTarget(0, {11, 11, 11, 12, 13, 14, 15, 16, 17, 18, 19, 19, 19, 31}, std::vector<int>(14, 0));
  std::vector<int> wall = {110, 310, 320, 210};
  for (int k : {2, 3, 4, 5, 6}) wall.push_back(k * 10);
  LayWall(wall);
}

TEST(MajComDraws, KeepsTheLowestCandidateAndReturnsTheRest) {
  struct {
    std::vector<int> discards;
    std::vector<int> adds;  // rand mod 4 added to each value
    int kept;
  } rows[] = {
      // 1p: 0 + 12 + 2 + 9 = 23; east 30; south 0; 1s 0. Plus 3, 0, 2, 1.
      {{}, {3, 0, 2, 1}, 210},
      // The last three discards (1s x3) give 1s a counter of 3: 6 + 1 = 7.
      {{111, 211, 212, 213}, {3, 0, 2, 1}, 320},
      // Ties keep the earlier candidate.
      {{}, {0, 0, 0, 0}, 320},
  };
  for (const auto& r : rows) {
    DrawTable();
    for (size_t i = 0; i < r.discards.size(); ++i) g_maj_state.com_sute[0][i] = r.discards[i];
    int before[40];
    memcpy(before, g_maj_wall.count_all, sizeof before);
    std::vector<int> draws = r.adds;
    draws.insert(draws.end(), {0, 0, 0, kSentinel});  // the three returns
    RandScript(draws);
    EXPECT_EQ(MajComDraw(0), r.kept);
    EXPECT_EQ(Rand(), kSentinel);
    EXPECT_EQ(g_maj_wall.draw, 1);
    --before[r.kept / 10];
    for (int k = 0; k < 40; ++k) EXPECT_EQ(g_maj_wall.count_all[k], before[k]) << k;
    ExpectCountsMatch();
  }
  // A kind's counter shows in the value: 1p valued as written above.
  MajCountHandKinds(std::vector<int>{110, 110, 110, 120, 130, 140, 150, 160, 170, 180, 190, 190, 190, 310}.data(),
                    std::vector<int>(14, 0).data());
  EXPECT_EQ(MajComTileValue(110), 0 + 2 * 3 + 1 + 9);
  EXPECT_EQ(MajComTileValue(150), 3 + 2 * 1 + 1 + 1 + 9);
  EXPECT_EQ(MajComTileValue(310), 15);
  EXPECT_EQ(MajComTileValue(350), 1);
  g_maj_state.maj_mode = 3;
  EXPECT_EQ(MajComTileValue(10), -3);
}

// Computer 0 ready on 123m 456m 789m 123p 5p (a single wait on 5p).
void ReadyTable(const std::vector<int>& wall) {
  ResetTable(4);
  TMajState& s = g_maj_state;
  const int tiles[14] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 110, 120, 130, 153, 600};
  memcpy(s.com_end2[0], tiles, sizeof tiles);
  SetTarget(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 15}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0});
  s.com_is_tenpai[0] = 1;
  s.com_kaze[0] = 1;
  s.com_luck[0] = 100;
  LayWall(wall);
}

TEST(MajComDraws, ReadyComputersDrawLuckyOrPlain) {
  // Unluck 100: 4 x 100 = 400 is above every rand mod 400, so always plain.
  ReadyTable({310, 320, 152, 330, 340, 350});
  g_maj_state.com_unluck[0] = 100;
  RandScript({399, kSentinel});
  EXPECT_EQ(MajComDraw(0), 310);
  EXPECT_EQ(Rand(), kSentinel);

  // Lucky: the third candidate completes the hand and is kept.
  ReadyTable({310, 320, 152, 330, 340, 350});
  RandScript({5, 399, 0, 0, 0, kSentinel});
  EXPECT_EQ(MajComDraw(0), 152);
  EXPECT_EQ(Rand(), kSentinel);
  EXPECT_EQ(g_maj_state.com_pre_te[0][13], 600);
  EXPECT_EQ(g_maj_wall.draw, 1);
  ExpectCountsMatch();

  // No candidate wins: all four go back and a fifth draw answers (here the
  // last one returned, put back at the draw position).
  ReadyTable({310, 320, 330, 340, 350, 360});
  RandScript({5, 0, 0, 0, 0, 0, kSentinel});
  EXPECT_EQ(MajComDraw(0), 340);
  EXPECT_EQ(Rand(), kSentinel);
  EXPECT_EQ(g_maj_wall.draw, 1);
  ExpectCountsMatch();

  // Luck 0: plain.
  ReadyTable({310, 320, 152});
  g_maj_state.com_luck[0] = 0;
  RandScript({5, 1, kSentinel});
  EXPECT_EQ(MajComDraw(0), 310);
  EXPECT_EQ(Rand(), kSentinel);
}

// --- ready and complete hands ------------------------------------------------------

TEST(MajComTargets, MakingTenpaiLeavesThirteenTilesAndAWait) {
  int made = 0, refused = 0;
  for (int players : {2, 3, 4}) {
    for (int code = 1; code <= kMajHandCodes; ++code) {
      for (uint32_t seed = 0; seed < 4; ++seed) {
        ResetTable(players);
        SRand(seed * 131 + code);
        MajSetWinds();
        if (players == 3) {
          MajWallBuild3();
        } else {
          MajWallBuild();
        }
        for (int c = 0; c < 3; ++c) g_maj_state.com_lvl[c] = code;
        MajGenComHands();
        for (int c = 0; c < players - 1; ++c) {
          int before = g_maj_wall.size - g_maj_wall.draw;
          if (MajComMakeTenpai(c, -1) == 0) {
            ++refused;
            EXPECT_NE(c, 0) << "code " << code << " players " << players << " seed " << seed;
            EXPECT_EQ(g_maj_wall.size - g_maj_wall.draw, before);
            continue;
          }
          ++made;
          g_maj_state.com_is_tenpai[c] = 1;
          const int32_t* row = g_maj_state.com_pre_te[c];
          for (int i = 0; i < 13; ++i) ASSERT_TRUE(MajIsTileValue(row[i])) << code << " slot " << i;
          ASSERT_EQ(row[13], 600);
          ASSERT_GE(MajPlayerWaits(c), 1) << "code " << code << " players " << players << " seed " << seed;
          // Thirteen tiles out of the wall; codes 6 and 62 leave the fourteenth out of play.
          EXPECT_EQ(before - (g_maj_wall.size - g_maj_wall.draw), code == 6 || code == 62 ? 14 : 13) << code;
          ExpectCountsMatch();
        }
      }
    }
  }
  // The targets are built from separate pools, so a later computer can want
  // a tile an earlier one took; the first one always finds its tiles.
  EXPECT_GT(made, 3 * refused);
}

TEST(MajComTargets, TenpaiKeepsTheSecondTrialOnlyWhenItScoresHigher) {
  // Target 11m 234m 234p 234s 555p... leaving out 2m waits on 2m and 5m,
  // leaving out 1m waits on 1m and 4m.
  auto table = [] {
    ResetTable(4);
    LayWall(PlainWall());
    std::vector<int> wall = PlainWall();
    for (int k : {1, 4, 12, 13, 14}) {
      for (int copy = 0; copy < 4; ++copy) wall.push_back(k * 10 + copy);
    }
    LayWall(wall);
    SetTarget(0, {1, 1, 2, 3, 4, 12, 13, 14, 22, 23, 24, 32, 32, 32}, {0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4});
    g_maj_state.com_lvl[0] = 1;
  };
  struct {
    std::vector<int> slots;  // the two trials
    int avoid;               // a tile whose kind must not be a wait
    std::vector<int> waits;
  } rows[] = {
      {{2, 0}, 50, {1, 4}},   // the first waits on 5m: the second is better
      {{2, 0}, -1, {2, 5}},   // equal scores keep the first
      {{0, 2}, 40, {2, 5}},
  };
  for (const auto& r : rows) {
    table();
    RandScript({r.slots[0], r.slots[1], 0, kSentinel});
    ASSERT_EQ(MajComMakeTenpai(0, r.avoid), 1);
    EXPECT_EQ(Rand(), kSentinel);
    g_maj_state.com_is_tenpai[0] = 1;
    MajComLoadTarget(0);
    ASSERT_EQ(MajPlayerWaits(0), static_cast<int>(r.waits.size()));
    for (size_t i = 0; i < r.waits.size(); ++i) EXPECT_EQ(MajWaitList()[i], r.waits[i]);
    ExpectCountsMatch();
  }
  // A discard of a wait's kind costs as much: 4m discarded, 2m left out wins.
  table();
  g_maj_state.com_sute[0][0] = 41;
  RandScript({0, 2, 0});
  ASSERT_EQ(MajComMakeTenpai(0, -1), 1);
  g_maj_state.com_is_tenpai[0] = 1;
  MajComLoadTarget(0);
  MajPlayerWaits(0);
  EXPECT_EQ(MajWaitList()[0], 2);

  // Code 62 leaves out the first pair slot; code 6 slot 13; neither draws.
  for (int code : {62, 6}) {
    table();
    g_maj_state.com_lvl[0] = code;
    RandScript({kSentinel});
    ASSERT_EQ(MajComMakeTenpai(0, -1), 1);
    EXPECT_EQ(Rand(), kSentinel);
    std::vector<int> kinds;
    for (int i = 0; i < 14; ++i) kinds.push_back(g_maj_state.com_pre_te[0][i] / 10);
    EXPECT_EQ(kinds, code == 62 ? (std::vector<int>{32, 1, 2, 3, 4, 12, 13, 14, 22, 23, 24, 32, 32, 60})
                                : (std::vector<int>{1, 1, 2, 3, 4, 12, 13, 14, 22, 23, 24, 32, 32, 60}));
  }
}

TEST(MajComTargets, AMissingKindRefusesAndChangesNothing) {
  ResetTable(4);
  MajWallBuild();
  SetTarget(0, {1, 1, 2, 3, 4, 12, 13, 14, 22, 23, 24, 32, 32, 32}, {0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4});
  for (int i = 0; i < 2; ++i) MajWallTakeKind(32);
  EXPECT_EQ(MajComTargetAvailable(0), 0);
  const TMajWall wall = g_maj_wall;
  const TMajState state = g_maj_state;
  EXPECT_EQ(MajComMakeTenpai(0, -1), 0);
  EXPECT_EQ(MajComCompleteHand(0), 0);
  EXPECT_EQ(memcmp(&wall, &g_maj_wall, sizeof wall), 0);
  EXPECT_EQ(memcmp(&state, &g_maj_state, sizeof state), 0);
  // A melded slot does not count: with the set called, the target is there.
  for (int i = 11; i < 14; ++i) g_maj_state.com_naki_flag[0][i] = 4;
  EXPECT_EQ(MajComTargetAvailable(0), 1);
  // A slot without a kind can never be filled.
  g_maj_state.com_end[0][0] = 600;
  EXPECT_EQ(MajComTargetAvailable(0), 0);
}

TEST(MajComTargets, CompleteHandFillsTheTargetFromTheWall) {
  ResetTable(4);
  MajWallBuild();
  g_maj_state.com_kaze[0] = 0;
  g_maj_state.is_tumo = 1;
  SetTarget(0, {1, 1, 2, 3, 4, 12, 13, 14, 22, 23, 24, 32, 32, 32}, {0, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 4, 4});
  ASSERT_EQ(MajComCompleteHand(0), 1);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(g_maj_state.com_pre_te[0][i] / 10, g_maj_state.com_end[0][i]);
    EXPECT_EQ(g_maj_state.com_end2[0][i], g_maj_state.com_pre_te[0][i]);
  }
  EXPECT_EQ(g_maj_wall.draw, 14);
  EXPECT_GT(MajEvaluateWin(0), 0);
  ExpectCountsMatch();
}

TEST(MajComTargets, LoadTargetShowsKindsOrTheRealisedHand) {
  ResetTable(4);
  SetTarget(2, {1, 1, 2, 3, 4, 12, 13, 14, 22, 23, 24, 32, 32, 32}, std::vector<int>(14, 0));
  g_maj_state.com_naki_flag[2][0] = 4;
  g_maj_state.com_pre_te[2][0] = 777;
  MajComLoadTarget(2);
  EXPECT_EQ(Row(g_maj_state.com_pre_te[2]),
            (std::vector<int>{777, 10, 20, 30, 40, 120, 130, 140, 220, 230, 240, 320, 320, 320}));
  g_maj_state.com_is_tenpai[2] = 1;
  for (int i = 0; i < 14; ++i) {
    g_maj_state.com_end2[2][i] = 100 + i;
    g_maj_state.com_endnaki2[2][i] = i % 2;
  }
  MajComLoadTarget(2);
  EXPECT_EQ(g_maj_state.com_pre_te[2][5], 105);
  EXPECT_EQ(g_maj_state.com_naki_flag[2][5], 1);
}

TEST(MajComTargets, MoveTilesShiftsTheEntriesBetween) {
  ResetTable(4);
  SetTarget(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  MajComMoveTiles(0, 3, 8);
  EXPECT_EQ(Row(g_maj_state.com_end[0]), (std::vector<int>{1, 2, 3, 9, 10, 11, 4, 5, 6, 7, 8, 12, 13, 14}));
  EXPECT_EQ(Row(g_maj_state.com_endnaki[0]), (std::vector<int>{0, 1, 2, 8, 9, 10, 3, 4, 5, 6, 7, 11, 12, 13}));
  // Blocks past the row or later than their source change nothing.
  MajComMoveTiles(0, 5, 12);
  MajComMoveTiles(0, 6, 3);
  MajComMoveTiles(0, -1, 3);
  EXPECT_EQ(Row(g_maj_state.com_end[0]), (std::vector<int>{1, 2, 3, 9, 10, 11, 4, 5, 6, 7, 8, 12, 13, 14}));
}

TEST(MajComTargets, DiscardPositionByDiscardsMade) {
  struct {
    int discards;
    std::vector<int> draws;
    int pos;
  } rows[] = {
      {0, {99, 5}, 5},   // below 4 discards: always a hand slot
      {4, {69, 12}, 12},  {4, {70}, 13},  {7, {54, 0}, 0}, {7, {55}, 13},
      {14, {39, 3}, 3},   {14, {40}, 13}, {18, {29, 7}, 7}, {18, {30}, 13},
  };
  for (const auto& r : rows) {
    ResetTable(4);
    for (int i = 0; i < r.discards; ++i) g_maj_state.com_sute[1][i] = 310;
    RandScript(r.draws);
    EXPECT_EQ(MajComDiscardPos(1), r.pos) << r.discards;
  }
}

// --- the human -----------------------------------------------------------------------

TEST(MajMyDraws, TileValuesAndTheLuckyAndUnluckyChoices) {
  ResetTable(4);
  SetPlayerHand(3, Hand("123m57p115z"));
  MajCountRowKinds(g_maj_state.my_pre_te);
  // Typed from the rule: neighbours within the suit, +5 for a filled gap, +1
  // per odd number of the suit held; honours 5 x count + orphan kinds held.
  EXPECT_EQ(MajMyTileValue(160), 0 + 2 * 2 + 0 + 0 + 5 + 2);
  EXPECT_EQ(MajMyTileValue(40), 0 + 2 * 1 + 2 * 1 + 1 + 2);
  EXPECT_EQ(MajMyTileValue(310), 5 * 2 + 3);
  EXPECT_EQ(MajMyTileValue(110), 2);
  EXPECT_EQ(MajMyTileValue(190), 2 + 2);
  EXPECT_EQ(g_maj_state.my_pre_te[13], 600);

  const std::vector<int> wall = {160, 40, 310, 110, 190, 20, 30};
  for (bool lucky : {true, false}) {
    LayWall(wall);
    RandScript({0, 0, 0, 0, kSentinel});
    EXPECT_EQ(lucky ? MajMyLuckyDraw() : MajMyUnluckyDraw(), lucky ? 310 : 110);
    EXPECT_EQ(Rand(), kSentinel);
    EXPECT_EQ(g_maj_wall.draw, 1);
    ExpectCountsMatch();
  }

  // A winning tile beats every other: 1000 plus its value.
  SetPlayerHand(3, Hand("123m456m789m123p5p"));
  g_maj_state.my_kaze = 1;
  MajCountRowKinds(g_maj_state.my_pre_te);
  int win = MajMyTileValue(152);
  EXPECT_GT(win, 1000);
  LayWall({310, 320, 152, 330, 340});
  RandScript({0, 0, 0, 0});
  EXPECT_EQ(MajMyLuckyDraw(), 152);

  // The draw's chances: 4 x luck in 460, then 4 x unluck in a new draw.
  struct {
    int luck, unluck;
    std::vector<int> draws;
    int tile;
  } rows[] = {
      {10, 0, {39, 0, 0, 0, 0}, 152},   // 39 < 40: lucky
      {10, 0, {40, 0}, 310},            // neither: plain
      {0, 10, {0, 39, 0, 0, 0, 0}, 310},  // unlucky keeps the lowest (310 and 320 tie)
  };
  for (const auto& r : rows) {
    LayWall({310, 320, 152, 330, 340});
    g_maj_state.my_luck = r.luck;
    g_maj_state.my_unluck = r.unluck;
    RandScript(r.draws);
    EXPECT_EQ(MajMyDraw(), r.tile) << r.luck << " " << r.unluck;
  }
}

}  // namespace
