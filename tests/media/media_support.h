// Shared helpers of the sound tests: a scratch folder that the sound readers
// read from, WAV files written field by field, sox run as a separate program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace media_test {

// A fresh folder under the system's temporary folder, and the sound file
// source pointed at it (names are file names in it).
std::string UseScratchFolder();
std::string ScratchPath(const std::string& name);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// A canonical PCM WAV file: RIFF, "fmt " (16 bytes), then "data".
std::vector<uint8_t> MakeWav(const TWaveFormat& format, const std::vector<uint8_t>& data);
std::vector<uint8_t> MakePcm16(const std::vector<int16_t>& samples);
TWaveFormat Pcm16(uint16_t channels, uint32_t rate);

// Runs a program with an argument vector (no shell); true on exit status 0.
bool RunProgram(const std::vector<std::string>& argv);
bool HaveSox();

// Little-endian 16-bit samples of a byte block.
std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes);

// An Ogg Vorbis file of `frames` frames made by libvorbisenc from
// signal(frame, channel) in -1..1.
void EncodeOgg(const std::string& path, int channels, int rate, int frames, float (*signal)(int frame, int channel));
// The reference decode: libvorbisfile's float output, multiplied by 32767,
// truncated and clamped.
std::vector<int16_t> ReferenceDecode(const std::string& path);

// The pages of an Ogg file, walked by their headers: offset, length and
// granule position.
struct TOggPageSpan {
  size_t at, size;
  int64_t granule;
};
std::vector<TOggPageSpan> OggPageSpans(const std::vector<uint8_t>& bytes);
// The file's bytes before its first page of audio: the three headers only.
std::vector<uint8_t> OggHeadersOnly(const std::vector<uint8_t>& bytes);

// The virtual clock, the manual streaming thread and a started device, and
// everything stopped and shut down again at the end.
void StartSoundForTest();
void StopSoundForTest();

}  // namespace media_test
