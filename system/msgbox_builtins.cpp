#include "system/msgbox_builtins.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "files/clipboard.h"
#include "files/env.h"
#include "files/msgbox.h"
#include "files/sjis.h"
#include "graphics/sprite.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "system/system_hooks.h"
#include "vm/dispatch.h"
#include "vm/object.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

void CutText(std::string* text) {
  if (text->size() > kFormatArgsMax) text->resize(SjisCutLength(text->c_str(), kFormatArgsMax));
}

void ReplaceAll(std::string* text, const char* from, const char* to) {
  const size_t n = strlen(from);
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + strlen(to)))
    text->replace(at, n, to);
}

bool Release() { return GetReleaseMode() == 1; }

// --- the boxes ---------------------------------------------------------------------

// One script box: its style, the answer that confirms it (0: an OK-only box,
// which always answers 0) and whether it is an error box.
struct TScriptBox {
  uint32_t key;
  UINT style;
  int confirm;
  bool error;
};

const TScriptBox kBoxes[] = {
    {0x4D2D4277, MB_OK, 0, false},                                  // msgbox_ok
    {0x0D141855, MB_OKCANCEL, IDOK, false},                         // msgbox_okcancel
    {0xE218BA5F, MB_RETRYCANCEL, IDRETRY, false},                   // msgbox_retrycancel
    {0x693D9729, MB_YESNO, IDYES, false},                           // msgbox_yesno
    {0x67444F84, MB_ICONQUESTION | MB_OK, 0, false},                // msgbox_question_ok
    {0x1576CCEC, MB_ICONQUESTION | MB_OKCANCEL, IDOK, false},       // msgbox_question_okcancel
    {0x5F7FFD3B, MB_ICONQUESTION | MB_YESNO, IDYES, false},         // msgbox_question_yesno
    {0x253982F4, MB_ICONQUESTION | MB_RETRYCANCEL, IDRETRY, false}, // msgbox_question_retrycancel
    {0x6E7F7FB7, MB_ICONQUESTION | MB_RETRYCANCEL, IDRETRY, false}, // its second key
    {0xD0F4B51A, MB_ICONWARNING | MB_OK, 0, false},                 // msgbox_warning_ok
    {0xEDFD552C, MB_ICONWARNING | MB_OKCANCEL, IDOK, false},        // msgbox_warning_okcancel
    {0x8DC0D2CD, MB_ICONWARNING | MB_YESNO, IDYES, false},          // msgbox_warning_yesno
    {0xDF644F85, MB_ICONERROR | MB_OK, 0, true},                    // msgbox_error_ok
    {0xB5551FDF, MB_ICONERROR | MB_OKCANCEL, IDOK, true},           // msgbox_error_okcancel
    {0x4020C370, MB_ICONERROR | MB_RETRYCANCEL, IDRETRY, true},     // msgbox_error_retrycancel
    {0x65D3B77C, MB_ICONERROR | MB_YESNO, IDYES, true},             // msgbox_error_yesno
};

const TScriptBox* BoxOf(uint32_t key) {
  for (const TScriptBox& b : kBoxes) {
    if (b.key == key) return &b;
  }
  return nullptr;
}

// The steps every plain, question and warning box takes: skipping ends, the
// screen is brought up to date, and the main window comes to the front and
// owns the box. Script boxes are not kept on top and leave the clipboard
// alone.
int ShowScriptBox(const std::string& text, UINT style) {
  SetSkipMode(0);
  SpriteUpdateFrame();
  RunDialogHook();
  HWND owner = GetMainWindow();
  if (owner) SetForegroundWindow(owner);
  return PlatformMessageBox(owner, text.c_str(), owner ? GetMainWindowTitle() : "", style);
}

int BiMsgBox(TArgs& a) {
  const TScriptBox* box = BoxOf(a.key);
  if (!box) return 0;
  if (box->error) {
    // Silent in release mode, answering as the default button would.
    if (Release()) return box->confirm == 0 ? 0 : 1;
    DebugTraceText(a, nullptr);
  }
  const int answer = ShowScriptBox(FormatArgs(a), box->style);
  if (box->error) SetSkipMode(0);
  // A box that could not be shown (0) confirms nothing.
  return box->confirm != 0 && answer == box->confirm ? 1 : 0;
}

int BiMsgBoxErrorTrace(TArgs& a) {
  std::string trace;
  if (!DebugTraceText(a, &trace)) return 0;
  ClipboardSetText(trace.c_str());
  HWND owner = GetMainWindow();
  PlatformMessageBox(owner, trace.c_str(), owner ? GetMainWindowTitle() : "", MB_OK | MB_ICONERROR);
  return 0;
}

int BiDebugPrint(TArgs& a) {
  DebugTraceText(a, nullptr);
  return 0;
}

// --- the input dialog ------------------------------------------------------------------

char g_prompt[kEnterStringSize];
char g_default[kEnterStringSize];
char g_result[kEnterStringSize];

int BiEnterString(TArgs& a) {
  g_prompt[0] = g_default[0] = g_result[0] = '\0';
  SjisCopyCut(g_prompt, sizeof g_prompt, a.Str(1));
  if (a.argc >= 2) SjisCopyCut(g_default, sizeof g_default, a.Str(2));
  // Ended other than by OK (the window closed under it), the IME still goes
  // off again.
  if (DialogBoxParamA(nullptr, "ENTER_STRING", GetMainWindow(), &EnterStringDlgProc, 0) != 1 &&
      g_system_hooks.disable_ime_input)
    g_system_hooks.disable_ime_input();
  PushString(g_result);
  return 0;
}

constexpr TBuiltinKind I = TBuiltinKind::Int;
constexpr TBuiltinKind S = TBuiltinKind::Standard;

const TBuiltinDef kMsgBoxRows[] = {
    {"msgbox_ok", 0x4D2D4277, I, BiMsgBox},
    {"msgbox_okcancel", 0x0D141855, I, BiMsgBox},
    {"msgbox_retrycancel", 0xE218BA5F, I, BiMsgBox},
    {"msgbox_yesno", 0x693D9729, I, BiMsgBox},
    {"msgbox_question_ok", 0x67444F84, I, BiMsgBox},
    {"msgbox_question_okcancel", 0x1576CCEC, I, BiMsgBox},
    {"msgbox_question_yesno", 0x5F7FFD3B, I, BiMsgBox},
    // Two keys, one handler; the second row's name only keeps the names
    // apart for the assembler.
    {"msgbox_question_retrycancel", 0x253982F4, I, BiMsgBox},
    {"msgbox_question_retrycancel.2", 0x6E7F7FB7, I, BiMsgBox},
    {"msgbox_warning_ok", 0xD0F4B51A, I, BiMsgBox},
    {"msgbox_warning_okcancel", 0xEDFD552C, I, BiMsgBox},
    {"msgbox_warning_yesno", 0x8DC0D2CD, I, BiMsgBox},
    {"msgbox_error_ok", 0xDF644F85, I, BiMsgBox},
    {"msgbox_error_okcancel", 0xB5551FDF, I, BiMsgBox},
    {"msgbox_error_retrycancel", 0x4020C370, I, BiMsgBox},
    {"msgbox_error_yesno", 0x65D3B77C, I, BiMsgBox},
    {"msgbox_error_trace", 0xDCC0D033, I, BiMsgBoxErrorTrace},
    {"debug_print", 0xF3679C34, I, BiDebugPrint},
    {"enter_string", 0x7F01F772, S, BiEnterString},
};

}  // namespace

std::string FormatArgs(const TArgs& a) {
  std::string text;
  char piece[64];
  for (int k = 1; k <= a.argc && text.size() <= kFormatArgsMax; ++k) {
    switch (a.Type(k)) {
      case kTypeInt:
        snprintf(piece, sizeof piece, "%d ", a.Int(k));
        text += piece;
        break;
      case kTypeFloat: {
        // A float's "%f" can be long (3.4e38 has 39 digits before the point).
        const int n = snprintf(nullptr, 0, "%f ", static_cast<double>(a.Float(k)));
        std::string f(static_cast<size_t>(n) + 1, '\0');
        snprintf(f.data(), f.size(), "%f ", static_cast<double>(a.Float(k)));
        f.resize(static_cast<size_t>(n));
        text += f;
        break;
      }
      case kTypeString: {
        // Only what can still be shown is copied (a string may be huge).
        const std::string_view str(a.Str(k));
        text += str.substr(0, kFormatArgsMax + 2 - text.size());
        text += ' ';
        break;
      }
      case kTypeIntArray: text += "[INT_ARRAY] "; break;
      case kTypeFloatArray: text += "[FIXED_ARRAY] "; break;
      case kTypeStringArray: text += "[STRING_ARRAY] "; break;
      default: break;
    }
  }
  CutText(&text);
  return text;
}

bool DebugTraceText(const TArgs& a, std::string* out) {
  if (Release()) return false;
  std::string text = FormatArgs(a);
  std::string chain;
  if (const TThread* t = g_cur_thread) {
    char line[192];
    for (int d = t->depth; d >= 0 && chain.size() <= kFormatArgsMax; --d) {
      const TFrame& f = t->frames[d];
      const TScriptObject* o = FindObjectOfCode(f.ip);
      snprintf(line, sizeof line, "\n%s(%d)", o ? o->name : "", f.line);
      chain += line;
    }
  }
  SjisToLower(chain.data());
  text += chain;
  text += "\n-------------------";
  ReplaceAll(&text, ".ovo", ".ovs");
  CutText(&text);
  DebugLogWrite(text.c_str());
  if (out) *out = text;
  return true;
}

INT_PTR EnterStringDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetWindowTextA(dialog, GetEnvTitleBar());
    SetDlgItemTextA(dialog, kEnterStringPromptId, g_prompt);
    SetDlgItemTextA(dialog, kEnterStringEditId, g_default);
    HWND owner = GetMainWindow();
    if (g_system_hooks.center_window) g_system_hooks.center_window(dialog, owner);
    if (g_system_hooks.enable_ime_input) g_system_hooks.enable_ime_input();
    return 1;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == IDOK) {
    GetDlgItemTextA(dialog, kEnterStringEditId, g_result, sizeof g_result);
    if (g_system_hooks.disable_ime_input) g_system_hooks.disable_ime_input();
    EndDialog(dialog, 1);
    return 1;
  }
  // Everything else, Escape and the close box included, leaves it open:
  // the dialog ends only with OK.
  return 0;
}

extern const TBuiltinTable kMsgBoxBuiltins = {"msgbox", kMsgBoxRows, sizeof kMsgBoxRows / sizeof kMsgBoxRows[0]};
