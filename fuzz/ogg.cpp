// Ogg Vorbis files through the stream reader: the three headers, pages and
// packets through synthesis until the data ends (or 64 blocks), and with a
// loop count of 0 to 3 passes and a loop file or none from the first byte;
// bit 3 queues the same bytes as the next file after the first block, as a
// script queueing files on a playing stream does.
#include <vector>

#include "fuzz/sound_source.h"
#include "media/audio_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSetUp();
  const int passes = data[0] & 3;
  TFuzzFile file(data + 1, size - 1);
  FuzzUseSoundFile(&file);
  TSoundStream s;
  CopySoundName(s.name, "fuzz.ogg");
  s.loop = passes ? (kCountedLoop | passes) : 0;
  // Bit 2: the pair's loop file (the same bytes under another name).
  if (data[0] & 4) CopySoundName(s.loop_name, "fuzz-loop.ogg");
  if (OpenOggStream(&s) == 0) {
    std::vector<uint8_t> block;
    for (int i = 0; i < 64 && s.stop_time == 0; ++i) {
      if (!ReadOggChunks(&s, 1, &block)) break;
      if (i == 0 && (data[0] & 8)) {
        s.loop = 1;
        s.queued_loop = passes ? (kCountedLoop | passes) : 0;
        s.end_mark_time = 0;
        CopySoundName(s.queued_name, "fuzz-next.ogg");
        if (data[0] & 4) CopySoundName(s.queued_loop_name, "fuzz-next-loop.ogg");
        QueueOggFiles(s.ogg, s.queued_name, s.queued_loop_name, s.queued_loop);
      }
    }
    FreeOggStream(s.ogg);
    s.ogg = nullptr;
  }
  FuzzUseSoundFile(nullptr);
  return 0;
}
