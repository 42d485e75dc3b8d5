#include "graphics/capture.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "files/env.h"
#include "files/msgbox.h"
#include "files/registry.h"
#include "files/save_folder.h"
#include "files/script_path.h"
#include "files/sjis.h"
#include "graphics/bmp_write.h"
#include "graphics/image.h"
#include "graphics/kernel.h"
#include "graphics/page.h"
#include "graphics/screen.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "vm/run_control.h"

namespace {

constexpr size_t kPathMax = 260;
// A chosen path this long or longer is refused.
constexpr size_t kChosenPathMax = 192;
constexpr const char* kOverlayName = "capture_copyright";

TCaptureLinks g_links;
char g_folder[kPathMax];
char g_prefix[kPathMax];

void CopyCut(char* out, size_t size, const std::string& text) {
  const size_t n = SjisCutLength(text.c_str(), size - 1);
  memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Characters a file name cannot hold (separators, drive marks, wildcards,
// quotes, redirections, control characters) become "_"; two-byte
// characters stay whole.
std::string SafeFileNamePart(const char* text) {
  std::string out;
  for (const char* p = text; *p;) {
    const char* next = SjisNextChar(p);
    const unsigned char c = static_cast<unsigned char>(*p);
    if (next - p == 1 && (c < 0x20 || c == 0x7F || strchr("\\/:*?\"<>|", c))) {
      out += '_';
    } else {
      out.append(p, next);
    }
    p = next;
  }
  return out;
}

// The default capture folder: "savedata" in the save folder.
std::string DefaultFolder() { return PrefixSaveFolder("savedata"); }

// The capture folder from the settings, kept only when it lies in the
// game's or the user's folders (a script can change settings).
void LoadFolder() {
  const std::string def = DefaultFolder();
  char value[kPathMax];
  ProgramRegReadString("CapFolder", def.c_str(), value, sizeof value);
  std::string os;
  if (strcmp(value, def.c_str()) != 0 && (!*value || !SjisToOsPath(value, &os) || !OsPathIsWritable(os))) {
    CopyCut(g_folder, sizeof g_folder, def);
    return;
  }
  CopyCut(g_folder, sizeof g_folder, value);
}

TPage* Writable32Screen() {
  TPage* screen = GetScreenPage();
  return screen && screen->bitsPerPixel == 32 ? screen : nullptr;
}

// A copy of the screen with the overlay composed over it, or null when
// there is no overlay (or no memory for the copy).
TPage* ScreenWithOverlay(TPage* screen) {
  char file[kImgNameMax];
  if (ImgResolveName(kOverlayName, file) != 0) return nullptr;
  TPage* copy = PageCreate32(screen->width, screen->height, 0);
  if (!copy) return nullptr;
  const TPageRect all{0, 0, screen->width, screen->height};
  PageCopyRect(screen, &all, copy, &all);
  char alphaFile[kImgNameMax];
  const bool hasAlpha = ImgResolveName("capture_copyright_", alphaFile) == 0;
  // Two images are loaded: the first as a page of its own, since the second
  // load may evict the cache's page of it.
  TPage* overlay = hasAlpha ? ImgLoad(file) : ImgLoadShared(file);
  if (!overlay) return copy;
  TPage* alpha = hasAlpha ? ImgLoadShared(alphaFile) : nullptr;
  TPageRect s = all, d{0, 0, 0, 0};
  if (!PageClipCopy(overlay, &s, copy, &d)) {
    if (alpha && alpha->is8Bit && alpha->width == overlay->width && alpha->height == overlay->height) {
      PageAlphaBlendThrough(overlay, alpha, &s, copy, &d, 0);
    } else {
      PageCopyRect(overlay, &s, copy, &d);
    }
  }
  PageFree(overlay, 0);
  if (alpha) PageFree(alpha, 0);
  return copy;
}

void Preload(const char* name) {
  char file[kImgNameMax];
  if (ImgResolveName(name, file) != 0) return;
  if (TPage* p = ImgLoadShared(file)) PageFree(p, 0);
}

}  // namespace

void SetCaptureLinks(const TCaptureLinks& links) { g_links = links; }
const char* CaptureFolder() { return g_folder; }
void CaptureResetForTests() {
  g_folder[0] = '\0';
  g_prefix[0] = '\0';
}

void CaptureFileName(char* out, const char* prefix) {
  const TWallTime t = WallClockLocalNow();
  char suffix[64];
  snprintf(suffix, sizeof suffix, "(%02d年%02d月%02d日 %02d時%02d分%02d秒).bmp", t.year % 100, t.month, t.day, t.hour,
           t.minute, t.second);
  const std::string safe = SafeFileNamePart(prefix ? prefix : "");
  const size_t room = kPathMax - 1 - strlen(suffix);
  const size_t n = SjisCutLength(safe.c_str(), room);
  memcpy(out, safe.data(), n);
  strcpy(out + n, suffix);
}

void CaptureDialogInit(TFileDialog* d) {
  *d = TFileDialog{};
  d->owner = g_links.main_window ? g_links.main_window() : nullptr;
  d->filterName = "BMP Files (*.BMP)";
  d->filterPattern = "*.bmp";
  d->folder = g_folder;
  d->title = "画面の保存(キャプチャ)";
  d->flags = kFileDialogOverwritePrompt | kFileDialogHideReadOnly;
  d->defaultExtension = "bmp";
  d->roots = WritableRoots();
}

void CaptureRememberFolder(const char* file) {
  const char* cut = nullptr;
  for (const char* p = file; *p; p = SjisNextChar(p)) {
    if (*p == '\\' || *p == '/') cut = p;
  }
  const std::string folder = cut ? std::string(file, cut) : std::string();
  CopyCut(g_folder, sizeof g_folder, folder);
}

int CaptureWriteBmp(const char* file) {
  TPage* screen = Writable32Screen();
  if (!screen) return 1;
  TPage* copy = ScreenWithOverlay(screen);
  TPageRect r;
  ScreenVisibleRect(&r);
  PageClipRect(screen, &r);
  std::string os;
  int result = 1;
  if (file && SjisToOsPath(file, &os)) result = Bmp32WriteFile(ResolveCaseFree(os), copy ? copy : screen, r, TBmpFourthByte::AsPage);
  if (copy) PageFree(copy, 0);
  return result;
}

void CaptureScreen() {
  Preload(kOverlayName);
  Preload("capture_copyright_");
  // The process never changes its current folder, so there is none to save
  // and put back around the dialog.
  LoadFolder();
  std::string path;
  bool done = false;
  if (Writable32Screen()) {
    if (!g_prefix[0]) CopyCut(g_prefix, sizeof g_prefix, GetEnvCaptureName());
    const char* prefix = GetReleaseMode() == 1 ? g_prefix : (g_links.window_title ? g_links.window_title() : "");
    char name[kPathMax];
    CaptureFileName(name, prefix);
    TFileDialog dialog;
    CaptureDialogInit(&dialog);
    dialog.file = name;
    if (g_links.enable_ime) g_links.enable_ime();
    RunDialogHook();
    const TFileDialogAnswer answer = PlatformSaveFileDialog(dialog, &path);
    if (answer == TFileDialogAnswer::Failed) {
      MsgBoxError("エラーです");
    } else if (answer == TFileDialogAnswer::Chosen) {
      if (path.size() >= kChosenPathMax) {
        MsgBoxError("ファイル名が長すぎます");
      } else {
        done = CaptureWriteBmp(path.c_str()) == 0;
      }
    }
  }
  if (g_links.disable_ime) g_links.disable_ime();
  if (g_links.reset_input) g_links.reset_input();
  if (done) {
    CaptureRememberFolder(path.c_str());
    ProgramRegWriteString("CapFolder", g_folder);
  }
}
