// Small helpers for the pack tests: a fresh temporary folder per test and
// files written into it.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/pack.h"
#include "platform/msgbox.h"

// A UTF-8 literal as bytes: test sources compile with Shift-JIS as their
// narrow character set, but OS names are UTF-8.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovrani_packs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    UnmountAllPacks();
    HeadlessClearBoxes();
  }
  void TearDown() override {
    UnmountAllPacks();
    HeadlessClearBoxes();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  void Write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::path p(Path(rel));
    std::filesystem::create_directories(p.parent_path());
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << rel;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  static std::string ReadAll(FILE* f) {
    std::string out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
  }
  static std::string ReadPackFile(const char* name, const char* mode = "rb") {
    FILE* f = OpenPackFile(name, mode);
    if (!f) return "<none>";
    std::string s = ReadAll(f);
    fclose(f);
    return s;
  }
  std::string root_;
};
