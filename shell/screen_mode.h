// Screen modes: the window shows the game's screen page either windowed (a
// captioned window whose client area holds the picture, fixed or freely
// sizable) or full screen (a frameless window over its monitor). This keeps
// the window geometry of both modes, switches between them on request of the
// menu, the keys, the maximise box, scripts or the power manager, chooses the
// full-screen display size, computes the presentation geometry (scale,
// presented size, centring offset), shows the menu bar on demand in full
// screen and keeps the input method off.
//
// Full screen is always the desktop's own mode: a display mode that is
// "chosen" only sets the size the picture is laid out for, and the window
// layer scales that size to the monitor. A display change that a crash could
// leave behind is never made.
//
// Window thread only.
#pragma once
#include <cstdint>

#include "platform/messages.h"
#include "platform/win32.h"

// --- switching ---------------------------------------------------------------------
// The menu's, the keys' and the popup hook's entry: with IGNORESCREENMODE the
// request becomes system command 92 (on) or 93 (off) for the script;
// otherwise SetFullScreen.
void SwitchScreenMode(int on);
// SwitchScreenMode(1) and (0); start-up installs them as the request hooks,
// and RequestWindowed as the popup and dialog hooks, so that every box and
// dialog leaves full screen first.
void RequestFullScreen();
void RequestWindowed();
// The handler's toggle: ignored within 1000 ms of the previous accepted one;
// else through the request hooks (without them, as SetFullScreen).
void ToggleScreenMode(int on);
// Switches unless a switch is already running.
void SetFullScreen(int on);
int IsFullScreen();
// After a settings change: the current mode applied again, forced.
void ReapplyScreenMode();

// --- sizes ---------------------------------------------------------------------------
// The game screen size (start-up, set_frontbuffer, change_screen_size, the
// screen-option dialogs, full-screen entry); register > 0 also sets up the
// windowed geometry.
void SetGameScreenSize(int w, int h, int register_geometry);
// The display size chosen for a game size, cached once chosen (the
// fullscreen_len_x and fullscreen_len_y built-ins).
int PickFullScreenWidth(int w, int h);
int PickFullScreenHeight(int w, int h);
int GetClientWidth();
int GetClientHeight();
// The last windowed window rectangle (what exit saves as WinPosX/WinPosY).
bool GetWindowedRect(RECT* out);
// The presentation geometry for a client area of cw x ch showing a gw x gh
// game screen at the scales the caller worked out.
void SetWindowGeometry(int cw, int ch, int gw, int gh, double sx, double sy);
// The window shrunk to half the game size (start-up on a screen lower than
// the game).
void ShrinkWindowToHalf();
// CLIENT_HEIGHT, or three quarters of it while WideMode is set.
int GetWideClientHeight();

// --- settings --------------------------------------------------------------------------
void SetStretchMode(int free_fix_client_area);
void SetFitMode(int mode);
// -1 reads FullScreenFit (its default follows FITTOSCREEN); the value is
// written back and becomes the fit mode.
void SetFullScreenFit(int value);
void SetShrinkOption(int option);
void SetWideOption(int option);
// The width setting also sets the chosen width and the copy that decides
// whether a display mode is chosen at all.
void SetFullScreenWidthSetting(int width);
void SetFullScreenHeightSetting(int height);
void SetDisplayFreqBits(int frequency, int bits);
void SetSavedFullScFreq(int frequency);
void SetSavedFullScBits(int bits);
void SetFullScreenKey(int vk);
void SetFullScreenRequestHook(void (*hook)());
void SetWindowRequestHook(void (*hook)());
void SetAfterWindowHook(int (*hook)(int));

// --- the input method ------------------------------------------------------------------
void EnableImeInput();
void DisableImeInput();
int ImeMessageHandler(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// --- the menu bar in full screen ---------------------------------------------------------
void FsMenuBarEnable(int on);
void FsMenuBarShow(int on);
// Screen coordinates: leaving the stay zone hides a shown bar, entering the
// trigger zone shows a hidden one.
void FsMenuBarTrack(int x, int y);
void FsMenuBarSetZones(const RECT& stay, const RECT& trigger);
int FsMenuBarIsShown();
int FsMenuBarIsEnabled();

// The handler in the main window's chain (joins at the first windowed
// geometry set-up).
int ScreenModeHandler(HWND window, UINT msg, WPARAM wp, LPARAM lp);

// Start-up's steps of the screen layer, in its order.
void ScreenLayerSetup(int client_w, int client_h, int development);
void InstallScreenHooks();

// --- the state, for tests and diagnostics -----------------------------------------------
struct TScreenModeState {
  int gameW, gameH;
  int fsW, fsH;                  // the full-screen display size (<= 0: the screen's)
  int chosenW, chosenH;          // -1: not chosen yet
  int widthSetting, heightSetting, widthCopy;
  RECT fullRect, windowedRect, currentRect, entryRect;
  int fullScreen;
  int stretchMode, fitMode, shrinkOption, wideOption;
  int toggleKey;
  int searchFound;
  int menuEnabled, menuShown;
  RECT stayZone, triggerZone;
  int imeEnabled;
};
TScreenModeState ScreenModeGetState();
// The aspect class of a display mode: 0 up to a ratio of 1.35, 2 from 1.75,
// else 1.
int DisplayAspectClass(int width, int height);
// Test support: the state back to the start (the handlers leave the chain).
void ResetScreenModeState();
