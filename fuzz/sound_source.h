// A sound file source on one memory file: every name opens it.
#pragma once
#include "fuzz/fuzz_common.h"
#include "media/sound_file.h"

void FuzzUseSoundFile(const TFuzzFile* file);
