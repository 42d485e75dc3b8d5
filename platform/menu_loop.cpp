// The menu loop: Alt, F10 or a press on the menu bar opens the window's menu
// and this loop keeps it open, modally, until an item is chosen or the menu
// is closed. The view draws the open levels and hands the user's moves back
// as operations; keys reach the loop as messages; a scripted user drives it
// when nobody watches.
#include <algorithm>
#include <cctype>
#include <deque>
#include <map>

#include "platform/backend.h"
#include "platform/exit.h"
#include "platform/ui_backend.h"
#include "platform/window_backend.h"

namespace {

// Longest wait asked for on an idle turn. At 16 ms the loop turns about 60 times a second, so an
// operation queued without a message is still picked up soon.
constexpr uint32_t kIdleMs = 16;

// One run of the loop. MenuLoopRun starts from a fresh TLoop, so nothing from the menu before
// leaks into the next.
struct TLoop {
  TMenuLoopState state;
  std::deque<TMenuOp> ops;
  // The command to post after closing. 0 means none, so an item whose id is 0 closes the menu
  // without sending a command.
  UINT chosen = 0;
  // Once set, Valid answers false, so later highlights, opens and choices do nothing while the
  // loop winds down.
  bool closing = false;
  // Fixed when the loop starts: a menu opened with the mouse keeps reporting MF_MOUSESELECT even
  // when keys move the highlight later.
  bool by_mouse = false;
};
TLoop g_loop;
// Outlives a single loop: actions left over when a menu closes drive the next one that opens.
std::deque<TMenuUserAction> g_script;
std::vector<THeadlessMenuLoop> g_seen;

// The items a level shows, by position (removed ones skipped).
std::vector<const TMenuItem*> Shown(HMENU menu) {
  // The pointers lead into the menu's own item list, so they hold only until the menu changes. Any
  // message sent to the window may change it.
  std::vector<const TMenuItem*> out;
  if (const auto* items = MenuItems(menu)) {
    for (const TMenuItem& it : *items)
      if (!it.removed) out.push_back(&it);
  }
  return out;
}

// Positions count shown items: with the second of three items removed, the third is at position 1.
// Out of range, including the -1 of "nothing highlighted", gives null.
const TMenuItem* ItemAt(HMENU menu, int pos) {
  auto shown = Shown(menu);
  return pos >= 0 && pos < static_cast<int>(shown.size()) ? shown[static_cast<size_t>(pos)] : nullptr;
}

// A greyed item can be highlighted but not chosen, which is why there are two tests: Selectable
// for moving, Usable for choosing.
bool Selectable(const TMenuItem* it) { return it && !it->separator; }
bool Usable(const TMenuItem* it) { return it && !it->separator && !it->greyed && !it->disabled; }

void SendSelect(HMENU menu, int pos) {
  const TMenuItem* it = ItemAt(menu, pos);
  if (!it) return;
  UINT flags = MF_HILITE;
  if (it->popup) flags |= MF_POPUP;
  if (it->greyed) flags |= MF_GRAYED;
  if (it->disabled) flags |= MF_DISABLED;
  if (it->checked) flags |= MF_CHECKED;
  if (g_loop.by_mouse) flags |= MF_MOUSESELECT;
  // A popup's item is named by its position, a command by its id.
  UINT item = it->popup ? static_cast<UINT>(pos) : it->id;
  // An unchecked popup at position 2, reached by key, sends flags 0x0090, so wParam is 0x00900002.
  // The menu passed is the one that holds the item, not the popup below it.
  SendMessageA(g_loop.state.window, WM_MENUSELECT, MAKEWPARAM(static_cast<int>(item), static_cast<int>(flags)),
               reinterpret_cast<LPARAM>(menu));
}

// Closes the popups below `level` (deepest first).
void Truncate(size_t level) {
  auto& levels = g_loop.state.levels;
  // The size is read again on each pass. Truncate(0) with three levels open closes level 2, then
  // level 1, and leaves the bar.
  while (levels.size() > level + 1) {
    HMENU popup = levels.back().menu;
    // The level goes before the message is sent, so a handler that looks at the loop state finds
    // the popup already closed.
    levels.pop_back();
    SendMessageA(g_loop.state.window, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
  }
}

// Level 0 is the bar. Callers ask again after sending messages, because a handler may have
// destroyed the menu in the meantime.
bool Valid(int level) {
  return g_loop.state.active && !g_loop.closing && level >= 0 &&
         level < static_cast<int>(g_loop.state.levels.size()) && IsMenu(g_loop.state.levels[static_cast<size_t>(level)].menu);
}

void Highlight(int level, int pos) {
  if (!Valid(level) || !Selectable(ItemAt(g_loop.state.levels[static_cast<size_t>(level)].menu, pos))) return;
  Truncate(static_cast<size_t>(level));
  auto& lv = g_loop.state.levels[static_cast<size_t>(level)];
  // Moving within the same item sends no second WM_MENUSELECT, though the popups below it have
  // been closed by now.
  if (lv.highlighted == pos) return;
  lv.highlighted = pos;
  SendSelect(lv.menu, pos);
}

void Open(int level, int pos) {
  if (!Valid(level)) return;
  HMENU menu = g_loop.state.levels[static_cast<size_t>(level)].menu;
  const TMenuItem* it = ItemAt(menu, pos);
  if (!Selectable(it)) return;
  // Opening an item whose popup is already open changes nothing; without this test the popup would
  // close and open again.
  bool already = g_loop.state.levels[static_cast<size_t>(level)].highlighted == pos &&
                 g_loop.state.levels.size() > static_cast<size_t>(level) + 1;
  if (already) return;
  Truncate(static_cast<size_t>(level));
  g_loop.state.levels[static_cast<size_t>(level)].highlighted = pos;
  SendSelect(menu, pos);
  // The handler of WM_MENUSELECT has run by now and may have destroyed or edited the menu, so both
  // the level and the item are looked up afresh.
  if (!Valid(level)) return;
  it = ItemAt(menu, pos);
  // A plain command or a greyed popup ends up highlighted, with nothing opened.
  if (!it || !it->popup || it->greyed || it->disabled) return;
  HMENU popup = it->popup;
  // Sent before the level is added, so the window can grey, check or add items before the popup
  // counts as open. The popup handle was copied first because the handler may invalidate the item
  // pointer.
  SendMessageA(g_loop.state.window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(pos, 0));
  if (Valid(level) && IsMenu(popup)) g_loop.state.levels.push_back(TMenuLevel{popup, -1});
}

// Only marks the end. MenuLoopRun notices the flag, sends the closing messages and posts the
// command, so this can be called from deep inside a key or an operation.
void Close(UINT chosen) {
  g_loop.chosen = chosen;
  g_loop.closing = true;
}

void Choose(int level, int pos) {
  if (!Valid(level)) return;
  const TMenuItem* it = ItemAt(g_loop.state.levels[static_cast<size_t>(level)].menu, pos);
  if (!Usable(it)) return;  // a greyed item or a separator does nothing; the menu stays open
  if (it->popup) {
    Open(level, pos);
    return;
  }
  // Copied before Highlight, whose message may let the window change the menu and leave the item
  // pointer stale.
  UINT id = it->id;
  Highlight(level, pos);
  Close(id);
}

// Walks from `from` in the direction of `step`, wrapping at the ends, and tries `from` itself
// last. A menu with one selectable item therefore gives that item again; one with none gives -1.
int FirstSelectable(HMENU menu, int from, int step) {
  auto shown = Shown(menu);
  int n = static_cast<int>(shown.size());
  if (n == 0) return -1;
  for (int k = 0; k < n; ++k) {
    // The remainder of a negative number is negative in C++, hence the second addition. With 4
    // items, from 0 and step -1, this is (-1 + 4) % 4 = 3; from -1 and step 1 it begins at 0.
    int i = ((from + step * (k + 1)) % n + n) % n;
    if (Selectable(shown[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

// Opens the bar's item at `pos` with its first item highlighted, as a key
// that opens a popup does.
void OpenWithFirst(int pos) {
  Open(0, pos);
  // A bar item without a usable popup leaves one level, and then it is just highlighted.
  if (g_loop.state.levels.size() > 1) {
    int first = FirstSelectable(g_loop.state.levels[1].menu, -1, 1);
    if (first >= 0) Highlight(1, first);
  }
}

// The keys of an open menu: arrows move, Enter chooses, Escape backs out,
// Alt and F10 close, a letter chooses the item whose text marks it.
void Key(int vk) {
  auto& levels = g_loop.state.levels;
  if (levels.empty()) return;
  // Taken before the key acts. `levels` is a live reference, so its size can differ from this
  // after Open or Truncate.
  const int deepest = static_cast<int>(levels.size()) - 1;
  const int bar_pos = levels[0].highlighted;
  switch (vk) {
    case VK_ESCAPE:
      if (deepest > 0) {
        Truncate(static_cast<size_t>(deepest - 1));
      } else {
        Close(0);
      }
      return;
    case VK_MENU:
    case VK_F10:
      Close(0);
      return;
    case VK_LEFT:
    case VK_RIGHT: {
      int step = vk == VK_RIGHT ? 1 : -1;
      // Right on an item with a usable popup goes into that popup; on anything else it falls
      // through and moves along the bar.
      if (vk == VK_RIGHT && deepest > 0) {
        const TMenuItem* it = ItemAt(levels[static_cast<size_t>(deepest)].menu, levels[static_cast<size_t>(deepest)].highlighted);
        if (it && it->popup && Usable(it)) {
          Open(deepest, levels[static_cast<size_t>(deepest)].highlighted);
          if (levels.size() > static_cast<size_t>(deepest) + 1) {
            int first = FirstSelectable(levels.back().menu, -1, 1);
            if (first >= 0) Highlight(deepest + 1, first);
          }
          return;
        }
      }
      // Left in a nested popup closes that one alone. In the popup directly below the bar it moves
      // to the neighbouring bar item instead.
      if (vk == VK_LEFT && deepest > 1) {
        Truncate(static_cast<size_t>(deepest - 1));
        return;
      }
      int next = FirstSelectable(levels[0].menu, bar_pos, step);
      if (next < 0) return;
      // With a popup showing, the neighbour's popup opens in its place; with the bar alone, just
      // the highlight moves.
      if (deepest > 0) {
        OpenWithFirst(next);
      } else {
        Highlight(0, next);
      }
      return;
    }
    case VK_UP:
    case VK_DOWN: {
      // On the bar, Up and Down both open the highlighted item's popup.
      if (deepest == 0) {
        if (bar_pos >= 0) OpenWithFirst(bar_pos);
        return;
      }
      auto& lv = levels[static_cast<size_t>(deepest)];
      // With nothing highlighted, Up starts from 0 so that one step back wraps to the last item (4
      // of 0 to 4), and Down starts from -1 so that it lands on 0.
      int next = FirstSelectable(lv.menu, lv.highlighted < 0 && vk == VK_UP ? 0 : lv.highlighted, vk == VK_DOWN ? 1 : -1);
      if (next >= 0) Highlight(deepest, next);
      return;
    }
    case VK_RETURN: {
      auto& lv = levels[static_cast<size_t>(deepest)];
      if (lv.highlighted < 0) return;
      const TMenuItem* it = ItemAt(lv.menu, lv.highlighted);
      if (it && it->popup && deepest == 0) {
        OpenWithFirst(lv.highlighted);
      } else {
        Choose(deepest, lv.highlighted);
      }
      return;
    }
    default:
      break;
  }
  // Virtual-key codes of letters and digits equal their uppercase ASCII codes, so the key can be
  // compared with the mark directly. Just the deepest open level is searched.
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
    auto shown = Shown(levels[static_cast<size_t>(deepest)].menu);
    for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
      std::string label, shortcut;
      char mnemonic = 0;
      MenuSplitText(shown[static_cast<size_t>(i)]->text, &label, &shortcut, &mnemonic);
      // An item that can't be used is passed over, so a later one with the same mark still
      // answers. The cast matters because toupper is undefined for negative char values.
      if (mnemonic && std::toupper(static_cast<unsigned char>(mnemonic)) == vk && Usable(shown[static_cast<size_t>(i)])) {
        if (shown[static_cast<size_t>(i)]->popup) {
          if (deepest == 0) {
            OpenWithFirst(i);
          } else {
            Open(deepest, i);
          }
        } else {
          Choose(deepest, i);
        }
        // Stop here: opening or choosing has sent messages, and the pointers in `shown` may no
        // longer hold.
        return;
      }
    }
  }
}

// An operation names a level and position as they were when it was queued. If the menu has changed
// since, the checks in Open, Highlight and Choose drop those that no longer fit.
void ApplyOp(const TMenuOp& op) {
  switch (op.kind) {
    case TMenuOp::Kind::Open: Open(op.level, op.pos); break;
    case TMenuOp::Kind::Highlight: Highlight(op.level, op.pos); break;
    case TMenuOp::Kind::Choose: Choose(op.level, op.pos); break;
    case TMenuOp::Kind::Cancel: Close(0); break;
  }
}

// The path of positions from the bar to the item with the command id.
bool PathTo(HMENU menu, UINT id, std::vector<int>* path) {
  auto shown = Shown(menu);
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    const TMenuItem* it = shown[static_cast<size_t>(i)];
    path->push_back(i);
    // An item with a popup is searched through and never matched by its own id.
    if (it->popup ? PathTo(it->popup, id, path) : (!it->separator && it->id == id)) return true;
    path->pop_back();
  }
  return false;
}

// One idle turn of a loop nobody watches: the scripted user's next action,
// or the menu closes.
void ScriptedTurn() {
  // Without this a loop that nobody watches would stay open forever.
  if (g_script.empty()) {
    Close(0);
    return;
  }
  TMenuUserAction a = g_script.front();
  // Copied and taken off before it runs, so a call may queue further actions or clear the script.
  g_script.pop_front();
  switch (a.kind) {
    case TMenuUserAction::Kind::Choose: {
      std::vector<int> path;
      // An id that isn't in the menu uses up the action and leaves the menu open for the next one.
      if (!PathTo(g_loop.state.levels[0].menu, a.id, &path)) return;
      // As a user would move: each popup opened on the way, then the item.
      for (size_t k = 0; k + 1 < path.size(); ++k) Open(static_cast<int>(k), path[k]);
      // A path of three positions needs three open levels. If a greyed popup stopped the way down,
      // nothing is chosen.
      if (g_loop.state.levels.size() >= path.size()) Choose(static_cast<int>(path.size()) - 1, path.back());
      break;
    }
    case TMenuUserAction::Kind::Open: Open(0, a.value); break;
    case TMenuUserAction::Kind::Cancel: Close(0); break;
    case TMenuUserAction::Kind::Key: Key(a.value); break;
    case TMenuUserAction::Kind::Wait: WaitMessageTimeout(static_cast<uint32_t>(std::max(0, a.value))); return;
    case TMenuUserAction::Kind::Call:
      if (a.call) a.call();
      break;
  }
  WaitMessageTimeout(kIdleMs);
}

// Keys pressed with Alt held, and F10, arrive as WM_SYSKEYDOWN.
bool IsKeyMessage(UINT m) { return m == WM_KEYDOWN || m == WM_SYSKEYDOWN; }
// Presses and the mouse belong to the open menu; releases still go to the
// window, so a key held when the menu opened is not left down.
bool IsMenuInput(UINT m) {
  return IsKeyMessage(m) || m == WM_CHAR || m == WM_SYSCHAR || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
         m == WM_MOUSELEAVE;
}

}  // namespace

const TMenuLoopState& MenuLoopState() { return g_loop.state; }
bool MenuLoopActive() { return g_loop.state.active; }

// Operations are dropped when no menu is open, so a late click can't act on the next one.
void MenuLoopQueueOp(const TMenuOp& op) {
  if (g_loop.state.active) g_loop.ops.push_back(op);
}

int MenuBarItemAt(HWND window, int client_x, int strip_y) {
  HMENU bar = GetMenu(window);
  RECT c{};
  GetClientRect(window, &c);
  TMenuBarLayout l = MenuBarLayout(bar, c.right);
  // Integer division picks the row: with rows of 19 pixels, y 25 lies in row 1. The index returned
  // counts shown items, as ItemAt does.
  int row = strip_y / kMenuBarRowHeight;
  for (size_t i = 0; i < l.items.size(); ++i) {
    const TMenuBarPlace& p = l.items[i];
    if (p.row == row && client_x >= p.left && client_x < p.right) return static_cast<int>(i);
  }
  return -1;
}

// Returns once the menu is closed. A window without a bar, or a request made while a loop is
// running, is ignored.
void MenuLoopRun(HWND window, WPARAM wp, LPARAM lp) {
  HMENU bar = GetMenu(window);
  if (!bar || g_loop.state.active) return;
  g_loop = TLoop{};
  g_loop.state.active = true;
  g_loop.state.window = window;
  g_loop.state.levels.push_back(TMenuLevel{bar, -1});
  // Windows uses the low four bits of the command itself, so they are masked off before comparing.
  g_loop.by_mouse = (wp & 0xFFF0) == SC_MOUSEMENU;
  SendMessageA(window, WM_ENTERMENULOOP, 0, 0);
  if (IsWindow(window)) SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  // Closes instead of returning, so that the state is still reset below.
  if (!IsWindow(window) || !IsMenu(bar)) Close(0);
  if (!g_loop.closing) {
    if (g_loop.by_mouse) {
      // The press in screen coordinates; the strip lies above the client area.
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(window, &p);
      // Client y is negative above the client area. With a bar of two rows (38 pixels), y -30
      // becomes 8, in the first row.
      int pos = MenuBarItemAt(window, p.x, p.y + WindowMenuBarRows(window) * kMenuBarRowHeight);
      if (pos >= 0) Open(0, pos);
    } else {
      // Opened by key, the bar highlights its first item but shows no popup yet.
      int first = FirstSelectable(bar, -1, 1);
      if (first >= 0) Highlight(0, first);
    }
  }
  UiInvalidateHost(window);
  while (!g_loop.closing) {
    // Operations go before messages, and the flag is tested each time so that those queued behind
    // a choice are not applied.
    while (!g_loop.ops.empty() && !g_loop.closing) {
      TMenuOp op = g_loop.ops.front();
      g_loop.ops.pop_front();
      ApplyOp(op);
    }
    if (g_loop.closing) break;
    if (!IsWindow(window) || !IsMenu(bar)) {
      Close(0);
      break;
    }
    MSG m;
    // No window filter: timers and painting of other windows go on while the menu is open.
    if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // This loop takes messages in place of the program's own, which would never see a WM_QUIT
      // removed here.
      if (m.message == WM_QUIT) ProcessExit(static_cast<int>(m.wParam));
      if (IsMenuInput(m.message) && (m.hwnd == window || !m.hwnd)) {
        // Input belongs to the menu while it is open.
        if (IsKeyMessage(m.message)) Key(static_cast<int>(m.wParam));
        UiInvalidateHost(window);
        continue;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
      continue;
    }
    // Reached when no message is waiting, so each scripted action sees the effects of the one
    // before it.
    if (UiScriptedUser()) {
      ScriptedTurn();
    } else {
      UiInvalidateHost(window);
      WaitMessageTimeout(kIdleMs);
    }
  }
  if (IsWindow(window)) {
    Truncate(0);
    SendMessageA(window, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    // Asked again because a handler of the messages just sent may have destroyed the window.
    if (IsWindow(window)) SendMessageA(window, WM_EXITMENULOOP, 0, 0);
  }
  UINT chosen = g_loop.chosen;
  // Cleared before the command is posted, so its handler finds no menu active and may open
  // another.
  g_loop.state = TMenuLoopState{};
  g_loop.ops.clear();
  g_seen.push_back(THeadlessMenuLoop{window, chosen});
  if (chosen && IsWindow(window)) PostMessageA(window, WM_COMMAND, MAKEWPARAM(static_cast<int>(chosen), 0), 0);
  UiInvalidateHost(window);
}

// Drops the loop state without the closing messages. The script and the record of finished loops
// stay.
void MenuLoopReset() { g_loop = TLoop{}; }

namespace {
TMenuUserAction UserAction(TMenuUserAction::Kind kind, UINT id, int value) {
  TMenuUserAction a;
  a.kind = kind;
  a.id = id;
  a.value = value;
  return a;
}
}  // namespace

TMenuUserAction MenuUserChoose(UINT id) { return UserAction(TMenuUserAction::Kind::Choose, id, 0); }
TMenuUserAction MenuUserOpen(int bar_position) { return UserAction(TMenuUserAction::Kind::Open, 0, bar_position); }
// A default action is already a Cancel.
TMenuUserAction MenuUserCancel() { return TMenuUserAction{}; }
TMenuUserAction MenuUserKey(int vk) { return UserAction(TMenuUserAction::Kind::Key, 0, vk); }
TMenuUserAction MenuUserWait(int ms) { return UserAction(TMenuUserAction::Kind::Wait, 0, ms); }
TMenuUserAction MenuUserCall(std::function<void()> call) {
  TMenuUserAction a = UserAction(TMenuUserAction::Kind::Call, 0, 0);
  a.call = std::move(call);
  return a;
}

void HeadlessQueueMenuActions(const std::vector<TMenuUserAction>& actions) {
  for (const auto& a : actions) g_script.push_back(a);
}
const std::vector<THeadlessMenuLoop>& HeadlessMenuLoops() { return g_seen; }
// Clears the waiting script too, so that one test's leftovers don't drive the next test's menu.
void HeadlessClearMenuLoops() {
  g_seen.clear();
  g_script.clear();
}
