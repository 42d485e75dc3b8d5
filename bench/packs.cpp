// Pack speed targets: mounting a version 3 archive of 100,000 entries under
// 50 ms, a lookup under 1 us, a folder of 20,000 files scanned under 1 s.
// The mount is timed twice: again and again in this process, and once in a
// fresh process per iteration, as start-up mounts its packs with nothing
// allocated before (the allocator cold, no page of the heap touched yet).
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/pack.h"
#include "tools/lib/arcpack.h"
#include "tools/lib/host.h"

namespace {

constexpr const char* kMountOnceVariable = "OVRANI_BENCH_MOUNT_ONCE";

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Started again by the fresh-process benchmark with the variable naming the
// pack: mounts it before anything else of the program runs, prints the
// milliseconds it took and ends.
const bool g_mount_once = [] {
  const char* name = getenv(kMountOnceVariable);
  if (name == nullptr) return false;
  const double start = NowMs();
  const int rc = MountPack(name, 0);
  const double ms = NowMs() - start;
  printf("%d %.6f\n", rc, ms);
  fflush(stdout);
  _exit(0);
}();

const std::string& Root() {
  static const std::string root = [] {
    char tmpl[] = "/tmp/ovrani_bench_packs_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    return std::string(tmpl);
  }();
  return root;
}

const std::string& BigArchive() {
  static const std::string name = [] {
    std::vector<TArcSource> sources;
    sources.reserve(100000);
    for (int i = 0; i < 100000; ++i) sources.push_back({"file" + std::to_string(i) + ".png", "", "x"});
    std::string error;
    std::string path = Root() + "/big.arc";
    if (!WriteArchive(3, sources, path, &error)) abort();
    return Root() + "/big";
  }();
  return name;
}

const std::string& BigFolder() {
  static const std::string name = [] {
    std::string folder = Root() + "/folder";
    for (int d = 0; d < 20; ++d) {
      std::string sub = folder + "/sub" + std::to_string(d);
      std::filesystem::create_directories(sub);
      for (int i = 0; i < 1000; ++i) {
        FILE* f = fopen((sub + "/f" + std::to_string(d * 1000 + i) + ".png").c_str(), "wb");
        if (!f) abort();
        fclose(f);
      }
    }
    return folder;
  }();
  return name;
}

void BM_MountArchive100k(benchmark::State& state) {
  const std::string& name = BigArchive();
  for (auto _ : state) {
    if (MountPack(name.c_str(), 0) != 2) state.SkipWithError("mount failed");
    state.PauseTiming();
    UnmountAllPacks();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MountArchive100k)->Unit(benchmark::kMillisecond);

// The same mount in a fresh process each iteration; the time is the mount's
// alone, measured in that process ("warm_ms" is the in-process mount of the
// same archive in this run, "x_warm" the ratio).
void BM_MountArchive100kFreshProcess(benchmark::State& state) {
  const std::string& name = BigArchive();
  const std::string out = Root() + "/mount_once.txt";
  // The warm figure of this run, beside it.
  double warm = 0;
  for (int i = 0; i < 5; ++i) {
    const double start = NowMs();
    MountPack(name.c_str(), 0);
    warm += NowMs() - start;
    UnmountAllPacks();
  }
  warm /= 5;
  double total = 0;
  setenv(kMountOnceVariable, name.c_str(), 1);
  for (auto _ : state) {
    std::string text;
    int rc = -1;
    double ms = 0;
    if (RunHostProgram({"/proc/self/exe"}, out) != 0 || !ReadHostFile(out.c_str(), &text) ||
        sscanf(text.c_str(), "%d %lf", &rc, &ms) != 2 || rc != 2) {
      state.SkipWithError("the fresh process did not mount the archive");
      break;
    }
    state.SetIterationTime(ms / 1e3);
    total += ms;
  }
  unsetenv(kMountOnceVariable);
  if (state.iterations() == 0) return;
  state.counters["warm_ms"] = warm;
  state.counters["x_warm"] = warm > 0 ? total / static_cast<double>(state.iterations()) / warm : 0;
}
BENCHMARK(BM_MountArchive100kFreshProcess)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_LookupArchive(benchmark::State& state) {
  UnmountAllPacks();
  MountPack(BigArchive().c_str(), 0);
  int i = 0;
  char name[32];
  for (auto _ : state) {
    snprintf(name, sizeof name, "FILE%d.png", (i++ * 7919) % 100000);
    benchmark::DoNotOptimize(GetPackFileSize(name));
  }
  UnmountAllPacks();
}
BENCHMARK(BM_LookupArchive);

void BM_ScanFolder20k(benchmark::State& state) {
  const std::string& folder = BigFolder();
  for (auto _ : state) {
    if (MountPack(folder.c_str(), 0) != 0) state.SkipWithError("mount failed");
    state.PauseTiming();
    UnmountAllPacks();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ScanFolder20k)->Unit(benchmark::kMillisecond);

void BM_LookupLooseMissing(benchmark::State& state) {
  UnmountAllPacks();
  MountPack(BigFolder().c_str(), 0);
  for (auto _ : state) benchmark::DoNotOptimize(PackFileExists("absent.png"));
  UnmountAllPacks();
}
BENCHMARK(BM_LookupLooseMissing);

}  // namespace
