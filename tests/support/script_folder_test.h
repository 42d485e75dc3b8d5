// The base of built-in tests that run a script in a game folder of their
// own: a fresh temporary folder holding the game, its settings root and its
// save folders; the virtual clock; a clean key table and run control; the
// script-error recorder quiet and empty; the headless backend's boxes and
// dialogs cleared; and a main script thread to call built-ins on.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

class ScriptFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The messages reported since the last look (Shift-JIS), then forgotten.
  std::vector<std::string> TakeErrors();
  // Loads a key file of these lines (each ending in a newline).
  void LoadKeys(const std::string& text);
  std::string dir_;
  // The save folders are laid out as a release game lays them out.
  bool release_save_folders_ = false;
};
