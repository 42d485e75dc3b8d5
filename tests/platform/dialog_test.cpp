// The dialog layer in the headless backend: templates become dialog and
// control windows, the control messages keep the model, what the user does
// arrives as the Windows notifications, and modal dialogs run their own loop
// with a scripted user.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/ui_backend.h"
#include "platform/window.h"

namespace {

// One message as a dialog procedure got it. The notification code is copied out because the NMHDR
// that lp points to belongs to the sender and need not outlive the call.
struct TSeen {
  HWND dialog;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  UINT code;  // WM_NOTIFY's code
};
// Filled by Proc in order of arrival. Tests clear it just before the act they examine, so that
// they can check exact counts.
std::vector<TSeen> g_seen;
// When set, it runs after the message is recorded and its result becomes Proc's result.
std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> g_extra;

// Only these messages are recorded. Others, such as painting or destruction, would upset the tests
// that compare the exact number of entries in g_seen.
bool Interesting(UINT m) {
  return m == WM_INITDIALOG || m == WM_COMMAND || m == WM_NOTIFY || m == WM_HSCROLL || m == WM_VSCROLL ||
         m == WM_PARENTNOTIFY || m == WM_RBUTTONDOWN || m == WM_TIMER || m == WM_CLOSE;
}

// Without g_extra it answers only WM_INITDIALOG and returns 0 for the rest, which leaves the
// dialog layer to its default handling. It never ends the dialog itself.
INT_PTR Proc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  if (Interesting(msg)) {
    UINT code = msg == WM_NOTIFY ? reinterpret_cast<const NMHDR*>(lp)->code : 0;
    g_seen.push_back({d, msg, wp, lp, code});
  }
  if (g_extra) return g_extra(d, msg, wp, lp);
  return msg == WM_INITDIALOG ? 1 : 0;
}

// Ends on OK and Cancel, as the program's dialogs do.
INT_PTR EndingProc(HWND d, UINT msg, WPARAM wp, LPARAM lp) {
  // Called for its recording; the result is dropped, so this procedure's own return value decides.
  Proc(d, msg, wp, lp);
  // The low word of wp is the control's id, and it becomes the result that DialogBoxParamA
  // returns.
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) EndDialog(d, LOWORD(wp));
  return msg == WM_INITDIALOG ? 1 : 0;
}

using K = TDialogItemKind;

// Positions and sizes are in dialog units, not pixels. The extra style on 1002 and 1004 starts a
// radio group at each, so 1002 and 1003 exclude each other while 1004 stands in a group of its
// own. 1011 starts disabled, for the tests of controls that must not react. Many tests rely on
// these ids and coordinates.
TDialogTemplate Sample() {
  TDialogTemplate t;
  t.name = "TEST_ALL";
  t.caption = "test dialog";
  t.x = 10;
  t.y = 20;
  t.cx = 200;
  t.cy = 120;
  t.items = {
      {K::DefPushButton, IDOK, "OK", 100, 100, 40, 14},
      {K::PushButton, IDCANCEL, "Cancel", 150, 100, 40, 14},
      {K::AutoCheckBox, 1001, "check", 8, 8, 60, 10},
      {K::AutoRadioButton, 1002, "one", 8, 20, 40, 10, 0x00020000},
      {K::AutoRadioButton, 1003, "two", 8, 30, 40, 10},
      {K::AutoRadioButton, 1004, "other group", 8, 40, 40, 10, 0x00020000},
      {K::TrackBar, 1005, "", 80, 8, 100, 15},
      {K::ComboBox, 1006, "", 80, 30, 100, 60},
      {K::Edit, 1007, "", 80, 50, 100, 14},
      {K::TabControl, 1008, "", 8, 60, 60, 30},
      {K::ListView, 1009, "", 80, 70, 100, 25},
      {K::Text, 1010, "static", 8, 92, 60, 8},
      {K::PushButton, 1011, "greyed", 8, 100, 40, 14, WS_DISABLED},
  };
  return t;
}

class DialogLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Windows and dialog records are reset before anything is made, so each test starts without
    // leftovers from the one before.
    HeadlessResetWindows();
    HeadlessClearDialogs();
    // Virtual time keeps the timer and pause tests from depending on how fast the machine runs.
    ClockUseVirtual(5000);
    g_seen.clear();
    g_extra = nullptr;
    DialogRegisterTemplate(Sample());
    WNDCLASSA c;
    c.lpfnWndProc = &DefWindowProcA;
    c.lpszClassName = "OWNER";
    RegisterClassA(&c);
    // The owner has a caption, so its client area need not start at its window corner; tests that
    // check positions go through ClientToScreen.
    owner = CreateWindowExA(0, "OWNER", "owner", WS_CAPTION, 100, 50, 646, 505, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ShowWindow(owner, SW_SHOW);
  }
  void TearDown() override {
    HeadlessResetWindows();
    HeadlessClearDialogs();
    // The clock is shared by the whole program, so later tests must not inherit the virtual one.
    ClockUseReal();
  }
  // A null window takes messages for all windows of the thread. PeekMessageA does not wait, so the
  // loop ends once the queue is empty.
  void Drain() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  HWND Modeless() {
    HWND d = CreateDialogParamA(nullptr, "TEST_ALL", owner, &Proc, 77);
    // An ASSERT cannot be used here, since it returns no value and this method must return a
    // handle.
    EXPECT_NE(d, nullptr);
    ShowWindow(d, SW_SHOW);  // the user reaches only what is shown
    // Drops the WM_INITDIALOG recorded during creation, so that callers count from zero.
    g_seen.clear();
    return d;
  }
  HWND owner = nullptr;
};

TEST_F(DialogLayer, ATemplateMakesADialogWithItsControlsInPixels) {
  // Created directly and not through Modeless, which would clear the WM_INITDIALOG record checked
  // below.
  HWND d = CreateDialogParamA(nullptr, "TEST_ALL", owner, &Proc, 77);
  ASSERT_NE(d, nullptr);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen[0].msg, static_cast<UINT>(WM_INITDIALOG));
  EXPECT_EQ(g_seen[0].lp, 77);
  EXPECT_TRUE(IsDialogWindow(d));
  EXPECT_EQ(DialogTemplateName(d), "TEST_ALL");
  EXPECT_EQ(GetParent(d), owner);
  char caption[64];
  GetWindowTextA(d, caption, sizeof caption);
  EXPECT_STREQ(caption, "test dialog");
  // 200 x 120 dialog units are 300 x 180 pixels of client area (units of
  // 6 / 4 and 12 / 8 pixels), placed 15, 30 pixels from the owner's client.
  RECT client;
  GetClientRect(d, &client);
  EXPECT_EQ(client.right, 300);
  EXPECT_EQ(client.bottom, 180);
  POINT dlg_origin{0, 0}, owner_origin{0, 0};
  ClientToScreen(d, &dlg_origin);
  ClientToScreen(owner, &owner_origin);
  RECT wr;
  GetWindowRect(d, &wr);
  EXPECT_EQ(wr.left, owner_origin.x + 15);
  EXPECT_EQ(wr.top, owner_origin.y + 30);
  // The OK button: 40 x 14 units at 100, 100 of the client area.
  HWND ok = GetDlgItem(d, IDOK);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(GetParent(ok), d);
  EXPECT_EQ(GetDlgCtrlID(ok), IDOK);
  RECT br;
  GetWindowRect(ok, &br);
  // Across, 100 units * 6 / 4 = 150 pixels and 40 give 60; down, 100 * 12 / 8 = 150 and 14 give
  // 21.
  EXPECT_EQ(br.left, dlg_origin.x + 150);
  EXPECT_EQ(br.top, dlg_origin.y + 150);
  EXPECT_EQ(br.right - br.left, 60);
  EXPECT_EQ(br.bottom - br.top, 21);
  EXPECT_EQ(GetDlgItem(d, 4242), nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 1011)));
  RECT units{0, 0, 4, 8};
  MapDialogRect(d, &units);
  EXPECT_EQ(units.right, 6);
  EXPECT_EQ(units.bottom, 12);
  // The two calls report an unknown template differently: the modeless one gives a null handle,
  // the modal one -1, which no button id used here can be mistaken for.
  EXPECT_EQ(CreateDialogParamA(nullptr, "NO_SUCH", owner, &Proc, 0), nullptr);
  EXPECT_EQ(DialogBoxParamA(nullptr, "NO_SUCH", owner, &Proc, 0), -1);
  // Destroying the dialog takes its controls along.
  DestroyWindow(d);
  EXPECT_FALSE(IsWindow(ok));
  EXPECT_FALSE(IsDialogWindow(d));
}

TEST_F(DialogLayer, ControlsKeepTheirModelThroughControlMessages) {
  HWND d = Modeless();
  // Buttons.
  EXPECT_EQ(IsDlgButtonChecked(d, 1001), BST_UNCHECKED);
  CheckDlgButton(d, 1001, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(d, 1001), BST_CHECKED);
  // The arguments are the first and last id of the range and the one to check; the others in the
  // range are cleared.
  CheckRadioButton(d, 1002, 1003, 1003);
  EXPECT_EQ(IsDlgButtonChecked(d, 1002), 0u);
  EXPECT_EQ(IsDlgButtonChecked(d, 1003), 1u);
  // Track bar: range, clamped positions.
  SendDlgItemMessageA(d, 1005, TBM_SETRANGE, 1, MAKELPARAM(10, 200));
  EXPECT_EQ(SendDlgItemMessageA(d, 1005, TBM_GETRANGEMIN, 0, 0), 10);
  EXPECT_EQ(SendDlgItemMessageA(d, 1005, TBM_GETRANGEMAX, 0, 0), 200);
  // The range is 10 to 200, so 500 is kept as 200, and -3 below as 10.
  SendDlgItemMessageA(d, 1005, TBM_SETPOS, 1, 500);
  EXPECT_EQ(SendDlgItemMessageA(d, 1005, TBM_GETPOS, 0, 0), 200);
  SendDlgItemMessageA(d, 1005, TBM_SETPOS, 1, -3);
  EXPECT_EQ(SendDlgItemMessageA(d, 1005, TBM_GETPOS, 0, 0), 10);
  // Combo box.
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("640x480")), 0);
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("800x600")), 1);
  // Inserting at 0 moves the others down. The order is now 320x240, 640x480, 800x600, which the
  // indexes below rely on.
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("320x240")), 0);
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_GETCOUNT, 0, 0), 3);
  // Adding strings selects nothing; a selection has to be set.
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_SETCURSEL, 2, 0), 2);
  char text[32];
  // A combo box's text is that of its selected entry, and the count leaves out the closing zero.
  EXPECT_EQ(GetDlgItemTextA(d, 1006, text, sizeof text), 7u);
  EXPECT_STREQ(text, "800x600");
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), 7);
  EXPECT_STREQ(text, "320x240");
  // Starting at -1 searches from the first entry. The capital X shows that case is ignored
  // although the whole string must match.
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("640X480")), 1);
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_SETITEMDATA, 1, 99), 0);
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_GETITEMDATA, 1, 0), 99);
  // An index past the end does more than fail: the selection of entry 2 is lost too, as the next
  // check shows.
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_GETCURSEL, 0, 0), CB_ERR);
  SendDlgItemMessageA(d, 1006, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_GETCOUNT, 0, 0), 0);
  // Edit: texts are Shift-JIS and cut at a character boundary; numbers.
  SetDlgItemTextA(d, 1007, "a\x82\xa0\x82\xa2");  // "aあい"
  // A buffer of 5 leaves 4 bytes for text. One for the letter and two for the first kana make 3;
  // the fourth would be half of the next kana, so it is dropped.
  EXPECT_EQ(GetDlgItemTextA(d, 1007, text, 5), 3u);  // "aあ", not half of い
  EXPECT_STREQ(text, "a\x82\xa0");
  // The value travels as unsigned; the last argument, 1, makes it written and read back as signed.
  SetDlgItemInt(d, 1007, static_cast<UINT>(-42), 1);
  BOOL ok = 0;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(d, 1007, &ok, 1)), -42);
  EXPECT_TRUE(ok);
  SetDlgItemTextA(d, 1007, "12x");
  GetDlgItemInt(d, 1007, &ok, 0);
  EXPECT_FALSE(ok);
  // The number is all digits but exceeds 4294967295, the largest 32-bit value, so it must be
  // reported as a failure and not wrapped.
  SetDlgItemTextA(d, 1007, "99999999999");
  GetDlgItemInt(d, 1007, &ok, 0);
  EXPECT_FALSE(ok);
  // Tabs: the first one inserted is selected; the display area lies below the strip.
  TCITEMA tab{};
  tab.mask = TCIF_TEXT;
  tab.pszText = const_cast<char*>("speed");
  EXPECT_EQ(SendDlgItemMessageA(d, 1008, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&tab)), 0);
  tab.pszText = const_cast<char*>("sound");
  EXPECT_EQ(SendDlgItemMessageA(d, 1008, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&tab)), 1);
  EXPECT_EQ(SendDlgItemMessageA(d, 1008, TCM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(SendDlgItemMessageA(d, 1008, TCM_GETCURSEL, 0, 0), 0);
  // TCM_SETCURSEL returns the tab selected before, here 0, not the new one.
  EXPECT_EQ(SendDlgItemMessageA(d, 1008, TCM_SETCURSEL, 1, 0), 0);
  EXPECT_EQ(SendDlgItemMessageA(d, 1008, TCM_GETCURSEL, 0, 0), 1);
  // This is the tab control's size in pixels: 60 x 30 units are 90 x 45. wParam 0 turns the window
  // rectangle into the display area and 1 turns it back, and the two must undo each other exactly.
  RECT area{0, 0, 90, 45};
  SendDlgItemMessageA(d, 1008, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&area));
  EXPECT_GT(area.top, 0);
  EXPECT_LT(area.bottom, 45);
  SendDlgItemMessageA(d, 1008, TCM_ADJUSTRECT, 1, reinterpret_cast<LPARAM>(&area));
  EXPECT_EQ(area.top, 0);
  EXPECT_EQ(area.bottom, 45);
  // List view: columns, rows, cells, selection with its notification.
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 40;
  col.pszText = const_cast<char*>("No");
  EXPECT_EQ(SendDlgItemMessageA(d, 1009, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col)), 0);
  for (int i = 0; i < 3; ++i) {
    LVITEMA row{};
    row.mask = LVIF_TEXT;
    row.iItem = i;
    row.pszText = const_cast<char*>("  1");
    EXPECT_EQ(SendDlgItemMessageA(d, 1009, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row)), i);
  }
  LVITEMA cell{};
  // Only one column was inserted, yet text for sub-item 2 is accepted and kept.
  cell.iSubItem = 2;
  cell.pszText = const_cast<char*>("comment");
  SendDlgItemMessageA(d, 1009, LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&cell));
  char out[16];
  // For reading, the same structure now points to an output buffer, and cchTextMax must give its
  // size.
  cell.pszText = out;
  cell.cchTextMax = sizeof out;
  EXPECT_EQ(SendDlgItemMessageA(d, 1009, LVM_GETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&cell)), 7);
  EXPECT_STREQ(out, "comment");
  // A cell that was never set reads as empty text of length 0 and not as an error.
  cell.iSubItem = 1;
  EXPECT_EQ(SendDlgItemMessageA(d, 1009, LVM_GETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&cell)), 0);
  EXPECT_EQ(SendDlgItemMessageA(d, 1009, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
  // From here only the notification caused by the selection is counted.
  g_seen.clear();
  LVITEMA state{};
  state.state = LVIS_SELECTED;
  // The mask names the bits to change; state gives their new values.
  state.stateMask = LVIS_SELECTED;
  SendDlgItemMessageA(d, 1009, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(SendDlgItemMessageA(d, 1009, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  // Selecting by message notifies the dialog as well. No row was selected before, so only row 2
  // changes and a single notification arrives.
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].code, LVN_ITEMCHANGED);
  EXPECT_EQ(SendDlgItemMessageA(d, 1009, LVM_GETITEMCOUNT, 0, 0), 3);
  SendDlgItemMessageA(d, 1009, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(SendDlgItemMessageA(d, 1009, LVM_GETITEMCOUNT, 0, 0), 0);
}

// What each user action sends, checked against the messages a Windows
// dialog procedure gets for the same act.
TEST_F(DialogLayer, UserActionsArriveAsTheWindowsNotifications) {
  HWND d = Modeless();
  // Setup for the table below: the range ends at 100 so that a drag to 130 must be clamped, and
  // the combo box, tabs and list get two entries each, so index 1 exists while 5 does not.
  SendDlgItemMessageA(d, 1005, TBM_SETRANGE, 1, MAKELPARAM(0, 100));
  SendDlgItemMessageA(d, 1006, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
  SendDlgItemMessageA(d, 1006, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
  TCITEMA tab{};
  tab.mask = TCIF_TEXT;
  tab.pszText = const_cast<char*>("t");
  SendDlgItemMessageA(d, 1008, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&tab));
  SendDlgItemMessageA(d, 1008, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&tab));
  LVITEMA row{};
  row.mask = LVIF_TEXT;
  row.pszText = const_cast<char*>("r");
  SendDlgItemMessageA(d, 1009, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row));
  row.iItem = 1;
  SendDlgItemMessageA(d, 1009, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row));
  HWND track = GetDlgItem(d, 1005);

  // One user action and the exact messages it must cause, in order; an empty list means that
  // nothing may arrive.
  struct TCase {
    const char* what;
    TDialogUserAction action;
    std::vector<TSeen> expected;  // dialog ignored; lp compared when nonzero
  };
  // WM_COMMAND carries the id in the low word, the notification code in the high word and the
  // control's handle in lp.
  auto cmd = [](int id, int code, HWND from) {
    return TSeen{nullptr, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(from), 0};
  };
  // lp stays 0 because the address of the sender's NMHDR cannot be known beforehand; the code is
  // compared instead.
  auto notify = [](int id, UINT code) { return TSeen{nullptr, WM_NOTIFY, static_cast<WPARAM>(id), 0, code}; };
  // All cases act on one dialog in this order, and several depend on earlier ones. The check box
  // is already on when it is set to true, so nothing is sent, and the same goes for the tab chosen
  // twice. The double-click finds row 1 selected by the case before, so two LVN_ITEMCHANGED
  // arrive, one for row 1 losing the selection and one for row 0 gaining it. The drag to 130
  // reports 100 while tracking and on release, but its end message carries 0. Moving or inserting
  // a case can change what the later ones should expect.
  const std::vector<TCase> cases = {
      {"push button", DialogUserClick(IDOK), {cmd(IDOK, BN_CLICKED, GetDlgItem(d, IDOK))}},
      {"check box", DialogUserClick(1001), {cmd(1001, BN_CLICKED, GetDlgItem(d, 1001))}},
      {"check box set to its state", DialogUserCheck(1001, true), {}},
      {"radio button", DialogUserClick(1003), {cmd(1003, BN_CLICKED, GetDlgItem(d, 1003))}},
      {"track bar", DialogUserTrack(1005, 130),
       {{nullptr, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 100), reinterpret_cast<LPARAM>(track), 0},
        {nullptr, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 100), reinterpret_cast<LPARAM>(track), 0},
        {nullptr, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(track), 0}}},
      {"combo box", DialogUserSelect(1006, 1), {cmd(1006, CBN_SELCHANGE, GetDlgItem(d, 1006))}},
      {"combo box out of range", DialogUserSelect(1006, 5), {}},
      {"tab", DialogUserSelect(1008, 1), {notify(1008, TCN_SELCHANGING), notify(1008, TCN_SELCHANGE)}},
      {"the selected tab again", DialogUserSelect(1008, 1), {}},
      {"list row", DialogUserSelect(1009, 1), {notify(1009, LVN_ITEMCHANGED), notify(1009, NM_CLICK)}},
      {"list row double-clicked", DialogUserActivate(1009, 0),
       {notify(1009, LVN_ITEMCHANGED), notify(1009, LVN_ITEMCHANGED), notify(1009, NM_DBLCLK)}},
      {"typing", DialogUserText(1007, "abc"), {cmd(1007, EN_CHANGE, GetDlgItem(d, 1007))}},
      {"right button on a control", DialogUserRightClick(IDOK), {{nullptr, WM_PARENTNOTIFY, MAKEWPARAM(WM_RBUTTONDOWN, IDOK), 0, 0}}},
      {"right button on the dialog", DialogUserRightClick(0), {{nullptr, WM_RBUTTONDOWN, MK_RBUTTON, 0, 0}}},
      {"Enter", DialogUserKey(VK_RETURN), {cmd(IDOK, BN_CLICKED, GetDlgItem(d, IDOK))}},
      {"Escape", DialogUserKey(VK_ESCAPE), {cmd(IDCANCEL, BN_CLICKED, GetDlgItem(d, IDCANCEL))}},
      {"a greyed button", DialogUserClick(1011), {}},
      {"a control that is not there", DialogUserClick(4242), {}},
  };
  for (const TCase& c : cases) {
    g_seen.clear();
    // The action is applied at once; its messages are in g_seen on return, with no message loop
    // needed.
    DialogApplyUserAction(d, c.action);
    // An ASSERT, because the loop below indexes g_seen by the expected count and would run past
    // its end if fewer messages came.
    ASSERT_EQ(g_seen.size(), c.expected.size()) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(g_seen[i].msg, c.expected[i].msg) << c.what << " #" << i;
      EXPECT_EQ(g_seen[i].wp, c.expected[i].wp) << c.what << " #" << i;
      if (c.expected[i].lp) {
        EXPECT_EQ(g_seen[i].lp, c.expected[i].lp) << c.what << " #" << i;
      }
      EXPECT_EQ(g_seen[i].code, c.expected[i].code) << c.what << " #" << i;
    }
  }
  // And the models moved with them.
  EXPECT_EQ(IsDlgButtonChecked(d, 1001), 1u);
  EXPECT_EQ(IsDlgButtonChecked(d, 1003), 1u);
  // The position kept is the clamped one, as in the messages.
  EXPECT_EQ(SendDlgItemMessageA(d, 1005, TBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(SendDlgItemMessageA(d, 1006, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(SendDlgItemMessageA(d, 1008, TCM_GETCURSEL, 0, 0), 1);
  // Row 0 comes from the double-click, which replaced the earlier choice of row 1.
  EXPECT_EQ(SendDlgItemMessageA(d, 1009, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  char text[8];
  GetDlgItemTextA(d, 1007, text, sizeof text);
  EXPECT_STREQ(text, "abc");
  // Radio buttons of one group exclude each other; another group stays.
  DialogApplyUserAction(d, DialogUserClick(1004));
  // 1003 is still checked from the table and 1004 from the line above. Clicking 1002 must clear
  // the first and leave the second.
  DialogApplyUserAction(d, DialogUserClick(1002));
  EXPECT_EQ(IsDlgButtonChecked(d, 1002), 1u);
  EXPECT_EQ(IsDlgButtonChecked(d, 1003), 0u);
  EXPECT_EQ(IsDlgButtonChecked(d, 1004), 1u);
  // A hidden control takes nothing.
  ShowWindow(GetDlgItem(d, IDOK), SW_HIDE);
  g_seen.clear();
  // The false result tells the caller that the action reached nothing; no message may be sent
  // either.
  EXPECT_FALSE(DialogApplyUserAction(d, DialogUserClick(IDOK)));
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(DialogLayer, ActionsFromTheViewWaitForTheMessageLoop) {
  HWND d = Modeless();
  // The view queues; nothing runs until the dialog's window gets its turn.
  DialogPostUserAction(d, DialogUserClick(IDOK));
  EXPECT_TRUE(g_seen.empty());
  // The posted action is carried out by a message, so dispatching the queue is what makes the
  // click happen.
  Drain();
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].msg, static_cast<UINT>(WM_COMMAND));
}

TEST_F(DialogLayer, AModalDialogRunsItsOwnLoopWithTheScriptedUser) {
  bool owner_disabled_inside = false;
  // The script is queued beforehand because DialogBoxParamA returns only when the dialog has
  // ended. The call in the middle runs inside the modal loop, the one place where the disabled
  // owner and the moved track bar can be observed.
  HeadlessQueueDialogActions({
      DialogUserTrack(1005, 40, "TEST_ALL"),
      DialogUserCall([&](HWND d) {
        owner_disabled_inside = !IsWindowEnabled(owner);
        EXPECT_EQ(SendDlgItemMessageA(d, 1005, TBM_GETPOS, 0, 0), 40);
      }),
      DialogUserClick(IDOK),
  });
  // The queued click on OK reaches EndingProc as WM_COMMAND, and the id it passes to EndDialog
  // comes back here.
  INT_PTR r = DialogBoxParamA(nullptr, "TEST_ALL", owner, &EndingProc, 5);
  EXPECT_EQ(r, IDOK);
  EXPECT_TRUE(owner_disabled_inside);
  // The owner must be enabled again, or the user would be locked out of it after the dialog.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(HeadlessPendingDialogActions(), 0u);
  ASSERT_EQ(HeadlessDialogs().size(), 1u);
  EXPECT_EQ(HeadlessDialogs()[0].template_name, "TEST_ALL");
  EXPECT_TRUE(HeadlessDialogs()[0].modal);
  EXPECT_TRUE(HeadlessDialogs()[0].owned);
  EXPECT_EQ(HeadlessDialogs()[0].result, IDOK);
  EXPECT_FALSE(HeadlessDialogs()[0].unanswered);
  // Nothing of the dialog is left.
  for (const TSeen& s : g_seen) EXPECT_FALSE(IsWindow(s.dialog));
}

TEST_F(DialogLayer, ADialogNobodyAnswersIsCancelled) {
  // A procedure that ends on Cancel: Escape is enough.
  EXPECT_EQ(DialogBoxParamA(nullptr, "TEST_ALL", owner, &EndingProc, 0), IDCANCEL);
  // back() is the dialog just run; unanswered marks that it ended without a scripted answer.
  EXPECT_TRUE(HeadlessDialogs().back().unanswered);
  // One that ignores Cancel is ended as cancelled all the same.
  EXPECT_EQ(DialogBoxParamA(nullptr, "TEST_ALL", owner, &Proc, 0), IDCANCEL);
  // An action meant for another template stays for later.
  HeadlessQueueDialogActions({DialogUserClick(IDOK, "ANOTHER")});
  // The queued click names ANOTHER, so this dialog gets no answer and is cancelled, while the
  // action stays pending.
  EXPECT_EQ(DialogBoxParamA(nullptr, "TEST_ALL", owner, &EndingProc, 0), IDCANCEL);
  EXPECT_EQ(HeadlessPendingDialogActions(), 1u);
}

TEST_F(DialogLayer, TimersAndNestedDialogsRunInsideTheModalLoop) {
  int timers = 0;
  INT_PTR inner = 0;
  HWND outer = nullptr;
  bool first_disabled = false;
  // Serves both dialogs, which share Proc. The first WM_INITDIALOG fixes which one is outer; the
  // second finds it set and starts no timer.
  g_extra = [&](HWND d, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
    if (msg == WM_INITDIALOG) {
      if (!outer) {
        outer = d;
        SetTimer(d, 7, 20, nullptr);
      }
      return 1;
    }
    if (msg == WM_TIMER && wp == 7) ++timers;
    if (d == outer && msg == WM_COMMAND && LOWORD(wp) == 1001) {
      // The inner modal loop runs inside the outer dialog's handling of its check box, so this
      // call returns only when the inner dialog has ended. By then the outer one must be enabled
      // again.
      inner = DialogBoxParamA(nullptr, "TEST_ALL", d, &Proc, 0);
      EXPECT_TRUE(IsWindowEnabled(d));
      return 1;
    }
    // A command from the inner dialog: its owner, the outer dialog, must be disabled at this
    // moment.
    if (d != outer && msg == WM_COMMAND) first_disabled = !IsWindowEnabled(outer);
    // Proc ends nothing by itself, so both dialogs are ended here.
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) EndDialog(d, LOWORD(wp));
    return 0;
  };
  // One timer message per 20 ms timer and pause, as Windows coalesces them.
  HeadlessQueueDialogActions({DialogUserWait(30), DialogUserWait(30), DialogUserWait(30), DialogUserClick(1001),
                              DialogUserClick(IDOK), DialogUserClick(IDOK)});
  // The click on 1001 opens the inner dialog, the first OK ends that one and the second OK ends
  // the outer.
  EXPECT_EQ(DialogBoxParamA(nullptr, "TEST_ALL", owner, &Proc, 0), IDOK);
  // Each of the three 30 ms pauses is longer than the 20 ms period, so each lets at least one
  // timer message through.
  EXPECT_GE(timers, 3);
  EXPECT_EQ(inner, IDOK);
  EXPECT_TRUE(first_disabled);
}

TEST_F(DialogLayer, PagesLieInTheirDialogAndShowTheirControlsOnlyWhenShown) {
  TDialogTemplate page;
  page.name = "TEST_PAGE";
  page.caption = "";
  page.cx = 100;
  page.cy = 50;
  // As a child the page has the dialog as its parent, lies inside it and is placed relative to its
  // client area.
  page.style = WS_CHILD;
  page.items = {{K::AutoCheckBox, 2001, "page box", 4, 4, 60, 10}};
  DialogRegisterTemplate(page);
  HWND d = Modeless();
  HWND p = CreateDialogParamA(nullptr, "TEST_PAGE", d, &Proc, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetParent(p), d);
  // The position is in pixels, not dialog units; the zero size is ignored because of SWP_NOSIZE.
  SetWindowPos(p, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  POINT dlg{0, 0}, pg{0, 0};
  ClientToScreen(d, &dlg);
  ClientToScreen(p, &pg);
  EXPECT_EQ(pg.x - dlg.x, 10);
  EXPECT_EQ(pg.y - dlg.y, 20);
  // Not shown yet: the user cannot reach its box.
  EXPECT_FALSE(DialogApplyUserAction(d, DialogUserClick(2001)));
  ShowWindow(p, SW_SHOW);
  ShowWindow(d, SW_SHOW);
  // Creating the page recorded its own WM_INITDIALOG, which must not be counted below.
  g_seen.clear();
  // The action is aimed at the outer dialog, yet finds the box in the page: the search for a
  // control goes into shown pages.
  EXPECT_TRUE(DialogApplyUserAction(d, DialogUserClick(2001)));
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].dialog, p);  // the page's procedure hears of its box
  DestroyWindow(d);
  EXPECT_FALSE(IsWindow(p));
}

TEST_F(DialogLayer, ClosingAndEndingModelessDialogs) {
  HWND d = Modeless();
  ShowWindow(d, SW_SHOW);
  // The close box asks for Cancel when the procedure leaves WM_CLOSE alone.
  TDialogUserAction close;
  close.kind = TDialogUserAction::Kind::Close;
  DialogApplyUserAction(d, close);
  // Proc returns 0 for WM_CLOSE, so a second message follows, the Cancel command. Proc does not
  // act on that either, which is why the dialog still exists afterwards.
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].msg, static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(g_seen[1].msg, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(LOWORD(g_seen[1].wp), IDCANCEL);
  EXPECT_TRUE(IsWindow(d));
  // No modal call is waiting for the 3; for a modeless dialog the visible effect is that it is
  // hidden.
  EXPECT_TRUE(EndDialog(d, 3));
  EXPECT_FALSE(IsWindowVisible(d));
  // The owner is an ordinary window and not a dialog, so the call is refused.
  EXPECT_FALSE(EndDialog(owner, 3));
}

// A control a procedure destroys is gone from its dialog for good, even when
// a window made later gets its handle again.
TEST_F(DialogLayer, ADestroyedControlLeavesItsDialog) {
  TDialogTemplate other;
  other.name = "TEST_OTHER";
  other.cx = 100;
  other.cy = 100;
  // Four of these dialogs make 64 controls, ample to take up the four handles freed below. Their
  // ids, 2000 to 2015, do not occur in the first dialog.
  for (int i = 0; i < 16; ++i) other.items.push_back({K::Text, 2000 + i, "x", 0, i * 5, 50, 5});
  DialogRegisterTemplate(other);
  HWND a = Modeless();
  // The four are taken from different places in the template, among controls that stay.
  for (int id : {1001, 1003, 1007, 1010}) ASSERT_TRUE(DestroyWindow(GetDlgItem(a, id)));
  for (int i = 0; i < 4; ++i) ASSERT_NE(CreateDialogParamA(nullptr, "TEST_OTHER", owner, &Proc, 0), nullptr);
  // If the first dialog still remembered a freed handle, it could find another dialog's control
  // under one of these ids.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(GetDlgItem(a, 2000 + i), nullptr) << 2000 + i;
  for (int id : {1001, 1003, 1007, 1010}) EXPECT_EQ(GetDlgItem(a, id), nullptr) << id;
  // Controls that were not destroyed must still be found and still belong to their dialog.
  EXPECT_EQ(GetParent(GetDlgItem(a, 1005)), a);
}

}  // namespace
