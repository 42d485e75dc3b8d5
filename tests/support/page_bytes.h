// Whole-page byte helpers for the tests of pages, kernels and scalers: every
// byte of a page's rows, padding included.
#pragma once
#include <cstring>
#include <random>
#include <vector>

#include "graphics/page.h"

inline std::vector<uint8_t> PageBytes(const TPage* p) {
  return std::vector<uint8_t>(p->pixels, p->pixels + static_cast<size_t>(p->stride) * p->height);
}

inline void PageFillBytes(TPage* p, uint8_t v) { memset(p->pixels, v, static_cast<size_t>(p->stride) * p->height); }

inline void PageRandomize(TPage* p, std::mt19937& rng) {
  for (int i = 0; i < p->stride * p->height; ++i) p->pixels[i] = static_cast<uint8_t>(rng());
}
