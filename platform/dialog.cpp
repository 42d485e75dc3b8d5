// The dialog layer: templates by name, dialog and control windows with their
// models, the control messages, what the user does, the modal loop and the
// scripted user of runs that nobody watches.
#include "platform/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "platform/backend.h"
#include "platform/exit.h"
#include "platform/presenter.h"
#include "platform/ui_backend.h"
#include "platform/window_backend.h"

namespace {

// Windows itself gives dialog windows this class name.
constexpr const char* kDialogClass = "#32770";
constexpr const char* kControlClass = "OVRANI_DLGITEM";
// Wakes a dialog's window to apply the actions the view queued for it.
constexpr UINT kApplyActionsMessage = 0x7FF0;
// The scripted user's pause between two actions.
constexpr uint32_t kScriptedTurnMs = 16;
// Pixels a tab control's strip of tabs takes above its display area, and the
// margin around that area.
constexpr int kTabStripHeight = 21;
constexpr int kTabMargin = 3;

// One control of a registered template. The text is an owned copy, and position and size stay in
// dialog units until MakeControl turns them into pixels.
struct TTemplateItemRec {
  TDialogItemKind kind;
  int id;
  std::string text;
  int x, y, cx, cy;
  DWORD style;
  bool hidden;
};
struct TTemplateRec {
  std::string name;
  std::string caption;
  int x, y, cx, cy;
  DWORD style;
  std::vector<TTemplateItemRec> items;
};

// A function-local static is built on first use, so a template registered while other globals are
// still being initialised finds the map ready.
std::map<std::string, TTemplateRec>& Templates() {
  static std::map<std::string, TTemplateRec> templates;
  return templates;
}

// All state of the layer except the templates. The two maps own the records, keyed by window
// handle, and the WM_DESTROY branches of the window procedures erase them. A TDialog or TControl
// pointer is therefore good only until a message is sent that may destroy its window.
struct TState {
  std::map<HWND, std::unique_ptr<TDialog>> dialogs;
  // Creation order, which a map sorted by handle value cannot give. DialogWindows reports dialogs
  // in this order.
  std::vector<HWND> order;
  std::map<HWND, std::unique_ptr<TControl>> controls;
  // Consumed from the front. One queue serves all dialogs, so a nested dialog goes on where the
  // outer one stopped.
  std::deque<TDialogUserAction> script;
  std::vector<THeadlessDialog> seen;
};
TState& S() {
  static TState s;
  return s;
}

// Multiplies before dividing, so a size that is not a multiple of 4 (or of 8 vertically) loses
// less than one pixel. Integer division drops the fraction.
int PixelsX(int dlu) { return dlu * kDialogBaseX / 4; }
int PixelsY(int dlu) { return dlu * kDialogBaseY / 8; }

// Lead bytes of two-byte Shift-JIS characters. The gap from 0xA0 to 0xDF holds the single-byte
// katakana, which must count as one byte.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The longest prefix of `text` of at most `n` bytes that ends on a character
// boundary.
size_t CutAtCharacter(const std::string& text, size_t n) {
  // Has to walk from the start, because a trail byte can have the same value as a lead byte. For
  // the bytes 41 82 A0, n = 2 steps to 1, sees that the next character would end at 3, and returns
  // 1; n = 3 returns 3.
  if (text.size() <= n) return text.size();
  size_t i = 0;
  while (i < n) {
    size_t step = IsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    if (i + step > n) break;
    i += step;
  }
  return i;
}

// Returns the bytes copied without the terminator, or the full text length when there is no buffer
// to fill. One byte of `size` is kept for the terminator, so size 1 yields an empty string.
size_t CopyOut(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return text.size();
  size_t n = CutAtCharacter(text, static_cast<size_t>(size - 1));
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

std::string TitleOf(HWND w) {
  std::string out;
  int n = 4096;
  std::vector<char> buf(static_cast<size_t>(n));
  int got = GetWindowTextA(w, buf.data(), n);
  out.assign(buf.data(), static_cast<size_t>(got > 0 ? got : 0));
  return out;
}

// `record` must begin with an NMHDR, since the header is written through that cast. The procedure
// runs inside this call and may destroy the control, so callers look `c` up again before they
// touch it afterwards.
LRESULT Notify(TControl* c, UINT code, void* record) {
  NMHDR* h = static_cast<NMHDR*>(record);
  h->hwndFrom = c->hwnd;
  h->idFrom = static_cast<uintptr_t>(c->id);
  h->code = code;
  return SendMessageA(c->dialog, WM_NOTIFY, static_cast<WPARAM>(c->id), reinterpret_cast<LPARAM>(record));
}

// The control id travels in the low word and the notification code in the high word. As with
// Notify, `c` may be gone when this returns.
void Command(TControl* c, UINT code) {
  SendMessageA(c->dialog, WM_COMMAND, MAKEWPARAM(c->id, static_cast<int>(code)), reinterpret_cast<LPARAM>(c->hwnd));
}

// Makes `row` the one selected row; -1 clears the selection. Just the rows whose state changes are
// notified, in row order: going from row 2 to row 0 reports row 0 as selected before row 2 as
// deselected. The size is read again on each pass, so rows removed by the procedure end the loop
// early.
void ListSelect(TControl* c, int row, bool notify) {
  // Rows are chosen one at a time.
  for (int i = 0; i < static_cast<int>(c->rows.size()); ++i) {
    TListRow& r = c->rows[static_cast<size_t>(i)];
    bool want = i == row;
    if (r.selected == want) continue;
    r.selected = want;
    if (!notify) continue;
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uNewState = want ? LVIS_SELECTED : 0;
    nm.uOldState = want ? 0 : LVIS_SELECTED;
    nm.uChanged = LVIF_STATE;
    nm.lParam = r.param;
    Notify(c, LVN_ITEMCHANGED, &nm);
    if (!ControlOf(c->hwnd)) return;  // the procedure destroyed the list
  }
}

// The search begins after `start`, so -1 begins at row 0. There is no separate focus state: asking
// for the focused row finds the selected one, and with neither flag the next row matches.
int ListNext(const TControl* c, int start, UINT flags) {
  for (int i = start + 1; i < static_cast<int>(c->rows.size()); ++i) {
    if (!(flags & (LVNI_SELECTED | LVNI_FOCUSED)) || c->rows[static_cast<size_t>(i)].selected) return i;
  }
  return -1;
}

// Clears the other radio buttons of the group `c` belongs to: from the
// nearest button at or before it that starts a group (WS_GROUP) to the next
// one that starts a group.
void ClearRadioGroup(TControl* c) {
  // The order of the dialog's control list decides the group. With A (group start), B, C, D (group
  // start) and `c` = C, the first loop goes back to A, and the second clears A and B and stops at
  // D.
  TDialog* d = DialogOf(c->dialog);
  if (!d) return;
  auto& list = d->controls;
  auto at = std::find(list.begin(), list.end(), c->hwnd);
  if (at == list.end()) return;
  size_t i = static_cast<size_t>(at - list.begin());
  size_t first = i;
  while (first > 0) {
    TControl* k = ControlOf(list[first]);
    if (k && (k->style & 0x00020000)) break;  // WS_GROUP
    --first;
  }
  for (size_t j = first; j < list.size(); ++j) {
    TControl* k = ControlOf(list[j]);
    if (!k) continue;
    // The first control is exempt because it carries the group style itself; without `j > first`
    // the loop would end before clearing anything.
    if (j > first && (k->style & 0x00020000)) break;
    bool radio = k->kind == TDialogItemKind::RadioButton || k->kind == TDialogItemKind::AutoRadioButton;
    if (radio && k != c) k->check = 0;
  }
}

bool Usable(HWND w) {
  // The control and every window up to its dialog window must be shown and
  // enabled for the user to reach it.
  for (HWND h = w; h; h = GetParent(h)) {
    if (!IsWindowVisible(h) || !IsWindowEnabled(h)) return false;
    // Stops at the first dialog that is not a child page. Going further would reach the owner,
    // which a modal dialog keeps disabled, and no control of that dialog would count as usable.
    if (TDialog* d = DialogOf(h); d && !(GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return true;
}

// What a click does, for real and scripted users as well as BM_CLICK. The automatic kinds change
// their check before the command goes out, so the procedure reads the new state. Plain check boxes
// and radio buttons just report the click and leave the check to the procedure.
void ClickControl(TControl* c) {
  switch (c->kind) {
    case TDialogItemKind::PushButton:
    case TDialogItemKind::DefPushButton:
    case TDialogItemKind::CheckBox:
    case TDialogItemKind::RadioButton:
      Command(c, BN_CLICKED);
      break;
    case TDialogItemKind::AutoCheckBox:
      c->check = c->check ? 0 : 1;
      Command(c, BN_CLICKED);
      break;
    case TDialogItemKind::AutoRadioButton:
      ClearRadioGroup(c);
      c->check = 1;
      Command(c, BN_CLICKED);
      break;
    case TDialogItemKind::Link:
    case TDialogItemKind::Text:
    case TDialogItemKind::Icon:
    case TDialogItemKind::Picture:
      // Static controls stay silent unless they are links or their style asks for notices.
      if (c->link || (c->style & SS_NOTIFY)) Command(c, STN_CLICKED);
      break;
    default:
      break;
  }
}

// The position shares the wParam with the code and has 16 bits there. The full value stays in the
// control, where TBM_GETPOS reads it.
void SendScroll(TControl* c, WORD code, int pos) {
  UINT msg = (c->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  SendMessageA(c->dialog, msg, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(c->hwnd));
}

// The control a user action names: the dialog's own, else one on a page of
// it that is shown.
TControl* FindUserControl(HWND dialog, int id) {
  // GetDlgItem sees just the controls made from the dialog's own template. Controls of a page
  // belong to the page's dialog, hence the recursion into visible child dialogs. If an id occurs
  // twice, the dialog's own control wins, then the page created earliest.
  if (HWND h = GetDlgItem(dialog, id)) return ControlOf(h);
  for (HWND page : DialogWindows()) {
    if (GetParent(page) != dialog || !(GetWindowLongA(page, GWL_STYLE) & WS_CHILD) || !IsWindowVisible(page)) continue;
    if (TControl* c = FindUserControl(page, id)) return c;
  }
  return nullptr;
}

// --- the control window ---------------------------------------------------------------
LRESULT ButtonMessage(TControl* c, UINT msg, WPARAM wp) {
  switch (msg) {
    case BM_GETCHECK: return c->check;
    case BM_SETCHECK:
      // Push buttons have no check state, so the message leaves them unchanged. Setting a check
      // sends no BN_CLICKED.
      if (c->kind != TDialogItemKind::PushButton && c->kind != TDialogItemKind::DefPushButton)
        c->check = static_cast<int>(wp);
      return 0;
    case BM_CLICK:
      if (IsWindowEnabled(c->hwnd)) ClickControl(c);
      return 0;
    default: return -2;
  }
}

// `items` and `item_data` run in parallel: each insertion or removal must touch both at the same
// index. `count` is taken before the message acts, so it is also the index of a string that
// CB_ADDSTRING appends.
LRESULT ComboMessage(TControl* c, UINT msg, WPARAM wp, LPARAM lp) {
  const int count = static_cast<int>(c->items.size());
  const int index = static_cast<int>(static_cast<intptr_t>(wp));
  switch (msg) {
    case CB_ADDSTRING:
      c->items.emplace_back(lp ? reinterpret_cast<const char*>(lp) : "");
      c->item_data.push_back(0);
      return count;
    case CB_INSERTSTRING: {
      // An index of -1, or one past the end, appends.
      int at = index < 0 || index > count ? count : index;
      c->items.insert(c->items.begin() + at, lp ? reinterpret_cast<const char*>(lp) : "");
      c->item_data.insert(c->item_data.begin() + at, 0);
      // Keeps the selection on the same string: with item 2 selected, an insertion at 1 moves the
      // selection to 3. Having no selection (-1) is never shifted, as `at` is at least 0.
      if (c->cursel >= at) ++c->cursel;
      return at;
    }
    case CB_DELETESTRING:
      if (index < 0 || index >= count) return CB_ERR;
      c->items.erase(c->items.begin() + index);
      c->item_data.erase(c->item_data.begin() + index);
      // Removing the selected string leaves nothing selected; removing an earlier one moves the
      // index down, so 3 becomes 2.
      if (c->cursel == index) c->cursel = -1;
      else if (c->cursel > index) --c->cursel;
      return count - 1;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return c->cursel;
    case CB_SETCURSEL:
      // Passing -1 is the usual way to clear the selection, and it too answers CB_ERR. No
      // CBN_SELCHANGE is sent here; that notice belongs to a choice made by the user.
      if (index < 0 || index >= count) {
        c->cursel = -1;
        return CB_ERR;
      }
      c->cursel = index;
      return index;
    case CB_GETLBTEXT:
      if (index < 0 || index >= count) return CB_ERR;
      if (lp) {
        const std::string& t = c->items[static_cast<size_t>(index)];
        // The message carries no buffer size, so the caller's buffer must hold the length from
        // CB_GETLBTEXTLEN plus one byte for the terminator.
        memcpy(reinterpret_cast<char*>(lp), t.c_str(), t.size() + 1);
      }
      return static_cast<LRESULT>(c->items[static_cast<size_t>(index)].size());
    case CB_GETLBTEXTLEN:
      if (index < 0 || index >= count) return CB_ERR;
      return static_cast<LRESULT>(c->items[static_cast<size_t>(index)].size());
    case CB_RESETCONTENT:
      c->items.clear();
      c->item_data.clear();
      c->cursel = -1;
      return 0;
    case CB_GETITEMDATA:
      if (index < 0 || index >= count) return CB_ERR;
      return c->item_data[static_cast<size_t>(index)];
    case CB_SETITEMDATA:
      if (index < 0 || index >= count) return CB_ERR;
      c->item_data[static_cast<size_t>(index)] = lp;
      return 0;
    case CB_FINDSTRINGEXACT: {
      if (!lp || count == 0) return CB_ERR;
      const char* want = reinterpret_cast<const char*>(lp);
      // The search starts after the given item and wraps round, testing that item last: with 3
      // items and start 1 the order is 2, 0, 1. A start of -1 or out of range begins at item 0.
      int start = index < -1 || index >= count ? -1 : index;
      for (int k = 1; k <= count; ++k) {
        int i = (start + k) % count;
        if (strcasecmp(c->items[static_cast<size_t>(i)].c_str(), want) == 0) return i;
      }
      return CB_ERR;
    }
    case WM_GETTEXT: {
      // The text of a combo box is its selected item, not its window title; with no selection it
      // is empty.
      std::string t = c->cursel >= 0 && c->cursel < count ? c->items[static_cast<size_t>(c->cursel)] : "";
      return static_cast<LRESULT>(CopyOut(t, reinterpret_cast<char*>(lp), static_cast<int>(wp)));
    }
    default: return -2;
  }
}

// Holds min <= pos <= max after each change of range or position. A new limit that crosses the
// other drags it along, and the position is clamped last, against the final limits. With range 0
// to 100 and position 80, a new maximum of 50 moves the position to 50.
LRESULT TrackMessage(TControl* c, UINT msg, WPARAM wp, LPARAM lp) {
  auto clamp = [c](int v) { return std::max(c->min, std::min(c->max, v)); };
  switch (msg) {
    case TBM_GETPOS: return c->pos;
    case TBM_GETRANGEMIN: return c->min;
    case TBM_GETRANGEMAX: return c->max;
    case TBM_SETPOS: c->pos = clamp(static_cast<int>(lp)); return 0;
    case TBM_SETRANGE:
      // Both limits are packed into one lParam as signed 16-bit words; the casts keep a negative
      // minimum negative. Wider limits need the separate minimum and maximum messages.
      c->min = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp)));
      c->max = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp)));
      if (c->max < c->min) c->max = c->min;
      c->pos = clamp(c->pos);
      return 0;
    case TBM_SETRANGEMIN:
      c->min = static_cast<int>(lp);
      if (c->max < c->min) c->max = c->min;
      c->pos = clamp(c->pos);
      return 0;
    case TBM_SETRANGEMAX:
      c->max = static_cast<int>(lp);
      if (c->min > c->max) c->min = c->max;
      c->pos = clamp(c->pos);
      return 0;
    case TBM_SETTICFREQ: c->tic_freq = std::max(1, static_cast<int>(wp)); return 0;
    case TBM_SETTIC: return 1;
    case TBM_SETPAGESIZE: { int old = c->page; c->page = static_cast<int>(lp); return old; }
    case TBM_GETPAGESIZE: return c->page;
    case TBM_SETLINESIZE: { int old = c->line; c->line = static_cast<int>(lp); return old; }
    case TBM_GETLINESIZE: return c->line;
    default: return -2;
  }
}

// Tabs keep text and user value in parallel lists, as combo boxes do. Messages from the program
// change the selection silently; the TCN notices come from DialogApplyUserAction.
LRESULT TabMessage(TControl* c, UINT msg, WPARAM wp, LPARAM lp) {
  const int count = static_cast<int>(c->items.size());
  const int index = static_cast<int>(static_cast<intptr_t>(wp));
  switch (msg) {
    case TCM_GETITEMCOUNT: return count;
    case TCM_INSERTITEMA: {
      const TCITEMA* item = reinterpret_cast<const TCITEMA*>(lp);
      int at = index < 0 || index > count ? count : index;
      std::string text = item && (item->mask & TCIF_TEXT) && item->pszText ? item->pszText : "";
      c->items.insert(c->items.begin() + at, text);
      c->item_data.insert(c->item_data.begin() + at, item && (item->mask & TCIF_PARAM) ? item->lParam : 0);
      if (c->cursel < 0) c->cursel = 0;  // the first tab is selected
      else if (c->cursel >= at && count > 0) ++c->cursel;
      return at;
    }
    case TCM_GETITEMA: {
      TCITEMA* item = reinterpret_cast<TCITEMA*>(lp);
      if (!item || index < 0 || index >= count) return 0;
      // The mask chooses what is returned. The text goes to the caller's buffer, cut to cchTextMax
      // bytes including the terminator.
      if ((item->mask & TCIF_TEXT) && item->pszText)
        CopyOut(c->items[static_cast<size_t>(index)], item->pszText, item->cchTextMax);
      if (item->mask & TCIF_PARAM) item->lParam = c->item_data[static_cast<size_t>(index)];
      return 1;
    }
    case TCM_DELETEALLITEMS:
      c->items.clear();
      c->item_data.clear();
      c->cursel = -1;
      return 1;
    case TCM_GETCURSEL: return c->cursel;
    case TCM_SETCURSEL: {
      if (index < 0 || index >= count) return -1;
      int old = c->cursel;
      c->cursel = index;
      return old;
    }
    // The two directions undo each other. A window rectangle of (0, 0, 200, 100) gives the display
    // area (3, 24, 197, 97): 3 pixels of margin on each side, plus 21 for the strip at the top.
    case TCM_ADJUSTRECT: {
      RECT* r = reinterpret_cast<RECT*>(lp);
      if (!r) return 0;
      if (wp) {  // display area -> window rectangle
        r->left -= kTabMargin;
        r->right += kTabMargin;
        r->top -= kTabStripHeight + kTabMargin;
        r->bottom += kTabMargin;
      } else {
        r->left += kTabMargin;
        r->right -= kTabMargin;
        r->top += kTabStripHeight + kTabMargin;
        r->bottom -= kTabMargin;
      }
      return 0;
    }
    default: return -2;
  }
}

// A row holds no more cells than have been set. Writing column 3 of a row with one cell grows it
// to four, leaving columns 1 and 2 empty. Null text empties the cell, and the limit of 255 bounds
// the growth that a column number can cause.
void SetCell(TControl* c, int row, int sub, const char* text) {
  if (row < 0 || row >= static_cast<int>(c->rows.size()) || sub < 0 || sub > 255) return;
  auto& cells = c->rows[static_cast<size_t>(row)].cells;
  if (cells.size() <= static_cast<size_t>(sub)) cells.resize(static_cast<size_t>(sub) + 1);
  cells[static_cast<size_t>(sub)] = text ? text : "";
}

// Selection is the only row state kept, so a mask without that bit does nothing. Setting goes
// through ListSelect, which also deselects the other rows; clearing touches this row alone. Row -1
// means all rows.
void SetRowState(TControl* c, int row, UINT state, UINT mask) {
  if (!(mask & LVIS_SELECTED)) return;
  bool want = (state & LVIS_SELECTED) != 0;
  if (row < 0) {
    if (want) return;  // every row at once: only clearing makes sense one at a time
    for (int i = 0; i < static_cast<int>(c->rows.size()); ++i) SetRowState(c, i, 0, LVIS_SELECTED);
    return;
  }
  if (row >= static_cast<int>(c->rows.size())) return;
  if (want) {
    ListSelect(c, row, true);
    return;
  }
  TListRow& r = c->rows[static_cast<size_t>(row)];
  // A row that is already clear sends no notice, so repeating the message does not call the
  // procedure again.
  if (!r.selected) return;
  r.selected = false;
  NMLISTVIEW nm{};
  nm.iItem = row;
  nm.uOldState = LVIS_SELECTED;
  nm.uChanged = LVIF_STATE;
  nm.lParam = r.param;
  Notify(c, LVN_ITEMCHANGED, &nm);
}

// Messages that change the selection end up in Notify and may run the dialog procedure. Those
// branches therefore do that step last and do not use `c` after it.
LRESULT ListMessage(TControl* c, UINT msg, WPARAM wp, LPARAM lp) {
  const int count = static_cast<int>(c->rows.size());
  const int index = static_cast<int>(static_cast<intptr_t>(wp));
  switch (msg) {
    case LVM_GETITEMCOUNT: return count;
    case LVM_INSERTCOLUMNA: {
      const LVCOLUMNA* col = reinterpret_cast<const LVCOLUMNA*>(lp);
      int n = static_cast<int>(c->columns.size());
      int at = index < 0 || index > n ? n : index;
      TListColumn k;
      if (col && (col->mask & LVCF_TEXT) && col->pszText) k.text = col->pszText;
      // Clamped to 0 through 4096 pixels; without a width in the mask the column keeps the default
      // of TListColumn.
      if (col && (col->mask & LVCF_WIDTH)) k.width = std::max(0, std::min(col->cx, 4096));
      c->columns.insert(c->columns.begin() + at, k);
      return at;
    }
    case LVM_INSERTITEMA: {
      const LVITEMA* item = reinterpret_cast<const LVITEMA*>(lp);
      if (!item) return -1;
      int at = item->iItem < 0 || item->iItem > count ? count : item->iItem;
      TListRow row;
      if ((item->mask & LVIF_TEXT) && item->pszText) row.cells.emplace_back(item->pszText);
      if (item->mask & LVIF_PARAM) row.param = item->lParam;
      // The row goes in unselected even if the item asks for selection. ListSelect then selects
      // it, so the change is notified and the previously selected row is cleared.
      c->rows.insert(c->rows.begin() + at, row);
      if ((item->mask & LVIF_STATE) && (item->stateMask & LVIS_SELECTED) && (item->state & LVIS_SELECTED))
        ListSelect(c, at, true);
      return at;
    }
    case LVM_SETITEMA: {
      const LVITEMA* item = reinterpret_cast<const LVITEMA*>(lp);
      if (!item || item->iItem < 0 || item->iItem >= count) return 0;
      // The state comes last: the notice it sends then carries the new param and finds the new
      // text in place, and the procedure may destroy the list during it.
      if (item->mask & LVIF_TEXT) SetCell(c, item->iItem, item->iSubItem, item->pszText);
      if (item->mask & LVIF_PARAM) c->rows[static_cast<size_t>(item->iItem)].param = item->lParam;
      if (item->mask & LVIF_STATE) SetRowState(c, item->iItem, item->state, item->stateMask);
      return 1;
    }
    case LVM_SETITEMTEXTA: {
      const LVITEMA* item = reinterpret_cast<const LVITEMA*>(lp);
      if (!item || index < 0 || index >= count) return 0;
      SetCell(c, index, item->iSubItem, item->pszText);
      return 1;
    }
    case LVM_GETITEMTEXTA: {
      LVITEMA* item = reinterpret_cast<LVITEMA*>(lp);
      if (!item || index < 0 || index >= count) return 0;
      const auto& cells = c->rows[static_cast<size_t>(index)].cells;
      // A column that was never set in this row reads as empty text, not as an error.
      std::string t = item->iSubItem >= 0 && static_cast<size_t>(item->iSubItem) < cells.size()
                          ? cells[static_cast<size_t>(item->iSubItem)] : "";
      return static_cast<LRESULT>(CopyOut(t, item->pszText, item->cchTextMax));
    }
    case LVM_DELETEITEM:
      if (index < 0 || index >= count) return 0;
      c->rows.erase(c->rows.begin() + index);
      return 1;
    case LVM_DELETEALLITEMS:
      c->rows.clear();
      return 1;
    case LVM_GETNEXTITEM: return ListNext(c, index, static_cast<UINT>(lp));
    case LVM_SETITEMSTATE: {
      const LVITEMA* item = reinterpret_cast<const LVITEMA*>(lp);
      if (!item) return 0;
      SetRowState(c, index, item->state, item->stateMask);
      return 1;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = c->ex_style;
      // A mask of 0 means that all bits are replaced. Otherwise bits outside the mask survive:
      // style 0x21 with mask 0x20 and value 0 becomes 0x01. The previous style is returned.
      DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
      c->ex_style = (c->ex_style & ~mask) | (static_cast<DWORD>(lp) & mask);
      return old;
    }
    case LVM_ENSUREVISIBLE: return 1;
    default: return -2;
  }
}

LRESULT ControlWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  TControl* c = ControlOf(w);
  // Handled before anything else, since this frees the record that `c` points to.
  if (msg == WM_DESTROY) {
    // The dialog forgets it too: a later window may get the same handle, and
    // must not turn up among this dialog's controls.
    if (TDialog* d = c ? DialogOf(c->dialog) : nullptr)
      d->controls.erase(std::remove(d->controls.begin(), d->controls.end(), w), d->controls.end());
    S().controls.erase(w);
    return 0;
  }
  // Messages sent while the window is still being created arrive before MakeControl stores the
  // record, so there is no model to answer them yet.
  if (!c) return DefWindowProcA(w, msg, wp, lp);
  LRESULT r = -2;
  switch (c->kind) {
    case TDialogItemKind::PushButton:
    case TDialogItemKind::DefPushButton:
    case TDialogItemKind::CheckBox:
    case TDialogItemKind::AutoCheckBox:
    case TDialogItemKind::RadioButton:
    case TDialogItemKind::AutoRadioButton:
      r = ButtonMessage(c, msg, wp);
      break;
    case TDialogItemKind::ComboBox: r = ComboMessage(c, msg, wp, lp); break;
    case TDialogItemKind::TrackBar: r = TrackMessage(c, msg, wp, lp); break;
    case TDialogItemKind::TabControl: r = TabMessage(c, msg, wp, lp); break;
    case TDialogItemKind::ListView: r = ListMessage(c, msg, wp, lp); break;
    case TDialogItemKind::Edit:
      if (msg == EM_LIMITTEXT) {
        // Zero asks for the largest limit. Larger values are capped before the cast so that they
        // cannot turn negative as an int.
        c->limit = wp == 0 ? 0x7FFFFFFE : static_cast<int>(std::min<WPARAM>(wp, 0x7FFFFFFE));
        r = 0;
      } else if (msg == EM_GETLIMITTEXT) {
        r = c->limit;
      } else if (msg == EM_SETSEL) {
        r = 0;
      }
      break;
    default: break;
  }
  if (r != -2) return r;
  // The control draws nothing itself. The paint pair marks its area as painted, and the host
  // window is invalidated so that the dialog as a whole is drawn again.
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    EndPaint(w, &ps);
    UiInvalidateHost(DialogHostWindow(c->dialog));
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

// --- the dialog window ---------------------------------------------------------------
void ApplyPending(HWND w) {
  TDialog* d = DialogOf(w);
  if (!d) return;
  std::vector<TDialogUserAction> todo;
  todo.swap(d->pending);
  for (const auto& a : todo) {
    if (!DialogOf(w)) return;
    DialogApplyUserAction(w, a);
  }
}

// A control that does not exist does not count as disabled. Escape and the close box thus still
// send IDCANCEL in a dialog without a Cancel button.
bool ControlDisabled(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c && (!IsWindowEnabled(c) || !IsWindowVisible(c));
}

// Gives the dialog procedure the first chance at a message and supplies the default behaviour when
// it returns 0. Destruction, painting and queued actions are dealt with before that, as the layer
// has work of its own for them.
LRESULT DialogWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  TDialog* d = DialogOf(w);
  if (msg == WM_DESTROY) {
    // The procedure hears of the destruction while the record still exists, so it can still reach
    // the dialog's data. After the erase, DialogOf returns null for this handle.
    if (d && d->proc) d->proc(w, msg, wp, lp);
    S().dialogs.erase(w);
    auto& order = S().order;
    order.erase(std::remove(order.begin(), order.end(), w), order.end());
    UiInvalidateHost(DialogHostWindow(w));
    return 0;
  }
  if (msg == kApplyActionsMessage) {
    ApplyPending(w);
    return 0;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    if (WindowBackendOf(w)) {
      // A dialog with a window of its own (no owner) paints it: its face,
      // then the view draws the dialog over it.
      if (TPresentDc* dc = PresenterBeginPaint(w)) {
        PresenterFillRect(dc, 0, 0, 16384, 16384, 0x00F0F0F0);
        PresenterEndPaint(dc);
      }
    } else {
      UiInvalidateHost(DialogHostWindow(w));
    }
    EndPaint(w, &ps);
    if (d && d->proc) d->proc(w, msg, wp, lp);
    return 0;
  }
  // Until WM_INITDIALOG the procedure sees nothing (the window is being made).
  if (!d || !d->proc) return msg == WM_CLOSE ? 0 : DefWindowProcA(w, msg, wp, lp);
  INT_PTR handled = d->proc(w, msg, wp, lp);
  // From here on `d` may dangle, since the procedure can have destroyed the dialog. The code below
  // looks the dialog up again by its handle.
  if (handled) return handled;
  // What a dialog does by default with what its procedure left.
  switch (msg) {
    case WM_CLOSE:
      // Closing means pressing Cancel: the procedure decides whether the dialog ends, and a hidden
      // or disabled Cancel button blocks it.
      if (!ControlDisabled(w, IDCANCEL))
        SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, IDCANCEL)));
      return 0;
    case DM_GETDEFID: {
      if (!DialogOf(w)) return 0;
      // The first default button in the control list wins, with IDOK as the fallback. The id sits
      // in the low word, the part that the Return key handling reads.
      for (HWND h : DialogOf(w)->controls) {
        TControl* c = ControlOf(h);
        if (c && c->kind == TDialogItemKind::DefPushButton) return MAKELPARAM(c->id, 0x534B);
      }
      return MAKELPARAM(IDOK, 0x534B);
    }
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_INITDIALOG:
    case WM_TIMER:
    case WM_RBUTTONDOWN:
    case WM_PARENTNOTIFY:
      return 0;
    default:
      return DefWindowProcA(w, msg, wp, lp);
  }
}

// Runs before each dialog is made; the result of registering is ignored, so repeats cost nothing
// but the call.
void EnsureClasses() {
  WNDCLASSA dc;
  dc.lpfnWndProc = &DialogWindowProc;
  dc.lpszClassName = kDialogClass;
  dc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  RegisterClassA(&dc);  // 0 when already registered
  WNDCLASSA cc;
  cc.lpfnWndProc = &ControlWindowProc;
  cc.lpszClassName = kControlClass;
  cc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  RegisterClassA(&cc);
}

// Style bits that follow from the kind. MakeControl adds them to the template's own, so a template
// need not repeat them.
DWORD BaseStyle(TDialogItemKind kind) {
  switch (kind) {
    case TDialogItemKind::DefPushButton: return 0x1;
    case TDialogItemKind::CheckBox: return 0x2;
    case TDialogItemKind::AutoCheckBox: return 0x3;
    case TDialogItemKind::RadioButton: return 0x4;
    case TDialogItemKind::AutoRadioButton: return 0x9;
    case TDialogItemKind::GroupBox: return 0x7;
    case TDialogItemKind::Link: return SS_NOTIFY;
    case TDialogItemKind::Icon: return SS_ICON;
    case TDialogItemKind::Picture: return SS_BITMAP;
    case TDialogItemKind::ComboBox: return CBS_DROPDOWNLIST;
    case TDialogItemKind::ListView: return LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS;
    default: return 0;
  }
}

HWND MakeControl(HWND dialog, const TTemplateItemRec& item) {
  // `hidden` alone decides visibility; a WS_VISIBLE bit in the item's style is masked out so that
  // it cannot show a hidden control.
  DWORD style = WS_CHILD | (item.hidden ? 0 : WS_VISIBLE) | BaseStyle(item.kind) | (item.style & ~WS_VISIBLE);
  HWND w = CreateWindowExA(0, kControlClass, item.text.c_str(), style, PixelsX(item.x), PixelsY(item.y),
                           PixelsX(item.cx), PixelsY(item.cy), dialog, nullptr, nullptr, nullptr);
  if (!w) return nullptr;
  auto c = std::make_unique<TControl>();
  c->hwnd = w;
  c->dialog = dialog;
  c->id = item.id;
  c->kind = item.kind;
  c->style = style;
  c->link = item.kind == TDialogItemKind::Link;
  if (item.kind == TDialogItemKind::Icon) {
    // For an icon control the text is the name of the icon. Its pixels are copied into the model,
    // and if it cannot be loaded the control stays without a picture.
    if (HICON icon = LoadIconA(nullptr, item.text.c_str())) {
      IconImage(icon, &c->argb, &c->image_w, &c->image_h);
      ++c->image_revision;
    }
  }
  if (item.style & WS_DISABLED) EnableWindow(w, 0);
  S().controls[w] = std::move(c);
  return w;
}

// Creates the window hidden, then the record, then the controls, and then lets the procedure
// initialise them. Returns null for an unknown template, a child template without a parent, a
// failed window, or a procedure that destroyed the dialog during WM_INITDIALOG.
HWND MakeDialog(const char* name, HWND parent, DLGPROC proc, LPARAM param, bool modal) {
  if (!name) return nullptr;
  auto it = Templates().find(name);
  if (it == Templates().end()) return nullptr;
  const TTemplateRec& tpl = it->second;
  EnsureClasses();
  const bool child = (tpl.style & WS_CHILD) != 0;
  if (child && !parent) return nullptr;
  // WS_VISIBLE is removed in both cases, so nothing shows before WM_INITDIALOG has filled the
  // controls; the callers show the window later. Child pages also lose their caption.
  DWORD style = child ? (WS_CHILD | (tpl.style & ~(WS_VISIBLE | WS_CAPTION)))
                      : (WS_POPUP | WS_CAPTION | WS_SYSMENU | (tpl.style & ~(WS_VISIBLE | WS_CHILD)));
  RECT r{0, 0, PixelsX(tpl.cx), PixelsY(tpl.cy)};
  // The template gives the size of the client area; this adds the frame and caption around it.
  AdjustWindowRect(&r, style, 0);
  int width = r.right - r.left, height = r.bottom - r.top;
  int x = PixelsX(tpl.x), y = PixelsY(tpl.y);
  if (!child) {
    POINT origin{0, 0};
    // A popup is placed in screen coordinates, so the template position is offset by the owner's
    // client origin. A child keeps its position relative to the parent. DS_CENTER then overrides
    // both and centres on the screen.
    if (parent) ClientToScreen(parent, &origin);
    x += origin.x;
    y += origin.y;
    if (tpl.style & DS_CENTER) {
      x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
      y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
  }
  HWND w = CreateWindowExA(0, kDialogClass, tpl.caption.c_str(), style, x, y, width, height, parent, nullptr,
                           nullptr, nullptr);
  if (!w) return nullptr;
  auto d = std::make_unique<TDialog>();
  d->hwnd = w;
  d->template_name = tpl.name;
  d->modal = modal;
  // The map takes ownership on the next line; this pointer stays good because moving the
  // unique_ptr does not move the dialog.
  TDialog* rec = d.get();
  S().dialogs[w] = std::move(d);
  S().order.push_back(w);
  for (const auto& item : tpl.items) {
    if (HWND c = MakeControl(w, item)) rec->controls.push_back(c);
  }
  // Set only now, so that messages caused by creating the controls do not reach a procedure that
  // has not seen WM_INITDIALOG.
  rec->proc = proc;
  HWND focus = rec->controls.empty() ? nullptr : rec->controls.front();
  // Called directly, so the return value arrives unchanged: nonzero asks for the focus to go to
  // the first control, zero says that the procedure placed it itself. Without a procedure the
  // focus is set.
  INT_PTR set_focus = proc ? proc(w, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) : 1;
  if (!IsWindow(w)) return nullptr;
  if (set_focus && focus && IsWindow(focus)) SetFocus(focus);
  return w;
}

void RecordSeen(HWND w, bool modal) {
  THeadlessDialog h;
  h.template_name = DialogTemplateName(w);
  h.caption = TitleOf(w);
  h.modal = modal;
  h.owned = GetParent(w) != nullptr;
  S().seen.push_back(h);
}

// One idle turn of a modal dialog that nobody watches: the scripted user's
// next action, or, with nothing left for this dialog, Escape and then an end
// as cancelled.
void ScriptedTurn(HWND w, int* unanswered_turns) {
  // Just the front action is considered. One meant for another template stays there and holds back
  // those behind it, which keeps the script in order; an empty template name fits any dialog.
  auto& script = S().script;
  TDialog* d = DialogOf(w);
  if (!d) return;
  if (!script.empty() && (script.front().template_name.empty() || script.front().template_name == d->template_name)) {
    // Copied and removed before it runs, because the action may open another modal dialog whose
    // loop draws on the same script.
    TDialogUserAction a = script.front();
    script.pop_front();
    if (a.kind == TDialogUserAction::Kind::Wait) {
      WaitMessageTimeout(static_cast<uint32_t>(std::max(0, a.value)));
      return;
    }
    DialogApplyUserAction(w, a);
    WaitMessageTimeout(kScriptedTurnMs);
    return;
  }
  if (!S().seen.empty()) S().seen.back().unanswered = true;
  // The counter belongs to one run of the modal loop. Escape gives the procedure a chance to
  // cancel in its own way; if the dialog is still open at the next such turn, it is ended
  // directly, so an ignored Escape cannot hang the run.
  if (++*unanswered_turns == 1) {
    DialogApplyUserAction(w, DialogUserKey(VK_ESCAPE));
  } else {
    EndDialog(w, IDCANCEL);
  }
}

TDialogUserAction Make(TDialogUserAction::Kind kind, int id, int value, const char* tpl) {
  TDialogUserAction a;
  a.kind = kind;
  a.id = id;
  a.value = value;
  // A null template name becomes the empty one, which ScriptedTurn accepts for any dialog.
  a.template_name = tpl ? tpl : "";
  return a;
}

}  // namespace

// --- internal links ------------------------------------------------------------------
TDialog* DialogOf(HWND window) {
  auto it = S().dialogs.find(window);
  return it == S().dialogs.end() || !IsWindow(window) ? nullptr : it->second.get();
}

TControl* ControlOf(HWND window) {
  auto it = S().controls.find(window);
  return it == S().controls.end() || !IsWindow(window) ? nullptr : it->second.get();
}

std::vector<HWND> DialogWindows() {
  std::vector<HWND> out;
  for (HWND w : S().order)
    if (DialogOf(w)) out.push_back(w);
  return out;
}

// Climbs from the dialog through its parents or owners to the nearest window that has a backend
// window, the one to repaint. If none has, the topmost window reached is returned.
HWND DialogHostWindow(HWND dialog) {
  HWND last = nullptr;
  for (HWND h = dialog; h; h = GetParent(h)) {
    if (WindowBackendOf(h)) return h;
    last = h;
  }
  return last;
}

// Queues the action and returns at once; it runs when the message loop delivers the posted
// message. An unknown dialog drops the action.
void DialogPostUserAction(HWND dialog, const TDialogUserAction& action) {
  TDialog* d = DialogOf(dialog);
  if (!d) return;
  d->pending.push_back(action);
  PostMessageA(dialog, kApplyActionsMessage, 0, 0);
}

// Forgets the records without destroying windows. Templates, the script and the list of seen
// dialogs are kept.
void DialogLayerReset() {
  S().dialogs.clear();
  S().order.clear();
  S().controls.clear();
}

// --- templates -------------------------------------------------------------------------
void DialogRegisterTemplate(const TDialogTemplate& tpl) {
  if (!tpl.name) return;
  TTemplateRec rec;
  rec.name = tpl.name;
  rec.caption = tpl.caption ? tpl.caption : "";
  // Dialog units stay within what a screen can show, so pixels never overflow.
  auto unit = [](int v, int lo) { return std::max(lo, std::min(v, 8192)); };
  rec.x = unit(tpl.x, -8192);
  rec.y = unit(tpl.y, -8192);
  rec.cx = unit(tpl.cx, 0);
  rec.cy = unit(tpl.cy, 0);
  rec.style = tpl.style;
  for (const auto& i : tpl.items) {
    rec.items.push_back(TTemplateItemRec{i.kind, i.id, i.text ? i.text : "", unit(i.x, -8192), unit(i.y, -8192),
                                         unit(i.cx, 0), unit(i.cy, 0), i.style, i.hidden});
  }
  // Registering a name again replaces the earlier template. Dialogs already open keep the controls
  // they were made with.
  Templates()[rec.name] = std::move(rec);
}

bool DialogTemplateExists(const char* name) { return name && Templates().count(name) != 0; }

std::vector<std::string> DialogTemplateNames() {
  std::vector<std::string> out;
  for (const auto& t : Templates()) out.push_back(t.first);
  return out;
}

// --- dialogs -----------------------------------------------------------------------------
INT_PTR DialogBoxParamA(void*, const char* template_name, HWND owner, DLGPROC proc, LPARAM param) {
  HWND w = MakeDialog(template_name, owner, proc, param, true);
  if (!w) return -1;
  RecordSeen(w, true);
  // Remembered as an index because dialogs opened from this one append to the same list, so the
  // last entry may no longer be this dialog's, and a pointer could dangle.
  const size_t seen_index = S().seen.size() - 1;
  // An owner that was already disabled must stay so afterwards, for instance when another modal
  // dialog holds it.
  const bool owner_was_enabled = owner && IsWindowEnabled(owner);
  TDialog* d = DialogOf(w);
  // A procedure that calls EndDialog during WM_INITDIALOG skips the loop: the dialog is never
  // shown, but its result still counts.
  if (d && !d->ended) {
    if (owner) EnableWindow(owner, 0);
    ShowWindow(w, SW_SHOWNORMAL);
    int unanswered_turns = 0;
    // Looked up on each pass, because any message dispatched below may destroy the dialog.
    while (DialogOf(w) && !DialogOf(w)->ended) {
      MSG m;
      if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) ProcessExit(static_cast<int>(m.wParam));
        TranslateMessage(&m);
        DispatchMessageA(&m);
        continue;
      }
      // Reached only when no message is waiting, so the scripted user acts after the dialog has
      // dealt with the effects of the previous action.
      if (UiScriptedUser()) {
        ScriptedTurn(w, &unanswered_turns);
      } else {
        UiInvalidateHost(DialogHostWindow(w));
        WaitMessageTimeout(kScriptedTurnMs);
      }
    }
  }
  INT_PTR result = DialogOf(w) ? DialogOf(w)->result : IDCANCEL;
  // The owner comes back before the dialog goes, so it gets the focus again.
  if (owner && owner_was_enabled) EnableWindow(owner, 1);
  if (IsWindow(w)) DestroyWindow(w);
  if (owner && IsWindow(owner)) SetForegroundWindow(owner);
  // The list may have been cleared while the dialog ran, in which case there is no entry left to
  // complete.
  if (seen_index < S().seen.size()) S().seen[seen_index].result = result;
  return result;
}

// Returns with the dialog still open; the caller's own message loop serves it. It is shown here
// only if the template has WS_VISIBLE, and child pages are not recorded as dialogs of their own.
HWND CreateDialogParamA(void*, const char* template_name, HWND parent, DLGPROC proc, LPARAM param) {
  HWND w = MakeDialog(template_name, parent, proc, param, false);
  if (!w) return nullptr;
  auto it = Templates().find(template_name);
  if (it != Templates().end() && (it->second.style & WS_VISIBLE)) ShowWindow(w, SW_SHOWNORMAL);
  if (!(GetWindowLongA(w, GWL_STYLE) & WS_CHILD)) RecordSeen(w, false);
  return w;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  TDialog* d = DialogOf(dialog);
  if (!d) return 0;
  // Only marks a modal dialog. The loop in DialogBoxParamA sees the mark, enables the owner and
  // then destroys the window. A modeless dialog is hidden, and destroying it remains the caller's
  // task.
  d->ended = true;
  d->result = result;
  if (!d->modal) ShowWindow(dialog, SW_HIDE);
  return 1;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect || !DialogOf(dialog)) return 0;
  rect->left = PixelsX(rect->left);
  rect->right = PixelsX(rect->right);
  rect->top = PixelsY(rect->top);
  rect->bottom = PixelsY(rect->bottom);
  return 1;
}

bool IsDialogWindow(HWND window) { return DialogOf(window) != nullptr; }

std::string DialogTemplateName(HWND dialog) {
  TDialog* d = DialogOf(dialog);
  return d ? d->template_name : std::string();
}

// --- controls ------------------------------------------------------------------------------
HWND GetDlgItem(HWND dialog, int id) {
  TDialog* d = DialogOf(dialog);
  if (!d) return nullptr;
  // If two controls share an id, the one earlier in the template is found. Controls on child pages
  // are not searched.
  for (HWND h : d->controls) {
    TControl* c = ControlOf(h);
    if (c && c->id == id) return h;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND control) {
  TControl* c = ControlOf(control);
  return c ? c->id : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, msg, wp, lp) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowTextA(c, text) : 0;
}

UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size) {
  // Emptied first, so a missing control leaves an empty string and not old contents.
  if (buffer && size > 0) buffer[0] = '\0';
  HWND h = GetDlgItem(dialog, id);
  TControl* c = ControlOf(h);
  if (!c) return 0;
  // The title of a combo box window is not its text, so the selected item is asked for by message.
  if (c->kind == TDialogItemKind::ComboBox)
    return static_cast<UINT>(SendMessageA(h, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
  return static_cast<UINT>(CopyOut(TitleOf(h), buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
  // Large enough for the longest value, -2147483648, which takes 11 characters and a terminator.
  char text[16];
  if (is_signed) {
    snprintf(text, sizeof text, "%d", static_cast<int>(value));
  } else {
    snprintf(text, sizeof text, "%u", value);
  }
  return SetDlgItemTextA(dialog, id, text);
}

// Accepts blanks around a decimal number and nothing else: " 42 " gives 42, while "12a" and an
// empty text give 0. Since 0 is also a valid number, `translated` is what tells the two apart. A
// minus sign is refused unless `is_signed` is set.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed) {
  if (translated) *translated = 0;
  char text[64];
  if (!GetDlgItem(dialog, id)) return 0;
  GetDlgItemTextA(dialog, id, text, sizeof text);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (is_signed && (*p == '-' || *p == '+')) negative = *p++ == '-';
  if (*p < '0' || *p > '9') return 0;
  uint64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    // Tested after each digit, so the 64-bit value cannot wrap however long the text is.
    if (v > 0xFFFFFFFFull) return 0;  // too large: not translated
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '\0') return 0;
  // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not. A negative
  // result is returned as its two's complement, so -5 comes back as 0xFFFFFFFB.
  if (is_signed && v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
  if (translated) *translated = 1;
  return negative ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return 1;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

// Goes by the id range, not by WS_GROUP, and writes the checks directly without notices. A `check`
// outside the range clears all buttons in it.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (!DialogOf(dialog)) return 0;
  for (HWND h : DialogOf(dialog)->controls) {
    TControl* c = ControlOf(h);
    if (c && c->id >= first && c->id <= last) c->check = c->id == check ? 1 : 0;
  }
  return 1;
}

std::vector<uint32_t> DialogItemPixels(HWND control, int* width, int* height) {
  const TControl* c = ControlOf(control);
  if (width) *width = c ? c->image_w : 0;
  if (height) *height = c ? c->image_h : 0;
  return c ? c->argb : std::vector<uint32_t>{};
}

void SetDialogItemPixels(HWND control, const uint32_t* argb, int width, int height) {
  TControl* c = ControlOf(control);
  if (!c) return;
  // Missing or out-of-range pixels clear the picture. Otherwise `argb` must hold width * height
  // values, which are copied.
  if (!argb || width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    c->argb.clear();
    c->image_w = c->image_h = 0;
  } else {
    c->argb.assign(argb, argb + static_cast<size_t>(width) * static_cast<size_t>(height));
    c->image_w = width;
    c->image_h = height;
  }
  // Counts up for a cleared picture as well as a new one, so a change shows even when the size
  // stays the same.
  ++c->image_revision;
  UiInvalidateHost(DialogHostWindow(c->dialog));
}

void SetDialogItemLink(HWND control, bool link) {
  if (TControl* c = ControlOf(control)) c->link = link;
}

// --- what the user does ----------------------------------------------------------------
TDialogUserAction DialogUserClick(int id, const char* tpl) { return Make(TDialogUserAction::Kind::Click, id, 0, tpl); }
TDialogUserAction DialogUserCheck(int id, bool checked, const char* tpl) {
  return Make(TDialogUserAction::Kind::SetCheck, id, checked ? 1 : 0, tpl);
}
TDialogUserAction DialogUserTrack(int id, int pos, const char* tpl) {
  return Make(TDialogUserAction::Kind::Track, id, pos, tpl);
}
TDialogUserAction DialogUserSelect(int id, int index, const char* tpl) {
  return Make(TDialogUserAction::Kind::Select, id, index, tpl);
}
TDialogUserAction DialogUserActivate(int id, int row, const char* tpl) {
  return Make(TDialogUserAction::Kind::Activate, id, row, tpl);
}
TDialogUserAction DialogUserText(int id, const std::string& sjis, const char* tpl) {
  TDialogUserAction a = Make(TDialogUserAction::Kind::SetText, id, 0, tpl);
  a.text = sjis;
  return a;
}
TDialogUserAction DialogUserRightClick(int id, const char* tpl) {
  return Make(TDialogUserAction::Kind::RightClick, id, 0, tpl);
}
TDialogUserAction DialogUserKey(int vk, const char* tpl) { return Make(TDialogUserAction::Kind::Key, 0, vk, tpl); }
TDialogUserAction DialogUserWait(int ms, const char* tpl) { return Make(TDialogUserAction::Kind::Wait, 0, ms, tpl); }
TDialogUserAction DialogUserCall(std::function<void(HWND)> call, const char* tpl) {
  TDialogUserAction a = Make(TDialogUserAction::Kind::Call, 0, 0, tpl);
  a.call = std::move(call);
  return a;
}

// Carries out one user action at once. False means that a user could not have done it: the control
// is missing, hidden, disabled or of the wrong kind, or the value is out of range.
bool DialogApplyUserAction(HWND dialog, const TDialogUserAction& a) {
  TDialog* d = DialogOf(dialog);
  if (!d) return false;
  using K = TDialogUserAction::Kind;
  switch (a.kind) {
    // Nothing to do here; the pause itself is made by ScriptedTurn.
    case K::Wait: return true;
    case K::Call:
      if (a.call) a.call(dialog);
      return true;
    case K::Close:
      SendMessageA(dialog, WM_CLOSE, 0, 0);
      return true;
    case K::Key: {
      int id;
      if (a.value == VK_RETURN) {
        // Asks the dialog which button is the default, so a procedure that answers DM_GETDEFID
        // itself is respected.
        id = LOWORD(static_cast<uintptr_t>(SendMessageA(dialog, DM_GETDEFID, 0, 0)));
        if (id == 0) id = IDOK;
      } else if (a.value == VK_ESCAPE) {
        id = IDCANCEL;
      } else {
        return false;
      }
      if (ControlDisabled(dialog, id)) return false;
      SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
      return true;
    }
    case K::RightClick: {
      // Id 0 stands for the dialog's own surface.
      if (a.id == 0) {
        SendMessageA(dialog, WM_RBUTTONDOWN, MK_RBUTTON, 0);
        return true;
      }
      TControl* c = FindUserControl(dialog, a.id);
      if (!c || !Usable(c->hwnd)) return false;
      RECT r{};
      GetWindowRect(c->hwnd, &r);
      POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      ScreenToClient(c->dialog, &p);
      // Kept apart because the notice below may destroy the control, after which `c` must not be
      // read.
      HWND target = c->dialog;
      if (c->kind == TDialogItemKind::ListView) {
        NMITEMACTIVATE nm{};
        nm.iItem = -1;
        nm.ptAction = p;
        // A list reports the click itself first, with row -1 for no row; then the dialog that
        // holds the control hears of it through WM_PARENTNOTIFY, at the control's centre in its
        // client coordinates.
        Notify(c, NM_RCLICK, &nm);
      }
      if (IsWindow(target))
        SendMessageA(target, WM_PARENTNOTIFY, MAKEWPARAM(WM_RBUTTONDOWN, a.id), MAKELPARAM(p.x, p.y));
      return true;
    }
    default: break;
  }
  TControl* c = FindUserControl(dialog, a.id);
  if (!c || !Usable(c->hwnd)) return false;
  switch (a.kind) {
    case K::Click:
      ClickControl(c);
      return true;
    case K::SetCheck:
      // A box already in the wanted state is not clicked, since a click would toggle an automatic
      // one away from it.
      if ((c->check != 0) == (a.value != 0)) return true;
      ClickControl(c);
      return true;
    case K::Track:
    case K::TrackMove: {
      if (c->kind != TDialogItemKind::TrackBar) return false;
      // A drag cannot leave the range: with 0 to 10, a value of 15 stops at 10.
      c->pos = std::max(c->min, std::min(c->max, a.value));
      c->tracking = true;
      HWND h = c->hwnd;
      SendScroll(c, TB_THUMBTRACK, c->pos);
      if (a.kind == K::TrackMove) return true;
      // Track is a move and a release in one, so it goes on into TrackEnd unless the procedure
      // destroyed the slider.
      if (!(c = ControlOf(h))) return true;
      [[fallthrough]];
    }
    case K::TrackEnd: {
      // A release needs an earlier move; without one there is no drag to end.
      if (c->kind != TDialogItemKind::TrackBar || !c->tracking) return false;
      c->tracking = false;
      HWND h = c->hwnd;
      SendScroll(c, TB_THUMBPOSITION, c->pos);
      if ((c = ControlOf(h))) SendScroll(c, TB_ENDTRACK, 0);
      return true;
    }
    case K::Select:
      if (c->kind == TDialogItemKind::ComboBox) {
        // -1 is allowed and clears the selection. Choosing the item that is already selected still
        // sends CBN_SELCHANGE.
        if (a.value < -1 || a.value >= static_cast<int>(c->items.size())) return false;
        c->cursel = a.value;
        Command(c, CBN_SELCHANGE);
        return true;
      }
      if (c->kind == TDialogItemKind::TabControl) {
        if (a.value < 0 || a.value >= static_cast<int>(c->items.size()) || a.value == c->cursel) return false;
        NMHDR nm{};
        HWND h = c->hwnd;
        Notify(c, TCN_SELCHANGING, &nm);
        if (!(c = ControlOf(h))) return true;
        // Set between the two notices, so the procedure reads the old tab in TCN_SELCHANGING and
        // the new one in TCN_SELCHANGE. Choosing the current tab was refused above.
        c->cursel = a.value;
        NMHDR nm2{};
        Notify(c, TCN_SELCHANGE, &nm2);
        return true;
      }
      if (c->kind == TDialogItemKind::ListView) {
        if (a.value < -1 || a.value >= static_cast<int>(c->rows.size())) return false;
        HWND h = c->hwnd;
        // -1 is a click on the empty part of the list: it clears the selection and then reports
        // row -1.
        if (a.value < 0) {
          SetRowState(c, -1, 0, LVIS_SELECTED);
        } else {
          ListSelect(c, a.value, true);
        }
        if (!(c = ControlOf(h))) return true;
        NMITEMACTIVATE nm{};
        nm.iItem = a.value;
        Notify(c, NM_CLICK, &nm);
        return true;
      }
      return false;
    case K::Activate: {
      if (c->kind != TDialogItemKind::ListView || a.value < 0 || a.value >= static_cast<int>(c->rows.size()))
        return false;
      HWND h = c->hwnd;
      // A double click selects the row first, so the procedure finds it selected when NM_DBLCLK
      // arrives.
      ListSelect(c, a.value, true);
      if (!(c = ControlOf(h))) return true;
      NMITEMACTIVATE nm{};
      nm.iItem = a.value;
      Notify(c, NM_DBLCLK, &nm);
      return true;
    }
    case K::SetText: {
      if (c->kind != TDialogItemKind::Edit || (c->style & ES_READONLY)) return false;
      // Typing obeys the edit limit, counted in bytes, and never leaves half a two-byte character
      // at the end.
      std::string text = a.text.substr(0, CutAtCharacter(a.text, static_cast<size_t>(std::max(0, c->limit))));
      SetWindowTextA(c->hwnd, text.c_str());
      Command(c, EN_CHANGE);
      return true;
    }
    default:
      return false;
  }
}

// Adds to the end of the script, so several calls make one sequence.
void HeadlessQueueDialogActions(const std::vector<TDialogUserAction>& actions) {
  for (const auto& a : actions) S().script.push_back(a);
}
size_t HeadlessPendingDialogActions() { return S().script.size(); }
const std::vector<THeadlessDialog>& HeadlessDialogs() { return S().seen; }
// Also drops actions not yet played, so they cannot reach a later dialog.
void HeadlessClearDialogs() {
  S().seen.clear();
  S().script.clear();
}
