// The save-file dialog (what GetSaveFileNameA gave): a request with the
// owner, the file type, the starting folder, the proposed name, the title
// and the flags, answered with a chosen path, a cancel or a failure. Paths
// are engine text (Shift-JIS, "\" separators).
//
// The window's form, until the file dialog of the dialog layer replaces it,
// is a prompt in the game window that offers the proposed name in the
// starting folder (and asks before replacing a file with
// kSaveDialogOverwritePrompt). The headless backend answers from a script
// of answers and records every request.
#pragma once
#include <string>
#include <vector>

#include "platform/win32.h"

constexpr unsigned kSaveDialogOverwritePrompt = 0x2;  // OFN_OVERWRITEPROMPT
constexpr unsigned kSaveDialogHideReadOnly = 0x4;     // OFN_HIDEREADONLY

struct TSaveFileDialog {
  HWND owner = nullptr;
  std::string filterName;     // "BMP Files (*.BMP)"
  std::string filterPattern;  // "*.bmp"
  std::string folder;         // where the dialog starts
  std::string file;           // the proposed name
  std::string title;
  unsigned flags = 0;
  std::string defaultExtension;  // without the dot
};

enum class TFileDialogAnswer { Chosen, Cancelled, Failed };

// Runs the dialog; *path is set for Chosen.
TFileDialogAnswer PlatformSaveFileDialog(const TSaveFileDialog& dialog, std::string* path);

// --- headless backend -------------------------------------------------------
struct THeadlessFileAnswer {
  TFileDialogAnswer answer = TFileDialogAnswer::Cancelled;
  std::string path;
};
// The answers the next dialogs give, in order; with none left a dialog is
// cancelled.
void HeadlessQueueFileDialogAnswers(const std::vector<THeadlessFileAnswer>& answers);
const std::vector<TSaveFileDialog>& HeadlessFileDialogs();
void HeadlessClearFileDialogs();
