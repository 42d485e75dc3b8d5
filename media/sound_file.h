// How the sound readers reach game files. A sound is found by its bare name
// through the packs; its bytes are then read straight from the located file
// (the archive, or the loose file) at a recorded offset, opening and closing
// it for every read, so no file stays open between requests.
//
// The source is a seam (tests point it at a scratch folder); the default is
// the pack layer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct TSoundFileSource {
  // The named file, positioned at its first byte (for an archive entry the
  // stream is on the whole archive). Null when missing; never shows a box,
  // because the streaming thread calls it.
  FILE* (*open)(const char* name);
  // Where the named file's bytes lie; false when it cannot be found.
  bool (*locate)(const char* name, std::string* path);
  // The named file's size in bytes, -1 when missing.
  int64_t (*size)(const char* name);
  // Opens a located path for reading at its start; null on failure.
  FILE* (*open_located)(const std::string& path);
};

void SetSoundFileSource(const TSoundFileSource& source);
const TSoundFileSource& GetSoundFileSource();
