// Screen capture: the player saves what the window shows as a 32-bit BMP
// file. The capture command proposes a name made of a prefix and the local
// date and time, lets the player choose the place in a save dialog that
// starts in the folder used last (the setting CapFolder), and writes the
// visible part of the screen page. When an image "capture_copyright" exists
// (with its alpha image "capture_copyright_") it is composed over a copy of
// the screen page first, so every capture carries the game's mark while the
// screen does not. Window thread only.
#pragma once

#include "platform/file_dialog.h"

// What the capture asks of the window and the input layer. Unset, the title
// is empty and the steps do nothing.
struct TCaptureLinks {
  HWND (*main_window)() = nullptr;
  const char* (*window_title)() = nullptr;
  void (*enable_ime)() = nullptr;
  void (*disable_ime)() = nullptr;
  void (*reset_input)() = nullptr;
};
void SetCaptureLinks(const TCaptureLinks& links);

// The capture command (menu item and function key).
void CaptureScreen();
// 0 after writing the file (engine path); 1 when there is no 32-bit screen
// page or the file cannot be created or written (nothing is left behind).
int CaptureWriteBmp(const char* file);
// out (260 bytes) := prefix + "(YY年MM月DD日 hh時mm分ss秒).bmp" in local time;
// the prefix is cut (at a character boundary) so that the name fits, and
// every character a file name cannot hold becomes "_".
void CaptureFileName(char* out, const char* prefix);
// The dialog as the capture opens it, starting in the capture folder.
void CaptureDialogInit(TFileDialog* dialog);
// The capture folder := the folder part of file, without a trailing "\".
void CaptureRememberFolder(const char* file);
// The capture folder (260 bytes) as the last capture left it.
const char* CaptureFolder();
// Tests: forgets the folder and the prefix.
void CaptureResetForTests();

