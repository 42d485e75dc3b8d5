// Every test program starts here: the headless backend is chosen before any
// test runs, so no test opens a window or a sound device by accident.
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/msgbox.h"
#include "platform/win32.h"

int main(int argc, char** argv) {
  PlatformSelectBackend(TBackend::Headless);
  // A script error reports and goes on, as a developer's Retry would.
  HeadlessSetDefaultBoxAnswer(IDRETRY);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
