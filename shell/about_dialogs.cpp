/*
 * Runs the about box and the support box, filling them from the game's environment strings and the
 * engine's own defaults. Each dialog procedure handles its own setup and OK button and passes
 * other messages to a shared handler for cancelling, closing and link clicks. The link's address
 * lives in the control's text, written at setup and read back on a click, and must pass a scheme
 * check before it is opened. OK in the about box copies the controls back into the settings.
 */
#include "shell/about_dialogs.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "files/env.h"
#include "files/msgbox.h"
#include "files/registry.h"
#include "files/sjis.h"
#include "graphics/image.h"
#include "graphics/page.h"
#include "graphics/sprite.h"
#include "platform/codec.h"
#include "platform/debug_output.h"
#include "platform/shell_open.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "vm/thread.h"

TAboutHooks g_about_hooks;

namespace {

constexpr int kAboutText = 1007;
constexpr int kLink = 1012;
constexpr int kSupportText = 1060;
constexpr int kWatchList = 1011;
constexpr int kEditor = 1010;
// Also the size of the buffer for the support text, so that text is held to the same limit.
constexpr int kLinkSize = 2048;
constexpr int kOptionSize = 260;

// The engine's own lines, shown when the game gives none and in the
// statistics.
constexpr const char* kEngineTitle = "ＯＶＲＡＮＩ　スクリプトエンジン";
constexpr const char* kEngineBuild = "Build Sat Jul 23 18:40:25 2016";
constexpr const char* kEngineCopyright = "Copyright (C) OVRANI Script Engine";

// The development options of the about box: check box id, getter, setter.
const struct {
  // One table drives both directions, setup reading through get and OK writing through set, so an
  // option added here needs no further code in the dialog procedure.
  int id;
  int (*get)();
  void (*set)(int);
} kOptions[] = {
    {1004, &GetReprotNoVoice, &SetReprotNoVoice}, {1005, &GetReprotNoPic, &SetReprotNoPic},
    {1006, &GetAutoOpenErrorLine, &SetAutoOpenErrorLine}, {1008, &GetFastVoicePlay, &SetFastVoicePlay},
    {1013, &GetLogNoVoice, &SetLogNoVoice}, {1014, &GetLogNoPic, &SetLogNoPic},
};

// The link under the text: the key's address, or nothing to click.
void SetUpLink(HWND dialog, const char* key) {
  // An unset key gives an empty address, which disables the link and also makes OpenLink return
  // early.
  char url[kLinkSize];
  GetEnvString(key, url, sizeof url, "");
  HWND link = GetDlgItem(dialog, kLink);
  SetDlgItemTextA(dialog, kLink, url);
  SetDialogItemLink(link, url[0] != '\0');
}

void OpenLink(HWND dialog) {
  char url[kLinkSize];
  GetDlgItemTextA(dialog, kLink, url, sizeof url);
  if (!url[0]) return;
  // The hook runs for any nonempty address, including one that is then refused.
  RunPopupHook();
  if (!LinkMayOpen(url)) {
    OutputDebugStringA("link not opened: only http, https and mailto addresses are\n");
    return;
  }
  // The dialog text is Shift-JIS, while the shell call is given UTF-8.
  PlatformShellOpen(TShellTarget::Address, SjisToUtf8(url));
}

// What both boxes do alike: Cancel, a click on the link, the right button
// and the close box.
bool Common(HWND dialog, UINT msg, WPARAM wp) {
  switch (msg) {
    case WM_COMMAND:
      // Cancelling ends the box with 2, the value of IDCANCEL, so this path and the close box give
      // the caller the same result; OK gives 1.
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, 2);
      } else if (LOWORD(wp) == kLink && HIWORD(wp) == STN_CLICKED) {
        OpenLink(dialog);
      }
      return true;
    case WM_RBUTTONDOWN:
      // Posting the cancel command sends a right click through the same branch as the Cancel
      // button.
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      return true;
    // A right click on a child control does not reach the dialog as WM_RBUTTONDOWN; the parent is
    // told this way, with the event in the low word.
    case WM_PARENTNOTIFY:
      if (LOWORD(wp) == WM_RBUTTONDOWN) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      return true;
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string AboutText(bool statistics) {
  char text[1024];
  if (statistics) {
    // Pages held by the image cache are subtracted, leaving those in use outside it.
    const int pages = PageCount() - ImgCacheCount();
    // The shift turns the cache budget from bytes into megabytes: 67,108,864 is shown as 64M.
    snprintf(text, sizeof text, "\n%s\n%s\n%s\nSPR(%d) PAGE(%d) EXTPAGE(%d) CACHE(%dM/%d%%)\nThread(%d)", kEngineTitle,
             kEngineBuild, kEngineCopyright, SpriteCount(), pages, SpriteTargetCount(),
             static_cast<int>(ImgCacheBudget() >> 20), ImgCacheHitRate(), GetThreadCount());
    return text;
  }
  // Three texts of at most 127 bytes and four newlines make 385 bytes, well within the 1024 of
  // text.
  char name[128], version[128], copyright[128];
  GetEnvString("APPNAME", name, sizeof name, kEngineTitle);
  GetEnvString("VERSION", version, sizeof version, kEngineBuild);
  GetEnvString("COPYRIGHT", copyright, sizeof copyright, kEngineCopyright);
  snprintf(text, sizeof text, "\n%s\n%s\n\n%s", name, version, copyright);
  return text;
}

std::string SupportText(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p;) {
    // Stepping by whole characters matters in Shift-JIS, where a plain byte search could match the
    // second byte of one character together with the first of the next. "A▼B" becomes A and B on
    // two lines; a null text gives an empty string.
    const char* next = SjisNextChar(p);
    if (static_cast<size_t>(next - p) == strlen("▼") && memcmp(p, "▼", next - p) == 0) {
      out += "\n";
    } else {
      out.append(p, next);
    }
    p = next;
  }
  return out;
}

bool LinkMayOpen(const char* target) {
  return strncasecmp(target, "http://", 7) == 0 || strncasecmp(target, "https://", 8) == 0 ||
         strncasecmp(target, "mailto:", 7) == 0;
}

INT_PTR AboutDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      CenterWindow(dialog, GetParent(dialog));
      // The high bit says that Ctrl is down right now; holding it while the box opens shows the
      // statistics instead of the game's texts.
      const bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
      SetDlgItemTextA(dialog, kAboutText, AboutText(ctrl).c_str());
      for (const auto& o : kOptions) CheckDlgButton(dialog, o.id, o.get() ? BST_CHECKED : BST_UNCHECKED);
      SetDlgItemTextA(dialog, kWatchList, GetRegWatchList());
      SetDlgItemTextA(dialog, kEditor, GetRegEditor());
      SetUpLink(dialog, "URL");
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        // The release box has none of these controls: its OK clears the
        // options and the texts.
        for (const auto& o : kOptions) o.set(IsDlgButtonChecked(dialog, o.id) == BST_CHECKED ? 1 : 0);
        // Starting empty gives both texts a defined value when their controls do not exist. Longer
        // input is cut to 259 bytes and a NUL.
        char watch[kOptionSize] = "", editor[kOptionSize] = "";
        GetDlgItemTextA(dialog, kWatchList, watch, sizeof watch);
        GetDlgItemTextA(dialog, kEditor, editor, sizeof editor);
        SetRegWatchList(watch);
        // The hook is optional; when set, it receives the new watch list before the box closes.
        if (g_about_hooks.set_watch_list) g_about_hooks.set_watch_list(watch);
        SetRegEditor(editor);
        // The setters above change the values in use, and these calls store the same texts in the
        // program's registry settings.
        ProgramRegWriteString("WatchList", watch);
        ProgramRegWriteString("Editor", editor);
        EndDialog(dialog, 1);
        return 1;
      }
      // Commands other than OK, including notifications from the check boxes, count as handled
      // even when nothing is done, so changes take effect only on OK.
      return Common(dialog, msg, wp) ? 1 : 0;
    default:
      return Common(dialog, msg, wp) ? 1 : 0;
  }
}

INT_PTR SupportDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      CenterWindow(dialog, GetParent(dialog));
      SetUpLink(dialog, "SUPPORTURL");
      char text[kLinkSize];
      GetEnvString("SUPPORTSTR", text, sizeof text, "");
      // The text is converted only here, after GetEnvString has cut it to the buffer, so each
      // line-break mark still counts at its full length towards that limit.
      SetDlgItemTextA(dialog, kSupportText, SupportText(text).c_str());
      return 1;
    }
    case WM_COMMAND:
      // Nothing is stored by this box; OK differs from cancelling only in the result.
      if (LOWORD(wp) == IDOK) {
        EndDialog(dialog, 1);
        return 1;
      }
      return Common(dialog, msg, wp) ? 1 : 0;
    default:
      return Common(dialog, msg, wp) ? 1 : 0;
  }
}
