/*
 * Keeps menus as trees of items in memory and offers the Win32 menu calls over them, along with
 * the helpers that split, measure and lay out a menu bar's text. Handles are checked against a set
 * of live menus before they are followed. Items are found by position or by command id, and the
 * calls that change a menu raise a shared revision number. Deleted items stay in their list marked
 * as removed, so code that walks the list has to skip them. A second map ties each window to its
 * bar.
 */
#include "platform/menu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/window.h"

// Owns the popups its items hold: FreeMenu deletes them along with it.
struct PlatformMenu {
  bool popup = false;
  std::vector<TMenuItem> items;
};

namespace {

// Holds each handle from NewMenu until FreeMenu, so a stale or foreign pointer is found out by
// lookup without being read.
std::set<HMENU>& LiveMenus() {
  static std::set<HMENU> live;
  return live;
}
std::map<HWND, HMENU>& WindowMenus() {
  static std::map<HWND, HMENU> bars;
  return bars;
}
std::map<std::string, TMenuBuilder>& Templates() {
  static std::map<std::string, TMenuBuilder> templates;
  return templates;
}
// Raised by changes to menus and by bar redraws, so a reader can compare it with the value seen
// last.
uint32_t g_revision = 0;

bool Live(HMENU menu) { return menu && LiveMenus().count(menu) != 0; }

HMENU NewMenu(bool popup) {
  HMENU menu = new PlatformMenu;
  menu->popup = popup;
  LiveMenus().insert(menu);
  ++g_revision;
  return menu;
}

void FreeMenu(HMENU menu) {
  if (!Live(menu)) return;
  // Leaves the live set before its popups are freed, so that a handle met again on the way down is
  // ignored and not deleted twice.
  LiveMenus().erase(menu);
  for (TMenuItem& item : menu->items) {
    if (item.popup) FreeMenu(item.popup);
  }
  // Windows still showing this menu lose their entry, so GetMenu cannot hand out a deleted one.
  // erase returns the next entry, hence no increment in the loop header.
  for (auto it = WindowMenus().begin(); it != WindowMenus().end();) {
    it = it->second == menu ? WindowMenus().erase(it) : std::next(it);
  }
  delete menu;
  ++g_revision;
}

// The item addressed by command (depth first through the popups) or by
// position among the items not removed.
TMenuItem* Locate(HMENU menu, UINT item, UINT flags, bool include_removed = false) {
  if (!Live(menu)) return nullptr;
  // Positions count what is left: after the first of three items is deleted, position 0 is the
  // second one. Popups are not entered.
  if (flags & MF_BYPOSITION) {
    UINT pos = 0;
    for (TMenuItem& it : menu->items) {
      if (it.removed) continue;
      if (pos++ == item) return &it;
    }
    return nullptr;
  }
  for (TMenuItem& it : menu->items) {
    // A popup item is searched, not matched itself, so by command it cannot be addressed; its
    // caption or state is reached by position.
    if (it.popup && !it.removed) {
      if (TMenuItem* found = Locate(it.popup, item, flags, include_removed)) return found;
    } else if (!it.separator && it.id == item && (include_removed || !it.removed)) {
      return &it;
    }
  }
  return nullptr;
}

// Every item a "by command" call changes: by position the one item; by
// command each item with the id, popups searched depth first (deleting a
// popup on the way drops what was found inside it, so popups are searched
// before the item holding them is collected).
void CollectById(HMENU menu, UINT id, std::vector<TMenuItem*>* out) {
  if (!Live(menu)) return;
  for (TMenuItem& it : menu->items) {
    if (it.removed) continue;
    if (it.popup) {
      CollectById(it.popup, id, out);
    } else if (!it.separator && it.id == id) {
      out->push_back(&it);
    }
  }
}

// The pointers lead into the menus' own vectors and hold only until items are added or a menu is
// freed.
std::vector<TMenuItem*> LocateAll(HMENU menu, UINT item, UINT flags) {
  std::vector<TMenuItem*> out;
  if (flags & MF_BYPOSITION) {
    if (TMenuItem* it = Locate(menu, item, flags)) out.push_back(it);
    return out;
  }
  CollectById(menu, item, &out);
  return out;
}

UINT StateBits(const TMenuItem& it) {
  UINT bits = 0;
  if (it.greyed) bits |= MF_GRAYED;
  if (it.disabled) bits |= MF_DISABLED;
  if (it.checked) bits |= MF_CHECKED;
  if (it.popup) bits |= MF_POPUP;
  if (it.separator) bits |= MF_SEPARATOR;
  return bits;
}

// Whether `inner` is `menu` or holds it somewhere below: such a popup would
// make the menu its own ancestor.
bool Contains(HMENU inner, HMENU menu) {
  if (inner == menu) return true;
  if (!Live(inner)) return false;
  for (const TMenuItem& it : inner->items) {
    if (it.popup && Contains(it.popup, menu)) return true;
  }
  return false;
}

// The separator flag wins over the popup flag, and a separator drops its text. On failure *out is
// left as it was.
bool MakeItem(HMENU menu, UINT flags, uintptr_t id_or_popup, const char* text, TMenuItem* out) {
  TMenuItem item;
  if (flags & MF_SEPARATOR) {
    item.separator = true;
  } else if (flags & MF_POPUP) {
    HMENU popup = reinterpret_cast<HMENU>(id_or_popup);
    // A dead popup, or one that would close a loop, is refused; a loop would send the recursive
    // searches round without end.
    if (!Live(popup) || Contains(popup, menu)) return false;
    item.popup = popup;
    item.id = kMenuNoItem;
  } else {
    item.id = static_cast<UINT>(id_or_popup);
  }
  if (text && !item.separator) item.text = text;
  item.greyed = (flags & MF_GRAYED) != 0;
  item.disabled = (flags & MF_DISABLED) != 0;
  item.checked = (flags & MF_CHECKED) != 0;
  item.right_justify = (flags & MF_RIGHTJUSTIFY) != 0;
  *out = std::move(item);
  return true;
}

}  // namespace

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  if (!Live(menu)) return 0;
  FreeMenu(menu);
  return 1;
}

BOOL IsMenu(HMENU menu) { return Live(menu) ? 1 : 0; }

BOOL AppendMenuA(HMENU menu, UINT flags, uintptr_t id_or_popup, const char* text) {
  TMenuItem item;
  if (!Live(menu) || !MakeItem(menu, flags, id_or_popup, text, &item)) return 0;
  menu->items.push_back(std::move(item));
  ++g_revision;
  return 1;
}

// Looks at this menu's own items only: by command it does not go down into popups as Locate does,
// so an id found only in a popup puts the new item at the end.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, uintptr_t id_or_popup, const char* text) {
  TMenuItem item;
  if (!Live(menu) || !MakeItem(menu, flags & ~MF_BYPOSITION, id_or_popup, text, &item)) return 0;
  // Windows inserts before the addressed item, or at the end when it is missing.
  auto where = menu->items.end();
  if (flags & MF_BYPOSITION) {
    UINT pos = 0;
    for (auto it = menu->items.begin(); it != menu->items.end(); ++it) {
      // Removed items take no position, though they still sit in the vector.
      if (it->removed) continue;
      if (pos++ == position) {
        where = it;
        break;
      }
    }
  } else {
    for (auto it = menu->items.begin(); it != menu->items.end(); ++it) {
      if (!it->removed && !it->popup && !it->separator && it->id == position) {
        where = it;
        break;
      }
    }
  }
  menu->items.insert(where, std::move(item));
  ++g_revision;
  return 1;
}

// Items are marked and not erased, which lets MenuFindItem still find a removed command when asked
// to, and keeps the collected pointers good during the loop.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  std::vector<TMenuItem*> all = LocateAll(menu, item, flags);
  if (all.empty()) return 0;
  for (TMenuItem* it : all) {
    it->removed = true;
    if (it->popup) {
      HMENU popup = it->popup;
      // Cleared before the popup is freed, so the item left behind does not hold a dead handle.
      it->popup = nullptr;
      FreeMenu(popup);
    }
  }
  ++g_revision;
  return 1;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::vector<TMenuItem*> all = LocateAll(menu, item, enable);
  if (all.empty()) return kMenuNoItem;
  // With several items of the same id, the answer is the first one's state before the change.
  UINT before = StateBits(*all.front()) & (MF_GRAYED | MF_DISABLED);
  for (TMenuItem* it : all) {
    // Both marks are set from the flags, so passing neither enables the item again.
    it->greyed = (enable & MF_GRAYED) != 0;
    it->disabled = (enable & MF_DISABLED) != 0;
  }
  ++g_revision;
  return before;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::vector<TMenuItem*> all = LocateAll(menu, item, check);
  if (all.empty()) return kMenuNoItem;
  DWORD before = all.front()->checked ? MF_CHECKED : 0;
  // Without MF_CHECKED in the flags the mark is taken away.
  for (TMenuItem* it : all) it->checked = (check & MF_CHECKED) != 0;
  ++g_revision;
  return before;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  TMenuItem* it = Locate(menu, item, flags);
  return it ? StateBits(*it) : kMenuNoItem;
}

BOOL SetMenuItemTextA(HMENU menu, UINT item, UINT flags, const char* text) {
  std::vector<TMenuItem*> all = LocateAll(menu, item, flags);
  // Only an address by position can reach a separator here, since the search by command passes
  // them over.
  if (all.empty() || all.front()->separator) return 0;
  for (TMenuItem* it : all)
    if (!it->separator) it->text = text ? text : "";
  ++g_revision;
  return 1;
}

// Cuts the text to fit and always ends it with a NUL: "Options" into a buffer of 5 gives "Opti"
// and answers 4. Without a buffer, or with size 0, it answers the full length.
int GetMenuStringA(HMENU menu, UINT item, char* buffer, int size, UINT flags) {
  TMenuItem* it = Locate(menu, item, flags);
  if (!it) return 0;
  int n = static_cast<int>(it->text.size());
  if (buffer && size > 0) {
    if (n > size - 1) n = size - 1;
    memcpy(buffer, it->text.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
  }
  return n;
}

int GetMenuItemCount(HMENU menu) {
  if (!Live(menu)) return -1;
  int n = 0;
  for (const TMenuItem& it : menu->items) n += it.removed ? 0 : 1;
  return n;
}

// Three answers besides a plain id: kMenuNoItem for a bad position or a popup, and 0 for a
// separator. Negative positions are stopped before the cast would make them huge.
UINT GetMenuItemID(HMENU menu, int position) {
  if (position < 0) return kMenuNoItem;
  TMenuItem* it = Locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
  if (!it || it->popup) return kMenuNoItem;
  return it->separator ? 0 : it->id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  if (position < 0) return nullptr;
  TMenuItem* it = Locate(menu, static_cast<UINT>(position), MF_BYPOSITION);
  return it ? it->popup : nullptr;
}

// A null menu takes the bar away. The menu that was there before is only untied from the window,
// not destroyed, so its owner must still do that.
BOOL SetMenu(HWND window, HMENU menu) {
  if (!window || (menu && !Live(menu))) return 0;
  if (menu) {
    WindowMenus()[window] = menu;
  } else {
    WindowMenus().erase(window);
  }
  SetWindowMenuBar(window, menu != nullptr);  // the window gives or takes the bar's strip
  WindowRefreshMenuBar(window);
  ++g_revision;
  return 1;
}

HMENU GetMenu(HWND window) {
  auto it = WindowMenus().find(window);
  return it == WindowMenus().end() ? nullptr : it->second;
}

BOOL DrawMenuBar(HWND window) {
  if (!window) return 0;
  ++g_revision;
  // Items may have come or gone: the bar may take more or fewer rows. It is
  // drawn with the window's picture: ask for a paint.
  WindowRefreshMenuBar(window);
  InvalidateRect(window, nullptr, 0);
  return 1;
}

void MenuRegisterTemplate(const char* name, TMenuBuilder build) {
  if (name) Templates()[name] = build;
}

// Runs the registered builder at each call; an unknown name or a null builder gives null.
HMENU LoadMenuA(const char* name) {
  if (!name) return nullptr;
  auto it = Templates().find(name);
  return it == Templates().end() || !it->second ? nullptr : it->second();
}

// Removed items are in the list too, so callers must check the mark. The pointer is good until the
// menu is destroyed.
const std::vector<TMenuItem>* MenuItems(HMENU menu) { return Live(menu) ? &menu->items : nullptr; }

const TMenuItem* MenuFindItem(HMENU menu, UINT id, bool include_removed) {
  return Locate(menu, id, MF_BYCOMMAND, include_removed);
}

uint32_t MenuRevision() { return g_revision; }

// "&Open\tCtrl+O" gives the label "Open", the shortcut "Ctrl+O" and the mnemonic 'O'. A doubled
// "&&" becomes one '&', a lone '&' at the end is kept as text, and of several marks the first
// gives the mnemonic.
void MenuSplitText(const std::string& text, std::string* label, std::string* shortcut, char* mnemonic) {
  label->clear();
  shortcut->clear();
  *mnemonic = 0;
  size_t tab = text.find('\t');
  std::string head = tab == std::string::npos ? text : text.substr(0, tab);
  if (tab != std::string::npos) *shortcut = text.substr(tab + 1);
  for (size_t i = 0; i < head.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(head[i]);
    // Shift-JIS: a trail byte can be '&'; a two-byte character is copied whole.
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < head.size()) {
      label->append(head, i, 2);
      ++i;
      continue;
    }
    if (c == '&' && i + 1 < head.size()) {
      if (head[i + 1] == '&') {
        label->push_back('&');
        ++i;
        continue;
      }
      // The marked character itself is kept by the next turn.
      if (!*mnemonic) *mnemonic = head[i + 1];
      continue;
    }
    label->push_back(static_cast<char>(c));
  }
}

// 6 for a single-byte character and 12 for a two-byte one, by the same lead-byte test as
// MenuSplitText, so "File" is 24 wide. A lead byte at the very end counts as a single one.
int MenuTextWidth(const std::string& label) {
  int w = 0;
  for (size_t i = 0; i < label.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(label[i]);
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < label.size()) {
      w += 12;
      ++i;
    } else {
      w += 6;
    }
  }
  return w;
}

// Places come out in the order of the items not removed, so an index into the result is also the
// position that GetSubMenu and the other calls take.
TMenuBarLayout MenuBarLayout(HMENU bar, int width) {
  TMenuBarLayout l;
  std::vector<int> w;
  size_t right_from = SIZE_MAX;
  if (const auto* items = MenuItems(bar)) {
    for (const TMenuItem& it : *items) {
      if (it.removed) continue;
      std::string label, shortcut;
      char m;
      MenuSplitText(it.text, &label, &shortcut, &m);
      // The first right-justified item takes all that follow it into the right-hand group, whether
      // or not they carry the mark.
      if (it.right_justify && right_from == SIZE_MAX) right_from = w.size();
      w.push_back(MenuTextWidth(label) + kMenuBarItemPadding);
    }
  }
  if (right_from == SIZE_MAX) right_from = w.size();
  const int edge = std::max(width - 2, 1);
  int x = 2, row = 0;
  for (size_t i = 0; i < right_from; ++i) {
    // The test x > 2 keeps an item wider than the bar on a row of its own instead of wrapping
    // forever from an empty one. With width 100 the edge is 98: three items of 40 take 2 to 42 and
    // 42 to 82, and the third would reach 122, so it opens row 1.
    if (x > 2 && x + w[i] > edge) {
      ++row;
      x = 2;
    }
    l.items.push_back(TMenuBarPlace{x, x + w[i], row});
    x += w[i];
  }
  int tail = 0;
  for (size_t i = right_from; i < w.size(); ++i) tail += w[i];
  if (right_from < w.size()) {
    // The right-hand group wraps as a whole and is not split between rows.
    if (x > 2 && x + tail > edge) {
      ++row;
      x = 2;
    }
    // Pushed against the right edge, but never over the items on its left: with edge 98 and a tail
    // of 30 it starts at 68, or at x if that is further on.
    int rx = std::max(x, edge - tail);
    for (size_t i = right_from; i < w.size(); ++i) {
      l.items.push_back(TMenuBarPlace{rx, rx + w[i], row});
      rx += w[i];
    }
  }
  // An empty or dead bar still has one row.
  l.rows = row + 1;
  return l;
}
