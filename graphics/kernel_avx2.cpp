// AVX2 forms of the row loops: 32 bytes (eight pixels) per step. The unpack
// and pack instructions work within each 128-bit half, so a widened pair
// (lo, hi) packs back into the original byte order. As in the SSE2 forms,
// every weighted sum fits a 16-bit lane exactly, and a two-weight sum
// a x k + b x (257 - k) is taken as 257 b + k (a - b) with one multiply.
#include <immintrin.h>

#include <cstring>

#include "graphics/kernel_rows.h"

namespace {

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

inline __m256i Mix(__m256i a, __m256i ka, __m256i b, __m256i kb) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, ka), _mm256_mullo_epi16(b, kb)), 8);
}

inline __m256i Mix257(__m256i a, __m256i b, __m256i b257, __m256i k) {
  return _mm256_srli_epi16(_mm256_add_epi16(b257, _mm256_mullo_epi16(k, _mm256_sub_epi16(a, b))), 8);
}

inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// Eight per-pixel bytes, each repeated over its pixel's four bytes, widened to
// 16-bit lanes matching the unpack of eight pixels: lo holds pixels 0, 1 | 4,
// 5 and hi pixels 2, 3 | 6, 7 (lower | upper half).
inline void Spread(uint64_t eight, __m256i* lo, __m256i* hi) {
  const __m256i v = _mm256_set1_epi64x(static_cast<long long>(eight));
  const char x = -128;  // a shuffle index that yields 0
  const __m256i mlo = _mm256_setr_epi8(0, x, 0, x, 0, x, 0, x, 1, x, 1, x, 1, x, 1, x,  //
                                       4, x, 4, x, 4, x, 4, x, 5, x, 5, x, 5, x, 5, x);
  const __m256i mhi = _mm256_setr_epi8(2, x, 2, x, 2, x, 2, x, 3, x, 3, x, 3, x, 3, x,  //
                                       6, x, 6, x, 6, x, 6, x, 7, x, 7, x, 7, x, 7, x);
  *lo = _mm256_shuffle_epi8(v, mlo);
  *hi = _mm256_shuffle_epi8(v, mhi);
}

inline __m256i KeepFourth(__m256i v, __m256i old) {
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  return _mm256_blendv_epi8(old, v, colour);
}

void RowLerp(uint8_t* out, const uint8_t* p, const uint8_t* q, int n, int f) {
  const __m256i z = _mm256_setzero_si256(), k = _mm256_set1_epi16(static_cast<short>(f + 1));
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i P = Load(p + i), Q = Load(q + i);
    __m256i lo = Mix257(_mm256_unpacklo_epi8(P, z), _mm256_unpacklo_epi8(Q, z), _mm256_unpacklo_epi8(Q, Q), k);
    __m256i hi = Mix257(_mm256_unpackhi_epi8(P, z), _mm256_unpackhi_epi8(Q, z), _mm256_unpackhi_epi8(Q, Q), k);
    Store(out + i, _mm256_packus_epi16(lo, hi));
  }
  kKernelRowsSse2.rowLerp(out + i, p + i, q + i, n - i, f);
}

// Eight pixels blended by their transparencies aw (t and the threshold
// folded into t1 and thr as in AlphaRow32).
inline void AlphaBlock(uint8_t* o, const uint8_t* s, uint64_t aw, __m256i t1, __m256i thr) {
  const __m256i z = _mm256_setzero_si256(), c256 = _mm256_set1_epi16(256);
  __m256i klo, khi;
  Spread(aw, &klo, &khi);
  klo = _mm256_add_epi16(klo, t1);
  khi = _mm256_add_epi16(khi, t1);
  klo = _mm256_blendv_epi8(klo, c256, _mm256_cmpgt_epi16(klo, thr));
  khi = _mm256_blendv_epi8(khi, c256, _mm256_cmpgt_epi16(khi, thr));
  __m256i D = Load(o), S = Load(s);
  __m256i lo = Mix257(_mm256_unpacklo_epi8(D, z), _mm256_unpacklo_epi8(S, z), _mm256_unpacklo_epi8(S, S), klo);
  __m256i hi = Mix257(_mm256_unpackhi_epi8(D, z), _mm256_unpackhi_epi8(S, z), _mm256_unpackhi_epi8(S, S), khi);
  Store(o, _mm256_packus_epi16(lo, hi));
}

// Thirty-two pixels at a time: a span wholly clear is skipped (and wholly
// opaque at t = 0 copied), any other is blended block by block without a
// test per block. A clear pixel blended keeps its destination exactly (k =
// 256), so the result is the same as skipping it; deciding once per 32
// pixels keeps the branch predictable on sprite outlines, where short runs
// of opaque, clear and soft pixels follow each other, while large clear
// areas are still passed over.
void AlphaRow32(uint8_t* dst, const uint8_t* src, const uint8_t* a, int w, int t) {
  const __m256i t1 = _mm256_set1_epi16(static_cast<short>(t + 1)), thr = _mm256_set1_epi16(t > 0 ? 254 : 1000);
  const __m256i ones = _mm256_set1_epi8(-1);
  int i = 0;
  for (; i + 32 <= w; i += 32) {
    const __m256i A = Load(a + i);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(A, ones)) == -1) continue;
    uint8_t* o = dst + 4 * i;
    const uint8_t* s = src + 4 * i;
    if (t == 0 && _mm256_testz_si256(A, A)) {
      for (int b = 0; b < 4; ++b) Store(o + 32 * b, Load(s + 32 * b));
      continue;
    }
    for (int b = 0; b < 4; ++b) AlphaBlock(o + 32 * b, s + 32 * b, Load8(a + i + 8 * b), t1, thr);
  }
  for (; i + 8 <= w; i += 8) {
    const uint64_t aw = Load8(a + i);
    if (aw == ~0ull) continue;
    uint8_t* o = dst + 4 * i;
    if (aw == 0 && t == 0) {
      Store(o, Load(src + 4 * i));
      continue;
    }
    AlphaBlock(o, src + 4 * i, aw, t1, thr);
  }
  kKernelRowsSse2.alphaRow32(dst + 4 * i, src + 4 * i, a + i, w - i, t);
}

void AlphaMul(uint8_t* dstA, const uint8_t* srcA, int n) {
  const __m256i z = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i D = Load(dstA + i), S = Load(srcA + i);
    __m256i lo = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(D, z), _mm256_add_epi16(_mm256_unpacklo_epi8(S, z), one)), 8);
    __m256i hi = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(D, z), _mm256_add_epi16(_mm256_unpackhi_epi8(S, z), one)), 8);
    Store(dstA + i, _mm256_packus_epi16(lo, hi));
  }
  kKernelRowsSse2.alphaMul(dstA + i, srcA + i, n - i);
}

void AddRow(uint8_t* dst, const uint8_t* src, int n, int k) {
  int i = 0;
  if (k < 0) {
    for (; i + 32 <= n; i += 32) Store(dst + i, _mm256_adds_epu8(Load(dst + i), Load(src + i)));
  } else {
    const __m256i z = _mm256_setzero_si256(), kk = _mm256_set1_epi16(static_cast<short>(k));
    for (; i + 32 <= n; i += 32) {
      __m256i S = Load(src + i);
      __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(S, z), kk), 8);
      __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(S, z), kk), 8);
      Store(dst + i, _mm256_adds_epu8(Load(dst + i), _mm256_packus_epi16(lo, hi)));
    }
  }
  kKernelRowsSse2.addRow(dst + i, src + i, n - i, k);
}

void LightenRow(uint8_t* dst, const uint8_t* src, int n, int k) {
  int i = 0;
  if (k == 0) {
    for (; i + 32 <= n; i += 32) Store(dst + i, _mm256_max_epu8(Load(dst + i), Load(src + i)));
  } else {
    const __m256i z = _mm256_setzero_si256(), kd = _mm256_set1_epi16(static_cast<short>(k)),
                  km = _mm256_set1_epi16(static_cast<short>(256 - k));
    for (; i + 32 <= n; i += 32) {
      __m256i D = Load(dst + i), M = _mm256_max_epu8(D, Load(src + i));
      __m256i lo = Mix(_mm256_unpacklo_epi8(M, z), km, _mm256_unpacklo_epi8(D, z), kd);
      __m256i hi = Mix(_mm256_unpackhi_epi8(M, z), km, _mm256_unpackhi_epi8(D, z), kd);
      Store(dst + i, _mm256_packus_epi16(lo, hi));
    }
  }
  kKernelRowsSse2.lightenRow(dst + i, src + i, n - i, k);
}

void MultiplyRow(uint8_t* dst, const uint8_t* src, int w, int a) {
  const __m256i z = _mm256_setzero_si256(), one = _mm256_set1_epi16(1),
                ka = _mm256_set1_epi16(static_cast<short>(a)), km = _mm256_set1_epi16(static_cast<short>(256 - a));
  int i = 0;
  for (; i + 8 <= w; i += 8) {
    uint8_t* o = dst + 4 * i;
    __m256i D = Load(o), S = Load(src + 4 * i);
    __m256i dlo = _mm256_unpacklo_epi8(D, z), dhi = _mm256_unpackhi_epi8(D, z);
    __m256i mlo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(S, z), one), dlo), 8);
    __m256i mhi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(S, z), one), dhi), 8);
    __m256i v = _mm256_packus_epi16(Mix(mlo, km, dlo, ka), Mix(mhi, km, dhi, ka));
    Store(o, KeepFourth(v, D));
  }
  kKernelRowsSse2.multiplyRow(dst + 4 * i, src + 4 * i, w - i, a);
}

void FillMaskedRow(uint8_t* dst, const uint8_t* mask, int w, uint32_t colour) {
  const uint32_t px = ((colour >> 16) & 255) | (colour & 0xFF00) | ((colour & 255) << 16);
  const __m256i z = _mm256_setzero_si256(), one = _mm256_set1_epi16(1), c253 = _mm256_set1_epi16(253),
                c256 = _mm256_set1_epi16(256), Cb = _mm256_set1_epi32(static_cast<int>(px)),
                C = _mm256_unpacklo_epi8(Cb, z), C257 = _mm256_unpacklo_epi8(Cb, Cb);
  int i = 0;
  for (; i + 8 <= w; i += 8) {
    const uint64_t mw = Load8(mask + i);
    if (mw == ~0ull) continue;
    uint8_t* o = dst + 4 * i;
    __m256i ms[2];
    Spread(mw, &ms[0], &ms[1]);
    __m256i k[2];
    for (int h = 0; h < 2; ++h) {
      __m256i kk = _mm256_blendv_epi8(one, _mm256_add_epi16(ms[h], one), _mm256_cmpgt_epi16(ms[h], one));
      k[h] = _mm256_blendv_epi8(kk, c256, _mm256_cmpgt_epi16(ms[h], c253));
    }
    __m256i D = Load(o);
    __m256i lo = Mix257(_mm256_unpacklo_epi8(D, z), C, C257, k[0]);
    __m256i hi = Mix257(_mm256_unpackhi_epi8(D, z), C, C257, k[1]);
    Store(o, KeepFourth(_mm256_packus_epi16(lo, hi), D));
  }
  kKernelRowsSse2.fillMaskedRow(dst + 4 * i, mask + i, w - i, colour);
}

void MulCopy8(uint8_t* dst, const uint8_t* src, int n) {
  const __m256i z = _mm256_setzero_si256(), one = _mm256_set1_epi16(1);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i D = Load(dst + i), S = Load(src + i);
    __m256i lo = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(S, z), one), _mm256_unpacklo_epi8(D, z)), 8);
    __m256i hi = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(S, z), one), _mm256_unpackhi_epi8(D, z)), 8);
    Store(dst + i, _mm256_packus_epi16(lo, hi));
  }
  kKernelRowsSse2.mulCopy8(dst + i, src + i, n - i);
}

void ScreenCopy8(uint8_t* dst, const uint8_t* src, int n) {
  const __m256i z = _mm256_setzero_si256(), ff = _mm256_set1_epi8(-1), c256 = _mm256_set1_epi16(256);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i D = _mm256_xor_si256(Load(dst + i), ff), S = Load(src + i);
    __m256i lo = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(D, z), _mm256_sub_epi16(c256, _mm256_unpacklo_epi8(S, z))), 8);
    __m256i hi = _mm256_srli_epi16(
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(D, z), _mm256_sub_epi16(c256, _mm256_unpackhi_epi8(S, z))), 8);
    Store(dst + i, _mm256_xor_si256(_mm256_packus_epi16(lo, hi), ff));
  }
  kKernelRowsSse2.screenCopy8(dst + i, src + i, n - i);
}

// Two pixels and their right-hand neighbours (8 bytes each) in the two
// halves, as 16-bit pairs (p, q) per byte, times the weights
// (16384 - c, c) of each: eight sums of at most 255 x 16384, shifted by 14.
inline __m256i ResamplePair(const uint8_t* p0, int32_t c0, const uint8_t* p1, int32_t c1) {
  const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0));
  const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1));
  __m256i v = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(a, b));  // p0 q0 | p1 q1, 16-bit
  v = _mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 8));
  const __m256i weights =
      _mm256_setr_m128i(_mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(c0) << 16) | (16384u - c0))),
                        _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(c1) << 16) | (16384u - c1))));
  return _mm256_srli_epi32(_mm256_madd_epi16(v, weights), 14);
}

void Resample32(uint8_t* out, const uint8_t* row, const int32_t* at, const int32_t* frac, int w) {
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  int k = 0;
  for (; k + 8 <= w; k += 8) {
    // Halves: pixels (0, 1) and (4, 5), then (2, 3) and (6, 7), so that
    // the packs, which work within each half, leave them in order.
    const __m256i a = _mm256_packs_epi32(ResamplePair(row + at[k], frac[k], row + at[k + 4], frac[k + 4]),
                                         ResamplePair(row + at[k + 1], frac[k + 1], row + at[k + 5], frac[k + 5]));
    const __m256i b = _mm256_packs_epi32(ResamplePair(row + at[k + 2], frac[k + 2], row + at[k + 6], frac[k + 6]),
                                         ResamplePair(row + at[k + 3], frac[k + 3], row + at[k + 7], frac[k + 7]));
    Store(out + 4 * k, _mm256_and_si256(_mm256_packus_epi16(a, b), colour));
  }
  kKernelRowsSse2.resample32(out + 4 * k, row, at + k, frac + k, w - k);
}

}  // namespace

const TKernelRows kKernelRowsAvx2 = {
    RowLerp,       AlphaRow32, AlphaMul,    AddRow,     LightenRow, MultiplyRow,
    FillMaskedRow, MulCopy8,   ScreenCopy8, Resample32,
};
