// Shared by the save tests: the frame-loop fixture with saving linked into
// the engine reset, a save folder of its own, and the little-endian byte
// builder the expected files are typed with (offsets written out here, never
// taken from the code under test).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "save/save_file.h"
#include "save/save_hooks.h"
#include "save/slots.h"
#include "save/system_command.h"
#include "save/system_file.h"

// A file being built byte by byte at given offsets.
struct TBytes {
  std::vector<uint8_t> b;
  explicit TBytes(size_t size = 0) : b(size, 0) {}
  void Grow(size_t end) {
    if (b.size() < end) b.resize(end, 0);
  }
  TBytes& U32(size_t at, uint32_t v) {
    Grow(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }
  TBytes& Text(size_t at, const std::string& text) {
    Grow(at + text.size() + 1);
    memcpy(b.data() + at, text.data(), text.size());
    b[at + text.size()] = 0;
    return *this;
  }
  TBytes& Raw(size_t at, const void* data, size_t n) {
    Grow(at + n);
    memcpy(b.data() + at, data, n);
    return *this;
  }
  std::string Str() const { return std::string(b.begin(), b.end()); }
};

class SaveTest : public RunTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The OS path of a name inside the save folder ("savedata/ovrani_0001.sav").
  std::string Os(const std::string& name) const { return folder_ + "/" + name; }
  std::string ReadOs(const std::string& name) const;
  void WriteOs(const std::string& name, const std::string& bytes) const;
  bool Exists(const std::string& name) const;
  // The engine reset the outer loop makes before every run and load.
  void Reset();
  TThread* Main() const { return FindThread(0); }
  // A save-global int, string or array by hash (null when absent).
  const TValue* Global(uint32_t hash) const { return FindGlobalVariable(hash); }
  void SetGlobal(uint32_t hash, TValue v);
  std::string folder_;
};

// A value of the given payload, hash and scope (strings and arrays take the
// reference passed in).
TValue IntValue(int32_t i, uint32_t hash = 0, int scope = kScopeLocal);
TValue StringValue(const char* text, uint32_t hash = 0, int scope = kScopeLocal);
TValue ArrayValue(TArray* a, uint32_t hash = 0, int scope = kScopeLocal);
