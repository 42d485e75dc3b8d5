// Shared by the env tests: a temporary folder that holds the key files and
// the settings root of one test, and a helper that loads a key file made of
// given text.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/env.h"
#include "platform/display.h"
#include "platform/settings.h"
#include "shell/main_window.h"

inline std::string MakeTempDir() {
  char tmpl[] = "/tmp/ovrani_env_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? dir : "/tmp";
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

inline bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

// Every test starts with no keys, nothing kept, its own settings root, a
// 1920 x 1080 screen and no main window.
class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    FreeEnvEntries();
    ResetEnvForTest();
    SettingsSetRoot(dir_ + "/config");
    SettingsForgetDeleted();
    DisplaySetFake(TDisplayFacts());
    SetEnvReleaseModeSource(nullptr);
    SetMainWindow(nullptr);
    SetEnvFileOpener(EnvOpenAsPath);
  }
  void TearDown() override {
    FreeEnvEntries();
    ResetEnvForTest();
    SettingsSetRoot("");
    DisplayClearFake();
    SetMainWindow(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes the key file and loads it; returns the lines read.
  int Load(const std::string& text, const std::string& name = "ovrani.env") {
    std::string path = dir_ + "/" + name;
    WriteFileBytes(path, text);
    return LoadEnvFile(path.c_str());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // The value of a key, or "<absent>".
  static std::string Value(const char* key) {
    TEnvEntry* e = FindEnvEntry(key);
    return e ? std::string(e->value) : std::string("<absent>");
  }
  std::string dir_;
};
