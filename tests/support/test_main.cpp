// Every test program starts here: the headless backend is chosen before any
// test runs, so no test opens a window or a sound device by accident.
//
// CTest runs the test programs side by side from one build folder, and a
// program whose save folder is not set writes its files ("debugout.log", saves,
// settings) into the current folder. Each program therefore works in a fresh
// folder of its own, removed when it ends, so parallel tests never read each
// other's files. The settings store, the documents and desktop folders and
// the lock folder point there too, so no test writes into the home folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/backend.h"
#include "platform/msgbox.h"
#include "platform/win32.h"

namespace {

bool IsDeathTestChild(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strstr(argv[i], "internal_run_death_test") != nullptr) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  PlatformSelectBackend(TBackend::Headless);
  // A script error reports and goes on, as a developer's Retry would.
  HeadlessSetDefaultBoxAnswer(IDRETRY);
  // Asked before InitGoogleTest takes the gtest flags out of argv. A death
  // test's child runs in the folder its parent made.
  const bool child = IsDeathTestChild(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);

  std::string work;
  if (!child) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ovrani-test-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr && chdir(pattern.c_str()) == 0) work = pattern;
  }
  if (!work.empty()) {
    struct { const char* name; const char* sub; } places[] = {
        {"OVRANI_SETTINGS_DIR", "/settings"},
        {"XDG_RUNTIME_DIR", "/run"},
        {"XDG_DOCUMENTS_DIR", "/Documents"},
        {"XDG_DESKTOP_DIR", "/Desktop"},
    };
    for (const auto& p : places) {
      std::string path = work + p.sub;
      std::error_code ec;
      std::filesystem::create_directories(path, ec);
      setenv(p.name, path.c_str(), 1);
    }
  }
  int rc = RUN_ALL_TESTS();
  if (!work.empty()) {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(work, ec);
  }
  return rc;
}
