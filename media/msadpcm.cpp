// The MS-ADPCM block decoder and the voice speed-up.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "media/audio_codec.h"

namespace {

const int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

inline int16_t ReadLe16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

struct TChannelState {
  int coef1 = 0;
  int coef2 = 0;
  int delta = 0;
  int sample1 = 0;  // the latest output
  int sample2 = 0;  // the one before it
};

inline int DecodeCode(TChannelState& c, int code) {
  // The 4-bit code is two's complement: 0..7 stand for themselves and 8..15 for -8..-1, so 15 is
  // -1.
  int signed_code = code >= 8 ? code - 16 : code;
  // Both products may reach 2^30 with the coefficients a file can hold, so
  // their sum is taken in 64 bits; the sample clamps to 16 bits as ever.
  const int64_t prediction = (int64_t{c.sample1} * c.coef1 + int64_t{c.sample2} * c.coef2) >> 8;
  int sample = static_cast<int>(std::clamp<int64_t>(prediction + int64_t{signed_code} * c.delta, -32768, 32767));
  // The raw code picks a factor in 256ths for the next step. With delta 100, code 0 gives 230 *
  // 100 >> 8 = 89 and code 7 gives 614 * 100 >> 8 = 239. The floor of 16 keeps the step from dying
  // out to zero.
  int delta = static_cast<int16_t>((kAdaptation[code & 15] * c.delta) >> 8);
  c.delta = delta < 16 ? 16 : delta;
  c.sample2 = c.sample1;
  c.sample1 = sample;
  return sample;
}

// Writes one sample and moves the caller's pointer past it. Eight-bit output is unsigned with
// silence at 128: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
inline void PutSample(uint8_t*& out, int sample, bool eight_bit) {
  if (eight_bit) {
    *out++ = static_cast<uint8_t>((sample >> 8) + 128);
  } else {
    *out++ = static_cast<uint8_t>(sample & 0xFF);
    *out++ = static_cast<uint8_t>((sample >> 8) & 0xFF);
  }
}

}  // namespace

size_t DecodeMsAdpcm(const TSoundFormat& source, const uint8_t* in, const TWaveFormat& output, uint8_t* out,
                     size_t in_bytes, size_t out_capacity) {
  const int channels = source.wave.channels;
  const size_t align = source.wave.block_align;
  const int per_block = source.samples_per_block;
  const size_t coef_count = source.coefficients.size() / 2;
  // A zero align would keep the block loop on the same spot for ever, and two channels are all
  // that `st` has room for.
  if (channels < 1 || channels > 2 || align == 0) return 0;
  const bool eight_bit = output.bits_per_sample == 8;
  const size_t frame_bytes = static_cast<size_t>(channels) * (eight_bit ? 1 : 2);
  const size_t header = 7u * static_cast<size_t>(channels);
  uint8_t* const out_start = out;
  size_t frames = 0;
  // Each block restarts from its own header, so no state crosses a block border. A last block
  // shorter than `align` is decoded as far as its bytes go, provided its header is whole.
  for (size_t at = 0; at + header <= in_bytes; at += align) {
    const uint8_t* b = in + at;
    const size_t block_end = std::min(align, in_bytes - at);
    if (header > block_end) break;
    TChannelState st[2];
    for (int c = 0; c < channels; ++c) {
      size_t predictor = b[c];
      // A predictor outside the coefficient table voids the whole call: the answer is 0 even if
      // earlier blocks are already in `out`.
      if (predictor >= coef_count) return 0;
      st[c].coef1 = source.coefficients[2 * predictor];
      st[c].coef2 = source.coefficients[2 * predictor + 1];
      // The header keeps each field for all channels together. In stereo the predictors are bytes
      // 0-1, the deltas 2-5, the latest samples 6-9 and the older ones 10-13; in mono the same
      // fields start at 0, 1, 3 and 5.
      st[c].delta = ReadLe16(b + channels + 2 * c);
      st[c].sample1 = ReadLe16(b + 3 * channels + 2 * c);
      st[c].sample2 = ReadLe16(b + 5 * channels + 2 * c);
    }
    // The two samples of the header come first, older one first.
    if (static_cast<size_t>(out - out_start) + 2 * frame_bytes > out_capacity) break;
    for (int c = 0; c < channels; ++c) PutSample(out, st[c].sample2, eight_bit);
    for (int c = 0; c < channels; ++c) PutSample(out, st[c].sample1, eight_bit);
    frames += per_block < 2 ? static_cast<size_t>(per_block) : 2;
    size_t pos = header;
    bool full = false;
    if (channels == 2) {
      for (int f = 2; f < per_block; ++f) {
        if (pos >= block_end || static_cast<size_t>(out - out_start) + frame_bytes > out_capacity) {
          full = true;
          break;
        }
        uint8_t byte = b[pos++];
        // In stereo one byte is one frame: the high half belongs to channel 0, the low half to
        // channel 1.
        PutSample(out, DecodeCode(st[0], byte >> 4), eight_bit);
        PutSample(out, DecodeCode(st[1], byte & 15), eight_bit);
        ++frames;
      }
    } else {
      for (int f = 2; f < per_block; f += 2) {
        if (pos >= block_end) {
          full = true;
          break;
        }
        uint8_t byte = b[pos++];
        // In mono one byte holds two frames, and an odd count leaves the last low half unused:
        // with 5 samples per block, f = 2 takes two and f = 4 takes one.
        int take = std::min(2, per_block - f);
        if (static_cast<size_t>(out - out_start) + take * frame_bytes > out_capacity) {
          full = true;
          break;
        }
        PutSample(out, DecodeCode(st[0], byte >> 4), eight_bit);
        if (take == 2) PutSample(out, DecodeCode(st[0], byte & 15), eight_bit);
        frames += static_cast<size_t>(take);
      }
    }
    if (full) break;
  }
  return frames * frame_bytes;
}

namespace {

// The cut after the steepest downward zero crossing among samples 256..511
// ahead (first on ties), else 256 samples.
size_t FindCut(const int16_t* s) {
  int best = -1;
  int best_diff = 0;
  for (int i = 256; i <= 510; ++i) {
    // The pair test reads up to s[511], so the caller must have 512 samples ahead. The piece ends
    // on the last sample that is not negative, which makes its length 257..511 when a crossing is
    // found.
    if (s[i] >= 0 && s[i + 1] < 0) {
      int diff = s[i] - s[i + 1];
      if (best < 0 || diff > best_diff) {
        best = i;
        best_diff = diff;
      }
    }
  }
  return best < 0 ? 256 : static_cast<size_t>(best) + 1;
}

}  // namespace

// Shortens 16-bit audio in place by dropping and keeping pieces in turn; the kept pieces are not
// resampled, so their pitch stays. For 1,024 silent samples it drops 256, keeps 256, drops 256 and
// stops with 256 left, returning 512 bytes. The result is 0 when the first drop leaves fewer than
// 512 samples.
size_t SpeedUpBlock(uint8_t* block, size_t bytes) {
  if (bytes <= 16) return bytes;
  const size_t n = bytes / 2;
  if (n < 512) return 0;
  std::vector<int16_t> s(n);
  std::memcpy(s.data(), block, n * 2);
  std::vector<int16_t> kept;
  kept.reserve(n / 2 + 512);
  size_t pos = 0;
  while (n - pos >= 512) {
    pos += FindCut(s.data() + pos);
    // FindCut may not look at fewer than 512 samples, so a shorter tail is dropped.
    if (n - pos < 512) break;
    size_t keep = FindCut(s.data() + pos);
    kept.insert(kept.end(), s.begin() + static_cast<ptrdiff_t>(pos), s.begin() + static_cast<ptrdiff_t>(pos + keep));
    pos += keep;
  }
  std::memcpy(block, kept.data(), kept.size() * 2);
  return kept.size() * 2;
}
