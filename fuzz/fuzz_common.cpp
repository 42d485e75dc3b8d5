#include "fuzz/fuzz_common.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "files/save_folder.h"
#include "fuzz/sound_source.h"
#include "media/audio_codec.h"
#include "graphics/bmp.h"
#include "graphics/image.h"
#include "graphics/image_file.h"
#include "graphics/jpeg.h"
#include "graphics/page.h"
#include "graphics/png.h"
#include "graphics/rct.h"
#include "platform/backend.h"
#include "platform/msgbox.h"
#include "platform/win32.h"

// fontconfig keeps parts of its configuration (fonts a game registers, its
// caches) behind offsets that LeakSanitizer cannot follow. FcFini frees them
// at exit, where the tests check for leaks; the fuzzers check after every
// input, so those blocks would read as leaked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {
char g_private[] = "/dev/shm/ovrani-fuzz-XXXXXX";

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }
void RemovePrivateFolder() { nftw(g_private, RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }
}  // namespace

const char* FuzzPrivateFolder() {
  FuzzSetUp();
  return g_private;
}

void FuzzSavesToPrivateFolder() {
  static bool done = false;
  if (done) return;
  done = true;
  SetSaveFolderCurrent(FuzzPrivateFolder());
  TSaveFolderKeys keys;
  keys.release_mode = 1;  // no fast-read file is looked for
  SetupSaveFolders(keys);
}

namespace {
int RemoveBelow(const char* path, const struct stat*, int type, struct FTW* at) {
  if (at->level > 0) remove(path);
  return type == FTW_DNR ? 1 : 0;
}
}  // namespace

void FuzzEmptyPrivateFolder() { nftw(FuzzPrivateFolder(), RemoveBelow, 16, FTW_DEPTH | FTW_PHYS); }

void FuzzSetUp() {
  static bool done = false;
  if (done) {
    // The headless backend keeps every box shown; a box per input would look
    // like a leak and turn off libFuzzer's leak check after each input.
    HeadlessClearBoxes();
    return;
  }
  done = true;
  PlatformSelectBackend(TBackend::Headless);
  HeadlessSetDefaultBoxAnswer(IDRETRY);
  // Whatever a fuzzed input makes the engine store (settings, lock files)
  // stays in a private folder, never in the user's.
  if (!mkdtemp(g_private)) abort();
  atexit(RemovePrivateFolder);
  setenv("OVRANI_SETTINGS_DIR", g_private, 1);
  setenv("XDG_RUNTIME_DIR", g_private, 1);
}

TFuzzFile::TFuzzFile(const uint8_t* data, size_t n) : size(n) {
  fd = memfd_create("ovrani-fuzz", MFD_CLOEXEC);
  if (fd < 0) abort();
  size_t done = 0;
  while (done < n) {
    ssize_t w = write(fd, data + done, n - done);
    if (w <= 0) abort();
    done += static_cast<size_t>(w);
  }
  path = "/proc/self/fd/" + std::to_string(fd);
}

TFuzzFile::~TFuzzFile() {
  if (fd >= 0) close(fd);
}

FILE* TFuzzFile::Open() const { return fopen(path.c_str(), "rb"); }

void FuzzImageFile(const char* name, const uint8_t* data, size_t size, TPage* (*load_direct)(const char*)) {
  FuzzSetUp();
  static bool memory = false;
  if (!memory) {
    memory = true;
    ImgUseMemoryFiles();
    ImgCacheSetBudget(0);
  }
  ImgMemFileSet(name, std::vector<unsigned char>(data, data + size));
  ImgForgetFiles();
  ImgCacheClear();
  // Width and height from the header caches first, then the decodes.
  (void)ImgWidth(name);
  (void)ImgHeight(name);
  (void)ImgIsTrueColor(name);
  ImgForgetFiles();
  ImgCacheClear();
  if (TPage* page = ImgLoad(name)) PageFree(page, 1);
  ImgForgetFiles();
  ImgCacheClear();
  if (load_direct) {
    if (TPage* page = load_direct(name)) PageFree(page, 1);
    ImgForgetFiles();
  }
  ImgMemFileRemove(name);
}

namespace {
const TFuzzFile* g_sound_file = nullptr;
FILE* SoundOpen(const char*) { return g_sound_file ? g_sound_file->Open() : nullptr; }
bool SoundLocate(const char*, std::string* path) {
  if (!g_sound_file) return false;
  *path = g_sound_file->path;
  return true;
}
int64_t SoundSize(const char*) { return g_sound_file ? static_cast<int64_t>(g_sound_file->size) : -1; }
FILE* SoundOpenLocated(const std::string& path) { return fopen(path.c_str(), "rb"); }
}  // namespace

void FuzzUseSoundFile(const TFuzzFile* file) {
  g_sound_file = file;
  SetSoundFileSource(TSoundFileSource{SoundOpen, SoundLocate, SoundSize, SoundOpenLocated});
}

void FuzzQueueSameFile(TSoundStream* s, int passes, bool pair, const char* ext) {
  TStreamQueue queue;
  queue.pending = queue.on_active = 1;
  queue.loop = passes ? (kCountedLoop | passes) : 0;
  CopySoundName(queue.name, (std::string("fuzz-next") + ext).c_str());
  if (pair) CopySoundName(queue.loop_name, (std::string("fuzz-next-loop") + ext).c_str());
  HandOnQueue(s, queue);
}
