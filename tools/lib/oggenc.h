// An Ogg Vorbis writer for fixtures (tests and fuzzer seeds): the engine only
// decodes, so the files it reads are made here with libvorbisenc.
#pragma once
#include <cstdint>
#include <vector>

// `frames` frames of `channels` channels at `rate` Hz, each sample
// signal(frame, channel) in -1..1, at the given VBR quality (-0.1..1).
// Empty when the encoder refuses the format.
std::vector<uint8_t> EncodeOggFixture(int channels, int rate, int frames, float quality,
                                      float (*signal)(int frame, int channel));
