/*
 * Fills the full-screen size list and runs two dialog procedures over it: a modal dialog of its
 * own and a page inside the configuration dialog. Both go through one shared procedure whose page
 * flag picks the control ids, the list slot and the way of closing. Opening builds the list and
 * copies the current settings into the controls. Nothing is stored until OK, when the combo index
 * is turned back into a row of that same list, the settings are written and the screen mode is
 * applied again.
 */
#include "shell/screen_options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/env.h"
#include "files/msgbox.h"
#include "files/registry.h"
#include "platform/display.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/screen_mode.h"
#include "vm/run_control.h"

namespace {

constexpr int kResolutionCombo = 1009;
constexpr int kTopmostBox = 1005;
constexpr int kDialogFitBox = 1006;
constexpr int kPageFitBox = 1008;
// 1006 is the fit box in the dialog but the save-position box on the page, so an id is only
// meaningful together with the page flag.
constexpr int kPageSavePositionBox = 1006;
constexpr int kWindowRadio = 1054;
constexpr int kFullScreenRadio = 1055;
constexpr int kResetCommand = 1000;

// One table per dialog: the dialog and the page may both be open.
TResolutionList g_lists[2];

int FitBoxOf(bool page) { return page ? kPageFitBox : kDialogFitBox; }

// FullScreenFit as the fit box shows it: on by default with the accelerated
// presenter, else off.
int StoredFit() { return ProgramRegReadInt("FullScreenFit", GetEnvUseDirect3D() ? 1 : 0); }

// Row and text share one index. A full list drops further rows silently.
void AddRow(TResolutionList* list, const char* text, TResolutionEntry row) {
  if (list->count >= kResolutionRowsMax) return;
  list->rows[list->count] = row;
  list->texts[list->count] = text;
  ++list->count;
}

// Without the accelerated presenter, each row added here stands at the index equal to its wide
// value (0 to 4). ResetPage relies on that when it selects a row by GetFullScWide5(), so keep the
// order.
void AddFixedRows(TResolutionList* list) {
  if (GetEnvUseDirect3D()) {
    AddRow(list, "起動時の解像度(推奨)", {0, 0, 1, -1, -1});
    list->selected = 0;
    return;
  }
  const int detect = GetEnvDetectWideMonitor();
  const int aspect = GetMonitorAspectClass();
  AddRow(list, detect ? "標準(4:3優先)/高速" : "標準", {0, 0, 0, 0, 0});
  if (detect && aspect != 0) {
    AddRow(list, "標準(16:10優先)/高速", {0, 0, 1, 0, 0});
    AddRow(list, "標準(16:9優先)/高速", {0, 0, 2, 0, 0});
    const int cw = GetEnvClientWidth(), ch = GetEnvClientHeight();
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    int w = 0, h = 0;
    // The enlarged size is the next step up from the game's size, and only if the screen can hold
    // it: an 800x600 game on a 1280x800 screen gets 1024x768, while a 1024x768 game on 1440x900
    // gets no scaled rows because 900 is below 1024.
    if (cw == 800 && ch == 600 && sw >= 1024 && sh >= 768) {
      w = 1024;
      h = 768;
    } else if (cw == 1024 && ch == 768 && sw >= 1280 && sh >= 1024) {
      w = 1280;
      h = 1024;
    }
    if (w != 0) {
      AddRow(list, "ワイド対策 - 最適化拡大/やや高速", {0, 0, 3, w, h});
      if (aspect == 1) AddRow(list, "ワイド対策 - 最適化拡大２/中速", {0, 0, 4, w, h});
    }
  }
  // The default row follows the monitor's aspect class, which works because index and wide value
  // agree; the clamp keeps it inside the list. AddDisplayModes may move it later.
  list->selected = detect ? std::min(aspect, list->count - 1) : 0;
}

// The wide value is left out of the comparison because it is derived from width and height.
bool Listed(const TResolutionList& list, const DEVMODEA& m) {
  for (int i = 0; i < list.count; ++i) {
    const TResolutionEntry& r = list.rows[i];
    if (r.rate == static_cast<int32_t>(m.dmDisplayFrequency) && r.depth == static_cast<int32_t>(m.dmBitsPerPel) &&
        r.width == static_cast<int32_t>(m.dmPelsWidth) && r.height == static_cast<int32_t>(m.dmPelsHeight))
      return true;
  }
  return false;
}

void AddDisplayModes(TResolutionList* list) {
  const int detect = GetEnvDetectWideMonitor();
  const int cw = GetEnvClientWidth(), ch = GetEnvClientHeight();
  // Lower bound for a mode: the game's size, but no more than the current screen, so a small
  // screen still gets rows. The shrink settings lower it further: with 0 or 1, a need of 1280x720
  // becomes 1024x512; with 2, 800x450.
  int need_w = std::min(cw, GetSystemMetrics(SM_CXSCREEN));
  int need_h = std::min(GetWideClientHeight(), GetSystemMetrics(SM_CYSCREEN));
  const int shrink = GetRegSyukusyou();
  if (shrink == 0 || shrink == 1) {
    need_w = std::min(need_w, 1024);
    need_h = std::min(need_h, 512);
  } else if (shrink == 2) {
    need_w = std::min(need_w, 800);
    need_h = std::min(need_h, 450);
  }
  const int freq = GetFullScFreq(), bits = GetFullScBits(), wide5 = GetFullScWide5();
  const int reg_w = GetRegWidth3(), reg_h = GetRegHeight3();
  DEVMODEA m;
  for (DWORD n = 0; EnumDisplaySettingsA(nullptr, n, &m); ++n) {
    const int w = static_cast<int>(m.dmPelsWidth), h = static_cast<int>(m.dmPelsHeight);
    const int depth = static_cast<int>(m.dmBitsPerPel), rate = static_cast<int>(m.dmDisplayFrequency);
    // Without wide-monitor detection only the game's exact client size is offered, which matches
    // ApplyChoice, where the client size is then used whatever the row says.
    if (!detect && !(w == cw && h == ch && depth >= 15)) continue;
    if (Listed(*list, m)) continue;
    // The height test also protects the division by h below.
    if (w < need_w || h < need_h || depth < 15 || h <= 0) continue;
    if (list->count >= kResolutionRowsMax) break;
    char text[64];
    if (rate != 0) {
      snprintf(text, sizeof text, "%dx%d %dBit %dHz", w, h, depth, rate);
    } else {
      snprintf(text, sizeof text, "%dx%d %dBit", w, h, depth);
    }
    // Wide means a ratio above 1.35, just over 4:3: 1024x768 gives 133 and 0, 1280x800 gives 160
    // and 1.
    const int wide = static_cast<int64_t>(w) * 100 / h > 135 ? 1 : 0;
    // The count is the index the row is about to take. This holds because the full-list check
    // above has already run, so AddRow cannot drop it.
    if (rate == freq && depth == bits && wide == wide5 && w == reg_w && h == reg_h) list->selected = list->count;
    AddRow(list, text, {rate, depth, wide, w, h});
  }
}

// Strings go in by row order, since ApplyChoice uses the combo index directly as the row index.
void FillCombo(HWND dialog, const TResolutionList& list) {
  SendDlgItemMessageA(dialog, kResolutionCombo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < list.count; ++i)
    SendDlgItemMessageA(dialog, kResolutionCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list.texts[i].c_str()));
  SendDlgItemMessageA(dialog, kResolutionCombo, CB_SETCURSEL, static_cast<WPARAM>(list.selected), 0);
}

void CheckBox(HWND dialog, int id, int on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
// Gives exactly 0 or 1, so the result can be compared with a stored setting.
int Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0; }

void CheckModeRadio(HWND dialog) {
  CheckRadioButton(dialog, kWindowRadio, kFullScreenRadio, IsFullScreen() ? kFullScreenRadio : kWindowRadio);
}

void Init(HWND dialog, bool page) {
  if (!page) CenterWindow(dialog, GetParent(dialog));
  CheckBox(dialog, kTopmostBox, GetTopmostFlag());
  if (page) {
    CheckModeRadio(dialog);
    CheckBox(dialog, kPageSavePositionBox, GetSaveScreenpos());
  }
  const int fit = FitBoxOf(page);
  CheckBox(dialog, fit, StoredFit());
  if (GetEnvUseDirect3D()) {
    // The accelerated presenter always scales: shown, not offered.
    SetDlgItemTextA(dialog, fit, "全画面時に拡大する");
    EnableWindow(GetDlgItem(dialog, fit), 0);
  }
  // When the fit option is off, the box is removed altogether; ApplyChoice therefore reads it only
  // under the same condition.
  if (GetEnvFitToScreen() == 0) DestroyWindow(GetDlgItem(dialog, fit));
  TResolutionList& list = g_lists[page ? 1 : 0];
  BuildResolutionList(&list);
  FillCombo(dialog, list);
  if (!page) SetFocus(GetDlgItem(dialog, IDOK));
}

void ApplyChoice(HWND dialog, bool page) {
  const TResolutionList& list = g_lists[page ? 1 : 0];
  const LRESULT sel = SendDlgItemMessageA(dialog, kResolutionCombo, CB_GETCURSEL, 0, 0);
  // With no selection the index is negative, and the all-zero row stands in, the same values as
  // the first standard row.
  const TResolutionEntry row = sel >= 0 && sel < list.count ? list.rows[sel] : TResolutionEntry{0, 0, 0, 0, 0};
  if (page) {
    SetTopmost(Checked(dialog, kTopmostBox));
    SetSaveScreenpos(Checked(dialog, kPageSavePositionBox));
  } else {
    // The menu command applies it once the dialog is gone.
    SetTopmostFlag(Checked(dialog, kTopmostBox));
  }
  // The full-screen fit holds more than the box's 0 or 1: scaled row 3 stores the aspect class
  // plus one (class 1 gives 2), and row 4 stores 4. For these rows the fit box is ignored.
  if (row.wide == 3) {
    SetFullScreenFit(GetMonitorAspectClass() + 1);
  } else if (row.wide == 4) {
    SetFullScreenFit(4);
  } else if (GetEnvFitToScreen()) {
    const int box = Checked(dialog, FitBoxOf(page));
    // A changed fit goes back to window mode before the new value is set.
    if (box != ProgramRegReadInt("FullScreenFit", 0)) SwitchScreenMode(0);
    SetFullScreenFit(box);
  }
  // All five values must match the current ones to skip this block, so pressing OK without a
  // change does not rewrite the mode.
  if (row.rate != GetFullScFreq() || row.depth != GetFullScBits() || row.wide != GetFullScWide5() ||
      row.width != GetRegWidth3() || row.height != GetRegHeight3()) {
    SetSavedFullScFreq(row.rate);
    SetSavedFullScBits(row.depth);
    ProgramRegWriteInt("FullScWide5", row.wide);
    ProgramRegWriteInt("RegWidth3", row.width);
    ProgramRegWriteInt("RegHeight3", row.height);
    SwitchScreenMode(0);
    if (GetEnvDetectWideMonitor()) {
      SetWideOption(row.wide);
      SetFullScreenWidthSetting(GetRegWidth3());
      SetFullScreenHeightSetting(GetRegHeight3());
    } else {
      SetWideOption(0);
      SetFullScreenWidthSetting(GetEnvClientWidth());
      SetFullScreenHeightSetting(GetEnvClientHeight());
    }
    SetGameScreenSize(GetEnvClientWidth(), GetEnvClientHeight(), GetReleaseMode() != 1 ? 1 : 0);
    SetDisplayFreqBits(row.rate, row.depth);
  }
  // The page's radio comes after the size and fit are set, so a switch to full screen starts from
  // the new choices. The dialog has no such radio.
  if (page) SwitchScreenMode(Checked(dialog, kWindowRadio) ? 0 : 1);
  SetShrinkOption(GetRegSyukusyou());
  ReapplyScreenMode();
}

// Changes the controls only; the values take effect if OK follows. The radio returns to the mode
// in use now, not to a fixed default.
void ResetPage(HWND dialog) {
  const int row = GetEnvUseDirect3D() ? 0 : GetFullScWide5();
  SendDlgItemMessageA(dialog, kResolutionCombo, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
  CheckModeRadio(dialog);
  CheckBox(dialog, kTopmostBox, 0);
  CheckBox(dialog, kPageSavePositionBox, 1);
  CheckBox(dialog, kPageFitBox, StoredFit());
}

INT_PTR Proc(HWND dialog, UINT msg, WPARAM wp, bool page) {
  switch (msg) {
    case WM_INITDIALOG:
      Init(dialog, page);
      return page ? 1 : 0;  // the dialog has put the focus on OK itself
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          ApplyChoice(dialog, page);
          if (page) {
            // The page is a child window and is destroyed directly; EndDialog belongs to the modal
            // dialog, with 1 for OK and 2 for cancel.
            DestroyWindow(dialog);
          } else {
            EndDialog(dialog, 1);
          }
          return 1;
        case IDCANCEL:
          if (page) {
            DestroyWindow(dialog);
          } else {
            EndDialog(dialog, 2);
          }
          return 1;
        case kResetCommand:
          if (page) ResetPage(dialog);
          return 1;
        default:
          return 0;
      }
    case WM_RBUTTONDOWN:
      if (page) return 0;
      // Posted as a cancel command, so a right click closes through the same path as the button,
      // after this message is done.
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      return 1;
    case WM_PARENTNOTIFY:
      // The right button on one of its controls counts as a press in it.
      if (page || LOWORD(wp) != WM_RBUTTONDOWN) return 0;
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      return 1;
    case WM_CLOSE:
      if (page) return 0;
      EndDialog(dialog, 2);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// Fixed rows must come first, both for their index rule and so that `fixed` marks where the
// display modes begin. The list can be reused, since count and selected are cleared here.
void BuildResolutionList(TResolutionList* list) {
  list->count = 0;
  list->selected = 0;
  AddFixedRows(list);
  list->fixed = list->count;
  AddDisplayModes(list);
}

// Returns only after the dialog has ended; its result is not used, as OK has applied the choices
// by then.
void OpenScreenOption() {
  RunDialogHook();
  DialogBoxParamA(nullptr, "SCREENOPTION", GetMainWindow(), &ScreenOptionDialogProc, 0);
}

INT_PTR ScreenOptionDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) { return Proc(dialog, msg, wp, false); }
INT_PTR ScreenOptionPageProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) { return Proc(dialog, msg, wp, true); }

// Read at start too: when 0, the window is created at the system's default place and a saved
// full-screen mode is not restored.
int GetSaveScreenpos() { return RegTableInt("SaveScreenpos"); }
void SetSaveScreenpos(int value) { ProgramRegWriteInt("SaveScreenpos", value); }
