// A WAV writer for fixtures (tests, benchmarks and fuzzer set-up): RIFF, a
// 16-byte "fmt " chunk holding the format's fields as given (a wrong byte
// rate stays wrong), then "data".
#pragma once
#include <cstdint>
#include <vector>

#include "platform/audio.h"

std::vector<uint8_t> EncodeWavFixture(const TWaveFormat& format, const std::vector<uint8_t>& data);
// 16-bit PCM at `rate` Hz, every sample of every channel `value`.
std::vector<uint8_t> ConstantWavFixture(uint16_t channels, uint32_t rate, uint32_t frames, int16_t value);
