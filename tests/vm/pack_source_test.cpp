// Objects loaded through the packs: a folder pack serves the file and its
// write time decides the reload.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "files/pack.h"
#include "vm_fixture.h"

namespace {

class PackSourceTest : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
    char tmpl[] = "/tmp/ovrani_vm_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    UnmountAllPacks();
    SetObjectSource(DefaultObjectSource());
  }
  void TearDown() override {
    // The packs go first, so none is still mounted on the folder when it is deleted.
    UnmountAllPacks();
    std::error_code ec;
    // With ec given, a failed removal is reported there instead of thrown out of the teardown.
    std::filesystem::remove_all(root_, ec);
    VmTest::TearDown();
  }
  std::filesystem::path Write(const std::string& listing) {
    std::filesystem::path p = root_ + "/scen/TEST.ovo";
    std::filesystem::create_directories(p.parent_path());
    std::vector<uint8_t> bytes = AssembleOrDie(listing);
    FILE* f = fopen(p.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return p;
  }
  std::string root_;
};

TEST_F(PackSourceTest, FolderPackServesObjectsAndTheirTimes) {
  std::filesystem::path p = Write(Program("    push.i 1\n    builtin.drop 0x1 1"));
  ASSERT_EQ(MountPack((root_ + "/scen").c_str(), 0), 0);
  TScriptObject* o = LoadScriptObject("test");
  EXPECT_NE(o->file_time, 0u);
  StartScriptFile("test");
  RunMore(1);
  Write(Program("    push.i 2\n    builtin.drop 0x1 1"));
  // A later write time, as a later save would give.
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  // Index 0 is the access time, kept as it was; index 1 is the write time. Both writes may fall
  // within one clock tick, so 10 seconds are added to set the times apart.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += 10;
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  // The reload must keep the object's address, so that pointers taken before it still hold.
  EXPECT_EQ(LoadScriptObject("test"), o);
  StartScriptFile("test");
  RunMore(1);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].i, 1);
  EXPECT_EQ(Recorded()[1].i, 2);
}

}  // namespace
