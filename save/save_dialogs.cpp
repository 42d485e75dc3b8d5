/*
 * Lets the player pick a save, either as a path through the platform's file dialog or as a slot
 * number through a modal list dialog. RunSaveFileDialog opens in the folder kept in g_folder, and
 * LinkSaveDialogs offers it to the save hooks through adapters that convert the path for the OS.
 * RunLoadSaveDialog resets g_slot, which the dialog procedure then shares with its helpers:
 * FillList caches ten rows, FollowSelection turns the selected row into a chosen slot, and Finish
 * closes the window. The page in view is stored afterwards so that the next run opens on it.
 */
#include "save/save_dialogs.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/msgbox.h"
#include "files/registry.h"
#include "files/save_folder.h"
#include "files/script_path.h"
#include "files/sjis.h"
#include "graphics/page.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "save/save_file.h"
#include "save/save_hooks.h"
#include "save/slots.h"
#include "save/thumbnail.h"
#include "vm/run_control.h"

namespace {

// Engine text. An empty string makes the next RunSaveFileDialog start in the "savedata" folder.
char g_folder[kSaveDialogPathSize] = "";

HWND Owner() { return g_save_hooks.owner_window ? g_save_hooks.owner_window() : nullptr; }

// Keeps the text before the last separator, so "a\b\c.sav" leaves "a\b". A path without a
// separator leaves "", which brings back the default folder.
void RememberFolderOf(const std::string& path) {
  const char* cut = nullptr;
  // The walk goes by whole characters because the second byte of a Shift-JIS character can equal
  // '\\'; a bytewise search could cut inside one.
  for (const char* p = path.c_str(); *p; p = SjisNextChar(p)) {
    if (*p == '\\' || *p == '/') cut = p;
  }
  SjisCopyCut(g_folder, sizeof g_folder, cut ? std::string(path.c_str(), cut).c_str() : "");
}

// --- the slot dialog ----------------------------------------------------------

constexpr int kTab = 1048;
constexpr int kList = 1010;
constexpr int kPreview = 1051;
constexpr int kPrompt = 1052;
constexpr int kChapterField = 1057;
constexpr int kCommentField = 1050;
constexpr int kDateField = 1049;
constexpr uintptr_t kTimer = 0x10003;
constexpr int kNumberedPages = 10;
// Continues the sequence of the numbered pages, whose bases run 101, 201, ... 1001, so tab and
// base convert by the same formula on both kinds of page.
constexpr int kAutoQuickBase = 1101;
constexpr int kQuickRows = 8;

// What the list shows for one slot. An empty date also serves as the sign that the slot cannot be
// loaded.
struct TRow {
  std::string chapter, comment, date;
};

struct TSlotDialog {
  int base = 101;
  int load = 0;
  int new_slot = -1;
  int shown = -1;   // the slot shown last
  int chosen = -1;  // the dialog's result
  TRow rows[10];
};
// State of the one dialog that can be open. RunLoadSaveDialog fills it before the window exists
// and reads the result after it has closed.
TSlotDialog g_slot;

// What a slot file's first bytes say of it, read no further than its header.
enum class TSlotFile { Missing, Foreign, Damaged, Good };

// Tests run from cheap to costly. A file shorter than the magic counts as Foreign, one that has
// the magic but ends inside the header as Damaged. Good covers just the header's depth and
// thumbnail fields and a minimum length; frames and values are first checked by ParseSaveBytes.
TSlotFile ExamineSlot(int slot) {
  const std::string path = SaveOsPath(SlotFileName(slot));
  std::string head;
  if (!ReadOsFilePrefix(path, kSaveHeaderSize, &head)) return TSlotFile::Missing;
  if (head.size() < sizeof kSaveMagic || memcmp(head.data(), kSaveMagic, sizeof kSaveMagic) != 0)
    return TSlotFile::Foreign;
  if (head.size() < static_cast<size_t>(kSaveHeaderSize)) return TSlotFile::Damaged;
  TSaveHeader header;
  memcpy(header.bytes, head.data(), sizeof header.bytes);
  const uint32_t depth = SaveHeaderWord(&header, TSaveField::Depth);
  const uint32_t w = SaveHeaderWord(&header, TSaveField::ThumbWidth);
  const uint32_t h = SaveHeaderWord(&header, TSaveField::ThumbHeight);
  // The words are compared unsigned, so a negative stored number becomes a huge one and fails here
  // too.
  if (depth >= static_cast<uint32_t>(kSaveFrameMax) || w > static_cast<uint32_t>(kPageMaxSide) ||
      h > static_cast<uint32_t>(kPageMaxSide))
    return TSlotFile::Damaged;
  // The file must be long enough for the header and the thumbnail at 4 bytes a pixel: 160 x 120
  // needs 42,336 + 76,800 = 119,136 bytes. The product is taken in 64 bits so it cannot wrap.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 ||
      static_cast<uint64_t>(st.st_size) < static_cast<uint64_t>(kSaveHeaderSize) + uint64_t{w} * h * 4)
    return TSlotFile::Damaged;
  return TSlotFile::Good;
}

void SetCell(HWND dialog, int row, int column, const std::string& text) {
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text.c_str());
  SendDlgItemMessageA(dialog, kList, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// A row from its slot's file: the comment split at its first "∵" into the
// chapter and the comment, and the date. A damaged save says so and gives no
// date, so it can be saved over but never chosen for loading.
TRow ReadRow(int slot) {
  TRow r;
  switch (ExamineSlot(slot)) {
    case TSlotFile::Missing:
    case TSlotFile::Foreign:
      // An empty row: it can be saved over, and its missing date keeps it from being loaded.
      return r;
    case TSlotFile::Damaged:
      r.comment = "（破損しています）";
      return r;
    case TSlotFile::Good:
      break;
  }
  const std::string comment = ReadSlotComment(slot);
  // For "第一章∵朝" the chapter becomes 第一章 and the comment 朝; without the mark the whole text is the
  // comment and the chapter stays empty.
  const char* mark = SjisStrStr(comment.c_str(), "∵");
  if (mark) {
    r.chapter.assign(comment.c_str(), mark);
    r.comment = mark + strlen("∵");
  } else {
    r.comment = comment;
  }
  r.date = ReadSlotDate(slot);
  return r;
}

// Rebuilds the ten rows for d.base. Inserting an item sets column 0, and the other four columns
// can be filled only once the item exists. Deleting the old items also drops the selection, so
// callers that switch pages follow up with FollowSelection.
void FillList(HWND dialog) {
  TSlotDialog& d = g_slot;
  SendDlgItemMessageA(dialog, kList, LVM_DELETEALLITEMS, 0, 0);
  for (int i = 0; i < 10; ++i) {
    char number[16];
    std::string label, mark;
    if (d.base == kAutoQuickBase) {
      // On this page row 0 is the automatic save, row 1 an unlabelled gap, and rows 2 to 9 read "Q
      // 01" to "Q 08".
      if (i == 0) label = "Auto";
      if (i >= 2) {
        snprintf(number, sizeof number, "Q %02d", i - 1);
        label = number;
      }
    } else {
      // Numbers run on across pages: base 101 gives 10 + 0 - 9 = 1 for its first row, base 201
      // gives 11, and base 1001 ends at 100 + 9 - 9 = 100.
      snprintf(number, sizeof number, "%3d", d.base / 10 + i - 9);
      label = number;
    }
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<char*>(label.c_str());
    SendDlgItemMessageA(dialog, kList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // The gap row maps to 1102, which is not a slot on offer, so no file is read for it.
    const bool blank = d.base == kAutoQuickBase && i == 1;
    TRow row = blank ? TRow{} : ReadRow(LoadSaveDialogSlot(d.base, i));
    if (d.base == kAutoQuickBase) {
      // The mark here depends on content, the automatic save by its comment and the first quick
      // row by its date; new_slot matters on the numbered pages alone.
      if (i == 0 && !ReadSlotComment(kLastSlot).empty()) mark = "NEW";
      if (i == 2 && !row.date.empty()) mark = "NEW";
    } else if (d.base + i == d.new_slot) {
      mark = "NEW";
    }
    SetCell(dialog, i, 1, row.chapter);
    SetCell(dialog, i, 2, row.comment);
    SetCell(dialog, i, 3, row.date);
    SetCell(dialog, i, 4, mark);
    // Kept so that FollowSelection can show the fields and judge the date without reading the file
    // again.
    d.rows[i] = row;
  }
}

void ClearPreview(HWND dialog) { SetDialogItemPixels(GetDlgItem(dialog, kPreview), nullptr, 0, 0); }

// The slot's thumbnail, read from its header, into the preview at its own
// size; nothing for a file without one.
void ShowPreview(HWND dialog, int slot) {
  const std::string path = SaveOsPath(SlotFileName(slot));
  std::string head;
  // ExamineSlot has bounded both sides by kPageMaxSide, so the conversions to int32_t below keep
  // their values.
  if (ExamineSlot(slot) != TSlotFile::Good || !ReadOsFilePrefix(path, kSaveHeaderSize, &head)) return;
  TSaveHeader header;
  memcpy(header.bytes, head.data(), sizeof header.bytes);
  const int32_t w = static_cast<int32_t>(SaveHeaderWord(&header, TSaveField::ThumbWidth));
  const int32_t h = static_cast<int32_t>(SaveHeaderWord(&header, TSaveField::ThumbHeight));
  // WriteSaveFile stores zero for both sides when a save has no thumbnail.
  if (w < 1 || h < 1) return;
  TPage* page = PageCreate32Clear(w, h, 0);
  if (!page) return;
  if (DrawSlotThumbnail(slot, page, 0, 0) == 0) {
    std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
      // Rows are found through the page's stride, while the output array is packed at w pixels a
      // row.
      const uint8_t* p = page->pixels + static_cast<size_t>(y) * static_cast<size_t>(page->stride);
      // Page bytes come as blue, green, red; the fourth is ignored and alpha is forced to opaque.
      // Bytes 10 20 30 00 (hex) become 0xFF302010.
      for (int32_t x = 0; x < w; ++x, p += 4)
        argb[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
            0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    SetDialogItemPixels(GetDlgItem(dialog, kPreview), argb.data(), w, h);
  }
  PageFree(page, 1);
}

// The timer's look at the list: a newly selected row shows its fields and
// preview and, when it can be chosen, enables OK.
void FollowSelection(HWND dialog) {
  TSlotDialog& d = g_slot;
  const int row = static_cast<int>(
      SendDlgItemMessageA(dialog, kList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  // Without a selection LVM_GETNEXTITEM gives -1, which maps to slot -1, the same value that marks
  // nothing shown.
  const int slot = row >= 0 && row < 10 ? LoadSaveDialogSlot(d.base, row) : -1;
  // This runs on each timer tick, so an unchanged slot must leave early or the preview would be
  // reread and redrawn without pause. Comparing slots rather than rows also tells the same row on
  // two pages apart.
  if (slot == d.shown) return;
  d.shown = slot;
  ClearPreview(dialog);
  // OK stays off until the new row has proved that it can be chosen.
  EnableWindow(GetDlgItem(dialog, IDOK), 0);
  if (row < 0 || row >= 10) {
    SetDlgItemTextA(dialog, kCommentField, "");
    SetDlgItemTextA(dialog, kDateField, "");
    d.chosen = -1;
    return;
  }
  const TRow& r = d.rows[row];
  SetDlgItemTextA(dialog, kChapterField, r.chapter.c_str());
  SetDlgItemTextA(dialog, kCommentField, r.comment.c_str());
  SetDlgItemTextA(dialog, kDateField, r.date.c_str());
  // Saving accepts whatever row is selected, empty and damaged ones included. Loading requires a
  // date, which ReadRow leaves empty for missing, foreign and damaged files.
  if (!d.load || !r.date.empty()) {
    EnableWindow(GetDlgItem(dialog, IDOK), 1);
    d.chosen = slot;
    ShowPreview(dialog, slot);
  } else {
    d.chosen = -1;
  }
}

// A way out other than OK also wipes a slot that was already picked.
void Finish(HWND dialog, INT_PTR result) {
  if (result != IDOK) g_slot.chosen = -1;
  EndDialog(dialog, result);
}

void InitSlotDialog(HWND dialog) {
  TSlotDialog& d = g_slot;
  if (g_save_hooks.center_window) g_save_hooks.center_window(dialog, GetParent(dialog));
  d.base = ProgramRegReadInt("LOADSAVEDLG_NumBase", 101);
  // Both modes share the stored page, but saving has no "Auto / Quick" tab, so a base left there
  // by a load dialog falls back to the first page.
  if (d.base > 1100 && !d.load) d.base = 101;
  // A base of no page (a damaged setting) opens the first page.
  if (d.base < 101 || d.base > kAutoQuickBase || (d.base - 1) % 100 != 0) d.base = 101;
  // Ten tabs when saving, eleven when loading.
  for (int i = 0; i < kNumberedPages + (d.load ? 1 : 0); ++i) {
    char text[32];
    if (i < kNumberedPages) {
      snprintf(text, sizeof text, "Page %d", i + 1);
    } else {
      snprintf(text, sizeof text, "Auto / Quick");
    }
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    SendDlgItemMessageA(dialog, kTab, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  SendDlgItemMessageA(dialog, kList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  static const struct {
    const char* title;
    int width;
  } kColumns[] = {{"No", 40}, {"章題", 160}, {"コメント", 240}, {"日時", 120}, {"NEW", 40}};
  for (int i = 0; i < 5; ++i) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.cx = kColumns[i].width;
    col.pszText = const_cast<char*>(kColumns[i].title);
    // Column indexes here must agree with the ones FillList passes to SetCell: 1 chapter, 2
    // comment, 3 date, 4 mark.
    col.iSubItem = i;
    SendDlgItemMessageA(dialog, kList, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
  }
  // The inverse of the tab handler's formula: base 301 selects tab 2, and 1101 selects tab 10.
  SendDlgItemMessageA(dialog, kTab, TCM_SETCURSEL, static_cast<WPARAM>((d.base - 101) / 100), 0);
  FillList(dialog);
  SetWindowTextA(dialog, d.load ? "データのロード" : "データのセーブ");
  SetDlgItemTextA(dialog, kPrompt, d.load ? "ロードするデータを選択してください" : "セーブする場所を選択してください");
  SetDlgItemTextA(dialog, IDOK, d.load ? "ロード" : "セーブ");
  SetDlgItemTextA(dialog, kChapterField, "");
  SetDlgItemTextA(dialog, kCommentField, "");
  SetDlgItemTextA(dialog, kDateField, "");
  EnableWindow(GetDlgItem(dialog, IDOK), 0);
  // Matches the empty selection, so the ticks do nothing until a row is picked.
  d.shown = d.chosen = -1;
  // The selection is polled every 20 ms rather than followed through the list's change
  // notifications.
  SetTimer(dialog, kTimer, 20, nullptr);
}

INT_PTR LoadSaveDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  TSlotDialog& d = g_slot;
  switch (msg) {
    case WM_INITDIALOG:
      InitSlotDialog(dialog);
      return 1;
    case WM_TIMER:
      if (wp == kTimer) FollowSelection(dialog);
      return 1;
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        // The selection the timer has not seen yet counts too.
        FollowSelection(dialog);
        // With no slot that can be chosen, the dialog simply stays open.
        if (d.chosen >= 0) Finish(dialog, IDOK);
      } else if (LOWORD(wp) == IDCANCEL) {
        Finish(dialog, IDCANCEL);
      }
      return 1;
    case WM_NOTIFY: {
      const NMHDR* h = reinterpret_cast<const NMHDR*>(lp);
      if (!h) return 0;
      if (h->idFrom == static_cast<uintptr_t>(kTab) && h->code == TCN_SELCHANGE) {
        const int tab = static_cast<int>(SendDlgItemMessageA(dialog, kTab, TCM_GETCURSEL, 0, 0));
        d.base = tab * 100 + 101;
        FillList(dialog);
        // FillList has just removed the selection; this clears the old page's preview, comment and
        // date at once instead of at the next tick.
        FollowSelection(dialog);
      } else if (h->idFrom == static_cast<uintptr_t>(kList) && (h->code == NM_DBLCLK || h->code == NM_RETURN)) {
        FollowSelection(dialog);
        if (d.chosen >= 0) Finish(dialog, IDOK);
      } else if (h->code == NM_RCLICK) {
        // A right click cancels wherever it lands: controls that send NM_RCLICK arrive here, the
        // bare dialog sends WM_RBUTTONDOWN, and presses on child windows come through
        // WM_PARENTNOTIFY.
        Finish(dialog, IDCANCEL);
      }
      return 1;
    }
    case WM_RBUTTONDOWN:
      Finish(dialog, IDCANCEL);
      return 1;
    case WM_PARENTNOTIFY:
      if (LOWORD(wp) == WM_RBUTTONDOWN) Finish(dialog, IDCANCEL);
      return 1;
    case WM_CLOSE:
      Finish(dialog, IDCANCEL);
      return 1;
    case WM_DESTROY:
      KillTimer(dialog, kTimer);
      return 0;
    default:
      return 0;
  }
}

// --- the hooks ---------------------------------------------------------------------

bool FileDialogToOsPath(int save, const char* comment, std::string* os_path) {
  char chosen[kSaveDialogPathSize];
  // Cancelling, a dialog failure and an overlong path all come back as false, and os_path is then
  // left untouched.
  if (RunSaveFileDialog(chosen, save, comment) != 0) return false;
  std::string os;
  if (!SjisToOsPath(chosen, &os)) return false;
  *os_path = ResolveCaseFree(os);
  return true;
}

bool OpenDialog(std::string* os_path, const char* comment) { return FileDialogToOsPath(0, comment, os_path); }
bool SaveDialog(std::string* os_path, const char* comment) { return FileDialogToOsPath(1, comment, os_path); }

}  // namespace

void FullWidthFileName(char* text, size_t size) {
  static const struct {
    char narrow;
    const char* wide;
  } kWide[] = {{'\\', "￥"}, {'/', "／"}, {':', "："}, {',', "，"}, {';', "；"}, {'*', "＊"},
               {'?', "？"},  {'\'', "”"}, {'<', "＜"}, {'>', "＞"}, {'|', "｜"}};
  if (!text || size == 0) return;
  // Built apart from `text` because a replacement is longer than what it replaces; writing in
  // place would overrun characters not yet read.
  std::string out;
  for (const char* p = text; *p;) {
    const char* next = SjisNextChar(p);
    const char* wide = nullptr;
    // Only one-byte characters are looked up. In a two-byte character a trailing byte equal to
    // '\\' is part of the character and must stay.
    if (next == p + 1) {
      for (const auto& w : kWide) {
        if (*p == w.narrow) wide = w.wide;
      }
    }
    if (wide) {
      out += wide;
    } else {
      out.append(p, next);
    }
    p = next;
  }
  SjisCopyCut(text, size, out.c_str());
}

void MakeDefaultSaveName(char* out, const char* comment) {
  char cut[kSaveDialogPathSize];
  SjisCopyCut(cut, sizeof cut, comment ? comment : "");
  // The mark and what follows it are dropped, so that part of a comment stays out of file names.
  if (char* mark = SjisStrStr(cut, "㊥")) *mark = '\0';
  const TWallTime now = WallClockLocalNow();
  char year[8], month[8], day[8], hour[8], minute[8];
  // Two digits of the year: 2016 % 100 gives 16.
  snprintf(year, sizeof year, "%02d", now.year % 100);
  snprintf(month, sizeof month, "%02d", now.month);
  snprintf(day, sizeof day, "%02d", now.day);
  snprintf(hour, sizeof hour, "%02d", now.hour);
  snprintf(minute, sizeof minute, "%02d", now.minute);
  char name[1024];
  snprintf(name, sizeof name, "%s（%s年%s月%s日 %s時%s分）.sav", cut, year, month, day, hour, minute);
  SjisCopyCut(out, kSaveDialogPathSize, name);
}

// Points at the live buffer, so the text changes with the next file dialog.
const char* GetSaveDialogFolder() { return g_folder; }
void ClearSaveDialogFolder() { g_folder[0] = '\0'; }

int RunSaveFileDialog(char* out, int save, const char* comment) {
  // Fills in the default on first use and again after ClearSaveDialogFolder.
  if (!g_folder[0]) SjisCopyCut(g_folder, sizeof g_folder, PrefixSaveFolder("savedata"));
  RunDialogHook();
  char name[kSaveDialogPathSize] = "";
  if (save) {
    MakeDefaultSaveName(name, comment);
    // A comment may hold characters such as ':' or '?'. The date part and ".sav" contain none of
    // the replaced ones, so they pass unchanged.
    FullWidthFileName(name, sizeof name);
  }
  TFileDialog d;
  d.owner = Owner();
  d.filterName = "ゲームデータ (*.sav)";
  d.filterPattern = "*.sav";
  d.folder = g_folder;
  d.file = name;
  d.title = save ? "データに名前を指定してセーブ" : "データの名前を指定してロード";
  d.defaultExtension = "sav";
  d.flags = kFileDialogHideReadOnly | (save ? kFileDialogOverwritePrompt : 0);
  d.roots = WritableRoots();
  std::string path;
  const TFileDialogAnswer answer = save ? PlatformSaveFileDialog(d, &path) : PlatformOpenFileDialog(d, &path);
  // Keys pressed in the dialog must not reach the game.
  if (g_run_hooks.reset_input) g_run_hooks.reset_input();
  if (answer == TFileDialogAnswer::Cancelled) return 1;
  if (answer == TFileDialogAnswer::Failed) {
    MsgBoxError("エラーです");
    return 1;
  }
  // Refused before RememberFolderOf, so g_folder keeps its old value. What passes is under 192
  // bytes and fits the 260-byte `out` uncut.
  if (path.size() >= kSaveDialogPathLimit) {
    MsgBoxError("ファイル名が長すぎます");
    return 1;
  }
  RememberFolderOf(path);
  SjisCopyCut(out, kSaveDialogPathSize, path.c_str());
  return 0;
}

// On a numbered page the slot is base + row, so 201 and row 4 give 205. On the last page row 0 is
// kLastSlot and rows 2 to 9 give 10003 to 10010.
int LoadSaveDialogSlot(int base, int row) {
  if (base != kAutoQuickBase) return base + row;
  if (row == 0) return kLastSlot;
  if (row >= 2 && row < 2 + kQuickRows) return 10001 + row;
  return base + row;
}

int RunLoadSaveDialog(int load, int new_slot) {
  g_slot = TSlotDialog{};
  g_slot.load = load ? 1 : 0;
  g_slot.new_slot = new_slot;
  // Modal: the call returns after EndDialog, and g_slot then holds its final values. A result
  // other than IDOK, a failure to open included, yields -1.
  const INT_PTR result = DialogBoxParamA(nullptr, "LOADSAVE", Owner(), &LoadSaveDialogProc, 0);
  // Stored after a cancel too, so the page is remembered even when nothing was picked.
  ProgramRegWriteInt("LOADSAVEDLG_NumBase", g_slot.base);
  return result == IDOK ? g_slot.chosen : -1;
}

void LinkSaveDialogs() {
  g_save_hooks.open_dialog = &OpenDialog;
  g_save_hooks.save_dialog = &SaveDialog;
}
