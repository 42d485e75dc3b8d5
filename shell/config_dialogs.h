// The configuration dialogs: speeds, volumes and sound switches, the text
// font, the per-character voices, the game options kept for the scripts, and
// the all-in-one dialog whose tabs hold the speed, sound, screen and font
// pages. Each opener runs its dialog modally over the main window and stores
// what OK gave in the user settings record and the settings store; Cancel
// leaves the settings as they were and takes back what a dialog previewed
// (the music volume and the switches its reset put in the record).
//
// Window thread only; the sound page's preview timer runs on it too.
#pragma once
#include "platform/dialog.h"
#include "platform/font.h"

// The openers. Each leaves full screen first (the dialog hook). Menu
// commands 40005, 40006, 40035, 40038 and 40050 and the settings built-ins
// call them.
void OpenConfigAll();
void OpenSpeedConfig();
void OpenVolumeConfig();
void OpenSelectFont();
void OpenVoiceSetup();
void OpenExtraSetup();

// The dialog procedures, by template.
INT_PTR ConfigAllProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);       // CONFIG_ALL
INT_PTR SpeedConfigProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);     // SPEEDCONFIG
INT_PTR SubSpeedConfigProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);  // SUB_SPEEDCONFIG
INT_PTR VolumeConfigProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);    // VOLUMECONFIG
INT_PTR SubVolumeConfigProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp); // SUB_VOLUMECONFIG
INT_PTR SelFontProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);         // SELFONT
INT_PTR SubSelFontProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);      // SUB_SELFONT
INT_PTR VoiceSetupProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);      // VOICE_SETUP
INT_PTR ExtraSetupProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);      // EXTRASETUP

// One installed family offered to the font lists: Shift-JIS faces only, no
// vertical ("@") faces, no "メイリオ", no raster fonts, no registered fonts,
// no repeat of the face listed just before, and a proportional face only
// when the current face is vertical or it is the one the game allows. A
// name too long for a face (more than 31 bytes) is left out. `lp` is the
// combo box.
int FontEnumProc(const ENUMLOGFONTA* font, const TEXTMETRICA* metric, DWORD font_type, LPARAM lp);

// The tab pages of CONFIG_ALL in tab order (speed, sound, screen, font) and
// the screen page's procedure, which the screen options fill in (null: a
// page that only closes itself).
struct TConfigDialogHooks {
  DLGPROC screen_page_proc = nullptr;
};
extern TConfigDialogHooks g_config_dialog_hooks;

// The preview of the font dialogs is drawn into their picture control 1100.
constexpr int kFontPreviewControl = 1100;
// The id of the sound page's preview timer.
constexpr uintptr_t kVolumePreviewTimerId = 0x10002;
