// The slot and channel tests' fixture: sound files in a folder pack, the
// stream engine on the virtual clock with the null device, the user's sound
// settings all on at full volume, and built-ins called by name on a script
// thread's stack.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/builtin_call.h"

struct TSlotArg {
  TSlotArg(int v) : is_string(false), i(v) {}
  TSlotArg(const char* v) : is_string(true), s(v) {}
  bool is_string;
  int32_t i = 0;
  std::string s;
};

using TSlotResult = TBuiltinResult;

class SlotTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A WAV of `ms` milliseconds of 44.1 kHz stereo holding `value`, before Mount.
  void ConstantWav(const char* name, int ms, int16_t value);
  // Mounts the folder as a pack (after the files are written).
  void Mount();
  // Mounts a version 3 archive of these files (names longer than the file
  // system allows).
  void MountArchive(const std::vector<std::pair<std::string, std::string>>& files);
  // Runs a built-in by its script name with the arguments first to last;
  // checks that it pushed exactly one result (or nothing while it waits).
  TSlotResult Call(const char* name, const std::vector<TSlotArg>& args = {});
  // Streaming-thread turns.
  static void Turns(int n);
  // Frames captured so far.
  static size_t Frames();
  // Runs of equal left samples (within 1%) from the first loud one: value
  // and length.
  static std::vector<std::pair<int, size_t>> Runs();
  std::string folder_;
  bool mounted_ = false;
  std::string archive_;
};
