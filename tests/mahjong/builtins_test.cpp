// The mahjong built-ins, called as the interpreter calls them with the
// game's script variables in place; and a driver that plays whole hands
// through them the way a game's scripts do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/registry.h"
#include "hand.h"
#include "mahjong/eval.h"
#include "mahjong/generator.h"
#include "mahjong/state.h"
#include "mahjong/wall.h"
#include "platform/msgbox.h"
#include "platform/random.h"
#include "script_table.h"
#include "vm/dispatch.h"
#include "vm/script_error.h"

namespace {

// Runs the mahjong built-ins by name and checks what they return and what they leave in the script
// variables, the wall and the error log. Each test starts from a script table and an empty wall
// made by the fixture, writes its input into the variables, calls a built-in and reads the results
// back from the same variables. The second half plays whole hands: a driver holds pointers into
// the script table, takes the turns, and after each discard checks that no tile is in two places.
// The wall has to be built before tiles are drawn, and an evaluation has to run before its yaku
// are fetched.
int Call(const char* name, const std::vector<int>& args = {}) { return CallBuiltinByName(name, args); }

// Copies a hand into a player's script rows.
void ScriptHand(int player, const THand& h) {
  // Player 3 is the human, with rows of its own. Computers 0 to 2 share one array with 14 entries
  // each, so computer 2 starts at entry 28.
  const bool human = player == 3;
  int32_t* tiles = human ? VarInts("@M_my_pre_te#@GLOBAL") : VarInts("@M_com_pre_te#@GLOBAL") + 14 * player;
  int32_t* flags = human ? VarInts("@M_my_naki_flag#@GLOBAL") : VarInts("@M_com_naki_flag#@GLOBAL") + 14 * player;
  int32_t* called = human ? VarInts("@M_my_naki_flag2#@GLOBAL") : VarInts("@M_com_naki_flag2#@GLOBAL") + 14 * player;
  // The sizes come from THand's arrays, so those must stay int32_t and no longer than 14 entries,
  // or a computer's hand would spill into the next one's row.
  memcpy(tiles, h.tiles, sizeof h.tiles);
  memcpy(flags, h.flags, sizeof h.flags);
  memcpy(called, h.called, sizeof h.called);
}

// Nothing checks count against the variable's length; the caller must pass no more entries than
// the variable has.
void FillVar(const char* name, int count, int32_t value) {
  int32_t* v = VarInts(name);
  for (int i = 0; i < count; ++i) v[i] = value;
}

class MajBuiltinsTest : public ::testing::Test {
 protected:
  // The variables must be defined before they are filled. An entry of -1 means empty: 40 discards
  // for the human, 3 x 40 for the computers. Mode is the number of players. Boxes and errors are
  // cleared last, so whatever a test finds there came from the test itself.
  void SetUp() override {
    MajResetState();
    MajWallClear();
    DefineAll();
    FillVar("@M_dora#@GLOBAL", 12, -1);
    FillVar("@M_dora_ura#@GLOBAL", 12, -1);
    FillVar("@M_my_sute#@GLOBAL", 40, -1);
    FillVar("@M_com_sute#@GLOBAL", 120, -1);
    VarInt("@M_maj_mode@GLOBAL") = 4;
    HeadlessClearBoxes();
    ClearScriptErrorLog();
  }
  void TearDown() override { FreeScriptTable(); }
};

TEST_F(MajBuiltinsTest, OneTableOfIntBuiltins) {
  const char* names[] = {"maj_get_game_speed", "maj_get_nanido", "maj_com_gen_hands", "maj_wait_count",
                         "maj_evaluate", "maj_com_chi", "maj_com_pon", "maj_com_complete", "maj_com_tenpai",
                         "maj_my_is_win", "maj_my_can_kan", "maj_my_reach_check", "maj_com_discard_pos",
                         "maj_get_yaku", "maj_com_load_target", "maj_is_furiten", "maj_set_winds", "maj_my_deal",
                         "maj_chi", "maj_kan", "maj_pon", "maj_sort_hand", "maj_ryukyoku", "maj_com_draw",
                         "maj_add_dora", "maj_my_draw", "maj_draw_kind", "maj_draw", "maj_init_wall",
                         "maj_return_tile"};
  // Paired with names by position: a name added or moved there needs its key at the same index
  // here, as the loop below checks entry i of both.
  const uint32_t keys[] = {0x140C298E, 0x0692314A, 0x269BDA78, 0x23D5D11D, 0xAEFC64DA, 0xFB7FB744, 0xCA5C98F2,
                           0x0D36E2A7, 0xBEF4EDFA, 0x5C9761C5, 0xB758AC4E, 0x2C18D5A9, 0x45E32EA6, 0xE316A8F2,
                           0xBB9D7A7F, 0x6DDEB30E, 0x1F5A14D4, 0xF5E5BE93, 0xE5A2CE14, 0x850EECF4, 0xD481E1A2,
                           0xEBB5886C, 0x50CD2DCA, 0xF0FD9886, 0x2E99E98C, 0xD583668C, 0x1CD5BCA8, 0x62442EC6,
                           0xFAF17B1C, 0xDA60F137};
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
    const TBuiltinDef* def = FindBuiltin(keys[i]);
    // Must be an ASSERT, since the next lines read through def.
    ASSERT_NE(def, nullptr) << names[i];
    EXPECT_STREQ(def->name, names[i]);
    EXPECT_EQ(def->kind, TBuiltinKind::Int) << names[i];
  }
}

TEST_F(MajBuiltinsTest, TheGettersReadTheSettingsWithoutTheState) {
  // The test changes both settings, so the old values are kept here and put back at the end for
  // the tests that follow.
  const int nanido = GetNanido(), speed = GetGameSpeed();
  SetNanido(3);
  SetGameSpeed(2);
  Var("@M_maj_mode@GLOBAL")->hash = 1;  // a missing variable would show its box on a copy
  EXPECT_EQ(Call("maj_get_nanido"), 3);
  EXPECT_EQ(Call("maj_get_game_speed"), 2);
  EXPECT_TRUE(HeadlessBoxes().empty());
  // Every other built-in copies both ways: one box each way.
  EXPECT_EQ(Call("maj_draw"), -1);
  // The draw itself gave -1 because the fixture left the wall empty; the two boxes come from the
  // copying.
  EXPECT_EQ(HeadlessBoxes().size(), 2u);
  // The kan check copies in only.
  Call("maj_my_can_kan", {0});
  // The box list is not cleared in between, so the count runs on: 2 from the draw and 1 from this
  // call.
  EXPECT_EQ(HeadlessBoxes().size(), 3u);
  SetNanido(nanido);
  SetGameSpeed(speed);
}

TEST_F(MajBuiltinsTest, GetYakuWritesTheLastEvaluation) {
  // Reach, one-shot, pinfu, self-drawn and a dora (indicator 1m): five yaku.
  ScriptHand(3, Hand("123m456m789p23s99s+1s"));
  // The hand above has 13 tiles and, after the plus sign, the drawn one. These flags add the yaku
  // that the tiles alone cannot show.
  VarInt("@M_my_is_reach@GLOBAL") = 1;
  VarInt("@M_my_reach_cyokugo@GLOBAL") = 1;
  VarInt("@M_my_kaze@GLOBAL") = 1;
  VarInt("@O_is_tumo@GLOBAL") = 1;
  // A tile's value divided by 10 is its kind, so 10 is a 1m. As an indicator it makes 2m the dora,
  // and the hand holds one 2m.
  VarInts("@M_dora#@GLOBAL")[0] = 10;
  EXPECT_GT(Call("maj_evaluate", {3}), 0);
  EXPECT_EQ(Call("maj_get_yaku"), 0);
  const int32_t* no = VarInts("@M_yaku_no#@GLOBAL");
  const int32_t* han = VarInts("@M_yaku_han#@GLOBAL");
  EXPECT_EQ((std::vector<int>(no, no + 6)), (std::vector<int>{39, 40, 37, 41, 61, -1}));

  // Three yaku now: entries 0..2, -1 in entry 3, entry 4 kept from before.
  VarInt("@M_my_reach_cyokugo@GLOBAL") = 0;
  // With one-shot and the indicator gone, yaku 40 and 61 drop out of the list and 39, 37 and 41
  // remain.
  VarInts("@M_dora#@GLOBAL")[0] = -1;
  EXPECT_EQ(Call("maj_evaluate", {3}), 26);  // 20 fu 3 han, non-dealer
  EXPECT_EQ(Call("maj_get_yaku"), 0);
  // The 61 in entry 4 is left from the evaluation before, so a reader of this list has to stop at
  // the first -1.
  EXPECT_EQ((std::vector<int>(no, no + 6)), (std::vector<int>{39, 37, 41, -1, 61, -1}));
  EXPECT_EQ((std::vector<int>(han, han + 3)), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(VarInt("@M_yaku_fu_total@GLOBAL"), 20);
  EXPECT_EQ(VarInt("@M_yaku_han_total@GLOBAL"), 3);
  // Scores are in hundreds. The base is 20 x 2^(3+2) = 640; four times that is 2,560, rounded up
  // to 2,600, hence 26. The shares are rounded separately, 1,280 to 13 and 640 to 7, so 13 + 7 + 7
  // = 27 does not match the total.
  EXPECT_EQ(VarInt("@M_yaku_score@GLOBAL"), 26);
  EXPECT_EQ(VarInt("@M_yaku_score_oya@GLOBAL"), 13);
  EXPECT_EQ(VarInt("@M_yaku_score_ko@GLOBAL"), 7);
  EXPECT_EQ(VarInt("@M_yaku_man_total@GLOBAL"), 0);
  EXPECT_EQ(VarInt("@M_yaku_is_tumo@GLOBAL"), 1);
  EXPECT_EQ(VarInt("@M_yaku_is_reach@GLOBAL"), 1);
  EXPECT_EQ(VarInt("@M_yaku_my_kaze@GLOBAL"), 1);
  EXPECT_EQ(Call("maj_my_is_win"), 1);
  EXPECT_TRUE(HeadlessBoxes().empty());
}

TEST_F(MajBuiltinsTest, DoraIndicatorsStopAtSix) {
  Call("maj_init_wall");
  EXPECT_EQ(Call("maj_add_dora"), 0);
  EXPECT_TRUE(MajIsTileValue(VarInts("@M_dora#@GLOBAL")[0]));
  EXPECT_TRUE(MajIsTileValue(VarInts("@M_dora_ura#@GLOBAL")[0]));
  EXPECT_EQ(VarInts("@M_dora#@GLOBAL")[1], -1);  // the scripts keep the rest at -1
  // One call takes two tiles from the wall, the indicator and the one under it.
  EXPECT_EQ(g_maj_wall.draw, 2);
  for (int i = 1; i < 6; ++i) Call("maj_add_dora");
  // These are copies, not pointers, so they keep the state after six indicators for comparison
  // with the state after the seventh call.
  std::vector<int> dora(VarInts("@M_dora#@GLOBAL"), VarInts("@M_dora#@GLOBAL") + 12);
  std::vector<int> ura(VarInts("@M_dora_ura#@GLOBAL"), VarInts("@M_dora_ura#@GLOBAL") + 12);
  EXPECT_EQ(dora[6], -1);
  // The seventh call also answers 0, so the return value does not tell whether an indicator was
  // added.
  EXPECT_EQ(Call("maj_add_dora"), 0);
  EXPECT_EQ(dora, std::vector<int>(VarInts("@M_dora#@GLOBAL"), VarInts("@M_dora#@GLOBAL") + 12));
  EXPECT_EQ(ura, std::vector<int>(VarInts("@M_dora_ura#@GLOBAL"), VarInts("@M_dora_ura#@GLOBAL") + 12));
  // Six calls of two tiles each; the seventh drew nothing.
  EXPECT_EQ(g_maj_wall.draw, 12);
}

TEST_F(MajBuiltinsTest, WallBuiltins) {
  VarInt("@M_maj_mode@GLOBAL") = 5;
  // A mode of 5 builds no wall, yet the answer is 0 as it is for a good mode; only the size shows
  // the difference.
  EXPECT_EQ(Call("maj_init_wall"), 0);
  EXPECT_EQ(g_maj_wall.size, 0);
  VarInt("@M_maj_mode@GLOBAL") = 3;
  EXPECT_EQ(Call("maj_init_wall"), 0);
  // The full 136 tiles less the seven kinds 2m to 8m, four of each: 136 - 28 = 108.
  EXPECT_EQ(g_maj_wall.size, 108);
  // 108 less three hands of 13 and 14 tiles kept back is 55. The count already allows for the
  // hands although none has been dealt here.
  EXPECT_EQ(VarInt("@M_pi_tumo_nokori@GLOBAL"), 55);
  EXPECT_EQ(Call("maj_draw_kind", {2}), -1);  // no 2m with three players
  // The last digit tells the four copies of a kind apart, so dividing by 10 gives the kind again.
  // A fifth request finds none left.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Call("maj_draw_kind", {35}) / 10, 35);
  EXPECT_EQ(Call("maj_draw_kind", {35}), -1);
  const int t = Call("maj_draw");
  EXPECT_TRUE(MajIsTileValue(t));
  EXPECT_EQ(Call("maj_return_tile", {t}), 0);
  // Four draws by kind and one plain draw make 5, and the returned tile takes one off. The refused
  // requests do not count.
  EXPECT_EQ(g_maj_wall.draw, 4);
  ExpectCountsMatch();
  EXPECT_TRUE(HeadlessBoxes().empty());
}

TEST_F(MajBuiltinsTest, BadArgumentsAreReportedAndChangeNothing) {
  Call("maj_init_wall");
  // Kept to show that no refused call touches the wall. The wall has to be built first, also
  // because the last row of the table tries to return tiles[50], which has not been drawn.
  const TMajWall wall = g_maj_wall;
  struct {
    const char* name;
    std::vector<int> args;
    // What a refused call returns: -1 where a tile is expected, 13 (the drawn tile's slot) for a
    // discard position, otherwise 0.
    int answer;
  } rows[] = {
      {"maj_com_chi", {3}, 0},           {"maj_com_pon", {-1}, 0},
      {"maj_com_complete", {7}, 0},      {"maj_com_tenpai", {3, 10}, 0},
      {"maj_com_discard_pos", {5}, 13},  {"maj_com_load_target", {3}, 0},
      {"maj_com_draw", {-2}, -1},        {"maj_wait_count", {4}, 0},
      {"maj_evaluate", {-1}, 0},         {"maj_is_furiten", {100}, 0},
      {"maj_chi", {4, 10, 1}, 0},        {"maj_chi", {3, 5, 1}, 0},
      {"maj_chi", {3, 10, 40}, 0},       {"maj_kan", {3, 600}, 0},
      {"maj_pon", {3, -1}, 0},           {"maj_sort_hand", {9}, 0},
      {"maj_draw_kind", {10}, -1},       {"maj_draw_kind", {-3}, -1},
      {"maj_return_tile", {9999}, 0},    {"maj_return_tile", {g_maj_wall.tiles[50]}, 0},
  };
  for (const auto& r : rows) {
    // Cleared for each row, so that the single entry expected below belongs to this call.
    ClearScriptErrorLog();
    EXPECT_EQ(Call(r.name, r.args), r.answer) << r.name;
    ASSERT_EQ(ScriptErrorLog().size(), 1u) << r.name;
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the built-in's name.
    EXPECT_EQ(ScriptErrorLog()[0].rfind(r.name, 0), 0u) << ScriptErrorLog()[0];
  }
  EXPECT_EQ(memcmp(&wall, &g_maj_wall, sizeof wall), 0);
}

TEST_F(MajBuiltinsTest, TheKanCheckStoresNothing) {
  ScriptHand(3, Hand("1111m234p567s99s+5z"));
  VarInt("@O_is_haitei@GLOBAL") = 0;
  // The argument matters: with the same four 1m in hand, 1 finds a kan and 0 does not.
  EXPECT_EQ(Call("maj_my_can_kan", {1}), 1);
  EXPECT_EQ(Call("maj_my_can_kan", {0}), 0);
  VarInt("@O_is_haitei@GLOBAL") = 1;
  EXPECT_EQ(Call("maj_my_can_kan", {1}), 0);
}

// --- whole hands -------------------------------------------------------------------

// Exhaustive-draw payments typed from the rules: by player count and ready
// players, what each non-ready player pays and each ready one receives.
constexpr int kPay[5][4] = {{}, {}, {0, 15, 0, 0}, {0, 15, 30, 0}, {0, 10, 15, 30}};
// Indexed by player count, then by ready players; rows 0 and 1 are unused. Both tables must
// balance: with four players and one ready, three pay 10 and one gets 30; with three ready, one
// pays 30 and three get 10 each.
constexpr int kReceive[5][4] = {{}, {}, {0, 15, 0, 0}, {0, 30, 15, 0}, {0, 30, 15, 10}};

// The script variables a hand uses, found once.
struct TScriptVars {
  // These point into the script table itself, so a write through them is what the next built-in
  // sees. They must not be used once the table has been freed.
  int32_t *my_tiles, *my_flags, *my_called, *my_sute, *com_tiles, *com_flags, *com_called, *com_sute;
  int32_t *com_tenpai, *com_reach, *com_naki, *com_progress, *com_kaze, *com_score, *com_end2, *reach_sel;
  int32_t *com_lvl, *com_tuyosa, *com_luck, *com_unluck, *dora, *ura;
  int32_t *mode, *tumo_nokori, *last_sute, *last_sute_pl, *is_tumo, *my_score, *my_kaze, *my_reach, *kan_kazu;
  int32_t *tatioya, *ba_mawari, *ba_kaze, *con_en, *in_suv, *my_luck, *my_unluck, *is_kan, *haitei;

  // Must run after the variables are defined. Looking the names up once spares thousands of hands
  // the search.
  void Find() {
    my_tiles = VarInts("@M_my_pre_te#@GLOBAL");
    my_flags = VarInts("@M_my_naki_flag#@GLOBAL");
    my_called = VarInts("@M_my_naki_flag2#@GLOBAL");
    my_sute = VarInts("@M_my_sute#@GLOBAL");
    com_tiles = VarInts("@M_com_pre_te#@GLOBAL");
    com_flags = VarInts("@M_com_naki_flag#@GLOBAL");
    com_called = VarInts("@M_com_naki_flag2#@GLOBAL");
    com_sute = VarInts("@M_com_sute#@GLOBAL");
    com_tenpai = VarInts("@M_com_is_tenpai#@GLOBAL");
    com_reach = VarInts("@M_com_is_reach#@GLOBAL");
    com_naki = VarInts("@M_com_do_naki#@GLOBAL");
    com_progress = VarInts("@M_com_te_susunda#@GLOBAL");
    com_kaze = VarInts("@M_com_kaze#@GLOBAL");
    com_score = VarInts("@M_com_score#@GLOBAL");
    com_end2 = VarInts("@M_com_end2#@GLOBAL");
    reach_sel = VarInts("@M_reach_sel_stat#@GLOBAL");
    com_lvl = VarInts("@com_lvl#@GLOBAL");
    com_tuyosa = VarInts("@com_tuyosa#@GLOBAL");
    com_luck = VarInts("@com_luck#@GLOBAL");
    com_unluck = VarInts("@com_unluck#@GLOBAL");
    dora = VarInts("@M_dora#@GLOBAL");
    ura = VarInts("@M_dora_ura#@GLOBAL");
    // Single variables are kept by address as well, so that assigning through the pointer changes
    // the variable and not a copy.
    mode = &VarInt("@M_maj_mode@GLOBAL");
    tumo_nokori = &VarInt("@M_pi_tumo_nokori@GLOBAL");
    last_sute = &VarInt("@M_last_sute@GLOBAL");
    last_sute_pl = &VarInt("@M_last_sute_pl@GLOBAL");
    is_tumo = &VarInt("@O_is_tumo@GLOBAL");
    my_score = &VarInt("@M_my_score@GLOBAL");
    my_kaze = &VarInt("@M_my_kaze@GLOBAL");
    my_reach = &VarInt("@M_my_is_reach@GLOBAL");
    kan_kazu = &VarInt("@M_kan_kazu@GLOBAL");
    tatioya = &VarInt("@M_tatioya@GLOBAL");
    ba_mawari = &VarInt("@M_ba_mawari@GLOBAL");
    ba_kaze = &VarInt("@M_ba_kaze@GLOBAL");
    con_en = &VarInt("@ConEn@GLOBAL");
    in_suv = &VarInt("@InSuv@GLOBAL");
    my_luck = &VarInt("@M_my_luck@GLOBAL");
    my_unluck = &VarInt("@M_my_unluck@GLOBAL");
    is_kan = &VarInt("@O_is_kan_cyokugo@GLOBAL");
    haitei = &VarInt("@O_is_haitei@GLOBAL");
  }
};

// Win also covers a computer that declares a win but scores nothing. WallOut means that a draw
// found no tile although the count of remaining draws had not run out. Draw is also returned when
// a hand is abandoned after a failed check.
enum class THandEnd { Draw, Win, WallOut };

// Plays one hand the way a game's scripts do: turns by seat wind, each
// player draws and discards, computers become ready when their progress
// counter says, call on discards and win by their targets; the human wins,
// calls pon, declares kans and reach when it can.
class THandDriver {
 public:
  // A driver is good for one hand: its counters and turns_ start at zero and are not reset by
  // Play.
  THandDriver(TScriptVars& v, int players, uint32_t seed) : v_(v), players_(players), rng_(seed) {}

  THandEnd Play(uint32_t seed) {
    SetUpHand();
    // This generator is separate from rng_, which makes the driver's own choices; both seeds must
    // be the same to replay a hand.
    SRand(seed);
    // Order matters: the wall depends on the mode set in SetUpHand, the hands need the wall, and
    // SeatOrder below needs the winds.
    Call("maj_init_wall");
    Call("maj_set_winds");
    Call("maj_com_gen_hands");
    Call("maj_my_deal");
    Call("maj_add_dora");
    for (int c = 0; c < players_ - 1; ++c) Call("maj_com_load_target", {c});
    std::vector<int> order = SeatOrder();
    int turn = 0;
    // The cap only keeps a faulty hand from looping for ever; reaching it is reported as a
    // failure.
    for (int step = 0; step < 400; ++step) {
      if (*v_.tumo_nokori <= 0) return SettleDraw();
      if (HasFailure()) return THandEnd::Draw;
      const int p = order[turn];
      // Counted down before the turn, so that the last-tile flag is already set while the last
      // tile is being played.
      --*v_.tumo_nokori;
      *v_.haitei = *v_.tumo_nokori == 0 ? 1 : 0;
      int discard;
      if (p == 3) {
        discard = HumanTurn();
      } else {
        discard = ComputerTurn(p);
      }
      if (discard == kWin) return THandEnd::Win;
      if (discard == kWallOut) return THandEnd::WallOut;
      // Has to come before Reactions, which puts the discard into hands for a moment while it also
      // stands in a discard list.
      CheckTiles();
      *v_.last_sute = discard;
      *v_.last_sute_pl = p;
      int caller = -1;
      if (Reactions(p, order, turn, &caller)) return THandEnd::Win;
      // A call moves the turn straight to the caller's seat and skips any seats between. Without
      // one the next seat follows, the last seat wrapping round to the first.
      if (caller >= 0) {
        turn = static_cast<int>(std::find(order.begin(), order.end(), caller) - order.begin());
      } else {
        turn = (turn + 1) % static_cast<int>(order.size());
      }
    }
    ADD_FAILURE() << "the hand did not end";
    return THandEnd::Draw;
  }

  int wins = 0, draws = 0, ready_at_draw = 0, calls = 0, kans = 0, no_yaku = 0;

 private:
  // Turn functions return either a tile or one of these two codes, which must therefore stay
  // outside the range of tile values.
  static constexpr int kWin = -100;
  static constexpr int kWallOut = -101;

  int32_t* ComRow(int32_t* base, int c) { return base + 14 * c; }
  // Gives 0 to n - 1, so n must be above 0; Chance(3) == 0 holds about one time in three.
  int Chance(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  void SetUpHand() {
    *v_.mode = players_;
    for (int c = 0; c < 3; ++c) {
      v_.com_lvl[c] = 1 + Chance(kMajHandCodes);
      v_.com_tuyosa[c] = Chance(4);
      v_.com_luck[c] = Chance(12);
      v_.com_unluck[c] = Chance(40);
      v_.com_tenpai[c] = 0;
      v_.com_reach[c] = 0;
    }
    *v_.my_luck = Chance(10);
    *v_.my_unluck = Chance(20);
    *v_.tatioya = Chance(players_ == 2 ? 2 : 4);
    *v_.ba_mawari = Chance(4);
    *v_.ba_kaze = Chance(2);
    *v_.con_en = Chance(2);
    *v_.in_suv = Chance(8) == 0 ? 1 : 0;
    *v_.my_reach = 0;
    *v_.kan_kazu = 0;
    *v_.is_kan = 0;
    *v_.is_tumo = 0;
    // 600 marks an empty hand slot, while the discard and indicator lists below use -1.
    for (int i = 0; i < 14; ++i) {
      v_.my_tiles[i] = 600;
      v_.my_flags[i] = 0;
      v_.my_called[i] = 0;
    }
    for (int i = 0; i < 42; ++i) {
      v_.com_tiles[i] = 600;
      v_.com_flags[i] = 0;
      v_.com_called[i] = 0;
    }
    std::fill(v_.my_sute, v_.my_sute + 40, -1);
    std::fill(v_.com_sute, v_.com_sute + 120, -1);
    std::fill(v_.dora, v_.dora + 12, -1);
    std::fill(v_.ura, v_.ura + 12, -1);
  }

  // Sorting pairs of wind and player puts the lowest wind first. If computers 0 and 1 have winds 2
  // and 0 and the human has 1, the order is {1, 3, 0}.
  std::vector<int> SeatOrder() {
    std::vector<std::pair<int, int>> seats;
    for (int c = 0; c < players_ - 1; ++c) seats.push_back({v_.com_kaze[c], c});
    seats.push_back({*v_.my_kaze, 3});
    std::sort(seats.begin(), seats.end());
    std::vector<int> order;
    for (auto& s : seats) order.push_back(s.second);
    return order;
  }

  // The first -1 is the end of the list. When all 40 entries are taken, the tile is dropped
  // without notice.
  static void Append(int32_t* list, int tile) {
    for (int i = 0; i < 40; ++i) {
      if (list[i] == -1) {
        list[i] = tile;
        return;
      }
    }
  }
  // The called tile leaves its discarder's list.
  void TakeLastDiscard(int discarder) {
    int32_t* list = discarder == 3 ? v_.my_sute : v_.com_sute + 40 * discarder;
    int n = 0;
    while (n < 40 && list[n] != -1) ++n;
    // The newest entry is the called tile, because the discarder appended it just before the
    // reactions. An empty list is left alone.
    if (n > 0) list[n - 1] = -1;
  }

  // Counts the flagged entries at the front of the row, where called tiles lie; the result is also
  // the first slot that may be discarded. One pon gives 3.
  int Melded(const int32_t* flags) {
    int m = 0;
    while (m < 14 && flags[m] != 0) ++m;
    return m;
  }

  // The human discards the tile in `slot`; the drawn tile takes its place.
  int HumanDiscard(int slot) {
    // The tile is read before slot 13 overwrites it. Slot 13 itself needs no special case: it is
    // copied onto itself and then emptied.
    int t = v_.my_tiles[slot];
    v_.my_tiles[slot] = v_.my_tiles[13];
    v_.my_tiles[13] = 600;
    Call("maj_sort_hand", {3});
    Append(v_.my_sute, t);
    return t;
  }

  int HumanTurn() {
    int t = Call("maj_my_draw");
    if (t < 0) return kWallOut;
    // Slot 13 is the place for the drawn tile, and the win, kan and reach checks that follow need
    // it there.
    v_.my_tiles[13] = t;
    *v_.is_tumo = 1;
    if (Call("maj_my_is_win") == 1) {
      EXPECT_EQ(Call("maj_get_yaku"), 0);
      EXPECT_GT(VarInt("@M_yaku_score@GLOBAL"), 0);
      ++wins;
      return kWin;
    }
    *v_.is_tumo = 0;
    *v_.is_kan = 0;
    // A kan with the drawn tile, then the replacement draw and a new indicator.
    if (Chance(2) == 0 && Call("maj_my_can_kan", {0}) == 1) {
      Call("maj_kan", {3, t});
      ++kans;
      int r = Call("maj_draw");
      if (r < 0) return kWallOut;
      // The replacement takes the drawn tile's place, so the win check and the discard below treat
      // it like any draw.
      v_.my_tiles[13] = r;
      Call("maj_add_dora");
      if (Call("maj_my_is_win") == 1) {
        ++wins;
        return kWin;
      }
    }
    // The conditions run from left to right: the built-in is not asked once reach is declared, and
    // chance decides only when reach is possible.
    if (*v_.my_reach == 0 && Call("maj_my_reach_check") == 1 && Chance(2) == 0) {
      *v_.my_reach = 1;
      // The first slot marked 1 is discarded. If none is marked, the next test discards the drawn
      // tile, since reach is now set.
      for (int i = 0; i < 14; ++i)
        if (v_.reach_sel[i] == 1) return HumanDiscard(i);
    }
    if (*v_.my_reach != 0) return HumanDiscard(13);
    // Called tiles stay put: with m = 3 the slot is 3 + (0 to 10), that is 3 to 13.
    const int m = Melded(v_.my_flags);
    return HumanDiscard(m + Chance(14 - m));
  }

  int ComputerTurn(int c) {
    int32_t* tiles = ComRow(v_.com_tiles, c);
    // com_progress holds the number of turns a computer must have taken before it may win or get
    // ready.
    if (v_.com_tenpai[c] == 0 && turns_[c] >= v_.com_progress[c]) {
      if (Chance(30) == 0 && Call("maj_com_complete", {c}) == 1) {
        // The scripts decide the computer wins now, with its target from
        // the wall; the hand ends whether it scores or not.
        *v_.is_tumo = 1;
        if (Call("maj_evaluate", {c}) > 0) {
          Call("maj_get_yaku");
          ++wins;
        } else {
          // Counted apart from wins, although the hand still ends with kWin.
          ++no_yaku;
        }
        return kWin;
      }
      if (Call("maj_com_tenpai", {c, *v_.last_sute}) == 1) {
        v_.com_tenpai[c] = 1;
        v_.com_reach[c] = VarInts("@M_com_do_reach#@GLOBAL")[c];
        // The target is loaded again after the ready flag is set, and the hand it gives must wait
        // for at least one tile.
        Call("maj_com_load_target", {c});
        EXPECT_GE(Call("maj_wait_count", {c}), 1);
      }
    }
    ++turns_[c];
    int t = Call("maj_com_draw", {c});
    if (t < 0) return kWallOut;
    if (v_.com_tenpai[c] != 0) {
      // The drawn tile is lent to slot 13 for the evaluation only. It is discarded below, and if
      // it stayed here CheckTiles would find it twice.
      tiles[13] = t;
      *v_.is_tumo = 1;
      int value = Call("maj_evaluate", {c});
      *v_.is_tumo = 0;
      tiles[13] = 600;
      if (value > 0) {
        ++wins;
        return kWin;
      }
    } else {
      // Only the range of the position is checked; the tile that goes to the discard list is the
      // drawn one.
      int pos = Call("maj_com_discard_pos", {c});
      EXPECT_TRUE(pos >= 0 && pos <= 13);
      Call("maj_com_load_target", {c});
    }
    Append(v_.com_sute + 40 * c, t);
    return t;
  }

  // Wins on the discard, then calls. True when the hand ended.
  bool Reactions(int p, const std::vector<int>& order, int turn, int* caller) {
    // Kept in a local because a pon by the human replaces last_sute further down.
    const int d = *v_.last_sute;
    *v_.is_tumo = 0;
    if (p != 3) {
      // The discard is tried as the fourteenth tile and taken out again before any return, so the
      // hand is unchanged if play goes on.
      v_.my_tiles[13] = d;
      bool win = Call("maj_my_is_win") == 1 && Call("maj_is_furiten", {3}) == 0;
      v_.my_tiles[13] = 600;
      if (win) {
        ++wins;
        return true;
      }
    }
    for (int c = 0; c < players_ - 1; ++c) {
      if (c == p || v_.com_tenpai[c] == 0) continue;
      int32_t* tiles = ComRow(v_.com_tiles, c);
      tiles[13] = d;
      int value = Call("maj_evaluate", {c});
      tiles[13] = 600;
      if (value > 0 && Call("maj_is_furiten", {c}) == 0) {
        ++wins;
        return true;
      }
    }
    // Calls come after all wins, and pon before chi, so a chi cannot take a tile that another
    // computer wants for a pon.
    for (int c = 0; c < players_ - 1; ++c) {
      if (c == p) continue;
      if (Call("maj_com_pon", {c}) == 1) {
        ++calls;
        TakeLastDiscard(p);
        *caller = c;
        return false;
      }
    }
    // Only the seat after the discarder may call chi, and only if it is a computer.
    const int next = order[(turn + 1) % order.size()];
    if (next != 3 && Call("maj_com_chi", {next}) == 1) {
      ++calls;
      TakeLastDiscard(p);
      *caller = next;
      return false;
    }
    // The human calls pon now and then, and discards at once.
    if (p != 3 && *v_.my_reach == 0 && Chance(3) == 0) {
      const int m = Melded(v_.my_flags);
      int same = 0;
      for (int i = m; i < 13; ++i)
        if (v_.my_tiles[i] / 10 == d / 10) ++same;
      // Two matching tiles and the discard make the pon. The limit on m allows it only with at
      // most two sets of three already called.
      if (same >= 2 && m <= 6) {
        Call("maj_pon", {3, d});
        ++calls;
        TakeLastDiscard(p);
        const int after = Melded(v_.my_flags);
        EXPECT_EQ(after, m + 3);
        int slot = after + Chance(14 - after);
        int t = v_.my_tiles[slot];
        v_.my_tiles[slot] = 600;
        Call("maj_sort_hand", {3});
        Append(v_.my_sute, t);
        *v_.last_sute = t;
        *v_.last_sute_pl = 3;
        // The human has already discarded here, so the turn goes to the seat after the human. This
        // discard gets no reactions of its own.
        const int me = static_cast<int>(std::find(order.begin(), order.end(), 3) - order.begin());
        *caller = order[(me + 1) % order.size()];
        return false;
      }
    }
    return false;
  }

  THandEnd SettleDraw() {
    int ready = 0;
    bool is_ready[4] = {};
    for (int c = 0; c < players_ - 1; ++c)
      if (v_.com_tenpai[c] != 0) is_ready[c] = true, ++ready;
    // The human counts as ready whenever the hand waits for something, whether or not reach was
    // declared.
    if (Call("maj_wait_count", {3}) > 0) is_ready[3] = true, ++ready;
    int before[4] = {v_.com_score[0], v_.com_score[1], v_.com_score[2], *v_.my_score};
    Call("maj_ryukyoku");
    int after[4] = {v_.com_score[0], v_.com_score[1], v_.com_score[2], *v_.my_score};
    int sum_before = 0, sum_after = 0;
    for (int p : {0, 1, 2, 3}) {
      // Computers that are not playing must keep their scores; with two players those are
      // computers 1 and 2.
      if (p != 3 && p >= players_ - 1) {
        EXPECT_EQ(after[p], before[p]);
        continue;
      }
      sum_before += before[p];
      sum_after += after[p];
      // With four ready players nobody pays. This case must be caught first, since the tables have
      // no column 4.
      if (ready > 3) {
        EXPECT_EQ(after[p], before[p]);
      } else if (is_ready[p]) {
        // With in_suv set, ready players receive nothing while the others still pay, which is why
        // the sums are compared only when it is 0.
        EXPECT_EQ(after[p] - before[p], *v_.in_suv ? 0 : kReceive[players_][ready]) << "ready " << ready;
      } else {
        EXPECT_EQ(before[p] - after[p], kPay[players_][ready]) << "ready " << ready;
      }
    }
    if (*v_.in_suv == 0) {
      EXPECT_EQ(sum_after, sum_before);
    }
    ++draws;
    ready_at_draw += ready;
    return THandEnd::Draw;
  }

  // Every real tile is in one place at most: the wall, a hand, a discard
  // list, a dora indicator, a computer's meld or a ready computer's hand;
  // and the wall's counts agree with its undrawn tiles.
  void CheckTiles() {
    bool seen[400] = {};
    auto see = [&](int t) {
      // Empty markers such as 600 and -1 have to be turned away before the value is used as an
      // index into seen.
      if (!MajIsTileValue(t)) return;
      if (seen[t]) ADD_FAILURE() << "tile " << t << " twice";
      seen[t] = true;
    };
    int all[40] = {}, free[40] = {};
    // Undrawn tiles run from draw to size. The first count takes them all, the second leaves out
    // reserved ones; both are indexed by kind.
    for (int i = g_maj_wall.draw; i < g_maj_wall.size; ++i) {
      see(g_maj_wall.tiles[i]);
      ++all[g_maj_wall.tiles[i] / 10];
      if (g_maj_wall.reserved[i] == 0) ++free[g_maj_wall.tiles[i] / 10];
    }
    if (memcmp(all, g_maj_wall.count_all, sizeof all) != 0 || memcmp(free, g_maj_wall.count_free, sizeof free) != 0)
      ADD_FAILURE() << "the wall's counts are off";
    for (int i = 0; i < 14; ++i) see(v_.my_tiles[i]);
    for (int i = 0; i < 40; ++i) see(v_.my_sute[i]);
    for (int i = 0; i < 120; ++i) see(v_.com_sute[i]);
    for (int i = 0; i < 12; ++i) {
      see(v_.dora[i]);
      see(v_.ura[i]);
    }
    // Unflagged entries of a computer that is not ready are skipped, as they may repeat tiles that
    // are counted elsewhere.
    for (int c = 0; c < players_ - 1; ++c) {
      const int32_t* tiles = ComRow(v_.com_tiles, c);
      const int32_t* flags = ComRow(v_.com_flags, c);
      for (int i = 0; i < 14; ++i)
        if (flags[i] != 0 || v_.com_tenpai[c] != 0) see(tiles[i]);
    }
  }

  bool HasFailure() { return ::testing::Test::HasFailure(); }

  TScriptVars& v_;
  int players_;
  std::mt19937 rng_;
  int turns_[3] = {};
};

TEST_F(MajBuiltinsTest, WholeHandsPlayThroughTheBuiltins) {
  TScriptVars v;
  v.Find();
  for (int players : {2, 3, 4}) {
    int wins = 0, draws = 0, wall_out = 0, calls = 0, kans = 0, ready = 0;
    for (uint32_t seed = 0; seed < 1000; ++seed) {
      // The product wraps round as unsigned arithmetic; as the factor is odd, each seed gives the
      // driver a different start value.
      THandDriver driver(v, players, seed * 2654435761u + players);
      THandEnd end = driver.Play(seed);
      if (end == THandEnd::WallOut) ++wall_out;
      wins += driver.wins;
      draws += driver.draws;
      calls += driver.calls;
      kans += driver.kans;
      ready += driver.ready_at_draw;
      // The message is built only when the check fails, so the first box is never read from an
      // empty list.
      ASSERT_TRUE(HeadlessBoxes().empty()) << "players " << players << " seed " << seed << ": "
                                           << HeadlessBoxes()[0].text;
      ASSERT_FALSE(HasFailure()) << "players " << players << " seed " << seed;
    }
    // The hands end both ways, and the computers call and get ready.
    EXPECT_GT(wins, 100) << players;
    // These are low floors for 1000 hands, meant to show that each kind of event happens, not to
    // fix its frequency.
    EXPECT_GT(draws, 20) << players;
    EXPECT_GT(calls, 100) << players;
    EXPECT_GT(ready, 20) << players;
    EXPECT_EQ(wall_out, 0) << players;
    RecordProperty("players" + std::to_string(players),
                   std::to_string(wins) + " wins, " + std::to_string(draws) + " draws, " + std::to_string(calls) +
                       " calls, " + std::to_string(kans) + " kans");
  }
}

}  // namespace
