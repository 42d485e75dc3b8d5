// Speed of the hand evaluator: complete-hand evaluations (target: 500,000 a
// second on one core) and wait searches (target: 200,000 a second).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "mahjong/eval.h"
#include "mahjong/state.h"

namespace {

// Concealed tiles in the usual notation ("123m456p789s11z"), ascending.
std::vector<int32_t> Tiles(const std::string& text) {
  std::vector<int32_t> out;
  std::string digits;
  // Copies given out so far of each kind, kept across the whole text: in "2233445566778p8p" the
  // first 8p becomes 180 and the last 181. The highest index is 30 + 9 = 39.
  int used[40] = {};
  for (char ch : text) {
    if (ch >= '1' && ch <= '9') {
      digits.push_back(ch);
      continue;
    }
    // Digits wait for the letter after them. A letter other than m, p or s counts as z, so "11z"
    // gives 310 and 311.
    int base = ch == 'm' ? 0 : ch == 'p' ? 10 : ch == 's' ? 20 : 30;
    for (char d : digits) {
      int kind = base + (d - '0');
      out.push_back(kind * 10 + used[kind]++);
    }
    digits.clear();
  }
  return out;
}

// Writes all 14 slots, so nothing of the previous hand stays behind: the 13 tiles of
// "1112345678999m" leave slot 13 at 600, above the tile numbers these hands give.
void SetHuman(const std::vector<int32_t>& tiles) {
  for (int i = 0; i < 14; ++i) {
    g_maj_state.my_pre_te[i] = i < static_cast<int>(tiles.size()) ? tiles[i] : 600;
    g_maj_state.my_naki_flag[i] = 0;
  }
}

const char* const kComplete[] = {
    "234567m23478s22p6s", "123456789m23499p", "11223344556677m", "19m19p19s12345677z",
    "111333m555p77799s", "123m456p789s11z789m", "112233m456p789s55s", "2233445566778p8p",
};
const char* const kReady[] = {
    "1112345678999m", "234567m23478s22p", "123m456p789s1122z", "19m19p19s1234567z",
    "1122m3344p5566s7z", "123m456p789s11z45s", "2345678m345p66s", "111222333m4567p",
};

void BM_EvaluateCompleteHand(benchmark::State& state) {
  MajResetState();
  g_maj_state.maj_mode = 4;
  g_maj_state.my_kaze = 1;
  g_maj_state.my_is_reach = 1;
  std::vector<std::vector<int32_t>> hands;
  // Parsed before the loop, so that the timing covers just the copy into g_maj_state and the
  // evaluation.
  for (const char* h : kComplete) hands.push_back(Tiles(h));
  size_t i = 0;
  for (auto _ : state) {
    SetHuman(hands[i]);
    benchmark::DoNotOptimize(MajEvaluateWin(kMajHuman));
    i = (i + 1) % hands.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateCompleteHand);

void BM_FindWaits(benchmark::State& state) {
  MajResetState();
  g_maj_state.maj_mode = 4;
  std::vector<std::vector<int32_t>> hands;
  for (const char* h : kReady) hands.push_back(Tiles(h));
  size_t i = 0;
  for (auto _ : state) {
    SetHuman(hands[i]);
    benchmark::DoNotOptimize(MajPlayerWaits(kMajHuman));
    i = (i + 1) % hands.size();
  }
  // One search an iteration, so items per second compares directly with the target.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindWaits);

}  // namespace
