// What saving and the system commands call in parts of the program that sit
// above the engine or are built elsewhere. Start-up fills the hooks; a null
// hook does nothing (or answers 0, or "cancelled" for a dialog).
#pragma once
#include <cstdint>
#include <string>

#include "platform/win32.h"

struct TThread;

struct TSaveHooks {
  // Menus: the items that depend on saving are refreshed.
  void (*update_menu_state)() = nullptr;
  // Movies.
  void (*stop_movie)() = nullptr;
  void (*hide_movie_window)() = nullptr;
  void (*show_movie_window)() = nullptr;
  // Input: whether the script has locked input.
  int (*is_input_locked)() = nullptr;
  // Click regions: frees a list taken from a thread.
  void (*free_click_regions)(void* list) = nullptr;
  // The load and save dialogs: true with the chosen OS path, false when
  // cancelled. Both are given the current comment; the save dialog proposes
  // a file name made from it.
  bool (*open_dialog)(std::string* os_path, const char* comment) = nullptr;
  bool (*save_dialog)(std::string* os_path, const char* comment) = nullptr;
  // The window that owns the dialogs (the main window), and centring a
  // dialog over its owner.
  HWND (*owner_window)() = nullptr;
  void (*center_window)(HWND window, HWND owner) = nullptr;
};
extern TSaveHooks g_save_hooks;

// The engine reset and the frame loop reach saving through the run-control
// hooks: the flags, the snapshot, the read marks and the system file at the
// reset; the interrupt hook and the pending command once per frame.
void LinkSaveToRunControl();
