// The settings store on a settings file grown to 1 MB (20,000 values), beside
// the anchor: a plain read of the same file. A read of a value answers from
// memory; a read after another program changed the file reads and parses it
// again; a write that changes a value writes the file once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/settings.h"

namespace {

constexpr const char* G = "BENCH";
constexpr const char* L = "SETTINGS";

// A store with a 1 MB file; answers the file's path.
const std::string& Store() {
  static std::string path = [] {
    char tmpl[] = "/tmp/ovrani-bench-settings-XXXXXX";
    std::string root = mkdtemp(tmpl) ? tmpl : "/tmp";
    SettingsSetRoot(root);
    SettingsWrite(G, L, "Seed", "0", false);
    std::string file = SettingsFilePath(G, L);
    std::string text;
    char line[96];
    for (int i = 0; text.size() < 1000000; ++i) {
      snprintf(line, sizeof line, "Value%05d=%d some text to fill a line of the file\n", i, i * 7);
      text += line;
    }
    FILE* f = fopen(file.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(SettingsRootFolder(), ec);
    });
    return file;
  }();
  return path;
}

void BM_PlainReadOfTheFile(benchmark::State& state) {
  const std::string& path = Store();
  std::string data(2 << 20, '\0');
  for (auto _ : state) {
    FILE* f = fopen(path.c_str(), "rb");
    size_t n = fread(data.data(), 1, data.size(), f);
    fclose(f);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PlainReadOfTheFile)->Unit(benchmark::kMicrosecond);

void BM_ReadAValue(benchmark::State& state) {
  Store();
  std::string v;
  for (auto _ : state) benchmark::DoNotOptimize(SettingsRead(G, L, "value10000", &v));
}
BENCHMARK(BM_ReadAValue)->Unit(benchmark::kMicrosecond);

void BM_ReadAfterTheFileChanged(benchmark::State& state) {
  const std::string& path = Store();
  std::string v;
  const std::string other = path + ".other";
  for (auto _ : state) {
    state.PauseTiming();
    // Another program's write: a new file renamed over the old one.
    std::filesystem::copy_file(path, other, std::filesystem::copy_options::overwrite_existing);
    rename(other.c_str(), path.c_str());
    state.ResumeTiming();
    benchmark::DoNotOptimize(SettingsRead(G, L, "value10000", &v));
  }
}
BENCHMARK(BM_ReadAfterTheFileChanged)->Unit(benchmark::kMicrosecond);

void BM_WriteAChangedValue(benchmark::State& state) {
  Store();
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SettingsWrite(G, L, "Value10000", std::to_string(++i % 2).c_str(), false));
}
BENCHMARK(BM_WriteAChangedValue)->Unit(benchmark::kMicrosecond);

void BM_WriteAnUnchangedValue(benchmark::State& state) {
  Store();
  SettingsWrite(G, L, "Value10000", "same", false);
  for (auto _ : state) benchmark::DoNotOptimize(SettingsWrite(G, L, "Value10000", "same", false));
}
BENCHMARK(BM_WriteAnUnchangedValue)->Unit(benchmark::kMicrosecond);

}  // namespace
