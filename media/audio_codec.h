// The sound readers: WAV (PCM and MS-ADPCM) and Ogg Vorbis files turned into
// PCM blocks for the stream rings, the MS-ADPCM block decoder and the
// speed-up that halves the playing time of mono voices.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/stream_internal.h"

// The loop value's counted form: bit 30 set, the other bits the passes left.
constexpr int32_t kCountedLoop = 0x40000000;
// One counted step at the end of the data: the new loop value.
int32_t CountLoopStep(int32_t loop);

// --- WAV -------------------------------------------------------------------
// What a walk of a WAV file found. Offsets are positions in the stream the
// walk read (absolute in an archive).
struct TWavInfo {
  TSoundFormat format;
  int64_t data_offset = 0;
  int64_t data_size = 0;  // clamped to the file, whole blocks
};
// Walks the chunks of the `size` bytes from f's position. 0 on success, else
// 1 and a reason in *error (a format it cannot play, a walk that goes wrong).
int WalkWavFile(FILE* f, int64_t size, TWavInfo* info, const char** error);

// 0 opened, -1 the name is not a ".wav" name, 1 failed.
int OpenWavStream(TSoundStream* s, const char* name, std::string* located);
// The next n chunks as PCM in *block; false when this stream has no WAV data
// to give (see the .cpp).
bool ReadWavChunks(TSoundStream* s, int n, std::vector<uint8_t>* block);
void FillSilence(const TSoundStream* s, uint8_t* block, size_t bytes);

// --- MS-ADPCM --------------------------------------------------------------
// Decodes whole blocks of `in_bytes` source bytes into `out` (at most
// `out_capacity` bytes); the output bytes, 0 on a bad block.
size_t DecodeMsAdpcm(const TSoundFormat& source, const uint8_t* in, const TWaveFormat& output, uint8_t* out,
                     size_t in_bytes, size_t out_capacity);

// Drops every other segment of a mono 16-bit block, each ending at a steep
// downward zero crossing; the kept bytes.
size_t SpeedUpBlock(uint8_t* block, size_t bytes);

// --- Ogg Vorbis ------------------------------------------------------------
int OpenOggStream(TSoundStream* s);
// `room` bounds the answer: the bytes the ring can take now. A longer
// decode keeps its rest for the next requests.
bool ReadOggChunks(TSoundStream* s, int n, std::vector<uint8_t>* block, size_t room = SIZE_MAX);
TOggStream* CreateOggStream(const char* name, const char* loop_name, int32_t loop);
void ReadOggPcm(TOggStream* ogg, size_t bytes, std::vector<uint8_t>* block, size_t room = SIZE_MAX);
void QueueOggFiles(TOggStream* ogg, const char* name, const char* loop_name, int32_t loop);
void GetOggFormat(const TOggStream* ogg, TWaveFormat* format);
int OggHasEnded(const TOggStream* ogg);
int32_t OggLoopValue(const TOggStream* ogg);
void FreeOggStream(TOggStream* ogg);
