// The script self-test of the mahjong built-ins: a game that declares the
// mahjong variables, deals and plays a four-player hand through the
// built-ins, settles the exhaustive draw, scores a known hand and ends with
// a failure code at the first wrong answer.
#include <filesystem>
#include <string>
#include <vector>

#include "mahjong/state.h"
#include "tests/selftest/selftest_game.h"
#include "tools/lib/host.h"

namespace {

std::string I(int v) { return "push.i " + std::to_string(v); }
std::string SetInt(const std::string& name, int v) { return "    " + I(v) + "\n    set.i int " + name + "\n"; }
// Element i (or [row][i]) of an int array.
std::string SetAt(const std::string& name, std::vector<int> subs, int v) {
  std::string out = "    " + I(v) + "\n";
  for (int s : subs) out += "    " + I(s) + "\n";
  return out + "    eset.i int " + name + " subs=" + std::to_string(subs.size()) + "\n";
}
std::string LoadAt(const std::string& name, std::vector<int> subs) {
  std::string out;
  for (int s : subs) out += "    " + I(s) + "\n";
  return out + "    eload int " + name + " subs=" + std::to_string(subs.size()) + "\n";
}
std::string Load(const std::string& name) { return "    load int " + name + "\n"; }
std::string Drop(const std::string& builtin, const std::vector<int>& args = {}) {
  std::string out;
  for (size_t i = args.size(); i-- > 0;) out += "    " + I(args[i]) + "\n";
  return out + "    builtin.drop " + builtin + " " + std::to_string(args.size()) + "\n";
}
std::string Call(const std::string& builtin, const std::vector<int>& args = {}) {
  std::vector<std::string> pushes;
  for (int a : args) pushes.push_back(I(a));
  return SelfTestCall(builtin, pushes);
}
std::string Is(int v) { return SelfTestCheck(I(v), "eq.i"); }
std::string AtLeast(int v) { return SelfTestCheck(I(v), "ge.i"); }
std::string Below(int v) { return SelfTestCheck(I(v), "lt.i"); }

// The game's variables, declared as its scripts declare them.
std::string Declarations() {
  std::string out;
  for (const TMajVarRow& row : kMajVarTable) {
    if (!row.is_array) {
      out += SetInt(row.name, 0);
      continue;
    }
    const bool per_computer = row.capacity == 42 || row.capacity == 120;
    out += per_computer ? Call("new_int_array", {3, row.capacity / 3}) : Call("new_int_array", {row.capacity});
    out += "    set.ia iarr " + std::string(row.name) + "\n";
  }
  for (int i = 0; i < 12; ++i) out += SetAt("@M_dora#@GLOBAL", {i}, -1) + SetAt("@M_dora_ura#@GLOBAL", {i}, -1);
  for (int i = 0; i < 40; ++i) {
    out += SetAt("@M_my_sute#@GLOBAL", {i}, -1);
    for (int c = 0; c < 3; ++c) out += SetAt("@M_com_sute#@GLOBAL", {c, i}, -1);
  }
  for (int i = 0; i < 14; ++i) out += SetAt("@M_my_pre_te#@GLOBAL", {i}, 600);
  return out;
}

// One turn round: the human draws and discards the drawn tile, the
// computers may call it, then each computer draws and picks its discard slot.
std::string Round() {
  std::string out = Call("maj_my_draw") + "    set.i int _t slot=0\n" + Load("_t slot=0") + AtLeast(10) +
                    Load("_t slot=0") + Below(374) + "    load int _t slot=0\n    push.i 13\n"
                    "    eset.i int @M_my_pre_te#@GLOBAL subs=1\n" +
                    Drop("maj_my_is_win") + SetAt("@M_my_pre_te#@GLOBAL", {13}, 600) +
                    "    load int _t slot=0\n    set.i int @M_last_sute@GLOBAL\n" + SetInt("@M_last_sute_pl@GLOBAL", 3);
  for (int c = 0; c < 2; ++c) out += Call("maj_com_pon", {c}) + Below(2) + Call("maj_com_chi", {c}) + Below(2);
  for (int c = 0; c < 3; ++c)
    out += Call("maj_com_draw", {c}) + AtLeast(10) + Call("maj_com_discard_pos", {c}) + Below(14);
  return out + "    load int @M_pi_tumo_nokori@GLOBAL pre--\n    pop\n";
}

std::string Listing(const std::string& wrong) {
  std::string body = Declarations() +
      // the settings
      Call("maj_get_nanido") + Is(3) + Call("maj_get_game_speed") + Is(2) +
      // a four-player hand: hand codes 1, 27 and 59 (the orphans with progress 12)
      SetInt("@M_maj_mode@GLOBAL", 4) + SetAt("@com_lvl#@GLOBAL", {0}, 1) + SetAt("@com_lvl#@GLOBAL", {1}, 27) +
      SetAt("@com_lvl#@GLOBAL", {2}, 59) + SetInt("@M_my_score@GLOBAL", 250) +
      SetAt("@M_com_score#@GLOBAL", {0}, 250) + SetAt("@M_com_score#@GLOBAL", {1}, 250) +
      SetAt("@M_com_score#@GLOBAL", {2}, 250) + Call("maj_init_wall") + Is(0) + Load("@M_pi_tumo_nokori@GLOBAL") +
      Is(70) + Drop("maj_set_winds") + Call("maj_com_gen_hands") + Is(0) +
      LoadAt("@M_com_te_susunda#@GLOBAL", {2}) + Is(12) + LoadAt("@M_com_end#@GLOBAL", {2, 0}) + Is(1) +
      LoadAt("@M_com_end#@GLOBAL", {2, 12}) + Is(37) + Drop("maj_my_deal") + LoadAt("@M_my_pre_te#@GLOBAL", {13}) +
      Is(600) + LoadAt("@M_my_pre_te#@GLOBAL", {0}) + AtLeast(10) + Call("maj_add_dora") + Is(0) +
      LoadAt("@M_dora#@GLOBAL", {0}) + AtLeast(10) + LoadAt("@M_dora#@GLOBAL", {1}) + Is(-1) +
      // the orphans computer made ready: it waits on at least one kind
      Call("maj_com_tenpai", {2, -1}) + Is(1) + SetAt("@M_com_is_tenpai#@GLOBAL", {2}, 1) +
      Drop("maj_com_load_target", {2}) + Call("maj_wait_count", {2}) + AtLeast(1) +
      LoadAt("@M_com_pre_te#@GLOBAL", {2, 13}) + Is(600);
  for (int i = 0; i < 12; ++i) body += Round();
  body +=
      // the exhaustive draw moves points between the players, never more
      Drop("maj_ryukyoku") + Load("@M_my_score@GLOBAL") + LoadAt("@M_com_score#@GLOBAL", {0}) + "    add.i\n" +
      LoadAt("@M_com_score#@GLOBAL", {1}) + "    add.i\n" + LoadAt("@M_com_score#@GLOBAL", {2}) + "    add.i\n" +
      Is(1000) +
      // a known hand: 123m 456m 789p 23s 99s drawing 1s, in reach, not the dealer
      SetInt("@M_my_is_reach@GLOBAL", 1) + SetInt("@M_my_reach_cyokugo@GLOBAL", 0) +
      SetInt("@M_my_kaze@GLOBAL", 1) + SetInt("@O_is_tumo@GLOBAL", 1) + SetAt("@M_dora#@GLOBAL", {0}, -1) +
      SetAt("@M_dora_ura#@GLOBAL", {0}, -1);
  const int hand[14] = {10, 20, 30, 40, 50, 60, 170, 180, 190, 220, 230, 290, 291, 210};
  for (int i = 0; i < 14; ++i) body += SetAt("@M_my_pre_te#@GLOBAL", {i}, hand[i]);
  body += Call("maj_evaluate", {3}) + Is(26) + Call("maj_my_is_win") + Is(1) + Call("maj_get_yaku") + Is(0) +
          // reach, pinfu, self-drawn
          LoadAt("@M_yaku_no#@GLOBAL", {0}) + Is(39) + LoadAt("@M_yaku_no#@GLOBAL", {1}) + Is(37) +
          LoadAt("@M_yaku_no#@GLOBAL", {2}) + Is(41) + LoadAt("@M_yaku_no#@GLOBAL", {3}) + Is(-1) +
          Load("@M_yaku_score@GLOBAL") + Is(26) + Load("@M_yaku_fu_total@GLOBAL") + Is(20) +
          Load("@M_yaku_my_kaze@GLOBAL") + Is(1) +
          // three players: no 2m; a player count of 5 builds nothing
          SetInt("@M_maj_mode@GLOBAL", 3) + Call("maj_init_wall") + Is(0) + Load("@M_pi_tumo_nokori@GLOBAL") +
          Is(55) + Call("maj_draw_kind", {2}) + Is(-1) + Call("maj_draw_kind", {35}) + AtLeast(350) +
          SetInt("@M_maj_mode@GLOBAL", 5) + SetInt("@M_pi_tumo_nokori@GLOBAL", 7) + Call("maj_init_wall") + Is(0) +
          Load("@M_pi_tumo_nokori@GLOBAL") + Is(7) + wrong;
  return ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         "init:\n    push.i 0\n    ret\n"
         "main:\n    line 1\n    locals int\n" +
         body +
         "    builtin.drop exit 0\n"
         "fail:\n    builtin.drop 0xBAD0BAD0 0\n    ret\n";
}

class MahjongSelfTest : public SelfTestGame {
 protected:
  // The difficulty and game speed the getters must read.
  void SetUp() override {
    SelfTestGame::SetUp();
    const std::string dir = root_ + "/settings/SELFTEST/GAME";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(WriteHostFile((dir + "/settings.ini").c_str(), "NANIDO=3\nGameSpeed=2\n"));
  }
};

TEST_F(MahjongSelfTest, EveryAnswerIsRight) { EXPECT_EQ(RunGame(Listing("")), 0); }

TEST_F(MahjongSelfTest, AWrongAnswerEndsTheGameWithAFailure) {
  EXPECT_EQ(RunGame(Listing(Call("maj_draw_kind", {2}) + Is(20))), 255);
}

}  // namespace
