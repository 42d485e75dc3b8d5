// The row loops written straight from the formulas; the vector forms must
// match them byte for byte.
#include "graphics/kernel_rows.h"

// The weights f + 1 and 256 - f add up to 257, so both ends are exact: f = 255 gives p and f = 0
// gives q. The largest sum, 255 x 257 = 65535, shifts down to 255.
void ScalarRowLerp(uint8_t* out, const uint8_t* p, const uint8_t* q, int n, int f) {
  const unsigned fp = static_cast<unsigned>(f) + 1, fq = 256 - static_cast<unsigned>(f);
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((p[i] * fp + q[i] * fq) >> 8);
}

void ScalarAlphaRow32(uint8_t* dst, const uint8_t* src, const uint8_t* a, int w, int t) {
  for (int i = 0; i < w; ++i, dst += 4, src += 4) {
    unsigned k = a[i] + static_cast<unsigned>(t) + 1;
    // This must come before ks is formed: a = 200 with t = 100 gives k = 301, and 257 - k would
    // wrap in unsigned arithmetic.
    if (t > 0 && k >= 255) continue;
    // With t = 0 the ends need no special case: k = 256 (a = 255) keeps the
    // destination and k = 1 (a = 0) gives the source exactly.
    const unsigned ks = 257 - k;
    dst[0] = static_cast<uint8_t>((dst[0] * k + src[0] * ks) >> 8);
    dst[1] = static_cast<uint8_t>((dst[1] * k + src[1] * ks) >> 8);
    dst[2] = static_cast<uint8_t>((dst[2] * k + src[2] * ks) >> 8);
    // The fourth byte is blended like the colours, while the multiply and fill rows leave it
    // alone.
    dst[3] = static_cast<uint8_t>((dst[3] * k + src[3] * ks) >> 8);
  }
}

// A source of 255 keeps the destination value, and a source of 0 always gives 0, since dstA x 1 is
// below 256.
void ScalarAlphaMul(uint8_t* dstA, const uint8_t* srcA, int n) {
  for (int i = 0; i < n; ++i) dstA[i] = static_cast<uint8_t>((dstA[i] * (srcA[i] + 1u)) >> 8);
}

void ScalarAddRow(uint8_t* dst, const uint8_t* src, int n, int k) {
  if (k < 0) {
    for (int i = 0; i < n; ++i) {
      unsigned v = dst[i] + src[i];
      dst[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    // The source is scaled before the sum, so k = 255 adds at most 254.
    unsigned v = dst[i] + ((src[i] * static_cast<unsigned>(k)) >> 8);
    dst[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
}

void ScalarLightenRow(uint8_t* dst, const uint8_t* src, int n, int k) {
  if (k == 0) {
    for (int i = 0; i < n; ++i)
      if (src[i] > dst[i]) dst[i] = src[i];
    return;
  }
  // k must not pass 256, or um wraps. At k = 256 um is 0 and the destination stays.
  const unsigned uk = static_cast<unsigned>(k), um = 256 - uk;
  for (int i = 0; i < n; ++i) {
    unsigned m = src[i] > dst[i] ? src[i] : dst[i];
    dst[i] = static_cast<uint8_t>((m * um + dst[i] * uk) >> 8);
  }
}

// The product is mixed back with the old value: src 127, dst 200 and a = 128 give m = 100, then
// (100 x 128 + 200 x 128) >> 8 = 150.
void ScalarMultiplyRow(uint8_t* dst, const uint8_t* src, int w, int a) {
  const unsigned ua = static_cast<unsigned>(a), um = 256 - ua;
  for (int i = 0; i < w; ++i, dst += 4, src += 4) {
    for (int c = 0; c < 3; ++c) {
      unsigned m = ((src[c] + 1u) * dst[c]) >> 8;
      dst[c] = static_cast<uint8_t>((m * um + dst[c] * ua) >> 8);
    }
  }
}

void ScalarFillMaskedRow(uint8_t* dst, const uint8_t* mask, int w, uint32_t colour) {
  // The colour has red in its low byte, while the pixels are stored B, G, R.
  const unsigned cb = (colour >> 16) & 255, cg = (colour >> 8) & 255, cr = colour & 255;
  for (int i = 0; i < w; ++i, dst += 4) {
    unsigned m = mask[i];
    if (m >= 254) continue;
    if (m <= 1) {
      dst[0] = static_cast<uint8_t>(cb);
      dst[1] = static_cast<uint8_t>(cg);
      dst[2] = static_cast<uint8_t>(cr);
      continue;
    }
    unsigned k = m + 1, kc = 257 - k;
    dst[0] = static_cast<uint8_t>((dst[0] * k + cb * kc) >> 8);
    dst[1] = static_cast<uint8_t>((dst[1] * k + cg * kc) >> 8);
    dst[2] = static_cast<uint8_t>((dst[2] * k + cr * kc) >> 8);
  }
}

void ScalarMulCopy8(uint8_t* dst, const uint8_t* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(((src[i] + 1u) * dst[i]) >> 8);
}

// A source of 0 keeps the destination; a source of 255 gives 255.
void ScalarScreenCopy8(uint8_t* dst, const uint8_t* src, int n) {
  for (int i = 0; i < n; ++i)
    dst[i] = static_cast<uint8_t>(255 - (((255u - dst[i]) * (256u - src[i])) >> 8));
}

// The next pixel is read even when the fraction is 0, so four more bytes after each offset must be
// readable.
void ScalarResample32(uint8_t* out, const uint8_t* row, const int32_t* at, const int32_t* frac, int w) {
  for (int k = 0; k < w; ++k, out += 4) {
    const uint8_t* p = row + at[k];
    const unsigned c = static_cast<unsigned>(frac[k]), ic = 16384 - c;
    out[0] = static_cast<uint8_t>((p[0] * ic + p[4] * c) >> 14);
    out[1] = static_cast<uint8_t>((p[1] * ic + p[5] * c) >> 14);
    out[2] = static_cast<uint8_t>((p[2] * ic + p[6] * c) >> 14);
    out[3] = 0;
  }
}

// The entries are matched by position to the fields of TKernelRows. Several share a signature, so
// a swapped pair would still compile.
const TKernelRows kKernelRowsScalar = {
    ScalarRowLerp,     ScalarAlphaRow32,    ScalarAlphaMul, ScalarAddRow,      ScalarLightenRow,
    ScalarMultiplyRow, ScalarFillMaskedRow, ScalarMulCopy8, ScalarScreenCopy8, ScalarResample32,
};
