#include "platform/file_dialog.h"

#include <sys/stat.h>

#include <deque>

#include "platform/backend.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/sdl/sdl_link.h"

namespace {

std::vector<TSaveFileDialog> g_dialogs;
std::deque<THeadlessFileAnswer> g_answers;

// One question with two buttons; true for the first. A question that cannot
// be shown counts as the second.
bool SdlAsk(HWND owner, const std::string& title, const std::string& text, const char* yes, const char* no) {
  if (!SdlEnsureVideo()) return false;
  SDL_MessageBoxButtonData buttons[2] = {};
  buttons[0].buttonid = 1;
  buttons[0].text = yes;
  buttons[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  buttons[1].buttonid = 0;
  buttons[1].text = no;
  buttons[1].flags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = owner ? SdlWindowOf(owner) : nullptr;
  box.title = title.c_str();
  box.message = text.c_str();
  box.numbuttons = 2;
  box.buttons = buttons;
  int answer = 0;
  if (SDL_ShowMessageBox(&box, &answer) != 0) return false;
  return answer == 1;
}

TFileDialogAnswer SdlSaveFileDialog(const TSaveFileDialog& d, std::string* path) {
  std::string chosen = d.folder;
  if (!chosen.empty() && chosen.back() != '\\' && chosen.back() != '/') chosen += "\\";
  chosen += d.file;
  const std::string title = SjisToUtf8(d.title);
  if (!SdlAsk(d.owner, title, SjisToUtf8(chosen) + "\nに保存します。", "保存", "キャンセル"))
    return TFileDialogAnswer::Cancelled;
  std::string os;
  struct stat st;
  if ((d.flags & kSaveDialogOverwritePrompt) && SjisToOsPath(chosen, &os) && stat(ResolveCaseFree(os).c_str(), &st) == 0 &&
      !SdlAsk(d.owner, title, SjisToUtf8(chosen) + " は既に存在します。\n上書きしますか？", "はい", "いいえ"))
    return TFileDialogAnswer::Cancelled;
  *path = chosen;
  return TFileDialogAnswer::Chosen;
}

}  // namespace

TFileDialogAnswer PlatformSaveFileDialog(const TSaveFileDialog& dialog, std::string* path) {
  if (PlatformBackend() == TBackend::Sdl) return SdlSaveFileDialog(dialog, path);
  g_dialogs.push_back(dialog);
  if (g_answers.empty()) return TFileDialogAnswer::Cancelled;
  THeadlessFileAnswer a = g_answers.front();
  g_answers.pop_front();
  if (a.answer == TFileDialogAnswer::Chosen) *path = a.path;
  return a.answer;
}

void HeadlessQueueFileDialogAnswers(const std::vector<THeadlessFileAnswer>& answers) {
  g_answers.assign(answers.begin(), answers.end());
}
const std::vector<TSaveFileDialog>& HeadlessFileDialogs() { return g_dialogs; }
void HeadlessClearFileDialogs() {
  g_dialogs.clear();
  g_answers.clear();
}
