// A JPEG writer for fixtures (tests, benchmarks, fuzzer seeds): the engine only
// reads JPEG, so the files it reads are made here with the same library.
#pragma once
#include <cstdint>
#include <vector>

// `pixels` holds `height` top-down rows of width x components bytes:
// 1 component is grey, 3 are R, G, B, 4 are C, M, Y, K.
std::vector<uint8_t> EncodeJpegFixture(const uint8_t* pixels, int width, int height, int components, int quality,
                                       bool progressive);
