/*
 * Builds WAV images in memory, field by field in file order; ConstantWavFixture makes the samples
 * and a matching format, then leaves the layout to EncodeWavFixture.
 */
#include "tools/lib/wavenc.h"

#include <cstddef>

#include "tools/lib/le_bytes.h"

std::vector<uint8_t> EncodeWavFixture(const TWaveFormat& f, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
  // Counts what follows this field: 4 for "WAVE", 24 for the "fmt " chunk, 8 for the "data"
  // header, so 8 data bytes give 44.
  PutLe32(&v, static_cast<uint32_t>(36 + data.size()));
  v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe32(&v, 16);
  PutLe16(&v, f.format_tag);
  PutLe16(&v, f.channels);
  PutLe32(&v, f.samples_per_sec);
  PutLe32(&v, f.avg_bytes_per_sec);
  PutLe16(&v, f.block_align);
  PutLe16(&v, f.bits_per_sample);
  v.insert(v.end(), {'d', 'a', 't', 'a'});
  PutLe32(&v, static_cast<uint32_t>(data.size()));
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

std::vector<uint8_t> ConstantWavFixture(uint16_t channels, uint32_t rate, uint32_t frames, int16_t value) {
  std::vector<uint8_t> data;
  data.reserve(static_cast<size_t>(frames) * channels * 2);
  for (uint32_t i = 0; i < frames * channels; ++i) PutLe16(&data, static_cast<uint16_t>(value));
  const uint16_t align = static_cast<uint16_t>(channels * 2);
  // Stereo at 44100 Hz gives align 4 and 176400 bytes a second.
  return EncodeWavFixture(TWaveFormat{1, channels, rate, rate * align, align, 16}, data);
}
