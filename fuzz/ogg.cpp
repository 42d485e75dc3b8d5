// Ogg Vorbis files through the stream reader: the three headers, pages and
// packets through synthesis until the data ends (or 64 blocks), and with a
// loop count of 0 to 3 passes and a loop file or none from the first byte;
// bit 3 queues the same bytes as the next file after the first block, as a
// script queueing files on a playing stream does; bit 4 gives every other
// request a small room in the ring.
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
      // Bit 4: every other request has little room in the ring, so held-back
      // rests come in pieces.
      const size_t room = (data[0] & 16) && (i & 1) ? 30002 : SIZE_MAX;
      if (!ReadOggChunks(&s, 1, &block, room)) break;
      if (block.size() > room) __builtin_trap();
      if (i == 0 && (data[0] & 8)) FuzzQueueSameFile(&s, passes, data[0] & 4, ".ogg");
    }
    FreeOggStream(s.ogg);
    s.ogg = nullptr;
  }
  FuzzUseSoundFile(nullptr);
  return 0;
}
