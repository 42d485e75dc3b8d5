// Save speed targets: a save of 10,000 values or of a 1 MB blob written in
// under 10 ms and loaded in under 20 ms. Each benchmark runs its anchor in
// the same run and reports the ratio: for a write, a plain write and fsync
// of the same number of bytes to a new file; for a load, reading the same
// file whole into memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "files/save_folder.h"
#include "platform/backend.h"
#include "platform/file_replace.h"
#include "save/save_file.h"
#include "tools/lib/ovoasm.h"
#include "vm/object.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

// The assembled script that Read hands out; empty until Folder has run.
std::vector<uint8_t> g_object;

// Query and Read ignore the name, so whatever object is asked for is the one in g_object.
bool Query(const char*, uint64_t* time) {
  *time = 1;
  return true;
}
bool Read(const char*, std::vector<uint8_t>* bytes) {
  *bytes = g_object;
  return true;
}

// The static's initialiser does the process-wide set-up on the first call; later calls just return
// the path.
const std::string& Folder() {
  static const std::string folder = [] {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/ovrani_bench_saves_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    PlatformSelectBackend(TBackend::Headless);
    std::string error;
    if (!AssembleObject(".lines 2\n.entry main\n.func \"$main@GLOBAL\" main\nmain:\n    ret\n", &g_object, &error))
      abort();
    SetObjectSource(TObjectSource{Query, Read, nullptr});
    SetSaveFolderCurrent(tmpl);
    TSaveFolderKeys keys;
    keys.release_mode = 1;
    SetupSaveFolders(keys);
    return std::string(tmpl);
  }();
  return folder;
}

// Wall time and not processor time, so that waiting for the disk counts in both the save and its
// anchor.
double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The value comes in as a copy, so setting the hash and scope here leaves the caller's own
// untouched.
void Store(uint32_t hash, TValue v) {
  v.hash = hash;
  v.scope = kScopeSaveGlobal;
  StoreVariable(&v, nullptr);
}

// A game at its save point: 10,000 values (ints, strings, small arrays,
// some sharing a payload), or one string of 1 MB.
void MakeGame(bool big_blob) {
  // Must come first: LoadScriptObject below depends on the object source that Folder installs.
  Folder();
  FreeAllThreads();
  ResetSaveGlobals();
  ResetSaveSnapshot();
  TThread* main = NewScriptThread(0);
  SetCurrentThread(main);
  // Gives the new thread a place in real script code, the lone "ret" that Folder assembled.
  main->frames[0].ip = LoadScriptObject("BENCH")->code;
  if (big_blob) {
    TValue v{};
    v.type = kTypeString;
    std::string text(1 << 20, 'x');
    v.s = NewString(text.data(), static_cast<int64_t>(text.size()));
    Store(1, v);
  } else {
    // One array behind every fourth value (i % 4 == 3), 2,500 in all. The count goes up by one for
    // each of them, and the release after the loop gives up the hold this function had from
    // NewArray.
    TArray* shared = NewArray(kTypeIntArray, 1, 1, 8);
    for (uint32_t i = 0; i < 10000; ++i) {
      TValue v{};
      switch (i % 4) {
        case 0:
          v.type = kTypeInt;
          v.i = static_cast<int32_t>(i);
          break;
        case 1:
          v.type = kTypeString;
          v.s = NewStringZ(("value " + std::to_string(i)).c_str());
          break;
        case 2:
          v.type = kTypeIntArray;
          v.a = NewArray(kTypeIntArray, 1, 1, 4);
          break;
        default:
          v.type = kTypeIntArray;
          v.a = shared;
          ++shared->count;
          break;
      }
      // Hashes run from 1 to 10,000 without a repeat, so no value takes another's place.
      Store(i + 1, v);
    }
    ReleaseArray(shared);
  }
  // The snapshot comes last, once the variables, the thread and both flags are in place.
  SaveState().save_enabled = SaveState().save_menu_enabled = 1;
  TakeSaveSnapshot();
}

// The anchor of a write: the same bytes to a new file, written and synced.
double PlainWrite(const std::string& path, const std::string& bytes) {
  double t0 = Now();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A short write or a failed sync ends the program, since an anchor that wrote less would distort
  // the ratio. The sync is inside the timed span.
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0) abort();
  close(fd);
  return Now() - t0;
}

// Both times are sums in seconds over all iterations: 0.5 s over 100 iterations gives 5 ms. The
// ratio needs no division by n, as it would cancel out.
void Report(benchmark::State& state, double own, double anchor) {
  double n = static_cast<double>(state.iterations());
  state.counters["ms"] = own / n * 1e3;
  state.counters["anchor_ms"] = anchor / n * 1e3;
  state.counters["ratio"] = anchor > 0 ? own / anchor : 0;
}

void BenchWrite(benchmark::State& state, bool big_blob) {
  MakeGame(big_blob);
  const std::string path = Folder() + "/savedata/bench.sav";
  // An untimed first save: it supplies the bytes the anchor writes, and means that each timed save
  // finds a file already at the path.
  if (!WriteSaveFile(path)) state.SkipWithError("save failed");
  std::string bytes;
  ReadWholeOsFile(path, &bytes);
  double own = 0, anchor = 0;
  for (auto _ : state) {
    double t0 = Now();
    if (!WriteSaveFile(path)) state.SkipWithError("save failed");
    own += Now() - t0;
    state.PauseTiming();
    // Outside the framework's timer, but PlainWrite measures itself with Now, so the anchor still
    // gets its figure.
    anchor += PlainWrite(Folder() + "/anchor.bin", bytes);
    state.ResumeTiming();
  }
  Report(state, own, anchor);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BenchLoad(benchmark::State& state, bool big_blob) {
  MakeGame(big_blob);
  const std::string path = Folder() + "/savedata/bench.sav";
  if (!WriteSaveFile(path)) state.SkipWithError("save failed");
  double own = 0, anchor = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each load starts from cleared threads and globals with a fresh current thread, so nothing
    // from the turn before is carried into it.
    FreeAllThreads();
    ResetSaveGlobals();
    SetCurrentThread(NewScriptThread(0));
    SaveState().load_path = path;
    state.ResumeTiming();
    double t0 = Now();
    if (!LoadSaveFile()) state.SkipWithError("load failed");
    own += Now() - t0;
    state.PauseTiming();
    double a0 = Now();
    // Created anew inside the anchor's time, so that allocating the memory counts as part of
    // reading the file whole.
    std::string bytes;
    ReadWholeOsFile(path, &bytes);
    benchmark::DoNotOptimize(bytes.data());
    anchor += Now() - a0;
    state.ResumeTiming();
  }
  Report(state, own, anchor);
}

// The flag chooses the game MakeGame builds: false for the 10,000 values, true for the single
// string of 1 << 20 = 1,048,576 bytes.
void BM_WriteSave10kValues(benchmark::State& state) { BenchWrite(state, false); }
void BM_WriteSave1MBBlob(benchmark::State& state) { BenchWrite(state, true); }
void BM_LoadSave10kValues(benchmark::State& state) { BenchLoad(state, false); }
void BM_LoadSave1MBBlob(benchmark::State& state) { BenchLoad(state, true); }
BENCHMARK(BM_WriteSave10kValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSave1MBBlob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSave10kValues)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSave1MBBlob)->Unit(benchmark::kMillisecond);

}  // namespace
