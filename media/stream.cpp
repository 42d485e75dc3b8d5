// The stream list, the request calls of the window thread and the streaming
// thread that opens, fills, steers and frees the streams.
#include "media/stream.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "files/msgbox.h"
#include "files/sjis.h"
#include "media/audio_codec.h"
#include "media/dsound.h"
#include "media/stream_internal.h"
#include "platform/clock.h"
#include "platform/exit.h"

namespace {

struct TStreamEngine {
  TSoundStream* head = nullptr;
  int32_t last_id = 0;
  int32_t next_fast = 0;
  int32_t next_pan = 0;
  std::atomic<bool> thread_started{false};
  uint32_t last_pass = 0;
  bool manual = false;
  bool first_init = true;
  std::thread* thread = nullptr;  // never destroyed: it is joined by the exit hook
  TSoundStream* busy = nullptr;   // the stream whose files the thread works on, unlocked
  std::atomic<bool> quit{false};
  std::atomic<bool> thread_done{false};  // the thread has left its loop
};

TStreamEngine g_engine;
// Guards the list and every field of every stream. Lock order: this lock,
// then the buffer-pass lock, then the device lock (inside each buffer call).
std::mutex g_list_lock;

std::mutex g_report_lock;
std::deque<std::string> g_reports;
std::atomic<TStreamReportPost> g_report_post{QueueStreamReport};

constexpr int32_t kFarAheadMs = 80000;
// How long the exit waits for the streaming thread, in real milliseconds.
constexpr int64_t kExitWaitMs = 3000;

TSoundStream* FindStream(int32_t id) {
  if (id <= 0) return nullptr;
  for (TSoundStream* s = g_engine.head; s; s = s->next) {
    if (s->id == id) return s;
  }
  return nullptr;
}

void FreeStream(TSoundStream* s) {
  if (s->prev) s->prev->next = s->next;
  else g_engine.head = s->next;
  if (s->next) s->next->prev = s->prev;
  StopSoundBuffer(s->ring);
  ReleaseSoundBuffer(s->ring);
  if (s->file) fclose(s->file);
  FreeOggStream(s->ogg);
  delete s;
}

void WriteStreamRing(TSoundStream* s, std::vector<uint8_t>& block) {
  size_t bytes = block.size();
  const TWaveFormat& out = *s->output_format;
  if (s->speed_up && out.channels == 1 && out.bits_per_sample == 16) bytes = SpeedUpBlock(block.data(), bytes);
  if (bytes == 0) return;
  bytes = std::min<size_t>(bytes, kRingBytes);
  void* p1;
  void* p2;
  uint32_t n1, n2;
  if (!LockSoundBuffer(s->ring, s->write_position, static_cast<uint32_t>(bytes), &p1, &n1, &p2, &n2)) {
    s->active = 0;
    return;
  }
  std::memcpy(p1, block.data(), n1);
  s->write_position += n1;
  if (s->write_position >= kRingBytes) s->write_position = 0;
  if (p2) {
    std::memcpy(p2, block.data() + n1, n2);
    s->write_position = n2;
  }
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (UnlockSoundBuffer(s->ring, p1, n1, p2, n2)) break;
    Sleep(1);
  }
}

// The next block of the stream's data, from its reader or silence, at most
// `room` bytes. File work: runs with no lock held.
void ReadStreamBlock(TSoundStream* s, int n, size_t room, std::vector<uint8_t>* block) {
  bool have = false;
  // A stream whose stop is already set gets silence; one whose data ends in
  // this block still gets the block.
  if (s->stop_time == 0) {
    have = ReadWavChunks(s, n, block);
    if (!have) have = ReadOggChunks(s, n, block, room);
  }
  if (!have) {
    block->assign(static_cast<size_t>(s->output_chunk) * static_cast<size_t>(n), 0);
    FillSilence(s, block->data(), block->size());
  }
}

// What the ring can take when `free_bytes` lie between the write and the
// play position: one frame less, so the write never catches up with the
// play cursor (equal positions read as a ring with nothing ahead).
size_t RingRoom(const TSoundStream* s, uint32_t free_bytes) {
  uint32_t frame = std::max<uint32_t>(s->output_format->block_align, 1);
  return free_bytes > frame ? free_bytes - frame : 0;
}

// Writes a block into the ring and turns the reader's end requests (-1)
// into the times they are heard. Under the locks.
void WriteStreamBlock(TSoundStream* s, std::vector<uint8_t>& block) {
  WriteStreamRing(s, block);
  if (s->end_mark_reset) {
    s->end_mark = 0;
    s->end_mark_reset = 0;
  }
  if (s->end_mark_time == -1 || s->stop_time == -1) {
    uint32_t ahead = s->write_position - s->play_position;
    if (s->write_position < s->play_position) ahead += kRingBytes;
    uint32_t bps = std::max<uint32_t>(s->output_format->avg_bytes_per_sec, 1);
    uint32_t now = timeGetTime();
    // When it is heard: the last byte written, or for the end mark the end
    // of the data where the block went on past it.
    auto heard = [&](uint32_t bytes) {
      return static_cast<int32_t>(now + static_cast<uint32_t>(static_cast<uint64_t>(bytes) * 1000 / bps));
    };
    if (s->end_mark_time == -1) s->end_mark_time = heard(ahead - std::min(ahead, s->end_mark_tail));
    if (s->stop_time == -1) s->stop_time = heard(ahead);
  }
  s->end_mark_tail = 0;
}

// Opens the stream's files and makes its ring: 0 opened, else the open
// failed (the stream is then removed and reported). File work.
int OpenStream(TSoundStream* s, TDSBufferId* ring) {
  int r = OpenWavStream(s, s->name, &s->path);
  if (r != 0) {
    r = OpenOggStream(s);
    if (r != 0) return r;
  }
  std::vector<uint8_t> silence(kRingBytes);
  FillSilence(s, silence.data(), silence.size());
  *ring = NewSoundBuffer(silence.data(), kRingBytes, *s->output_format);
  return *ring ? 0 : 1;
}

// Runs a turn's file work with the stream-list and buffer-pass locks left,
// so that no sound call of the window thread waits on a file (and the pack
// lock is never taken inside the list lock). The stream stays listed: only
// this thread frees streams, and InitDDS leaves the busy one to it.
template <class TWork>
void WithoutLocks(std::unique_lock<std::mutex>& list, TSoundStream* s, TWork&& work) {
  g_engine.busy = s;
  LeaveBufferPassLock();
  list.unlock();
  work();
  list.lock();
  EnterBufferPassLock();
  g_engine.busy = nullptr;
}

// A time set by WriteStreamBlock has come, or lies so far ahead that it cannot be
// a real one.
bool TimeReached(int32_t when, uint32_t now) {
  int32_t d = ClockDiff(static_cast<uint32_t>(when), now);
  return d < 0 || d >= kFarAheadMs;
}

// Moves a set end-mark or stop time on by `ms`; 0 (none) and -1 (to be
// computed) are not times and stay, and a time never lands on them.
void ShiftTime(int32_t* when, int32_t ms) {
  if (*when == 0 || *when == -1) return;
  uint32_t moved = static_cast<uint32_t>(*when) + static_cast<uint32_t>(ms);
  *when = static_cast<int32_t>(moved == 0 || moved == 0xFFFFFFFFu ? 1u : moved);
}


// Hands a requested pan and frequency on to the ring buffer.
void ApplyPanAndFrequency(TSoundStream* s) {
  if (s->pan_request) {
    SetBufferPan(s->ring, s->pan);
    s->pan_request = 0;
  }
  if (s->frequency_request) {
    SetBufferFrequency(s->ring, s->frequency);
    s->frequency_request = 0;
  }
}

void StreamTurn(TSoundStream* s, std::unique_lock<std::mutex>& list, std::vector<std::string>* reports) {
  // Files the window thread queued reach the reader now; a stream that is
  // not open yet takes them once its reader exists.
  TStreamQueue queue = s->queue;
  s->queue.pending = 0;
  if (!s->ring) {
    if (!s->active) {
      FreeStream(s);
      return;
    }
    int opened = 1;
    TDSBufferId ring = 0;
    std::vector<uint8_t> block;
    WithoutLocks(list, s, [&] {
      opened = OpenStream(s, &ring);
      if (opened != 0) return;
      HandOnQueue(s, queue);
      ReadStreamBlock(s, 2, RingRoom(s, kRingBytes), &block);
    });
    if (opened != 0) {
      reports->push_back(s->name);
      FreeStream(s);
      return;
    }
    s->ring = ring;
    s->play_position = 0;
    WriteStreamBlock(s, block);
    SetBufferVolume(s->ring, VolumeToAttenuation(s->volume, 1000));
    ApplyPanAndFrequency(s);
    RestartSoundBuffer(s->ring, 1);
  } else {
    HandOnQueue(s, queue);
  }
  if (s->pause == 1) {
    StopSoundBuffer(s->ring);
    s->pause = -1;
    s->paused_at = timeGetTime();
  }
  if (s->resume_request) {
    PlaySoundBuffer(s->ring, 1);
    // What was still to be heard at the pause is heard that much later.
    int32_t paused = ClockDiff(timeGetTime(), s->paused_at);
    if (paused > 0) {
      ShiftTime(&s->end_mark_time, paused);
      ShiftTime(&s->stop_time, paused);
    }
    s->pause = 0;
    s->resume_request = 0;
  }
  if (s->volume_request) {
    SetBufferVolume(s->ring, VolumeToAttenuation(s->volume, 1000));
    s->volume_request = 0;
  }
  ApplyPanAndFrequency(s);
  uint32_t play = 0;
  if (GetSoundBufferPosition(s->ring, &play)) {
    s->play_position = play;
    uint32_t free_bytes = s->play_position - s->write_position;
    if (s->play_position < s->write_position) free_bytes += kRingBytes;
    if (free_bytes >= kRefillFreeBytes) {
      std::vector<uint8_t> block;
      WithoutLocks(list, s, [&] { ReadStreamBlock(s, 1, RingRoom(s, free_bytes), &block); });
      WriteStreamBlock(s, block);
    }
  } else {
    // The ring went with a shutdown of the output while the stream was
    // listed (a movie that stops the sounds right after a kept reset): the
    // stream cannot play on, so it ends rather than read as playing.
    s->active = 0;
  }
  uint32_t now = timeGetTime();
  if (s->fade_start != 0) {
    int64_t elapsed = std::abs(static_cast<int64_t>(ClockDiff(now, s->fade_start)));
    elapsed = std::min<int64_t>(elapsed, s->fade_length);
    int64_t v = s->fade_delta * elapsed / s->fade_length + s->fade_start_volume;
    s->volume = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    SetBufferVolume(s->ring, VolumeToAttenuation(s->volume, 1000));
    if (elapsed == s->fade_length) {
      s->fade_start = 0;
      if (s->stop_after_fade) s->active = 0;
    }
  }
  // A paused buffer plays nothing: its end and its stop are not reached.
  const bool paused = s->pause == -1;
  // Files queued on a playing stream during this turn put its end off: the
  // mark waits for the hand-off at the next turn.
  const bool queued = s->queue.pending && s->queue.on_active;
  if (!paused && !queued && s->end_mark == 0 && s->end_mark_time != 0 && TimeReached(s->end_mark_time, now)) s->end_mark = 1;
  if (!paused && s->stop_time != 0 && TimeReached(s->stop_time, now)) s->active = 0;
  if (!s->active) FreeStream(s);
}

void PostReports(const std::vector<std::string>& reports) {
  TStreamReportPost post = g_report_post.load();
  for (const std::string& name : reports) post(name.c_str());
}

void ThreadMain() {
  while (!g_engine.quit.load()) StreamThreadStep();
  g_engine.thread_done = true;
}

void StartStreamThread() {
  if (g_engine.thread) return;
  g_engine.quit = false;
  g_engine.thread_done = false;
  g_engine.thread = new std::thread(ThreadMain);
}

// Real milliseconds, whatever clock the engine runs on (the exit bound must
// pass even when the script clock is virtual).
int64_t RealMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Marks every stream inactive and waits until all are freed: by the thread,
// or here when the output is inactive (the thread then makes no passes).
// With a deadline (real milliseconds) it gives up once that has passed and
// answers false.
bool FreeAllStreams(int64_t deadline) {
  for (;;) {
    std::unique_lock<std::mutex> guard(g_list_lock, std::defer_lock);
    if (deadline < 0) {
      guard.lock();
    } else {
      while (!guard.try_lock()) {
        if (RealMilliseconds() >= deadline) return false;
        usleep(1000);
      }
    }
    for (TSoundStream* s = g_engine.head; s; s = s->next) s->active = 0;
    if (g_engine.head && !IsDirectSoundActive()) {
      // The stream the thread reads for right now is left to the thread,
      // which frees it when it comes back to the list.
      for (TSoundStream* s = g_engine.head; s;) {
        TSoundStream* next = s->next;
        if (s != g_engine.busy) FreeStream(s);
        s = next;
      }
    }
    if (!g_engine.head) return true;
    guard.unlock();
    if (deadline >= 0 && RealMilliseconds() >= deadline) return false;
    if (g_engine.manual) {
      StreamThreadStep();
    } else {
      Sleep(50);
    }
  }
}

void StopStreamThread() {
  if (!g_engine.thread) return;
  g_engine.quit = true;
  g_engine.thread->join();
  delete g_engine.thread;
  g_engine.thread = nullptr;
}

void SetFade(TSoundStream* s, int target, int milliseconds) {
  uint32_t now = timeGetTime();
  s->fade_start = now == 0 ? 1 : now;
  s->fade_length = std::max(milliseconds, 1);
  s->fade_start_volume = s->volume;
  s->fade_delta = static_cast<int64_t>(target) - s->volume;
}

}  // namespace

void CopySoundName(char (&out)[kSoundNameMax], const char* name) {
  size_t n = std::min(std::strlen(name), static_cast<size_t>(kSoundNameMax - 1));
  std::memcpy(out, name, n);
  out[n] = '\0';
  SjisToLower(out);
}

int32_t PlayStream(const char* name, int volume, int32_t loop) { return CreateStream(name, "", volume, loop); }

int32_t PlayStreamPair(const char* name, const char* loop_name, int volume, int32_t loop) {
  return CreateStream(name, loop_name, volume, loop);
}

int32_t CreateStream(const char* name, const char* loop_name, int volume, int32_t loop) {
  if (EnsureDirectSound() != 0) return 0;
  int32_t id;
  {
    std::lock_guard<std::mutex> guard(g_list_lock);
    auto* s = new TSoundStream;
    s->speed_up = g_engine.next_fast;
    s->loop = loop;
    s->volume = volume;
    s->active = 1;
    if (g_engine.next_pan != 0) {
      s->pan_request = 1;
      s->pan = g_engine.next_pan;
    }
    s->next = g_engine.head;
    if (g_engine.head) g_engine.head->prev = s;
    g_engine.head = s;
    CopySoundName(s->name, name);
    CopySoundName(s->loop_name, loop_name);
    id = s->id = ++g_engine.last_id;
    g_engine.next_fast = 0;
    g_engine.next_pan = 0;
  }
  return id;
}

void SetNextStreamFast() {
  std::lock_guard<std::mutex> guard(g_list_lock);
  g_engine.next_fast = 1;
}

void SetNextStreamPan(int32_t pan) {
  std::lock_guard<std::mutex> guard(g_list_lock);
  g_engine.next_pan = pan;
}

void FadeStream(int32_t id, int target, int milliseconds) {
  std::lock_guard<std::mutex> guard(g_list_lock);
  TSoundStream* s = FindStream(id);
  if (!s) return;
  SetFade(s, target, milliseconds);
  s->stop_after_fade = 0;
}

void FadeOutStream(int32_t id, int target, int milliseconds) {
  std::lock_guard<std::mutex> guard(g_list_lock);
  TSoundStream* s = FindStream(id);
  if (!s) return;
  if (!s->ring || milliseconds <= 0) s->active = 0;
  SetFade(s, target, milliseconds);
  s->stop_after_fade = 1;
}

void SetStreamVolume(int32_t id, int volume) {
  std::lock_guard<std::mutex> guard(g_list_lock);
  TSoundStream* s = FindStream(id);
  if (!s) return;
  s->volume = volume;
  s->volume_request = 1;
  s->fade_start = 0;
}

void SetStreamPan(int32_t id, int32_t pan) {
  std::lock_guard<std::mutex> guard(g_list_lock);
  TSoundStream* s = FindStream(id);
  if (!s) return;
  s->pan_request = 1;
  s->pan = pan;
}

void SetStreamFreq(int32_t id, int32_t hertz) {
  std::lock_guard<std::mutex> guard(g_list_lock);
  TSoundStream* s = FindStream(id);
  if (!s) return;
  s->frequency_request = 1;
  s->frequency = hertz;
}

void PauseStream(int32_t id) {
  std::lock_guard<std::mutex> guard(g_list_lock);
  TSoundStream* s = FindStream(id);
  if (s && s->pause == 0) {
    s->pause = 1;
    s->resume_request = 0;
  }
}

void ResumeStream(int32_t id) {
  std::lock_guard<std::mutex> guard(g_list_lock);
  TSoundStream* s = FindStream(id);
  if (s && s->pause != 0) s->resume_request = 1;
}

int GetStreamStatus(int32_t id) {
  std::lock_guard<std::mutex> guard(g_list_lock);
  TSoundStream* s = FindStream(id);
  if (!s || !s->active) return 0;
  return s->end_mark ? -1 : 1;
}

void ClearStreamEndMark(int32_t id) {
  std::lock_guard<std::mutex> guard(g_list_lock);
  if (TSoundStream* s = FindStream(id)) s->end_mark = 0;
}

int StopStream(int32_t id) {
  std::lock_guard<std::mutex> guard(g_list_lock);
  if (TSoundStream* s = FindStream(id)) s->active = 0;
  return 0;
}

void QueueStreamFiles(int32_t id, const char* name, const char* loop_name, int32_t loop) {
  if (EnsureDirectSound() != 0) return;
  std::lock_guard<std::mutex> guard(g_list_lock);
  TSoundStream* s = FindStream(id);
  if (!s) return;
  // The status answers at once; the reader takes the files at the stream's
  // next turn (also a stream the thread has not opened yet).
  if (s->active) s->end_mark = 0;
  s->queue.pending = 1;
  s->queue.on_active = s->active ? 1 : 0;
  s->queue.loop = loop;
  CopySoundName(s->queue.name, name);
  CopySoundName(s->queue.loop_name, loop_name);
}

void HandOnQueue(TSoundStream* s, const TStreamQueue& queue) {
  if (!queue.pending) return;
  if (queue.on_active) {
    s->loop = 1;
    s->queued_loop = queue.loop;
    s->end_mark_time = 0;
  }
  std::memcpy(s->queued_name, queue.name, kSoundNameMax);
  std::memcpy(s->queued_loop_name, queue.loop_name, kSoundNameMax);
  if (s->ogg) QueueOggFiles(s->ogg, s->queued_name, s->queued_loop_name, queue.loop);
}

namespace {

// A pass over the streams when one is due (80 ms or more since the last).
// The thread pauses between streams so that the window thread gets the locks;
// a pass run by the frame loop itself has no one to make way for.
void StreamPass(bool pause_between_streams) {
  if (!g_engine.thread_started.load() || !IsDirectSoundActive()) return;
  std::unique_lock<std::mutex> list(g_list_lock);
  uint32_t now = timeGetTime();
  if (!g_engine.head || std::abs(static_cast<int64_t>(ClockDiff(now, g_engine.last_pass))) < 80) return;
  EnterBufferPassLock();
  g_engine.last_pass = now;
  // The streams are visited by id: the locks are dropped between streams, and
  // a stream freed meanwhile is simply skipped.
  std::vector<int32_t> ids;
  for (TSoundStream* s = g_engine.head; s; s = s->next) ids.push_back(s->id);
  std::vector<std::string> reports;
  for (int32_t id : ids) {
    LeaveBufferPassLock();
    list.unlock();
    if (pause_between_streams) Sleep(10);
    if (!IsDirectSoundActive()) {
      PostReports(reports);
      return;
    }
    list.lock();
    EnterBufferPassLock();
    if (TSoundStream* s = FindStream(id)) StreamTurn(s, list, &reports);
  }
  LeaveBufferPassLock();
  list.unlock();
  // Reports go out with no lock held: the window thread that shows them may
  // be waiting for the list lock.
  PostReports(reports);
}

}  // namespace

void StreamThreadStep() {
  Sleep(100);
  StreamPass(true);
}

void StreamFrameStep() { StreamPass(false); }

void StreamUseManualThread(bool manual) {
  g_engine.manual = manual;
  if (manual) {
    StopStreamThread();
  } else if (!g_engine.first_init) {
    StartStreamThread();
  }
}

int StreamCount() {
  std::lock_guard<std::mutex> guard(g_list_lock);
  int n = 0;
  for (TSoundStream* s = g_engine.head; s; s = s->next) ++n;
  return n;
}

void InitDDS() {
  if (g_engine.first_init) {
    g_engine.first_init = false;
    AddExitHook(StreamExitHook);
    g_engine.thread_started = true;
    if (!g_engine.manual) StartStreamThread();
  }
  FreeAllStreams(-1);
  std::lock_guard<std::mutex> guard(g_list_lock);
  g_engine.next_fast = 0;
  g_engine.next_pan = 0;
}

void StreamExitHook() {
  EnsureDirectSound();
  if (g_engine.manual) {
    InitDDS();
    StopStreamThread();
    return;
  }
  // The exiting thread may hold the pack lock (a box answered Cancel during a
  // folder scan) while the streaming thread waits for it inside a pass,
  // holding the list lock: waiting without end would hang the exit. The
  // thread gets a bounded time; past it, it is left to the process's end,
  // which comes right after the exit hooks.
  const int64_t deadline = RealMilliseconds() + kExitWaitMs;
  if (!FreeAllStreams(deadline)) return;
  if (!g_engine.thread) return;
  g_engine.quit = true;
  while (!g_engine.thread_done.load()) {
    if (RealMilliseconds() >= deadline) return;
    usleep(1000);
  }
  StopStreamThread();
}

void SetStreamReportPost(TStreamReportPost post) { g_report_post = post ? post : QueueStreamReport; }

void QueueStreamReport(const char* name) {
  std::lock_guard<std::mutex> guard(g_report_lock);
  g_reports.emplace_back(name);
}

void ShowStreamReports() {
  for (;;) {
    std::string name;
    {
      std::lock_guard<std::mutex> guard(g_report_lock);
      if (g_reports.empty()) return;
      name = std::move(g_reports.front());
      g_reports.pop_front();
    }
    ShowStreamReport(name.c_str());
  }
}

void ShowStreamReport(const char* name) { MsgBoxError("ファイル[%s]が発見できませんでした。", name); }
