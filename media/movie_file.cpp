/*
 * Turns a movie name into an open stdio stream wrapped as the callbacks a decoder pulls its data
 * through. FindMovieFile settles the name first, and its result goes to OpenMovieSource, which
 * opens the file and passes it to MovieSourceFromStream. From then on the FILE* is the state all
 * four callbacks share, until the close callback ends its life.
 */
#include "media/movie_file.h"

#include <cstring>

#include "files/game_file.h"
#include "files/sjis.h"

namespace {

constexpr size_t kMoviePathSize = 260;

int StreamRead(void* opaque, uint8_t* buf, int size) {
  FILE* f = static_cast<FILE*>(opaque);
  if (size <= 0) return 0;
  size_t n = fread(buf, 1, static_cast<size_t>(size), f);
  // A short count, or 0 at the end of the file, is a normal answer; -1 means an error with nothing
  // read.
  if (n == 0 && ferror(f)) return -1;
  return static_cast<int>(n);
}

int64_t StreamSeek(void* opaque, int64_t offset, int whence) {
  FILE* f = static_cast<FILE*>(opaque);
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
  if (fseeko(f, static_cast<off_t>(offset), whence) != 0) return -1;
  return static_cast<int64_t>(ftello(f));
}

int64_t StreamSize(void* opaque) {
  FILE* f = static_cast<FILE*>(opaque);
  const off_t at = ftello(f);
  if (at < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(f);
  // The old position is restored so that asking for the size between two reads does not move the
  // stream.
  fseeko(f, at, SEEK_SET);
  return size;
}

void StreamClose(void* opaque) { fclose(static_cast<FILE*>(opaque)); }

void CopyCut(char* out, const char* text) {
  size_t n = SjisCutLength(text, kMoviePathSize - 1);
  std::memmove(out, text, n);
  out[n] = '\0';
}

}  // namespace

bool FindMovieFile(const char* name, char* path) {
  std::string os;
  CopyCut(path, name);
  if (LocateGameFolderFile(path, &os)) return true;
  std::string prefixed = std::string("movie\\") + name;
  CopyCut(path, prefixed.c_str());
  if (LocateGameFolderFile(path, &os)) return true;
  path[0] = '\0';
  return false;
}

bool OpenMovieSource(const char* path, TMovieSource* source) {
  FILE* f = OpenGameFolderFile(path);
  if (!f) return false;
  *source = MovieSourceFromStream(f);
  return true;
}

TMovieSource MovieSourceFromStream(FILE* file) {
  TMovieSource s;
  s.input.opaque = file;
  s.input.read = StreamRead;
  s.input.seek = StreamSeek;
  s.input.size = StreamSize;
  s.close = StreamClose;
  return s;
}
