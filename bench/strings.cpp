// Name keys and case-free name compares run on every lookup.
#include <benchmark/benchmark.h>

#include "files/crc.h"
#include "files/sjis.h"

static void BM_Crc32Name(benchmark::State& state) {
  const char* name = "$main_loop@GLOBAL";
  for (auto _ : state) benchmark::DoNotOptimize(Crc32String(name));
}
BENCHMARK(BM_Crc32Name);

static void BM_Crc64Name(benchmark::State& state) {
  const char* name = "[bg][event]ev_0123_a.png";
  for (auto _ : state) benchmark::DoNotOptimize(Crc64String(name));
}
BENCHMARK(BM_Crc64Name);

// The names differ only in the case of ASCII letters, so the compare cannot stop early. The bytes
// 5C, 74 and 67 after each 83 are Shift-JIS trail bytes, not a backslash, "t" and "g".
static void BM_SjisStrICmp(benchmark::State& state) {
  const char* a = "BG\\\x83\x5C\x83\x74\x83\x67_EVENT_0123.PNG";
  const char* b = "bg\\\x83\x5C\x83\x74\x83\x67_event_0123.png";
  for (auto _ : state) benchmark::DoNotOptimize(SjisStrICmp(a, b));
}
BENCHMARK(BM_SjisStrICmp);
