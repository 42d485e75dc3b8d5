// The Ogg Vorbis reader on libogg and libvorbis: pages are read 4,096 bytes
// at a time from the located file, packets go through Vorbis synthesis, and
// the float output becomes 16-bit PCM. Loops, the pair's loop file and
// queued files follow one another without a gap.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstring>

#include "media/audio_codec.h"
#include "media/sound_file.h"

struct TOggStream {
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_info info;
  vorbis_comment comment;
  ogg_sync_state sync;
  ogg_page page;
  ogg_stream_state stream;
  ogg_packet packet;
  char name[kSoundNameMax] = {};
  char loop_name[kSoundNameMax] = {};
  std::string path;
  std::string loop_path;
  char queued_name[kSoundNameMax] = {};
  char queued_loop_name[kSoundNameMax] = {};
  FILE* file = nullptr;
  int32_t in_loop = 0;
  std::vector<uint8_t> surplus;
  int64_t data_offset = 0;
  int64_t bytes_read = 0;
  int64_t size = 0;
  int32_t ready = 0;
  int32_t end = 0;
  int32_t loop = 0;
  int32_t queued_loop = 0;
  // A switch to queued files not yet reported to the stream as an end.
  int32_t switched = 0;
  // Which parts of the libogg/libvorbis state are set up (for a clean undo
  // of a half-opened decoder).
  bool sync_on = false;
  bool stream_on = false;
  bool info_on = false;
  bool dsp_on = false;
};

namespace {

constexpr int kReadBytes = 4096;

void CopyName(char (&out)[kSoundNameMax], const char* in) {
  size_t n = std::min(std::strlen(in), static_cast<size_t>(kSoundNameMax - 1));
  std::memcpy(out, in, n);
  out[n] = '\0';
}

// Finds the current file (the loop file when in it) and notes where its bytes lie.
bool LocateCurrent(TOggStream* o) {
  const TSoundFileSource& src = GetSoundFileSource();
  const char* name = o->in_loop ? o->loop_name : o->name;
  std::string& path = o->in_loop ? o->loop_path : o->path;
  o->file = src.open(name);
  if (!o->file) return false;
  bool ok = src.locate(name, &path);
  long at = ftell(o->file);
  o->data_offset = at < 0 ? 0 : at;
  o->size = src.size(name);
  fclose(o->file);
  o->file = nullptr;
  return ok && at >= 0 && o->size >= 0;
}

// Up to 4,096 bytes of the current file: the count (0 at its end), -1 on a
// failed read.
int OggReadBlock(TOggStream* o, char* out) {
  int64_t count = std::min<int64_t>(o->size - o->bytes_read, kReadBytes);
  if (count <= 0) return 0;
  FILE* f = GetSoundFileSource().open_located(o->in_loop ? o->loop_path : o->path);
  if (!f) return -1;
  size_t got = 0;
  if (fseek(f, static_cast<long>(o->data_offset + o->bytes_read), SEEK_SET) == 0) {
    got = fread(out, 1, static_cast<size_t>(count), f);
  }
  fclose(f);
  o->bytes_read += static_cast<int64_t>(got);
  return static_cast<int64_t>(got) == count ? static_cast<int>(count) : -1;
}

void OggCloseDecoder(TOggStream* o) {
  if (o->stream_on) ogg_stream_clear(&o->stream);
  if (o->dsp_on) {
    vorbis_block_clear(&o->block);
    vorbis_dsp_clear(&o->dsp);
  }
  if (o->info_on) {
    vorbis_comment_clear(&o->comment);
    vorbis_info_clear(&o->info);
  }
  if (o->sync_on) ogg_sync_clear(&o->sync);
  o->stream_on = o->dsp_on = o->info_on = o->sync_on = false;
  o->ready = 0;
}

// Sets up the decoder on the current file and reads its three headers.
// 0 on success, 1 on failure (nothing left set up).
int OggOpenDecoder(TOggStream* o) {
  o->bytes_read = 0;
  ogg_sync_init(&o->sync);
  o->sync_on = true;
  char* buffer = ogg_sync_buffer(&o->sync, kReadBytes);
  int n = OggReadBlock(o, buffer);
  if (n <= 0) return OggCloseDecoder(o), 1;
  ogg_sync_wrote(&o->sync, n);
  if (ogg_sync_pageout(&o->sync, &o->page) != 1) return OggCloseDecoder(o), 1;
  ogg_stream_init(&o->stream, ogg_page_serialno(&o->page));
  o->stream_on = true;
  vorbis_info_init(&o->info);
  vorbis_comment_init(&o->comment);
  o->info_on = true;
  if (ogg_stream_pagein(&o->stream, &o->page) < 0) return OggCloseDecoder(o), 1;
  if (ogg_stream_packetout(&o->stream, &o->packet) != 1) return OggCloseDecoder(o), 1;
  if (vorbis_synthesis_headerin(&o->info, &o->comment, &o->packet) < 0) return OggCloseDecoder(o), 1;
  int headers = 0;
  while (headers < 2) {
    while (headers < 2) {
      int r = ogg_sync_pageout(&o->sync, &o->page);
      if (r == 0) break;
      if (r < 0) continue;  // bytes skipped to regain sync
      ogg_stream_pagein(&o->stream, &o->page);
      while (headers < 2) {
        r = ogg_stream_packetout(&o->stream, &o->packet);
        if (r == 0) break;
        if (r < 0 || vorbis_synthesis_headerin(&o->info, &o->comment, &o->packet) < 0) return OggCloseDecoder(o), 1;
        ++headers;
      }
    }
    buffer = ogg_sync_buffer(&o->sync, kReadBytes);
    n = OggReadBlock(o, buffer);
    if (n < 0 || (n == 0 && headers < 2)) return OggCloseDecoder(o), 1;
    ogg_sync_wrote(&o->sync, n);
  }
  // The ring holds one or two channels; anything else cannot be played.
  if (o->info.channels < 1 || o->info.channels > 2 || o->info.rate <= 0) return OggCloseDecoder(o), 1;
  if (vorbis_synthesis_init(&o->dsp, &o->info) != 0) return OggCloseDecoder(o), 1;
  vorbis_block_init(&o->dsp, &o->block);
  o->dsp_on = true;
  o->ready = 1;
  return 0;
}

// Drains the decoder's output into `out` as 16-bit samples, interleaved.
void DrainPcm(TOggStream* o, std::vector<uint8_t>* out) {
  float** pcm = nullptr;
  const int channels = o->info.channels;
  int samples;
  while ((samples = vorbis_synthesis_pcmout(&o->dsp, &pcm)) > 0) {
    int portion = std::min(samples, kReadBytes / channels);
    size_t at = out->size();
    out->resize(at + static_cast<size_t>(portion) * channels * 2);
    uint8_t* p = out->data() + at;
    for (int i = 0; i < portion; ++i) {
      for (int c = 0; c < channels; ++c) {
        // Truncated toward zero and clamped; the clamp comes first so that a
        // wild value from a damaged stream never overflows the conversion.
        float f = pcm[c][i] * 32767.0f;
        int v = f >= 32767.0f ? 32767 : f <= -32768.0f ? -32768 : f == f ? static_cast<int>(f) : 0;
        *p++ = static_cast<uint8_t>(v & 0xFF);
        *p++ = static_cast<uint8_t>((v >> 8) & 0xFF);
      }
    }
    vorbis_synthesis_read(&o->dsp, portion);
  }
}

enum class TAfterEnd { GoOn, Stop };

// The end of the current file's data: the queued files, the loop file, the
// same file again, or the end.
TAfterEnd OggEndOfData(TOggStream* o) {
  if (o->queued_name[0] && (o->in_loop || !o->loop_name[0])) {
    OggCloseDecoder(o);
    o->in_loop = 0;
    o->loop = o->queued_loop;
    std::memcpy(o->name, o->queued_name, kSoundNameMax);
    std::memcpy(o->loop_name, o->queued_loop_name, kSoundNameMax);
    o->queued_name[0] = o->queued_loop_name[0] = '\0';
    o->path.clear();
    o->loop_path.clear();
    o->switched = 1;
    if (!LocateCurrent(o) || OggOpenDecoder(o) != 0) {
      // The queued file cannot be played: the stream ends here.
      o->end = 1;
      o->loop = 0;
      return TAfterEnd::Stop;
    }
    return TAfterEnd::GoOn;
  }
  o->end = 1;
  o->loop = CountLoopStep(o->loop);
  if (o->loop == 0) return TAfterEnd::Stop;
  OggCloseDecoder(o);
  if (o->loop_name[0] && !o->in_loop) {
    o->in_loop = 1;
    o->end = 0;
    if (!LocateCurrent(o)) {
      o->end = 1;
      o->loop = 0;
      return TAfterEnd::Stop;
    }
  }
  if (OggOpenDecoder(o) != 0) {
    o->end = 1;
    o->loop = 0;
    return TAfterEnd::Stop;
  }
  return TAfterEnd::GoOn;
}

}  // namespace

TOggStream* CreateOggStream(const char* name, const char* loop_name, int32_t loop) {
  auto* o = new TOggStream;
  CopyName(o->name, name);
  CopyName(o->loop_name, loop_name);
  o->loop = loop;
  if (!LocateCurrent(o) || OggOpenDecoder(o) != 0) {
    FreeOggStream(o);
    return nullptr;
  }
  return o;
}

void ReadOggPcm(TOggStream* o, size_t bytes, std::vector<uint8_t>* block, size_t room) {
  block->clear();
  // Answers are whole frames and never more than the ring can take without
  // overwriting what it has not played yet (silence included).
  const size_t frame = o->info_on && o->info.channels > 0 ? static_cast<size_t>(o->info.channels) * 2 : 4;
  room -= room % frame;
  if (!o->surplus.empty()) {
    // A held-back rest is delivered alone; what does not fit waits for the
    // next request.
    if (o->surplus.size() <= room) {
      block->swap(o->surplus);
      o->surplus.clear();
    } else {
      block->assign(o->surplus.begin(), o->surplus.begin() + static_cast<ptrdiff_t>(room));
      o->surplus.erase(o->surplus.begin(), o->surplus.begin() + static_cast<ptrdiff_t>(room));
    }
    return;
  }
  if ((o->end && o->loop == 0) || !o->ready) {
    block->assign(std::min(bytes, room), 0);
    return;
  }
  block->reserve(65536);
  bool failed = false;
  bool ended = false;  // the request ran into the end of the data
  // A file that gives no audio at all is not gone round for ever in one request.
  size_t at_last_end = SIZE_MAX;
  while (block->size() < bytes && !failed) {
    int r = ogg_sync_pageout(&o->sync, &o->page);
    bool end_of_data = false;
    if (r == 0) {
      char* buffer = ogg_sync_buffer(&o->sync, kReadBytes);
      int n = OggReadBlock(o, buffer);
      if (n < 0) {
        failed = true;
        break;
      }
      ogg_sync_wrote(&o->sync, n);
      end_of_data = n == 0;
    } else if (r < 0) {
      failed = true;
      break;
    } else {
      if (ogg_stream_pagein(&o->stream, &o->page) < 0) {
        failed = true;
        break;
      }
      for (;;) {
        int p = ogg_stream_packetout(&o->stream, &o->packet);
        if (p == 0) break;
        if (p < 0) {
          failed = true;
          break;
        }
        if (vorbis_synthesis(&o->block, &o->packet) == 0) vorbis_synthesis_blockin(&o->dsp, &o->block);
        DrainPcm(o, block);
      }
      end_of_data = !failed && ogg_page_eos(&o->page);
    }
    if (end_of_data) {
      if (at_last_end == block->size()) break;
      at_last_end = block->size();
      if (OggEndOfData(o) == TAfterEnd::Stop) {
        ended = true;
        break;
      }
    }
  }
  if (failed) {
    block->assign(std::min(bytes, room), 0);
    return;
  }
  // The data ended: the request ends with what was decoded, even nothing (a
  // file of headers only, or cut inside its audio), so the stop falls on the
  // last decoded sample. A file that goes round without giving any audio
  // plays silence instead.
  if (block->empty() && !ended) {
    block->assign(std::min(bytes, room), 0);
    return;
  }
  const size_t cap = std::min(4 * bytes - (4 * bytes) % frame, room);
  if (block->size() > cap) {
    o->surplus.assign(block->begin() + static_cast<ptrdiff_t>(cap), block->end());
    block->resize(cap);
  }
}

int OpenOggStream(TSoundStream* s) {
  if (!std::strstr(s->name, ".ogg")) return -1;
  TOggStream* o = CreateOggStream(s->name, s->loop_name, s->loop);
  if (!o) return 1;
  s->ogg = o;
  auto out = std::make_unique<TWaveFormat>();
  GetOggFormat(o, out.get());
  s->source_format = std::make_unique<TSoundFormat>();
  s->source_format->wave = *out;
  s->source_format->block_bytes = 16;
  s->output_format = std::move(out);
  s->source_chunk = s->output_chunk = kStandardChunk;
  return 0;
}

bool ReadOggChunks(TSoundStream* s, int n, std::vector<uint8_t>* block, size_t room) {
  if (!s->ogg || s->stop_time != 0) return false;
  TOggStream* o = s->ogg;
  ReadOggPcm(o, static_cast<size_t>(n) * static_cast<size_t>(s->output_chunk), block, room);
  // The final end waits for a held-back surplus: the end of the data may
  // come in a request that decoded more than it could answer (a page of
  // silence holds seconds), and that rest is still to be heard. The end mark
  // waits with the stop, so that a sound played once goes from playing to
  // removed in one pass and is never seen ended while its rest plays.
  const bool final_end = o->end && o->loop == 0;
  if ((o->end || o->switched) && !(final_end && !o->switched && !o->surplus.empty())) {
    if (s->end_mark_time == 0) s->end_mark_time = -1;
    if (final_end && s->stop_time == 0 && o->surplus.empty()) s->stop_time = -1;
    o->switched = 0;
  }
  return true;
}

void QueueOggFiles(TOggStream* o, const char* name, const char* loop_name, int32_t loop) {
  CopyName(o->queued_name, name);
  CopyName(o->queued_loop_name, loop_name);
  o->queued_loop = loop;
  o->loop = 1;
  o->end = 0;
}

void GetOggFormat(const TOggStream* o, TWaveFormat* f) {
  f->format_tag = 1;
  f->channels = static_cast<uint16_t>(o->info.channels);
  f->samples_per_sec = static_cast<uint32_t>(o->info.rate);
  f->bits_per_sample = 16;
  f->block_align = static_cast<uint16_t>(o->info.channels * 2);
  f->avg_bytes_per_sec = f->block_align * f->samples_per_sec;
}

int OggHasEnded(const TOggStream* o) { return o ? o->end : -1; }
int32_t OggLoopValue(const TOggStream* o) { return o ? o->loop : -1; }

void FreeOggStream(TOggStream* o) {
  if (!o) return;
  OggCloseDecoder(o);
  if (o->file) fclose(o->file);
  delete o;
}
