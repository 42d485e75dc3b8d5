#include "files/save_folder.h"
#include "pack_fixture.h"
#include "tools/lib/arcpack.h"

namespace {

std::string Arc(const char* name, const std::string& data) {
  std::string out, error;
  EXPECT_TRUE(BuildArchive(3, {{name, "", data}}, &out, &error)) << error;
  return out;
}

}  // namespace

// The families are found through the prefix here, so the test never touches
// the start folder.
TEST_F(PackTest, UpdatePacksDecideTheRunMode) {
  SetPackPrefix(Path("").c_str());
  EXPECT_EQ(MountUpdatePacks(), 1);  // nothing found: release
  EXPECT_EQ(PackCount(), 0);
  Write("update3/a.txt", "a");
  EXPECT_EQ(MountUpdatePacks(), 0);  // a folder: development
  Write("fastdata.arc", Arc("b.txt", "b"));
  EXPECT_EQ(MountUpdatePacks(), 1);  // the version 3 archive came last
  EXPECT_EQ(PackCount(), 2);
}

TEST_F(PackTest, GamePacksMountInTheirOrder) {
  SetPackPrefix(Path("").c_str());
  Write("data.arc", Arc("bg.png", "old"));
  Write("data2.arc", Arc("bg.png", "patched"));
  Write("scenario/start.ovo", "object");
  Write("voice/v1.ogg", "voice");
  Write("voice/v1.txt", "text");
  Write("cache/c.bmp", "cached");
  MountGamePacks("");
  EXPECT_EQ(ReadPackFile("bg.png"), "patched");
  EXPECT_EQ(ReadPackFile("start.ovo"), "object");
  EXPECT_EQ(GetPackFileSize("v1.ogg"), 5);
  EXPECT_EQ(GetPackFileSize("v1.txt"), 0);  // voice packs are sound only
  EXPECT_EQ(PackFileExists("c.bmp"), 0);
  EXPECT_EQ(PackCount(), 4);
  MountGamePacks(Path("cache").c_str());
  EXPECT_EQ(ReadPackFile("c.bmp"), "cached");
  EXPECT_EQ(PackCount(), 5);
}

TEST_F(PackTest, LoaderSourcesReadThroughThePacks) {
  Write("data/start.ovo", "OBJECT");
  Write("v3.arc", Arc("bgm.ogg", "music"));
  ASSERT_EQ(MountPack(Path("data").c_str(), 0), 0);
  ASSERT_EQ(MountPack(Path("v3").c_str(), 1), 2);
  uint64_t time = 0;
  EXPECT_TRUE(PackQueryFile("START.OVO", &time));
  EXPECT_GT(time, 0u);
  EXPECT_TRUE(PackQueryFile("bgm.ogg", &time));
  EXPECT_EQ(time, 0u);  // no time inside archives
  EXPECT_FALSE(PackQueryFile("absent.ovo", &time));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(PackReadWholeFile("bgm.ogg", &bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "music");
  EXPECT_FALSE(PackReadWholeFile("absent.ovo", &bytes));
  EXPECT_EQ(PackFileSize64("bgm.ogg"), 5);
  EXPECT_EQ(PackFileSize64("absent.ogg"), -1);
  // The sound engine reopens the located archive and seeks to the offset the
  // first open reported.
  FILE* f = OpenPackFileRead("bgm.ogg");
  ASSERT_NE(f, nullptr);
  long offset = ftell(f);
  fclose(f);
  std::string where;
  ASSERT_TRUE(LocatePackFileOs("bgm.ogg", &where));
  f = OpenLocatedPackFile(where);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fseek(f, offset, SEEK_SET), 0);
  char buf[6] = {};
  EXPECT_EQ(fread(buf, 1, 5, f), 5u);
  EXPECT_STREQ(buf, "music");
  fclose(f);
}

// A relative pack name is looked for in the game's folder, which start-up
// moves to the program's folder when the key file was found only there.
TEST_F(PackTest, RelativeNamesAreFoundInTheGamesFolder) {
  Write("game/scenario.arc", Arc("start.ovo", "archived"));
  Write("game/data/bg.png", "loose");
  SetSaveFolderCurrent(Path("game"));
  EXPECT_EQ(MountPack("scenario", 0), 2);
  EXPECT_EQ(MountPack("data", 0), 0);
  SetSaveFolderCurrent("");
  EXPECT_EQ(ReadPackFile("start.ovo"), "archived");
  EXPECT_EQ(ReadPackFile("bg.png"), "loose");
}
