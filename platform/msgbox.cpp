/*
 * Shows message boxes and handles clipboard text, choosing one of two paths at each call by
 * PlatformBackend(). On the SDL path text is converted between Shift-JIS and UTF-8, and a box that
 * cannot be shown goes to stderr with a fixed answer. On the other path nothing is displayed: a
 * box is recorded in g_boxes and answered from g_answers, then by the default answer, then as an
 * unseen box. The clipboard there is a string with two flags, one for its encoding and one for
 * whether it was set since the last box.
 */
#include "platform/msgbox.h"

#include <cstdio>
#include <deque>

#include "platform/backend.h"
#include "platform/codec.h"
#include "platform/sdl/sdl_link.h"

// While this is null, or when the owner is null, a box opens without a parent window.
SDL_Window* (*g_sdl_window_of)(HWND) = nullptr;

namespace {

std::vector<THeadlessBox> g_boxes;
std::deque<int> g_answers;
std::string g_headless_clipboard;
// True while g_headless_clipboard holds UTF-8, false while it holds CP932. Whatever writes the
// string must set this too, or the readers convert from the wrong encoding.
bool g_headless_clipboard_is_desktop = false;
bool g_clipboard_set_since_box = false;
int g_default_answer = 0;

// A type not listed has no buttons here, so the default answer is not used for it.
bool HasButton(UINT style, int answer) {
  switch (style & MB_TYPEMASK) {
    case MB_OK: return answer == IDOK;
    case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
    case MB_ABORTRETRYIGNORE: return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
    case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO: return answer == IDYES || answer == IDNO;
    case MB_RETRYCANCEL: return answer == IDRETRY || answer == IDCANCEL;
    default: return false;
  }
}

// The answer of a box nobody can see: the one that ends the question.
int UnseenAnswer(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
  }
}

int ReportUnseen(const char* text, const char* caption, UINT style) {
  std::string t = SjisToUtf8(text ? text : "");
  std::string c = SjisToUtf8(caption ? caption : "");
  // With caption "Error" and text "x" this prints "Error: x"; an empty caption takes its colon
  // away with it.
  fprintf(stderr, "%s%s%s\n", c.c_str(), c.empty() ? "" : ": ", t.c_str());
  return UnseenAnswer(style);
}

int SdlMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  if (!SdlEnsureVideo()) return ReportUnseen(text, caption, style);
  std::string t = SjisToUtf8(text ? text : "");
  std::string c = SjisToUtf8(caption ? caption : "");
  struct TButton { int id; const char* label; };
  std::vector<TButton> buttons;
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "キャンセル"}}; break;
    case MB_YESNO: buttons = {{IDYES, "はい"}, {IDNO, "いいえ"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "はい"}, {IDNO, "いいえ"}, {IDCANCEL, "キャンセル"}}; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, "再試行"}, {IDCANCEL, "キャンセル"}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{IDABORT, "中止"}, {IDRETRY, "再試行"}, {IDIGNORE, "無視"}}; break;
    default: buttons = {{IDOK, "OK"}}; break;
  }
  std::vector<SDL_MessageBoxButtonData> data;
  for (size_t i = 0; i < buttons.size(); ++i) {
    SDL_MessageBoxButtonData b{};
    b.buttonid = buttons[i].id;
    b.text = buttons[i].label;
    // Return presses the first button and Escape the declining one: IDYES and IDNO for MB_YESNO. A
    // lone OK button takes both keys.
    if (i == 0) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (buttons[i].id == IDCANCEL || buttons[i].id == IDNO || buttons.size() == 1)
      b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    data.push_back(b);
  }
  SDL_MessageBoxData box{};
  switch (style & MB_ICONMASK) {
    case MB_ICONERROR: box.flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: box.flags = SDL_MESSAGEBOX_WARNING; break;
    default: box.flags = SDL_MESSAGEBOX_INFORMATION; break;
  }
  box.window = (owner && g_sdl_window_of) ? g_sdl_window_of(owner) : nullptr;
  if (box.window) SDL_RaiseWindow(box.window);
  // The box only borrows these pointers, so t, c and data must live until SDL_ShowMessageBox
  // returns, and data must have all its buttons before data() is taken.
  box.title = c.c_str();
  box.message = t.c_str();
  box.numbuttons = static_cast<int>(data.size());
  box.buttons = data.data();
  int answer = 0;
  if (SDL_ShowMessageBox(&box, &answer) != 0) return ReportUnseen(text, caption, style);
  // The caller still gets an answer its style allows: closing an MB_ABORTRETRYIGNORE box gives
  // IDABORT.
  if (answer < 0) return UnseenAnswer(style);  // closed without a button
  return answer;
}

}  // namespace

int PlatformMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  if (PlatformBackend() == TBackend::Sdl) return SdlMessageBox(owner, text, caption, style);
  THeadlessBox box;
  box.text = text ? text : "";
  box.caption = caption ? caption : "";
  box.style = style;
  box.topmost = (style & MB_TOPMOST) != 0;
  box.owned = owner != nullptr;
  const std::string& clip = g_headless_clipboard;
  // The box's text must be the tail of the clipboard: "cd" matches a clipboard of "ab cd",
  // compared from offset 5 - 2 = 3. The size test comes first because that subtraction would wrap
  // on a shorter clipboard.
  box.clipboard = g_clipboard_set_since_box && !box.text.empty() && clip.size() >= box.text.size() &&
                  clip.compare(clip.size() - box.text.size(), box.text.size(), box.text) == 0;
  g_clipboard_set_since_box = false;
  g_boxes.push_back(box);
  // A queued answer is returned whatever the style, but the default one only where its button
  // exists. With IDRETRY as the default, an MB_RETRYCANCEL box gives IDRETRY and an MB_OK box
  // gives IDOK.
  if (g_answers.empty()) {
    if (g_default_answer != 0 && HasButton(style, g_default_answer)) return g_default_answer;
    return UnseenAnswer(style);
  }
  int a = g_answers.front();
  g_answers.pop_front();
  return a;
}

bool PlatformClipboardSetText(const char* text) {
  if (PlatformBackend() == TBackend::Sdl) {
    if (!SdlEnsureVideo()) return false;
    return SDL_SetClipboardText(SjisToUtf8(text ? text : "").c_str()) == 0;
  }
  g_headless_clipboard = text ? text : "";
  g_headless_clipboard_is_desktop = false;
  g_clipboard_set_since_box = true;
  return true;
}

std::string PlatformClipboardGetText(size_t max_bytes) {
  if (PlatformBackend() == TBackend::Sdl) {
    if (!SdlEnsureVideo()) return "";
    char* utf8 = SDL_GetClipboardText();
    std::string out;
    if (utf8) {
      out = Utf8ToSjisLossy(utf8, max_bytes);
      SDL_free(utf8);
    }
    return out;
  }
  // The headless clipboard holds what the engine put there (CP932 already)
  // or what a test put there as the desktop would (UTF-8).
  if (g_headless_clipboard_is_desktop) return Utf8ToSjisLossy(g_headless_clipboard, max_bytes);
  // A plain cut at max_bytes could keep the first byte of a two-byte character without its second,
  // so the length to keep is asked for first.
  return g_headless_clipboard.substr(0, Cp932CutLength(g_headless_clipboard, max_bytes));
}

void HeadlessDesktopSetsClipboard(const std::string& utf8) {
  g_headless_clipboard = utf8;
  g_headless_clipboard_is_desktop = true;
  // This text did not come from the engine, so the next box must not be recorded as copied even if
  // the words match.
  g_clipboard_set_since_box = false;
}

std::string HeadlessClipboardAsDesktopSees() {
  return g_headless_clipboard_is_desktop ? g_headless_clipboard : SjisToUtf8(g_headless_clipboard);
}

void HeadlessQueueBoxAnswers(const std::vector<int>& answers) {
  g_answers.assign(answers.begin(), answers.end());
}
void HeadlessSetDefaultBoxAnswer(int answer) { g_default_answer = answer; }
const std::vector<THeadlessBox>& HeadlessBoxes() { return g_boxes; }
// The default answer, the clipboard and its flags are kept, so they carry over to the boxes that
// follow.
void HeadlessClearBoxes() {
  g_boxes.clear();
  g_answers.clear();
}
