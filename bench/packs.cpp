// Pack speed targets: mounting a version 3 archive of 100,000 entries under
// 50 ms, a lookup under 1 us, a folder of 20,000 files scanned under 1 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/pack.h"
#include "tools/lib/arcpack.h"

namespace {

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
