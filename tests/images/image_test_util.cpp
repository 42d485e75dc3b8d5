#include "image_test_util.h"

#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "graphics/image.h"
#include "graphics/image_file.h"
#include "platform/msgbox.h"

extern char** environ;

void ImagesTest::SetUp() {
  ImgUseMemoryFiles();
  ImgMemFileClear();
  ImgCacheSetBudget(0);
  ImgForgetFiles();
  HeadlessClearBoxes();
}

void ImagesTest::TearDown() {
  ImgCacheSetBudget(0);
  ImgForgetFiles();
  ImgMemFileClear();
}

int RunProgram(const std::vector<std::string>& argv, Bytes* out) {
  out->clear();
  const std::string capture = TestTempFolder() + "/stdout.bin";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  *out = ReadOsFile(capture);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string& PillowPython() {
  static const std::string found = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
      Bytes out;
      if (RunProgram({candidate, "-c", "import PIL.Image; print('ok')"}, &out) == 0 && out.size() >= 2 &&
          out[0] == 'o' && out[1] == 'k')
        return std::string(candidate);
    }
    return std::string();
  }();
  return found;
}

bool PillowRgba(const std::string& path, Bytes* rgba, int* width, int* height) {
  if (PillowPython().empty()) return false;
  // Width and height as 4-byte little-endian values, then the RGBA bytes.
  static const char* kScript =
      "import sys, struct\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "im.load()\n"
      "im = im.convert('RGBA')\n"
      "sys.stdout.buffer.write(struct.pack('<ii', im.width, im.height) + im.tobytes())\n";
  Bytes out;
  if (RunProgram({PillowPython(), "-c", kScript, path}, &out) != 0 || out.size() < 8) return false;
  *width = out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24;
  *height = out[4] | out[5] << 8 | out[6] << 16 | out[7] << 24;
  rgba->assign(out.begin() + 8, out.end());
  return rgba->size() == static_cast<size_t>(*width) * *height * 4;
}

Bytes ReadOsFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteOsFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {
std::string g_temp_folder;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

// Only the folder this program made is removed.
void RemoveTempFolder() {
  if (!g_temp_folder.empty()) nftw(g_temp_folder.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}
}  // namespace

std::string TestTempFolder() {
  if (g_temp_folder.empty()) {
    std::string pattern = "/tmp/ovrani_images_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      g_temp_folder = pattern;
      atexit(RemoveTempFolder);
    }
  }
  return g_temp_folder.empty() ? "/tmp" : g_temp_folder;
}

std::string TestDataFolder() {
  const char* env = getenv("OVRANI_TESTDATA");
  std::string folder = env ? env : "/work/shared/testdata";
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return folder;
}
