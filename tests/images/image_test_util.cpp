/*
 * Gives the image tests a known reader state, fixture files and reference pixels. Fixtures are
 * encoded in memory through libpng or written to disk, usually under one temporary folder that is
 * made on first use and removed at exit. Outside programs have their standard output captured to a
 * file in that folder and read back as bytes. The Pillow helpers build on this: one finds a
 * working interpreter, the other parses the pixels it prints.
 */
#include "image_test_util.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <png.h>

#include "graphics/image.h"
#include "graphics/image_file.h"
#include "platform/msgbox.h"
#include "tools/lib/host.h"

extern char** environ;

void ImagesTest::SetUp() {
  ImgUseMemoryFiles();
  ImgMemFileClear();
  ImgCacheSetBudget(0);
  ImgForgetFiles();
  HeadlessClearBoxes();
}

// Does not switch the file source back; the next SetUp does that.
void ImagesTest::TearDown() {
  ImgCacheSetBudget(0);
  ImgForgetFiles();
  ImgMemFileClear();
}

// Each call captures to the same stdout.bin, so calls must not overlap. A program that ran but
// exited nonzero still fills `out`; only -1 leaves it empty.
int RunProgram(const std::vector<std::string>& argv, Bytes* out) {
  out->clear();
  const std::string capture = TestTempFolder() + "/stdout.bin";
  const int rc = RunHostProgram(argv, capture);
  if (rc != -1) *out = ReadOsFile(capture);
  return rc;
}

const std::string& PillowPython() {
  // The search runs once per process, and a failed search is remembered too.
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
  // A 3 x 2 image must leave 24 bytes after the 8-byte header. On a mismatch the outputs have
  // already been overwritten.
  return rgba->size() == static_cast<size_t>(*width) * *height * 4;
}

// A file that cannot be opened reads as empty.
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
  // FTW_DEPTH visits a folder's contents before the folder, since remove() fails on a folder that
  // still has entries. FTW_PHYS keeps the walk from following symbolic links out of the tree.
  if (!g_temp_folder.empty()) nftw(g_temp_folder.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}
}  // namespace

std::string TestTempFolder() {
  if (g_temp_folder.empty()) {
    std::string pattern = "/tmp/ovrani_images_XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer.
    if (mkdtemp(pattern.data()) != nullptr) {
      g_temp_folder = pattern;
      atexit(RemoveTempFolder);
    }
  }
  // The /tmp fallback is not stored in g_temp_folder, so the exit handler never deletes it and the
  // next call tries again.
  return g_temp_folder.empty() ? "/tmp" : g_temp_folder;
}

std::string TestDataFolder() {
  const char* env = getenv("OVRANI_TESTDATA");
  std::string folder = env ? env : "/work/shared/testdata";
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return folder;
}

// --- a small PNG writer on libpng, for fixtures ----------------------------

static void WriteToBytes(png_structp png, png_bytep data, size_t n) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// The bytes are already in the vector. A null flush function would make libpng use its default,
// which treats the io pointer as a FILE*.
static void FlushNothing(png_structp) {}

int Channels(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    // Palette images land here: one index byte per pixel.
    default: return 1;
  }
}

Bytes WritePng(const TPngSpec& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, WriteToBytes, FlushNothing);
  png_set_IHDR(png, info, s.width, s.height, 8, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  // Bytes short of a full triple at the end are ignored; 18 bytes give 6 entries.
  for (size_t i = 0; i + 2 < s.palette.size(); i += 3) pal.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
  png_color_16 trans{};
  // At most one kind of transparency is written, the palette table winning over grey and grey over
  // RGB. 0 is a valid sample value, so negative means unset.
  if (!s.transAlpha.empty()) {
    png_set_tRNS(png, info, s.transAlpha.data(), static_cast<int>(s.transAlpha.size()), nullptr);
  } else if (s.transGrey >= 0) {
    trans.gray = static_cast<png_uint_16>(s.transGrey);
    png_set_tRNS(png, info, nullptr, 0, &trans);
  } else if (s.transRgb[0] >= 0) {
    trans.red = static_cast<png_uint_16>(s.transRgb[0]);
    trans.green = static_cast<png_uint_16>(s.transRgb[1]);
    trans.blue = static_cast<png_uint_16>(s.transRgb[2]);
    png_set_tRNS(png, info, nullptr, 0, &trans);
  }
  std::vector<png_bytep> rows(static_cast<size_t>(s.height));
  const size_t row_bytes = static_cast<size_t>(s.width) * Channels(s.colourType);
  // The rows point into s.pixels, which must hold height * row_bytes bytes: 13 x 9 RGB takes 39 a
  // row, 351 in all. The size is not checked here.
  for (int y = 0; y < s.height; ++y) rows[y] = const_cast<png_bytep>(s.pixels.data() + y * row_bytes);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

