// Movie files as the decoder's source: the file layer finds and opens the
// file and the decoder reads it through that stream, never by a path.
#pragma once
#include <cstdio>

#include "media/movie_clip.h"

// The lookup of every movie built-in: the name itself as a path in the
// game's folder, else "movie\" + name; the found name (cut to 259 bytes)
// goes into `path` (260 bytes). False when neither is there.
bool FindMovieFile(const char* name, char* path);
// Opens a name FindMovieFile gave; false when the file cannot be opened.
bool OpenMovieSource(const char* path, TMovieSource* source);
// A source reading an open stream, which it closes at the end (tests, the
// fuzzer).
TMovieSource MovieSourceFromStream(FILE* file);
