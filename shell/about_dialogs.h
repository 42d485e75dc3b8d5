// The about box and the user-support box of the help menu: who made the game
// and where to get help, from the game's start-up keys, with a link the
// player can click. In development mode the about box also edits the
// development options, the watch list and the editor command.
#pragma once
#include <string>

#include "platform/dialog.h"

// The dialog procedures the menu commands run the boxes with
// ("ABOUTDIALOG" / "ABOUTDIALOG_DEBUG" and "USERSUPPORT").
INT_PTR AboutDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR SupportDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// The about text: the statistics (sprites, pages, sprite targets, the image
// cache and threads) when `statistics`, else the game's name, version and
// copyright.
std::string AboutText(bool statistics);
// The support text as shown: every "▼" becomes a line break.
std::string SupportText(const char* text);
// Whether a link may be handed to the desktop's opener: web and mail
// addresses only, so a key file cannot make a click run a program.
bool LinkMayOpen(const char* target);

struct TAboutHooks {
  // The watch list the status bar shows changed.
  void (*set_watch_list)(const char* list) = nullptr;
};
extern TAboutHooks g_about_hooks;
