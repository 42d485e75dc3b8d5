// Script self-tests: small games whose start object checks the engine from
// inside and ends the program, run through the real executable and start-up.
// A passing game calls the exit built-in (exit code 0); a failing check calls
// a key no built-in has, whose script error box goes unanswered in a headless
// run, so the program ends with 255.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/crc.h"
#include "tools/lib/host.h"
#include "tools/lib/ovoasm.h"

namespace {

std::string Hex(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// The checks every passing game makes, then `tail` (the exit, or a failing
// check). Each check leaves an int truth value; `jf fail` leaves the game.
std::string Listing(const std::string& tail) {
  const std::string on_event = Hex(Crc32String("$onev@GLOBAL"));
  return ".lines 60\n.entry main\n"
         ".func \"$init@GLOBAL\" init\n.func \"$main@GLOBAL\" main\n.func \"$onev@GLOBAL\" onev\n"
         ".func \"$twice@GLOBAL\" twice\n"
         "init:\n    line 1\n"
         // event_add("ev", $onev): the handler registered while initialising
         // survives the engine resets.
         "    push.i " + on_event + "\n    push.s \"ev\"\n    builtin.drop 0x078A756E 2\n"
         "    push.i 0\n    ret\n"
         "main:\n    line 10\n"
         // arithmetic, with the engine's own rule for division by zero
         "    push.i 6\n    push.i 7\n    mul.i\n    push.i 42\n    eq.i\n    jf fail\n"
         "    push.i 3\n    push.i 0\n    div.i\n    push.i 30000\n    eq.i\n    jf fail\n"
         // strings compare without case, full-width letters included
         "    line 20\n    push.s \"ＡＢＣ.png\"\n    push.s \"ａｂｃ.PNG\"\n    eq.s\n    jf fail\n"
         // a call with an argument and a result
         "    push.i 21\n    call \"$twice@GLOBAL\" 1\n    push.i 42\n    eq.i\n    jf fail\n"
         // event_send("ev", 5): the handler runs before the next instruction
         "    line 30\n    push.i 5\n    push.s \"ev\"\n    builtin.drop 0x76EE6C90 2\n"
         "    load int @got\n    push.i 5\n    eq.i\n    jf fail\n"
         // thread_exists(0): the main thread
         "    push.i 0\n    builtin 0x9FB53FBE 1\n    jf fail\n" +
         tail +
         "fail:\n    line 50\n    builtin.drop 0xBAD0BAD0 0\n    ret\n"
         "twice:\n    argcheck int\n    load int _n slot=-2\n    push.i 2\n    mul.i\n    ret\n"
         "onev:\n    load int _v slot=-2\n    set.i int @got\n    push.i 0\n    ret\n";
}

class SelfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ovrani-selftest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    mkdir((root_ + "/fastdata").c_str(), 0755);
    mkdir((root_ + "/settings").c_str(), 0755);
    mkdir((root_ + "/run").c_str(), 0700);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Lays out the game and runs it; answers the exit code.
  int RunGame(const std::string& listing) {
    const char* binary = getenv("OVRANI_BINARY");
    if (binary == nullptr) binary = OVRANI_BINARY_DEFAULT;
    std::vector<uint8_t> object;
    std::string error;
    if (!AssembleObject(listing, &object, &error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    WriteHostFile((root_ + "/fastdata/start.ovo").c_str(), std::string(object.begin(), object.end()));
    WriteHostFile((root_ + "/fastdata/ovrani.env").c_str(),
                  "TITLEBAR selftest " + std::to_string(getpid()) +
                      "\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\nSTARTUP start\nREG_GLOBAL SELFTEST\nREG_LOCAL GAME\n");
    setenv("OVRANI_SETTINGS_DIR", (root_ + "/settings").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    return RunHostProgram({binary, "--headless", "--frames=100"}, "", root_);
  }
  std::string root_;
};

TEST_F(SelfTest, PassingGameEndsWithZero) {
  EXPECT_EQ(RunGame(Listing("    builtin.drop 0x8D8FB32E 0\n")), 0);
}

TEST_F(SelfTest, FailingCheckEndsWith255) {
  EXPECT_EQ(RunGame(Listing("    push.i 6\n    push.i 7\n    mul.i\n    push.i 41\n    eq.i\n    jf fail\n"
                            "    builtin.drop 0x8D8FB32E 0\n")),
            255);
}

}  // namespace
