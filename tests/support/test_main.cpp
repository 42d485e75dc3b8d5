// Every test program starts here: the headless backend is chosen before any
// test runs, so no test opens a window or a sound device by accident.
#include <gtest/gtest.h>

#include "platform/backend.h"

int main(int argc, char** argv) {
  PlatformSelectBackend(TBackend::Headless);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
