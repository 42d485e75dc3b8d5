// Streams whose files lie in an archive pack: the readers find them by bare
// name and read them at their offset inside the archive.
#include <gtest/gtest.h>

#include "files/pack.h"
#include "media/dsound.h"
#include "media/sound_file.h"
#include "media/stream.h"
#include "platform/audio.h"
#include "tests/media/media_support.h"
#include "tools/lib/arcpack.h"

namespace {

using namespace media_test;

std::vector<std::string> g_reports;
void CollectReport(const char* name) { g_reports.emplace_back(name); }

std::string AsString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

TEST(PackStreams, WavFromAnArchive) {
  std::string folder = UseScratchFolder();
  // Sounds inside an archive, after another entry so they start well into it.
  std::vector<int16_t> s(44100 / 5 * 2, 700);
  std::vector<TArcSource> sources = {
      {"aaa.bin", "", std::string(5000, 'x')},
      {"tone.wav", "", AsString(MakeWav(Pcm16(2, 44100), MakePcm16(s)))},
  };
  std::string error;
  std::string arc = folder + "/sounds";
  ASSERT_TRUE(WriteArchive(3, sources, arc + ".arc", &error)) << error;
  ASSERT_EQ(MountPack(arc.c_str(), 0), 2);
  SetSoundFileSource({OpenPackFileRead, LocatePackFileOs, PackFileSize64, OpenLocatedPackFile});
  StartSoundForTest();
  g_reports.clear();
  SetStreamReportPost(CollectReport);
  AudioNullCapture(true);
  int32_t id = PlayStream("Tone.wav", 1000, 0);
  int32_t missing = PlayStream("absent.wav", 1000, 0);
  for (int turns = 0; turns < 50 && GetStreamStatus(id) != 0; ++turns) StreamThreadStep();
  EXPECT_EQ(GetStreamStatus(id), 0);
  EXPECT_EQ(GetStreamStatus(missing), 0);
  ASSERT_EQ(g_reports.size(), 1u);
  EXPECT_EQ(g_reports[0], "absent.wav");
  // All of the data and nothing of the archive around it.
  size_t loud = 0;
  const auto& c = AudioNullCaptured();
  for (size_t i = 0; i < c.size(); i += 2) {
    if (c[i] != 0) {
      ++loud;
      ASSERT_NEAR(c[i], 700, 2) << i;
    }
  }
  EXPECT_EQ(loud, 44100u / 5);
  StopSoundForTest();
  SetStreamReportPost(nullptr);
  UnmountPack(arc.c_str());
}

}  // namespace
