// The WAV reader: the chunk walk and its checks, MS-ADPCM decoding compared
// with sox's decoder, chunked reads with loops, and the voice speed-up.
#include <gtest/gtest.h>

#include <cstring>

#include "media/audio_codec.h"
#include "tests/media/media_support.h"
#include "tools/lib/le_bytes.h"

namespace {

using namespace media_test;

void PutChunk(std::vector<uint8_t>& v, const char* id, uint32_t size, const std::vector<uint8_t>& body) {
  v.insert(v.end(), id, id + 4);
  PutLe32(&v, size);
  v.insert(v.end(), body.begin(), body.end());
}
std::vector<uint8_t> Riff() { return {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}; }
std::vector<uint8_t> FmtBody(uint16_t tag, uint16_t ch, uint32_t rate, uint32_t avg, uint16_t align, uint16_t bits) {
  std::vector<uint8_t> v;
  PutLe16(&v, tag);
  PutLe16(&v, ch);
  PutLe32(&v, rate);
  PutLe32(&v, avg);
  PutLe16(&v, align);
  PutLe16(&v, bits);
  return v;
}
// An MS-ADPCM format block with the seven standard coefficient pairs.
std::vector<uint8_t> AdpcmFmt(uint16_t ch, uint32_t rate, uint16_t align, uint16_t per_block, uint16_t coefs = 7) {
  std::vector<uint8_t> v = FmtBody(2, ch, rate, rate * align / per_block, align, 4);
  PutLe16(&v, static_cast<uint16_t>(4 + 4 * coefs));
  PutLe16(&v, per_block);
  PutLe16(&v, coefs);
  const int16_t table[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  for (int i = 0; i < coefs && i < 7; ++i) {
    PutLe16(&v, static_cast<uint16_t>(table[i][0]));
    PutLe16(&v, static_cast<uint16_t>(table[i][1]));
  }
  return v;
}

int Walk(const std::vector<uint8_t>& file, TWavInfo* info, const char** error) {
  std::string path = ScratchPath("walk.wav");
  WriteFile(path, file);
  FILE* f = fopen(path.c_str(), "rb");
  int r = WalkWavFile(f, static_cast<int64_t>(file.size()), info, error);
  fclose(f);
  return r;
}

class Wav : public ::testing::Test {
 protected:
  void SetUp() override { UseScratchFolder(); }
};

TEST_F(Wav, RefusesBadHeaders) {
  std::vector<uint8_t> data(64, 0);
  struct TCase {
    const char* what;
    std::vector<uint8_t> fmt;
    uint32_t fmt_size;  // as the chunk header claims
  };
  TCase cases[] = {
      {"block align 0", FmtBody(1, 2, 44100, 176400, 0, 16), 16},
      {"channels 0", FmtBody(1, 0, 44100, 176400, 4, 16), 16},
      {"channels 3", FmtBody(1, 3, 44100, 264600, 6, 16), 16},
      {"zero rate", FmtBody(1, 2, 0, 176400, 4, 16), 16},
      {"zero byte rate", FmtBody(1, 2, 44100, 0, 4, 16), 16},
      {"short fmt", std::vector<uint8_t>(14, 1), 14},
      {"MS-ADPCM block align beyond the chunk", AdpcmFmt(1, 22050, 20000, 39988), 50},
      {"MS-ADPCM without its coefficients", AdpcmFmt(1, 22050, 512, 1012, 7), 30},
      {"MS-ADPCM samples beyond the block", AdpcmFmt(1, 22050, 512, 2000), 50},
      {"huge fmt", FmtBody(1, 2, 44100, 176400, 4, 16), 0x7FFFFFF0u},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> file = Riff();
    std::vector<uint8_t> body = c.fmt;
    body.resize(std::min<size_t>(c.fmt_size, body.size()));
    PutChunk(file, "fmt ", c.fmt_size, body);
    PutChunk(file, "data", static_cast<uint32_t>(data.size()), data);
    TWavInfo info;
    const char* error = nullptr;
    EXPECT_EQ(Walk(file, &info, &error), 1) << c.what;
    EXPECT_NE(error, nullptr) << c.what;
  }
}

TEST_F(Wav, WalkFailuresAndClamping) {
  TWavInfo info;
  const char* error;
  std::vector<uint8_t> fmt = FmtBody(1, 2, 44100, 176400, 4, 16);
  {
    std::vector<uint8_t> file = Riff();
    PutChunk(file, "data", 8, std::vector<uint8_t>(8));
    PutChunk(file, "fmt ", 16, fmt);
    EXPECT_EQ(Walk(file, &info, &error), 1) << "data before fmt";
  }
  {
    std::vector<uint8_t> file = Riff();
    PutChunk(file, "fmt ", 16, fmt);
    PutChunk(file, "LIST", 4, {1, 2, 3, 4});
    EXPECT_EQ(Walk(file, &info, &error), 1) << "no data";
  }
  {
    // A data chunk claiming more than the file holds ends with the file, in whole blocks.
    std::vector<uint8_t> file = Riff();
    PutChunk(file, "fmt ", 16, fmt);
    PutChunk(file, "data", 1000000, std::vector<uint8_t>(103, 7));
    ASSERT_EQ(Walk(file, &info, &error), 0);
    EXPECT_EQ(info.data_size, 100);
    EXPECT_EQ(info.data_offset, 44);
  }
  {
    // Chunks before the data are skipped by their size, without a pad byte.
    std::vector<uint8_t> file = Riff();
    PutChunk(file, "fmt ", 16, fmt);
    PutChunk(file, "LIST", 3, {1, 2, 3});
    PutChunk(file, "data", 8, std::vector<uint8_t>(8));
    ASSERT_EQ(Walk(file, &info, &error), 0);
    EXPECT_EQ(info.data_offset, 44 + 11);
    // With a pad byte the walk starts one byte early and finds no data.
    std::vector<uint8_t> padded = Riff();
    PutChunk(padded, "fmt ", 16, fmt);
    PutChunk(padded, "LIST", 3, {1, 2, 3, 0});
    PutChunk(padded, "data", 8, std::vector<uint8_t>(8));
    EXPECT_EQ(Walk(padded, &info, &error), 1);
  }
  {
    // An unknown format tag opens (and plays silence).
    std::vector<uint8_t> file = Riff();
    PutChunk(file, "fmt ", 16, FmtBody(85, 2, 44100, 16000, 1, 0));
    PutChunk(file, "data", 8, std::vector<uint8_t>(8));
    EXPECT_EQ(Walk(file, &info, &error), 0);
  }
}

// Decodes a sox-made MS-ADPCM file with our decoder and with sox, sample for sample.
void CompareWithSox(int channels, int rate) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  std::string wav = ScratchPath("adpcm.wav");
  std::string raw = ScratchPath("adpcm.raw");
  std::vector<std::string> make = {"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-e",
                                   "ms-adpcm", wav, "synth", "1", "sine", "300-3000"};
  if (channels == 1) make.insert(make.end(), {"vol", "0.7"});
  if (channels == 2) make.insert(make.end(), {"square", "220", "vol", "0.5"});
  ASSERT_TRUE(RunProgram(make));
  ASSERT_TRUE(RunProgram({"sox", "-D", wav, "-t", "raw", "-e", "signed-integer", "-b", "16", raw}));
  std::vector<int16_t> want = Samples16(ReadFile(raw));

  TSoundStream s;
  std::string name = "adpcm.wav";
  ASSERT_EQ(OpenWavStream(&s, name.c_str(), &s.path), 0);
  ASSERT_EQ(s.source_format->wave.format_tag, 2);
  EXPECT_EQ(s.output_format->channels, channels);
  EXPECT_EQ(s.output_format->bits_per_sample, 16);
  EXPECT_EQ(s.output_chunk, 4 * s.source_chunk);
  // Whole-file decode.
  std::vector<uint8_t> file = ReadFile(wav);
  std::vector<uint8_t> out(static_cast<size_t>(s.data_size) * 4);
  size_t made = DecodeMsAdpcm(*s.source_format, file.data() + s.data_offset, *s.output_format, out.data(),
                              static_cast<size_t>(s.data_size), out.size());
  out.resize(made);
  EXPECT_EQ(Samples16(out), want);
  // The same through chunked reads until the stream asks to stop.
  std::vector<uint8_t> all, block;
  while (s.stop_time == 0) {
    ASSERT_TRUE(ReadWavChunks(&s, 1, &block));
    all.insert(all.end(), block.begin(), block.end());
  }
  EXPECT_EQ(Samples16(all), want);
  EXPECT_EQ(s.end_mark_time, -1);
}

TEST_F(Wav, MsAdpcmMono22kMatchesSox) { CompareWithSox(1, 22050); }
TEST_F(Wav, MsAdpcmStereo44kMatchesSox) { CompareWithSox(2, 44100); }

TEST_F(Wav, MsAdpcmShortBlockAndBadPredictor) {
  // A stereo block of 14 header bytes and 4 code bytes: 2 + 4 frames.
  TSoundFormat f;
  f.wave = {2, 2, 44100, 0, 18, 4};
  f.samples_per_block = 6;
  f.coefficients = {256, 0, 512, -256};
  std::vector<uint8_t> block = {0, 1, 16, 0, 16, 0, 100, 0, 200, 0, 50, 0, 60, 0, 0x12, 0x34, 0x56, 0x78};
  TWaveFormat out16{1, 2, 44100, 176400, 4, 16};
  std::vector<uint8_t> out(256);
  EXPECT_EQ(DecodeMsAdpcm(f, block.data(), out16, out.data(), block.size(), out.size()), 6u * 4);
  auto s = Samples16(out);
  EXPECT_EQ(s[0], 50);   // older samples first
  EXPECT_EQ(s[1], 60);
  EXPECT_EQ(s[2], 100);
  EXPECT_EQ(s[3], 200);
  // Channel 0, predictor 0 (256, 0): 100 + 1 * 16; channel 1, predictor 1: (200*512 - 60*256) >> 8 + 2 * 16.
  EXPECT_EQ(s[4], 116);
  EXPECT_EQ(s[5], 340 + 32);
  // Cut short by the end of the data: only the complete frames.
  EXPECT_EQ(DecodeMsAdpcm(f, block.data(), out16, out.data(), 16, out.size()), 4u * 4);
  EXPECT_EQ(DecodeMsAdpcm(f, block.data(), out16, out.data(), 13, out.size()), 0u);
  block[1] = 2;  // predictor beyond the two pairs
  EXPECT_EQ(DecodeMsAdpcm(f, block.data(), out16, out.data(), block.size(), out.size()), 0u);
}

// The largest coefficients a file can hold, on the most negative samples:
// the prediction exceeds the int range before its shift and must clamp.
TEST_F(Wav, MsAdpcmExtremeCoefficientsClamp) {
  TSoundFormat f;
  f.wave = {2, 1, 8000, 0, 8, 4};
  f.samples_per_block = 4;
  f.coefficients = {-32768, -32768};
  // Predictor 0, delta 16, both header samples -32768, codes 0 and 0.
  std::vector<uint8_t> block = {0, 16, 0, 0x00, 0x80, 0x00, 0x80, 0x00};
  TWaveFormat out16{1, 1, 8000, 16000, 2, 16};
  std::vector<uint8_t> out(64);
  ASSERT_EQ(DecodeMsAdpcm(f, block.data(), out16, out.data(), block.size(), out.size()), 4u * 2);
  auto s = Samples16(out);
  EXPECT_EQ(s[0], -32768);
  EXPECT_EQ(s[1], -32768);
  EXPECT_EQ(s[2], 32767);  // (2 x 2^30) >> 8, clamped
  EXPECT_EQ(s[3], 128);    // (32767 x -32768 + 2^30) >> 8
}

TEST_F(Wav, ShortLoopingFileKeepsTheBlockFull) {
  // 0.1 s of stereo, looping for ever: each request still gets a full chunk,
  // the data round again and again, and the first end asks for the end mark.
  std::vector<int16_t> samples(4410 * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i);
  WriteFile(ScratchPath("short.wav"), MakeWav(Pcm16(2, 44100), MakePcm16(samples)));
  TSoundStream s;
  s.loop = 1;
  ASSERT_EQ(OpenWavStream(&s, "short.wav", &s.path), 0);
  std::vector<uint8_t> block;
  ASSERT_TRUE(ReadWavChunks(&s, 2, &block));
  ASSERT_EQ(block.size(), 2u * 70560);
  auto got = Samples16(block);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<int16_t>(i % samples.size())) << i;
  EXPECT_EQ(s.end_mark_time, -1);
  EXPECT_EQ(s.end_mark_tail, 2u * 70560 - 17640);
  EXPECT_EQ(s.stop_time, 0);
}

TEST_F(Wav, CountedLoopsAndPairs) {
  std::vector<int16_t> a(1000, 1), b(600, 2), c3(400, 3);
  WriteFile(ScratchPath("a.wav"), MakeWav(Pcm16(1, 22050), MakePcm16(a)));
  WriteFile(ScratchPath("b.wav"), MakeWav(Pcm16(1, 22050), MakePcm16(b)));
  WriteFile(ScratchPath("c.wav"), MakeWav(Pcm16(1, 22050), MakePcm16(c3)));
  struct TCase {
    const char* loop_name;
    int32_t loop;  // for a queue, what queuing leaves: 1
    const char* queued;
    std::vector<std::pair<int16_t, size_t>> runs;  // value, samples
  } cases[] = {
      {"", 0, "", {{1, 1000}}},
      {"", 0x40000001, "", {{1, 1000}}},
      {"", 0x40000002, "", {{1, 2000}}},
      {"b.wav", 0, "", {{1, 1000}}},
      {"b.wav", 0x40000002, "", {{1, 1000}, {2, 600}}},
      // Queued files follow the current file, or a pair's loop file once it has played.
      {"", 1, "c.wav", {{1, 1000}, {3, 400}}},
      {"b.wav", 1, "c.wav", {{1, 1000}, {2, 600}, {3, 400}}},
  };
  for (const TCase& c : cases) {
    TSoundStream s;
    s.loop = c.loop;
    CopySoundName(s.loop_name, c.loop_name);
    CopySoundName(s.queued_name, c.queued);
    ASSERT_EQ(OpenWavStream(&s, "a.wav", &s.path), 0);
    std::vector<int16_t> all;
    std::vector<uint8_t> block;
    for (int i = 0; i < 20 && s.stop_time == 0; ++i) {
      ASSERT_TRUE(ReadWavChunks(&s, 1, &block));
      auto v = Samples16(block);
      all.insert(all.end(), v.begin(), v.end());
    }
    std::vector<int16_t> want;
    for (auto [value, n] : c.runs) want.insert(want.end(), n, value);
    EXPECT_EQ(all, want) << c.loop_name << " " << std::hex << c.loop;
    EXPECT_EQ(s.stop_time, -1);
  }
}

TEST_F(Wav, LoopFileOfAnotherEncodingIsDecodedAsItsOwn) {
  // A PCM intro and an MS-ADPCM loop file: the block that reaches the switch
  // must not take the loop file's bytes as PCM.
  std::vector<int16_t> intro(1000, 100);
  WriteFile(ScratchPath("intro.wav"), MakeWav(Pcm16(1, 22050), MakePcm16(intro)));
  // Blocks of 8 bytes: predictor 0 (256, 0), delta 16, both samples 500,
  // then codes 0: four samples of 500 each.
  std::vector<uint8_t> blocks;
  for (int i = 0; i < 500; ++i) blocks.insert(blocks.end(), {0, 16, 0, 0xF4, 0x01, 0xF4, 0x01, 0x00});
  std::vector<uint8_t> file = Riff();
  std::vector<uint8_t> fmt = AdpcmFmt(1, 22050, 8, 4);
  PutChunk(file, "fmt ", static_cast<uint32_t>(fmt.size()), fmt);
  PutChunk(file, "data", static_cast<uint32_t>(blocks.size()), blocks);
  WriteFile(ScratchPath("loop.wav"), file);
  TSoundStream s;
  s.loop = 1;
  CopySoundName(s.loop_name, "loop.wav");
  ASSERT_EQ(OpenWavStream(&s, "intro.wav", &s.path), 0);
  std::vector<int16_t> all;
  std::vector<uint8_t> block;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ReadWavChunks(&s, 1, &block));
    auto v = Samples16(block);
    all.insert(all.end(), v.begin(), v.end());
  }
  ASSERT_GT(all.size(), 1000u + 2000u);
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i < 1000 ? 100 : 500) << i;
}

TEST_F(Wav, TruncatedFileEndsItsData) {
  // The header claims 1000 bytes; the file is cut after 100: the data ends
  // there instead of giving silence for ever.
  std::vector<uint8_t> file = MakeWav(Pcm16(1, 22050), std::vector<uint8_t>(1000, 9));
  WriteFile(ScratchPath("cut.wav"), file);
  TSoundStream s;
  ASSERT_EQ(OpenWavStream(&s, "cut.wav", &s.path), 0);
  file.resize(44 + 100);
  WriteFile(ScratchPath("cut.wav"), file);
  std::vector<uint8_t> block;
  ASSERT_TRUE(ReadWavChunks(&s, 1, &block));
  EXPECT_EQ(block.size(), 100u);
  EXPECT_EQ(s.stop_time, 0);
  ASSERT_TRUE(ReadWavChunks(&s, 1, &block));  // nothing more comes: the end
  EXPECT_EQ(s.stop_time, -1);
  EXPECT_EQ(s.end_mark_time, -1);
}

TEST_F(Wav, NamesAndMissingFiles) {
  TSoundStream s;
  EXPECT_EQ(OpenWavStream(&s, "music.ogg", &s.path), -1);
  EXPECT_EQ(OpenWavStream(&s, "missing.wav", &s.path), 1);
}

std::vector<uint8_t> Mono(const std::vector<int16_t>& s) { return MakePcm16(s); }

TEST(SpeedUp, SizesAndCuts) {
  std::vector<uint8_t> tiny = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(SpeedUpBlock(tiny.data(), tiny.size()), 16u);
  std::vector<uint8_t> short_block(1022, 1);
  EXPECT_EQ(SpeedUpBlock(short_block.data(), short_block.size()), 0u);
  // No downward zero crossing anywhere: cuts of 256 samples, every other one kept.
  std::vector<int16_t> ramp(2048);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
  auto b = Mono(ramp);
  size_t kept = SpeedUpBlock(b.data(), b.size());
  ASSERT_EQ(kept, 2u * 768);  // kept 256..511, 768..1023, 1280..1535; the last 256 go
  auto k = Samples16(std::vector<uint8_t>(b.begin(), b.begin() + static_cast<ptrdiff_t>(kept)));
  EXPECT_EQ(k[0], 256);
  EXPECT_EQ(k[256], 768);
  EXPECT_EQ(k[512], 1280);
  // The steepest downward crossing wins; the cut lies after its first sample.
  std::vector<int16_t> w(1024, 5);
  w[300] = 10;
  w[301] = -10;
  w[400] = 100;
  w[401] = -100;
  auto c = Mono(w);
  kept = SpeedUpBlock(c.data(), c.size());
  // Dropped 402 samples; 622 remain, so a kept segment follows (256, no crossing).
  EXPECT_EQ(kept, 2u * 256);
  // A voice chunk shrinks to about half.
  std::vector<int16_t> voice(35280);
  for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<int16_t>(8000 * ((i / 37) % 2 ? 1 : -1) + (i % 37));
  auto v = Mono(voice);
  kept = SpeedUpBlock(v.data(), v.size());
  EXPECT_GT(kept, v.size() * 4 / 10);
  EXPECT_LT(kept, v.size() * 6 / 10);
}

}  // namespace
