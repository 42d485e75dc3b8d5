// The movie decoder over libavformat, libavcodec, libswscale and
// libswresample.
#include "platform/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

// The demuxers of the containers games ship: MPEG-1 system and program
// streams ("mpg", "mpeg"), AVI, ASF (WMV) and MP4/QuickTime.
const char* const kDemuxers[] = {"mpeg", "avi", "asf", "mov"};
// Given to libavformat as its format whitelist. The MP4 demuxer registers under a whole list of
// names, so the relatives of "mov" are spelled out here, while kDemuxers needs just one name to
// find it.
const char* const kDemuxerList = "mpeg,avi,asf,mov,mp4,m4a,3gp,3g2,mj2";

// The picture and sound codecs of such movies.
const AVCodecID kPictureCodecs[] = {
    AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4,   AV_CODEC_ID_MSMPEG4V1,
    AV_CODEC_ID_MSMPEG4V2,  AV_CODEC_ID_MSMPEG4V3,  AV_CODEC_ID_WMV1,    AV_CODEC_ID_WMV2,
    AV_CODEC_ID_WMV3,       AV_CODEC_ID_VC1,        AV_CODEC_ID_H264,    AV_CODEC_ID_H263,
    AV_CODEC_ID_MJPEG,      AV_CODEC_ID_CINEPAK,    AV_CODEC_ID_MSVIDEO1, AV_CODEC_ID_MSRLE,
    AV_CODEC_ID_INDEO2,     AV_CODEC_ID_INDEO3,     AV_CODEC_ID_INDEO4,  AV_CODEC_ID_INDEO5,
    AV_CODEC_ID_RAWVIDEO,
};
const AVCodecID kSoundCodecs[] = {
    AV_CODEC_ID_MP1,       AV_CODEC_ID_MP2,       AV_CODEC_ID_MP3,           AV_CODEC_ID_AC3,
    AV_CODEC_ID_AAC,       AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_U8,        AV_CODEC_ID_PCM_S16BE,
    AV_CODEC_ID_ADPCM_MS,  AV_CODEC_ID_ADPCM_IMA_WAV, AV_CODEC_ID_WMAV1,     AV_CODEC_ID_WMAV2,
    AV_CODEC_ID_PCM_ALAW,  AV_CODEC_ID_PCM_MULAW,
};

constexpr int kIoBufferBytes = 64 * 1024;
// Pictures' packets waiting while only sound is decoded.
constexpr size_t kQueuedPacketsMax = 4096;
constexpr size_t kQueuedBytesMax = 64u << 20;
constexpr int kSoundChannelsMax = 8;
// About 23.8 seconds at 44.1 kHz. With two 16-bit samples per frame this holds the sound buffer to
// 4 MiB, whatever size a decoded frame asks for.
constexpr int64_t kSoundFramesMax = 1 << 20;  // out of one decoded frame

template <size_t N>
bool Listed(const AVCodecID (&list)[N], AVCodecID id) {
  return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

// The log level is global to the process, so it is set once even when several threads open movies
// at the same moment.
void QuietLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// A first-in, first-out queue that owns its packets: Push takes the packet over and Pop frees it.
// There is no destructor, so the owner must call Clear. Front and Pop need a non-empty queue. Push
// and Pop both count a negative size as zero, which keeps the byte total in step with the
// contents.
struct TPacketQueue {
  std::deque<AVPacket*> packets;
  size_t bytes = 0;
  void Push(AVPacket* p) {
    bytes += static_cast<size_t>(std::max(p->size, 0));
    packets.push_back(p);
  }
  AVPacket* Front() { return packets.front(); }
  void Pop() {
    AVPacket* p = packets.front();
    bytes -= static_cast<size_t>(std::max(p->size, 0));
    packets.pop_front();
    av_packet_free(&p);
  }
  void Clear() {
    while (!packets.empty()) Pop();
  }
  // Either limit is enough. It is tested before a packet is read, so the byte total can pass its
  // limit by the size of the last packet.
  bool Full() const { return packets.size() >= kQueuedPacketsMax || bytes >= kQueuedBytesMax; }
};

}  // namespace

struct TMovieDecoder {
  TMovieInput input;
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;
  int picture_index = -1, sound_index = -1;
  AVCodecContext* picture_codec = nullptr;
  AVCodecContext* sound_codec = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  // The input rate, format and layout that the current resampler was built for. ConfigureResampler
  // compares each frame with them and rebuilds on a difference.
  int swr_rate = 0;
  int swr_format = -1;
  AVChannelLayout swr_layout{};
  AVPacket* packet = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* held = nullptr;
  AVFrame* sound_frame = nullptr;
  // True while `picture` holds a decoded picture that the caller may convert or hold;
  // pending_start and pending_end belong to it. The held fields are the same set for a picture put
  // aside.
  bool picture_pending = false;
  bool held_valid = false;
  int64_t pending_start = 0, pending_end = 0;
  int64_t held_start = 0, held_end = 0;
  TPacketQueue picture_packets, sound_packets;
  bool demux_done = false;
  // Flushed means the codec has been sent its end-of-stream packet; drained means it is not asked
  // for output any more. A seek clears both, so decoding can start again after the end.
  bool picture_flushed = false, sound_flushed = false;
  bool picture_drained = false, sound_drained = false;
  int64_t origin = 0;  // the container's start, in AV_TIME_BASE units
  int32_t width = 0, height = 0;
  int32_t frame_ms = 40;
  // Where the last decoded picture ended, in movie time. A picture without a timestamp starts
  // here.
  int64_t next_picture_ms = 0;
  // The first picture's packet after the open or a seek sets the time the
  // pictures without a time of their own count on from.
  bool picture_anchor = true;
  int64_t next_sound_frame = 0;
  int64_t skip_until_ms = -1;  // after a seek: what ends before it is dropped
  // Interleaved 16-bit stereo, two values per frame, overwritten by the next sound that is
  // decoded. sound_start is the movie time of its first frame, counted in output frames.
  std::vector<int16_t> sound;
  int64_t sound_start = 0;
};

namespace {

// Translates the input's answers for libavformat, which expects an error code at the end of the
// data and not a zero. The count is cut to `size` so that a reader reporting too much cannot make
// libavformat look past its buffer.
int ReadPacket(void* opaque, uint8_t* buf, int size) {
  auto* d = static_cast<TMovieDecoder*>(opaque);
  if (d->input.interrupted && d->input.interrupted(d->input.opaque)) return AVERROR_EXIT;
  int n = d->input.read(d->input.opaque, buf, size);
  if (n < 0) return AVERROR(EIO);
  if (n == 0) return AVERROR_EOF;
  return std::min(n, size);
}

// AVSEEK_SIZE asks for the stream's length without moving, and -1 says it is unknown. AVSEEK_FORCE
// is a flag of libavformat's own, removed so that the input sees a plain whence value.
int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
  auto* d = static_cast<TMovieDecoder*>(opaque);
  if (whence & AVSEEK_SIZE) return d->input.size ? d->input.size(d->input.opaque) : -1;
  whence &= ~AVSEEK_FORCE;
  if (!d->input.seek) return -1;
  return d->input.seek(d->input.opaque, offset, whence);
}

// libavformat polls this during blocking work and gives up on a non-zero answer. An input without
// the callback is not interrupted.
int Interrupted(void* opaque) {
  auto* d = static_cast<TMovieDecoder*>(opaque);
  return d->input.interrupted ? d->input.interrupted(d->input.opaque) : 0;
}

// No second file is ever opened on a movie's behalf (references to other
// files, playlists): everything is read from the one stream.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

// Compares pointers, not names: av_find_input_format returns the one registered demuxer, and it
// accepts any single name out of a demuxer's list, so "mov" also finds MP4.
const AVInputFormat* ListedDemuxer(const AVInputFormat* found) {
  for (const char* name : kDemuxers) {
    if (found == av_find_input_format(name)) return found;
  }
  return nullptr;
}

// Null stands for a missing decoder, a failed allocation or refused parameters alike. The caller
// owns the context. MovieDecoderOpen gives up when the picture codec fails but goes on without
// sound when the sound codec does.
AVCodecContext* OpenCodec(const AVStream* st) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  // The decoder runs on the movie's one worker thread.
  c->thread_count = 1;
  if (avcodec_parameters_to_context(c, st->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

// Rounds to the nearest millisecond: 3003 ticks of 1/90000 s are 33.37 ms and give 33.
int64_t ToMs(int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, AVRational{1, 1000}); }

int64_t OriginMs(const TMovieDecoder* d) { return d->origin / 1000; }

// Pictures and sound come out in the movie's own time: milliseconds (or
// 44.1 kHz frames) from the container's start.
// A picture without its own time follows the one before: the time a codec
// guesses from the packet that made it come out lies a picture late for
// codecs that hold one picture back.
int64_t PictureStart(TMovieDecoder* d, const AVFrame* f) {
  const AVStream* st = d->fmt->streams[d->picture_index];
  if (f->pts == AV_NOPTS_VALUE) return d->next_picture_ms;
  // Containers may start at a time other than zero, so the origin is taken off. With an origin of
  // 2,000,000 a pts of 183003 at 1/90000 s is 2033 ms and comes out as 33.
  return ToMs(f->pts, st->time_base) - OriginMs(d);
}

int64_t PictureLength(TMovieDecoder* d, const AVFrame* f) {
  const AVStream* st = d->fmt->streams[d->picture_index];
  int64_t ms = f->pkt_duration > 0 ? ToMs(f->pkt_duration, st->time_base) : 0;
  // A missing duration, one that rounds to zero, or one of ten seconds or more gives way to the
  // stream's usual frame length.
  return ms > 0 && ms < 10000 ? ms : d->frame_ms;
}

bool ReceivePicture(TMovieDecoder* d) {
  for (;;) {
    int r = avcodec_receive_frame(d->picture_codec, d->picture);
    if (r == AVERROR(EAGAIN)) return false;
    if (r < 0) {
      d->picture_drained = true;
      return false;
    }
    int64_t start = PictureStart(d, d->picture);
    int64_t end = start + PictureLength(d, d->picture);
    // Set before the skip test, so pictures dropped after a seek still move the clock on for those
    // without a timestamp.
    d->next_picture_ms = end;
    // The end is what counts. After a seek to 1000 ms a picture from 960 to 1000 is dropped, but
    // one from 980 to 1020 is on screen at the target and is kept, with its earlier start.
    if (d->skip_until_ms >= 0 && end <= d->skip_until_ms) {
      av_frame_unref(d->picture);
      continue;
    }
    d->pending_start = start;
    d->pending_end = end;
    d->picture_pending = true;
    return true;
  }
}

bool ConfigureResampler(TMovieDecoder* d, const AVFrame* f) {
  AVChannelLayout in{};
  // Some streams give just a channel count or an inconsistent layout. The resampler needs to know
  // which channel is which, so the default layout for that count is used.
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&f->ch_layout) == 0) {
    av_channel_layout_default(&in, f->ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&in, &f->ch_layout) < 0) {
    return false;
  }
  // An unchanged input keeps its resampler, because the samples it holds back from one frame
  // belong in front of the next.
  if (d->swr && d->swr_rate == f->sample_rate && d->swr_format == f->format &&
      av_channel_layout_compare(&d->swr_layout, &in) == 0) {
    av_channel_layout_uninit(&in);
    return true;
  }
  swr_free(&d->swr);
  av_channel_layout_uninit(&d->swr_layout);
  AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
  if (swr_alloc_set_opts2(&d->swr, &out, AV_SAMPLE_FMT_S16, kMovieSoundRate, &in,
                          static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
      swr_init(d->swr) < 0) {
    swr_free(&d->swr);
    av_channel_layout_uninit(&in);
    return false;
  }
  d->swr_rate = f->sample_rate;
  d->swr_format = f->format;
  // Ownership of whatever the layout has allocated passes to the decoder here, which is why `in`
  // is not released as it is on the other ways out.
  d->swr_layout = in;
  return true;
}

bool ReceiveSound(TMovieDecoder* d) {
  for (;;) {
    int r = avcodec_receive_frame(d->sound_codec, d->sound_frame);
    if (r == AVERROR(EAGAIN)) return false;
    if (r < 0) {
      d->sound_drained = true;
      return false;
    }
    AVFrame* f = d->sound_frame;
    const int channels = f->ch_layout.nb_channels;
    if (channels < 1 || channels > kSoundChannelsMax || f->sample_rate < 1000 || f->sample_rate > 384000 ||
        f->nb_samples <= 0 || !ConfigureResampler(d, f)) {
      av_frame_unref(f);
      continue;
    }
    const AVStream* st = d->fmt->streams[d->sound_index];
    int64_t start = d->next_sound_frame;
    if (f->pts != AV_NOPTS_VALUE) {
      // Both terms are in output frames. At 44.1 kHz, a pts of 189000 at 1/90000 s is 92610 and an
      // origin of 2,000,000 is 88200, so the sound starts at frame 4410, a tenth of a second in.
      start = av_rescale_q(f->pts, st->time_base, AVRational{1, kMovieSoundRate}) -
              av_rescale(d->origin, kMovieSoundRate, AV_TIME_BASE);
    }
    // An upper bound that includes samples still inside the resampler. The buffer is sized for it
    // first and cut to the real count after the conversion.
    int64_t room = swr_get_out_samples(d->swr, f->nb_samples);
    if (room <= 0 || room > kSoundFramesMax) {
      av_frame_unref(f);
      continue;
    }
    d->sound.resize(static_cast<size_t>(room) * 2);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(d->sound.data())};
    int got = swr_convert(d->swr, out, static_cast<int>(room), const_cast<const uint8_t**>(f->extended_data),
                          f->nb_samples);
    av_frame_unref(f);
    if (got <= 0) continue;
    d->sound.resize(static_cast<size_t>(got) * 2);
    d->next_sound_frame = start + got;
    // After a seek the part before the target is dropped.
    if (d->skip_until_ms >= 0) {
      // Frames between this sound's start and the target. For a seek to 1000 ms (frame 44100),
      // 2048 frames starting at 43000 lose their first 1100; the remaining 948 start exactly on
      // the target.
      const int64_t skip = d->skip_until_ms * kMovieSoundRate / 1000 - start;
      if (skip >= got) continue;
      if (skip > 0) {
        d->sound.erase(d->sound.begin(), d->sound.begin() + skip * 2);
        start += skip;
      }
    }
    d->sound_start = start;
    return true;
  }
}

// Sends the queue's first packet; false when the codec wants its output
// taken first.
bool SendFront(AVCodecContext* c, TPacketQueue* q) {
  // The queue must not be empty. On EAGAIN the packet stays in front and is offered again once
  // output has been taken.
  int r = avcodec_send_packet(c, q->Front());
  if (r == AVERROR(EAGAIN)) return false;
  // A damaged packet is skipped; the decoder goes on with the next.
  q->Pop();
  return true;
}

void DropPending(TMovieDecoder* d) {
  if (d->picture_pending) av_frame_unref(d->picture);
  d->picture_pending = false;
}

}  // namespace

// Works from the outside in: recognise the container, check it against the list, open it, then
// choose streams and codecs. *error stays Unreadable until a step names a better reason or
// everything has succeeded. The input is copied, but its callbacks and opaque pointer must stay
// usable until MovieDecoderClose.
TMovieDecoder* MovieDecoderOpen(const TMovieInput& input, TMovieInfo* info, TMovieOpenError* error,
                                std::string* why) {
  QuietLog();
  *info = TMovieInfo{};
  *error = TMovieOpenError::Unreadable;
  why->clear();
  if (!input.read) {
    *why = "no input";
    return nullptr;
  }
  auto* d = new TMovieDecoder;
  d->input = input;
  // MovieDecoderClose copes with a half-built decoder, so every step from here on can fail through
  // it.
  auto fail = [&](TMovieOpenError e, const char* text) {
    *error = e;
    *why = text;
    MovieDecoderClose(d);
    return nullptr;
  };
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (!buffer) return fail(TMovieOpenError::Unreadable, "out of memory");
  d->io = avio_alloc_context(buffer, kIoBufferBytes, 0, d, ReadPacket, nullptr, input.seek ? SeekPacket : nullptr);
  if (!d->io) {
    // The I/O context takes over the buffer when it is created; without one the buffer has to be
    // freed by hand.
    av_free(buffer);
    return fail(TMovieOpenError::Unreadable, "out of memory");
  }
  d->fmt = avformat_alloc_context();
  if (!d->fmt) return fail(TMovieOpenError::Unreadable, "out of memory");
  d->fmt->pb = d->io;
  // Tells libavformat that the I/O context is ours, so closing the container leaves it for
  // MovieDecoderClose to free.
  d->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  d->fmt->interrupt_callback.callback = Interrupted;
  d->fmt->interrupt_callback.opaque = d;
  d->fmt->io_open = RefuseOpen;
  // The context frees both strings itself, so they must come from libavutil's allocator. No
  // protocol is called "none", so that list lets none through.
  d->fmt->format_whitelist = av_strdup(kDemuxerList);
  d->fmt->protocol_whitelist = av_strdup("none");
  // The container is recognised from the bytes alone and must be listed.
  const AVInputFormat* found = nullptr;
  if (av_probe_input_buffer2(d->io, &found, "", nullptr, 0, 0) < 0 || !found) {
    return fail(TMovieOpenError::Unreadable, "no container recognised");
  }
  if (!ListedDemuxer(found)) {
    *error = TMovieOpenError::Container;
    *why = std::string("container not allowed: ") + found->name;
    MovieDecoderClose(d);
    return nullptr;
  }
  AVFormatContext* fmt = d->fmt;
  if (avformat_open_input(&fmt, nullptr, found, nullptr) < 0) {
    // A failed open frees the context.
    d->fmt = nullptr;
    return fail(TMovieOpenError::Unreadable, "the container does not open");
  }
  if (avformat_find_stream_info(d->fmt, nullptr) < 0) return fail(TMovieOpenError::Unreadable, "no streams");
  d->origin = d->fmt->start_time == AV_NOPTS_VALUE ? 0 : d->fmt->start_time;
  int picture = av_find_best_stream(d->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int sound = av_find_best_stream(d->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (picture >= 0) {
    const AVStream* st = d->fmt->streams[picture];
    const AVCodecParameters* p = st->codecpar;
    if (!Listed(kPictureCodecs, p->codec_id)) return fail(TMovieOpenError::Codec, "picture codec not played");
    // Checked before the codec is opened. The product is taken in 64 bits so that it cannot
    // overflow.
    if (p->width <= 0 || p->height <= 0 || p->width > kMovieSideMax || p->height > kMovieSideMax ||
        static_cast<int64_t>(p->width) * p->height > kMoviePixelsMax) {
      return fail(TMovieOpenError::Size, "picture size out of bounds");
    }
    d->picture_codec = OpenCodec(st);
    if (!d->picture_codec) return fail(TMovieOpenError::Codec, "picture codec does not open");
    d->picture_index = picture;
    d->width = p->width;
    d->height = p->height;
    AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
      // Milliseconds per picture: 25/1 gives 40, and 30000/1001 gives 33.37, rounded to 33. A
      // result outside 1 to 10000 leaves the default of 40.
      int64_t ms = av_rescale(1000, rate.den, rate.num);
      if (ms >= 1 && ms <= 10000) d->frame_ms = static_cast<int32_t>(ms);
    }
  }
  // A movie whose sound cannot be played shows its pictures silently.
  if (sound >= 0 && Listed(kSoundCodecs, d->fmt->streams[sound]->codecpar->codec_id)) {
    d->sound_codec = OpenCodec(d->fmt->streams[sound]);
    // Set once the codec is open. Otherwise it stays -1, and the loop below makes the demuxer
    // discard that stream too.
    if (d->sound_codec) d->sound_index = sound;
  }
  if (d->picture_index < 0 && d->sound_index < 0) return fail(TMovieOpenError::Codec, "nothing to play");
  d->packet = av_packet_alloc();
  d->picture = av_frame_alloc();
  d->held = av_frame_alloc();
  d->sound_frame = av_frame_alloc();
  if (!d->packet || !d->picture || !d->held || !d->sound_frame) return fail(TMovieOpenError::Unreadable, "out of memory");
  for (unsigned i = 0; i < d->fmt->nb_streams; ++i) {
    if (static_cast<int>(i) != d->picture_index && static_cast<int>(i) != d->sound_index) {
      d->fmt->streams[i]->discard = AVDISCARD_ALL;
    }
  }
  info->width = d->width;
  info->height = d->height;
  info->has_sound = d->sound_index >= 0;
  info->duration_ms = d->fmt->duration > 0 ? d->fmt->duration / 1000 : -1;
  info->frame_ms = d->frame_ms;
  info->container = found->name;
  *error = TMovieOpenError::None;
  return d;
}

void MovieDecoderClose(TMovieDecoder* d) {
  if (!d) return;
  d->picture_packets.Clear();
  d->sound_packets.Clear();
  av_packet_free(&d->packet);
  av_frame_free(&d->picture);
  av_frame_free(&d->held);
  av_frame_free(&d->sound_frame);
  avcodec_free_context(&d->picture_codec);
  avcodec_free_context(&d->sound_codec);
  sws_freeContext(d->sws);
  swr_free(&d->swr);
  av_channel_layout_uninit(&d->swr_layout);
  // Closed before the I/O context, since the container still points to it.
  if (d->fmt) avformat_close_input(&d->fmt);
  if (d->io) {
    // Freed through the context and not through the pointer from the open, because libavformat may
    // have replaced the buffer meanwhile.
    av_freep(&d->io->buffer);
    avio_context_free(&d->io);
  }
  delete d;
}

// Each turn tries to take output, then to feed the codecs from their queues, then to read one
// packet, since a codec may refuse input until its output is taken. A picture still pending from
// the last call is released first, so the caller must convert or hold it before calling again.
// Without want_picture, picture packets just collect.
TMovieOutput MovieDecoderNext(TMovieDecoder* d, bool want_picture) {
  DropPending(d);
  want_picture = want_picture && d->picture_codec;
  for (;;) {
    if (want_picture && !d->picture_drained && ReceivePicture(d)) return TMovieOutput::Picture;
    if (d->sound_codec && !d->sound_drained && ReceiveSound(d)) return TMovieOutput::Sound;
    bool sent = false;
    if (d->sound_codec && !d->sound_packets.packets.empty()) sent |= SendFront(d->sound_codec, &d->sound_packets);
    if (want_picture && !d->picture_packets.packets.empty()) sent |= SendFront(d->picture_codec, &d->picture_packets);
    if (sent) continue;
    if (!d->demux_done) {
      if (d->picture_packets.Full()) {
        // Sound cannot go further without reading more pictures than the queue may hold. Busy
        // tells the caller to ask for pictures before going on.
        if (!want_picture) return TMovieOutput::Busy;
        d->picture_packets.Pop();  // refused by its codec: dropped rather than held forever
      }
      if (d->sound_packets.Full()) d->sound_packets.Pop();
      int r = av_read_frame(d->fmt, d->packet);
      if (r < 0) {
        // The end, a damaged tail or a reader that gave up: what was read plays.
        d->demux_done = true;
        continue;
      }
      const int index = d->packet->stream_index;
      TPacketQueue* q = index == d->picture_index ? &d->picture_packets
                        : index == d->sound_index ? &d->sound_packets
                                                  : nullptr;
      if (q == &d->picture_packets && d->picture_anchor) {
        // After a seek to 5000 ms that lands on a packet at 4200, untimed pictures count from 4200
        // and are dropped up to the target, instead of being taken for pictures at 5000.
        const int64_t t = d->packet->pts != AV_NOPTS_VALUE ? d->packet->pts : d->packet->dts;
        if (t != AV_NOPTS_VALUE) {
          d->next_picture_ms = ToMs(t, d->fmt->streams[index]->time_base) - OriginMs(d);
          d->picture_anchor = false;
        }
      }
      if (q) {
        if (AVPacket* p = av_packet_alloc()) {
          // Moves the data and leaves d->packet blank, so the unref below does nothing then. It
          // does release packets of unwanted streams and those for which no queue entry could be
          // allocated.
          av_packet_move_ref(p, d->packet);
          q->Push(p);
        }
      }
      av_packet_unref(d->packet);
      continue;
    }
    // The file has ended: the codecs give out what they still hold. A packet
    // still queued here was refused although the codec's output was taken:
    // it is dropped, so this always comes to an end.
    if (d->sound_codec && !d->sound_drained) {
      if (!d->sound_packets.packets.empty()) {
        d->sound_packets.Pop();
      } else if (!d->sound_flushed) {
        // A null packet makes the codec give out what it still holds; the next turns of the loop
        // collect that.
        avcodec_send_packet(d->sound_codec, nullptr);
        d->sound_flushed = true;
      } else {
        d->sound_drained = true;  // the flushed codec had nothing more
      }
      continue;
    }
    if (d->picture_codec && !d->picture_drained) {
      // The sound is finished but pictures are left, so a caller that did not want one hears Busy
      // and not End.
      if (!want_picture) return TMovieOutput::Busy;
      if (!d->picture_packets.packets.empty()) {
        d->picture_packets.Pop();
      } else if (!d->picture_flushed) {
        avcodec_send_packet(d->picture_codec, nullptr);
        d->picture_flushed = true;
      } else {
        d->picture_drained = true;
      }
      continue;
    }
    return TMovieOutput::End;
  }
}

void MovieDecoderPictureTime(const TMovieDecoder* d, int64_t* start_ms, int64_t* end_ms) {
  *start_ms = d->pending_start;
  *end_ms = d->pending_end;
}

// Leaves the picture pending, so it can be converted again. `rows` must hold d->height rows of
// `stride` bytes, at four bytes per pixel. True means that the full height was written.
bool MovieDecoderConvert(TMovieDecoder* d, uint8_t* rows, int32_t stride) {
  if (!d->picture_pending) return false;
  AVFrame* f = d->picture;
  // The size was checked at the open, but a codec can change it in the middle of a stream.
  if (f->width <= 0 || f->height <= 0 || f->width > kMovieSideMax || f->height > kMovieSideMax) return false;
  // A picture of another size than the stream said is scaled to that size.
  d->sws = sws_getCachedContext(d->sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), d->width,
                                d->height, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!d->sws) return false;
  uint8_t* out[4] = {rows, nullptr, nullptr, nullptr};
  int out_stride[4] = {stride, 0, 0, 0};
  return sws_scale(d->sws, f->data, f->linesize, 0, f->height, out, out_stride) == d->height;
}

// Puts the pending picture aside so that it survives further MovieDecoderNext calls, for instance
// while sound is decoded ahead. The reference is moved and no pixels are copied. An earlier held
// picture is released first, since moving onto a filled frame would leak it.
void MovieDecoderHoldPicture(TMovieDecoder* d) {
  if (!d->picture_pending) return;
  av_frame_unref(d->held);
  av_frame_move_ref(d->held, d->picture);
  d->held_start = d->pending_start;
  d->held_end = d->pending_end;
  d->held_valid = true;
  d->picture_pending = false;
}

// Makes the held picture the pending one again, with its own times, replacing whatever was
// pending.
bool MovieDecoderTakeHeldPicture(TMovieDecoder* d) {
  if (!d->held_valid) return false;
  DropPending(d);
  av_frame_move_ref(d->picture, d->held);
  d->pending_start = d->held_start;
  d->pending_end = d->held_end;
  d->held_valid = false;
  d->picture_pending = true;
  return true;
}

// The reference is to the decoder's own buffer: MovieDecoderNext may overwrite it and
// MovieDecoderClose frees it, so the samples must be used or copied before then.
const std::vector<int16_t>& MovieDecoderSound(const TMovieDecoder* d, int64_t* start_frame) {
  *start_frame = d->sound_start;
  return d->sound;
}

bool MovieDecoderSeek(TMovieDecoder* d, int64_t ms) {
  if (ms < 0) ms = 0;
  // Stream -1 counts in microseconds on the container's own clock: 5000 ms with an origin of
  // 1,400,000 is 6,400,000.
  const int64_t target = d->origin + ms * 1000;
  // Both attempts look for a point at or before the target, so that decoding can run forward to it
  // and drop what comes earlier. When both fail, the queues and codecs have not been touched yet.
  if (av_seek_frame(d->fmt, -1, target, AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(d->fmt, -1, INT64_MIN, target, target, 0) < 0) {
    return false;
  }
  DropPending(d);
  av_frame_unref(d->held);
  d->held_valid = false;
  d->picture_packets.Clear();
  d->sound_packets.Clear();
  // Drops the codec's old reference pictures and also lets it take packets again after it was
  // drained.
  if (d->picture_codec) avcodec_flush_buffers(d->picture_codec);
  if (d->sound_codec) avcodec_flush_buffers(d->sound_codec);
  // The resampler's delay belonged to the sound before the seek.
  swr_free(&d->swr);
  av_channel_layout_uninit(&d->swr_layout);
  d->demux_done = false;
  d->picture_flushed = d->sound_flushed = false;
  d->picture_drained = d->sound_drained = false;
  d->skip_until_ms = ms;
  d->next_picture_ms = ms;
  d->picture_anchor = true;
  // The sound's counterpart to next_picture_ms: 5000 ms is frame 220500 at 44.1 kHz. Sound with a
  // timestamp replaces it.
  d->next_sound_frame = ms * kMovieSoundRate / 1000;
  return true;
}
