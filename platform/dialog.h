// Dialogs as a model: a dialog is a popup window (or, for a page, a child
// window) holding control windows by id, made from a template registered by
// name. Dialog procedures see the Windows messages they are written for:
// WM_INITDIALOG, WM_COMMAND (BN_CLICKED, CBN_SELCHANGE, EN_CHANGE,
// STN_CLICKED), WM_HSCROLL and WM_VSCROLL from track bars, WM_NOTIFY from tab
// controls and list views, WM_TIMER, WM_PARENTNOTIFY and WM_RBUTTONDOWN for
// right clicks, WM_CLOSE. Controls keep their values, texts, items and
// enabled and visible states here and answer the control messages below.
//
// What the user does reaches a dialog as a user action (a click, a new track
// bar position, a choice in a list, typed text, a key): the view that draws
// the dialogs in the game window queues them while it draws, and they are
// applied afterwards, outside any drawing, by the dialog's own window; a
// dialog procedure therefore never runs while a frame is being drawn. In the
// headless backend (and when nobody can see the screen) a scripted user
// supplies the actions; a modal dialog it has nothing more for is cancelled.
//
// Texts are Shift-JIS throughout; the view converts at its edge.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/win32.h"
#include "platform/window.h"

typedef intptr_t INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// --- templates -------------------------------------------------------------
// The kinds of control a template places. Each becomes a control window of
// the matching class and base style.
enum class TDialogItemKind : uint8_t {
  PushButton,       // "BUTTON", BS_PUSHBUTTON
  DefPushButton,    // the button Enter presses
  CheckBox,         // BS_CHECKBOX: the procedure sets the check
  AutoCheckBox,     // toggles itself when clicked
  RadioButton,
  AutoRadioButton,  // checks itself and clears the others of its group
  GroupBox,
  Text,             // "STATIC": SS_LEFT unless the style says SS_CENTER / SS_RIGHT
  Link,             // a static painted as a link, SS_NOTIFY: clicks send STN_CLICKED
  Icon,             // a static showing the icon resource named by its text
  Picture,          // a static showing pixels set by SetDialogItemPixels
  Edit,
  ComboBox,         // a drop-down list (CBS_DROPDOWNLIST)
  TrackBar,
  ListView,         // report view
  TabControl,
};

// Positions and sizes are dialog units, as in Windows templates: one
// horizontal unit is a quarter of the dialog font's average character
// width, one vertical unit an eighth of its height (kDialogBaseX x
// kDialogBaseY pixels).
struct TDialogItemTemplate {
  TDialogItemKind kind;
  int id;
  const char* text;  // Shift-JIS
  int x, y, cx, cy;
  DWORD style = 0;   // kind-specific bits (SS_CENTER, ES_MULTILINE, TBS_VERT, ...), WS_GROUP, WS_DISABLED
  bool hidden = false;  // not shown until the procedure shows it
};

struct TDialogTemplate {
  const char* name = nullptr;
  const char* caption = "";  // Shift-JIS
  int x = 0, y = 0, cx = 0, cy = 0;
  // WS_CHILD for a page placed inside another dialog; DS_CENTER centres a
  // dialog on the screen when it is made.
  DWORD style = 0;
  std::vector<TDialogItemTemplate> items;
};

constexpr int kDialogBaseX = 6;
constexpr int kDialogBaseY = 12;
constexpr DWORD DS_CENTER = 0x0800;

// Registers (or replaces) a template under its name; the resource layer
// registers the program's templates at start-up.
void DialogRegisterTemplate(const TDialogTemplate& tpl);
bool DialogTemplateExists(const char* name);
// The names registered, sorted (tests, diagnostics).
std::vector<std::string> DialogTemplateNames();

// --- dialogs -------------------------------------------------------------------
// Runs the dialog modally: the owner is disabled while it runs and messages
// keep flowing through the dialog's own loop (a quit message ends the
// process as in PumpMessages). Answers what EndDialog was given, or -1 when
// the template is unknown or the dialog cannot be made.
INT_PTR DialogBoxParamA(void* instance, const char* template_name, HWND owner, DLGPROC proc, LPARAM param);
// A modeless dialog (or, with a WS_CHILD template, a page of `parent`): shown
// at once when its template has WS_VISIBLE, else by ShowWindow. Null when the
// template is unknown. A modeless dialog ends with DestroyWindow.
HWND CreateDialogParamA(void* instance, const char* template_name, HWND parent, DLGPROC proc, LPARAM param);
// Ends a modal dialog with `result` once its procedure returns; a modeless
// dialog is hidden and marked ended. False for a window that is no dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
// Dialog units to pixels, in place.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// Whether the window is a dialog of this layer, and its template's name.
bool IsDialogWindow(HWND window);
std::string DialogTemplateName(HWND dialog);

// --- controls --------------------------------------------------------------------
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp);
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
// Copies at most size - 1 bytes (cut at a character boundary); the length.
UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and clears the other buttons from first to last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
// A Picture control's pixels (ARGB, top row first), shown at their own size
// from the control's top-left corner; an empty image clears it.
void SetDialogItemPixels(HWND control, const uint32_t* argb, int width, int height);
// What a Picture (or Icon) control shows: its pixels and size (empty: none).
std::vector<uint32_t> DialogItemPixels(HWND control, int* width, int* height);
// A Text control painted as a link (blue, underlined, STN_CLICKED on click).
void SetDialogItemLink(HWND control, bool link);

// --- control messages and notifications (the published values) ---------------------
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BN_CLICKED = 0;

constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_BITMAP = 0x000E;
constexpr DWORD SS_NOTIFY = 0x0100;
constexpr UINT STN_CLICKED = 0;

constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETLIMITTEXT = 0x00C5;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EN_CHANGE = 0x0300;

constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr LRESULT CB_ERR = -1;
constexpr UINT CBN_SELCHANGE = 1;

constexpr DWORD TBS_AUTOTICKS = 0x0001;
constexpr DWORD TBS_VERT = 0x0002;
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETTIC = WM_USER + 4;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
// WM_HSCROLL / WM_VSCROLL codes of a track bar (LOWORD of wParam).
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

struct NMHDR {
  HWND hwndFrom;
  uintptr_t idFrom;
  UINT code;
};
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RETURN = static_cast<UINT>(-4);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);

// Tab controls.
struct TCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  char* pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_PARAM = 0x0008;
constexpr UINT TCM_GETITEMCOUNT = 0x1304;
constexpr UINT TCM_GETITEMA = 0x1305;
constexpr UINT TCM_INSERTITEMA = 0x1307;
constexpr UINT TCM_DELETEALLITEMS = 0x1309;
constexpr UINT TCM_GETCURSEL = 0x130B;
constexpr UINT TCM_SETCURSEL = 0x130C;
constexpr UINT TCM_ADJUSTRECT = 0x1328;
constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
constexpr UINT TCN_SELCHANGING = static_cast<UINT>(-552);

// List views (report view).
struct LVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  char* pszText;
  int cchTextMax;
  int iSubItem;
};
struct LVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  char* pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
// A click or double click on a row: NMLISTVIEW's fields and the keys held.
struct NMITEMACTIVATE : NMLISTVIEW {
  UINT uKeyFlags;
};
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
constexpr UINT LVM_GETITEMCOUNT = 0x1004;
constexpr UINT LVM_SETITEMA = 0x1006;
constexpr UINT LVM_INSERTITEMA = 0x1007;
constexpr UINT LVM_DELETEITEM = 0x1008;
constexpr UINT LVM_DELETEALLITEMS = 0x1009;
constexpr UINT LVM_GETNEXTITEM = 0x100C;
constexpr UINT LVM_ENSUREVISIBLE = 0x1013;
constexpr UINT LVM_INSERTCOLUMNA = 0x101B;
constexpr UINT LVM_SETITEMSTATE = 0x102B;
constexpr UINT LVM_GETITEMTEXTA = 0x102D;
constexpr UINT LVM_SETITEMTEXTA = 0x102E;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036;
constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);

// --- what the user does ----------------------------------------------------------
struct TDialogUserAction {
  enum class Kind : uint8_t {
    Click,       // a button, check box, radio button or link
    SetCheck,    // a check box set to `value` (clicked only when it changes)
    Track,       // a track bar dragged to `value` (THUMBTRACK, THUMBPOSITION, ENDTRACK)
    TrackMove,   // a track bar moving under the pointer (THUMBTRACK only)
    TrackEnd,    // the pointer let go of the track bar (ENDTRACK)
    Select,      // a combo box item, a tab or a list row `value` (-1 none)
    Activate,    // a list row `value` double-clicked
    SetText,     // an edit field's text becomes `text`
    RightClick,  // the right button on control `id` (0: the dialog itself)
    Key,         // VK_RETURN or VK_ESCAPE pressed in the dialog
    Close,       // the caption's close box
    Wait,        // the scripted user waits `value` ms with the dialog open
    Call,        // the scripted user looks (tests): `call` runs with the dialog
  };
  Kind kind = Kind::Click;
  int id = 0;
  int value = 0;
  std::string text;  // Shift-JIS
  // Scripted actions naming a template apply only to a dialog made from it.
  std::string template_name;
  std::function<void(HWND dialog)> call;
};

TDialogUserAction DialogUserClick(int id, const char* template_name = "");
TDialogUserAction DialogUserCheck(int id, bool checked, const char* template_name = "");
TDialogUserAction DialogUserTrack(int id, int pos, const char* template_name = "");
TDialogUserAction DialogUserSelect(int id, int index, const char* template_name = "");
TDialogUserAction DialogUserActivate(int id, int row, const char* template_name = "");
TDialogUserAction DialogUserText(int id, const std::string& sjis, const char* template_name = "");
TDialogUserAction DialogUserRightClick(int id, const char* template_name = "");
TDialogUserAction DialogUserKey(int vk, const char* template_name = "");
TDialogUserAction DialogUserWait(int ms, const char* template_name = "");
TDialogUserAction DialogUserCall(std::function<void(HWND)> call, const char* template_name = "");

// Applies one action to the dialog at once, as the user's: disabled or
// hidden controls ignore it. The control is found in the dialog and then in
// its visible pages. False when nothing took it. Call it outside dialog
// procedures (the view and the scripted user do).
bool DialogApplyUserAction(HWND dialog, const TDialogUserAction& action);

// --- headless backend: the scripted user, read back ----------------------------------
// Actions the scripted user takes, in order, in the modal dialogs that open
// next (one per idle turn of a dialog's loop, with 16 ms between turns).
void HeadlessQueueDialogActions(const std::vector<TDialogUserAction>& actions);
size_t HeadlessPendingDialogActions();
struct THeadlessDialog {
  std::string template_name;
  std::string caption;  // Shift-JIS
  bool modal = false;
  bool owned = false;
  INT_PTR result = 0;
  // The scripted user had nothing left for it: it was cancelled (Escape,
  // then an end with IDCANCEL if that was not enough).
  bool unanswered = false;
};
const std::vector<THeadlessDialog>& HeadlessDialogs();
void HeadlessClearDialogs();
