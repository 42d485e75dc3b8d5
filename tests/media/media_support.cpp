/*
 * Builds sound files for the tests, decodes them independently for comparison, and sets up and
 * shuts down the sound system around a test. Files go into a scratch folder that must be chosen
 * with UseScratchFolder before ScratchPath is used, since both share one folder name. Samples pass
 * between 16-bit values and little-endian bytes through MakePcm16 and Samples16. The Ogg helpers
 * work on whole files in memory, cutting them at page borders.
 */
#include "tests/media/media_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "media/dsound.h"
#include "media/sound_file.h"
#include "media/stream.h"
#include "platform/clock.h"
#include "tools/lib/host.h"
#include "tools/lib/oggenc.h"
#include "tools/lib/sound_folder.h"
#include "tools/lib/le_bytes.h"
#include "tools/lib/wavenc.h"

extern char** environ;

namespace media_test {
namespace {

std::string g_folder;

// The scratch folders go when the test program ends.
struct TScratchCleanup {
  std::vector<std::string> folders;
  ~TScratchCleanup() {
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ec;
    for (const auto& f : folders) std::filesystem::remove_all(f, ec);
  }
} g_cleanup;


}  // namespace

std::string UseScratchFolder() {
  static int counter = 0;
  // The process id separates test programs running at once, and the counter separates calls within
  // one. A folder left by an earlier process with the same id is removed before use.
  auto base = std::filesystem::temp_directory_path() /
              ("ovrani_media_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base);
  g_folder = base.string();
  g_cleanup.folders.push_back(g_folder);
  UseSoundFolder(g_folder);
  return g_folder;
}

std::string ScratchPath(const std::string& name) { return g_folder + "/" + name; }

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> MakeWav(const TWaveFormat& f, const std::vector<uint8_t>& data) { return EncodeWavFixture(f, data); }

std::vector<uint8_t> MakePcm16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> v;
  for (int16_t s : samples) PutLe16(&v, static_cast<uint16_t>(s));
  return v;
}

TWaveFormat Pcm16(uint16_t channels, uint32_t rate) {
  // For 2 channels at 44100, a frame takes 4 bytes and a second 176400.
  return TWaveFormat{1, channels, rate, rate * channels * 2u, static_cast<uint16_t>(channels * 2), 16};
}

// The program's chatter stays out of the test log.
bool RunProgram(const std::vector<std::string>& argv) { return RunHostProgram(argv) == 0; }

bool HaveSox() {
  // -1 means not asked yet, so sox is launched at most once per run.
  static int have = -1;
  if (have < 0) have = RunProgram({"sox", "--version"}) ? 1 : 0;
  return have == 1;
}

std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes) {
  // An odd byte at the end is dropped. The bytes 00 80 give 0x8000, which the cast turns into
  // -32768.
  std::vector<int16_t> v(bytes.size() / 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return v;
}

void EncodeOgg(const std::string& path, int channels, int rate, int frames, float (*signal)(int frame, int channel)) {
  std::vector<uint8_t> out = EncodeOggFixture(channels, rate, frames, 0.4f, signal);
  if (!out.empty()) WriteFile(path, out);
}

std::vector<int16_t> ReferenceDecode(const std::string& path) {
  OggVorbis_File vf;
  std::vector<int16_t> out;
  if (ov_fopen(path.c_str(), &vf) != 0) return out;
  int channels = ov_info(&vf, -1)->channels;
  for (;;) {
    float** pcm;
    int section;
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    // 0 is the end of the stream and a negative value an error; both keep the samples decoded so
    // far.
    if (n <= 0) break;
    for (long i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) {
        // The decoder returns one array per channel, interleaved here. 0.5 becomes 16383, and 1.2
        // gives 39320, clamped to 32767.
        int v = static_cast<int>(pcm[c][i] * 32767.0f);
        out.push_back(static_cast<int16_t>(std::clamp(v, -32768, 32767)));
      }
    }
  }
  ov_clear(&vf);
  return out;
}

std::vector<TOggPageSpan> OggPageSpans(const std::vector<uint8_t>& b) {
  std::vector<TOggPageSpan> pages;
  size_t at = 0;
  while (at + 27 <= b.size() && std::equal(b.begin() + at, b.begin() + at + 4, "OggS")) {
    // Byte 26 counts the segments, whose lengths follow the 27 fixed bytes. Segments of 255 and 10
    // make a page of 27 + 2 + 265 = 294 bytes.
    size_t segments = b[at + 26];
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments && at + 27 + i < b.size(); ++i) size += b[at + 27 + i];
    int64_t granule = 0;
    // The position is stored low byte first, so the bytes are read from the last to the first.
    for (int i = 7; i >= 0; --i) granule = granule * 256 + b[at + 6 + i];
    pages.push_back({at, size, granule});
    at += size;
  }
  return pages;
}

std::vector<uint8_t> OggHeadersOnly(const std::vector<uint8_t>& bytes) {
  // Header pages carry granule position 0; the first audio page a larger one.
  for (const TOggPageSpan& p : OggPageSpans(bytes)) {
    if (p.granule > 0) return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(p.at));
  }
  return bytes;
}

void StartSoundForTest() {
  // The virtual clock only goes forward, test after test: times the engine
  // keeps (the last pass) stay in the past.
  ClockUseVirtual(ClockIsVirtual() ? timeGetTime() + 1000 : 1000);
  StreamUseManualThread(true);
  DirectSoundForgetFailure();
  // Earlier tests may have left the device failing or filtered, so this is undone before
  // EnsureDirectSound.
  AudioNullSetFailOpen(false);
  AudioNullSetFormatFilter(nullptr);
  InitDDS();
  EnsureDirectSound();
}

void StopSoundForTest() {
  InitDDS();
  ShutdownDirectSound();
  AudioNullCapture(false);
}

}  // namespace media_test
