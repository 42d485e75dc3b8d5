// Menus as a model: each menu is a list of items (text, command id, greyed,
// checked, a popup menu below it, or a separator), changed through the
// Windows calls the engine is written in. The window layer draws the menu
// set on a window and sends the commands; nothing here draws.
//
// Items removed with DeleteMenu stay in the list marked removed, so the
// drawer and tests can tell a removed item from one that never existed;
// every call but MenuItems skips them. Calls "by command" search the popups
// too, depth first, as Windows does. Texts are Shift-JIS.
#pragma once
#include <cstdint>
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
constexpr UINT kMenuNoItem = 0xFFFFFFFFu;  // what the state calls answer for a missing item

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

// Whether a menu of a window is open now. The menu loop says so while it
// runs; synthesised keys (the joystick's) hold off meanwhile.
void SetMenuOpen(bool open);
bool IsMenuOpen();

// --- for the drawer and tests ----------------------------------------------
struct TMenuItem {
  UINT id = 0;
  std::string text;
  bool removed = false;
  bool greyed = false;    // MF_GRAYED
  bool disabled = false;  // MF_DISABLED
  bool checked = false;
  bool separator = false;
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
