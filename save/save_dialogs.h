// The ready-made load and save dialogs for games that draw no screens of
// their own: the file dialog, which picks any ".sav" file for the system
// commands and built-ins that load and save by name, and the slot dialog
// ("LOADSAVE"), which shows the numbered slots (and, when loading, the
// automatic and quick saves) with their chapter, comment, date and
// thumbnail, and gives the chosen slot back to the script.
#pragma once
#include <cstddef>
#include <string>

constexpr int kSaveDialogPathSize = 260;
// A chosen path this long or longer is refused.
constexpr size_t kSaveDialogPathLimit = 192;

// The file dialog: 0 with the chosen path (engine text, at most 259 bytes)
// in `out`, 1 when nothing was chosen. `save` chooses the save dialog, which
// proposes a name made from `comment`.
int RunSaveFileDialog(char* out, int save, const char* comment);
// The proposed name: the comment up to its first "㊥", then the local date,
// as in 第一章（16年03月05日 09時07分）.sav. `out` holds kSaveDialogPathSize bytes.
void MakeDefaultSaveName(char* out, const char* comment);
// Replaces each character a file name cannot hold by its full-width form, in
// place (the text grows by one byte for each; it is cut at a character
// boundary to fit `size` bytes with its end).
void FullWidthFileName(char* text, size_t size);
// Where the next file dialog opens ("" until the first one).
const char* GetSaveDialogFolder();
void ClearSaveDialogFolder();

// The slot dialog: the chosen slot, or -1. `load` 1 loads (the automatic and
// quick saves are offered too, and only slots holding a save can be chosen);
// `new_slot` is marked "NEW".
int RunLoadSaveDialog(int load, int new_slot);

// The slot a row of a page stands for; `base` is the page's (101, 201, ...
// 1001; 1101 for "Auto / Quick").
int LoadSaveDialogSlot(int base, int row);

// Fills the save hooks of the load and save dialogs with the file dialog.
void LinkSaveDialogs();
