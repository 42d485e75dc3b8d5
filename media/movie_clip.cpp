#include "media/movie_clip.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "media/dsound.h"
#include "platform/audio.h"
#include "platform/clock.h"

namespace {

constexpr int32_t kFrameBytes = 4;  // 16-bit stereo
constexpr int32_t kBytesPerSecond = kMovieSoundRate * kFrameBytes;
constexpr uint32_t kRingBytes = 2 * kBytesPerSecond;         // two seconds
constexpr int64_t kAheadBytes = kBytesPerSecond / 2;         // written ahead of the play cursor
constexpr int64_t kSoundReadyFrames = kMovieSoundRate;       // decoded ahead of the ring
constexpr size_t kReadyPictures = 3;
constexpr int kPictureBuffers = kReadyPictures + 2;          // the ready ones, the shown one, one being filled
constexpr int kPrimeSteps = 4000;
constexpr int kManualSteps = 20000;
// A gap in the sound longer than this is not filled with silence: the sound
// simply starts again at the new time.
constexpr int64_t kSoundGapFramesMax = 10 * kMovieSoundRate;
// How far the decoder may run ahead of the clock in sound (held for the
// ring, or decoded for nobody's ears once the output went). Beyond it the
// decoder waits: pictures that never come must not pile up the sound that
// is decoded while they are looked for.
constexpr int64_t kSoundAheadFramesMax = 4 * kMovieSoundRate;
constexpr int64_t kSoundAheadMs = kSoundAheadFramesMax * 1000 / kMovieSoundRate;

const TWaveFormat kRingFormat = {1, 2, kMovieSoundRate, kBytesPerSecond, kFrameBytes, 16};

std::atomic<bool> g_manual{false};
std::atomic<int> g_live{0};

struct TClipPicture {
  std::vector<uint8_t> pixels;
  int64_t show_at = 0;  // play time, ms
};

}  // namespace

struct TMovieClip {
  // Fixed once opened.
  TMovieSource source;
  TMovieDecoder* decoder = nullptr;
  TMovieInfo info;
  int32_t stride = 0;
  bool looping = false;
  int32_t volume = 1000;
  std::atomic<bool> stop{false};

  // The worker's own (the window thread's while no worker runs).
  int64_t to_ms = -1;
  int64_t pass_origin_ms = 0;  // the movie time this pass started at
  int64_t pass_offset_ms = 0;  // the play time it started at
  int64_t pass_end_ms = 0;     // the play time of the last thing given out
  int64_t last_converted_end = -1;
  int64_t held_end = -1;
  bool pass_output = false;
  std::vector<int16_t> fifo;  // sound for the ring, from play frame fifo_frame
  int64_t fifo_frame = 0;

  // Shared, under the lock.
  std::mutex lock;
  std::condition_variable wake;
  std::deque<TClipPicture> ready;
  std::vector<std::vector<uint8_t>> pool;
  int buffers = 0;
  TClipPicture current;
  bool has_current = false;
  uint64_t serial = 0;
  TMovieClipStats stats;
  bool decode_done = false;
  int64_t end_ms = 0;  // the play time everything has played at, once decode_done
  bool started = false;
  TDSBufferId ring = 0;
  bool ring_stopped = false;
  uint32_t ring_last_play = 0;
  uint32_t ring_seen_time = 0;  // when the ring's cursor was last read
  int64_t played = 0;   // ring bytes played since the clock's origin
  int64_t written = 0;  // ring bytes written since then
  int64_t base_ms = 0;  // the play time at base_time (clock without sound)
  uint32_t base_time = 0;
  bool restart_request = false;
  int64_t restart_from = 0, restart_to = -1;
  std::thread worker;
  bool worker_done = false;
  bool orphaned = false;
};

namespace {

void FreeClip(TMovieClip* c) {
  MovieDecoderClose(c->decoder);
  if (c->source.close) c->source.close(c->source.input.opaque);
  delete c;
  --g_live;
}

// The decoder reads through the clip, so that a stop request also ends a
// read it is in (and every read after it).
int ClipRead(void* opaque, uint8_t* buf, int size) {
  auto* c = static_cast<TMovieClip*>(opaque);
  if (c->stop.load()) return -1;
  return c->source.input.read(c->source.input.opaque, buf, size);
}
int64_t ClipSeek(void* opaque, int64_t offset, int whence) {
  auto* c = static_cast<TMovieClip*>(opaque);
  if (c->stop.load() || !c->source.input.seek) return -1;
  return c->source.input.seek(c->source.input.opaque, offset, whence);
}
int64_t ClipSize(void* opaque) {
  auto* c = static_cast<TMovieClip*>(opaque);
  return c->source.input.size ? c->source.input.size(c->source.input.opaque) : -1;
}
int ClipInterrupted(void* opaque) {
  auto* c = static_cast<TMovieClip*>(opaque);
  if (c->stop.load()) return 1;
  return c->source.input.interrupted ? c->source.input.interrupted(c->source.input.opaque) : 0;
}

// --- the clock (under the lock) ------------------------------------------

// Counts what the ring has played since the last look. Without a live ring
// the clock runs on the real time.
void UpdatePlayedLocked(TMovieClip* c);

int64_t ClockLocked(TMovieClip* c) {
  if (!c->started) return c->base_ms;
  if (c->ring) return c->base_ms + c->played * 1000 / kBytesPerSecond;
  return c->base_ms + ClockDiff(timeGetTime(), c->base_time);
}

// The sound output went (a shutdown) or refused the ring: the clock goes on
// by the real time. The ring is taken to have played up to the moment it
// went, not only up to its last reading, so that a late look at it does not
// hold the clock back by the time in between.
void DropRingLocked(TMovieClip* c) {
  const int64_t now_ms = ClockLocked(c) + ClockDiff(timeGetTime(), c->ring_seen_time);
  c->ring = 0;
  c->base_ms = now_ms;
  c->base_time = timeGetTime();
}

void UpdatePlayedLocked(TMovieClip* c) {
  if (!c->started || !c->ring) return;
  uint32_t play = 0;
  if (!GetSoundBufferPosition(c->ring, &play)) {
    DropRingLocked(c);
    return;
  }
  c->played += (play + kRingBytes - c->ring_last_play) % kRingBytes;
  c->ring_last_play = play;
  c->ring_seen_time = timeGetTime();
}

// --- sound ---------------------------------------------------------------

// Play frames [from, from + n) of the sound into `out`: what the fifo holds
// for them, silence where it holds nothing; what lies before `from` is let go.
void TakeSound(TMovieClip* c, int64_t from, int64_t n, int16_t* out) {
  std::fill(out, out + n * 2, 0);
  if (c->fifo_frame < from) {
    const int64_t drop = std::min<int64_t>(from - c->fifo_frame, static_cast<int64_t>(c->fifo.size() / 2));
    c->fifo.erase(c->fifo.begin(), c->fifo.begin() + drop * 2);
    c->fifo_frame += drop;
    if (c->fifo.empty()) c->fifo_frame = from;
  }
  const int64_t lead = c->fifo_frame - from;  // silence before the fifo's sound
  if (lead >= n) return;
  const int64_t take = std::min<int64_t>(n - lead, static_cast<int64_t>(c->fifo.size() / 2));
  if (take <= 0) return;
  std::memcpy(out + lead * 2, c->fifo.data(), static_cast<size_t>(take) * 2 * sizeof(int16_t));
  c->fifo.erase(c->fifo.begin(), c->fifo.begin() + take * 2);
  c->fifo_frame += take;
}

// Keeps the ring written half a second ahead of its play cursor.
void FeedSound(TMovieClip* c) {
  TDSBufferId ring;
  int64_t written, want;
  {
    std::lock_guard<std::mutex> g(c->lock);
    if (!c->started || !c->ring || c->ring_stopped) return;
    UpdatePlayedLocked(c);
    if (!c->ring) return;
    // Played past what was written (the worker was held up): what the ring
    // held there is gone, and writing goes on at the play cursor.
    if (c->written < c->played) c->written = c->played;
    ring = c->ring;
    written = c->written;
    want = c->played + kAheadBytes - written;
  }
  want -= want % kFrameBytes;
  if (want <= 0) return;
  std::vector<int16_t> block(static_cast<size_t>(want / 2));
  TakeSound(c, written / kFrameBytes, want / kFrameBytes, block.data());
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  const uint32_t at = static_cast<uint32_t>(written % kRingBytes);
  bool ok = LockSoundBuffer(ring, at, static_cast<uint32_t>(want), &p1, &n1, &p2, &n2);
  if (ok) {
    std::memcpy(p1, block.data(), n1);
    if (p2) std::memcpy(p2, reinterpret_cast<uint8_t*>(block.data()) + n1, n2);
    ok = UnlockSoundBuffer(ring, p1, n1, p2, n2);
  }
  std::lock_guard<std::mutex> g(c->lock);
  if (c->ring != ring) return;
  if (!ok) {
    DropRingLocked(c);
    return;
  }
  c->written = written + want;
}

void AddSound(TMovieClip* c) {
  int64_t start = 0;
  const std::vector<int16_t>& sound = MovieDecoderSound(c->decoder, &start);
  int64_t frames = static_cast<int64_t>(sound.size() / 2);
  int64_t skip = 0;
  // Sound past the end of a range is not played.
  if (c->to_ms >= 0) {
    const int64_t limit = c->to_ms * kMovieSoundRate / 1000 - start;
    if (limit <= 0) return;
    frames = std::min(frames, limit);
  }
  // Movie frames to play frames.
  int64_t at = start + (c->pass_offset_ms - c->pass_origin_ms) * kMovieSoundRate / 1000;
  bool heard;
  {
    std::lock_guard<std::mutex> g(c->lock);
    heard = !c->started || c->ring != 0;
  }
  // The sound output went: nobody will take this sound, only its time counts.
  if (!heard) {
    c->pass_end_ms = std::max(c->pass_end_ms, (at + frames) * 1000 / kMovieSoundRate);
    c->pass_output = true;
    return;
  }
  const int64_t fifo_end = c->fifo_frame + static_cast<int64_t>(c->fifo.size() / 2);
  if (c->fifo.empty()) {
    c->fifo_frame = at;
  } else if (at > fifo_end) {
    if (at - fifo_end > kSoundGapFramesMax) {
      c->fifo.clear();
      c->fifo_frame = at;
    } else {
      c->fifo.resize(c->fifo.size() + static_cast<size_t>(at - fifo_end) * 2, 0);
    }
  } else if (at < fifo_end) {
    skip = std::min(frames, fifo_end - at);
  }
  if (frames <= skip) return;
  c->fifo.insert(c->fifo.end(), sound.begin() + skip * 2, sound.begin() + frames * 2);
  const int64_t end_ms = (at + frames) * 1000 / kMovieSoundRate;
  c->pass_end_ms = std::max(c->pass_end_ms, end_ms);
  c->pass_output = true;
  std::lock_guard<std::mutex> g(c->lock);
  c->stats.sound_held_max = std::max(c->stats.sound_held_max, static_cast<int64_t>(c->fifo.size() / 2));
}

// --- pictures --------------------------------------------------------------

int64_t PlayTime(const TMovieClip* c, int64_t movie_ms) { return c->pass_offset_ms + movie_ms - c->pass_origin_ms; }

// Converts the decoder's pending picture into a free buffer and queues it.
void QueuePicture(TMovieClip* c, int64_t start, int64_t end) {
  std::vector<uint8_t> pixels;
  {
    std::lock_guard<std::mutex> g(c->lock);
    if (!c->pool.empty()) {
      pixels = std::move(c->pool.back());
      c->pool.pop_back();
    } else {
      ++c->buffers;
    }
  }
  pixels.resize(static_cast<size_t>(c->stride) * c->info.height);
  const bool ok = MovieDecoderConvert(c->decoder, pixels.data(), c->stride);
  std::lock_guard<std::mutex> g(c->lock);
  if (!ok) {
    c->pool.push_back(std::move(pixels));
    return;
  }
  c->ready.push_back(TClipPicture{std::move(pixels), PlayTime(c, start)});
  ++c->stats.converted;
  c->last_converted_end = std::max(c->last_converted_end, end);
  c->pass_end_ms = std::max(c->pass_end_ms, PlayTime(c, end));
  c->pass_output = true;
}

void AddPicture(TMovieClip* c, int64_t clock) {
  int64_t start = 0, end = 0;
  MovieDecoderPictureTime(c->decoder, &start, &end);
  if (c->to_ms >= 0 && end > c->to_ms) end = c->to_ms;
  // Too late to be seen: kept aside only, in case it is the movie's last.
  if (PlayTime(c, end) <= clock) {
    MovieDecoderHoldPicture(c->decoder);
    {
      std::lock_guard<std::mutex> g(c->lock);
      ++c->stats.dropped;
    }
    c->held_end = end;
    c->pass_end_ms = std::max(c->pass_end_ms, PlayTime(c, end));
    c->pass_output = true;
    return;
  }
  QueuePicture(c, start, end);
}

// Nothing more comes out of this pass: the last picture is shown even when
// it came late, then the movie starts again (looping) or its end is known.
void EndPass(TMovieClip* c) {
  if (c->held_end > c->last_converted_end && MovieDecoderTakeHeldPicture(c->decoder)) {
    int64_t start = 0, end = 0;
    MovieDecoderPictureTime(c->decoder, &start, &end);
    QueuePicture(c, start, c->held_end);
  }
  c->held_end = -1;
  c->last_converted_end = -1;
  // A pass that gave nothing out, or nothing past its own start (times
  // that all lie before the movie's origin), would loop without end.
  if (c->looping && c->pass_output && c->pass_end_ms > c->pass_offset_ms && MovieDecoderSeek(c->decoder, 0)) {
    c->pass_offset_ms = c->pass_end_ms;
    c->pass_origin_ms = 0;
    c->pass_output = false;
    std::lock_guard<std::mutex> g(c->lock);
    ++c->stats.passes;
    return;
  }
  std::lock_guard<std::mutex> g(c->lock);
  c->decode_done = true;
  c->end_ms = c->pass_end_ms;
}

// --- restarts --------------------------------------------------------------

void FillRingSilence(TDSBufferId ring) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (!LockSoundBuffer(ring, 0, kRingBytes, &p1, &n1, &p2, &n2)) return;
  std::memset(p1, 0, n1);
  if (p2) std::memset(p2, 0, n2);
  UnlockSoundBuffer(ring, p1, n1, p2, n2);
}

void Restart(TMovieClip* c, int64_t from, int64_t to) {
  const bool sought = MovieDecoderSeek(c->decoder, from);
  c->to_ms = to;
  c->pass_origin_ms = from;
  c->pass_offset_ms = 0;
  c->pass_end_ms = 0;
  c->pass_output = false;
  c->last_converted_end = -1;
  c->held_end = -1;
  c->fifo.clear();
  c->fifo_frame = 0;
  std::lock_guard<std::mutex> g(c->lock);
  for (TClipPicture& p : c->ready) c->pool.push_back(std::move(p.pixels));
  c->ready.clear();
  c->decode_done = !sought;
  c->end_ms = 0;
  c->base_ms = 0;
  c->base_time = timeGetTime();
  c->played = c->written = 0;
  c->ring_last_play = 0;
  c->ring_seen_time = c->base_time;
  if (c->ring) {
    StopSoundBuffer(c->ring);
    FillRingSilence(c->ring);
    RestartSoundBuffer(c->ring, 1);
    c->ring_stopped = false;
  }
}

// --- the step ------------------------------------------------------------

// One piece of the worker's work; false when there was nothing to do.
bool Step(TMovieClip* c) {
  bool restart = false;
  int64_t from = 0, to = -1;
  {
    std::lock_guard<std::mutex> g(c->lock);
    if (c->restart_request) {
      restart = true;
      from = c->restart_from;
      to = c->restart_to;
      c->restart_request = false;
    }
  }
  if (restart) Restart(c, from, to);
  FeedSound(c);
  int64_t clock;
  bool room, heard;
  {
    std::lock_guard<std::mutex> g(c->lock);
    if (c->decode_done) {
      // Once everything has played the ring stops: it only held silence.
      UpdatePlayedLocked(c);
      if (c->ring && !c->ring_stopped && ClockLocked(c) >= c->end_ms + 1000) {
        StopSoundBuffer(c->ring);
        c->ring_stopped = true;
      }
      return false;
    }
    clock = ClockLocked(c);
    room = c->ready.size() < kReadyPictures && (!c->pool.empty() || c->buffers < kPictureBuffers);
    heard = !c->started || c->ring != 0;
  }
  // The decoder gives out sound while it looks for a picture, so the sound
  // it has run ahead bounds the picture's search too. Without the output the
  // sound only paces the decoding by the clock. Whatever was given out, the
  // decoder never runs further ahead of the clock than that: a damaged time
  // far in the future (whose gap the sound buffer does not keep) must not
  // let a looping clip spin through its passes.
  const int64_t held = static_cast<int64_t>(c->fifo.size() / 2);
  const int64_t ahead_ms = c->pass_end_ms - clock;
  const bool far_ahead = ahead_ms >= kSoundAheadMs;
  const bool sound_ahead = c->info.has_sound && (far_ahead || (heard && held >= kSoundAheadFramesMax));
  const bool want_picture = c->info.width > 0 && room && !sound_ahead;
  const bool want_sound = c->info.has_sound && !far_ahead && (heard ? held < kSoundReadyFrames : ahead_ms < 1000);
  if (!want_picture && !want_sound) return false;
  switch (MovieDecoderNext(c->decoder, want_picture)) {
    case TMovieOutput::Picture: {
      int64_t start = 0, end = 0;
      MovieDecoderPictureTime(c->decoder, &start, &end);
      if (c->to_ms >= 0 && start >= c->to_ms) {
        EndPass(c);
      } else {
        AddPicture(c, clock);
      }
      return true;
    }
    case TMovieOutput::Sound:
      AddSound(c);
      return true;
    case TMovieOutput::Busy:
      return false;
    case TMovieOutput::End:
      EndPass(c);
      return true;
  }
  return false;
}

// Manual mode: the steps a worker would have taken by now.
void CatchUp(TMovieClip* c) {
  if (c->worker.joinable()) return;
  for (int i = 0; i < kManualSteps && Step(c); ++i) {
  }
}

void WorkerMain(TMovieClip* c) {
  while (!c->stop.load()) {
    if (Step(c)) continue;
    std::unique_lock<std::mutex> g(c->lock);
    c->wake.wait_for(g, std::chrono::milliseconds(5), [c] { return c->stop.load() || c->restart_request; });
  }
  bool orphaned;
  {
    std::lock_guard<std::mutex> g(c->lock);
    c->worker_done = true;
    orphaned = c->orphaned;
    c->wake.notify_all();
  }
  // The window thread gave up waiting: the clip is this thread's to free.
  if (orphaned) FreeClip(c);
}

}  // namespace

TMovieClip* MovieClipOpen(const TMovieSource& source, const TMovieClipOptions& options, TMovieOpenError* error,
                          std::string* why) {
  auto* c = new TMovieClip;
  ++g_live;
  c->source = source;
  c->looping = options.loop;
  c->volume = options.volume;
  TMovieInput input;
  input.opaque = c;
  input.read = ClipRead;
  input.seek = source.input.seek ? ClipSeek : nullptr;
  input.size = ClipSize;
  input.interrupted = ClipInterrupted;
  c->decoder = MovieDecoderOpen(input, &c->info, error, why);
  if (!c->decoder) {
    FreeClip(c);
    return nullptr;
  }
  c->stride = c->info.width * 4;
  c->to_ms = options.to_ms;
  c->pass_origin_ms = 0;
  if (options.from_ms > 0) Restart(c, options.from_ms, options.to_ms);
  // The first picture (or the first sound) is decoded now, so that a file
  // that is damaged past its headers fails here and plays nothing.
  for (int i = 0; i < kPrimeSteps; ++i) {
    bool more = Step(c);
    std::lock_guard<std::mutex> g(c->lock);
    if (!c->ready.empty() || c->decode_done || !more) break;
    if (c->info.width == 0 && !c->fifo.empty()) break;
  }
  bool nothing;
  {
    std::lock_guard<std::mutex> g(c->lock);
    nothing = c->ready.empty() && c->fifo.empty() && !c->pass_output;
  }
  if (nothing) {
    *error = TMovieOpenError::Unreadable;
    *why = "nothing could be decoded";
    FreeClip(c);
    return nullptr;
  }
  return c;
}

void MovieClipStart(TMovieClip* c) {
  if (!c) return;
  TDSBufferId ring = 0;
  if (c->info.has_sound && EnsureDirectSound() == 0) {
    std::vector<uint8_t> silence(kRingBytes, 0);
    ring = NewSoundBuffer(silence.data(), kRingBytes, kRingFormat);
    if (ring) SetBufferVolume(ring, VolumeToAttenuation(c->volume, 1000));
  }
  {
    std::lock_guard<std::mutex> g(c->lock);
    c->ring = ring;
    c->played = c->written = 0;
    c->ring_last_play = 0;
    c->base_ms = 0;
    c->base_time = timeGetTime();
    c->ring_seen_time = c->base_time;
    c->started = true;
  }
  FeedSound(c);
  if (ring) RestartSoundBuffer(ring, 1);
  if (!g_manual.load()) c->worker = std::thread(WorkerMain, c);
}

void MovieClipStop(TMovieClip* c) {
  if (!c) return;
  c->stop = true;
  TDSBufferId ring;
  {
    std::lock_guard<std::mutex> g(c->lock);
    ring = c->ring;
    c->ring = 0;
    c->wake.notify_all();
  }
  // The sound ends at once, whatever the worker is doing.
  if (ring) {
    StopSoundBuffer(ring);
    ReleaseSoundBuffer(ring);
  }
  if (!c->worker.joinable()) {
    FreeClip(c);
    return;
  }
  {
    std::unique_lock<std::mutex> g(c->lock);
    // Real time: the bound holds on the virtual clock too.
    c->wake.wait_for(g, std::chrono::milliseconds(kMovieStopWaitMs), [c] { return c->worker_done; });
    if (!c->worker_done) {
      // Detached under the lock: the worker frees the clip only after it
      // has taken the lock and seen the clip orphaned.
      c->orphaned = true;
      c->worker.detach();
      return;
    }
  }
  c->worker.join();
  FreeClip(c);
}

bool MovieClipAdvance(TMovieClip* c) {
  if (!c) return false;
  CatchUp(c);
  std::lock_guard<std::mutex> g(c->lock);
  UpdatePlayedLocked(c);
  const int64_t clock = ClockLocked(c);
  bool changed = false;
  while (!c->ready.empty() && c->ready.front().show_at <= clock) {
    if (changed || c->has_current) c->pool.push_back(std::move(c->current.pixels));
    c->current = std::move(c->ready.front());
    c->ready.pop_front();
    c->has_current = true;
    changed = true;
  }
  if (changed) {
    ++c->serial;
    c->wake.notify_all();
  }
  return changed;
}

const uint8_t* MovieClipPicture(const TMovieClip* c, int32_t* width, int32_t* height, int32_t* stride,
                                uint64_t* serial) {
  if (!c || !c->has_current) return nullptr;
  *width = c->info.width;
  *height = c->info.height;
  *stride = c->stride;
  if (serial) *serial = c->serial;
  return c->current.pixels.data();
}

int32_t MovieClipWidth(const TMovieClip* c) { return c ? c->info.width : 0; }
int32_t MovieClipHeight(const TMovieClip* c) { return c ? c->info.height : 0; }

bool MovieClipCompleted(TMovieClip* c) {
  if (!c) return true;
  CatchUp(c);
  std::lock_guard<std::mutex> g(c->lock);
  UpdatePlayedLocked(c);
  return c->decode_done && !c->restart_request && ClockLocked(c) >= c->end_ms;
}

void MovieClipRestart(TMovieClip* c, int64_t from_ms, int64_t to_ms) {
  if (!c) return;
  {
    std::lock_guard<std::mutex> g(c->lock);
    c->restart_request = true;
    c->restart_from = from_ms;
    c->restart_to = to_ms;
    c->wake.notify_all();
  }
  CatchUp(c);
}

int64_t MovieClipClock(TMovieClip* c) {
  if (!c) return 0;
  std::lock_guard<std::mutex> g(c->lock);
  UpdatePlayedLocked(c);
  return ClockLocked(c);
}

TMovieClipStats MovieClipGetStats(TMovieClip* c) {
  if (!c) return TMovieClipStats{};
  std::lock_guard<std::mutex> g(c->lock);
  return c->stats;
}

void MovieUseManualDecoder(bool manual) { g_manual = manual; }
bool MovieManualDecoder() { return g_manual.load(); }
int MovieClipLiveCount() { return g_live.load(); }
