// Internal to platform/: what the window layer, the dialog layer, the menu
// loop and the view that draws them in the game window share. The view reads
// the models through these records and hands what the user did back as
// queued actions and operations; it never calls a dialog procedure itself.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/window.h"

// --- dialog models ---------------------------------------------------------
struct TListColumn {
  std::string text;  // Shift-JIS
  int width = 0;     // pixels
};

struct TListRow {
  std::vector<std::string> cells;  // Shift-JIS, one per column
  bool selected = false;
  LPARAM param = 0;
};

struct TControl {
  HWND hwnd = nullptr;
  HWND dialog = nullptr;
  int id = 0;
  TDialogItemKind kind = TDialogItemKind::Text;
  DWORD style = 0;
  int check = 0;                   // buttons
  int pos = 0, min = 0, max = 100;  // track bars
  int tic_freq = 1, page = 20, line = 1;
  bool tracking = false;           // a drag has sent THUMBTRACK and no ENDTRACK yet
  std::vector<std::string> items;  // combo boxes and tabs (Shift-JIS)
  std::vector<LPARAM> item_data;
  int cursel = -1;
  std::vector<TListColumn> columns;  // list views
  std::vector<TListRow> rows;
  DWORD ex_style = 0;
  int limit = 30000;               // edits: bytes of text
  std::vector<uint32_t> argb;      // pictures and icons
  int image_w = 0, image_h = 0;
  uint32_t image_revision = 0;
  bool link = false;
};

struct TDialog {
  HWND hwnd = nullptr;
  DLGPROC proc = nullptr;
  std::string template_name;
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  std::vector<HWND> controls;  // template order
  std::vector<TDialogUserAction> pending;  // queued by the view
};

// The dialog or control behind a window (null for any other window).
TDialog* DialogOf(HWND window);
TControl* ControlOf(HWND window);
// Every dialog window, in the order they were made (pages included).
std::vector<HWND> DialogWindows();
// The window a dialog is drawn in: the first window up its owner chain that
// has a backend window of its own (itself for a dialog without an owner).
HWND DialogHostWindow(HWND dialog);
// Queues an action for the dialog and wakes its window, which applies it
// when its message is dispatched.
void DialogPostUserAction(HWND dialog, const TDialogUserAction& action);
// Whether nobody can see the screen (the headless backend, or SDL's
// off-screen driver): then the scripted user answers dialogs and menus.
bool UiScriptedUser();
// Forgets every dialog (the window layer's reset between tests).
void DialogLayerReset();

// --- the menu loop ---------------------------------------------------------------
// One open level of the menu loop: the bar (level 0) or a popup, with its
// highlighted position among the items not removed (-1 none).
struct TMenuLevel {
  HMENU menu = nullptr;
  int highlighted = -1;
};
struct TMenuLoopState {
  bool active = false;
  HWND window = nullptr;
  std::vector<TMenuLevel> levels;  // levels[0] is the bar; one more per open popup
};
const TMenuLoopState& MenuLoopState();

// What the view (or the scripted menu user) does in an open menu.
struct TMenuOp {
  enum class Kind : uint8_t {
    Open,       // level `level` highlights `pos` and opens its popup (if it has one)
    Highlight,  // level `level` highlights `pos`; deeper levels close
    Choose,     // the item at `pos` of level `level` is chosen
    Cancel,     // the menu closes with no command
  };
  Kind kind = Kind::Cancel;
  int level = 0;
  int pos = -1;
};
void MenuLoopQueueOp(const TMenuOp& op);

// The menu loop of DefWindowProc's SC_KEYMENU and SC_MOUSEMENU.
void MenuLoopRun(HWND window, WPARAM wp, LPARAM lp);
void MenuLoopReset();
// The bar's item under a point of the strip above the client area (client x,
// the strip's own y), by the bar's layout; -1 for none.
int MenuBarItemAt(HWND window, int client_x, int strip_y);

// --- the view (SDL) ---------------------------------------------------------------
// Installs the view's event filter and the drawing after the picture, once.
void SdlUiInstall();
// Asks the host of a dialog or menu to be drawn again soon.
void UiInvalidateHost(HWND host);
