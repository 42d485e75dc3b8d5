/*
 * Tests the tile wall, the dora indicator, seat winds, melds and the checks made on a hand. The
 * wall is an array with a draw index: entries before it are gone, entries from it up to size are
 * still there, and some of those may be reserved. Tests either build a shuffled wall from a seed
 * or lay out a known one and script the random numbers, then compare tiles, counts or whole
 * structs. All of them share g_maj_state and g_maj_wall, so each sets up its own table first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "hand.h"
#include "mahjong/eval.h"
#include "mahjong/state.h"
#include "mahjong/wall.h"
#include "platform/random.h"

namespace {

// Reserved tiles are included, since they stay in the wall until they are taken.
std::vector<int> Undrawn() {
  return std::vector<int>(g_maj_wall.tiles + g_maj_wall.draw, g_maj_wall.tiles + g_maj_wall.size);
}

// Drops the copy number, so expected rows can be written as kinds; an empty slot (600) becomes 0.
std::vector<int> KindsRow(const int32_t* tiles) {
  std::vector<int> out;
  for (int i = 0; i < 14; ++i) out.push_back(tiles[i] == 600 ? 0 : tiles[i] / 10);
  return out;
}

std::vector<int> Row(const int32_t* r) { return std::vector<int>(r, r + 14); }

// Sorting the wall makes the result independent of the shuffle, so the test checks which tiles are
// there and not their order.
TEST(MajWall, BuildHoldsEveryTileOnce) {
  for (int mode : {2, 3, 4}) {
    ResetTable(mode);
    SRand(99);
    if (mode == 3) {
      MajWallBuild3();
    } else {
      MajWallBuild();
    }
    std::vector<int> tiles = Undrawn();
    std::sort(tiles.begin(), tiles.end());
    std::vector<int> expected;
    for (int k = 1; k <= 37; ++k) {
      // Kinds 10, 20 and 30 are gaps between the suits. Three players also go without 2m to 8m,
      // which leaves 27 kinds * 4 = 108 tiles instead of 34 * 4 = 136.
      if (k % 10 == 0 || (mode == 3 && k >= 2 && k <= 8)) continue;
      for (int c = 0; c < 4; ++c) expected.push_back(k * 10 + c);
    }
    EXPECT_EQ(tiles, expected);
    EXPECT_EQ(g_maj_wall.size, mode == 3 ? 108 : 136);
    // The entry after the last tile is -1, and so is the last entry checked at 149, beyond the
    // tiles of either wall size.
    EXPECT_EQ(g_maj_wall.tiles[g_maj_wall.size], -1);
    EXPECT_EQ(g_maj_wall.tiles[149], -1);
    EXPECT_EQ(g_maj_state.pi_tumo_nokori, mode == 2 ? 40 : mode == 3 ? 55 : 70);
    ExpectCountsMatch();
    if (mode == 3)
      for (int k = 2; k <= 8; ++k) {
        // A kind that was never put into the wall answers like one that has run out.
        EXPECT_EQ(MajWallTakeKind(k), -1);
        EXPECT_EQ(MajWallReserve(k), -1);
        EXPECT_EQ(MajWallCountAll(k), 0);
      }
  }
}

TEST(MajWall, NeverBuiltAnswersMinusOne) {
  ResetTable(4);
  EXPECT_EQ(MajWallDraw(), -1);
  EXPECT_EQ(MajWallTakeKind(5), -1);
  EXPECT_EQ(MajWallTakeFreeKind(5), -1);
  EXPECT_EQ(MajWallReserve(5), -1);
  // With the draw index at 0 there is no place in front to put a tile back, so the call has no
  // effect.
  MajWallReturn(50);
  EXPECT_EQ(g_maj_wall.draw, 0);
  EXPECT_EQ(MajWallCountAll(5), 0);
  EXPECT_EQ(MajDrawDoraIndicator(), -1);
}

TEST(MajWall, BadKindsAndTilesChangeNothing) {
  ResetTable(4);
  MajWallBuild();
  TMajWall before = g_maj_wall;
  // The suit gaps, the numbers above 37 and a negative one: none of them is a tile's kind.
  for (int k : {0, 10, 20, 30, 38, 39, 40, -1, 1000}) {
    EXPECT_EQ(MajWallTakeKind(k), -1);
    EXPECT_EQ(MajWallTakeFreeKind(k), -1);
    EXPECT_EQ(MajWallReserve(k), -1);
    EXPECT_EQ(MajWallCountAll(k), 0);
    EXPECT_EQ(MajWallCountFree(k), 0);
  }
  // One tile has to be gone first, because a return at the start of the wall is ignored anyway and
  // would hide a missing check of the tile value.
  MajWallDraw();
  before = g_maj_wall;
  // Tile 9 would be kind 0, 100 would be kind 10, and 374 would be a fifth copy of kind 37.
  for (int t : {-1, 0, 9, 100, 374, 600, 1 << 30}) MajWallReturn(t);
  EXPECT_EQ(memcmp(&before, &g_maj_wall, sizeof before), 0);
}

TEST(MajWall, DrawWithNoFreeTileChangesNothing) {
  LayWall({10, 20, 30});
  // Reserves the whole wall, so tiles remain but none of them may be drawn.
  for (int k : {1, 2, 3}) ASSERT_GE(MajWallReserve(k), 0);
  TMajWall before = g_maj_wall;
  EXPECT_EQ(MajWallDraw(), -1);
  EXPECT_EQ(memcmp(&before, &g_maj_wall, sizeof before), 0);
  // A reserved tile is still taken by kind, reserved ones first.
  EXPECT_EQ(MajWallTakeFreeKind(2), -1);
  EXPECT_EQ(MajWallTakeKind(2), 20);
  ExpectCountsMatch();
}

TEST(MajWall, ReturnAtTheStartIsIgnored) {
  LayWall({10, 20, 30});
  MajWallReturn(40);
  EXPECT_EQ(g_maj_wall.draw, 0);
  EXPECT_EQ(MajWallCountAll(4), 0);
  ExpectCountsMatch();
}

TEST(MajWall, ReturnedTileCanLandOnTheDrawPosition) {
  LayWall({10, 20, 30, 40});
  EXPECT_EQ(MajWallDraw(), 10);
  EXPECT_EQ(MajWallDraw(), 20);
  // Two draws leave the index at 2 and the return steps it back to 1. With r = 1 the tile 20 lands
  // there and is drawn next.
  RandScript({0});  // r = draw index + 0
  MajWallReturn(20);
  EXPECT_EQ(MajWallDraw(), 20);
  // Now r is 2: the 30 at that place moves to index 1 and 20 takes index 2, so the draws give 30
  // and then 20.
  RandScript({1});  // r one further: the tile there moves to the draw position
  MajWallReturn(20);
  EXPECT_EQ(MajWallDraw(), 30);
  EXPECT_EQ(MajWallDraw(), 20);
  ExpectCountsMatch();
}

TEST(MajWall, TakeKindPrefersReservedAndDrawSkipsThem) {
  LayWall({10, 11, 20, 12, 21});
  EXPECT_EQ(MajWallReserve(1), 12);  // scans from the end
  EXPECT_EQ(MajWallCountFree(1), 2);
  EXPECT_EQ(MajWallCountAll(1), 3);
  EXPECT_EQ(MajWallTakeKind(1), 12);
  // The free count already dropped when 12 was reserved, so taking it lowers only the full count.
  EXPECT_EQ(MajWallCountFree(1), 2);
  EXPECT_EQ(MajWallCountAll(1), 2);
  EXPECT_EQ(MajWallReserve(2), 21);
  std::vector<int> drawn;
  // Ends while 21 is still in the wall, because a reserved tile is skipped and the draw then
  // answers -1.
  for (int t; (t = MajWallDraw()) != -1;) drawn.push_back(t);
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(drawn, (std::vector<int>{10, 11, 20}));
  EXPECT_EQ(MajWallCountAll(2), 1);
  EXPECT_EQ(MajWallCountFree(2), 0);
  EXPECT_EQ(MajWallTakeKind(2), 21);
  ExpectCountsMatch();
}

// Runs 400 random operations on each of 40 walls. After every step the counts must match a
// recount, and the undrawn tiles together with those taken out must be exactly the tiles built, so
// none is lost or doubled.
TEST(MajWall, InvariantsUnderRandomSequences) {
  for (int seed = 1; seed <= 40; ++seed) {
    ResetTable(seed % 3 == 0 ? 3 : 4);
    SRand(seed);
    if (g_maj_state.maj_mode == 3) {
      MajWallBuild3();
    } else {
      MajWallBuild();
    }
    std::vector<int> built = Undrawn();
    std::sort(built.begin(), built.end());
    // Odd seeds steer the indicator towards the computer's targets and even seeds away from them,
    // so both paths are used.
    g_maj_state.com_lvl[0] = (seed % 2) ? 96 : 82;
    for (int i = 0; i < 14; ++i) g_maj_state.com_end[0][i] = 1 + Rand() % 37;
    std::vector<int> out;
    for (int step = 0; step < 400; ++step) {
      int op = Rand() % 6;
      // This can also give the gaps 10, 20 and 30, or a kind that three players lack; the calls
      // must then leave the wall consistent.
      int kind = 1 + Rand() % 37;
      int t = -1;
      switch (op) {
        case 0: t = MajWallDraw(); break;
        case 1: t = MajWallTakeKind(kind); break;
        case 2: t = MajWallTakeFreeKind(kind); break;
        // The answer is not kept in t, because a reserved tile has not left the wall.
        case 3: MajWallReserve(kind); break;
        case 4:
          if (!out.empty()) {
            int j = Rand() % static_cast<int>(out.size());
            int before = g_maj_wall.draw;
            MajWallReturn(out[j]);
            // The draw index moves back only if the tile was accepted; otherwise the tile still
            // counts as out.
            if (g_maj_wall.draw < before) out.erase(out.begin() + j);
          }
          break;
        case 5: {
          int before = g_maj_wall.draw;
          t = MajDrawDoraIndicator();
          if (t != -1) {
            // Steering may change which tile is shown, but it takes exactly one from the wall.
            ASSERT_EQ(g_maj_wall.draw, before + 1);
          }
          break;
        }
      }
      if (t != -1) out.push_back(t);
      ASSERT_LE(g_maj_wall.draw, g_maj_wall.size);
      ExpectCountsMatch();
      std::vector<int> all = Undrawn();
      all.insert(all.end(), out.begin(), out.end());
      std::sort(all.begin(), all.end());
      ASSERT_EQ(all, built) << "seed " << seed << " step " << step;
    }
  }
}

// The wall is copied, drawn from once, put back and used again for the indicator. Both the tile
// and the whole wall afterwards must be the same.
TEST(MajDora, WithoutSteeringItIsAPlainDraw) {
  ResetTable(4);
  SRand(5);
  MajWallBuild();
  TMajWall saved = g_maj_wall;
  int plain = MajWallDraw();
  TMajWall after_plain = g_maj_wall;
  g_maj_wall = saved;
  // The indicator uses one random number to pick the order of the computers, even when none of
  // them steers.
  RandScript({0});
  EXPECT_EQ(MajDrawDoraIndicator(), plain);
  EXPECT_EQ(memcmp(&after_plain, &g_maj_wall, sizeof after_plain), 0);
}

TEST(MajDora, TargetsSteerTheIndicator) {
  // Computer targets of kind 5: an indicator of kind 4 matches them all.
  struct {
    int lvl[3];
    int order;        // the draw that picks the order of the computers
    int steering;     // computer whose targets count
    int expected;     // tile answered
  } cases[] = {
      {{96, 0, 0}, 0, 0, 40},    // towards: the matching tile wins
      {{82, 0, 0}, 0, 0, 10},    // against: the plain one stays
      {{24, 82, 96}, 0, 1, 10},  // 24 goes on, 82 stops the scan
      {{0, 24, 96}, 0, 2, 40},   // a later computer replaces one that goes on
      {{24, 0, 0}, 0, 0, 40},
      {{82, 96, 0}, 1, 1, 40},   // order 1, 2, 0: computer 1 comes first
      {{0, 0, 0}, 0, -1, 10},    // no computer with a known code: a plain draw
  };
  for (const auto& c : cases) {
    ResetTable(4);
    for (int i = 0; i < 3; ++i) {
      g_maj_state.com_lvl[i] = c.lvl[i];
      // Computers that should not matter get 30, a kind without tiles, so an answer of 40 can come
      // only from the steering one. With steering at -1 all of them want kind 5, and still nothing
      // may be steered.
      for (int j = 0; j < 14; ++j) g_maj_state.com_end[i][j] = (i == c.steering || c.steering < 0) ? 5 : 30;
    }
    // A plain draw gives 10, the first tile, while 40 is the only tile of kind 4.
    LayWall({10, 40, 60, 70, 80, 90});
    RandScript({c.order});
    EXPECT_EQ(MajDrawDoraIndicator(), c.expected) << c.lvl[0] << " " << c.lvl[1] << " " << c.lvl[2];
    EXPECT_EQ(g_maj_wall.draw, 1);
    ExpectCountsMatch();
  }
}

// The dealer gets seat 0 and the others follow in turn, with the human after the computers. For
// four players, dealer 0 and counter 5 give (0 + 5) % 4 = 1: computer 1 has seat 0, computer 2 has
// 1, the human 2 and computer 0 has 3.
TEST(MajWinds, SeatsFromTheDealer) {
  const struct {
    int mode, tatioya, mawari;
    int com[3];
    int mine;
  } cases[] = {
      {4, 0, 0, {0, 1, 2}, 3}, {4, 3, 0, {1, 2, 3}, 0}, {4, 1, 2, {1, 2, 3}, 0}, {4, 0, 5, {3, 0, 1}, 2},
      {3, 0, 0, {0, 1, -7}, 2}, {3, 3, 0, {1, 2, -7}, 0}, {3, 2, 1, {0, 1, -7}, 2},
      {2, 0, 0, {0, -7, -7}, 2}, {2, 1, 0, {2, -7, -7}, 0}, {2, 0, 1, {2, -7, -7}, 0},
      // counters far out of range still seat everyone by their true sum
      {4, 0, INT32_MAX, {1, 2, 3}, 0}, {4, INT32_MAX, INT32_MAX, {2, 3, 0}, 1}, {4, -1, INT32_MIN, {1, 2, 3}, 0},
      {3, 1, INT32_MAX, {1, 2, -7}, 0}, {2, 0, INT32_MAX, {2, -7, -7}, 0},
  };
  for (const auto& c : cases) {
    ResetTable(c.mode);
    // Not a seat number, so a computer that does not play can be seen to keep its old value.
    for (int& k : g_maj_state.com_kaze) k = -7;
    g_maj_state.tatioya = c.tatioya;
    g_maj_state.ba_mawari = c.mawari;
    MajSetWinds();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_maj_state.com_kaze[i], c.com[i]) << c.mode << " " << c.tatioya << " " << c.mawari;
    EXPECT_EQ(g_maj_state.my_kaze, c.mine) << c.mode << " " << c.tatioya << " " << c.mawari;
  }
  // A mode that is not 2, 3 or 4 leaves the winds as they were.
  ResetTable(5);
  g_maj_state.my_kaze = 9;
  MajSetWinds();
  EXPECT_EQ(g_maj_state.my_kaze, 9);
}

TEST(MajTable, DealSortsThirteenTiles) {
  ResetTable(4);
  SRand(3);
  MajWallBuild();
  MajDealMyHand();
  EXPECT_EQ(g_maj_wall.draw, 13);
  EXPECT_EQ(g_maj_state.my_pre_te[13], 600);
  // Checks all 14 slots: the empty last one holds 600, which is above every tile.
  EXPECT_TRUE(std::is_sorted(g_maj_state.my_pre_te, g_maj_state.my_pre_te + 14));
  ExpectCountsMatch();
}

TEST(MajTable, SortKeepsTheMelds) {
  THand h = Hand("pon:777s 9m1m5p3s2z");
  MajSortHand(h.tiles, h.flags);
  // The pon stays in front although 27 is higher than the kinds after it, because slots with a
  // flag are not sorted. The empty slots come last.
  EXPECT_EQ(KindsRow(h.tiles), (std::vector<int>{27, 27, 27, 1, 9, 15, 23, 32, 0, 0, 0, 0, 0, 0}));
}

// The human's rows after a meld, as kinds, flags and called flags.
struct TMeldCase {
  int mode, discarder;
  const char* before;
  const char* op;   // chi / pon / kan
  const char* tile;
  int first_kind;   // chi only
  int result;       // kan only
  std::vector<int> kinds, flags, called;
};

void RunMeld(const TMeldCase& c) {
  ResetTable(c.mode);
  g_maj_state.last_sute_pl = c.discarder;
  SetPlayerHand(kMajHuman, Hand(c.before));
  int32_t* t = g_maj_state.my_pre_te;
  int32_t* f = g_maj_state.my_naki_flag;
  int32_t* k = g_maj_state.my_naki_flag2;
  // Copy 3 is the last one Hand gives out for these kinds, so in the closed and the added kan it
  // is the drawn tile itself.
  int tile = Kind(c.tile) * 10 + 3;
  std::string op = c.op;
  if (op == "chi") MajMeldChi(t, f, k, tile, c.first_kind);
  if (op == "pon") MajMeldPon(t, f, k, tile);
  if (op == "kan") {
    // Only the kan has an answer to check; chi and pon are judged by the rows they leave.
    EXPECT_EQ(MajMeldKan(t, f, k, tile), c.result) << c.before;
  }
  EXPECT_EQ(KindsRow(t), c.kinds) << c.before << " " << c.op;
  EXPECT_EQ(Row(f), c.flags) << c.before << " " << c.op;
  EXPECT_EQ(Row(k), c.called) << c.before << " " << c.op;
}

TEST(MajMelds, ChiPonKan) {
  // Fourteen zeros: the flags and called marks of a row in which nothing was melded.
  const std::vector<int> z(14, 0);
  // In a chi the called mark sits on the claimed tile. In a pon it shows who discarded: for four
  // players and a meld at slot 0, discarder 0 marks slot 0 + 2 - 0 = 2 and discarder 2 marks slot
  // 0. A kan puts four tiles into three slots, so the row ends up with one more empty slot.
  const TMeldCase cases[] = {
      {4, 2, "23m456p789s11z55s", "chi", "1m", 1, 0,
       {1, 2, 3, 14, 15, 16, 25, 25, 27, 28, 29, 31, 31, 0}, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {4, 2, "24m456p789s11z55s", "chi", "3m", 2, 0,
       {2, 3, 4, 14, 15, 16, 25, 25, 27, 28, 29, 31, 31, 0}, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // a chi the row cannot make changes nothing
      {4, 2, "24m456p789s11z55s", "chi", "3m", 1, 0,
       {2, 4, 14, 15, 16, 25, 25, 27, 28, 29, 31, 31, 0, 0}, z, z},
      // pon in 4 players: q = m + 2 - discarder
      {4, 0, "77s99m456p123s11z5s", "pon", "7s", 0, 0,
       {27, 27, 27, 9, 9, 14, 15, 16, 21, 22, 23, 25, 31, 31}, {4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {4, 2, "77s99m456p123s11z5s", "pon", "7s", 0, 0,
       {27, 27, 27, 9, 9, 14, 15, 16, 21, 22, 23, 25, 31, 31}, {4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {3, 1, "chi:123m 77s99m456p12s5s", "pon", "7s", 0, 0,
       {1, 2, 3, 27, 27, 27, 9, 9, 14, 15, 16, 21, 22, 25}, {1, 2, 3, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {3, 0, "chi:123m 77s99m456p12s5s", "pon", "7s", 0, 0,
       {1, 2, 3, 27, 27, 27, 9, 9, 14, 15, 16, 21, 22, 25}, {1, 2, 3, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {2, 0, "77s99m456p123s11z5s", "pon", "7s", 0, 0,
       {27, 27, 27, 9, 9, 14, 15, 16, 21, 22, 23, 25, 31, 31}, {4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // a pon without the pair in hand changes nothing
      {4, 0, "7s99m456p123s11z35s", "pon", "7s", 0, 0,
       {9, 9, 14, 15, 16, 21, 22, 23, 23, 25, 27, 31, 31, 0}, z, z},
      // closed kan of three held and the drawn fourth
      {4, 0, "777s99m456p12s11z5s+7s", "kan", "7s", 0, 1,
       {27, 27, 27, 9, 9, 14, 15, 16, 21, 22, 25, 31, 31, 0}, {-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, z},
      // open kan on a discard, called from player 1
      {4, 1, "777s99m456p12s11z5s", "kan", "7s", 0, 0,
       {27, 27, 27, 9, 9, 14, 15, 16, 21, 22, 25, 31, 31, 0}, {5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // added kan: the pon becomes the kan
      {4, 1, "chi:123m pon:777s 456p11z58s+7s", "kan", "7s", 0, 0,
       {1, 2, 3, 27, 27, 27, 14, 15, 16, 25, 28, 31, 31, 0}, {1, 2, 3, 5, 5, 5, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // a kan without four alike changes nothing
      {4, 1, "77s99m456p12s11z5s+7s", "kan", "7s", 0, 0,
       {9, 9, 14, 15, 16, 21, 22, 25, 27, 27, 31, 31, 0, 27}, z, z},
      // four melds already: nothing more is made
      {4, 1, "chi:123m pon:777s chi:456p chi:789p 5s", "pon", "5s", 0, 0,
       {1, 2, 3, 27, 27, 27, 14, 15, 16, 17, 18, 19, 25, 0}, {1, 2, 3, 4, 4, 4, 1, 2, 3, 1, 2, 3, 0, 0},
       {1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0}},
  };
  for (const TMeldCase& c : cases) RunMeld(c);
}

TEST(MajMelds, AddedKanWithoutRoomForItsGroupChangesNothing) {
  // Rows from the scripts whose pon does not start a slot group: the kan's
  // empty group would start at slot 12 and run past the row, or no group start
  // would be left empty at all.
  const struct {
    int32_t tiles[14];
    int32_t flags[14];
  } cases[] = {
      {{10, 20, 30, 40, 50, 60, 70, 80, 90, 110, 270, 271, 272, 273}, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 4, 4, 4, 0}},
      {{10, 270, 271, 272, 50, 60, 70, 110, 120, 130, 140, 150, 160, 273}, {1, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    ResetTable(4);
    TMajState& s = g_maj_state;
    memcpy(s.my_pre_te, c.tiles, sizeof c.tiles);
    memcpy(s.my_naki_flag, c.flags, sizeof c.flags);
    // Not zero, so a counter that was reset or raised would show in the comparison below.
    s.kan_kazu = 1;
    const TMajState before = s;
    EXPECT_EQ(MajMeldKan(s.my_pre_te, s.my_naki_flag, s.my_naki_flag2, 273), 0);
    // Compares the whole state, so a write past the end of a row is noticed as well.
    EXPECT_EQ(memcmp(&before, &s, sizeof before), 0) << "row or its neighbours changed";
  }
}

TEST(MajMelds, KanValuesAndCounter) {
  ResetTable(4);
  // Three kans fill slots 0 to 8. The 5s tiles 250, 251 and 252 follow in slots 9 to 11, 5p is in
  // 12 and the drawn 253 in 13.
  SetPlayerHand(kMajHuman, Hand("ankan:1111m ankan:2222m kan:3333m 555s5p+5s"));
  g_maj_state.kan_kazu = 3;
  // A fourth kan by a player who has three: no more kans this hand.
  EXPECT_EQ(MajMeldKan(g_maj_state.my_pre_te, g_maj_state.my_naki_flag, g_maj_state.my_naki_flag2, 253), 1);
  // The counter goes to -1 instead of 4, the value with which the human's kan check answers no.
  EXPECT_EQ(g_maj_state.kan_kazu, -1);
  EXPECT_EQ(g_maj_state.is_kan_cyokugo, 1);
  EXPECT_EQ(g_maj_state.my_pre_te[9], 250);
  EXPECT_EQ(g_maj_state.my_pre_te[10], 251);
  EXPECT_EQ(g_maj_state.my_pre_te[11], 252);
}

// The hand waits on 3s and 6s, kinds 23 and 26. One discard of either kind is enough for the
// answer 1.
TEST(MajTable, Furiten) {
  ResetTable(4);
  SetPlayerHand(kMajHuman, Hand("123m456p789s11z45s"));
  g_maj_state.my_sute[0] = 110;
  // Ends the list after 1z, which is not a wait.
  g_maj_state.my_sute[1] = -1;
  EXPECT_EQ(MajCheckFuriten(kMajHuman), 0);
  g_maj_state.my_sute[1] = 263;  // 6s: a wait
  g_maj_state.my_sute[2] = -1;
  EXPECT_EQ(MajCheckFuriten(kMajHuman), 1);
  // A full list without its end mark stops at its capacity.
  for (int& s : g_maj_state.com_sute[1]) s = 110;
  SetPlayerHand(1, Hand("123m456p789s11z45s"));
  EXPECT_EQ(MajCheckFuriten(1), 0);
  // 3s in the very last of the 40 entries must still be found, so the scan may not stop early.
  g_maj_state.com_sute[1][39] = 230;
  EXPECT_EQ(MajCheckFuriten(1), 1);
  // There is no player 9, and the answer is 0.
  EXPECT_EQ(MajCheckFuriten(9), 0);
}

// In mode 0 the drawn tile has to complete the four; in mode 1 four alike anywhere in the hand
// will do. In reach a kan is allowed only if the waits stay the same.
TEST(MajTable, HumansKanCheck) {
  const struct {
    const char* hand;
    int mode, reach, haitei, kan_kazu, expected;
  } cases[] = {
      {"111m456p789s2345s+1m", 0, 0, 0, 0, 1},
      {"111m456p789s2345s+1m", 0, 0, 1, 0, 0},   // last tile
      {"111m456p789s2345s+1m", 0, 0, 0, -1, 0},  // kans used up
      {"111m456p789s2345s+9m", 0, 0, 0, 0, 0},
      {"1111m456p789s234s+9m", 0, 0, 0, 0, 0},
      {"1111m456p789s234s+9m", 1, 0, 0, 0, 1},   // any four alike
      {"pon:111m 456p789s2345s+1m", 0, 0, 0, 0, 1},
      {"111m456p789s2345s+1m", 0, 1, 0, 0, 1},   // reach: the waits stay 2s 5s
      {"1112m456p789s567s+1m", 0, 1, 0, 0, 0},   // reach: 2m 3m would become 2m
  };
  for (const auto& c : cases) {
    ResetTable(4);
    SetPlayerHand(kMajHuman, Hand(c.hand));
    g_maj_state.my_is_reach = c.reach;
    g_maj_state.is_haitei = c.haitei;
    g_maj_state.kan_kazu = c.kan_kazu;
    std::vector<int> before = Row(g_maj_state.my_pre_te);
    std::vector<int> flags = Row(g_maj_state.my_naki_flag);
    EXPECT_EQ(MajMyCanKan(c.mode), c.expected) << c.hand << " reach " << c.reach;
    // The check must leave the row and its flags as it found them, whatever it tries out on the
    // way.
    EXPECT_EQ(Row(g_maj_state.my_pre_te), before);
    EXPECT_EQ(Row(g_maj_state.my_naki_flag), flags);
  }
}

// reach_sel_stat gets a 1 for each slot whose discard leaves the hand ready. Here that is only the
// drawn 3z in slot 13, which leaves the pairs 11z and 22z waiting.
TEST(MajTable, HumansReachCheck) {
  ResetTable(4);
  SetPlayerHand(kMajHuman, Hand("123m456p789s11z22z+3z"));
  std::vector<int> before = Row(g_maj_state.my_pre_te);
  EXPECT_EQ(MajMyReachCheck(), 1);
  EXPECT_EQ(Row(g_maj_state.reach_sel_stat), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Row(g_maj_state.my_pre_te), before);
  // Two tiles that each leave the hand ready.
  SetPlayerHand(kMajHuman, Hand("123m456p789s1z345s+9m"));
  EXPECT_EQ(MajMyReachCheck(), 1);
  // The 1z sorts into slot 12 and the 9m is in slot 13. Dropping either one leaves a wait on the
  // other.
  EXPECT_EQ(Row(g_maj_state.reach_sel_stat), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
  // In reach already: nothing marked.
  g_maj_state.my_is_reach = 1;
  EXPECT_EQ(MajMyReachCheck(), 0);
  // The marks of the earlier call are cleared, not just left out of the answer.
  EXPECT_EQ(Row(g_maj_state.reach_sel_stat), std::vector<int>(14, 0));
  // Called meld: the marks are made, the answer is no; a closed kan keeps it concealed.
  g_maj_state.my_is_reach = 0;
  SetPlayerHand(kMajHuman, Hand("chi:123m 456p789s11z22z+3z"));
  EXPECT_EQ(MajMyReachCheck(), 0);
  EXPECT_EQ(g_maj_state.reach_sel_stat[13], 1);
  SetPlayerHand(kMajHuman, Hand("ankan:1111m 456p789s11z22z+3z"));
  EXPECT_EQ(MajMyReachCheck(), 1);
}

// With three or four players the players who are not ready pay 30 in total, shared equally by
// those who are: for four players, two ready get 15 each and the other two pay 15 each. With two
// players 15 changes hands. Nobody pays if all or none are ready. The result is 1 when the dealer
// is ready and takes part.
TEST(MajTable, ExhaustiveDrawPayments) {
  const struct {
    int mode;
    int tenpai[3];
    bool human_ready;
    int in_suv;
    int dealer;  // seat-0 player: 0..2 computer, 3 human
    int delta[3];
    int human_delta;
    int result;
  } cases[] = {
      {4, {1, 0, 0}, false, 0, 0, {30, -10, -10}, -10, 1},
      {4, {1, 0, 0}, false, 0, 1, {30, -10, -10}, -10, 0},
      {4, {1, 1, 0}, false, 0, 3, {15, 15, -15}, -15, 0},
      {4, {1, 1, 0}, true, 0, 3, {10, 10, -30}, 10, 1},
      {4, {1, 1, 1}, true, 0, 3, {0, 0, 0}, 0, 1},          // everyone ready: nobody pays
      {4, {0, 0, 0}, false, 0, 3, {0, 0, 0}, 0, 0},
      {4, {1, 0, 0}, false, 1, 0, {0, -10, -10}, -10, 1},   // variant: the ready get nothing
      {3, {1, 0, 0}, false, 0, 0, {30, -15, 0}, -15, 1},
      {3, {1, 0, 0}, true, 0, 2, {15, -30, 0}, 15, 0},
      {3, {0, 0, 1}, false, 0, 2, {0, 0, 0}, 0, 0},         // computer 2 does not play
      {2, {1, 0, 0}, false, 0, 0, {15, 0, 0}, -15, 1},
      {2, {1, 0, 0}, true, 0, 0, {0, 0, 0}, 0, 1},
  };
  for (const auto& c : cases) {
    ResetTable(c.mode);
    for (int i = 0; i < 3; ++i) {
      g_maj_state.com_is_tenpai[i] = c.tenpai[i];
      g_maj_state.com_score[i] = 250;
      // Seat 0 marks the dealer. The others all get 1, since only the dealer's seat matters to
      // these cases.
      g_maj_state.com_kaze[i] = c.dealer == i ? 0 : 1;
    }
    g_maj_state.my_kaze = c.dealer == 3 ? 0 : 1;
    g_maj_state.my_score = 250;
    g_maj_state.in_suv = c.in_suv;
    // A computer's readiness is read from com_is_tenpai, but the human's follows from the tiles:
    // 45s with a pair waits for one tile, while 1z357s is still more than one tile away.
    SetPlayerHand(kMajHuman, Hand(c.human_ready ? "123m456p789s11z45s" : "123m456p789s1z357s"));
    EXPECT_EQ(MajSettleDraw(), c.result) << c.mode;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_maj_state.com_score[i], 250 + c.delta[i]) << c.mode << " computer " << i;
    EXPECT_EQ(g_maj_state.my_score, 250 + c.human_delta) << c.mode;
  }
}

// The first argument is the caller and the second the discarder, with 3 for the human. The next
// player in turn gives slot 2, the one opposite slot 1 and the one before slot 0: for computer 0
// of four, discarder 1 gives 2 and the human gives 0.
TEST(MajMelds, ComputerPonSlots) {
  ResetTable(4);
  EXPECT_EQ(MajComputerPonCalledSlot(0, 1), 2);
  EXPECT_EQ(MajComputerPonCalledSlot(0, 3), 0);
  EXPECT_EQ(MajComputerPonCalledSlot(2, 0), 1);
  // Nobody calls their own discard, so this answers -1, as does a caller that does not exist.
  EXPECT_EQ(MajComputerPonCalledSlot(2, 2), -1);
  EXPECT_EQ(MajComputerPonCalledSlot(5, 0), -1);
  ResetTable(3);
  EXPECT_EQ(MajComputerPonCalledSlot(1, 3), 2);
  EXPECT_EQ(MajComputerPonCalledSlot(0, 3), 0);
  ResetTable(2);
  // With two players the only opponent counts as sitting opposite, which gives the middle slot.
  EXPECT_EQ(MajComputerPonCalledSlot(0, 3), 1);
}

}  // namespace
