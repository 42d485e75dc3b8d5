// A sound file source on one memory file: every name opens it.
#pragma once
#include "fuzz/fuzz_common.h"
#include "media/sound_file.h"

void FuzzUseSoundFile(const TFuzzFile* file);

struct TSoundStream;
// Queues the same bytes as the next file (and, with `pair`, its loop file)
// on a playing stream, as a script's music_replace does; `ext` is ".wav"
// or ".ogg".
void FuzzQueueSameFile(TSoundStream* s, int passes, bool pair, const char* ext);
