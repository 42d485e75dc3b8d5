// Small colour-coded movies for the tests, benchmarks and fuzz seeds, made
// with the ffmpeg command (MPEG-1 pictures, MP2 sound). Every picture is one
// flat colour that tells its number, and the sound is silent but for a
// 1 kHz tone in a stated stretch, so what a player shows and plays at a
// given time can be checked from outside.
#pragma once
#include <cstdint>
#include <string>

struct TTestMovie {
  std::string container = "mpeg";  // "mpeg" (program stream), "avi", "asf" or "mp4"
  int32_t width = 64, height = 48;
  int32_t fps = 25;  // MPEG-1 takes 24, 25, 30, 50, 60 (and the NTSC rates)
  int32_t pictures = 75;
  bool sound = true;
  int32_t tone_from_ms = 1000, tone_to_ms = 2000;  // where the tone sounds
  int32_t key_interval = 5;  // a key picture every so many pictures
  // A picture of the size made of noise rather than a flat colour (the
  // benchmark's movie: a flat picture would cost the decoder nothing).
  bool noise = false;
};

// The colour of picture n as 0x00RRGGBB: red 10 + 45 (n mod 6), green
// 10 + 55 ((n / 6) mod 5), blue 40 + 80 ((n / 30) mod 3); any two of the
// first ninety pictures differ by at least 45 in one of them.
uint32_t TestMovieColour(int32_t n);
// Writes the movie; false when ffmpeg is missing or fails.
bool MakeTestMovie(const TTestMovie& movie, const std::string& path);
// The movie in a cache folder shared by the test programs of this user (made
// once, under a temporary name renamed into place), or "" when it cannot be
// made. Its bytes depend on nothing but the description.
std::string CachedTestMovie(const TTestMovie& movie);
