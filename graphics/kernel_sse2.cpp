// SSE2 forms of the row loops: 16 bytes (four pixels) per step, bytes widened
// to 16-bit lanes. Every weighted sum of the formulas is at most 255 x 257 =
// 65535, so it fits a 16-bit lane exactly and the logical shift by 8 gives the
// scalar result. A two-weight sum a x k + b x (257 - k) is taken as
// 257 b + k (a - b): the value lies in 0..65535, so the wrapping 16-bit
// arithmetic gives it exactly with one multiply, and 257 b is b's byte
// unpacked with itself.
#include <emmintrin.h>

#include <cstring>

#include "graphics/kernel_rows.h"

namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// (a x ka + b x kb) >> 8 in 16-bit lanes.
inline __m128i Mix(__m128i a, __m128i ka, __m128i b, __m128i kb) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, ka), _mm_mullo_epi16(b, kb)), 8);
}

// (a x k + b x (257 - k)) >> 8 = (257 b + k (a - b)) >> 8; a and b widened,
// b257 = 257 b.
inline __m128i Mix257(__m128i a, __m128i b, __m128i b257, __m128i k) {
  return _mm_srli_epi16(_mm_add_epi16(b257, _mm_mullo_epi16(k, _mm_sub_epi16(a, b))), 8);
}

// Four per-pixel bytes, each repeated over the four bytes of its pixel, as
// 16-bit lanes: lo holds pixels 0 and 1, hi pixels 2 and 3.
inline void Spread(uint32_t four, __m128i* lo, __m128i* hi) {
  const __m128i z = _mm_setzero_si128();
  __m128i v = _mm_cvtsi32_si128(static_cast<int>(four));
  v = _mm_unpacklo_epi8(v, v);
  v = _mm_unpacklo_epi16(v, v);
  *lo = _mm_unpacklo_epi8(v, z);
  *hi = _mm_unpackhi_epi8(v, z);
}

inline uint32_t Load4(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// Keeps the fourth byte of every pixel of `old`, the colour bytes of `v`.
inline __m128i KeepFourth(__m128i v, __m128i old) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  return _mm_or_si128(_mm_and_si128(v, colour), _mm_andnot_si128(colour, old));
}

void RowLerp(uint8_t* out, const uint8_t* p, const uint8_t* q, int n, int f) {
  // p (f + 1) + q (256 - f) = p k + q (257 - k) with k = f + 1.
  const __m128i z = _mm_setzero_si128(), k = _mm_set1_epi16(static_cast<short>(f + 1));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i P = Load(p + i), Q = Load(q + i);
    __m128i lo = Mix257(_mm_unpacklo_epi8(P, z), _mm_unpacklo_epi8(Q, z), _mm_unpacklo_epi8(Q, Q), k);
    __m128i hi = Mix257(_mm_unpackhi_epi8(P, z), _mm_unpackhi_epi8(Q, z), _mm_unpackhi_epi8(Q, Q), k);
    Store(out + i, _mm_packus_epi16(lo, hi));
  }
  ScalarRowLerp(out + i, p + i, q + i, n - i, f);
}

void AlphaRow32(uint8_t* dst, const uint8_t* src, const uint8_t* a, int w, int t) {
  const __m128i z = _mm_setzero_si128(), t1 = _mm_set1_epi16(static_cast<short>(t + 1)),
                // k >= 255 leaves the pixel (k := 256) only when t > 0
                thr = _mm_set1_epi16(t > 0 ? 254 : 1000), c256 = _mm_set1_epi16(256);
  int i = 0;
  for (; i + 4 <= w; i += 4) {
    const uint32_t aw = Load4(a + i);
    if (aw == 0xFFFFFFFFu) continue;  // k >= 255 for every pixel: all stay
    uint8_t* o = dst + 4 * i;
    if (aw == 0 && t == 0) {  // k = 1: the source exactly
      Store(o, Load(src + 4 * i));
      continue;
    }
    __m128i klo, khi;
    Spread(aw, &klo, &khi);
    klo = _mm_add_epi16(klo, t1);
    khi = _mm_add_epi16(khi, t1);
    __m128i m = _mm_cmpgt_epi16(klo, thr);
    klo = _mm_or_si128(_mm_andnot_si128(m, klo), _mm_and_si128(m, c256));
    m = _mm_cmpgt_epi16(khi, thr);
    khi = _mm_or_si128(_mm_andnot_si128(m, khi), _mm_and_si128(m, c256));
    __m128i D = Load(o), S = Load(src + 4 * i);
    __m128i lo = Mix257(_mm_unpacklo_epi8(D, z), _mm_unpacklo_epi8(S, z), _mm_unpacklo_epi8(S, S), klo);
    __m128i hi = Mix257(_mm_unpackhi_epi8(D, z), _mm_unpackhi_epi8(S, z), _mm_unpackhi_epi8(S, S), khi);
    Store(o, _mm_packus_epi16(lo, hi));
  }
  ScalarAlphaRow32(dst + 4 * i, src + 4 * i, a + i, w - i, t);
}

void AlphaMul(uint8_t* dstA, const uint8_t* srcA, int n) {
  const __m128i z = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i D = Load(dstA + i), S = Load(srcA + i);
    __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(D, z), _mm_add_epi16(_mm_unpacklo_epi8(S, z), one)), 8);
    __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(D, z), _mm_add_epi16(_mm_unpackhi_epi8(S, z), one)), 8);
    Store(dstA + i, _mm_packus_epi16(lo, hi));
  }
  ScalarAlphaMul(dstA + i, srcA + i, n - i);
}

void AddRow(uint8_t* dst, const uint8_t* src, int n, int k) {
  int i = 0;
  if (k < 0) {
    for (; i + 16 <= n; i += 16) Store(dst + i, _mm_adds_epu8(Load(dst + i), Load(src + i)));
  } else {
    const __m128i z = _mm_setzero_si128(), kk = _mm_set1_epi16(static_cast<short>(k));
    for (; i + 16 <= n; i += 16) {
      __m128i S = Load(src + i);
      __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(S, z), kk), 8);
      __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(S, z), kk), 8);
      Store(dst + i, _mm_adds_epu8(Load(dst + i), _mm_packus_epi16(lo, hi)));
    }
  }
  ScalarAddRow(dst + i, src + i, n - i, k);
}

void LightenRow(uint8_t* dst, const uint8_t* src, int n, int k) {
  int i = 0;
  if (k == 0) {
    for (; i + 16 <= n; i += 16) Store(dst + i, _mm_max_epu8(Load(dst + i), Load(src + i)));
  } else {
    const __m128i z = _mm_setzero_si128(), kd = _mm_set1_epi16(static_cast<short>(k)),
                  km = _mm_set1_epi16(static_cast<short>(256 - k));
    for (; i + 16 <= n; i += 16) {
      __m128i D = Load(dst + i), M = _mm_max_epu8(D, Load(src + i));
      __m128i lo = Mix(_mm_unpacklo_epi8(M, z), km, _mm_unpacklo_epi8(D, z), kd);
      __m128i hi = Mix(_mm_unpackhi_epi8(M, z), km, _mm_unpackhi_epi8(D, z), kd);
      Store(dst + i, _mm_packus_epi16(lo, hi));
    }
  }
  ScalarLightenRow(dst + i, src + i, n - i, k);
}

void MultiplyRow(uint8_t* dst, const uint8_t* src, int w, int a) {
  const __m128i z = _mm_setzero_si128(), one = _mm_set1_epi16(1), ka = _mm_set1_epi16(static_cast<short>(a)),
                km = _mm_set1_epi16(static_cast<short>(256 - a));
  int i = 0;
  for (; i + 4 <= w; i += 4) {
    uint8_t* o = dst + 4 * i;
    __m128i D = Load(o), S = Load(src + 4 * i);
    __m128i dlo = _mm_unpacklo_epi8(D, z), dhi = _mm_unpackhi_epi8(D, z);
    __m128i mlo = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(_mm_unpacklo_epi8(S, z), one), dlo), 8);
    __m128i mhi = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(_mm_unpackhi_epi8(S, z), one), dhi), 8);
    __m128i v = _mm_packus_epi16(Mix(mlo, km, dlo, ka), Mix(mhi, km, dhi, ka));
    Store(o, KeepFourth(v, D));
  }
  ScalarMultiplyRow(dst + 4 * i, src + 4 * i, w - i, a);
}

void FillMaskedRow(uint8_t* dst, const uint8_t* mask, int w, uint32_t colour) {
  const uint32_t px = ((colour >> 16) & 255) | (colour & 0xFF00) | ((colour & 255) << 16);
  const __m128i z = _mm_setzero_si128(), one = _mm_set1_epi16(1), c253 = _mm_set1_epi16(253),
                c256 = _mm_set1_epi16(256), Cb = _mm_set1_epi32(static_cast<int>(px)),
                C = _mm_unpacklo_epi8(Cb, z), C257 = _mm_unpacklo_epi8(Cb, Cb);
  int i = 0;
  for (; i + 4 <= w; i += 4) {
    const uint32_t mw = Load4(mask + i);
    if (mw == 0xFFFFFFFFu) continue;
    uint8_t* o = dst + 4 * i;
    __m128i mlo, mhi;
    Spread(mw, &mlo, &mhi);
    // k = m + 1; m <= 1 gives k = 1 (the colour exactly); m >= 254 gives 256.
    __m128i k[2];
    const __m128i ms[2] = {mlo, mhi};
    for (int h = 0; h < 2; ++h) {
      __m128i kk = _mm_add_epi16(ms[h], one);
      __m128i gt1 = _mm_cmpgt_epi16(ms[h], one);
      kk = _mm_or_si128(_mm_and_si128(gt1, kk), _mm_andnot_si128(gt1, one));
      __m128i top = _mm_cmpgt_epi16(ms[h], c253);
      k[h] = _mm_or_si128(_mm_andnot_si128(top, kk), _mm_and_si128(top, c256));
    }
    __m128i D = Load(o);
    __m128i lo = Mix257(_mm_unpacklo_epi8(D, z), C, C257, k[0]);
    __m128i hi = Mix257(_mm_unpackhi_epi8(D, z), C, C257, k[1]);
    Store(o, KeepFourth(_mm_packus_epi16(lo, hi), D));
  }
  ScalarFillMaskedRow(dst + 4 * i, mask + i, w - i, colour);
}

void MulCopy8(uint8_t* dst, const uint8_t* src, int n) {
  const __m128i z = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i D = Load(dst + i), S = Load(src + i);
    __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(_mm_unpacklo_epi8(S, z), one), _mm_unpacklo_epi8(D, z)), 8);
    __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(_mm_unpackhi_epi8(S, z), one), _mm_unpackhi_epi8(D, z)), 8);
    Store(dst + i, _mm_packus_epi16(lo, hi));
  }
  ScalarMulCopy8(dst + i, src + i, n - i);
}

void ScreenCopy8(uint8_t* dst, const uint8_t* src, int n) {
  const __m128i z = _mm_setzero_si128(), ff = _mm_set1_epi8(-1), c256 = _mm_set1_epi16(256);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i D = _mm_xor_si128(Load(dst + i), ff), S = Load(src + i);  // 255 - dst
    __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(D, z), _mm_sub_epi16(c256, _mm_unpacklo_epi8(S, z))), 8);
    __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(D, z), _mm_sub_epi16(c256, _mm_unpackhi_epi8(S, z))), 8);
    Store(dst + i, _mm_xor_si128(_mm_packus_epi16(lo, hi), ff));
  }
  ScalarScreenCopy8(dst + i, src + i, n - i);
}

// One pixel and the next as 16-bit pairs (p, q) per byte, times the weights
// (16384 - c, c): the four sums p x (16384 - c) + q x c, at most
// 255 x 16384, in 32-bit lanes, shifted down by 14.
inline __m128i ResamplePixel(const uint8_t* p, int32_t c) {
  const __m128i z = _mm_setzero_si128();
  __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), z);
  v = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
  const __m128i weights = _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(c) << 16) | (16384u - c)));
  return _mm_srli_epi32(_mm_madd_epi16(v, weights), 14);
}

void Resample32(uint8_t* out, const uint8_t* row, const int32_t* at, const int32_t* frac, int w) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  int k = 0;
  for (; k + 4 <= w; k += 4) {
    const __m128i a = _mm_packs_epi32(ResamplePixel(row + at[k], frac[k]), ResamplePixel(row + at[k + 1], frac[k + 1]));
    const __m128i b =
        _mm_packs_epi32(ResamplePixel(row + at[k + 2], frac[k + 2]), ResamplePixel(row + at[k + 3], frac[k + 3]));
    Store(out + 4 * k, _mm_and_si128(_mm_packus_epi16(a, b), colour));
  }
  ScalarResample32(out + 4 * k, row, at + k, frac + k, w - k);
}

}  // namespace

const TKernelRows kKernelRowsSse2 = {
    RowLerp,       AlphaRow32, AlphaMul,    AddRow,     LightenRow, MultiplyRow,
    FillMaskedRow, MulCopy8,   ScreenCopy8, Resample32,
};
