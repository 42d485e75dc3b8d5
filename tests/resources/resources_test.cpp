// The program's resources as the platform layer finds them by name once
// start-up has registered them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/ui_backend.h"
#include "platform/window.h"
#include "resources/resources.h"

namespace {

// Each test here calls RegisterResources itself, so it can run alone or in any order.
TEST(Resources, TheIconIsAnImageOfOursWithSoftCorners) {
  RegisterResources();
  HICON icon = LoadIconA(nullptr, "SYSTEM_ICON");
  ASSERT_NE(icon, nullptr);
  std::vector<uint32_t> argb;
  int w = 0, h = 0;
  ASSERT_TRUE(IconImage(icon, &argb, &w, &h));
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 48);
  // Transparent at the rounded corners, opaque inside.
  EXPECT_EQ(argb[0] >> 24, 0u);
  // The pixels run row by row from the top, with alpha in the highest byte; index 47 is the right
  // end of the first row.
  EXPECT_EQ(argb[47] >> 24, 0u);
  // Row 24, column 2 (index 1154) is close to the left edge but halfway down, so it shows that the
  // transparency is confined to the corners and does not run along the whole side.
  EXPECT_EQ(argb[24 * 48 + 2] >> 24, 255u);
  // An unknown name has to give null; otherwise the handle checked above might be no more than a
  // default icon.
  EXPECT_EQ(LoadIconA(nullptr, "NO_SUCH_ICON"), nullptr);
}

TEST(Resources, TheBlankCursorHidesThePointer) {
  RegisterResources();
  HCURSOR blank = LoadCursorA(nullptr, "NO_CURSOR");
  ASSERT_NE(blank, nullptr);
  // A lookup that fell back on the arrow would also return a handle, so being non-null is not
  // enough.
  EXPECT_NE(blank, LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(LoadCursorA(nullptr, "NO_SUCH_CURSOR"), nullptr);
}

}  // namespace

namespace {

// Walks the menu depth first, so the ids come out in the order a reader meets them from the first
// popup to the last. A popup adds the ids of its items but none of its own, and removed items and
// separators add nothing. The menu must be valid, as the result of MenuItems is dereferenced
// unchecked.
void CollectIds(HMENU menu, std::vector<UINT>* ids) {
  for (const TMenuItem& it : *MenuItems(menu)) {
    if (it.removed || it.separator) continue;
    if (it.popup) {
      CollectIds(it.popup, ids);
    } else {
      ids->push_back(it.id);
    }
  }
}

// The command ids of each main menu, in order, as the table of the menus
// gives them (7KESTA's save and load are offered twice).
TEST(Resources, EachMainMenuHoldsItsCommands) {
  RegisterResources();
  struct TCase {
    const char* name;
    std::vector<UINT> ids;
  };
  // Order and repeats count, because whole vectors are compared: moving a command within a menu,
  // or offering it a second time, means changing its row here as well.
  const TCase cases[] = {
      {"OVRANI_MAIN", {40009, 40011, 40010, 40012, 40007, 40039, 40005, 40006, 40038, 40035, 40017, 40001, 40002,
                       40003, 40049, 40053, 40052, 40040, 40034, 40014, 40013, 40008, 40047, 40028, 40004, 40037}},
      {"OVRANI_MAIN_TOMU", {40009, 40011, 40010, 40012, 40007, 40039, 40005, 40006, 40038, 40035, 40017, 40001, 40002,
                            40003, 40049, 40053, 40052, 40040, 40034, 40014, 40013, 40008, 40030, 40023, 40024, 40025,
                            40026, 40018, 40019, 40020, 40021, 40022, 40028, 40004, 40037}},
      {"OVRANI_MAIN_RIV", {40009, 40010, 40007, 40039, 40017, 40001, 40002, 40003, 40049, 40053, 40052, 40040, 40034,
                           40035, 40030, 40014, 40013, 40042, 40004, 40041, 40037}},
      {"OVRANI_MAIN_PEX", {40009, 40010, 40014, 40030, 40007, 40039, 40040, 40017, 40001, 40045, 40046, 40013, 40008,
                           40047, 40048, 40028, 40004, 40037}},
      {"OVRANI_MAIN_7KESTA", {40009, 40010, 40007, 40039, 40053, 40052, 40040, 40017, 40001, 40045, 40046, 40009,
                              40010, 40014, 40013, 40008, 40030, 40028, 40004, 40037}},
      {"OVRANI_MAIN_NOCONFIG", {40009, 40011, 40010, 40012, 40007, 40039, 40017, 40001, 40002, 40003, 40049, 40053,
                                40052, 40040, 40034, 40035, 40014, 40013, 40008, 40030, 40047, 40028, 40004, 40037}},
      {"OVRANI_MAIN_EXTRAMENU", {40009, 40011, 40010, 40012, 40007, 40039, 40040, 40005, 40006, 40038, 40035, 40050,
                                 40017, 40001, 40002, 40003, 40049, 40034, 40014, 40013, 40008, 40047, 40028, 40004,
                                 40037}},
  };
  for (const TCase& c : cases) {
    HMENU m = LoadMenuA(c.name);
    // A menu that is missing ends the test, since CollectIds could not walk it; a wrong list below
    // is only noted, and the remaining menus are still compared.
    ASSERT_NE(m, nullptr) << c.name;
    std::vector<UINT> ids;
    CollectIds(m, &ids);
    EXPECT_EQ(ids, c.ids) << c.name;
    DestroyMenu(m);
  }
}

// TOMU's menu is laid out item by item: a few of its captions, byte for byte.
TEST(Resources, TheTomuMenuCarriesItsCaptions) {
  RegisterResources();
  HMENU m = LoadMenuA("OVRANI_MAIN_TOMU");
  ASSERT_NE(m, nullptr);
  char text[64];
  // Position 0 is the first entry of the bar. It opens a popup, so it is looked up by place and
  // not by a command id.
  GetMenuStringA(m, 0, text, sizeof text, MF_BYPOSITION);
  // The captions are Shift_JIS, while the comments beside them are UTF-8, hence the escapes. A hex
  // escape swallows every hex digit that follows it, so a letter from A to F or a digit straight
  // after one would need the string split; here a backslash, a slash or a bracket follows.
  EXPECT_STREQ(text, "\x83\x74\x83\x40\x83\x43\x83\x8B/\x90\xDD\x92\xE8(&F)");  // ファイル/設定(&F)
  // MF_BYCOMMAND searches the submenus too, so the handle of the bar is enough to reach an item
  // inside a popup.
  GetMenuStringA(m, 40009, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "\x83\x5A\x81\x5B\x83\x75(&S)\tF2");  // セーブ(&S)\tF2
  GetMenuStringA(m, 40014, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "\x83\x49\x81\x5B\x83\x67\x83\x76\x83\x8C\x83\x43(F6)");  // オートプレイ(F6)
  // The help menu sits at the right of the bar.
  const auto* bar = MenuItems(m);
  // The last entry of the bar itself is meant, not the last command inside a popup.
  EXPECT_TRUE(bar->back().right_justify);
  DestroyMenu(m);
}

// The ids and kinds each dialog's procedure addresses, as the dialogs'
// descriptions name them; and every control lies inside its dialog.
TEST(Resources, EachDialogTemplateHoldsTheControlsItsProcedureUses) {
  RegisterResources();
  using K = TDialogItemKind;
  struct TCase {
    const char* name;
    std::vector<std::pair<int, K>> controls;
  };
  // A row names controls that must exist; further controls in the dialog do not fail the test. Ids
  // are unique only within one dialog: 1049 is a Text in VOICE_SETUP but an Edit in LOADSAVE. Ids
  // 1 and 2 are the standard IDOK and IDCANCEL. NAMECACHE lists nothing, so only its creation and
  // its layout are checked.
  const TCase cases[] = {
      {"CONFIG_ALL", {{1048, K::TabControl}, {1, K::DefPushButton}, {1000, K::PushButton}, {2, K::PushButton}}},
      {"SPEEDCONFIG", {{1001, K::TrackBar}, {1002, K::TrackBar}, {1003, K::TrackBar}, {1004, K::AutoCheckBox},
                       {1, K::DefPushButton}, {1000, K::PushButton}, {2, K::PushButton}}},
      {"SUB_SPEEDCONFIG", {{1001, K::TrackBar}, {1002, K::TrackBar}, {1003, K::TrackBar}, {1004, K::AutoCheckBox},
                           {1005, K::AutoCheckBox}, {1008, K::AutoCheckBox}, {1006, K::AutoCheckBox}}},
      {"VOLUMECONFIG", {{1002, K::TrackBar}, {1001, K::TrackBar}, {1003, K::TrackBar}, {1004, K::AutoCheckBox},
                        {1005, K::AutoCheckBox}, {1006, K::AutoCheckBox}, {1008, K::AutoCheckBox}}},
      {"SUB_VOLUMECONFIG", {{1062, K::TrackBar}, {1015, K::AutoCheckBox}, {1014, K::AutoCheckBox},
                            {1016, K::AutoCheckBox}}},
      {"SELFONT", {{1009, K::ComboBox}, {1, K::DefPushButton}, {2, K::PushButton}}},
      {"SUB_SELFONT", {{1009, K::ComboBox}, {1004, K::AutoCheckBox}, {1005, K::AutoCheckBox}, {1006, K::AutoCheckBox},
                       {1008, K::AutoCheckBox}}},
      {"VOICE_SETUP", {{1004, K::AutoCheckBox}, {1038, K::AutoCheckBox}, {1039, K::AutoCheckBox}, {1049, K::Text},
                       {1074, K::Text}, {1, K::DefPushButton}}},
      {"EXTRASETUP", {{1054, K::AutoRadioButton}, {1089, K::AutoRadioButton}, {1081, K::AutoRadioButton},
                      {1004, K::AutoCheckBox}, {1005, K::AutoCheckBox}, {1085, K::AutoRadioButton},
                      {1088, K::AutoRadioButton}, {1091, K::AutoRadioButton}}},
      {"SCREENOPTION", {{1009, K::ComboBox}, {1005, K::AutoCheckBox}, {1006, K::AutoCheckBox}}},
      {"SUB_SCREENOPTION", {{1009, K::ComboBox}, {1005, K::AutoCheckBox}, {1008, K::AutoCheckBox},
                            {1054, K::AutoRadioButton}, {1055, K::AutoRadioButton}, {1006, K::AutoCheckBox}}},
      {"ABOUTDIALOG", {{1, K::DefPushButton}, {1007, K::Text}, {1012, K::Link}}},
      {"ABOUTDIALOG_DEBUG", {{1004, K::AutoCheckBox}, {1013, K::AutoCheckBox}, {1005, K::AutoCheckBox},
                             {1014, K::AutoCheckBox}, {1008, K::AutoCheckBox}, {1006, K::AutoCheckBox},
                             {1011, K::Edit}, {1010, K::Edit}, {1007, K::Text}, {1012, K::Link}}},
      {"USERSUPPORT", {{1, K::DefPushButton}, {1007, K::Text}, {1012, K::Link}, {1060, K::Text}}},
      {"LOADSAVE", {{1048, K::TabControl}, {1010, K::ListView}, {1052, K::Text}, {1057, K::Edit}, {1050, K::Edit},
                    {1049, K::Edit}, {1051, K::Picture}, {1, K::DefPushButton}, {2, K::PushButton}}},
      {"ENTER_STRING", {{1049, K::Text}, {1011, K::Edit}, {1, K::DefPushButton}}},
      {"NAMECACHE", {}},
  };
  // Starts without windows left by another test, as the owner and its class are set up afresh
  // below.
  HeadlessResetWindows();
  WNDCLASSA c;
  c.lpfnWndProc = &DefWindowProcA;
  c.lpszClassName = "RESOWNER";
  RegisterClassA(&c);
  HWND owner = CreateWindowExA(0, "RESOWNER", "o", WS_CAPTION, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  for (const TCase& k : cases) {
    // Asked separately so that a missing template can be told from a dialog that fails to be
    // created.
    ASSERT_TRUE(DialogTemplateExists(k.name)) << k.name;
    HWND parent = owner;
    HWND holder = nullptr;
    // rfind with position 0 can match only at the start, so this is a prefix test. The SUB_
    // dialogs are pages of the tabbed CONFIG_ALL dialog and get a fresh one as their parent.
    if (std::string(k.name).rfind("SUB_", 0) == 0) {
      holder = CreateDialogParamA(nullptr, "CONFIG_ALL", owner, nullptr, 0);
      parent = holder;
    }
    // No dialog procedure is passed, so the controls are seen as the template makes them, before
    // any procedure could fill, move or hide them.
    HWND d = CreateDialogParamA(nullptr, k.name, parent, nullptr, 0);
    ASSERT_NE(d, nullptr) << k.name;
    for (const auto& [id, kind] : k.controls) {
      HWND ctl = GetDlgItem(d, id);
      ASSERT_NE(ctl, nullptr) << k.name << " " << id;
      const TControl* model = ControlOf(ctl);
      ASSERT_NE(model, nullptr);
      EXPECT_EQ(model->kind, kind) << k.name << " " << id;
    }
    RECT client;
    GetClientRect(d, &client);
    // GetWindowRect answers in screen coordinates, so the client area's corner is converted to the
    // screen and subtracted: with the corner at (100, 80), a control whose left edge is at 110
    // lies 10 inside.
    POINT origin{0, 0};
    ClientToScreen(d, &origin);
    // Covers each control the dialog holds, not just those in the table.
    for (HWND ctl : DialogOf(d)->controls) {
      RECT r;
      GetWindowRect(ctl, &r);
      EXPECT_GE(r.left - origin.x, 0) << k.name << " " << GetDlgCtrlID(ctl);
      EXPECT_GE(r.top - origin.y, 0) << k.name << " " << GetDlgCtrlID(ctl);
      // The right and bottom edges of a RECT are exclusive, so a control may end exactly at the
      // client size.
      EXPECT_LE(r.right - origin.x, client.right) << k.name << " " << GetDlgCtrlID(ctl);
      EXPECT_LE(r.bottom - origin.y, client.bottom) << k.name << " " << GetDlgCtrlID(ctl);
    }
    // Destroying the holder takes the page inside it along; a dialog without a holder is destroyed
    // directly. The owner stays for the next case.
    DestroyWindow(holder ? holder : d);
  }
  HeadlessResetWindows();
}

}  // namespace
