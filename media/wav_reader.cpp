// The WAV reader: the chunk walk at open, and blocks of PCM (decoded from
// MS-ADPCM where the file holds that) on request, with loops, the pair's loop
// file and queued files.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "media/audio_codec.h"
#include "media/sound_file.h"
#include "files/sjis.h"

namespace {

// A format block larger than this is not a sound format block.
constexpr uint32_t kMaxFormatBytes = 65536;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

bool ReadExact(FILE* f, void* out, size_t n) { return fread(out, 1, n, f) == n; }

// The format block checks: a format the reader cannot walk or decode safely
// is refused at open rather than played as noise or as an endless silence.
const char* CheckFormat(const std::vector<uint8_t>& raw, TSoundFormat* fmt) {
  if (raw.size() < 16) return "short fmt chunk";
  TWaveFormat& w = fmt->wave;
  w.format_tag = Le16(&raw[0]);
  w.channels = Le16(&raw[2]);
  w.samples_per_sec = Le32(&raw[4]);
  w.avg_bytes_per_sec = Le32(&raw[8]);
  w.block_align = Le16(&raw[12]);
  w.bits_per_sample = Le16(&raw[14]);
  fmt->block_bytes = static_cast<uint32_t>(raw.size());
  fmt->samples_per_block = 0;
  fmt->coefficients.clear();
  if (w.channels < 1 || w.channels > 2) return "channels outside 1..2";
  if (w.samples_per_sec == 0) return "zero sample rate";
  if (w.block_align == 0) return "zero block align";
  if (w.format_tag == 1) {
    if (w.avg_bytes_per_sec == 0) return "zero byte rate";
    if (w.block_align > kStandardChunk) return "block align beyond the chunk";
    return nullptr;
  }
  if (w.block_align > kAdpcmSourceChunk) return "block align beyond the chunk";
  if (w.format_tag != 2) return nullptr;  // opens, and plays silence
  if (raw.size() < 22) return "short MS-ADPCM fmt chunk";
  fmt->samples_per_block = Le16(&raw[18]);
  uint32_t count = Le16(&raw[20]);
  if (count == 0 || 22 + 4 * static_cast<size_t>(count) > raw.size()) return "MS-ADPCM coefficients beyond the chunk";
  for (uint32_t i = 0; i < 2 * count; ++i) fmt->coefficients.push_back(static_cast<int16_t>(Le16(&raw[22 + 2 * i])));
  size_t header = 7u * w.channels;
  if (w.block_align < header) return "MS-ADPCM block shorter than its header";
  size_t room = (w.block_align - header) * 2 / w.channels;  // codes the block holds per channel
  if (fmt->samples_per_block < 2 || fmt->samples_per_block - 2u > room) return "MS-ADPCM samples beyond the block";
  return nullptr;
}

}  // namespace

int32_t CountLoopStep(int32_t loop) {
  if (!(loop & kCountedLoop)) return loop;
  int32_t count = (loop & ~kCountedLoop) - 1;
  return count <= 0 ? 0 : (count | kCountedLoop);
}

int WalkWavFile(FILE* f, int64_t size, TWavInfo* info, const char** error) {
  *error = nullptr;
  long start = ftell(f);
  if (start < 0) {
    *error = "cannot tell the position";
    return 1;
  }
  uint8_t head[12];
  if (size < 12 || !ReadExact(f, head, 12)) {
    *error = "no RIFF header";
    return 1;
  }
  int64_t at = 12;
  bool have_format = false;
  for (;;) {
    uint8_t chunk[8];
    if (size - at < 8 || !ReadExact(f, chunk, 8)) {
      *error = "the file ends before the data chunk";
      return 1;
    }
    at += 8;
    uint32_t length = Le32(chunk + 4);
    int64_t left = size - at;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length > kMaxFormatBytes || length > left) {
        *error = "fmt chunk too large";
        return 1;
      }
      std::vector<uint8_t> raw(length);
      if (!ReadExact(f, raw.data(), length)) {
        *error = "read error";
        return 1;
      }
      at += length;
      if ((*error = CheckFormat(raw, &info->format)) != nullptr) return 1;
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) {
        *error = "data chunk before fmt chunk";
        return 1;
      }
      info->data_offset = start + at;
      // A data chunk that claims more than the file holds ends with the file.
      int64_t n = std::min<int64_t>(length, left);
      info->data_size = n - n % info->format.wave.block_align;
      return 0;
    } else {
      // Skipped by its size; no pad byte after an odd size.
      if (length > left || fseek(f, static_cast<long>(length), SEEK_CUR) != 0) {
        *error = "the file ends before the data chunk";
        return 1;
      }
      at += length;
    }
  }
}

int OpenWavStream(TSoundStream* s, const char* name, std::string* located) {
  if (!std::strstr(name, ".wav")) return -1;
  const TSoundFileSource& src = GetSoundFileSource();
  FILE* f = src.open(name);
  if (!f) return 1;
  int64_t size = src.size(name);
  TWavInfo info;
  const char* error = nullptr;
  int result = size < 0 ? 1 : WalkWavFile(f, size, &info, &error);
  fclose(f);
  if (result != 0) return 1;
  if (located->empty() && !src.locate(name, located)) return 1;
  s->data_offset = info.data_offset;
  s->consumed = 0;
  s->data_size = info.data_size;
  // The end mark goes off with a new file; the streaming thread clears it
  // when it writes the block (the mark is read by the window thread).
  s->end_mark_reset = 1;
  s->source_format = std::make_unique<TSoundFormat>(std::move(info.format));
  const TWaveFormat& w = s->source_format->wave;
  auto out = std::make_unique<TWaveFormat>();
  if (w.format_tag == 1) {
    *out = w;
    // The ring plays rate x block align bytes a second whatever the header's
    // byte rate says (it is often wrong), and the end and stop times are
    // counted in those bytes.
    out->avg_bytes_per_sec = w.samples_per_sec * w.block_align;
    s->source_chunk = s->output_chunk = kStandardChunk - kStandardChunk % w.block_align;
  } else {
    out->format_tag = 1;
    out->channels = w.channels;
    out->samples_per_sec = w.samples_per_sec;
    out->bits_per_sample = 16;
    out->block_align = static_cast<uint16_t>(w.channels * 2);
    out->avg_bytes_per_sec = w.channels * w.samples_per_sec * 2;
    s->source_chunk = kAdpcmSourceChunk - kAdpcmSourceChunk % w.block_align;
    s->output_chunk = s->source_chunk * 4;
  }
  s->output_format = std::move(out);
  return 0;
}

void FillSilence(const TSoundStream* s, uint8_t* block, size_t bytes) {
  bool eight = s->output_format && s->output_format->bits_per_sample == 8;
  std::memset(block, eight ? 0x80 : 0, bytes);
}

namespace {

// Whether two files' data read and decode alike.
bool SameLayout(const TWaveFormat& a, const TWaveFormat& b) {
  return a.format_tag == b.format_tag && a.channels == b.channels && a.block_align == b.block_align &&
         a.bits_per_sample == b.bits_per_sample;
}

// The end of the current file's data: repeat it, go on to the loop file or
// the queued files, or ask for the end mark and the stop.
void EndOfWavData(TSoundStream* s) {
  s->loop = CountLoopStep(s->loop);
  s->consumed = 0;
  if (s->queued_name[0] && (!s->loop_name[0] || s->in_loop)) {
    s->loop = s->queued_loop;
    std::memcpy(s->name, s->queued_name, kSoundNameMax);
    std::memcpy(s->loop_name, s->queued_loop_name, kSoundNameMax);
    s->queued_name[0] = s->queued_loop_name[0] = '\0';
    s->in_loop = 0;
    if (s->end_mark_time == 0) s->end_mark_time = -1;
    s->path.clear();
    s->loop_path.clear();
    if (OpenWavStream(s, s->name, &s->path) != 0) {
      // The queued file is missing: nothing more to play.
      s->data_size = 0;
      if (s->stop_time == 0) s->stop_time = -1;
      s->loop = 0;
    }
  } else if (s->loop_name[0] && !s->in_loop && s->loop != 0) {
    s->in_loop = 1;
    if (OpenWavStream(s, s->loop_name, &s->loop_path) != 0) {
      s->data_size = 0;
      if (s->stop_time == 0) s->stop_time = -1;
      s->loop = 0;
    }
  } else {
    if (s->end_mark_time == 0) s->end_mark_time = -1;
    if (s->loop == 0 && s->stop_time == 0) s->stop_time = -1;
  }
}

}  // namespace

bool ReadWavChunks(TSoundStream* s, int n, std::vector<uint8_t>* block) {
  if (s->ogg || !s->source_format || s->stop_time != 0) return false;
  const int tag = s->source_format->wave.format_tag;
  if (tag != 1 && tag != 2) return false;
  const TWaveFormat start_format = s->source_format->wave;
  const TSoundFileSource& src = GetSoundFileSource();
  const size_t want = static_cast<size_t>(s->source_chunk) * static_cast<size_t>(n);
  const bool mark_pending = s->end_mark_time == 0;
  size_t end_at = SIZE_MAX;  // where in the block the data ended, when this call asked for the end mark
  block->clear();
  size_t taken = 0;  // source bytes used for this block
  std::vector<uint8_t> raw;
  // The located file stays open for the whole request, and a file whose
  // data is shorter than the request keeps its data here for the rounds
  // after the first: a loop of a few frames goes round thousands of times
  // in one request without touching the file again.
  FILE* f = nullptr;
  std::string open_path;
  std::vector<uint8_t> whole;
  std::string whole_path;
  int64_t whole_offset = -1;
  auto close_file = [&] {
    if (f) fclose(f);
    f = nullptr;
  };
  // A short looping file is read round again until the block is full, so the
  // ring stays as far ahead as with a long one.
  while (taken < want && s->stop_time == 0) {
    const std::string& path = s->in_loop ? s->loop_path : s->path;
    int64_t count = std::max<int64_t>(0, std::min<int64_t>(static_cast<int64_t>(want - taken), s->data_size - s->consumed));
    size_t got = 0;
    const bool from_whole = s->consumed == 0 && count == s->data_size && whole_offset == s->data_offset &&
                            whole_path == path && whole.size() == static_cast<size_t>(count);
    if (from_whole) {
      raw = whole;
      got = raw.size();
    } else {
      if (!f || open_path != path) {
        close_file();
        f = src.open_located(path);
        open_path = path;
      }
      if (!f) {
        if (!block->empty()) break;
        // The file has gone: silence, and the position stays.
        block->assign(want, 0);
        FillSilence(s, block->data(), want);
        return true;
      }
      raw.resize(static_cast<size_t>(count));
      if (count > 0 && fseek(f, static_cast<long>(s->data_offset + s->consumed), SEEK_SET) == 0) {
        got = fread(raw.data(), 1, static_cast<size_t>(count), f);
      }
      raw.resize(got);
      // The whole data in one read, and room left in the request for
      // another round: keep it for the rounds to come.
      if (s->consumed == 0 && static_cast<int64_t>(got) == s->data_size && got > 0 && got < want - taken) {
        whole = raw;
        whole_path = path;
        whole_offset = s->data_offset;
      }
    }
    if (tag == 2 && got > 0) {
      size_t old = block->size();
      block->resize(old + got * 4);
      size_t made = DecodeMsAdpcm(*s->source_format, raw.data(), *s->output_format, block->data() + old, got, got * 4);
      if (made == 0) {
        // A bad block: this request is silence.
        close_file();
        block->assign(want, 0);
        FillSilence(s, block->data(), want);
        s->consumed += static_cast<int64_t>(got);
        if (s->consumed >= s->data_size) EndOfWavData(s);
        return true;
      }
      block->resize(old + made);
    } else if (got > 0) {
      block->insert(block->end(), raw.begin(), raw.begin() + static_cast<ptrdiff_t>(got));
    }
    s->consumed += static_cast<int64_t>(got);
    taken += got;
    // A read that gives nothing where data should be (the file is shorter
    // than its header said) ends the data instead of stalling on it.
    if (got == 0) s->consumed = s->data_size;
    if (s->consumed >= s->data_size) {
      EndOfWavData(s);
      if (mark_pending && s->end_mark_time == -1 && end_at == SIZE_MAX) end_at = block->size();
      if (got == 0) break;  // an empty file does not go round forever
      // A loop or queued file in another encoding starts with the next
      // request, which reads and decodes it by its own format and sizes.
      if (!SameLayout(s->source_format->wave, start_format)) break;
      continue;
    }
    if (static_cast<int64_t>(got) < count) break;
  }
  close_file();
  if (block->empty()) {
    // Nothing was read: a block of silence, as for a file that has gone.
    block->assign(want, 0);
    FillSilence(s, block->data(), want);
    end_at = mark_pending && s->end_mark_time == -1 ? 0 : SIZE_MAX;
  }
  s->end_mark_tail = end_at == SIZE_MAX ? 0 : static_cast<uint32_t>(block->size() - end_at);
  return true;
}
