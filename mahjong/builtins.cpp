// The mahjong built-ins: the scripts' only way into the mahjong game. Each
// one (the two settings getters aside) copies the game state in from the
// script variables, runs one step, copies it back and answers an int. The
// scripts hold the game's flow; the built-ins do the rule work.
//
// Arguments naming a player (0..2 computers, 3 the human), a computer, a
// tile or a kind are checked before anything is indexed by them: a bad one
// is reported and the built-in answers its failure value without touching
// the state.
#include "files/registry.h"
#include "mahjong/computer.h"
#include "mahjong/eval.h"
#include "mahjong/generator.h"
#include "mahjong/state.h"
#include "mahjong/wall.h"
#include "vm/dispatch.h"
#include "vm/script_error.h"

namespace {

// The load-step-store skeleton.
template <typename Step>
int WithState(Step step) {
  MajLoadState();
  int result = step();
  MajStoreState();
  return result;
}

// Reports an argument that names nothing; answers whether it was good.
bool Checked(bool good, const char* name, const char* what, int32_t value) {
  if (!good) ScriptError("%s : %sが正しくありません(%d)", name, what, value);
  return good;
}
bool Computer(const char* name, int32_t c) { return Checked(c >= 0 && c <= 2, name, "コンピュータの番号", c); }
bool Player(const char* name, int32_t p) { return Checked(MajIsPlayer(p), name, "プレイヤーの番号", p); }
bool Tile(const char* name, int32_t t) { return Checked(MajIsTileValue(t), name, "牌の値", t); }
bool KindArg(const char* name, int32_t k) { return Checked(MajIsKind(k), name, "牌の種類", k); }

// A step that answers nothing, as a built-in that answers 0.
template <void (*Step)()>
int Run0() {
  Step();
  return 0;
}

// A built-in whose one argument names a computer (a player): checked, then
// the step on the state.
template <typename Step>
int OnComputer(TArgs& a, const char* name, int failure, Step step) {
  const int c = a.Int(1);
  if (!Computer(name, c)) return failure;
  return WithState([&] { return step(c); });
}
template <typename Step>
int OnPlayer(TArgs& a, const char* name, Step step) {
  const int p = a.Int(1);
  if (!Player(name, p)) return 0;
  return WithState([&] { return step(p); });
}

// --- settings ----------------------------------------------------------------

int BiGetGameSpeed(TArgs&) { return GetGameSpeed(); }
int BiGetNanido(TArgs&) { return GetNanido(); }

// --- the generator and the computers -----------------------------------------

int BiComGenHands(TArgs&) { return WithState(Run0<MajGenComHands>); }

int BiComChi(TArgs& a) { return OnComputer(a, "maj_com_chi", 0, MajComTryChi); }
int BiComPon(TArgs& a) { return OnComputer(a, "maj_com_pon", 0, MajComTryPon); }
int BiComComplete(TArgs& a) { return OnComputer(a, "maj_com_complete", 0, MajComCompleteHand); }
int BiComDiscardPos(TArgs& a) { return OnComputer(a, "maj_com_discard_pos", 13, MajComDiscardPos); }
int BiComDraw(TArgs& a) { return OnComputer(a, "maj_com_draw", -1, MajComDraw); }
int BiComLoadTarget(TArgs& a) {
  return OnComputer(a, "maj_com_load_target", 0, [](int c) {
    MajComLoadTarget(c);
    return 0;
  });
}

// The tile is only compared by kind with the waits, so any value is taken
// (a script with no tile to avoid passes -1).
int BiComTenpai(TArgs& a) {
  const int t = a.Int(2);
  return OnComputer(a, "maj_com_tenpai", 0, [t](int c) { return MajComMakeTenpai(c, t); });
}

// --- evaluation ------------------------------------------------------------------

int BiWaitCount(TArgs& a) { return OnPlayer(a, "maj_wait_count", MajPlayerWaits); }
int BiEvaluate(TArgs& a) { return OnPlayer(a, "maj_evaluate", MajEvaluateWin); }
int BiIsFuriten(TArgs& a) { return OnPlayer(a, "maj_is_furiten", MajCheckFuriten); }

int BiMyIsWin(TArgs&) {
  return WithState([] { return MajEvaluateWin(kMajHuman) != 0 ? 1 : 0; });
}

// Copies the last evaluation into the result variables.
int BiGetYaku(TArgs&) {
  return WithState([] {
    TMajState& s = g_maj_state;
    const TMajEval& e = g_maj_eval;
    for (int i = 0; i < kMajYakuList; ++i) {
      s.yaku_no[i] = -1;
      if (e.yaku[i].yaku < 0) break;
      s.yaku_no[i] = e.yaku[i].yaku;
      s.yaku_han[i] = e.yaku[i].han;
    }
    s.yaku_han_total = e.han;
    s.yaku_fu_total = e.fu;
    s.yaku_man_total = MajLimitClass();
    s.yaku_score = e.total;
    s.yaku_score_ko = e.pay_second;
    s.yaku_score_oya = e.pay_first;
    s.yaku_is_tumo = e.is_tumo;
    s.yaku_is_reach = e.reach;
    s.yaku_my_kaze = e.seat_wind;
    return 0;
  });
}

// --- the human ---------------------------------------------------------------------

// The kan check computes nothing the scripts keep: the state is not stored.
int BiMyCanKan(TArgs& a) {
  const int mode = a.Int(1);
  MajLoadState();
  return MajMyCanKan(mode);
}

int BiMyReachCheck(TArgs&) {
  return WithState([] { return MajMyReachCheck(); });
}

int BiMyDeal(TArgs&) { return WithState(Run0<MajDealMyHand>); }

int BiMyDraw(TArgs&) {
  return WithState([] { return MajMyDraw(); });
}

// --- table steps on any player's rows ------------------------------------------

// A meld built-in: a player and a tile, then the step on that player's rows.
template <typename Step>
int OnRows(TArgs& a, const char* name, Step step) {
  const int p = a.Int(1);
  const int t = a.Int(2);
  if (!Player(name, p) || !Tile(name, t)) return 0;
  return WithState([&] {
    int32_t *tiles, *flags, *called;
    MajPlayerRows(p, &tiles, &flags, &called);
    return step(tiles, flags, called, t);
  });
}

int BiChi(TArgs& a) {
  const int first = a.Int(3);
  if (!KindArg("maj_chi", first)) return 0;
  return OnRows(a, "maj_chi", [first](int32_t* tiles, int32_t* flags, int32_t* called, int t) {
    MajMeldChi(tiles, flags, called, t, first);
    return 0;
  });
}

int BiKan(TArgs& a) { return OnRows(a, "maj_kan", MajMeldKan); }

int BiPon(TArgs& a) {
  return OnRows(a, "maj_pon", [](int32_t* tiles, int32_t* flags, int32_t* called, int t) {
    MajMeldPon(tiles, flags, called, t);
    return 0;
  });
}

int BiSortHand(TArgs& a) {
  return OnPlayer(a, "maj_sort_hand", [](int p) {
    int32_t *tiles, *flags, *called;
    MajPlayerRows(p, &tiles, &flags, &called);
    MajSortHand(tiles, flags);
    return 0;
  });
}

int BiSetWinds(TArgs&) { return WithState(Run0<MajSetWinds>); }

int BiRyukyoku(TArgs&) {
  return WithState([] { return MajSettleDraw(); });
}

// New dora and ura-dora indicators, at most six of each.
int BiAddDora(TArgs&) {
  return WithState([] {
    TMajState& s = g_maj_state;
    int n = 0;
    while (n < kMajDoraList && s.dora[n] != -1) ++n;
    if (n >= 6) return 0;
    s.dora[n] = MajDrawDoraIndicator();
    s.dora_ura[n] = MajDrawDoraIndicator();
    return 0;
  });
}

// --- the wall ------------------------------------------------------------------------

int BiDrawKind(TArgs& a) {
  const int k = a.Int(1);
  if (!KindArg("maj_draw_kind", k)) return -1;
  return WithState([k] { return MajWallTakeKind(k); });
}

int BiDraw(TArgs&) {
  return WithState([] { return MajWallDraw(); });
}

int BiInitWall(TArgs&) {
  return WithState([] {
    switch (g_maj_state.maj_mode) {
      case 2:
      case 4: MajWallBuild(); break;
      case 3: MajWallBuild3(); break;
      default: break;
    }
    return 0;
  });
}

// Only a tile that is out of the wall can go back: one still undrawn would
// be there twice.
int BiReturnTile(TArgs& a) {
  const int t = a.Int(1);
  if (!Tile("maj_return_tile", t)) return 0;
  for (int i = g_maj_wall.draw; i < g_maj_wall.size; ++i) {
    if (g_maj_wall.tiles[i] == t) {
      ScriptError("%s : 牌[%d]は山に残っています", "maj_return_tile", t);
      return 0;
    }
  }
  return WithState([t] {
    MajWallReturn(t);
    return 0;
  });
}

const TBuiltinDef kMahjongRows[] = {
    {"maj_get_game_speed", 0x140C298E, TBuiltinKind::Int, BiGetGameSpeed},
    {"maj_get_nanido", 0x0692314A, TBuiltinKind::Int, BiGetNanido},
    {"maj_com_gen_hands", 0x269BDA78, TBuiltinKind::Int, BiComGenHands},
    {"maj_wait_count", 0x23D5D11D, TBuiltinKind::Int, BiWaitCount},
    {"maj_evaluate", 0xAEFC64DA, TBuiltinKind::Int, BiEvaluate},
    {"maj_com_chi", 0xFB7FB744, TBuiltinKind::Int, BiComChi},
    {"maj_com_pon", 0xCA5C98F2, TBuiltinKind::Int, BiComPon},
    {"maj_com_complete", 0x0D36E2A7, TBuiltinKind::Int, BiComComplete},
    {"maj_com_tenpai", 0xBEF4EDFA, TBuiltinKind::Int, BiComTenpai},
    {"maj_my_is_win", 0x5C9761C5, TBuiltinKind::Int, BiMyIsWin},
    {"maj_my_can_kan", 0xB758AC4E, TBuiltinKind::Int, BiMyCanKan},
    {"maj_my_reach_check", 0x2C18D5A9, TBuiltinKind::Int, BiMyReachCheck},
    {"maj_com_discard_pos", 0x45E32EA6, TBuiltinKind::Int, BiComDiscardPos},
    {"maj_get_yaku", 0xE316A8F2, TBuiltinKind::Int, BiGetYaku},
    {"maj_com_load_target", 0xBB9D7A7F, TBuiltinKind::Int, BiComLoadTarget},
    {"maj_is_furiten", 0x6DDEB30E, TBuiltinKind::Int, BiIsFuriten},
    {"maj_set_winds", 0x1F5A14D4, TBuiltinKind::Int, BiSetWinds},
    {"maj_my_deal", 0xF5E5BE93, TBuiltinKind::Int, BiMyDeal},
    {"maj_chi", 0xE5A2CE14, TBuiltinKind::Int, BiChi},
    {"maj_kan", 0x850EECF4, TBuiltinKind::Int, BiKan},
    {"maj_pon", 0xD481E1A2, TBuiltinKind::Int, BiPon},
    {"maj_sort_hand", 0xEBB5886C, TBuiltinKind::Int, BiSortHand},
    {"maj_ryukyoku", 0x50CD2DCA, TBuiltinKind::Int, BiRyukyoku},
    {"maj_com_draw", 0xF0FD9886, TBuiltinKind::Int, BiComDraw},
    {"maj_add_dora", 0x2E99E98C, TBuiltinKind::Int, BiAddDora},
    {"maj_my_draw", 0xD583668C, TBuiltinKind::Int, BiMyDraw},
    {"maj_draw_kind", 0x1CD5BCA8, TBuiltinKind::Int, BiDrawKind},
    {"maj_draw", 0x62442EC6, TBuiltinKind::Int, BiDraw},
    {"maj_init_wall", 0xFAF17B1C, TBuiltinKind::Int, BiInitWall},
    {"maj_return_tile", 0xDA60F137, TBuiltinKind::Int, BiReturnTile},
};

}  // namespace

extern const TBuiltinTable kMahjongBuiltins = {"mahjong", kMahjongRows, sizeof kMahjongRows / sizeof kMahjongRows[0]};
