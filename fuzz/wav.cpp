// WAV files: the chunk walk, then the stream reader's blocks (PCM or
// MS-ADPCM decoded) until the data ends, and the voice speed-up on 16-bit
// mono output. The first byte picks a loop count of 0 to 3 passes and
// whether a loop file follows; bit 3 queues the same bytes as the next file
// after the first block, as a script queueing files on a playing stream does.
#include <vector>

#include "fuzz/sound_source.h"
#include "media/audio_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  const int passes = data[0] & 3;
  TFuzzFile file(data + 1, size - 1);
  {
    FILE* f = file.Open();
    TWavInfo info;
    const char* error = nullptr;
    if (WalkWavFile(f, static_cast<int64_t>(file.size), &info, &error) == 0) {
      if (info.data_offset < 0 || info.data_size < 0 ||
          info.data_offset + info.data_size > static_cast<int64_t>(file.size))
        __builtin_trap();
    } else if (error == nullptr) {
      __builtin_trap();
    }
    fclose(f);
  }
  FuzzUseSoundFile(&file);
  TSoundStream s;
  CopySoundName(s.name, "fuzz.wav");
  s.loop = passes ? (kCountedLoop | passes) : 0;
  // Bit 2: the pair's loop file (the same bytes under another name).
  if (data[0] & 4) CopySoundName(s.loop_name, "fuzz-loop.wav");
  if (OpenWavStream(&s, s.name, &s.path) == 0) {
    std::vector<uint8_t> block;
    for (int i = 0; i < 64 && s.stop_time == 0; ++i) {
      if (!ReadWavChunks(&s, 1 + (i & 1), &block)) break;
      if (i == 0 && (data[0] & 8)) FuzzQueueSameFile(&s, passes, data[0] & 4, ".wav");
      if (s.output_format->channels == 1 && s.output_format->bits_per_sample == 16) {
        (void)SpeedUpBlock(block.data(), block.size());
      }
    }
  }
  FuzzUseSoundFile(nullptr);
  return 0;
}
