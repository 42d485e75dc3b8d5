// Menus as a model: each menu is a list of items (text, command id, greyed,
// checked, a popup menu below it, or a separator), changed through the
// Windows calls the engine is written in. The window layer draws the menu
// set on a window and sends the commands; nothing here draws.
//
// Items removed with DeleteMenu stay in the list marked removed, so the
// drawer and tests can tell a removed item from one that never existed;
// every call but MenuItems skips them. Calls "by command" search the popups
// too, depth first, as Windows does. A command id that a menu holds twice
// (the same command offered in two places) has one meaning: the calls that
// change an item by command change every item with that id, so the copies
// never disagree. Texts are Shift-JIS.
//
// The menu loop (Alt, F10 or a press on the bar) runs modally inside the
// window's default processing: it sends WM_ENTERMENULOOP, WM_INITMENU,
// WM_MENUSELECT and WM_INITMENUPOPUP as items are highlighted and popups
// open, and on closing WM_UNINITMENUPOPUP for each open popup, WM_MENUSELECT
// with 0xFFFF and no menu, WM_EXITMENULOOP, and then posts the chosen item's
// WM_COMMAND. Messages other than input keep flowing meanwhile; nothing
// else of the program runs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"

struct PlatformMenu;
typedef PlatformMenu* HMENU;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_RIGHTJUSTIFY = 0x4000;  // on a bar: this item and those after it line up at the right
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_MOUSESELECT = 0x8000;
constexpr UINT kMenuNoItem = 0xFFFFFFFFu;  // what the state calls answer for a missing item
constexpr UINT WM_UNINITMENUPOPUP = 0x0125;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Frees the menu and its popups; a menu that is not live is refused.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// MF_POPUP: id_or_popup is the popup menu; MF_SEPARATOR: no text.
BOOL AppendMenuA(HMENU menu, UINT flags, uintptr_t id_or_popup, const char* text);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, uintptr_t id_or_popup, const char* text);
// Marks the item removed (and frees its popup). FALSE when there is none.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// The previous state (MF_GRAYED / MF_DISABLED bits), or kMenuNoItem.
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
// The previous check state (MF_CHECKED or 0), or kMenuNoItem.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR bits, or kMenuNoItem.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
BOOL SetMenuItemTextA(HMENU menu, UINT item, UINT flags, const char* text);
int GetMenuStringA(HMENU menu, UINT item, char* buffer, int size, UINT flags);
int GetMenuItemCount(HMENU menu);  // -1 for a menu that is not live
UINT GetMenuItemID(HMENU menu, int position);  // kMenuNoItem for popups and misses
HMENU GetSubMenu(HMENU menu, int position);

// The menu bar of a window (null: none). Setting one does not destroy the
// one before; the caller keeps it.
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DrawMenuBar(HWND window);

// Menu resources by name: the resource layer registers a builder for each
// template; LoadMenuA builds a fresh copy (null for an unknown name).
using TMenuBuilder = HMENU (*)();
void MenuRegisterTemplate(const char* name, TMenuBuilder build);
HMENU LoadMenuA(const char* name);

// --- for the drawer and tests ----------------------------------------------
struct TMenuItem {
  UINT id = 0;
  std::string text;
  bool removed = false;
  bool greyed = false;    // MF_GRAYED
  bool disabled = false;  // MF_DISABLED
  bool checked = false;
  bool separator = false;
  bool right_justify = false;
  HMENU popup = nullptr;
};
// Every item of the menu, removed ones included (null for a menu not live).
const std::vector<TMenuItem>* MenuItems(HMENU menu);
// The item with the command id, searched like the "by command" calls, or
// null. With include_removed a removed item is found too.
const TMenuItem* MenuFindItem(HMENU menu, UINT id, bool include_removed = false);
// Counts every change to any menu or menu bar, so a drawer can tell when to
// redraw.
uint32_t MenuRevision();

// The menu's text without its mnemonic marks ("&&" is one "&") and the part
// after a tab (the shortcut shown at the right), both Shift-JIS; the marked
// character (0 for none).
void MenuSplitText(const std::string& text, std::string* label, std::string* shortcut, char* mnemonic);

// How the bar lies in a window: rows of kMenuBarRowHeight pixels; an item goes
// to the next row when it would pass the right edge (the first item of a row
// always stays), and the items from the first right-justified one line up at
// the right of the last row. Widths come from the face the bar is drawn
// with, which is fixed-pitch: 6 pixels a one-byte character, 12 a two-byte
// one, plus kMenuBarItemPadding an item.
constexpr int kMenuBarRowHeight = 19;
constexpr int kMenuBarItemPadding = 12;
struct TMenuBarPlace {
  int left = 0;
  int right = 0;
  int row = 0;
};
struct TMenuBarLayout {
  std::vector<TMenuBarPlace> items;  // by position among the items shown
  int rows = 1;
};
TMenuBarLayout MenuBarLayout(HMENU bar, int width);
int MenuTextWidth(const std::string& sjis_label);

// --- headless backend: the scripted menu user ----------------------------------
struct TMenuUserAction {
  enum class Kind : uint8_t {
    Choose,  // goes to the item with command `id` (opening the popups on the way) and chooses it
    Open,    // opens the bar's item at position `value`
    Cancel,  // closes the menu
    Key,     // presses key `value` in the menu
    Wait,    // keeps the menu open `value` ms
    Call,    // runs `call` with the menu open (tests look)
  };
  Kind kind = Kind::Cancel;
  UINT id = 0;
  int value = 0;
  std::function<void()> call;
};
TMenuUserAction MenuUserChoose(UINT id);
TMenuUserAction MenuUserOpen(int bar_position);
TMenuUserAction MenuUserCancel();
TMenuUserAction MenuUserKey(int vk);
TMenuUserAction MenuUserWait(int ms);
TMenuUserAction MenuUserCall(std::function<void()> call);
// Taken one per idle turn of the menu loops that open next; a loop with
// nothing left closes.
void HeadlessQueueMenuActions(const std::vector<TMenuUserAction>& actions);
struct THeadlessMenuLoop {
  HWND window = nullptr;
  UINT chosen = 0;  // the command posted, 0 for none
};
const std::vector<THeadlessMenuLoop>& HeadlessMenuLoops();
void HeadlessClearMenuLoops();
// Whether a menu loop is running now.
bool MenuLoopActive();
