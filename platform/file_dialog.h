// The open and save file dialogs (what GetOpenFileNameA and
// GetSaveFileNameA gave): a request with the owner, the file type, the
// starting folder, the proposed name, the title and the flags, answered with
// a chosen path, a cancel or a failure. Paths are engine text (Shift-JIS, "\"
// separators).
//
// The dialog is a file browser of the dialog layer ("FILEDIALOG"), drawn in
// the game window like every other dialog: a list of the folder's sub-folders
// and matching files, a choice of the places files may be in, the file name
// and OK and Cancel. The player can only move inside the request's roots,
// and a chosen path that does not lie in one of them is refused, whether it
// was typed, reached through a link or answered by a script. The headless
// backend answers from a script of answers when one is queued (and records
// every request); without one the browser runs and the dialog layer's
// scripted user drives it.
#pragma once
#include <string>
#include <vector>

#include "platform/win32.h"

constexpr unsigned kFileDialogOverwritePrompt = 0x2;  // OFN_OVERWRITEPROMPT
constexpr unsigned kFileDialogHideReadOnly = 0x4;     // OFN_HIDEREADONLY

// The browser's template and its controls (tests drive them).
constexpr const char* kFileDialogTemplate = "FILEDIALOG";
constexpr int kFileDialogPlace = 1101;   // combo box: the roots
constexpr int kFileDialogFolder = 1102;  // text: the folder shown, from its root
constexpr int kFileDialogList = 1103;    // list view: "..", sub-folders, files
constexpr int kFileDialogName = 1104;    // edit: the file name
constexpr int kFileDialogFilter = 1105;  // text: the file type

struct TFileDialog {
  HWND owner = nullptr;
  std::string filterName;     // "BMP Files (*.BMP)"
  std::string filterPattern;  // "*.bmp"
  std::string folder;         // where the dialog starts
  std::string file;           // the proposed name
  std::string title;
  unsigned flags = 0;
  std::string defaultExtension;  // without the dot
  // OS folders the chosen file must lie in (the game's and the user's); with
  // none every path is refused.
  std::vector<std::string> roots;
  // Set by PlatformOpenFileDialog: the chosen file must exist.
  bool open = false;
};

enum class TFileDialogAnswer { Chosen, Cancelled, Failed };

// Run the dialog; *path is set for Chosen. A path outside the roots (or that
// is no valid name) answers Failed.
TFileDialogAnswer PlatformSaveFileDialog(const TFileDialog& dialog, std::string* path);
TFileDialogAnswer PlatformOpenFileDialog(const TFileDialog& dialog, std::string* path);

// --- headless backend -------------------------------------------------------
struct THeadlessFileAnswer {
  TFileDialogAnswer answer = TFileDialogAnswer::Cancelled;
  std::string path;
};
// The answers the next dialogs give, in order. With none left the browser
// runs (and is cancelled when the scripted user has nothing for it).
void HeadlessQueueFileDialogAnswers(const std::vector<THeadlessFileAnswer>& answers);
const std::vector<TFileDialog>& HeadlessFileDialogs();
void HeadlessClearFileDialogs();
