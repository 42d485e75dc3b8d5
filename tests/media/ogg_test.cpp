// The Ogg Vorbis reader against libvorbisfile: files made here with
// libvorbisenc decode exactly as the reference decoder's float output turned
// into 16-bit samples the same way, across loops, loop files and queues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "media/audio_codec.h"
#include "tests/media/media_support.h"
#include "tools/lib/oggenc.h"

namespace {

using namespace media_test;

float Tone(int frame, int channel, float hz, int rate) {
  return 0.5f * std::sin(6.2831853f * hz * (channel + 1) * frame / rate);
}

// Everything a context gives until it reports its end with loop value 0.
std::vector<int16_t> DecodeAll(TOggStream* o, size_t request = 70560, int max_requests = 400) {
  std::vector<int16_t> all;
  std::vector<uint8_t> block;
  for (int i = 0; i < max_requests; ++i) {
    if (OggHasEnded(o) && OggLoopValue(o) == 0) break;
    ReadOggPcm(o, request, &block);
    auto v = Samples16(block);
    all.insert(all.end(), v.begin(), v.end());
  }
  return all;
}

class Ogg : public ::testing::Test {
 protected:
  void SetUp() override {
    UseScratchFolder();
    EncodeOgg(ScratchPath("a.ogg"), 2, 44100, 30000, [](int f, int c) { return Tone(f, c, 440, 44100); });
    EncodeOgg(ScratchPath("b.ogg"), 2, 44100, 20000, [](int f, int c) { return Tone(f, c, 660, 44100); });
    // A click at the first frame and quiet after it: the marker of the loop check.
    EncodeOgg(ScratchPath("m.ogg"), 1, 22050, 11025, [](int f, int) { return f < 8 ? 0.9f : 0.0f; });
    ref_a = ReferenceDecode(ScratchPath("a.ogg"));
    ref_b = ReferenceDecode(ScratchPath("b.ogg"));
    ASSERT_EQ(ref_a.size(), 60000u);
    ASSERT_EQ(ref_b.size(), 40000u);
  }
  std::vector<int16_t> ref_a, ref_b;
};

std::vector<int16_t> Concat(std::initializer_list<const std::vector<int16_t>*> parts) {
  std::vector<int16_t> v;
  for (auto* p : parts) v.insert(v.end(), p->begin(), p->end());
  return v;
}

TEST_F(Ogg, DecodesAsTheReference) {
  TOggStream* o = CreateOggStream("a.ogg", "", 0);
  ASSERT_NE(o, nullptr);
  TWaveFormat f;
  GetOggFormat(o, &f);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.samples_per_sec, 44100u);
  EXPECT_EQ(f.avg_bytes_per_sec, 176400u);
  EXPECT_EQ(DecodeAll(o), ref_a);
  // After the end: zeros of the size asked.
  std::vector<uint8_t> block;
  ReadOggPcm(o, 1000, &block);
  EXPECT_EQ(block, std::vector<uint8_t>(1000, 0));
  FreeOggStream(o);
}

TEST_F(Ogg, CountedLoopsAreGapless) {
  TOggStream* o = CreateOggStream("a.ogg", "", 0x40000003);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(DecodeAll(o), Concat({&ref_a, &ref_a, &ref_a}));
  FreeOggStream(o);
}

TEST_F(Ogg, MarkersComeOncePerFileLength) {
  std::vector<int16_t> ref_m = ReferenceDecode(ScratchPath("m.ogg"));
  ASSERT_EQ(ref_m.size(), 11025u);
  TOggStream* o = CreateOggStream("m.ogg", "", 0x40000004);
  ASSERT_NE(o, nullptr);
  std::vector<int16_t> all = DecodeAll(o);
  ASSERT_EQ(all.size(), 4 * ref_m.size());
  // The loudest sample of each pass sits at the same place in every pass.
  auto peak = [&](size_t from) {
    return std::max_element(all.begin() + static_cast<ptrdiff_t>(from),
                            all.begin() + static_cast<ptrdiff_t>(from + ref_m.size())) - all.begin();
  };
  size_t first = static_cast<size_t>(peak(0));
  for (size_t pass = 1; pass < 4; ++pass) EXPECT_EQ(static_cast<size_t>(peak(pass * ref_m.size())), first + pass * ref_m.size());
  FreeOggStream(o);
}

TEST_F(Ogg, PairPlaysTheFirstFileOnceThenTheLoopFile) {
  TOggStream* o = CreateOggStream("a.ogg", "b.ogg", 0x40000002);
  ASSERT_NE(o, nullptr);
  // Loop value 2 counts the first file's end (one step) and then one pass of the loop file.
  EXPECT_EQ(DecodeAll(o), Concat({&ref_a, &ref_b}));
  FreeOggStream(o);
  o = CreateOggStream("a.ogg", "b.ogg", 0);
  EXPECT_EQ(DecodeAll(o), ref_a);
  FreeOggStream(o);
}

TEST_F(Ogg, QueuedFilesFollowWithoutAGap) {
  TOggStream* o = CreateOggStream("a.ogg", "", 0);
  ASSERT_NE(o, nullptr);
  std::vector<uint8_t> block;
  ReadOggPcm(o, 40000, &block);  // part of the first file
  std::vector<int16_t> all = Samples16(block);
  QueueOggFiles(o, "b.ogg", "", 0);
  std::vector<int16_t> rest = DecodeAll(o);
  all.insert(all.end(), rest.begin(), rest.end());
  // The first file plays on to its end (the queue sets the loop to repeat it
  // until the switch), then the queued file once.
  EXPECT_EQ(all, Concat({&ref_a, &ref_b}));
  FreeOggStream(o);
}

TEST_F(Ogg, QueuedFilesFollowTheLoopFileOfAPair) {
  TOggStream* o = CreateOggStream("b.ogg", "a.ogg", 1);
  ASSERT_NE(o, nullptr);
  QueueOggFiles(o, "b.ogg", "", 0);
  EXPECT_EQ(DecodeAll(o), Concat({&ref_b, &ref_a, &ref_b}));
  FreeOggStream(o);
}

float ClickAtTheEnd(int f, int) { return f == 440000 ? 0.9f : 0.0f; }

TEST_F(Ogg, HeldBackRestIsPlayedBeforeTheStop) {
  // Ten seconds of stereo silence and a click: a few pages, so one request
  // decodes far more than it may answer.
  EncodeOgg(ScratchPath("quiet.ogg"), 2, 44100, 441000, ClickAtTheEnd);
  std::vector<int16_t> ref = ReferenceDecode(ScratchPath("quiet.ogg"));
  ASSERT_EQ(ref.size(), 882000u);
  TSoundStream s;
  CopySoundName(s.name, "quiet.ogg");
  ASSERT_EQ(OpenOggStream(&s), 0);
  std::vector<int16_t> all;
  std::vector<uint8_t> block;
  for (int i = 0; i < 50 && s.stop_time == 0; ++i) {
    ASSERT_TRUE(ReadOggChunks(&s, 1, &block));
    auto v = Samples16(block);
    all.insert(all.end(), v.begin(), v.end());
  }
  EXPECT_EQ(s.stop_time, -1);
  EXPECT_EQ(all, ref);
  FreeOggStream(s.ogg);
}

TEST_F(Ogg, BrokenAndMissingFiles) {
  EXPECT_EQ(CreateOggStream("missing.ogg", "", 0), nullptr);
  std::vector<uint8_t> bytes = ReadFile(ScratchPath("a.ogg"));
  std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 100);
  WriteFile(ScratchPath("cut.ogg"), head);
  EXPECT_EQ(CreateOggStream("cut.ogg", "", 0), nullptr);
  WriteFile(ScratchPath("junk.ogg"), std::vector<uint8_t>(10000, 0x55));
  EXPECT_EQ(CreateOggStream("junk.ogg", "", 0), nullptr);
  // Cut in the middle of the audio: what decodes, then the end (see
  // CutFileEndsWithWhatDecodes).
  ASSERT_GT(bytes.size(), 6000u);
  std::vector<uint8_t> half(bytes.begin(), bytes.end() - 2000);
  WriteFile(ScratchPath("half.ogg"), half);
  TOggStream* o = CreateOggStream("half.ogg", "", 0);
  ASSERT_NE(o, nullptr);
  std::vector<int16_t> got = DecodeAll(o);
  EXPECT_LT(got.size(), ref_a.size());
  FreeOggStream(o);
}

float Hiss(int f, int c) {
  uint32_t x = static_cast<uint32_t>(f * 2 + c) * 2654435761u;
  x ^= x >> 13;
  return 0.3f * (static_cast<float>(x & 0xFFFF) / 32768.0f - 1.0f);
}

TEST_F(Ogg, FileOfHeadersOnlyGivesNothingAndEnds) {
  std::vector<uint8_t> bytes = ReadFile(ScratchPath("a.ogg"));
  std::vector<uint8_t> heads = OggHeadersOnly(bytes);
  ASSERT_LT(heads.size(), bytes.size());
  WriteFile(ScratchPath("heads.ogg"), heads);
  TSoundStream s;
  CopySoundName(s.name, "heads.ogg");
  ASSERT_EQ(OpenOggStream(&s), 0);
  std::vector<uint8_t> block;
  ASSERT_TRUE(ReadOggChunks(&s, 2, &block));
  EXPECT_TRUE(block.empty()) << "no silence is made up for a file without audio";
  EXPECT_EQ(s.stop_time, -1);
  EXPECT_EQ(s.end_mark_time, -1);
  FreeOggStream(s.ogg);
}

TEST_F(Ogg, CutFileEndsWithWhatDecodes) {
  // A page per packet, cut in the middle of a page two thirds in.
  TOggFixtureShape shape;
  shape.page_per_packet = true;
  WriteFile(ScratchPath("full.ogg"), EncodeOggFixture(2, 44100, 88200, 0.4f, Hiss, shape));
  std::vector<uint8_t> bytes = ReadFile(ScratchPath("full.ogg"));
  std::vector<TOggPageSpan> pages = OggPageSpans(bytes);
  ASSERT_GT(pages.size(), 20u);
  const TOggPageSpan& cut_page = pages[pages.size() * 2 / 3];
  bytes.resize(cut_page.at + cut_page.size / 2);
  WriteFile(ScratchPath("cut.ogg"), bytes);
  std::vector<int16_t> ref = ReferenceDecode(ScratchPath("cut.ogg"));
  std::vector<int16_t> full = ReferenceDecode(ScratchPath("full.ogg"));
  ASSERT_GT(ref.size(), 0u);
  ASSERT_LT(ref.size(), full.size());
  ASSERT_TRUE(std::equal(ref.begin(), ref.end(), full.begin()));
  // A request of exactly what decodes takes all of it; the next one meets
  // the cut and ends with nothing, not with a block of made-up silence.
  TSoundStream s;
  CopySoundName(s.name, "cut.ogg");
  ASSERT_EQ(OpenOggStream(&s), 0);
  std::vector<uint8_t> block;
  ReadOggPcm(s.ogg, ref.size() * 2, &block);
  EXPECT_EQ(Samples16(block), ref);
  ASSERT_TRUE(ReadOggChunks(&s, 1, &block));
  EXPECT_TRUE(block.empty());
  EXPECT_EQ(s.stop_time, -1);
  FreeOggStream(s.ogg);
}

TEST_F(Ogg, HeldBackRestComesInPiecesThatFitTheRoom) {
  // Ten seconds of silence and a click: the pages hold seconds each, so a
  // request decodes far more than the room it is given.
  EncodeOgg(ScratchPath("quiet.ogg"), 2, 44100, 441000, ClickAtTheEnd);
  std::vector<int16_t> ref = ReferenceDecode(ScratchPath("quiet.ogg"));
  TSoundStream s;
  CopySoundName(s.name, "quiet.ogg");
  ASSERT_EQ(OpenOggStream(&s), 0);
  const size_t room = 100002;  // not a whole frame: answers keep whole frames
  std::vector<int16_t> all;
  std::vector<uint8_t> block;
  size_t largest = 0;
  for (int i = 0; i < 200 && s.stop_time == 0; ++i) {
    ASSERT_TRUE(ReadOggChunks(&s, 1, &block, room));
    ASSERT_LE(block.size(), room - 2) << "request " << i;
    ASSERT_EQ(block.size() % 4, 0u);
    largest = std::max(largest, block.size());
    auto v = Samples16(block);
    all.insert(all.end(), v.begin(), v.end());
  }
  EXPECT_EQ(s.stop_time, -1);
  EXPECT_EQ(largest, room - 2);
  EXPECT_EQ(all, ref);
  // The silence after the end keeps to the room as well.
  ReadOggPcm(s.ogg, 141120, &block, room);
  EXPECT_EQ(block, std::vector<uint8_t>(room - 2, 0));
  FreeOggStream(s.ogg);
}

}  // namespace
