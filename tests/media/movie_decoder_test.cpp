// The movie decoder on small colour-coded movies made by the ffmpeg command:
// what comes out (pictures, their times and colours, the sound and where its
// tone lies) is checked against the movie's own description.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/movie_file.h"
#include "platform/movie_decoder.h"
#include "tests/media/media_support.h"
#include "tools/lib/host.h"
#include "tools/lib/moviegen.h"

namespace {

// The colour of a 32-bit row pixel as 0x00RRGGBB.
uint32_t PixelAt(const std::vector<uint8_t>& rows, int32_t stride, int x, int y) {
  const uint8_t* p = rows.data() + static_cast<size_t>(y) * stride + 4 * x;
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

// Each channel within `tolerance` (the lossy coding's error on a flat colour).
bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

struct TFileInput {
  FILE* file = nullptr;
  int reads = 0;
};

int FileRead(void* opaque, uint8_t* buf, int size) {
  auto* in = static_cast<TFileInput*>(opaque);
  ++in->reads;
  return static_cast<int>(fread(buf, 1, static_cast<size_t>(size), in->file));
}
int64_t FileSeek(void* opaque, int64_t offset, int whence) {
  auto* in = static_cast<TFileInput*>(opaque);
  if (fseeko(in->file, offset, whence) != 0) return -1;
  return ftello(in->file);
}

TMovieInput InputOf(TFileInput* in) {
  TMovieInput input;
  input.opaque = in;
  input.read = FileRead;
  input.seek = FileSeek;
  return input;
}

struct TDecoded {
  std::vector<int64_t> starts;
  std::vector<uint32_t> colours;  // the centre pixel
  std::vector<int16_t> sound;     // from movie frame 0
  int64_t sound_first = -1;
};

TDecoded DecodeAll(TMovieDecoder* d, const TMovieInfo& info) {
  TDecoded out;
  std::vector<uint8_t> rows(static_cast<size_t>(info.width) * info.height * 4);
  for (int guard = 0; guard < 100000; ++guard) {
    TMovieOutput o = MovieDecoderNext(d, true);
    if (o == TMovieOutput::End) break;
    if (o == TMovieOutput::Picture) {
      int64_t start = 0, end = 0;
      MovieDecoderPictureTime(d, &start, &end);
      EXPECT_TRUE(MovieDecoderConvert(d, rows.data(), info.width * 4));
      out.starts.push_back(start);
      out.colours.push_back(PixelAt(rows, info.width * 4, info.width / 2, info.height / 2));
    } else if (o == TMovieOutput::Sound) {
      int64_t frame = 0;
      const std::vector<int16_t>& s = MovieDecoderSound(d, &frame);
      if (out.sound_first < 0) out.sound_first = frame;
      const int64_t at = frame - out.sound_first;
      if (at >= 0) {
        if (out.sound.size() < static_cast<size_t>(at + static_cast<int64_t>(s.size() / 2)) * 2)
          out.sound.resize(static_cast<size_t>(at) * 2 + s.size());
        std::copy(s.begin(), s.end(), out.sound.begin() + at * 2);
      }
    }
  }
  return out;
}

// The first frame whose left sample passes `level`.
long FirstLoud(const std::vector<int16_t>& sound, int level) {
  for (size_t i = 0; i + 1 < sound.size(); i += 2) {
    if (std::abs(sound[i]) > level) return static_cast<long>(i / 2);
  }
  return -1;
}

class MovieDecoderTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MovieDecoderTest, PicturesSoundAndTimesFollowTheMovie) {
  TTestMovie m;
  m.container = GetParam();
  const std::string path = CachedTestMovie(m);
  ASSERT_FALSE(path.empty()) << "ffmpeg could not make the movie";
  TFileInput in{fopen(path.c_str(), "rb")};
  ASSERT_NE(in.file, nullptr);
  TMovieInfo info;
  TMovieOpenError error;
  std::string why;
  TMovieDecoder* d = MovieDecoderOpen(InputOf(&in), &info, &error, &why);
  ASSERT_NE(d, nullptr) << why;
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(info.height, 48);
  EXPECT_TRUE(info.has_sound);
  EXPECT_EQ(info.frame_ms, 40);
  TDecoded out = DecodeAll(d, info);
  MovieDecoderClose(d);
  fclose(in.file);
  ASSERT_EQ(out.starts.size(), 75u);
  // Times from the first picture, 40 ms apart; the program stream's muxer
  // stamps an odd packet a picture early or late, and the file's stamp holds.
  const int64_t slack = m.container == "mpeg" ? 40 : 2;
  for (size_t n = 0; n < out.starts.size(); ++n) {
    EXPECT_NEAR(out.starts[n] - out.starts[0], static_cast<int64_t>(n) * 40, slack) << n;
    EXPECT_TRUE(Near(out.colours[n], TestMovieColour(static_cast<int32_t>(n))))
        << n << ": " << std::hex << out.colours[n] << " for " << TestMovieColour(static_cast<int32_t>(n));
  }
  EXPECT_LE(std::abs(out.starts[0]), 20);
  // About three seconds of sound (the muxer ends it with the last
  // picture), the tone from the first second to the second.
  EXPECT_NEAR(static_cast<double>(out.sound.size() / 2), 3 * 44100.0, 8820.0);
  const long onset = FirstLoud(out.sound, 2000) + out.sound_first;
  EXPECT_NEAR(onset, 44100, 44100 * 3 / 100) << "the tone starts at " << onset;
  EXPECT_GT(in.reads, 0);
}

TEST_P(MovieDecoderTest, ASeekDropsWhatLiesBeforeItsTarget) {
  TTestMovie m;
  m.container = GetParam();
  const std::string path = CachedTestMovie(m);
  ASSERT_FALSE(path.empty());
  TFileInput in{fopen(path.c_str(), "rb")};
  TMovieInfo info;
  TMovieOpenError error;
  std::string why;
  TMovieDecoder* d = MovieDecoderOpen(InputOf(&in), &info, &error, &why);
  ASSERT_NE(d, nullptr) << why;
  ASSERT_TRUE(MovieDecoderSeek(d, 1000));
  TDecoded out = DecodeAll(d, info);
  MovieDecoderClose(d);
  fclose(in.file);
  ASSERT_FALSE(out.starts.empty());
  // The picture showing at 1 s comes first: picture 25 (or the one before,
  // which lasts into it).
  EXPECT_GE(out.starts[0], 960);
  EXPECT_LE(out.starts[0], 1000);
  const int32_t first = static_cast<int32_t>((out.starts[0] + 20) / 40);
  EXPECT_TRUE(Near(out.colours[0], TestMovieColour(first))) << std::hex << out.colours[0];
  EXPECT_GE(out.sound_first, 44100 - 441);
}

INSTANTIATE_TEST_SUITE_P(Containers, MovieDecoderTest, ::testing::Values("mpeg", "avi"));

TMovieOpenError OpenError(const std::string& path, std::string* why) {
  TFileInput in{fopen(path.c_str(), "rb")};
  if (!in.file) return TMovieOpenError::Unreadable;
  TMovieInfo info;
  TMovieOpenError error = TMovieOpenError::None;
  TMovieDecoder* d = MovieDecoderOpen(InputOf(&in), &info, &error, why);
  MovieDecoderClose(d);
  fclose(in.file);
  return error;
}

TEST(MovieDecoderRefusals, OnlyListedContainersAndCodecsOpen) {
  const std::string folder = media_test::UseScratchFolder();
  // A WAV file is a container the decoder could read, but no movie.
  media_test::WriteFile(folder + "/a.wav", media_test::MakeWav(media_test::Pcm16(2, 44100),
                                                               media_test::MakePcm16(std::vector<int16_t>(8820))));
  std::string why;
  EXPECT_EQ(OpenError(folder + "/a.wav", &why), TMovieOpenError::Container) << why;
  // Bytes that are no movie at all.
  std::vector<uint8_t> noise(20000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
  media_test::WriteFile(folder + "/noise.mpg", noise);
  EXPECT_NE(OpenError(folder + "/noise.mpg", &why), TMovieOpenError::None);
  // A picture codec no game's movie uses (PNG pictures in AVI).
  ASSERT_TRUE(media_test::RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                      "color=c=red:s=32x32:r=25:d=0.2", "-c:v", "png", "-f", "avi",
                                      folder + "/png.avi"}));
  EXPECT_EQ(OpenError(folder + "/png.avi", &why), TMovieOpenError::Codec) << why;
}

// A movie cut short plays what it holds; one cut inside its headers does not
// open, and neither hangs.
TEST(MovieDecoderRefusals, ATruncatedMovieEndsWhereItsBytesEnd) {
  const std::string folder = media_test::UseScratchFolder();
  TTestMovie m;
  std::string bytes;
  ASSERT_TRUE(ReadHostFile(CachedTestMovie(m).c_str(), &bytes));
  for (size_t keep : {size_t{40}, size_t{3000}, bytes.size() / 2}) {
    const std::string path = folder + "/cut.mpg";
    ASSERT_TRUE(WriteHostFile(path.c_str(), bytes.substr(0, keep)));
    TFileInput in{fopen(path.c_str(), "rb")};
    TMovieInfo info;
    TMovieOpenError error;
    std::string why;
    TMovieDecoder* d = MovieDecoderOpen(InputOf(&in), &info, &error, &why);
    if (d) {
      TDecoded out = DecodeAll(d, info);
      EXPECT_LT(out.starts.size(), 75u) << keep;
      MovieDecoderClose(d);
    }
    fclose(in.file);
  }
}

// The decoder reads nothing but its input: a reader that has given up ends
// the open at once.
int Refuse(void*) { return 1; }

TEST(MovieDecoderRefusals, AReaderThatGaveUpEndsTheOpen) {
  TTestMovie m;
  const std::string path = CachedTestMovie(m);
  TFileInput in{fopen(path.c_str(), "rb")};
  TMovieInput input = InputOf(&in);
  input.interrupted = Refuse;
  TMovieInfo info;
  TMovieOpenError error;
  std::string why;
  EXPECT_EQ(MovieDecoderOpen(input, &info, &error, &why), nullptr);
  EXPECT_EQ(in.reads, 0);
  fclose(in.file);
}

}  // namespace
