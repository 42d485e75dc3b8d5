/*
 * Builds an ffmpeg command line from a movie description and runs it to write the movie, straight
 * to a given path or into a per-user cache. The same command line, built with an empty path, is
 * hashed to name the cached file, so a change to any argument leads to a new file. The picture
 * formula stands twice, in C++ and as an ffmpeg expression, and the two must agree.
 */
#include "tools/lib/moviegen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "tools/lib/host.h"

namespace {

std::vector<std::string> MovieCommand(const TTestMovie& m, const std::string& path);

}  // namespace

// Picture 37 gives red 10 + 45 * 1 = 55, green 10 + 55 * 1 = 65 and blue 40 + 80 * 1 = 120.
uint32_t TestMovieColour(int32_t n) {
  const uint32_t r = 10 + 45 * static_cast<uint32_t>(n % 6);
  const uint32_t g = 10 + 55 * static_cast<uint32_t>((n / 6) % 5);
  const uint32_t b = 40 + 80 * static_cast<uint32_t>((n / 30) % 3);
  return r << 16 | g << 8 | b;
}

bool MakeTestMovie(const TTestMovie& m, const std::string& path) { return RunHostProgram(MovieCommand(m, path)) == 0; }

std::string CachedTestMovie(const TTestMovie& m) {
  // The command names the movie: the same description, the same file.
  uint64_t h = 1469598103934665603ull;
  for (const std::string& a : MovieCommand(m, "")) {
    // The added NUL hashes the argument boundaries too, so "ab", "c" and "a", "bc" give different
    // names.
    for (unsigned char c : a + '\0') h = (h ^ c) * 1099511628211ull;
  }
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("ovrani-test-movies-" + std::to_string(getuid()))).string();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  char name[64];
  snprintf(name, sizeof name, "%016llx.%s", static_cast<unsigned long long>(h), m.container.c_str());
  const std::string path = folder + "/" + name;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  // The process id keeps programs that make the same movie at once from writing into one file; the
  // rename then shows only a finished movie.
  const std::string part = path + ".part" + std::to_string(getpid());
  if (!MakeTestMovie(m, part) || rename(part.c_str(), path.c_str()) != 0) {
    unlink(part.c_str());
    return "";
  }
  return path;
}

namespace {

std::vector<std::string> MovieCommand(const TTestMovie& m, const std::string& path) {
  const std::string size = std::to_string(m.width) + "x" + std::to_string(m.height);
  const double seconds = static_cast<double>(m.pictures) / m.fps;
  std::string pictures;
  if (m.noise) {
    // Commas separate filters in ffmpeg's graph syntax, so those inside an expression are escaped.
    pictures = "nullsrc=s=" + size + ":r=" + std::to_string(m.fps) + ":d=" + std::to_string(seconds) +
               ",format=yuv420p,geq=lum='mod(X*7+Y*13+N*29\\,256)':cb='mod(X*3+N*5\\,256)':cr='mod(Y*5+N*7\\,256)'";
  } else {
    pictures = "color=c=black:s=" + size + ":r=" + std::to_string(m.fps) + ":d=" + std::to_string(seconds) +
               ",format=rgb24,geq=r='10+45*mod(N\\,6)':g='10+55*mod(floor(N/6)\\,5)':b='40+80*mod(floor(N/30)\\,3)'";
  }
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", pictures};
  if (m.sound) {
    const std::string from = std::to_string(m.tone_from_ms / 1000.0), to = std::to_string(m.tone_to_ms / 1000.0);
    argv.insert(argv.end(), {"-f", "lavfi", "-i",
                             "aevalsrc='if(between(t\\," + from + "\\," + to + ")\\,0.5*sin(2*PI*1000*t)\\,0)':s=44100:c=stereo:d=" +
                                 std::to_string(seconds)});
  }
  argv.insert(argv.end(), {"-frames:v", std::to_string(m.pictures), "-c:v", "mpeg1video", "-pix_fmt", "yuv420p",
                           "-g", std::to_string(m.key_interval), "-bf", "0"});
  if (m.noise) {
    argv.insert(argv.end(), {"-b:v", "8M"});
  } else {
    argv.insert(argv.end(), {"-q:v", "2"});
  }
  if (m.sound) argv.insert(argv.end(), {"-c:a", "mp2", "-b:a", "192k", "-ac", "2"});
  const std::string format = m.container == "mp4" ? "mp4" : m.container;
  // The format is named outright because a path ending in ".part" and a process id tells ffmpeg
  // nothing.
  argv.insert(argv.end(), {"-f", format, path});
  return argv;
}

}  // namespace
