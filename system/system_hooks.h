// What the general built-ins (message boxes, the input dialog, text files,
// the OS and settings built-ins) call in the shell above them: the input
// state, the screen modes, the menu commands, the configuration dialogs and
// the development aids. Start-up fills the record; a hook left null does
// nothing (the built-in still answers as the Part says).
#pragma once
#include "platform/win32.h"

struct TSystemHooks {
  // The main window's chain of handlers and its message pump.
  int (*add_window_handler)(int (*handler)(HWND, UINT, WPARAM, LPARAM)) = nullptr;
  int (*remove_window_handler)(int (*handler)(HWND, UINT, WPARAM, LPARAM)) = nullptr;
  int (*pump_messages)() = nullptr;
  void (*center_window)(HWND window, HWND owner) = nullptr;
  // Input.
  void (*reset_input)() = nullptr;
  void (*arm_repeat_filter)(int mask) = nullptr;
  // Screen modes: the IME switch of the input and file dialogs, the
  // full-screen fit, the shrink option, the game screen's size (the third
  // argument -1 keeps the development flag), re-applying the current mode,
  // and the Direct3D device for a new screen size.
  void (*enable_ime_input)() = nullptr;
  void (*disable_ime_input)() = nullptr;
  void (*set_full_screen_fit)(int mode) = nullptr;
  void (*set_shrink_option)(int option) = nullptr;
  void (*set_game_screen_size)(int width, int height, int development) = nullptr;
  void (*reapply_screen_mode)() = nullptr;
  void (*d3d_create)(int width, int height) = nullptr;
  // What the main message handler keeps: the clipboard changes since the
  // last call (the call resets the count), the most recent foreground window
  // other than the main window, and the dropped path with its clearing.
  int (*take_clipboard_change_count)() = nullptr;
  HWND (*last_foreground_window)() = nullptr;
  const char* (*dropped_path)() = nullptr;
  void (*clear_dropped_path)() = nullptr;
  // Menu commands and dialogs.
  void (*open_help_file)() = nullptr;
  void (*open_speed_config)() = nullptr;
  void (*open_volume_config)() = nullptr;
  // The settings built-ins: the preview font of the font dialogs built from
  // a face, the tabbed configuration dialog, and the font choice (leaves
  // full screen, builds the preview from the current face, runs SELFONT;
  // its OK sets the current face).
  void (*build_preview_font)(const char* face) = nullptr;
  void (*open_config_all)() = nullptr;
  void (*open_select_font)() = nullptr;
  // Development aids: the watched variables. Null: the list is only stored
  // in the settings.
  void (*set_watch_list)(const char* list) = nullptr;
};
extern TSystemHooks g_system_hooks;
