// A small game laid out in a fresh folder and run through the real executable
// and start-up (`ovrani --headless`), for the script self-tests of every
// built-in family. A passing game calls the exit built-in (exit code 0); a
// failing check calls a key no built-in has, whose script error box goes
// unanswered in a headless run, so the program ends with 255.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// "0x%08X" of a key, for listings.
std::string SelfTestHex(uint32_t v);
// "0x%08X" of the key of a function name ("$main@GLOBAL").
std::string SelfTestFunctionKey(const char* name);

// A string operand ("x\"..\"" bytes) naming an event whose CRC-32 is `key`:
// a short prefix and four bytes worked back from the key, so a game can
// register handlers for the events the engine raises by key alone.
std::string SelfTestEventName(uint32_t key);

// Listing lines for the checks of a self-test game. A call pushes its
// arguments (push lines such as "push.i 5", written first argument first)
// and calls the built-in, keeping its result; a check compares what is on top
// with a pushed value and leaves for the label "fail" when they differ.
std::string SelfTestCall(const std::string& builtin, const std::vector<std::string>& args = {});
// The top compared with `push` ("push.i 5") by `compare` ("eq.i", "ge.f").
std::string SelfTestCheck(const std::string& push, const std::string& compare);
// The top, a string, equal to `text` byte for byte (eq.s would fold case).
std::string SelfTestCheckText(const std::string& text);

// The left samples of what `--audio-capture` wrote (16-bit stereo after a
// 44-byte header); empty when the file cannot be read.
std::vector<int16_t> SelfTestCaptureLeft(const std::string& path);

class SelfTestGame : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Adds a file to the game's folder pack ("fastdata"), before RunGame.
  void AddGameFile(const std::string& name, const std::string& bytes);
  // Assembles the listing as the start object "start.ovo", writes
  // "ovrani.env" (320 x 240, STARTUP start, plus `env_lines`, each ending in
  // a newline) and runs the game with --headless, --frames=`frames` and
  // `extra_args` ("--audio-capture=FILE" writes what the null sound device
  // played as a WAV file; the streams take one turn per frame, so each frame
  // is about 0.1 s of script time). Answers the exit code (-1 when the
  // listing does not assemble or the program could not run).
  int RunGame(const std::string& listing, const std::string& env_lines = "", int frames = 100,
              const std::vector<std::string>& extra_args = {});
  // What RunGame does before it runs: the game laid out and the command that
  // runs it (empty when the listing does not assemble), for tests that start
  // the game under another program or with a different layout. The command
  // is run in root_.
  std::vector<std::string> GameCommand(const std::string& listing, const std::string& env_lines = "",
                                       int frames = 100, const std::vector<std::string>& extra_args = {});
  // False for a game that is meant to run until the frame limit closes the
  // window as a user would (exit code 0 then).
  bool frame_limit_fails_ = true;
  // True: the game runs in release mode, from a version 3 archive
  // "fastdata.arc" holding the fast-data folder's files, in the folder
  // GameFolder() (the fast-data folder itself is not mounted then).
  bool release_ = false;
  std::string GameFolder() const { return release_ ? root_ + "/release" : root_; }
  // The game's root folder (its packs, settings and runtime folders lie inside).
  std::string root_;
};
