// Movies at 1280 x 720 (a noise picture, so that the decoder has real work):
// decoding and converting the whole movie on one core, beside libavcodec's
// own decode and libswscale's conversion of the same file in the same run,
// with the speed against real time; and the window thread's cost of one
// presented movie picture (taking the picture due and drawing it through
// the presenter's overlay) beside a bare sws_scale of the same picture.
// Times are the thread's processor time (the counters' "_ms"), so that a
// busy machine does not count against either side.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/dsound.h"
#include "media/movie_clip.h"
#include "media/movie_file.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/movie_decoder.h"
#include "platform/presenter.h"
#include "tools/lib/moviegen.h"

namespace {

constexpr int kW = 1280, kH = 720, kPictures = 50, kFps = 25;

const std::string& Movie() {
  static const std::string path = [] {
    TTestMovie m;
    m.container = "avi";
    m.width = kW;
    m.height = kH;
    m.pictures = kPictures;
    m.fps = kFps;
    m.noise = true;
    return CachedTestMovie(m);
  }();
  return path;
}

// This thread's processor time: the work of one core, whatever else the
// machine runs meanwhile.
double NowMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Ours: the engine's decoder through its file reader, every picture
// converted, the sound resampled.
int OursOnce() {
  FILE* f = fopen(Movie().c_str(), "rb");
  if (!f) return 0;
  TMovieSource s = MovieSourceFromStream(f);
  TMovieInfo info;
  TMovieOpenError error;
  std::string why;
  TMovieDecoder* d = MovieDecoderOpen(s.input, &info, &error, &why);
  int pictures = 0;
  if (d) {
    std::vector<uint8_t> rows(static_cast<size_t>(info.width) * info.height * 4);
    for (;;) {
      TMovieOutput o = MovieDecoderNext(d, true);
      if (o == TMovieOutput::End) break;
      if (o == TMovieOutput::Picture && MovieDecoderConvert(d, rows.data(), info.width * 4)) ++pictures;
    }
    MovieDecoderClose(d);
  }
  s.close(s.input.opaque);
  return pictures;
}

// The anchor: libavformat, libavcodec (one thread) and sws_scale to the
// same 32-bit rows, by the book.
int BareOnce() {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, Movie().c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(fmt, nullptr);
  const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int ai = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  auto open = [&](int index) -> AVCodecContext* {
    if (index < 0) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, fmt->streams[index]->codecpar);
    c->thread_count = 1;
    avcodec_open2(c, codec, nullptr);
    return c;
  };
  AVCodecContext* v = open(vi);
  AVCodecContext* a = open(ai);
  SwsContext* sws = nullptr;
  std::vector<uint8_t> rows(static_cast<size_t>(kW) * kH * 4);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int pictures = 0;
  auto drain = [&](AVCodecContext* c, bool picture) {
    while (avcodec_receive_frame(c, frame) == 0) {
      if (picture) {
        sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), kW, kH,
                                   AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
        uint8_t* out[4] = {rows.data(), nullptr, nullptr, nullptr};
        int stride[4] = {kW * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out, stride);
        ++pictures;
      }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == vi) {
      avcodec_send_packet(v, pkt);
      drain(v, true);
    } else if (a && pkt->stream_index == ai) {
      avcodec_send_packet(a, pkt);
      drain(a, false);
    }
    av_packet_unref(pkt);
  }
  avcodec_send_packet(v, nullptr);
  drain(v, true);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  sws_freeContext(sws);
  avcodec_free_context(&v);
  avcodec_free_context(&a);
  avformat_close_input(&fmt);
  return pictures;
}

// The whole movie each turn, ours and the bare libraries: the milliseconds of
// each, ours over theirs, and how many times faster than real time ours is.
void BM_Decode720pBesideFfmpeg(benchmark::State& state) {
  if (Movie().empty()) {
    state.SkipWithError("ffmpeg could not make the movie");
    return;
  }
  double ours = 0, theirs = 0;
  int pictures = 0;
  for (auto _ : state) {
    const double t0 = NowMs();
    pictures = OursOnce();
    const double t1 = NowMs();
    BareOnce();
    const double t2 = NowMs();
    ours += t1 - t0;
    theirs += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double movie_ms = 1000.0 * kPictures / kFps;
  state.counters["pictures"] = pictures;
  state.counters["ours_ms"] = ours / n;
  state.counters["ffmpeg_ms"] = theirs / n;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
  state.counters["x_realtime"] = ours > 0 ? movie_ms / (ours / n) : 0;
}
BENCHMARK(BM_Decode720pBesideFfmpeg)->UseRealTime()->Unit(benchmark::kMillisecond);

// One 1280 x 720 picture as the decoder hands it over, and sws_scale of it.
struct TBareFrame {
  AVFrame* frame = nullptr;
  SwsContext* sws = nullptr;
  std::vector<uint8_t> rows = std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 4);
  bool Load() {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, Movie().c_str(), nullptr, nullptr) < 0) return false;
    avformat_find_stream_info(fmt, nullptr);
    const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[vi]->codecpar->codec_id);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(c, fmt->streams[vi]->codecpar);
    avcodec_open2(c, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    frame = av_frame_alloc();
    bool got = false;
    while (!got && av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == vi) {
        avcodec_send_packet(c, pkt);
        got = avcodec_receive_frame(c, frame) == 0;
      }
      av_packet_unref(pkt);
    }
    if (!got) {
      avcodec_send_packet(c, nullptr);
      got = avcodec_receive_frame(c, frame) == 0;
    }
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    avformat_close_input(&fmt);
    sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), kW, kH,
                         AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
    return got && sws;
  }
  void Scale() {
    uint8_t* out[4] = {rows.data(), nullptr, nullptr, nullptr};
    int stride[4] = {kW * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out, stride);
  }
  ~TBareFrame() {
    av_frame_free(&frame);
    sws_freeContext(sws);
  }
};

const HWND kWindow = reinterpret_cast<HWND>(uintptr_t{0x4000});  // a headless frame of its own

// The window thread's part of one presented picture: the clip's worker has
// decoded it ahead (not timed); the window thread takes the picture due and
// the presenter copies and draws it over a 1280 x 720 frame. Beside it, in
// the same turns, a bare sws_scale of one picture of the same size.
void BM_WindowThreadPerPicture(benchmark::State& state) {
  if (Movie().empty()) {
    state.SkipWithError("ffmpeg could not make the movie");
    return;
  }
  TBareFrame bare;
  if (!bare.Load()) {
    state.SkipWithError("no picture");
    return;
  }
  PlatformSelectBackend(TBackend::Headless);
  ClockUseVirtual();
  HeadlessPresenterSetSize(kWindow, kW, kH);
  EnsureDirectSound();
  double window = 0, take = 0, scale = 0;
  int64_t presented = 0;
  TMovieClip* clip = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    if (!clip || MovieClipCompleted(clip)) {
      MovieClipStop(clip);
      FILE* f = fopen(Movie().c_str(), "rb");
      TMovieOpenError error;
      std::string why;
      TMovieClipOptions options;
      options.volume = 0;
      clip = f ? MovieClipOpen(MovieSourceFromStream(f), options, &error, &why) : nullptr;
      if (!clip) {
        state.SkipWithError("the movie does not open");
        break;
      }
      MovieClipStart(clip);
    }
    // The next picture falls due; its worker has time to have it ready.
    ClockAdvance(1000 / kFps);
    usleep(30000);
    state.ResumeTiming();
    const double t0 = NowMs();
    const bool changed = MovieClipAdvance(clip);
    int32_t w = 0, h = 0, stride = 0;
    const uint8_t* pixels = MovieClipPicture(clip, &w, &h, &stride, nullptr);
    const double taken = NowMs();
    if (TPresentDc* dc = PresenterBeginPaint(kWindow)) {
      if (pixels) PresenterDrawOverlay(dc, TPresentImage{pixels, w, h, stride}, changed, 0, 0, kW, kH);
      PresenterEndPaint(dc);
    }
    const double t1 = NowMs();
    bare.Scale();
    benchmark::ClobberMemory();
    const double t2 = NowMs();
    // Only turns that presented a new picture count (a worker held up by a
    // busy machine leaves the old one standing).
    if (changed) {
      window += t1 - t0;
      take += taken - t0;
      scale += t2 - t1;
      ++presented;
    }
  }
  MovieClipStop(clip);
  PresenterRelease(kWindow);
  ShutdownDirectSound();
  const double n = presented > 0 ? static_cast<double>(presented) : 1.0;
  state.counters["window_ms"] = window / n;
  state.counters["take_ms"] = take / n;
  state.counters["sws_scale_ms"] = scale / n;
  state.counters["ratio"] = scale > 0 ? window / scale : 0;
  state.counters["presented"] = static_cast<double>(presented);
}
BENCHMARK(BM_WindowThreadPerPicture)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
