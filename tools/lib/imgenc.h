// The image encoder: writes the engine's RC8 and RCT files (plain,
// difference and scrambled) from pixels. Tests, the demo and the
// imgenc command line build their images with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Packs width x height pixels with the formats' LZ-style code. RCT pixels are
// 4 bytes each (B, G, R, x; x is not stored), RC8 pixels are palette indices.
std::vector<unsigned char> RctPackPixels(const unsigned char* bgrx, int width, int height);
std::vector<unsigned char> Rc8PackPixels(const unsigned char* indices, int width, int height);

struct TRctEncodeOptions {
  // "TS" tags: the packed data is scrambled with `key`. The key becomes this
  // process's image key too (the scrambler keeps one key state).
  bool scrambled = false;
  std::string key;         // the text scripts pass to pic_key
  std::string baseName;    // not empty: a difference image on this base ("01" tags)
};

// A whole RCT file. For a difference image `bgrx` already holds pure red
// (B 0, G 0, R 255) where the base shows through (see RctMakeDiff).
std::vector<unsigned char> RctEncodeFile(const unsigned char* bgrx, int width, int height,
                                         const TRctEncodeOptions& options);
// A whole RC8 file; `palette` is 256 entries of B, G, R.
std::vector<unsigned char> Rc8EncodeFile(const unsigned char* indices, int width, int height,
                                         const unsigned char* palette);

// Turns an image into the pixels of a difference image over `base` (both
// B, G, R, x, the base `base_width` x `base_height`): pixels equal to the
// base become pure red. A pure-red pixel of the image that the base does not
// share would be replaced by the base when loaded, so it becomes R 254; the
// result counts those changed pixels.
int RctMakeDiff(unsigned char* bgrx, int width, int height, const unsigned char* base, int base_width,
                int base_height);

// Reads a PNG file's pixels as B, G, R, x (alpha is dropped); false when the
// image reader refuses it.
bool ImgEncReadPng(const std::vector<unsigned char>& file, int* width, int* height, std::vector<unsigned char>* bgrx);
// Palette indices and a palette (256 x B, G, R) for an image of at most 256
// colours, in order of first appearance; false when it has more.
bool ImgEncIndexColours(const unsigned char* bgrx, int width, int height, std::vector<unsigned char>* indices,
                        std::vector<unsigned char>* palette);
