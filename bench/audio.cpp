// Sound speed: one mixer callback with forty playing streams, and how many
// times faster than real time the MS-ADPCM and Ogg Vorbis readers decode.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/audio_codec.h"
#include "media/sound_file.h"
#include "platform/audio.h"
#include "platform/random.h"
#include "tools/lib/host.h"
#include "tools/lib/le_bytes.h"
#include "tools/lib/wavenc.h"
#include "tools/lib/sound_folder.h"

// Times a mixer callback, two whole-file decoders and the refill of a looping WAV stream. The
// decoder and refill cases first put their input into a temporary folder and point the sound code
// at it, then open the file by its bare name. The folder's path is shared state: the first fixture
// sets it, later ones reuse it, and a static object removes the folder at exit. Inputs are
// prepared before the timed loops, so sox and noise generation stay out of the results.
extern char** environ;

namespace {

std::string g_folder;

// Static objects are destroyed in reverse order, so declaring this after g_folder keeps the path
// alive while the destructor uses it.
struct TFixtureCleanup {
  ~TFixtureCleanup() {
    std::error_code ec;
    // An empty path means no fixture was requested. The error_code overload reports failure
    // without throwing out of a destructor.
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
  }
} g_cleanup;

std::string InFolder(const char* name) { return g_folder + "/" + name; }

bool RunQuiet(const std::vector<std::string>& argv) { return RunHostProgram(argv) == 0; }

// Ten seconds of 44.1 kHz stereo in the given encoding, made once by sox.
bool MakeFixture(const char* name, const std::vector<std::string>& encoding) {
  if (g_folder.empty()) {
    // The process id keeps two runs at the same time out of each other's folder.
    g_folder = (std::filesystem::temp_directory_path() / ("ovrani_bench_audio_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_folder);
    UseSoundFolder(g_folder);
  }
  // The benchmark library may call a benchmark function several times while choosing its iteration
  // count; sox runs only for the first.
  if (std::filesystem::exists(InFolder(name))) return true;
  std::vector<std::string> argv = {"sox", "-n", "-r", "44100", "-c", "2"};
  // The encoding options must come before the output name, because sox applies options to the file
  // that follows them.
  argv.insert(argv.end(), encoding.begin(), encoding.end());
  argv.insert(argv.end(), {InFolder(name), "synth", "10", "sine", "200-4000", "pinknoise", "vol", "0.5"});
  return RunQuiet(argv);
}

void BM_Mix40Streams(benchmark::State& state) {
  AudioOpenDevice();
  SRand(7);
  std::vector<TAudioBuffer> buffers;
  for (int i = 0; i < 40; ++i) {
    // Every fourth stream is 22.05 kHz mono, giving 10 mono and 30 stereo. The same 1,411,200
    // bytes last 32 s in mono and 8 s in stereo.
    TWaveFormat f = i % 4 == 3 ? TWaveFormat{1, 1, 22050, 44100, 2, 16} : TWaveFormat{1, 2, 44100, 176400, 4, 16};
    TAudioBuffer b = 0;
    AudioCreateBuffer(f, 1411200, &b);
    void* p1;
    void* p2;
    uint32_t n1, n2;
    AudioLockBuffer(b, 0, 1411200, &p1, &n1, &p2, &n2);
    auto* s = static_cast<int16_t*>(p1);
    // n1 counts bytes, so half of it is the number of 16-bit samples.
    for (uint32_t k = 0; k < n1 / 2; ++k) s[k] = static_cast<int16_t>(Rand() - 16384);
    AudioUnlockBuffer(b, p1, n1, p2, n2);
    AudioSetBufferVolume(b, -(i * 100));
    // Cycles through -4000, -2000, 0, 2000 and 4000, so i = 7 gets 0.
    AudioSetBufferPan(b, (i % 5 - 2) * 2000);
    if (i % 7 == 0) AudioSetBufferFrequency(b, 32000);
    AudioPlayBuffer(b, true);
    buffers.push_back(b);
  }
  std::vector<int16_t> out(1024 * 2);
  for (auto _ : state) {
    AudioMix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  for (TAudioBuffer b : buffers) AudioReleaseBuffer(b);
}
BENCHMARK(BM_Mix40Streams)->Unit(benchmark::kMicrosecond);

void BM_DecodeMsAdpcm(benchmark::State& state) {
  if (!MakeFixture("bench_adpcm.wav", {"-e", "ms-adpcm"})) {
    state.SkipWithError("sox could not make the fixture");
    return;
  }
  TSoundStream s;
  if (OpenWavStream(&s, "bench_adpcm.wav", &s.path) != 0) {
    state.SkipWithError("cannot open the fixture");
    return;
  }
  std::ifstream in(s.path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  // Four-bit codes become 16-bit samples, so four times the input size is enough room.
  std::vector<uint8_t> out(static_cast<size_t>(s.data_size) * 4);
  double seconds = 0;
  for (auto _ : state) {
    size_t made = DecodeMsAdpcm(*s.source_format, file.data() + s.data_offset, *s.output_format, out.data(),
                                static_cast<size_t>(s.data_size), out.size());
    benchmark::DoNotOptimize(made);
    seconds += static_cast<double>(made) / s.output_format->avg_bytes_per_sec;
  }
  // kIsRate divides the sum by the run's time: 20 decodes of ten seconds in 2 s give 100.
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMsAdpcm)->Unit(benchmark::kMillisecond);

void BM_DecodeOgg(benchmark::State& state) {
  if (!MakeFixture("bench.ogg", {"-C", "4"})) {
    state.SkipWithError("sox could not make the fixture");
    return;
  }
  double seconds = 0;
  std::vector<uint8_t> block;
  for (auto _ : state) {
    TOggStream* o = CreateOggStream("bench.ogg", "", 0);
    if (!o) {
      state.SkipWithError("cannot open the fixture");
      return;
    }
    size_t total = 0;
    // Reading stops only when the stream has ended and its loop value is 0. At 70,560 bytes, or
    // 0.4 s, a read, ten seconds take about 25 reads.
    while (!(OggHasEnded(o) && OggLoopValue(o) == 0)) {
      ReadOggPcm(o, 70560, &block);
      total += block.size();
    }
    FreeOggStream(o);
    // 176,400 is 44,100 frames of two 16-bit channels, the bytes in one second.
    seconds += static_cast<double>(total) / 176400.0;
  }
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeOgg)->Unit(benchmark::kMillisecond);

// A 44.1 kHz 16-bit stereo PCM file of `frames` frames of noise.
bool MakePcmFixture(const char* name, uint32_t frames) {
  if (!MakeFixture("bench.ogg", {"-C", "4"})) return false;  // makes the folder
  std::vector<uint8_t> data;
  // The fixed seed gives the same noise for a given length on every call.
  SRand(3);
  for (uint32_t i = 0; i < frames * 2; ++i) PutLe16(&data, static_cast<uint16_t>(Rand() - 16384));
  std::vector<uint8_t> v = EncodeWavFixture(TWaveFormat{1, 2, 44100, 176400, 4, 16}, data);
  std::ofstream out(InFolder(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
  return out.good();
}

// One refill (0.4 s) of a looping WAV: the anchor reads ten seconds of data
// a block at a time; the short loop of one frame goes round 17,640 times in
// each block. The streaming thread does this with no lock held, but the
// whole pass waits for it.
void FillLoopingWav(benchmark::State& state, const char* name, uint32_t frames) {
  if (!MakePcmFixture(name, frames)) {
    state.SkipWithError("cannot make the fixture");
    return;
  }
  TSoundStream s;
  CopySoundName(s.name, name);
  if (OpenWavStream(&s, s.name, &s.path) != 0) {
    state.SkipWithError("cannot open the fixture");
    return;
  }
  s.loop = 1;
  std::vector<uint8_t> block;
  for (auto _ : state) {
    ReadWavChunks(&s, 1, &block);
    // Resets the mark so that a value set by one refill does not carry into the next.
    s.end_mark_time = 0;
    benchmark::DoNotOptimize(block.data());
  }
}
// 441,000 frames are ten seconds at 44.1 kHz.
void BM_FillLongWav(benchmark::State& state) { FillLoopingWav(state, "bench_long.wav", 441000); }
void BM_FillOneFrameLoop(benchmark::State& state) { FillLoopingWav(state, "bench_frame.wav", 1); }
BENCHMARK(BM_FillLongWav)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillOneFrameLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
