// The sanitizer build of the tests must find leaks: a child that leaks and
// ends normally has to fail with the leak report.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

namespace {

#if defined(__SANITIZE_ADDRESS__)
void* volatile g_last = nullptr;

[[gnu::noinline]] void LeakSome() {
  // Many blocks, each dropped at once, so no stale copy on the stack can
  // keep all of them reachable.
  for (int i = 0; i < 64; ++i) g_last = malloc(48);
  g_last = nullptr;
}

TEST(LeakCheck, ALeakFailsTheSanitizerRun) {
  EXPECT_EXIT(
      {
        LeakSome();
        exit(0);
      },
      [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "detected memory leaks");
}
#else
TEST(LeakCheck, ALeakFailsTheSanitizerRun) { GTEST_SKIP() << "not a sanitizer build"; }
#endif

}  // namespace
