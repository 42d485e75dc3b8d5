// Inside the sound subsystem: the stream record that the stream engine and
// the readers share. Nothing outside media/ sees it; the rest of the engine
// knows streams by id (media/stream.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/dsound.h"
#include "platform/audio.h"

constexpr int kSoundNameMax = 260;  // name buffers; 259 bytes and the NUL
constexpr uint32_t kRingBytes = 1411200;      // eight seconds of 44.1 kHz 16-bit stereo
constexpr uint32_t kRefillFreeBytes = 987840; // refill once seven tenths are free
constexpr int32_t kStandardChunk = 70560;     // 0.4 s of 44.1 kHz 16-bit stereo
constexpr int32_t kAdpcmSourceChunk = 17640;

// A format block as the file held it: the PCM fields, and for MS-ADPCM the
// samples per block and the coefficient pairs.
struct TSoundFormat {
  TWaveFormat wave;
  uint32_t block_bytes = 0;  // how many bytes the format block held
  uint16_t samples_per_block = 0;
  std::vector<int16_t> coefficients;  // two per predictor
};

struct TOggStream;

// Files the window thread queued on a stream, waiting for the streaming
// thread to hand them to the stream's reader at its next turn.
struct TStreamQueue {
  int32_t pending = 0;
  int32_t on_active = 0;  // queued while the stream was active
  int32_t loop = 0;
  char name[kSoundNameMax] = {};       // cut and lower-cased
  char loop_name[kSoundNameMax] = {};
};

// One stream. The window thread's requests and the state it reads (active,
// end mark, volumes, fades, pause, pan, frequency, the ring's id, the queue)
// are guarded by the stream-list lock. The reader's state (names, paths,
// formats, positions in the data, loop values, the end and stop requests,
// the Ogg context) belongs to the streaming thread alone, which works on it
// with no lock held while it opens and reads files.
struct TSoundStream {
  char name[kSoundNameMax] = {};
  char loop_name[kSoundNameMax] = {};
  // Located paths are OS paths and have no fixed limit.
  std::string path;
  std::string loop_path;
  char queued_name[kSoundNameMax] = {};
  char queued_loop_name[kSoundNameMax] = {};
  std::unique_ptr<TSoundFormat> source_format;
  std::unique_ptr<TWaveFormat> output_format;
  int32_t id = 0;
  TDSBufferId ring = 0;
  uint32_t write_position = 0;
  uint32_t play_position = 0;
  FILE* file = nullptr;
  int64_t data_offset = 0;
  int64_t consumed = 0;
  int64_t data_size = 0;
  int32_t source_chunk = 0;
  int32_t output_chunk = 0;
  int32_t end_mark = 0;
  int32_t in_loop = 0;
  int32_t active = 0;
  int32_t loop = 0;
  int32_t queued_loop = 0;
  int32_t volume = 0;
  uint32_t fade_start = 0;
  int32_t fade_length = 1;
  int32_t fade_start_volume = 0;
  int64_t fade_delta = 0;  // 64 bits: target and start are any script ints
  int32_t volume_request = 0;
  int32_t stop_after_fade = 0;
  int32_t stop_time = 0;
  int32_t end_mark_time = 0;
  int32_t pause = 0;
  int32_t resume_request = 0;
  // When the thread stopped the buffer for a pause: the end-mark and stop
  // times wait while it is paused and move on by its length at the resume.
  uint32_t paused_at = 0;
  int32_t pan_request = 0;
  int32_t pan = 0;
  int32_t frequency_request = 0;
  int32_t frequency = 0;
  TOggStream* ogg = nullptr;
  int32_t speed_up = 0;
  // Output bytes of the last block that follow the end of the data, when the
  // reader went on past it (a looping short file): the end-mark time counts
  // from the end, not from the block's last byte.
  uint32_t end_mark_tail = 0;
  // The reader opened a new file: the end mark goes off (applied under the
  // list lock).
  int32_t end_mark_reset = 0;
  TStreamQueue queue;
  TSoundStream* prev = nullptr;
  TSoundStream* next = nullptr;
};

// Copies at most 259 bytes and lower-cases them.
void CopySoundName(char (&out)[kSoundNameMax], const char* name);
// Streaming thread: hands queued files to the stream's reader (the WAV
// reader's queued names, or the Ogg context's queue).
void HandOnQueue(TSoundStream* s, const TStreamQueue& queue);
