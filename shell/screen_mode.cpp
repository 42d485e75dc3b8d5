/*
 * Holds the window in one of two states, windowed or full screen, and moves it between them.
 * Toggles from the message handler pass through the request hooks, and those and direct calls end
 * in SetFullScreen, which records the windowed rectangle, then runs ApplyScreenMode and
 * PlaceWindowForMode. Nearly every function works on the one state record g, and several of them
 * pump messages halfway, so the handler can run inside a switch. Rectangles, saved style and flags
 * must therefore be set in the order the code has them. Size changes end in SetWindowGeometry,
 * which works out scale, picture size and centring and hands them to the screen layer.
 */
#include "shell/screen_mode.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "files/env.h"
#include "files/msgbox.h"
#include "files/registry.h"
#include "graphics/gpu_present.h"
#include "graphics/screen.h"
#include "media/movie.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/window.h"
#include "save/system_command.h"
#include "shell/main_window.h"
#include "system/dev_aids.h"
#include "vm/dispatch.h"

namespace {

// Marks a rectangle that has not been recorded yet. It stands in left and top, and Known() accepts
// a rectangle as soon as either of them differs from it.
constexpr int kUnknown = -9999;
constexpr uint32_t kToggleGapMs = 1000;
constexpr size_t kMaxOtherWindows = 100;
constexpr int kSystemCommandFullScreen = 92;
constexpr int kSystemCommandWindowed = 93;

// A window of this program put aside around full screen.
struct TOtherWindow {
  // The handle can go stale while full screen lasts, so RestoreOtherWindows asks IsWindow before
  // it uses it.
  HWND window;
  RECT rect;
  bool minimisedByUs;
};

// All state of the screen modes. The initial values matter, since ResetScreenModeState returns to
// them by assigning a fresh object.
struct TScreenMode {
  int gameW = 800, gameH = 600;
  // The client size wanted for the windowed window, without the status bar strip. WindowedOuter
  // adds that strip and the frame.
  int winClientW = 800, winClientH = 600;
  // Comes from the chosen size in SetGameScreenSize, then is overwritten with the monitor's real
  // size once full screen stands.
  int fsW = 0, fsH = 0;
  int presentW = 800, presentH = 600;
  // Doubles as the cache of PickSize: -1 means a search is still due, and another value is
  // returned as it is, even for a different game size.
  int chosenW = -1, chosenH = -1;
  int widthSetting = -1, heightSetting = -1, widthCopy = -1;
  RECT fullRect{kUnknown, kUnknown, 0, 0};
  // Its width and height are the exact outer size that WindowedSizeRules enforces or snaps to.
  // Where the window really stands is kept in currentRect.
  RECT windowedRect{kUnknown, kUnknown, 0, 0};
  // The last rectangle read while windowed. It is left alone during full screen, so that
  // PlaceWindowForMode can put the window back there.
  RECT currentRect{kUnknown, kUnknown, 0, 0};
  RECT entryRect{kUnknown, kUnknown, 0, 0};
  int fullScreen = 0;
  // True while SetFullScreen runs. The messages pumped there can ask for another switch, which is
  // then dropped.
  bool switching = false;
  // Lets ApplyScreenMode go on although the mode does not change. ApplyScreenMode clears it again
  // on the paths that get past its early returns.
  int force = 0;
  // Set at the first entry to full screen and kept from then on, so the windowed style is read
  // once per state record.
  bool styleSaved = false;
  int32_t savedStyle = 0;
  int captionH = 0;
  int statusBarH = 0;
  // Half of the first game size, or -1 before there is one. Later game sizes do not change it, so
  // the smallest window size stays the same.
  int minBaseW = -1, minBaseH = -1;
  int stretchMode = 0, fitMode = 0, shrinkOption = 0, wideOption = 0;
  int frequency = 0, bits = 0;
  int savedFrequency = 0, savedBits = 0;
  int toggleKey = VK_F4;
  bool toggled = false;
  // Means something only once toggled is set. Without that flag a clock reading below 1000 would
  // make the very first toggle look like a repeat.
  uint32_t lastToggle = 0;
  void (*fullRequest)() = nullptr;
  void (*windowRequest)() = nullptr;
  int (*afterWindow)(int) = nullptr;
  int searchFound = 0;
  int menuEnabled = 0, menuShown = 0;
  RECT stayZone{0, 0, 0, 0}, triggerZone{0, 0, 0, 0};
  std::vector<TOtherWindow> others;
  bool geometryInitialised = false;
  int imeEnabled = 1;
  bool imeHandlerAdded = false;
  bool refusalReported = false;
  // The last measured difference between the outer window and its client area, kept for use in
  // full screen, where the frameless window would give the wrong figures.
  int insetW = 0, insetH = 0;
  bool insetsKnown = false;
};

TScreenMode g;

HWND Main() { return GetMainWindow(); }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
bool Known(const RECT& r) { return r.left != kUnknown || r.top != kUnknown; }

// Converts without undefined behaviour: a cast of NaN or of a value outside the int range has no
// defined result in C++, so NaN becomes 0 and large values stop at the limits.
int ToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(v);  // truncates toward zero
}

// The full-screen display size as the picture is laid out for it: a size of
// 0 or less stands for the screen's own.
int EffectiveFsW() { return g.fsW > 0 ? g.fsW : GetSystemMetrics(SM_CXSCREEN); }
int EffectiveFsH() { return g.fsH > 0 ? g.fsH : GetSystemMetrics(SM_CYSCREEN); }

// --- display-mode choice -----------------------------------------------------------

int ClassOrder(int* order) {
  switch (g.wideOption) {
    case 1: order[0] = 1, order[1] = 2, order[2] = 0; return 3;
    case 2: order[0] = 2, order[1] = 1, order[2] = 0; return 3;
    default: order[0] = 0; return 1;
  }
}

// The smallest (or largest) mode of at least w x h, by aspect class in the
// wide option's order; the answer is its height or width, else the request.
int SearchModes(bool smallest, int w, int h, bool height) {
  int order[3];
  const int classes = ClassOrder(order);
  for (int k = 0; k < classes; ++k) {
    // The seeds lie at the far end, so that the first fitting mode replaces them. They also bound
    // the search: a smallest mode wider or higher than 10000 is not taken.
    int bestW = smallest ? 10000 : 100, bestH = smallest ? 10000 : 100;
    bool found = false;
    DEVMODEA m;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &m); ++i) {
      const int mw = static_cast<int>(m.dmPelsWidth), mh = static_cast<int>(m.dmPelsHeight);
      // Passes over modes below 15 bits per pixel, of another aspect class, or too small in either
      // direction.
      if (m.dmBitsPerPel < 15 || DisplayAspectClass(mw, mh) != order[k] || mw < w || mh < h) continue;
      // Both sides must be no worse than the best so far, so width and height come from one mode.
      // With 1024x768 listed before 800x600, a smallest search for 640x480 ends at 800x600.
      const bool better = smallest ? (mw <= bestW && mh <= bestH) : (mw >= bestW && mh >= bestH);
      if (better) {
        bestW = mw;
        bestH = mh;
        found = true;
      }
    }
    if (found) {
      // Tells PickSize whether the answer is a real mode, because the fallback below returns the
      // request itself and looks the same.
      g.searchFound = 1;
      return height ? bestH : bestW;
    }
  }
  g.searchFound = 0;
  return height ? h : w;
}

// Width and height are picked by separate calls that repeat the same search, so they describe one
// mode as long as both caches were empty and the options did not change in between.
int PickSize(int* cache, int w, int h, bool height) {
  if (*cache != -1) return *cache;
  int r = SearchModes(true, w, h, height);
  *cache = r;
  if (g.searchFound) return r;
  // No mode is large enough for the game, so a smaller one is accepted. A 1280x960 game on a
  // display whose largest class 0 mode is 1024x768 gets 1024x768 with option 0. If this search
  // fails too, its own minimum is returned, such as 1024 or 576.
  switch (g.shrinkOption) {
    case 1: r = SearchModes(true, 1024, 576, height); break;
    case 2: r = SearchModes(true, 800, 450, height); break;
    case 0: r = SearchModes(false, 1024, 576, height); break;
    default: break;
  }
  *cache = r;
  return r;
}

// --- the display mode ----------------------------------------------------------------

bool TryMode(DEVMODEA* m, DWORD real_flags) {
  // CDS_TEST asks whether the mode would be accepted without switching to it, so a refused mode
  // leaves the display as it was.
  if (ChangeDisplaySettingsA(m, CDS_TEST) != DISP_CHANGE_SUCCESSFUL) return false;
  return ChangeDisplaySettingsA(m, real_flags) == DISP_CHANGE_SUCCESSFUL;
}

// Tries the size with the configured colour depth and, if it is not 0, the configured frequency.
// Without a frequency the depth must be 16, 24 or 32; otherwise it gives up and the caller goes
// through the depths itself.
bool TrySavedDisplayMode() {
  DEVMODEA m;
  m.dmPelsWidth = static_cast<DWORD>(g.fsW);
  m.dmPelsHeight = static_cast<DWORD>(g.fsH);
  m.dmBitsPerPel = static_cast<DWORD>(g.bits);
  m.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  if (g.frequency) {
    m.dmDisplayFrequency = static_cast<DWORD>(g.frequency);
    m.dmFields |= DM_DISPLAYFREQUENCY;
  } else if (g.bits != 16 && g.bits != 24 && g.bits != 32) {
    return false;
  }
  return TryMode(&m, CDS_FULLSCREEN);
}

// 0 on success. A size of 0 (the "none" setting) or one the monitor cannot
// show uses the monitor's own size: that is what full screen can always do.
int ChangeToFullScreenMode() {
  // A width setting of -1 means no display mode is chosen, and that counts as success.
  if (g.widthCopy == -1) return 0;
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  if (g.fsW <= 0 || g.fsH <= 0 || g.fsW > sw || g.fsH > sh) return 0;
  if (TrySavedDisplayMode()) return 0;
  // The deepest colour that the display accepts wins.
  for (int bits : {32, 24, 16}) {
    DEVMODEA m;
    m.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    m.dmBitsPerPel = static_cast<DWORD>(bits);
    m.dmPelsWidth = static_cast<DWORD>(g.fsW);
    m.dmPelsHeight = static_cast<DWORD>(g.fsH);
    if (TryMode(&m, 0)) return 0;
  }
  // The last attempt leaves depth out of dmFields, so the system decides it and just the size is
  // asked for.
  DEVMODEA m;
  m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  m.dmPelsWidth = static_cast<DWORD>(g.fsW);
  m.dmPelsHeight = static_cast<DWORD>(g.fsH);
  return TryMode(&m, CDS_FULLSCREEN) ? 0 : 1;
}

// --- other windows ----------------------------------------------------------------------
// Only this program's own windows can be reached (the desktop's other
// windows are never moved or hidden), and the main window is not among them.

BOOL StashOne(HWND window, LPARAM) {
  // Returning 1 keeps EnumWindows going, so a full list or an unsuitable window just skips the
  // entry.
  if (g.others.size() >= kMaxOtherWindows) return 1;
  if (window == Main() || !IsWindowVisible(window) || GetParent(window)) return 1;
  char title[128];
  if (GetWindowTextA(window, title, sizeof title) <= 0) return 1;
  TOtherWindow o{window, {}, false};
  GetWindowRect(window, &o.rect);
  g.others.push_back(o);
  return 1;
}

// The list is cleared first because StashOne appends to it; otherwise rectangles from an earlier
// full screen would be restored as well.
void StashOtherWindows() {
  g.others.clear();
  EnumWindows(&StashOne, 0);
}

void RestoreOtherWindows() {
  for (const TOtherWindow& o : g.others) {
    // The window may have been closed while full screen lasted.
    if (!IsWindow(o.window)) continue;
    if (o.minimisedByUs) PostMessageA(o.window, WM_SYSCOMMAND, SC_RESTORE, -1);
    MoveWindow(o.window, o.rect.left, o.rect.top, Width(o.rect), Height(o.rect), 1);
  }
}

// --- switching ------------------------------------------------------------------------------

void InitWindowedGeometry();
void ApplyScreenMode(int on);
void PlaceWindowForMode();
void RefreshGeometry();

// Takes back a failed switch: the mode and menu flags first, then the frame, then the move. With
// fullScreen still set, the handler would force the move back to fullRect.
void AbortFullScreen() {
  g.fullScreen = 0;
  g.menuEnabled = 0;
  g.menuShown = 0;
  SetWindowFullScreen(Main(), 0);
  if (Known(g.entryRect))
    MoveWindow(Main(), g.entryRect.left, g.entryRect.top, Width(g.entryRect), Height(g.entryRect), 1);
  UpdateWindow(Main());
}

// Returns false with the window back in windowed state when the display mode or the window layer
// refuses. On success the display may have a new mode, and fsW, fsH, fullRect and the menu zones
// match the monitor as it now is.
bool EnterFullScreen() {
  GetWindowRect(Main(), &g.entryRect);
  StashOtherWindows();
  DisableImeInput();
  RECT monitor;
  bool primary = true;
  MonitorOfRect(g.entryRect, &monitor, &primary);
  const int width = g.widthSetting, height = g.heightSetting;
  // The settings are loaded into the caches of PickSize. A setting of -1 therefore starts a search
  // in SetGameScreenSize below, and another value is used directly.
  if (primary) {
    g.chosenW = g.widthCopy = width;
    g.chosenH = height;
  } else {
    // Another monitor keeps its own mode: its size is the display size.
    g.chosenW = g.chosenH = g.widthCopy = -1;
    g.widthSetting = g.heightSetting = -1;
  }
  // Called for its side effect: it turns the chosen size into fsW and fsH, which
  // ChangeToFullScreenMode reads next.
  SetGameScreenSize(g.gameW, g.gameH, 0);
  g.widthSetting = width;
  g.heightSetting = height;
  if (g.widthCopy != -1 && ChangeToFullScreenMode() != 0) {
    AbortFullScreen();
    return false;
  }
  if (!SetWindowFullScreen(Main(), 1)) {
    // The desktop would not let the window cover the monitor: nothing of
    // full screen stays, and the player is told once.
    ChangeDisplaySettingsA(nullptr, 0);
    AbortFullScreen();
    if (!g.refusalReported) {
      g.refusalReported = true;
      MsgBoxNotice("全画面表示に切り替えられませんでした。ウィンドウ表示のまま続けます。");
    }
    return false;
  }
  // Asked a second time because the mode change may have given the monitor another size.
  MonitorOfRect(g.entryRect, &monitor, &primary);
  g.fullRect = monitor;
  // The picture is laid out for the display as it now is: the mode set, or
  // the monitor's own size when none was (automatic, none, or a size the
  // monitor cannot take, or another monitor).
  g.fsW = Width(monitor);
  g.fsH = Height(monitor);
  const int c = g.captionH;
  // The stay zone is much deeper than the trigger zone, so the bar does not flicker at its edge.
  // With a captionH of 50 and the monitor at 0, the bar appears at y 0 or 1 and stays down to y
  // 100.
  g.stayZone = RECT{monitor.left, monitor.top - c, monitor.right, monitor.top + 2 * c};
  g.triggerZone = RECT{monitor.left, monitor.top - c, monitor.right, monitor.top + 2};
  // Set after fullRect, since from here on the handler forces the window to that rectangle.
  g.fullScreen = 1;
  g.menuShown = 0;
  g.menuEnabled = 1;
  return true;
}

// With restore_display 1 the display mode is reset just when the window is on the primary monitor,
// the one whose mode EnterFullScreen may have changed. With 0, after a display change from
// outside, it is reset in either case and a failure is ignored.
void LeaveFullScreen(int restore_display) {
  RECT r;
  GetWindowRect(Main(), &r);
  RECT monitor;
  bool primary = true;
  MonitorOfRect(r, &monitor, &primary);
  g.entryRect = r;
  // The mode set for full screen is this program's alone; after a display
  // change it means nothing either.
  if ((restore_display && primary) || !restore_display) {
    if (ChangeDisplaySettingsA(nullptr, 0) != DISP_CHANGE_SUCCESSFUL && restore_display) AbortFullScreen();
  }
  SetWindowFullScreen(Main(), 0);
  DisableImeInput();
  g.fullScreen = 0;
  g.menuEnabled = 0;
  g.menuShown = 0;
  RestoreOtherWindows();
  PumpMessages();
}

// Does the switch itself: enters or leaves full screen, then sets style, bars and position.
// Without force a call for the current mode returns at once. With force in full screen, entry is
// skipped and just the style and position are applied again.
void ApplyScreenMode(int on) {
  HWND w = Main();
  if (on) {
    if (g.fullScreen && !g.force) return;
    if (!g.fullScreen && !EnterFullScreen()) {
      g.force = 0;
      return;
    }
    g.menuShown = 0;
    StatusBarShow(0);
    HideMenuBar();
    // Saved once, so a forced second pass does not take the frameless style for the windowed one.
    if (!g.styleSaved) {
      g.savedStyle = GetWindowLongA(w, GWL_STYLE);
      g.styleSaved = true;
    }
    SetWindowLongA(w, GWL_STYLE, static_cast<int32_t>(WS_VISIBLE));
    // A style written with SetWindowLong shows in the frame only after a SetWindowPos with
    // SWP_FRAMECHANGED. The handler also turns this call into a move to fullRect, as fullScreen is
    // set by now.
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  } else {
    if (!g.fullScreen && !g.force) return;
    if (g.fullScreen) LeaveFullScreen(1);
    if (g.statusBarH > 0) StatusBarShow(1);
    RestoreMenuBar();
    if (g.styleSaved) SetWindowLongA(w, GWL_STYLE, g.savedStyle);
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    if (g.afterWindow) g.afterWindow(-1);
  }
  g.force = 0;
  // Comes after the style change, so that the rectangle is applied to the window with its final
  // frame.
  PlaceWindowForMode();
  PumpMessages();
}

// The frame, caption and menu rows around the client area of the windowed
// window: as they are now while windowed (the menu bar may take more than one
// row); in full screen as they were when last windowed.
void WindowedInsets(int* w, int* h) {
  HWND main = Main();
  if (!g.fullScreen && main && !IsIconic(main)) {
    RECT wr, cr;
    GetWindowRect(main, &wr);
    GetClientRect(main, &cr);
    g.insetW = Width(wr) - Width(cr);
    g.insetH = Height(wr) - Height(cr);
    g.insetsKnown = true;
  }
  if (!g.insetsKnown) {
    // An empty client rectangle grows to just the frame, caption and one menu row, so its size is
    // the inset itself. This serves when the window has not yet been measured in windowed state.
    RECT r{0, 0, 0, 0};
    AdjustWindowRect(&r, static_cast<DWORD>(g.styleSaved ? g.savedStyle : GetWindowLongA(main, GWL_STYLE)),
                     HasMenuBar() && WindowHasMenuBar(main));
    g.insetW = Width(r);
    g.insetH = Height(r);
  }
  *w = g.insetW;
  *h = g.insetH;
}

// The outer rectangle of a windowed window whose client area shows the game.
RECT WindowedOuter(int left, int top) {
  int iw = 0, ih = 0;
  WindowedInsets(&iw, &ih);
  return RECT{left, top, left + g.winClientW + iw, top + g.winClientH + g.statusBarH + ih};
}

// Called before each switch and by ReapplyScreenMode. The first call also joins the handler to the
// window's chain; each call refreshes currentRect while windowed and resets fullRect to the
// display size at the origin.
void InitWindowedGeometry() {
  const int a = g.fsW > 0 ? g.fsW : GetSystemMetrics(SM_CXSCREEN);
  const int b = g.fsH > 0 ? g.fsH : GetSystemMetrics(SM_CYSCREEN);
  if (!g.geometryInitialised) {
    g.geometryInitialised = true;
    AddWindowHandler(&ScreenModeHandler);
    // The development status bar takes its strip below the picture.
    g.statusBarH = GetStatusBar() ? kStatusBarHeight : 0;
    g.windowedRect = WindowedOuter(g.currentRect.left, g.currentRect.top);
  }
  if (!g.fullScreen) GetWindowRect(Main(), &g.currentRect);
  g.fullRect = RECT{0, 0, a, b};
}

// Moves the window to the rectangle of the current mode. The move passes through
// ScreenModeHandler, so fullScreen must already have its new value.
void PlaceWindowForMode() {
  HWND w = Main();
  if (g.fullScreen) {
    MoveWindow(w, g.fullRect.left, g.fullRect.top, Width(g.fullRect), Height(g.fullRect), 1);
    return;
  }
  g.menuShown = 0;
  // Back where the window stood before full screen, at its windowed size;
  // the size rules of the handler then keep it.
  RECT r;
  if (Known(g.currentRect) && Width(g.currentRect) > 0) {
    r = g.currentRect;
  } else {
    GetWindowRect(w, &r);
  }
  MoveWindow(w, r.left, r.top, Width(r), Height(r), 1);
}

// The windowed presentation for a client area of x x y.
void WindowedSize(int x, int y) {
  // The strip of the status bar belongs to the client area but not to the picture.
  y -= g.statusBarH;
  if (g.stretchMode) {
    // The smaller ratio keeps the whole picture inside. A 1200x600 area for an 800x600 game gives
    // 1.5 and 1, so the scale is 1 and the sides stay empty.
    const double s = std::min(static_cast<double>(x) / g.gameW, static_cast<double>(y) / g.gameH);
    SetWindowGeometry(x, y, g.gameW, g.gameH, s, s);
  } else {
    SetWindowGeometry(x, y, g.gameW, g.gameH, 1, 1);
  }
}

// Recomputes the windowed presentation from the present client area. It does nothing in full
// screen or while minimised, when the client area says nothing about the windowed size.
void RefreshGeometry() {
  HWND w = Main();
  if (g.fullScreen || IsIconic(w)) return;
  RECT c{0, 0, 0, 0};
  GetClientRect(w, &c);
  if (D3dIsActive()) {
    const int h = Height(c) - g.statusBarH;
    const double s = std::min(static_cast<double>(Width(c)) / g.gameW, static_cast<double>(h) / g.gameH);
    SetWindowGeometry(Width(c), h, g.gameW, g.gameH, s, s);
    return;
  }
  g.menuShown = 0;
  WindowedSize(Width(c), Height(c));
}

// Shows or hides caption and menu on the full-screen window. Messages are pumped after each step
// so that the frame has settled before the client area is measured, and the picture is then scaled
// to what the caption and menu leave.
void SetFullScreenCaption(int shown) {
  HWND w = Main();
  const DWORD style = shown ? (WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX) : WS_VISIBLE;
  SetWindowLongA(w, GWL_STYLE, static_cast<int32_t>(style));
  SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  PumpMessages();
  PopMenuBar(shown);
  PumpMessages();
  RECT c{0, 0, 0, 0};
  GetClientRect(w, &c);
  if (Width(c) > 0 && Height(c) > 0) {
    const double s = std::min(static_cast<double>(Width(c)) / g.gameW, static_cast<double>(Height(c)) / g.gameH);
    SetWindowGeometry(Width(c), Height(c), g.gameW, g.gameH, s, s);
  }
  RefreshGeometry();
  PlaceWindowForMode();
}

bool InRectInclusive(const RECT& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }
bool InRectHalfOpen(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A windowed size request: a fixed window keeps its size; a sizable one
// snaps to the exact windowed size when the request is close to it (or asks
// for no size at all, which is how change_screen_size refits the window).
void WindowedSizeRules(WINDOWPOS* wp) {
  const int ww = Width(g.windowedRect), wh = Height(g.windowedRect);
  if (g.stretchMode == 0) {
    wp->cx = ww;
    wp->cy = wh;
    return;
  }
  if (!g.geometryInitialised || ww <= 0 || wh <= 0) return;
  const double rx = static_cast<double>(wp->cx) / ww, ry = static_cast<double>(wp->cy) / wh;
  // For a windowed size of 816x659 this takes widths from 808 to 913 and heights from 607 to 738,
  // and both must fit. A request of 850x680 snaps back to 816x659, while 1000x680 is kept.
  const bool close = rx >= 0.99 && rx <= 1.12 && ry >= 0.92 && ry <= 1.12;
  if (close || (wp->cx <= 0 && wp->cy <= 0)) {
    wp->cx = ww;
    wp->cy = wh;
  }
}

// Goes straight to SetFullScreen, past the request hooks and the toggle gap. The answer is the
// mode after the attempt, so a refused switch shows in it; without arguments it just reports the
// mode.
int BiFullScreenSet(TArgs& a) {
  if (a.argc >= 1) SetFullScreen(a.Int(1) != 0 ? 1 : 0);
  return IsFullScreen();
}

const TBuiltinDef kScreenModeRows[] = {
    {"fullscreen_set", 0x62374297, TBuiltinKind::Int, BiFullScreenSet},
};

}  // namespace

// Without extern a const object at namespace scope would be local to this source file. The row
// count follows from the array, so a new row needs no other change.
extern const TBuiltinTable kScreenModeBuiltins = {"screen mode", kScreenModeRows,
                                                  sizeof kScreenModeRows / sizeof kScreenModeRows[0]};

int DisplayAspectClass(int width, int height) {
  if (height <= 0) return 2;
  // Whole-number hundredths, cut off: 1024x768 gives 133 and class 0, 1920x1200 gives 160 and
  // class 1, 1920x1080 gives 177 and class 2. A ratio of 1.359 still counts as 135.
  const unsigned ratio = static_cast<unsigned>(width) * 100u / static_cast<unsigned>(height);
  if (ratio <= 135) return 0;
  if (ratio >= 175) return 2;
  return 1;
}

void SwitchScreenMode(int on) {
  if (GetEnvIgnoreScreenMode()) {
    const int n = on ? kSystemCommandFullScreen : kSystemCommandWindowed;
    // The command is requested only if PrepareSystemCommand accepts it; otherwise the request is
    // dropped and the mode stays.
    if (PrepareSystemCommand(n)) RequestSystemCommand(n);
    return;
  }
  SetFullScreen(on);
}

void RequestFullScreen() { SwitchScreenMode(1); }
void RequestWindowed() { SwitchScreenMode(0); }

void ToggleScreenMode(int on) {
  const uint32_t now = timeGetTime();
  // The distance is taken without its sign, so the order of the two clock values does not matter.
  // Ignored toggles leave lastToggle alone, so holding the key down does not extend the gap.
  if (g.toggled && std::abs(static_cast<int64_t>(ClockDiff(now, g.lastToggle))) < kToggleGapMs) return;
  g.toggled = true;
  g.lastToggle = now;
  if (on) {
    if (g.fullRequest) g.fullRequest(); else SetFullScreen(1);
  } else {
    if (g.windowRequest) g.windowRequest(); else SetFullScreen(0);
  }
}

// The one way into ApplyScreenMode besides ReapplyScreenMode. InitWindowedGeometry must come
// first, because it stores the windowed rectangle that the way back needs.
void SetFullScreen(int on) {
  if (g.switching || !Main()) return;
  g.switching = true;
  InitWindowedGeometry();
  PumpMessages();
  ApplyScreenMode(on ? 1 : 0);
  PumpMessages();
  g.switching = false;
}

int IsFullScreen() { return g.fullScreen; }

void ReapplyScreenMode() {
  if (!Main()) return;
  // Gets past the early return in ApplyScreenMode, which would otherwise see that the mode is
  // already right.
  g.force = 1;
  RefreshGeometry();
  InitWindowedGeometry();
  ApplyScreenMode(g.fullScreen);
  PlaceWindowForMode();
}

// Takes over a new game size and derives the others from it: the full-screen size through the
// caches, the windowed client size and the outer rectangle. It also works before the main window
// exists; then the numbers are set and the repaint is left out.
void SetGameScreenSize(int w, int h, int register_geometry) {
  if (g.minBaseW < 0) {
    g.minBaseW = w / 2;
    g.minBaseH = h / 2;
  }
  // The height of frame, menu and caption together, from which EnterFullScreen builds the menu
  // zones.
  g.captionH = GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION);
  g.gameW = w;
  g.gameH = h;
  g.presentW = w;
  g.presentH = h;
  g.chosenW = PickFullScreenWidth(w, h);
  g.chosenH = PickFullScreenHeight(w, h);
  g.fsW = g.chosenW;
  g.fsH = g.chosenH;
  g.winClientW = w;
  g.winClientH = h;
  // The windowed size follows the game size, so that the size rules fit the
  // window to a new one (change_screen_size).
  if (g.geometryInitialised && Main()) {
    g.windowedRect = WindowedOuter(g.windowedRect.left, g.windowedRect.top);
  }
  if (register_geometry > 0 && Main()) InitWindowedGeometry();
  if (!Main()) return;
  PumpMessages();
  InvalidateRect(Main(), nullptr, 1);
  PumpMessages();
}

int PickFullScreenWidth(int w, int h) { return PickSize(&g.chosenW, w, h, false); }
int PickFullScreenHeight(int w, int h) { return PickSize(&g.chosenH, w, h, true); }

int GetClientWidth() {
  RECT r{0, 0, 0, 0};
  GetClientRect(Main(), &r);
  return Width(r);
}

int GetClientHeight() {
  RECT r{0, 0, 0, 0};
  GetClientRect(Main(), &r);
  return Height(r);
}

// A non-null out is filled even when the answer is false, and then holds the kUnknown marker, so
// the result must be checked before the rectangle is used.
bool GetWindowedRect(RECT* out) {
  if (!out) return false;
  *out = g.currentRect;
  return Known(g.currentRect);
}

// Picks one of four layouts, in this order: minimised, scaled to the client area, half or full
// size, and full screen by fit mode. The scales passed in count in the second and third; full
// screen works out its own from the display size.
void SetWindowGeometry(int cw, int ch, int gw, int gh, double sx, double sy) {
  const int gW = g.gameW, gH = g.gameH;
  const int fsW = EffectiveFsW(), fsH = EffectiveFsH();
  // Half scale belongs to stretch mode 2. In full screen it also needs fit mode 0 and a display at
  // least as wide as the game.
  ScreenSetHalfScale(g.stretchMode == 2 && (!g.fullScreen || (fsW >= gW && g.fitMode == 0)) ? 1 : 0);
  // The single exit of all layouts, so presentW and presentH in g agree with what the screen layer
  // was told.
  auto hand = [&](int pw, int ph, double scx, double scy, int ox, int oy) {
    g.presentW = pw;
    g.presentH = ph;
    ScreenSetPresentSize(cw, ch, pw, ph, scx, scy);
    ScreenSetCenterOffset(ox, oy);
  };
  if (Main() && IsIconic(Main())) {
    hand(gW, gH, 1, 1, (fsW - gW) / 2, (fsH - gH) / 2);
    return;
  }
  if (D3dIsActive() || (!g.fullScreen && g.stretchMode != 2)) {
    // The offset is half of the space left over: a 1000x600 area with an 800x600 picture at scale
    // 1 gives offsets 100 and 0.
    const double s = std::min(sx, sy);
    const int pw = ToInt(gw * s), ph = ToInt(gh * s);
    hand(pw, ph, s, s, (cw - pw) / 2, (ch - ph) / 2);
    return;
  }
  if ((!g.fullScreen || g.fitMode == 2) && g.stretchMode == 2) {
    // Just two sizes exist here: if either scale is below 1 the picture is halved, else it is
    // shown at full size.
    const double s = (sx < 1 || sy < 1) ? 0.5 : 1.0;
    const int pw = ToInt(gW * s), ph = ToInt(gH * s);
    hand(pw, ph, s, s, (cw - pw) / 2, (ch - ph) / 2);
    return;
  }
  // Full screen: the fit mode decides how the picture fills the display size.
  const double rx = static_cast<double>(fsW) / gW, ry = static_cast<double>(fsH) / gH;
  // For an 800x600 game on a 1920x1080 display the ratios are 2.4 and 1.8. Fit 1 takes 1.8 and
  // shows 1440x1080 with 240 free on each side, while fit 0 shows 800x600 at offset 560, 240.
  const double s = std::min(rx, ry);
  int fit = g.fitMode;
  // A display narrower than the game cannot hold the unscaled width that fits 0, 2 and 3 use, so
  // the picture is scaled down whatever the setting says.
  if (fsW < gW) fit = 1;
  switch (fit) {
    case 0:
      hand(gW, gH, 1, 1, (fsW - gW) / 2, (fsH - gH) / 2);
      break;
    case 1: {
      const int pw = ToInt(gW * s), ph = ToInt(gH * s);
      hand(pw, ph, s, s, (fsW - pw) / 2, (fsH - ph) / 2);
      break;
    }
    case 2: {
      // The picture is as high as the scale makes it: the height is handed
      // over once scaled, not scaled a second time.
      const double v = gW == 1024 ? 1.3 : 1.2;
      const int ph = ToInt(gH * v);
      hand(gW, ph, 1, v, (fsW - gW) / 2, (fsH - ph) / 2);
      break;
    }
    case 3: {
      // Stretches the height alone, up to the full display height, and leaves the width unscaled.
      const int ph = ToInt(gH * ry);
      hand(gW, ph, 1, ry, (fsW - gW) / 2, (fsH - ph) / 2);
      break;
    }
    case 4: {
      const int ph = ToInt(gH * ry);
      hand(gW, ph, 1.05, ry, 0, (fsH - ph) / 2);
      break;
    }
    // A fit value outside 0 to 4 hands nothing over, so the previous presentation stays in force.
    default:
      break;
  }
}

void ShrinkWindowToHalf() {
  HWND w = Main();
  RECT r;
  GetWindowRect(w, &r);
  // The client area is halved but the status bar keeps its full height. Frame and menu are added
  // afterwards because they do not shrink either.
  RECT n{r.left, r.top, r.left + g.winClientW / 2, r.top + g.winClientH / 2 + g.statusBarH};
  int iw = 0, ih = 0;
  WindowedInsets(&iw, &ih);
  MoveWindow(w, r.left, r.top, Width(n) + iw, Height(n) + ih, 1);
}

int GetWideClientHeight() {
  const int h = GetEnvClientHeight();
  // Multiplies before dividing to keep the whole-number result exact where it can be: 600 becomes
  // 450.
  return ProgramRegReadInt("WideMode", 0) != 0 ? h * 3 / 4 : h;
}

void SetStretchMode(int free_fix_client_area) { g.stretchMode = free_fix_client_area; }
void SetFitMode(int mode) { g.fitMode = mode; }

void SetFullScreenFit(int value) {
  // The default is used when the registry has no value, and the next line stores it, so later
  // calls with -1 read it back.
  if (value == -1) value = ProgramRegReadInt("FullScreenFit", GetEnvFitToScreen() == 2 ? 1 : 0);
  ProgramRegWriteInt("FullScreenFit", value);
  g.fitMode = value;
}

void SetShrinkOption(int option) { g.shrinkOption = option; }
void SetWideOption(int option) { g.wideOption = option; }

void SetFullScreenWidthSetting(int width) {
  g.widthSetting = width;
  // Also replaces the cached choice. A width of -1 empties the cache, and the next
  // SetGameScreenSize searches again.
  g.chosenW = width;
  g.widthCopy = width;
}

void SetFullScreenHeightSetting(int height) {
  g.heightSetting = height;
  g.chosenH = height;
}

void SetDisplayFreqBits(int frequency, int bits) {
  g.frequency = frequency;
  g.bits = bits;
}
void SetSavedFullScFreq(int frequency) { g.savedFrequency = frequency; }
void SetSavedFullScBits(int bits) { g.savedBits = bits; }
void SetFullScreenKey(int vk) { g.toggleKey = vk; }
void SetFullScreenRequestHook(void (*hook)()) { g.fullRequest = hook; }
void SetWindowRequestHook(void (*hook)()) { g.windowRequest = hook; }
void SetAfterWindowHook(int (*hook)(int)) { g.afterWindow = hook; }

void EnableImeInput() {
  g.imeEnabled = 1;
  // imeHandlerAdded records whether the handler is in the chain, so repeated calls of either
  // function neither add it twice nor remove it when it is absent.
  if (g.imeHandlerAdded) RemoveWindowHandler(&ImeMessageHandler);
  g.imeHandlerAdded = false;
}

void DisableImeInput() {
  g.imeEnabled = 0;
  if (!g.imeHandlerAdded) AddWindowHandler(&ImeMessageHandler);
  g.imeHandlerAdded = true;
}

int ImeMessageHandler(HWND, UINT msg, WPARAM wp, LPARAM) {
  // Answers these two notifications itself with result 0 and returns 1; other messages are left
  // alone with 0.
  if (msg == WM_IME_NOTIFY && (wp == 1 || wp == 2)) {
    SetHandlerResult(0);
    return 1;
  }
  return 0;
}

// Just sets the flags. The caption of a bar that is on show is not taken down here; that is the
// work of FsMenuBarShow.
void FsMenuBarEnable(int on) {
  g.menuEnabled = on ? 1 : 0;
  g.menuShown = 0;
}

void FsMenuBarShow(int on) {
  on = on ? 1 : 0;
  if (!g.menuEnabled || g.menuShown == on) return;
  // Set before the caption is changed, because SetFullScreenCaption pumps messages and a repeated
  // request from there must find the state already reached.
  g.menuShown = on;
  if (g.fullScreen) SetFullScreenCaption(on);
}

void FsMenuBarTrack(int x, int y) {
  if (g.menuShown) {
    if (!InRectInclusive(g.stayZone, x, y)) FsMenuBarShow(0);
  } else if (InRectHalfOpen(g.triggerZone, x, y)) {
    FsMenuBarShow(1);
  }
}

// Zones set here last until the next EnterFullScreen, which computes both anew from the monitor.
void FsMenuBarSetZones(const RECT& stay, const RECT& trigger) {
  g.stayZone = stay;
  g.triggerZone = trigger;
}

int FsMenuBarIsShown() { return g.menuShown; }
int FsMenuBarIsEnabled() { return g.menuEnabled; }

// Turns window messages into switches and keeps the geometry rules of both modes. Where it gives
// the answer itself it calls SetHandlerResult and returns 1; otherwise it returns 0, even if it
// has changed the data behind lp.
int ScreenModeHandler(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (window != Main()) return 0;
  if (msg == WM_WINDOWPOSCHANGED) {
    if (IsIconic(window) && g.fullScreen) {
      // A minimised window cannot stay over the monitor: full screen ends at
      // once, whatever the last toggle or the script's say over modes.
      SetFullScreen(0);
    } else if (IsZoomed(window)) {
      // Maximising is used as a request to switch. The window is restored first, so that it is no
      // longer zoomed when the switch starts and when later position messages arrive.
      SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
      ToggleScreenMode(g.fullScreen ? 0 : 1);
    }
    // The movie rectangle follows the client area wherever the window went.
    PlaceMovieWindow();
    return 0;
  }
  // The toggle key counts as a plain key press. Alt+F4 arrives as WM_SYSKEYDOWN and so does not
  // match the default F4, while Alt+Enter is accepted through that very message.
  const bool toggle_key = (msg == WM_KEYDOWN && static_cast<int>(wp) == g.toggleKey) ||
                          (msg == WM_SYSKEYDOWN && wp == static_cast<WPARAM>(VK_RETURN));
  if (g.fullScreen) {
    switch (msg) {
      case WM_SIZE:
        if (wp == SIZE_RESTORED) {
          const int x = LOWORD(static_cast<uintptr_t>(lp)), y = HIWORD(static_cast<uintptr_t>(lp));
          const double s = std::min(static_cast<double>(x) / g.gameW, static_cast<double>(y) / g.gameH);
          SetWindowGeometry(x, y, g.gameW, g.gameH, s, s);
        }
        return 0;
      case WM_WINDOWPOSCHANGING: {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
        if (!pos) return 0;
        pos->x = g.fullRect.left;
        pos->y = g.fullRect.top;
        pos->cx = Width(g.fullRect);
        pos->cy = Height(g.fullRect);
        // Clearing both flags makes the rectangle above count even for calls that meant to change
        // just the z-order or the frame, so in full screen each position request ends at fullRect.
        pos->flags &= ~(SWP_NOMOVE | SWP_NOSIZE);
        SetHandlerResult(0);
        return 1;
      }
      case WM_DISPLAYCHANGE:
        LeaveFullScreen(0);
        return 0;
      case WM_SYSCOMMAND:
        // The system uses the low four bits of a WM_SYSCOMMAND value for itself, so they are
        // masked off before the comparison.
        if ((wp & 0xFFF0) == SC_KEYMENU) FsMenuBarShow(1);
        return 0;
      case WM_MENUSELECT:
        // This pair of values is how Windows reports that a menu has been closed, and the bar goes
        // away with it.
        if (HIWORD(wp) == 0xFFFF && lp == 0) FsMenuBarShow(0);
        return 0;
      case WM_POWERBROADCAST:
        if (wp == 0) ToggleScreenMode(0);
        return 0;
      default:
        if (toggle_key) ToggleScreenMode(0);
        return 0;
    }
  }
  switch (msg) {
    case WM_GETMINMAXINFO: {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
      if (!mmi) return 0;
      // A first game size of 800x600 gives a base of 400x300 and so a smallest window of 416x350.
      // The fixed values keep very small games from falling below 320x240.
      mmi->ptMinTrackSize.x = std::max(g.minBaseW + 16, 320);
      mmi->ptMinTrackSize.y = std::max(g.minBaseH + 50, 240);
      // Raises the limits of the system if needed, since Windows would otherwise cut a window
      // whose game is larger than the screen down to its default limit.
      const int mw = Width(g.windowedRect) + 100, mh = Height(g.windowedRect) + 100;
      mmi->ptMaxSize.x = std::max(mmi->ptMaxSize.x, mw);
      mmi->ptMaxSize.y = std::max(mmi->ptMaxSize.y, mh);
      mmi->ptMaxTrackSize.x = std::max(mmi->ptMaxTrackSize.x, mw);
      mmi->ptMaxTrackSize.y = std::max(mmi->ptMaxTrackSize.y, mh);
      SetHandlerResult(0);
      return 1;
    }
    case WM_SIZE:
      if (wp == SIZE_RESTORED) WindowedSize(LOWORD(static_cast<uintptr_t>(lp)), HIWORD(static_cast<uintptr_t>(lp)));
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      // Requests that do not change the size are left alone, because their cx and cy carry no
      // meaning.
      if (pos && !(pos->flags & SWP_NOSIZE)) WindowedSizeRules(pos);
      return 0;
    }
    default:
      if (toggle_key) ToggleScreenMode(1);
      return 0;
  }
}

// The options and size settings must be in place before SetGameScreenSize, which searches the
// display modes with them and caches the result. Frequency and depth may follow, as they are read
// first when full screen is entered.
void ScreenLayerSetup(int client_w, int client_h, int development) {
  SetShrinkOption(GetRegSyukusyou());
  SetWideOption(GetEnvDetectWideMonitor() ? GetMonitorAspectClass() : 0);
  SetFullScreenWidthSetting(GetRegWidth3());
  SetFullScreenHeightSetting(GetRegHeight3());
  SetGameScreenSize(client_w, client_h, development);
  if (GetEnvUseDirect3D()) {
    D3dSetVSync(RegTableInt("GpuVSync") != 0);
    D3dCreate(client_w, client_h);
  }
  SetDisplayFreqBits(GetFullScFreq(), GetFullScBits());
  SetSavedFullScFreq(GetFullScFreq());
  SetSavedFullScBits(GetFullScBits());
}

// From here on toggles reach SwitchScreenMode, where the script can take them over, instead of
// going directly to SetFullScreen.
void InstallScreenHooks() {
  SetFullScreenRequestHook(&RequestFullScreen);
  SetWindowRequestHook(&RequestWindowed);
  SetPopupHook(&RequestWindowed);
  SetDialogHook(&RequestWindowed);
  DisableImeInput();
  if (GetEnvRivMenu()) SetFullScreenKey(VK_F2);
}

// Returns a copy of the fields, so a caller cannot change the live state through it.
TScreenModeState ScreenModeGetState() {
  TScreenModeState s;
  s.gameW = g.gameW;
  s.gameH = g.gameH;
  s.fsW = g.fsW;
  s.fsH = g.fsH;
  s.chosenW = g.chosenW;
  s.chosenH = g.chosenH;
  s.widthSetting = g.widthSetting;
  s.heightSetting = g.heightSetting;
  s.widthCopy = g.widthCopy;
  s.fullRect = g.fullRect;
  s.windowedRect = g.windowedRect;
  s.currentRect = g.currentRect;
  s.entryRect = g.entryRect;
  s.fullScreen = g.fullScreen;
  s.stretchMode = g.stretchMode;
  s.fitMode = g.fitMode;
  s.shrinkOption = g.shrinkOption;
  s.wideOption = g.wideOption;
  s.toggleKey = g.toggleKey;
  s.searchFound = g.searchFound;
  s.menuEnabled = g.menuEnabled;
  s.menuShown = g.menuShown;
  s.stayZone = g.stayZone;
  s.triggerZone = g.triggerZone;
  s.imeEnabled = g.imeEnabled;
  return s;
}

void ResetScreenModeState() {
  // Both handlers leave the chain before the state is replaced. The new state has forgotten that
  // they were added, so the next set-up will add them again.
  RemoveWindowHandler(&ScreenModeHandler);
  RemoveWindowHandler(&ImeMessageHandler);
  ChangeDisplaySettingsA(nullptr, 0);
  g = TScreenMode();
}
