// Writes small valid inputs for every fuzzer into <out>/<fuzzer>/, made by
// the project's own encoders (archive packer, image encoder, assembler) and
// by the reference libraries (libpng, libjpeg, libvorbisenc). The
// interpreter's seeds are a call of every built-in in the dispatcher's tables
// and the objects (".ovo") and listings (".listing") found in the folders
// named after the PNG folder.
//   make_seeds OUT [PNG_FOLDER [OBJECT_FOLDER...]]
#include <dirent.h>

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/save_game.h"
#include "files/crc.h"
#include "mahjong/state.h"
#include "platform/backend.h"
#include "platform/debug_link.h"
#include "system/debugger.h"
#include "platform/file_replace.h"
#include "save/save_file.h"
#include "save/system_file.h"
#include "text/backlog.h"
#include "text/message.h"
#include "tools/lib/arcpack.h"
#include "vm/readmark.h"
#include "vm/thread.h"
#include "vm/value.h"
#include "tools/lib/imgenc.h"
#include "tools/lib/ovoasm.h"
#include "tools/lib/jpegenc.h"
#include "tools/lib/moviegen.h"
#include "tools/lib/oggenc.h"
#include "text/glyph_cache.h"
#include "platform/font.h"
#include "vm/dispatch.h"

namespace {

using Bytes = std::vector<uint8_t>;
// main fills this from its first argument before it calls a builder. Put, SaveFiles and Movies
// build their paths from it, so none of them may run earlier.
std::string g_out;
// Counts calls of Put, not distinct files: a second seed with the same fuzzer and name replaces
// the first on disk but still adds one here.
int g_count = 0;

// Makes the fuzzer's folder on demand. The result of mkdir is ignored because the folder normally
// exists from the second seed on; a real failure shows when fopen fails. mkdir makes one level, so
// g_out itself has to exist already. A file that cannot be written ends the whole run with status
// 1, so a partial set is not reported as a success.
void Put(const char* fuzzer, const std::string& name, const Bytes& bytes) {
  std::string dir = g_out + "/" + fuzzer;
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  // With an item size of 1, fwrite returns a byte count that compares directly with the vector's
  // size. An empty vector gives 0 == 0 and leaves an empty file, which counts as written.
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
  fclose(f);
  ++g_count;
}

// A literal passed here becomes a std::string first and stops at its first zero byte. Callers that
// need a zero inside push it by hand or give an explicit length.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Puts a mode byte in front of the file's own bytes. Several fuzzers here take such a byte, so one
// payload can be written under several modes.
Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}
// Keeps the low 16 bits, low byte first, and drops the rest. Negative values arrive converted to
// unsigned, so -256 is written as 00 FF.
void Le16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first to keep the whole value little-endian: 0x12345678 becomes 78 56 34 12.
void Le32(Bytes* b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}

void Archives() {
  // The explicit lengths matter for the binary member: it begins with a zero byte, and a plain
  // literal would end there and give an empty file.
  std::vector<TArcSource> sources = {
      {"a.txt", "", std::string("line one\r\nline two\r\n\x1a after the end", 33)},
      {"b.bin", "", std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10)},
      {"c.ovo", "", "x"},
  };
  // The same three sources go through each archive version from 1 to 3, so the seeds differ in the
  // container format and not in what they hold.
  for (int v = 1; v <= 3; ++v) {
    std::string out, error;
    if (!BuildArchive(v, sources, &out, &error)) {
      fprintf(stderr, "archive v%d: %s\n", v, error.c_str());
      exit(1);
    }
    Put("archive", "v" + std::to_string(v), Bytes(out.begin(), out.end()));
  }
}

void EnvFiles() {
  const std::string text =
      "// a start-up key file\r\n"
      "#define%0 value zero\r\n"
      "#define%1 %0 and one\r\n"
      "CLIENT_WIDTH 800\r\n"
      "CLIENT_HEIGHT\t600\r\n"
      "TITLEBAR (*)Game %0|x\r\n"
      "HELPFILE none\r\n"
      "  indented 1\r\n"
      "FONTSEL 0\r\n"
      "#chain next.env\r\n"
      "[EOF]\r\n"
      "after 1\r\n";
  // One text under the mode bytes 0 to 3. The text mixes definitions that refer to each other, a
  // tab as separator, an indented line, a chain line and a line after the end mark.
  for (uint8_t mode = 0; mode < 4; ++mode) Put("env_file", "mode" + std::to_string(mode), Prefixed(mode, Text(text)));
}

void SettingsFiles() {
  // The doubled backslashes leave escape sequences in the file itself: the reader meets a
  // backslash followed by x41, not the letter A. The lines also mix LF with CRLF and include an
  // empty name, a line without an equals sign, and a name that differs from another in case alone.
  Put("settings_file", "file", Prefixed(0, Text("a=1\nWideMode=1\r\nname\\=x=\\x41\\n\\\\\n=bad\nnoeq\nA=2\n")));
  Put("settings_file", "utf8", Prefixed(0, Text("\xe5\x90\x8d\xe5\x89\x8d=\xe5\x80\xa4\n")));
  Bytes pair = Text("na\x82\xa0me");
  // First byte 1 selects a name and a value instead of a whole file. The zero pushed here divides
  // the two; it cannot stand in the literal, where it would cut the text short.
  pair.push_back(0);
  Bytes value = Text("val\x81ue\\x\r\n=");
  pair.insert(pair.end(), value.begin(), value.end());
  Put("settings_file", "pair", Prefixed(1, pair));
}

void PeerMessages() {
  // "OVPR", version 1, title length, the notice 0x9005, wParam, lParam, title.
  auto wire = [](const std::string& title) {
    Bytes b = Text("OVPR");
    b.push_back(1), b.push_back(0);
    // The length is counted in bytes, low byte first, so a two-byte character adds 2. The fixed
    // part is 4 + 2 + 2 + 4 + 8 = 20 bytes, which is the entire message when the title is empty.
    b.push_back(static_cast<uint8_t>(title.size())), b.push_back(static_cast<uint8_t>(title.size() >> 8));
    for (uint8_t x : {0x05, 0x90, 0x00, 0x00}) b.push_back(x);
    for (int i = 0; i < 8; ++i) b.push_back(0);
    Bytes t = Text(title);
    b.insert(b.end(), t.begin(), t.end());
    return b;
  };
  Put("peer_message", "notice", wire("Game \x83\x58\x83\x5E\x81\x5B\x83\x67\x83\x41\x83\x62\x83\x76"));
  Put("peer_message", "empty", wire(""));
}

// Builds a whole bitmap: the 14-byte file header, a core (12-byte) or info (40-byte) header, a
// palette for 8 bits, then the rows. The core form has no place for a sign on the height, so
// top_down has an effect only in the info form.
Bytes Bmp(int width, int height, int bits, bool top_down, bool core) {
  // Rows are padded to a multiple of 4 bytes. Three pixels at 24 bits take 9 bytes: 9 + 3 = 12,
  // and clearing the low two bits leaves 12. Three pixels at 8 bits give 3 + 3 = 6, cut to 4. At
  // 32 bits a row is a multiple of 4 already.
  const size_t row = bits == 32 ? 4 * width : ((bits / 8) * width + 3) & ~3;
  const size_t header = core ? 12 : 40;
  // Core palettes have 3 bytes per entry (768 in all), info palettes 4 (1,024). Other depths get
  // 0, which also switches off the palette loop below.
  const size_t palette = bits == 8 ? (core ? 3 : 4) * 256 : 0;
  Bytes b = {'B', 'M'};
  Le32(&b, static_cast<uint32_t>(14 + header + palette + row * height));
  Le32(&b, 0);
  // The offset of the pixels from the start of the file. For the 8-bit seed it is 14 + 40 + 1024 =
  // 1078, and the file size above adds two rows of 4 bytes to make 1086.
  Le32(&b, static_cast<uint32_t>(14 + header + palette));
  Le32(&b, static_cast<uint32_t>(header));
  if (core) {
    Le16(&b, width);
    Le16(&b, height);
    Le16(&b, 1);
    Le16(&b, bits);
  } else {
    Le32(&b, width);
    // A negative height marks rows stored from the top down. For height 2 the cast gives
    // 0xFFFFFFFE, the two's complement form the format expects.
    Le32(&b, static_cast<uint32_t>(top_down ? -height : height));
    Le16(&b, 1);
    Le16(&b, bits);
    // Six zero words complete the info header: 4 + 4 + 4 + 2 + 2 bytes come before them, and 24
    // more make the 40 announced in its size field.
    for (int i = 0; i < 6; ++i) Le32(&b, 0);
  }
  for (size_t i = 0; i < 256 && palette; ++i) {
    for (int c = 0; c < (core ? 3 : 4); ++c) b.push_back(static_cast<uint8_t>(i * (c + 1)));
  }
  for (size_t i = 0; i < row * height; ++i) b.push_back(static_cast<uint8_t>(i * 37));
  return b;
}

void BmpFiles() {
  Put("bmp", "8", Bmp(3, 2, 8, false, false));
  Put("bmp", "24", Bmp(3, 2, 24, false, false));
  Put("bmp", "32", Bmp(3, 2, 32, true, false));
  Put("bmp", "core8", Bmp(2, 2, 8, false, true));
  Put("bmp", "core24", Bmp(5, 1, 24, false, true));
}

// Encodes a test pattern with libpng's simplified interface. The version has to be set and the
// rest of the structure zeroed before the library is called, and PNG_IMAGE_SIZE needs width,
// height and format in place first.
Bytes Png(int width, int height, int format) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 29);
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing and stores the number of bytes it needs in size. The
  // second call then fills a buffer of that length, and the resize keeps what was really written.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) exit(1);
  out.resize(size);
  return out;
}

void PngFiles(const char* folder) {
  Put("png", "rgb", Png(5, 3, PNG_FORMAT_RGB));
  Put("png", "rgba", Png(4, 4, PNG_FORMAT_RGBA));
  Put("png", "grey", Png(3, 7, PNG_FORMAT_GRAY));
  Put("png", "greya", Png(2, 2, PNG_FORMAT_GA));
  // Without a folder, or with one that cannot be opened, the four generated images are the whole
  // set; neither case is an error.
  if (!folder) return;
  DIR* d = opendir(folder);
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // At least five characters means there is something in front of the extension, so a file
    // called just ".png" is passed over. The comparison is case-sensitive.
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
    FILE* f = fopen((std::string(folder) + "/" + name).c_str(), "rb");
    if (!f) continue;
    Bytes b;
    // This has to be an int: getc returns EOF as a value outside the byte range, and a byte
    // variable could not tell it from the 0xFF that binary data may contain.
    int c;
    while ((c = getc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    fclose(f);
    // The prefix keeps files from the folder apart from the generated seeds in the same output
    // directory.
    Put("png", "suite-" + name, b);
  }
  closedir(d);
}

// Fills interleaved samples with a slanted gradient and encodes them. Sample i of row y is i * 11
// + y * 17 modulo 256, so sample 3 of row 2 is 33 + 34 = 67. Neighbouring rows and columns differ,
// which gives the encoder something to code.
Bytes Jpeg(int width, int height, int components, bool progressive) {
  Bytes pixels(static_cast<size_t>(width) * height * components);
  const size_t stride = static_cast<size_t>(width) * components;
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < stride; ++i) pixels[y * stride + i] = static_cast<uint8_t>(i * 11 + y * 17);
  }
  return EncodeJpegFixture(pixels.data(), width, height, components, 80, progressive);
}

void JpegFiles() {
  Put("jpeg", "rgb", Jpeg(17, 9, 3, false));
  Put("jpeg", "grey", Jpeg(8, 8, 1, false));
  Put("jpeg", "progressive", Jpeg(20, 12, 3, true));
  // More rows than one decoded block, a single pixel, and a progressive grey.
  Put("jpeg", "tall", Jpeg(9, 40, 3, false));
  Put("jpeg", "one-pixel", Jpeg(1, 1, 3, false));
  Put("jpeg", "grey-progressive", Jpeg(24, 20, 1, true));
  // Four components, which the reader refuses.
  Put("jpeg", "cmyk", Jpeg(8, 8, 4, false));
}

void RctFiles() {
  const int w = 16, h = 8;
  // The vector starts zeroed and the loop sets three of each pixel's four bytes, so the fourth
  // stays 0.
  std::vector<unsigned char> bgrx(w * h * 4);
  for (int i = 0; i < w * h; ++i) {
    // The three channels repeat in different ways: the first runs through 0, 40, 80, 120, 160
    // every five pixels, the second holds its value for seven pixels, the third alternates between
    // 10 and 200. The second passes 255 near the end and wraps: pixel 127 gives 18 * 30 = 540,
    // stored as 28.
    bgrx[4 * i] = static_cast<unsigned char>((i % 5) * 40);
    bgrx[4 * i + 1] = static_cast<unsigned char>((i / 7) * 30);
    bgrx[4 * i + 2] = static_cast<unsigned char>(i & 1 ? 200 : 10);
  }
  Put("rct", "plain", Prefixed(0, RctEncodeFile(bgrx.data(), w, h, TRctEncodeOptions{})));
  TRctEncodeOptions scrambled;
  // The flag and the key are set together. The pixels are those of the plain seed, so the two
  // files differ in the scrambling alone.
  scrambled.scrambled = true;
  scrambled.key = "fuzz";
  Put("rct", "scrambled", Prefixed(0, RctEncodeFile(bgrx.data(), w, h, scrambled)));
  TRctEncodeOptions diff;
  diff.baseName = "base";
  Put("rct", "diff", Prefixed(0, RctEncodeFile(bgrx.data(), w, h, diff)));
  std::vector<unsigned char> indices(w * h), palette(768);
  // Since w is 16, i / 16 is the row number. The first row is all index 0 and the last uses 0, 7
  // and 14, so the picture has both flat and changing parts.
  for (int i = 0; i < w * h; ++i) indices[i] = static_cast<unsigned char>((i % 3) * (i / 16));
  // 768 bytes are 256 entries of three. Values wrap at 256, so entry 100 holds 44, 45 and 46.
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<unsigned char>(i);
  Put("rct", "rc8", Prefixed(1, Rc8EncodeFile(indices.data(), w, h, palette.data())));
}

// Writes a RIFF wave file chunk by chunk: the format chunk with any codec-specific extra bytes, an
// optional LIST chunk that a reader has to step over, then the samples. The caller must pass an
// align that fits the channels and bits, since nothing here derives or checks it.
Bytes Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits, const Bytes& extra,
          const Bytes& data, bool list_chunk) {
  Bytes fmt;
  Le16(&fmt, tag);
  Le16(&fmt, channels);
  Le32(&fmt, rate);
  // Average bytes per second as rate times block size: 22,050 * 2 = 44,100 for 16-bit mono. For
  // ADPCM, where a block holds many samples, rate * align is far more than the real data rate.
  Le32(&fmt, rate * align);
  Le16(&fmt, align);
  Le16(&fmt, bits);
  fmt.insert(fmt.end(), extra.begin(), extra.end());
  Bytes b = Text("RIFF");
  Le32(&b, 0);
  Bytes wave = Text("WAVEfmt ");
  b.insert(b.end(), wave.begin(), wave.end());
  // The chunk size comes from what was built: 16 bytes for PCM, and 16 + 34 = 50 with the ADPCM
  // extra bytes.
  Le32(&b, static_cast<uint32_t>(fmt.size()));
  b.insert(b.end(), fmt.begin(), fmt.end());
  if (list_chunk) {
    Bytes list = Text("LIST");
    b.insert(b.end(), list.begin(), list.end());
    Le32(&b, 5);
    for (int i = 0; i < 5; ++i) b.push_back('x');
  }
  Bytes d = Text("data");
  b.insert(b.end(), d.begin(), d.end());
  Le32(&b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  // The RIFF size can be known only now, so it replaces the zero written after the tag. It leaves
  // out the tag and itself: 4,000 bytes of PCM make a file of 4,044 bytes and a size field of
  // 4,036.
  uint32_t riff = static_cast<uint32_t>(b.size() - 8);
  memcpy(&b[4], &riff, 4);
  return b;
}

// The extra part of an MS-ADPCM format chunk. samples_per_block has to match the block size and
// channel count given to Wav, because a reader uses both to find its way through the data.
Bytes AdpcmExtra(uint16_t samples_per_block) {
  static const int16_t kCoef[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  Bytes e;
  // The count of extra bytes that follow, not including these two: 2 for the samples per block, 2
  // for the number of coefficient pairs, and 7 * 4 for the pairs make 32.
  Le16(&e, 32);
  Le16(&e, samples_per_block);
  Le16(&e, 7);
  for (auto& c : kCoef) {
    Le16(&e, static_cast<uint16_t>(c[0]));
    Le16(&e, static_cast<uint16_t>(c[1]));
  }
  return e;
}

void WavFiles() {
  Bytes pcm(4000);
  // A sine around the 8-bit midpoint, between 28 and 228. The same 4,000 bytes serve as 2,000 mono
  // frames of 16 bits and as 2,000 stereo frames of 8 bits, both 2 bytes long.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(128 + 100 * sin(i * 0.05));
  Put("wav", "pcm16-mono", Prefixed(0, Wav(1, 1, 22050, 2, 16, {}, pcm, false)));
  Put("wav", "pcm8-stereo-loop", Prefixed(2, Wav(1, 2, 11025, 2, 8, {}, pcm, true)));
  // MS-ADPCM: 256-byte blocks; mono holds 500 samples, stereo 244 per channel.
  Bytes blocks(1024);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<uint8_t>(i * 13 + 5);
  for (size_t at = 0; at < blocks.size(); at += 256) {
    // Each block needs a usable header, and these four bytes serve both layouts. Read as mono they
    // are predictor 1 and a step of 0x1000, then the low byte of a sample. Read as stereo they are
    // predictors 1 and 0, then a step of 16 for the first channel.
    blocks[at] = 1;
    blocks[at + 1] = 0;
    blocks[at + 2] = 16;
    blocks[at + 3] = 0;
  }
  // A mono block has a 7-byte header that already holds two samples, then two samples per byte:
  // (256 - 7) * 2 + 2 = 500. In stereo the header takes 14 bytes and the nibbles are shared by two
  // channels: (256 - 14) + 2 = 244.
  Put("wav", "adpcm-mono", Prefixed(0, Wav(2, 1, 22050, 256, 4, AdpcmExtra(500), blocks, false)));
  Put("wav", "adpcm-stereo", Prefixed(1, Wav(2, 2, 22050, 256, 4, AdpcmExtra(244), blocks, true)));
  // Bit 3: the same file queued after the first block.
  Put("wav", "pcm-queued", Prefixed(8 | 4 | 1, Wav(1, 1, 8000, 2, 16, {}, pcm, false)));
  Put("wav", "adpcm-queued", Prefixed(8 | 2, Wav(2, 1, 8000, 256, 4, AdpcmExtra(500), blocks, false)));
}

// The seeds take the shapes the reader must cope with: audio over many pages
// and several 4,096-byte reads, headers longer than one read, a page per
// packet, no end-of-stream mark, a second stream chained after the first.
struct TOggSeed {
  int channels = 1;
  int rate = 8000;
  int frames = 2000;
  // libvorbisenc takes a quality from -0.1 to 1.0, and the seeds use both ends of that range.
  float quality = 0.1f;
  size_t comment_bytes = 0;    // a comment of this many bytes in the second header
  bool page_per_packet = false;
  bool end_mark = true;        // the last page carries the end-of-stream flag
  // Identifies the logical stream in its pages. The two halves of a chained file need different
  // numbers, which is why OggFiles passes 1 and 2 there.
  int serial = 1234;
};

// A pure function of frame and channel, so the signal is the same on each run. Frame numbers must
// stay below about 271,000, where the multiplication by 7919 would overflow an int; the longest
// seed has 24,000 frames.
float SeedSignal(int frame, int channel) {
  // A sweep with a little noise, so every block has something to code.
  const float t = static_cast<float>(frame);
  // The sweep speeds up as t grows: 0.02 radians per frame at the start, 0.06 at frame 1,000. The
  // second channel runs twice as fast as the first, so the channels are not copies of each other.
  // With noise of at most 0.05 the sum stays within 0.45 and does not clip.
  return 0.4f * sinf(t * (0.02f + 0.00002f * t) * (channel + 1)) +
         0.05f * static_cast<float>((frame * 7919 + channel * 104729) % 201 - 100) / 100.0f;
}

Bytes Ogg(const TOggSeed& o) {
  TOggFixtureShape shape;
  shape.comment_bytes = o.comment_bytes;
  shape.page_per_packet = o.page_per_packet;
  shape.end_mark = o.end_mark;
  shape.serial = o.serial;
  Bytes out = EncodeOggFixture(o.channels, o.rate, o.frames, o.quality, SeedSignal, shape);
  // An empty result is the encoder's refusal of this combination of channels, rate and quality. It
  // ends the run instead of leaving a seed with nothing but its mode byte.
  if (out.empty()) {
    fprintf(stderr, "ogg: libvorbisenc refuses %d channels at %d Hz\n", o.channels, o.rate);
    exit(1);
  }
  return out;
}

void OggFiles() {
  // The first byte: bits 0-1 the passes (0 plays once), bit 2 a loop file,
  // bit 3 the same file queued after the first block.
  Put("ogg", "mono", Prefixed(0, Ogg({})));
  // The later fields of TOggSeed keep their defaults here. Mode 2 asks for two passes without a
  // separate loop file.
  Put("ogg", "stereo-loop", Prefixed(2, Ogg({.channels = 2, .rate = 11025, .frames = 3000})));
  // Several pages and reads; the loop file after the first pass.
  Put("ogg", "mono-pages", Prefixed(5, Ogg({.rate = 8000, .frames = 24000, .quality = 0.0f})));
  Put("ogg", "stereo-pages", Prefixed(1, Ogg({.channels = 2, .rate = 22050, .frames = 12000, .quality = 0.3f})));
  // Headers longer than one read.
  Put("ogg", "long-comment", Prefixed(0, Ogg({.frames = 1500, .comment_bytes = 5000})));
  // A page for every packet: many small pages, packets never split.
  Put("ogg", "small-pages", Prefixed(3, Ogg({.rate = 16000, .frames = 6000, .page_per_packet = true})));
  // Higher rates and qualities take other codebooks and block sizes.
  Put("ogg", "stereo-44k", Prefixed(0, Ogg({.channels = 2, .rate = 44100, .frames = 4000, .quality = 0.6f})));
  Put("ogg", "mono-48k-q1", Prefixed(0, Ogg({.rate = 48000, .frames = 3000, .quality = 1.0f})));
  // Mode 6 is 4 | 2: two passes, then the loop file.
  Put("ogg", "low-q", Prefixed(6, Ogg({.rate = 11025, .frames = 5000, .quality = -0.1f})));
  // The data ends with no end-of-stream page.
  Put("ogg", "no-end-mark", Prefixed(1, Ogg({.frames = 4000, .end_mark = false})));
  // Two streams one after the other (a chained file).
  Bytes chained = Ogg({.frames = 1200, .serial = 1});
  // The second stream also changes the channel count and the rate, so a reader that keeps the
  // first stream's settings across the join would play it wrongly.
  Bytes second = Ogg({.channels = 2, .rate = 11025, .frames = 1200, .serial = 2});
  // Plain concatenation is enough: each call of Ogg returns a complete stream with its own
  // headers, and the first one ends with its end-of-stream mark.
  chained.insert(chained.end(), second.begin(), second.end());
  Put("ogg", "chained", Prefixed(2, chained));
  Put("ogg", "queued", Prefixed(8 | 1, Ogg({.rate = 8000, .frames = 20000})));
  Put("ogg", "queued-with-loop", Prefixed(8 | 4 | 2, Ogg({.channels = 2, .rate = 8000, .frames = 9000})));
  // More channels than the reader plays.
  Put("ogg", "six-channels", Prefixed(0, Ogg({.channels = 6, .rate = 8000, .frames = 800})));
}

void Objects() {
  const std::string listing =
      "; a counting loop\n"
      ".lines 10\n"
      ".entry main\n"
      ".func \"$main@GLOBAL\" main\n"
      "main:\n"
      "    line 1\n"
      "    locals int int\n"
      "loop:\n"
      "    line 2\n"
      "    load int _i slot=0\n"
      "    push.i 1000\n"
      "    lt.i\n"
      "    jf done\n"
      "    load int _i post++ slot=0\n"
      "    pop\n"
      "    jmp loop\n"
      "done:\n"
      "    ret\n";
  Bytes object;
  std::string error;
  if (!AssembleObject(listing, &object, &error)) {
    fprintf(stderr, "object: %s\n", error.c_str());
    exit(1);
  }
  // Both fuzzers get identical bytes. The plain pair has to be written before the next step,
  // because ScrambleObjectFile changes the object in place.
  Put("script_object", "plain", object);
  Put("object_disasm", "plain", object);
  if (!ScrambleObjectFile(&object, &error)) {
    fprintf(stderr, "object: %s\n", error.c_str());
    exit(1);
  }
  Put("script_object", "scrambled", object);
  Put("object_disasm", "scrambled", object);
}

// --- the interpreter's seeds ---------------------------------------------------

// Each object three times: no input; decide, cancel and skip input with the
// object scrambled before loading; release mode skipping everything, run
// twice and compared (the options byte of fuzz/interpreter.cpp).
void PutProgram(const std::string& name, const Bytes& object) {
  Put("interpreter", name + "-plain", Prefixed(0x00, object));
  Put("interpreter", name + "-input", Prefixed(0x27, object));
  Put("interpreter", name + "-release", Prefixed(0x58, object));
  // The pre-decoding fuzzer takes the same object under two values of its own first byte, so each
  // program handed to this function gives five files in two folders.
  Put("predecode", name + "-main", Prefixed(0x00, object));
  Put("predecode", name + "-side", Prefixed(0x01, object));
}

// Fixed at ten characters, which fit the buffer with their terminator. The text serves both as an
// operand in a listing and as part of a seed's name.
std::string Hex(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// A call of one built-in with `args` (pushed last first), its result kept
// and then dropped, inside a game that registers and raises an event and
// waits for a click (a long loop: once the fuzzer's step budget is spent it
// goes on a step each frame).
std::string BuiltinListing(uint32_t key, const std::vector<std::string>& args) {
  std::string push;
  // Runs backwards so that args[0] is pushed last and ends on top of the stack. For {"push.i 2",
  // "push.i -1"} the listing has -1 first and then 2. Counting i from size down to 1 keeps the
  // unsigned index from passing below zero when there are no arguments.
  for (size_t i = args.size(); i > 0; --i) push += "    " + args[i - 1] + "\n";
  const std::string n = std::to_string(args.size());
  uint32_t ev = 0;
  // The event function is registered by the hash of its full name, so the name here must be
  // spelled exactly as in the .func line below.
  AsmNameHash("$ev@GLOBAL", &ev);
  // The pushes appear twice, once for the call whose result goes into @r and once for the call
  // that drops it. @r is then handed to the event, whose handler checks for an int and copies it
  // into @got. The label given to on.decide lies after the waiting loop, so a click leaves the
  // loop at once.
  return ".lines 10\n.entry main\n.func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n"
         ".func \"$ev@GLOBAL\" ev\n"
         "init:\n    line 1\n    push.i " + Hex(ev) + "\n    push.s \"ev\"\n    builtin.drop 0x078A756E 2\n"
         "    push.i 0\n    ret\n"
         "main:\n    line 2\n    on.decide clicked\n" + push + "    builtin " + Hex(key) + " " + n +
         "\n    set.i int @r\n" + push + "    builtin.drop " + Hex(key) + " " + n +
         "\n    load int @r\n    push.s \"ev\"\n    builtin.drop 0x76EE6C90 2\n"
         "    line 3\nwait:\n    load int @n post++\n    push.i 1000000\n    lt.i\n    jt wait\n"
         "clicked:\n    line 4\n    push.i 0\n    ret\n"
         "ev:\n    argcheck int\n    load int _v slot=-2\n    set.i int @got\n    push.i 0\n    ret\n";
}

void BuiltinCalls() {
  // Argument lists of zero to three entries; the last mixes a string, an integer and a float. They
  // are tried on each built-in whatever it expects, so wrong counts and wrong types are covered as
  // well as right ones.
  const std::vector<std::vector<std::string>> shapes = {
      {},
      {"push.i 1"},
      {"push.i 2", "push.i -1"},
      {"push.s \"a\"", "push.i 3", "push.f 0.5"},
  };
  size_t count = 0;
  const TBuiltinTable* const* tables = GetBuiltinTables(&count);
  // Each table row gives four objects, and PutProgram writes five files for each, so one new
  // built-in adds 20 seeds without a change here.
  for (size_t t = 0; t < count; ++t) {
    for (size_t r = 0; r < tables[t]->count; ++r) {
      const TBuiltinDef& row = tables[t]->rows[r];
      for (size_t s = 0; s < shapes.size(); ++s) {
        Bytes object;
        std::string error;
        // The listing is generated, so a failure to assemble points at BuiltinListing or the
        // assembler and ends the run. ProgramsIn treats listings from outside more mildly.
        if (!AssembleObject(BuiltinListing(row.key, shapes[s]), &object, &error)) {
          fprintf(stderr, "builtin %s: %s\n", row.name, error.c_str());
          exit(1);
        }
        // The name joins family, key and shape number, so the same key in two families still gives
        // separate files.
        PutProgram(std::string(tables[t]->family) + "-" + Hex(row.key) + "-" + std::to_string(s), object);
      }
    }
  }
}

// Replaces the contents of *out. It returns false, with *out untouched, when the file cannot be
// opened; an empty file is a success with no bytes.
bool ReadWhole(const std::string& path, Bytes* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  fclose(f);
  return true;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  // The length test has to come first: for a name shorter than the tail, size() - n would wrap
  // round to a huge position and compare would throw. A name equal to the tail counts as a match.
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The objects and listings of a folder (the tests' objects, the demo).
void ProgramsIn(const char* folder) {
  DIR* d = opendir(folder);
  // A folder that cannot be opened is skipped without a message, since the seeds from these
  // folders are extras.
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  // readdir gives names in no fixed order; sorting makes the order of messages and writes the same
  // on each run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    Bytes bytes;
    if (!(EndsWith(name, ".ovo") || EndsWith(name, ".listing"))) continue;
    if (!ReadWhole(std::string(folder) + "/" + name, &bytes)) continue;
    if (EndsWith(name, ".listing")) {
      std::string error;
      Bytes object;
      if (!AssembleObject(std::string(bytes.begin(), bytes.end()), &object, &error)) {
        fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        // A listing that does not assemble is reported and left out, and the rest of the folder
        // still goes through.
        continue;
      }
      bytes = object;
    }
    // The name keeps its extension, so demo.ovo and demo.listing stay separate seeds. The folder
    // is not part of it: equal names in two folders share one set of files, and the later folder
    // wins.
    PutProgram(name, bytes);
  }
}

// Builds a cursor file with one square image. The image part is made first because the directory
// entry in front of it has to state its size.
Bytes Cursor(int w, int bpp) {
  const int h = w;
  // Depths up to 8 bits carry a table of 2^bpp colours of 4 bytes each: 2 entries at 1 bit, 256 at
  // 8 bits. Deeper images have none.
  const size_t colours = bpp <= 8 ? (size_t{1} << bpp) : 0;
  // Bits per row rounded up to whole 32-bit words. A width of 8 at 24 bits is 192 bits, (192 + 31)
  // / 32 = 6 words or 24 bytes. The mask row below follows the same rule at one bit per pixel, so
  // a width of 24 still takes 4 bytes.
  const size_t xor_stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  const size_t and_stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  Bytes image;
  Le32(&image, 40);
  Le32(&image, w);
  // In a cursor the header's height covers the colour rows and the mask rows together, hence twice
  // the real height. The directory entry further down has the single height.
  Le32(&image, 2 * h);
  Le16(&image, 1);
  Le16(&image, bpp);
  for (int i = 0; i < 6; ++i) Le32(&image, 0);
  for (size_t i = 0; i < 4 * colours; ++i) image.push_back(static_cast<uint8_t>(i * 3));
  for (size_t i = 0; i < xor_stride * h; ++i) image.push_back(static_cast<uint8_t>(i * 7 + 1));
  for (size_t i = 0; i < and_stride * h; ++i) image.push_back(static_cast<uint8_t>(i & 8 ? 0xF0 : 0x0F));
  Bytes b;
  Le16(&b, 0);
  // Type 2 means a cursor; an icon would have 1. The next word is the number of images.
  Le16(&b, 2);
  Le16(&b, 1);
  b.push_back(static_cast<uint8_t>(w));
  b.push_back(static_cast<uint8_t>(h));
  b.push_back(0);
  b.push_back(0);
  // In a cursor these two words of the directory entry are the hot spot, x then y. Both lie inside
  // the smallest seed, which is 8 pixels wide.
  Le16(&b, 3);
  Le16(&b, 5);
  Le32(&b, static_cast<uint32_t>(image.size()));
  // Where the image starts: 6 bytes of file header plus one 16-byte directory entry.
  Le32(&b, 22);
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

void CursorFiles() {
  Put("cursor", "mono", Prefixed(0, Cursor(32, 1)));
  Put("cursor", "palette", Prefixed(1, Cursor(16, 8)));
  Put("cursor", "alpha", Prefixed(0, Cursor(24, 32)));
  Put("cursor", "rgb", Prefixed(1, Cursor(8, 24)));
}

// Saves, the system file and read marks, each written by the engine's own
// writer from a small game.
Bytes WrittenFile(const std::string& path) {
  std::string bytes;
  // The callers reach this after a writer has reported success, so an unreadable file means that
  // something is badly wrong and ends the run.
  if (!ReadWholeOsFile(path, &bytes)) {
    fprintf(stderr, "cannot read %s\n", path.c_str());
    exit(1);
  }
  return Bytes(bytes.begin(), bytes.end());
}

// Gives a value with its name, type and scope set and the rest zero. The caller still has to fill
// the payload member that matches the type before the value is stored.
TValue Named(uint32_t hash, int type, int scope) {
  TValue v{};
  v.hash = hash;
  v.type = static_cast<int16_t>(type);
  v.scope = static_cast<int16_t>(scope);
  return v;
}

void SaveFiles() {
  // The order of this set-up matters: the backend first, then the save folder, which must exist on
  // disk, then clean save state, and last a current thread for the stack and variable calls
  // further down.
  PlatformSelectBackend(TBackend::Headless);
  std::string folder = g_out + "/save_game";
  mkdir(folder.c_str(), 0755);
  UseSaveGame(folder);
  ResetSaveSnapshot();
  ResetSaveGlobals();
  TThread* main = NewScriptThread(0);
  SetCurrentThread(main);
  TScriptObject* seed = LoadScriptObject("SEED");
  TScriptObject* other = LoadScriptObject("OTHER");
  SaveState().save_enabled = SaveState().save_menu_enabled = 1;
  // The smallest save: one frame, the stack's own entry.
  main->frames[0].ip = seed->code;
  // The snapshot is taken before the file is written, so later changes to the thread need a new
  // snapshot to reach a save. That is why the same pair of calls comes again for the larger game.
  TakeSaveSnapshot();
  if (!WriteSaveFile(folder + "/small.sav")) exit(1);
  Put("save_file", "small", WrittenFile(folder + "/small.sav"));
  // A game of every value type, shared payloads, three frames in two
  // objects, a thumbnail, a comment and a backlog.
  TValue v = Named(0x100, kTypeInt, kScopeSaveGlobal);
  v.i = 7;
  StoreVariable(&v, nullptr);
  v = Named(0x101, kTypeString, kScopeSaveGlobal);
  v.s = NewStringZ("text");
  StoreVariable(&v, nullptr);
  TArray* ints = NewArray(kTypeIntArray, 2, 1, 3);
  for (int i = 0; i < 6; ++i) ArrayInts(ints)[i] = i * 11;
  v = Named(0x102, kTypeIntArray, kScopeSaveGlobal);
  v.a = ints;
  StoreVariable(&v, nullptr);
  // A second variable is about to hold the same array, so its reference count goes up by hand
  // first. Without this the count would be lower than the number of holders, and releasing one of
  // them could free the array under the other.
  ++ints->count;
  v = Named(0x103, kTypeIntArray, kScopeSaveGlobal);
  v.a = ints;
  StoreVariable(&v, nullptr);
  TArray* strs = NewArray(kTypeStringArray, 1, 1, 3);
  TString* e = NewStringZ("element");
  ArrayStrings(strs)[0] = e;
  ArrayStrings(strs)[2] = e;
  // Elements 0 and 2 are the same string, so it needs one more reference. Element 1 is left as
  // NewArray made it, which also puts an unset element into the save.
  ++e->count;
  v = Named(0x104, kTypeStringArray, kScopeSaveGlobal);
  v.a = strs;
  StoreVariable(&v, nullptr);
  v = Named(0x105, kTypeFloatArray, kScopeSaveGlobal);
  v.a = NewArray(kTypeFloatArray, 1, 1, 2);
  ArrayFloats(v.a)[1] = 2.5f;
  StoreVariable(&v, nullptr);
  TValue* local = AppendVariable(&main->locals);
  *local = Named(0x200, kTypeFloat, kScopeThread);
  local->f = 0.25f;
  PushInt(3);
  PushString("on the stack");
  // The stack value is one more holder of the array, next to the variables 0x102 and 0x103.
  ++ints->count;
  TValue av = Named(0, kTypeIntArray, kScopeLocal);
  av.a = ints;
  PushValue(&av);
  // Read before the frames are rearranged, because the first frame's own count is about to become
  // 2. The stack is then cut into three parts: each upper frame's locals_base equals the count of
  // the frame below it (2, then 3), and the top frame takes this total.
  int32_t count = main->frames[0].count;
  main->frames[0].ip = seed->code + 10;
  main->frames[0].count = 2;
  main->frames[1] = TFrame{};
  // The middle frame runs in the other object, so the save has to name two objects and return to
  // the first one.
  main->frames[1].ip = other->code;
  main->frames[1].locals_base = 2;
  main->frames[1].count = 3;
  main->frames[2] = TFrame{};
  main->frames[2].ip = seed->code + 30;
  main->frames[2].locals_base = 3;
  main->frames[2].count = count;
  main->frames[2].decide_target = seed->code + 40;
  main->frames[2].return_override = seed->code + 44;
  // The index of the top frame, not the number of frames: 2 means that frames 0 to 2 are in use.
  // It is raised after all three are filled.
  main->depth = 2;
  SetCurrentThread(main);
  // 24 bytes for 3 by 2 pixels of 4 bytes. The width and height words set in the header just below
  // have to agree with this length.
  SaveState().thumbnail.assign(3 * 2 * 4, 0x5A);
  SaveState().has_thumbnail = true;
  SetSaveHeaderWord(GetSaveHeader(), TSaveField::ThumbWidth, 3);
  SetSaveHeaderWord(GetSaveHeader(), TSaveField::ThumbHeight, 2);
  SetSaveComment("comment");
  static const uint8_t items[] = {'\\', 'w', 0, 5, 0, 'h', 'i', 0, 5, 0};
  // The items go to the very end of the buffer, which is where Backlogs also looks for the newest
  // text; the space in front of them stays as it was.
  memcpy(GetBacklogBuffer() + kBacklogSize - sizeof items, items, sizeof items);
  TakeSaveSnapshot();
  if (!WriteSaveFile(folder + "/game.sav")) exit(1);
  Put("save_file", "game", WrittenFile(folder + "/game.sav"));
  // The system file: persistent variables and seen names.
  v = Named(0x300, kTypeString, kScopePersistent);
  v.s = NewStringZ("flag");
  StoreVariable(&v, nullptr);
  v = Named(0x301, kTypeIntArray, kScopePersistent);
  v.a = NewArray(kTypeIntArray, 1, 1, 4);
  StoreVariable(&v, nullptr);
  SeenNameAdd("bg01.png");
  SeenNameAdd("cg02");
  if (!WriteSystemFile()) exit(1);
  Put("system_file", "vars", WrittenFile(SaveFolderOsPath(kSystemFileName)));
  // Read marks of the two objects, some lines read.
  seed->read_marks->bitmap[1] = 0x24;
  other->read_marks->bitmap[0] = 0x01;
  if (!SaveReadMarks()) exit(1);
  Put("readmark_file", "two", WrittenFile(SaveFolderOsPath(kReadMarkFileName)));
}

}  // namespace

// Save blocks (from header offset 556, after the mode byte): the music pair
// and two looping slots, and names filling their fields.
void SoundStates() {
  // Zero-filled, so a name copied in is ended by the zeros after it. Offsets are written as the
  // position in the save minus 556, which keeps them comparable with the save layout: 1324 - 556
  // puts a name at byte 768.
  auto block = [] { return Bytes(1776, 0); };
  // Copies the characters without a terminator and without a bounds check; the position plus the
  // length must stay within the 1,776 bytes.
  auto text = [](Bytes* b, size_t at, const std::string& s) { std::copy(s.begin(), s.end(), b->begin() + at); };
  auto le = [](Bytes* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  Bytes b = block();
  text(&b, 0, "a");
  text(&b, 256, "b.ogg");
  text(&b, 1324 - 556, "bgm\\B.mp3");
  text(&b, 1836 - 556, "a.wav");
  text(&b, 1964 - 556, "b");
  le(&b, 2092 - 556, 800);
  le(&b, 2100 - 556, 0x40000002);
  le(&b, 2232 - 556, 400);
  le(&b, 2240 - 556, 1200);
  Put("sound_state", "pairs", Prefixed(3, b));
  Bytes full = block();
  // Fills the bytes up to 1,536, which is 2092 - 556, where the numbers begin. No name field keeps
  // a zero, so a reader that looks for one without a limit would run on into the numbers.
  std::fill(full.begin(), full.begin() + 1536, 'a');
  le(&full, 2092 - 556, 0xFFFFFFFF);
  Put("sound_state", "unterminated", Prefixed(0, full));
}

// Glyph-cache files: a whole file with three glyphs (raw form), and the
// compact form of one glyph, with and without the face's NUL.
void GlyphCaches() {
  auto cache = std::make_unique<TGlyphCache>();
  // The cache has to be cleared for a face before glyphs go in, because the header written further
  // down describes this state.
  GlyphCacheClear(cache.get(), kBoxFontFace, 40, 80);
  Bytes glyph(20 * 20);
  for (size_t i = 0; i < glyph.size(); ++i) glyph[i] = static_cast<uint8_t>(i * 13);
  GlyphCachePutInto(cache.get(), 0xA082, 20, glyph.data(), 20, false);
  GlyphCachePutInto(cache.get(), 0x41, 9, glyph.data(), 20, false);
  GlyphCachePutInto(cache.get(), 0xA282, 20, glyph.data(), 20, true);
  Bytes file = GlyphCacheHeaderBytes(*cache);
  // Takes just the used part of the data area, so the file ends with the last glyph's bytes.
  file.insert(file.end(), cache->data.begin(), cache->data.begin() + cache->used);
  Put("glyph_cache", "file", Prefixed(0, file));
  Bytes compact;
  Le16(&compact, 40);
  Le16(&compact, 80);
  // The number of data bytes at the end of the file: 400 for the glyph plus the 4 zeros appended
  // last. Changing the glyph's size means changing this too.
  Le32(&compact, 404);
  Le32(&compact, 0x80000);
  // Two entries of seven bytes each follow, made of a 16-bit code, one byte and a 32-bit value.
  compact.push_back(2);
  Le16(&compact, 0xA082);
  compact.push_back(20);
  Le32(&compact, 4);
  Le16(&compact, 0x41);
  compact.push_back(1);
  Le32(&compact, 384);
  compact.insert(compact.end(), glyph.begin(), glyph.end());
  compact.insert(compact.end(), 4, 0);
  Put("glyph_cache", "compact", Prefixed(1, compact));
  // The same bytes as the seed before; the first byte alone makes the difference.
  Put("glyph_cache", "unterminated", Prefixed(3, compact));
}

// Runs of debugger frames, each behind its 16-bit length.
void DebugLinkFrames() {
  // Encodes one message and puts its length in front, low byte first. Two bytes hold the length,
  // so an encoded frame must stay below 65,536 bytes. The sequence number is 1 in each frame.
  auto frame = [](uint32_t msg, uint32_t wp, uint32_t lp, const std::string& data) {
    TLinkFrame f;
    f.kind = kLinkSend;
    f.sequence = 1;
    f.message = msg;
    f.wparam = wp;
    f.lparam = lp;
    f.data = data;
    const std::string bytes = LinkEncodeFrame(f);
    Bytes out{static_cast<uint8_t>(bytes.size() & 0xFF), static_cast<uint8_t>(bytes.size() >> 8)};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  };
  // Puts the frames one after another in the order given, which is the order the debugger side
  // handles them.
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto le32 = [](uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
  };
  // Variables are addressed by the checksum of their full name, so these strings must match the
  // names used by the program being debugged.
  const uint32_t s = Crc32String("@s@GLOBAL"), i = Crc32String("@i@GLOBAL");
  // The same break point is added twice before it is removed once, which tries the duplicate; the
  // clear then works on whatever is left.
  Put("debug_link", "break_points",
      join({frame(DBGMSG_BREAK_ADD, 0x1234, 5, ""), frame(DBGMSG_BREAK_ADD, 0x1234, 5, ""),
            frame(DBGMSG_BREAK_REMOVE, 0x1234, 5, ""), frame(DBGMSG_BREAK_CLEAR, 0, 0, "")}));
  Put("debug_link", "reads",
      join({frame(DBGMSG_GET_GLOBAL, s, 0, ""), frame(DBGMSG_GET_STRING, 1, 0, ""), frame(DBGMSG_GET_LOCAL, 0, 0, ""),
            frame(DBGMSG_PEEK_LOCAL, 1, 0, ""), frame(DBGMSG_PEEK_GLOBAL, i, 0, "")}));
  // The data of a write begins with a 32-bit type: after 0 comes a 32-bit number, after 2 the
  // characters of a string without a terminator. Both le32(0) + le32(99) and le32(2) + "text" are
  // 8 bytes long.
  Put("debug_link", "writes",
      join({frame(DBGMSG_SET_GLOBAL, i, 0, le32(0) + le32(99)), frame(DBGMSG_SET_GLOBAL, s, 0, le32(2) + "text"),
            frame(DBGMSG_SET_LOCAL, 1, 0, le32(2) + "new"), frame(DBGMSG_SET_LOCAL, 0, 0, le32(0) + le32(3))}));
  Put("debug_link", "resume", join({frame(DBGMSG_PAUSE, 0, 0, ""), frame(DBGMSG_GO, 0, 0, ""),
                                    frame(DBGMSG_STEP_INTO, 0, 0, ""), frame(DBGMSG_CONTINUE, 0, 0, "")}));
}

// Small movies made by the ffmpeg command, each with the mode bytes that
// decode it plainly, seek in it and play it as a clip.
void Movies() {
  struct {
    const char* container;
    bool sound;
  } kinds[] = {{"mpeg", true}, {"avi", true}, {"avi", false}, {"mp4", true}};
  for (const auto& k : kinds) {
    TTestMovie m;
    m.container = k.container;
    m.sound = k.sound;
    m.width = 32;
    m.height = 16;
    m.pictures = 8;
    m.tone_from_ms = 100;
    m.tone_to_ms = 250;
    // One temporary name serves all four movies; it is removed after reading, before the next one
    // is made.
    const std::string path = g_out + "/movie.tmp";
    // Without a working ffmpeg the message is printed and the loop goes on, so the other seeds are
    // still made.
    if (!MakeTestMovie(m, path)) {
      fprintf(stderr, "no movie seeds: ffmpeg cannot make a %s movie\n", k.container);
      continue;
    }
    FILE* f = fopen(path.c_str(), "rb");
    Bytes bytes;
    int c;
    while (f && (c = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    if (f) fclose(f);
    remove(path.c_str());
    // The suffix separates the two avi entries, which would otherwise write to the same five
    // names.
    const std::string base = std::string(k.container) + (k.sound ? "" : "-silent");
    Put("movie", base + "-decode", Prefixed(0x00, bytes));
    Put("movie", base + "-seek", Prefixed(0x12, bytes));
    Put("movie", base + "-queue", Prefixed(0x08, bytes));
    Put("movie", base + "-clip", Prefixed(0x17, bytes));
    Put("movie", base + "-loop", Prefixed(0x09, bytes));
  }
}

// Mahjong states: every variable declared, the player count set, and a hand
// played by its built-ins in the order a game calls them (indices into the
// mahjong table: init_wall 28, set_winds 16, com_gen_hands 2, my_deal 17,
// add_dora 24, my_draw 25, com_draw 23, com_tenpai 8, com_pon 6, com_chi 5,
// ryukyoku 22).
void MahjongStates() {
  for (int players : {2, 3, 4}) {
    // Starts afresh for each player count, so the three seeds differ in that one setting. The
    // bytes follow kMajVarTable row by row and carry no names, so a change to the table's order or
    // capacities changes their meaning.
    Bytes b;
    for (const TMajVarRow& row : kMajVarTable) {
      b.push_back(0);
      const bool list = row.capacity == 12 || row.capacity == 40 || row.capacity == 120;
      int32_t fill = strcmp(row.name, "@M_maj_mode@GLOBAL") == 0 ? players : 0;
      // The tests below run in order and the later ones win: a name containing pre_te gets 0x81
      // even if its capacity made it a list, and the computer's level becomes 27 last of all.
      uint8_t code = list ? 0x80 : static_cast<uint8_t>(fill);  // 0x80 codes -1
      if (strstr(row.name, "pre_te") != nullptr) code = 0x81;  // 600
      if (strcmp(row.name, "@com_lvl#@GLOBAL") == 0) code = 27;
      // One byte per element: a row of capacity 40 adds 41 bytes, counting the zero in front.
      for (int i = 0; i < row.capacity; ++i) b.push_back(code);
    }
    // Twelve calls of four bytes each: the index of the built-in, then three argument bytes. The
    // order is part of the seed, since later calls work on the tiles and hands that earlier ones
    // set up.
    const uint8_t calls[] = {28, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 17, 0, 0, 0, 24, 0, 0, 0,
                             8, 0, 0x80, 0, 25, 0, 0, 0, 23, 0, 0, 0, 23, 1, 0, 0,
                             6, 1, 0, 0, 5, 1, 0, 0, 22, 0, 0, 0};
    b.insert(b.end(), calls, calls + sizeof calls);
    Put("mahjong", "hand" + std::to_string(players), b);
  }
}

// Logs as the message engine writes them: windows, blocks, a quotation,
// colours, a font, voices; and a full one whose oldest item is cut.
void Backlogs() {
  // Message state and log are both emptied first, so nothing that SaveFiles left in the buffer
  // gets into these seeds.
  ResetMessageStateForTests();
  ClearBacklog();
  for (const char* c : {"w", "c0x00ffffff0xffffffff", "f0x000000140xffffffff0xffffffff0x00000000OvraniBox"})
    BacklogAddText(c, 1);
  BacklogAddText("\x82\xa0\x82\xa2", 0);
  for (const char* c : {"n", "v1voice01", "l0x000000100x00000020", "o0x000000020x00000002", "r"}) BacklogAddText(c, 1);
  BacklogAddText("\x91\xbe\x98\x59\x81\x75\x82\xa0|\x82\xa2\x81\x76", 0);
  for (const char* c : {"p", "n", "g0x000000010xffffff9d0x000000030x000000040x000000050x00000006", "xev", "s0x00000010",
                        "t0x00000064", "z", "N", "w"})
    BacklogAddText(c, 1);
  BacklogAddText("\x82\xa4\x82\xa6", 0);
  const uint8_t* log = GetBacklogBuffer();
  // Starts with the whole buffer and gives up one byte for each zero at the front, so used ends as
  // the distance from the first non-zero byte to the end of the buffer.
  size_t used = kBacklogSize;
  while (used > 0 && log[kBacklogSize - used] == 0) --used;
  // Takes one byte more than was found, so the zero in front of the oldest item comes along: 30
  // used bytes give a seed of 31 after the mode byte. This needs a log that does not fill the
  // buffer.
  Put("backlog", "scripted", Prefixed(1, Bytes(log + kBacklogSize - used - 1, log + kBacklogSize)));
  // Every seventh item is a window code, passed with flag 1 like the codes above, and the others
  // are text with flag 0. That makes 286 codes among 2,000 items. The pointer taken earlier is
  // used again afterwards, so the buffer has to stay where it is.
  for (int i = 0; i < 2000; ++i) BacklogAddText(i % 7 == 0 ? "w" : "\x82\xa0\x82\xa0\x82\xa0\x82\xa0", i % 7 == 0);
  Put("backlog", "full", Prefixed(0, Bytes(log, log + kBacklogSize)));
  ClearBacklog();
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: make_seeds OUT [PNG_FOLDER [OBJECT_FOLDER...]]\n");
    return 2;
  }
  g_out = argv[1];
  // Put makes just one level below this folder, so it has to come before the first builder. An
  // existing folder is fine.
  mkdir(g_out.c_str(), 0755);
  Archives();
  EnvFiles();
  SettingsFiles();
  MahjongStates();
  PeerMessages();
  DebugLinkFrames();
  BmpFiles();
  PngFiles(argc > 2 ? argv[2] : nullptr);
  JpegFiles();
  RctFiles();
  WavFiles();
  OggFiles();
  Objects();
  BuiltinCalls();
  // Object folders start at the third argument, so giving one also means giving a PNG folder.
  for (int i = 3; i < argc; ++i) ProgramsIn(argv[i]);
  CursorFiles();
  GlyphCaches();
  SaveFiles();
  SoundStates();
  Movies();
  Backlogs();
  static const char kNames[] = "Abc\x82\xa0\x81\x5c\x82\x60Z.TXT\0.txt";
  // The text has a zero byte in the middle. The array's size keeps it, and subtracting 1 drops
  // only the terminator the compiler adds.
  Put("text", "names", Text(std::string(kNames, sizeof kNames - 1)));
  Put("text", "broken", Text("\x82"));
  Put("text", "utf8", Text("\xe5\x90\x8d\xe5\x89\x8d\xef\xbd\x81"));
  // The literal is split after \x1a because a hexadecimal escape takes in all the hex digits that
  // follow; joined to the 9 it would become one escape with a different value.
  Put("text_file", "table", Prefixed(0x00, Text("; a table\r\n1, ,3,\r\n 12 , 34 ; c\r\n\"a,b\",\"\"\"\r\n\x1a" "9\r\n")));
  Put("text_file", "lines", Prefixed(0xAA, Text("first\n\n// skip\n  // indented\nlast\x82")));
  // The run of 2,100 letters makes one very long line, and the two carriage returns before a line
  // feed give an unusual line end.
  Put("text_file", "mixed", Prefixed(0xE4, Text("\x96\xbc\x91\x4f,\"x\"\r\r\n" + std::string(2100, 'a') + "\n")));
  Put("names", "plain", Text("bg01"));
  Put("names", "alpha", Text("a_.bmp"));
  // The byte pair ending in \x5c has the value of a backslash as its second half, so splitting
  // this path at separators has to go by characters and not by bytes.
  Put("names", "folders", Text("..\\data\\\x83\x5c\x83\x74\x83\x67.ovo"));
  Put("names", "long", Text(std::string(300, 'x') + ".png"));
  Put("help_file", "address", Text("http://example.com/help"));
  Put("help_file", "mail", Text("mailto:support@example.com"));
  Put("help_file", "file", Text("manual\\index.html"));
  Put("help_file", "link_out", Text("out\\passwd"));
  Put("help_file", "link_in", Text("in"));
  // Goes down one folder and up two, so the path ends above the folder it started from.
  Put("help_file", "climb", Text("manual\\..\\..\\x"));
  Put("input_script", "title",
      Text("# a title screen\n30 move 150 75\n40 down left 150 75\n41 up left 150 75\n80 key 0x28\n81 keyup 0x28\n"
           "90 wheel -1\n95 focus 0\n96 focus 1\n120 pad-plug\n140 pad 0 32767 65535 2\n150 pad-unplug 0\n"));
  // The leading numbers run backwards here (5, then 1), and the first line has a negative
  // coordinate and one too large for 16 bits, all with CRLF line ends.
  Put("input_script", "crlf", Text("5 down right -3 70000\r\n1 move 0 0\r\n"));
  printf("%d seeds in %s\n", g_count, g_out.c_str());
  return 0;
}
