// An Ogg Vorbis writer for fixtures (tests and fuzzer seeds): the engine only
// decodes, so the files it reads are made here with libvorbisenc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// How the file is laid out, beyond its audio: the shapes a reader must cope
// with.
struct TOggFixtureShape {
  size_t comment_bytes = 0;     // a comment of this many bytes in the second header
  bool page_per_packet = false; // flush a page after every packet
  bool end_mark = true;         // the last page carries the end-of-stream flag
  int serial = 1234;
};

// `frames` frames of `channels` channels at `rate` Hz, each sample
// signal(frame, channel) in -1..1, at the given VBR quality (-0.1..1).
// Empty when the encoder refuses the format.
std::vector<uint8_t> EncodeOggFixture(int channels, int rate, int frames, float quality,
                                      float (*signal)(int frame, int channel),
                                      const TOggFixtureShape& shape = {});
