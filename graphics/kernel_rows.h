// The row loops behind the kernels, one table per instruction set. Every
// table gives exactly the results of the scalar one; the vector forms handle
// the leftover pixels of a row with the scalar functions.
#pragma once
#include <cstdint>

struct TKernelRows {
  // out[i] = (p[i] x (f + 1) + q[i] x (256 - f)) >> 8, n bytes.
  void (*rowLerp)(uint8_t* out, const uint8_t* p, const uint8_t* q, int n, int f);
  // 32-bit alpha blend of w pixels, t 0..254, a the source transparencies:
  // k = a + t + 1, with k >= 255 (when t > 0) leaving the pixel;
  // dst = (dst x k + src x (257 - k)) >> 8 on all four bytes.
  void (*alphaRow32)(uint8_t* dst, const uint8_t* src, const uint8_t* a, int w, int t);
  // dstA = (dstA x (srcA + 1)) >> 8, n bytes.
  void (*alphaMul)(uint8_t* dstA, const uint8_t* srcA, int n);
  // n bytes. k = 0..255 is the weight of the source; k < 0 is the t = 0
  // form, a saturating add.
  void (*addRow)(uint8_t* dst, const uint8_t* src, int n, int k);
  // n bytes. k = 1..256 mixes the maximum with the destination; k = 0 is the
  // t = 0 form, the plain maximum.
  void (*lightenRow)(uint8_t* dst, const uint8_t* src, int n, int k);
  // w pixels, colour bytes, a = 1..256.
  void (*multiplyRow)(uint8_t* dst, const uint8_t* src, int w, int a);
  // w pixels, colour bytes through mask m: m >= 254 leaves the pixel, m <= 1
  // writes the colour, else k = m + 1 mixes dst x k + colour x (257 - k).
  void (*fillMaskedRow)(uint8_t* dst, const uint8_t* mask, int w, uint32_t colour);
  // n bytes: ((src + 1) x dst) >> 8.
  void (*mulCopy8)(uint8_t* dst, const uint8_t* src, int n);
  // n bytes: 255 - (((255 - dst) x (256 - src)) >> 8).
  void (*screenCopy8)(uint8_t* dst, const uint8_t* src, int n);
  // w pixels of a 32-bit row resampled across for the bilinear scaled copy:
  // pixel k mixes the pixel at byte offset at[k] of row with the one after
  // it by the fraction c = frac[k] (0..16383) of 16384, on B, G and R:
  // (p x (16384 - c) + q x c) >> 14; the fourth byte is 0.
  void (*resample32)(uint8_t* out, const uint8_t* row, const int32_t* at, const int32_t* frac, int w);
};

extern const TKernelRows kKernelRowsScalar;
extern const TKernelRows kKernelRowsSse2;
extern const TKernelRows kKernelRowsAvx2;

// The scalar row loops, for the tails of the vector forms.
void ScalarRowLerp(uint8_t* out, const uint8_t* p, const uint8_t* q, int n, int f);
void ScalarAlphaRow32(uint8_t* dst, const uint8_t* src, const uint8_t* a, int w, int t);
void ScalarAlphaMul(uint8_t* dstA, const uint8_t* srcA, int n);
void ScalarAddRow(uint8_t* dst, const uint8_t* src, int n, int k);
void ScalarLightenRow(uint8_t* dst, const uint8_t* src, int n, int k);
void ScalarMultiplyRow(uint8_t* dst, const uint8_t* src, int w, int a);
void ScalarFillMaskedRow(uint8_t* dst, const uint8_t* mask, int w, uint32_t colour);
void ScalarMulCopy8(uint8_t* dst, const uint8_t* src, int n);
void ScalarScreenCopy8(uint8_t* dst, const uint8_t* src, int n);
void ScalarResample32(uint8_t* out, const uint8_t* row, const int32_t* at, const int32_t* frac, int w);

// The table in use (selected by KernelSetLevel).
const TKernelRows& KernelRows();
