// Movie files through the stream reader the players read them with and the
// decoder: the container probed from the bytes (only the listed ones open),
// pictures converted and sound resampled until the file ends (or 300
// outputs). The first byte chooses: bit 0 plays the file as a movie clip on
// the virtual clock instead (the clip's timing, sound feed, restarts and
// stop on damaged times); bits 1 and 2 seek once (after 3 or 30 outputs, to
// bits 4 to 7 times 150 ms); bit 3 leaves pictures undecoded every other
// request (the packets queue while the sound goes on), or in a clip plays
// a loop.
#include <vector>

#include "fuzz/fuzz_common.h"
#include "media/dsound.h"
#include "media/movie_clip.h"
#include "media/movie_file.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/movie_decoder.h"

namespace {

void Decode(FILE* f, uint8_t mode) {
  TMovieSource source = MovieSourceFromStream(f);
  TMovieInfo info;
  TMovieOpenError error;
  std::string why;
  TMovieDecoder* d = MovieDecoderOpen(source.input, &info, &error, &why);
  if (d) {
    FuzzCheck(info.width >= 0 && info.height >= 0 && info.width <= kMovieSideMax && info.height <= kMovieSideMax);
    FuzzCheck(static_cast<int64_t>(info.width) * info.height <= kMoviePixelsMax);
    std::vector<uint8_t> rows(static_cast<size_t>(info.width) * info.height * 4);
    const int seek_after = (mode & 2) ? 3 : (mode & 4) ? 30 : -1;
    for (int i = 0; i < 300; ++i) {
      if (i == seek_after) MovieDecoderSeek(d, (mode >> 4) * 150);
      const bool want = !(mode & 8) || (i & 1);
      TMovieOutput o = MovieDecoderNext(d, want);
      if (o == TMovieOutput::End) break;
      if (o == TMovieOutput::Picture) {
        FuzzCheck(want && info.width > 0);
        MovieDecoderConvert(d, rows.data(), info.width * 4);
        if (i % 7 == 0) MovieDecoderHoldPicture(d);
        if (i % 11 == 0) MovieDecoderTakeHeldPicture(d);
      } else if (o == TMovieOutput::Sound) {
        int64_t start = 0;
        const std::vector<int16_t>& s = MovieDecoderSound(d, &start);
        FuzzCheck(s.size() % 2 == 0);
      }
    }
    MovieDecoderClose(d);
  }
  source.close(source.input.opaque);
}

void Play(FILE* f, uint8_t mode) {
  TMovieClipOptions options;
  options.loop = (mode & 8) != 0;
  if (mode & 2) options.from_ms = (mode >> 4) * 150;
  if (mode & 4) options.to_ms = (mode >> 4) * 200;
  TMovieOpenError error;
  std::string why;
  TMovieClip* c = MovieClipOpen(MovieSourceFromStream(f), options, &error, &why);
  if (c) {
    MovieClipStart(c);
    for (int i = 0; i < 60 && !MovieClipCompleted(c); ++i) {
      Sleep(50);
      MovieClipAdvance(c);
      if (i == 20) MovieClipRestart(c, (mode >> 4) * 100, -1);
    }
    MovieClipStop(c);
  }
  FuzzCheck(MovieClipLiveCount() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  static bool once = false;
  if (!once) {
    once = true;
    ClockUseVirtual();
    MovieUseManualDecoder(true);
  }
  TFuzzFile file(data + 1, size - 1);
  FILE* f = file.Open();
  if (!f) return 0;
  if (data[0] & 1) {
    EnsureDirectSound();
    Play(f, data[0]);
  } else {
    Decode(f, data[0]);
  }
  return 0;
}
