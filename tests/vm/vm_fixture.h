// Shared test support: an in-memory pack that serves object files to the
// loader, objects assembled from listings, and a recording built-in.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/lib/ovoasm.h"
#include "vm/builtin_hook.h"
#include "vm/interpreter.h"
#include "vm/object.h"
#include "vm/readmark.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

// Key of the recording built-in: records its one argument and answers 0.
constexpr uint32_t kRecordKey = 0x00000001;
// Key of the built-in that records the stack count (with no arguments).
constexpr uint32_t kCountKey = 0x00000002;

struct TRecorded {
  int type;
  int32_t i;
  float f;
  std::string s;
};

struct TFakeFile {
  std::vector<uint8_t> bytes;
  uint64_t time = 1;
};

// Files by upper-case base name with ".OVO".
std::map<std::string, TFakeFile>& FakePack();
std::vector<TRecorded>& Recorded();
void UseFakePack();

std::vector<uint8_t> AssembleOrDie(const std::string& listing);
void PutObject(const std::string& name, const std::string& listing, uint64_t time = 1);

class VmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Loads TEST.OVO from `listing` and runs the main thread until it yields
  // at its outermost return (or `turns` interpreter turns have passed).
  // Answers the number of turns.
  int Run(const std::string& listing, int turns = 1);
  // Runs the current main thread for more turns.
  int RunMore(int turns);
  TThread* main_ = nullptr;
};

// A string operand for a listing: the bytes of a Shift-JIS text (as this
// program's literals are) written as x"..." with the NUL.
std::string ListingBytes(const std::string& sjis);

// Shorthand: a main function made of `body`.
std::string Program(const std::string& body, const std::string& tail = "");
