#include "files/msgbox.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/sjis.h"
#include "platform/exit.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "files/clipboard.h"

namespace {

THook g_popup_hook = nullptr;
THook g_dialog_hook = nullptr;
THook g_error_exit_hook = nullptr;
int g_processor_count = -1;

// Formats into `out` (kMsgBoxTextMax bytes at most) and cuts at a character
// boundary, so a long Japanese text never ends in half a character.
void FormatBoxText(char (&out)[kMsgBoxTextMax + 1], const char* format, va_list args) {
  int n = vsnprintf(out, sizeof out, format, args);
  if (n < 0) {
    out[0] = '\0';
    return;
  }
  if (n > kMsgBoxTextMax) {
    const char* p = out;
    const char* last = out;
    while (*p != '\0') {
      last = p;
      p = SjisNextChar(p);
    }
    // The cut left a lead byte without its trail: drop it.
    if (IsSjisLeadByte(static_cast<unsigned char>(*last)) && last[1] == '\0') out[last - out] = '\0';
  }
}

enum class TBefore { DialogHook, PopupHook };

int ShowBox(const char* text, UINT style, TBefore before, bool clipboard) {
  if (before == TBefore::PopupHook) {
    RunPopupHook();
  } else {
    RunDialogHook();
  }
  HWND owner = GetMainWindow();
  // The box is owned by the main window: bring that to the front first, so
  // the box is not hidden behind another program's window.
  if (owner) SetForegroundWindow(owner);
  if (clipboard) ClipboardSetOrAppend(text);
  const char* caption = owner ? GetMainWindowTitle() : "";
  return PlatformMessageBox(owner, text, caption, style);
}

#define FORMAT_BOX_TEXT(buffer)     \
  char buffer[kMsgBoxTextMax + 1];  \
  va_list args;                     \
  va_start(args, format);           \
  FormatBoxText(buffer, format, args); \
  va_end(args)

}  // namespace

int MsgBoxQuestion(const char* format, ...) {
  FORMAT_BOX_TEXT(text);
  return ShowBox(text, MB_YESNO | MB_ICONQUESTION, TBefore::DialogHook, false) == IDYES ? 1 : 0;
}

int MsgBoxNotice(const char* format, ...) {
  FORMAT_BOX_TEXT(text);
  return ShowBox(text, MB_OK | MB_TOPMOST, TBefore::DialogHook, false);
}

int MsgBoxErrorRetry(const char* format, ...) {
  FORMAT_BOX_TEXT(text);
  int answer = ShowBox(text, MB_RETRYCANCEL | MB_ICONERROR | MB_TOPMOST, TBefore::PopupHook, true);
  if (answer == IDCANCEL) {
    if (g_error_exit_hook) g_error_exit_hook();
    ProcessExit(-1);
  }
  return IDRETRY;
}

int MsgBoxError(const char* format, ...) {
  FORMAT_BOX_TEXT(text);
  return ShowBox(text, MB_OK | MB_ICONERROR | MB_TOPMOST, TBefore::PopupHook, true);
}

int MsgBoxWarning(const char* format, ...) {
  FORMAT_BOX_TEXT(text);
  return ShowBox(text, MB_OK | MB_ICONWARNING | MB_TOPMOST, TBefore::DialogHook, true);
}

void SetPopupHook(THook hook) { g_popup_hook = hook; }
void SetErrorExitHook(THook hook) { g_error_exit_hook = hook; }
void SetDialogHook(THook hook) { g_dialog_hook = hook; }
void RunPopupHook() {
  if (g_popup_hook) g_popup_hook();
}
void RunDialogHook() {
  if (g_dialog_hook) g_dialog_hook();
}

namespace {
// The margin every block gets. A request so large that the margin would
// wrap the size around is refused like any other that cannot be met, so a
// caller passing a negative count never gets a tiny block.
constexpr size_t kMemMargin = 32;
bool MarginFits(size_t n) { return n <= SIZE_MAX - kMemMargin; }
}  // namespace

void ShowOutOfMemoryBox(const char* caption) {
  PlatformMessageBox(nullptr, "メモリ容量が不足しています。処理を中断します。", caption, MB_OK | MB_ICONERROR);
}

void* MemAlloc(size_t n) {
  void* p = MarginFits(n) ? malloc(n + kMemMargin) : nullptr;
  if (p == nullptr) ShowOutOfMemoryBox("malloc");
  return p;
}

void* MemRealloc(void* block, size_t n) {
  void* p = MarginFits(n) ? realloc(block, n + kMemMargin) : nullptr;
  if (p == nullptr) ShowOutOfMemoryBox("realloc");
  return p;
}

int GetProcessorCount() {
  if (g_processor_count < 0) {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    g_processor_count = n > 0 ? static_cast<int>(n) : 1;
  }
  return g_processor_count;
}

int HasMmx() { return 1; }
