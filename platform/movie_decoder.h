// Movie files decoded with FFmpeg's libraries. The container is read
// through the caller's own stream, never opened by a path or URL, so no
// protocol (file:, http:, concat:, subfile: ...) can be reached from a name;
// only the containers games ship are taken (MPEG program stream, AVI, ASF,
// MP4) and only the codecs of such movies. Pictures come out as 32-bit page
// rows (B, G, R, X, top row first) of the movie's size, sound as 44.1 kHz
// 16-bit stereo. A decoder starts no thread of its own and is used by one
// thread at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Where the decoder reads the file from.
struct TMovieInput {
  void* opaque = nullptr;
  // Up to `size` bytes into `buf`: how many were read, 0 at the end of the
  // file, -1 on an error.
  int (*read)(void* opaque, uint8_t* buf, int size) = nullptr;
  // SEEK_SET, SEEK_CUR or SEEK_END: the new position, or -1.
  int64_t (*seek)(void* opaque, int64_t offset, int whence) = nullptr;
  // The file's size in bytes, -1 when unknown.
  int64_t (*size)(void* opaque) = nullptr;
  // Nonzero once the reader gives up: reads and decoding return at once.
  int (*interrupted)(void* opaque) = nullptr;
};

enum class TMovieOpenError {
  None,
  Unreadable,  // not a movie file, or damaged before its first picture
  Container,   // a container that is not on the list
  Codec,       // its picture's codec is not one this decoder plays
  Size,        // a picture too large to be shown
};

// The largest picture: 4096 pixels a side and 3840 x 2160 in all.
constexpr int32_t kMovieSideMax = 4096;
constexpr int64_t kMoviePixelsMax = 3840 * 2160;
constexpr int32_t kMovieSoundRate = 44100;

struct TMovieInfo {
  int32_t width = 0, height = 0;  // 0 x 0: no picture
  bool has_sound = false;
  int64_t duration_ms = -1;  // the container's estimate; -1 when unknown
  int32_t frame_ms = 40;     // a picture's nominal length
  std::string container;     // the demuxer's name
};

struct TMovieDecoder;

// Null on failure, with the reason.
TMovieDecoder* MovieDecoderOpen(const TMovieInput& input, TMovieInfo* info, TMovieOpenError* error,
                                std::string* why);
void MovieDecoderClose(TMovieDecoder* decoder);

enum class TMovieOutput {
  Picture,  // a picture is pending: convert it, hold it or let the next call drop it
  Sound,    // a piece of sound is ready (MovieDecoderSound)
  Busy,     // nothing without taking pictures: the pictures' packets wait
  End,      // the file has ended and everything in it was given out
};
// Reads and decodes until something comes out. Without `want_picture`
// pictures are not decoded: their packets wait (up to a bound, then Busy)
// while the sound goes on.
TMovieOutput MovieDecoderNext(TMovieDecoder* decoder, bool want_picture);
// The pending picture's start and end, in milliseconds from the movie's start.
void MovieDecoderPictureTime(const TMovieDecoder* decoder, int64_t* start_ms, int64_t* end_ms);
// Converts the pending picture into `rows` (height rows of `stride` bytes,
// the movie's size); false when the conversion fails.
bool MovieDecoderConvert(TMovieDecoder* decoder, uint8_t* rows, int32_t stride);
// Keeps the pending picture aside (replacing one kept before), so that the
// last picture of a movie can still be shown when every picture came late.
void MovieDecoderHoldPicture(TMovieDecoder* decoder);
// The picture kept aside becomes the pending one; false when there is none.
bool MovieDecoderTakeHeldPicture(TMovieDecoder* decoder);
// The sound of the last Sound answer: interleaved left/right samples, and
// the 44.1 kHz frame of the movie at which the first one plays.
const std::vector<int16_t>& MovieDecoderSound(const TMovieDecoder* decoder, int64_t* start_frame);
// Goes to the key frame at or before `ms`; what would play before `ms`
// is dropped. False when the file cannot seek there.
bool MovieDecoderSeek(TMovieDecoder* decoder, int64_t ms);
