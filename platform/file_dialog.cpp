#include "platform/file_dialog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/codec.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/paths.h"

namespace {

std::vector<TFileDialog> g_dialogs;
std::deque<THeadlessFileAnswer> g_answers;

// An entry of the folder shown: ".." (up), a sub-folder or a file.
struct TEntry {
  std::string os_name;
  std::string shown;  // Shift-JIS
  bool folder = false;
};

// One browser at a time: the dialogs are modal and a file dialog opens no
// other file dialog.
struct TBrowser {
  const TFileDialog* request = nullptr;
  std::vector<std::string> roots;  // real paths of the request's roots that exist
  size_t root = 0;
  std::string folder;  // real path of the folder shown, inside roots[root]
  std::vector<TEntry> entries;
  std::string chosen;  // OS path, once OK was accepted
};
TBrowser* g_browser = nullptr;

// The platform layer is written in UTF-8 while the dialogs speak Shift-JIS.
std::string Sjis(const char* utf8) {
  std::string out;
  return Utf8ToSjis(utf8, &out) ? out : std::string();
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A "*" and "?" pattern, ASCII letters matched case-free (Windows' file
// patterns are).
bool Match(const char* pattern, const char* name) {
  for (; *pattern; ++pattern, ++name) {
    if (*pattern == '*') {
      for (const char* at = name;; ++at) {
        if (Match(pattern + 1, at)) return true;
        if (!*at) return false;
      }
    }
    if (!*name) return false;
    if (*pattern != '?' && FoldAscii(*pattern) != FoldAscii(*name)) return false;
  }
  return *name == '\0';
}

// Patterns separated by ";"; an empty list takes every file.
bool MatchesFilter(const std::string& patterns, const std::string& name) {
  if (patterns.empty()) return true;
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    const std::string one = patterns.substr(start, end - start);
    if (!one.empty() && Match(one.c_str(), name.c_str())) return true;
    start = end + 1;
  }
  return false;
}

std::string ToOsPath(const std::string& sjis) {
  std::string os;
  if (sjis.empty() || !SjisToOsPath(sjis, &os)) return "";
  return os;
}

// The OS path as engine text; "" when some name in it has no Shift-JIS form.
std::string ToEngineText(const std::string& os) {
  std::string sjis;
  return Utf8ToSjis(os, &sjis) ? sjis : "";
}

bool IsFolder(const std::string& os) {
  struct stat st;
  return stat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name the player typed names a file in the folder shown: no separators,
// not "." or "..", and it has a Shift-JIS form.
bool PlainName(const std::string& sjis) {
  if (sjis.empty() || sjis == "." || sjis == "..") return false;
  std::string os;
  if (!SjisToOsPath(sjis, &os)) return false;
  return os.find('/') == std::string::npos && os.find('\0') == std::string::npos;
}

void Fill(HWND dialog) {
  TBrowser& b = *g_browser;
  b.entries.clear();
  const std::string& root = b.roots[b.root];
  if (b.folder != root) b.entries.push_back({"..", "..", true});
  std::vector<TEntry> folders, files;
  if (DIR* d = opendir(b.folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.empty() || name[0] == '.') continue;
      TEntry entry;
      entry.os_name = name;
      if (!Utf8ToSjis(name, &entry.shown)) continue;  // not nameable in engine text
      const std::string path = b.folder + "/" + name;
      if (IsFolder(path)) {
        // A link that leads out of the place is not followed.
        if (!OsFolderInsideRoots(path, {root})) continue;
        entry.folder = true;
        entry.shown += "\\";
        folders.push_back(entry);
      } else if (MatchesFilter(b.request->filterPattern, name)) {
        files.push_back(entry);
      }
    }
    closedir(d);
  }
  auto by_name = [](const TEntry& x, const TEntry& y) { return x.os_name < y.os_name; };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  b.entries.insert(b.entries.end(), folders.begin(), folders.end());
  b.entries.insert(b.entries.end(), files.begin(), files.end());

  SendDlgItemMessageA(dialog, kFileDialogList, LVM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < b.entries.size(); ++i) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(i);
    item.pszText = const_cast<char*>(b.entries[i].shown.c_str());
    item.lParam = static_cast<LPARAM>(i);
    SendDlgItemMessageA(dialog, kFileDialogList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  // The folder as the player knows it: from the top of its place, with the
  // engine's separators ("/" is never the second byte of a character).
  std::string shown = ToEngineText(b.folder.substr(root.size()));
  for (char& c : shown) {
    if (c == '/') c = '\\';
  }
  if (shown.empty()) shown = "\\";
  SetDlgItemTextA(dialog, kFileDialogFolder, shown.c_str());
}

// Where the dialog starts: the requested folder when it lies in a root (its
// nearest existing parent when it does not exist yet), else the first root.
void StartAt(const std::string& requested) {
  TBrowser& b = *g_browser;
  b.root = 0;
  b.folder = b.roots[0];
  std::string os = ToOsPath(requested);
  while (!os.empty() && !IsFolder(os)) {
    const size_t slash = os.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return;
    os.resize(slash);
  }
  const std::string real = OsRealPath(os);
  for (size_t i = 0; i < b.roots.size() && !real.empty(); ++i) {
    if (OsFolderInsideRoots(real, {b.roots[i]})) {
      b.root = i;
      b.folder = real;
      return;
    }
  }
}

void Enter(HWND dialog, const TEntry& e) {
  TBrowser& b = *g_browser;
  std::string next;
  if (e.os_name == "..") {
    next = b.folder.substr(0, b.folder.find_last_of('/'));
    if (next.empty()) next = "/";
  } else {
    next = OsRealPath(b.folder + "/" + e.os_name);
  }
  if (next.empty() || !OsFolderInsideRoots(next, {b.roots[b.root]})) return;
  b.folder = next;
  Fill(dialog);
}

int Box(HWND dialog, const std::string& text, UINT style) {
  return PlatformMessageBox(dialog, text.c_str(), g_browser->request->title.c_str(), style);
}

// OK: the name in the field, with the default extension when it has none.
// True when the dialog may end with it.
bool Accept(HWND dialog) {
  TBrowser& b = *g_browser;
  const TFileDialog& r = *b.request;
  char typed[1024];
  GetDlgItemTextA(dialog, kFileDialogName, typed, sizeof typed);
  std::string name = typed;
  if (name.empty()) return false;
  if (!PlainName(name)) {
    Box(dialog, name + Sjis("\nファイル名が正しくありません。"), MB_OK | MB_ICONWARNING);
    return false;
  }
  std::string os_name;
  SjisToOsPath(name, &os_name);
  if (!r.defaultExtension.empty() && os_name.find('.') == std::string::npos) os_name += "." + r.defaultExtension;
  const std::string path = b.folder + "/" + os_name;
  const std::string shown = ToEngineText(os_name);
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return false;
  if (r.open && !exists) {
    Box(dialog, shown + Sjis("\nファイルが見つかりません。"), MB_OK | MB_ICONWARNING);
    return false;
  }
  if (!r.open && exists && (r.flags & kFileDialogOverwritePrompt) &&
      Box(dialog, shown + Sjis(" は既に存在します。\n上書きしますか？"), MB_YESNO | MB_ICONWARNING) != IDYES)
    return false;
  if (!OsPathInsideRoots(path, b.roots)) return false;
  b.chosen = path;
  return true;
}

INT_PTR FileDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  TBrowser& b = *g_browser;
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowTextA(dialog, b.request->title.c_str());
      SetDlgItemTextA(dialog, IDOK, Sjis(b.request->open ? "開く" : "保存").c_str());
      for (const std::string& root : b.roots) {
        const std::string text = ToEngineText(root);
        SendDlgItemMessageA(dialog, kFileDialogPlace, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      }
      StartAt(b.request->folder);
      SendDlgItemMessageA(dialog, kFileDialogPlace, CB_SETCURSEL, b.root, 0);
      LVCOLUMNA col{};
      col.mask = LVCF_TEXT | LVCF_WIDTH;
      col.cx = 360;
      const std::string name = Sjis("名前");
      col.pszText = const_cast<char*>(name.c_str());
      SendDlgItemMessageA(dialog, kFileDialogList, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
      SetDlgItemTextA(dialog, kFileDialogName, b.request->file.c_str());
      SetDlgItemTextA(dialog, kFileDialogFilter, b.request->filterName.c_str());
      Fill(dialog);
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == kFileDialogPlace && HIWORD(wp) == CBN_SELCHANGE) {
        const LRESULT sel = SendDlgItemMessageA(dialog, kFileDialogPlace, CB_GETCURSEL, 0, 0);
        if (sel >= 0 && static_cast<size_t>(sel) < b.roots.size()) {
          b.root = static_cast<size_t>(sel);
          b.folder = b.roots[b.root];
          Fill(dialog);
        }
      } else if (LOWORD(wp) == IDOK) {
        if (Accept(dialog)) EndDialog(dialog, IDOK);
      } else if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
      }
      return 1;
    case WM_NOTIFY: {
      const NMHDR* h = reinterpret_cast<const NMHDR*>(lp);
      if (!h || h->idFrom != static_cast<uintptr_t>(kFileDialogList)) return 0;
      const int row = static_cast<int>(SendDlgItemMessageA(dialog, kFileDialogList, LVM_GETNEXTITEM,
                                                           static_cast<WPARAM>(-1), LVNI_SELECTED));
      if (row < 0 || static_cast<size_t>(row) >= b.entries.size()) return 0;
      const TEntry e = b.entries[static_cast<size_t>(row)];
      if (h->code == LVN_ITEMCHANGED && !e.folder) {
        SetDlgItemTextA(dialog, kFileDialogName, e.shown.c_str());
      } else if (h->code == NM_DBLCLK || h->code == NM_RETURN) {
        if (e.folder) {
          Enter(dialog, e);
        } else {
          SetDlgItemTextA(dialog, kFileDialogName, e.shown.c_str());
          if (Accept(dialog)) EndDialog(dialog, IDOK);
        }
      }
      return 1;
    }
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return 1;
    default:
      return 0;
  }
}

void RegisterBrowserTemplate() {
  if (DialogTemplateExists(kFileDialogTemplate)) return;
  using K = TDialogItemKind;
  // Templates keep pointers to their texts: these live as long as the program.
  static const std::string place = Sjis("場所"), name = Sjis("ファイル名"), type = Sjis("ファイルの種類"),
                           cancel = Sjis("キャンセル");
  TDialogTemplate t;
  t.name = kFileDialogTemplate;
  t.cx = 320;
  t.cy = 220;
  t.items = {
      {K::Text, -1, place.c_str(), 7, 9, 40, 10},
      {K::ComboBox, kFileDialogPlace, "", 50, 7, 263, 80, CBS_DROPDOWNLIST},
      {K::Text, kFileDialogFolder, "", 7, 24, 306, 10},
      {K::ListView, kFileDialogList, "", 7, 36, 306, 120, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
      {K::Text, -1, name.c_str(), 7, 164, 50, 10},
      {K::Edit, kFileDialogName, "", 60, 162, 253, 12, ES_AUTOHSCROLL},
      {K::Text, -1, type.c_str(), 7, 180, 50, 10},
      {K::Text, kFileDialogFilter, "", 60, 180, 253, 10},
      {K::DefPushButton, IDOK, "OK", 208, 199, 50, 14},
      {K::PushButton, IDCANCEL, cancel.c_str(), 263, 199, 50, 14},
  };
  DialogRegisterTemplate(t);
}

TFileDialogAnswer Browse(const TFileDialog& request, std::string* path) {
  TBrowser b;
  b.request = &request;
  for (const std::string& root : request.roots) {
    const std::string real = OsRealPath(root);
    if (!real.empty() && IsFolder(real) && std::find(b.roots.begin(), b.roots.end(), real) == b.roots.end())
      b.roots.push_back(real);
  }
  if (b.roots.empty()) return TFileDialogAnswer::Failed;
  RegisterBrowserTemplate();
  TBrowser* outer = g_browser;
  g_browser = &b;
  const INT_PTR result = DialogBoxParamA(nullptr, kFileDialogTemplate, request.owner, &FileDialogProc, 0);
  g_browser = outer;
  if (result == -1) return TFileDialogAnswer::Failed;
  if (result != IDOK || b.chosen.empty()) return TFileDialogAnswer::Cancelled;
  *path = ToEngineText(b.chosen);
  return path->empty() ? TFileDialogAnswer::Failed : TFileDialogAnswer::Chosen;
}

// A scripted answer may name a file in a folder that does not exist yet (the
// write then fails as it would): its nearest existing folder must lie in a
// root, and the part below it may not climb.
bool ScriptedPathAllowed(const std::string& os, const std::vector<std::string>& roots) {
  if (OsPathInsideRoots(os, roots)) return true;
  const size_t slash = os.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return false;
  std::string folder = os.substr(0, slash);
  while (!folder.empty() && !IsFolder(folder)) {
    const size_t up = folder.find_last_of('/');
    const std::string part = folder.substr(up == std::string::npos ? 0 : up + 1);
    if (part == "." || part == ".." || up == std::string::npos || up == 0) return false;
    folder.resize(up);
  }
  const std::string name = os.substr(slash + 1);
  return name != "." && name != ".." && !name.empty() && OsFolderInsideRoots(folder, roots);
}

TFileDialogAnswer Run(const TFileDialog& request, std::string* path) {
  g_dialogs.push_back(request);
  if (g_answers.empty()) return Browse(request, path);
  const THeadlessFileAnswer a = g_answers.front();
  g_answers.pop_front();
  if (a.answer != TFileDialogAnswer::Chosen) return a.answer;
  // A scripted answer is held to the same places as the player's choice.
  const std::string os = ToOsPath(a.path);
  struct stat st;
  if (os.empty() || !ScriptedPathAllowed(ResolveCaseFree(os), request.roots) ||
      (request.open && stat(ResolveCaseFree(os).c_str(), &st) != 0))
    return TFileDialogAnswer::Failed;
  *path = a.path;
  return TFileDialogAnswer::Chosen;
}

}  // namespace

TFileDialogAnswer PlatformSaveFileDialog(const TFileDialog& dialog, std::string* path) {
  TFileDialog d = dialog;
  d.open = false;
  return Run(d, path);
}

TFileDialogAnswer PlatformOpenFileDialog(const TFileDialog& dialog, std::string* path) {
  TFileDialog d = dialog;
  d.open = true;
  return Run(d, path);
}

void HeadlessQueueFileDialogAnswers(const std::vector<THeadlessFileAnswer>& answers) {
  g_answers.assign(answers.begin(), answers.end());
}
const std::vector<TFileDialog>& HeadlessFileDialogs() { return g_dialogs; }
void HeadlessClearFileDialogs() {
  g_dialogs.clear();
  g_answers.clear();
}
