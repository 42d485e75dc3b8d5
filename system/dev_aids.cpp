/*
 * Helps a script author while the game runs: it rebuilds script objects older than their source
 * through an external compiler, opens an editor at a line, shows the running place in the window
 * title, gathers a trace text and paints watched variables into a strip at the bottom of the
 * window. Compile results travel as messages posted to the main window, so the window links have
 * to be set first. A compile of a dropped file is only started here and is reported by a later
 * poll. The trace heading uses the place last stored for the title, and the strip takes text only
 * once it has been created. Release mode switches these aids off.
 */
#include "system/dev_aids.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "files/crc.h"
#include "files/env.h"
#include "files/msgbox.h"
#include "files/pack.h"
#include "files/registry.h"
#include "files/sjis.h"
#include "platform/clock.h"
#include "platform/codec.h"
#include "platform/messages.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/window.h"
#include "files/clipboard.h"
#include "text/text_state.h"
#include "vm/object.h"
#include "vm/run_control.h"
#include "vm/script_error.h"
#include "vm/thread.h"
#include "vm/value.h"

namespace {

// A compiler still running after this long brings the question.
constexpr uint64_t kCompileWaitMs = 10000;
// The object file is complete this long after the compiler ended.
constexpr uint32_t kCompileSettleMs = 50;
// One byte is kept back for a terminator, so the trace holds at most 8191 bytes.
constexpr size_t kTraceSize = 8192;
constexpr size_t kCommandMax = 2047;
constexpr size_t kWatchOutputMax = 2047;
constexpr size_t kPathArea = 260;
// Object time + 40 x 100 ns not earlier than the source's: up to date.
constexpr uint64_t kTimeSlack = 40;

TDevAidLinks g_links;
char g_dropped[kPathArea] = "";
char g_source_folder[kPathArea] = "";
std::vector<int> g_pending_compiles;  // started without waiting
char g_title_object[128] = "";
int g_title_line = 0;
std::string g_trace;
char g_watch_list[kPathArea] = "";
uint32_t g_last_watch = 0;
bool g_watch_ever = false;

// The pixels match the text only while dirty is false and width equals the client width asked for;
// StatusBarImage restores both before handing them out.
struct TStatusBar {
  bool exists = false;
  std::string text;
  bool dirty = true;
  int32_t width = 0;
  std::vector<uint32_t> pixels;  // B, G, R, x
};
TStatusBar g_bar;

bool Release() { return GetReleaseMode() == 1; }
// Null until the links are set; callers then skip the title, the repaint or the posted result.
HWND MainWindow() { return g_links.main_window ? g_links.main_window() : nullptr; }
int Pump() { return g_links.pump_messages ? g_links.pump_messages() : 0; }

// Tests by opening for reading, so a file that exists but cannot be read counts as absent.
bool CanOpen(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

// The file part of an engine name without its extension.
std::string BaseOf(const char* name) {
  const char* file = name;
  const char* dot = nullptr;
  SplitFileName(name, &file, &dot);
  return std::string(file, dot ? static_cast<size_t>(dot - file) : strlen(file));
}

// Keeps the trailing slash, so the length of the result is also the offset of the file part:
// "/a/b.ovo" gives "/a/". A path without a slash gives an empty string.
std::string FolderOf(const std::string& os_path) {
  const size_t slash = os_path.rfind('/');
  return slash == std::string::npos ? std::string() : os_path.substr(0, slash + 1);
}

// The folder a program runs in: the folder without its trailing separator
// (the root stays "/").
std::string WorkingFolderOf(const std::string& folder) {
  if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
  return folder;
}

bool LocateOs(const std::string& name, std::string* os_path) { return LocatePackFileOs(name.c_str(), os_path); }

// "scenario9" to "scenario1", "scenario", "update9" to "update1", "update".
void RemountScenarioAndUpdate() {
  char name[32];
  for (const char* family : {"scenario", "update"}) {
    for (int i = 9; i >= 1; --i) {
      snprintf(name, sizeof name, "%s%d", family, i);
      MountPack(name, 0);
    }
    MountPack(family, 0);
  }
}

// The result is posted, not sent, so it is handled only when the message queue is next pumped.
// Without a window it is dropped.
void PostCompileResult(bool ok) {
  HWND w = MainWindow();
  if (w) PostMessageA(w, ok ? WM_OVRANI_COMPILE_DONE : WM_OVRANI_COMPILE_FAILED, 0, 0);
}

// The compiler was asked to replace the object: the stale object leaves its
// name first (a failed compile must not leave it to be loaded), but it comes
// back when the compiler could not even be started.
void RecompileObject(const std::string& object, const std::string& source) {
  const std::string aside = object + ".stale";
  const bool moved = rename(object.c_str(), aside.c_str()) == 0;
  // A nonzero result means only that the compiler was started. After a failed or killed compile
  // the old object is therefore deleted too, and no object is left under the name.
  if (CompileSource(source)) {
    if (moved) unlink(aside.c_str());
    return;
  }
  if (moved) rename(aside.c_str(), object.c_str());
  DebugLogWrite(("LoadObject : コンパイラを起動できません。" + source).c_str());
}

// Prefers the .txt that belongs to the located object and falls back to the .ovs found by base
// name. The result is empty when no object can be located.
std::string SourceOfObject(const char* object_name) {
  std::string object;
  std::string source;
  if (LocatePackFileOs(object_name, &object)) source = SourcePathForObject(object, "txt");
  if (source.empty() || !CanOpen(source)) source = SourcePathByName(BaseOf(object_name).c_str(), "ovs");
  return source;
}

// Replaces one occurrence in the whole list, then stops; the inserted text is not searched again.
void ReplaceFirst(std::vector<std::string>* args, const std::string& pattern, const std::string& with) {
  for (std::string& a : *args) {
    const size_t at = a.find(pattern);
    if (at == std::string::npos) continue;
    a.replace(at, pattern.size(), with);
    return;
  }
}

// Splits a template (Shift-JIS: neither a blank nor a quote is ever a trail
// byte) at blanks outside quotes.
std::vector<std::string> SplitTemplate(const char* text) {
  std::vector<std::string> out;
  std::string cur;
  bool have = false, quoted = false;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c == '"') {
      // Inside quotes a doubled quote stands for one literal quote, and the second is skipped
      // here. The template text "a ""b"" c" thus becomes the single argument a "b" c.
      if (quoted && p[1] == '"') {
        cur += '"';
        ++p;
      } else {
        quoted = !quoted;
      }
      // Set for a quote as well, so that an empty pair of quotes still yields an empty argument.
      have = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  // The last argument has no blank after it to close it. An unclosed quote takes everything up to
  // the end of the text.
  if (have) out.push_back(cur);
  return out;
}

// Which frame's place the title shows: the innermost (down to frame 1) whose
// object keeps read marks, else frame 0.
void ShowFrameTitle(const TFrame* frame) {
  // A frame without an instruction pointer is looked up by the start of its code; with neither,
  // the title and the stored place stay as they were.
  const uint8_t* at = frame->ip ? frame->ip : frame->code;
  const TScriptObject* o = at ? FindObjectOfCode(at) : nullptr;
  if (!o) return;
  // The place is stored before the skip test, so GetTitleObject and the trace heading stay current
  // even while skipping leaves the window title alone.
  SjisCopyCut(g_title_object, sizeof g_title_object, o->name);
  g_title_line = frame->line;
  if (IsSkipEverything()) return;
  HWND w = MainWindow();
  if (!w) return;
  char title[300];
  snprintf(title, sizeof title, "%s(%d)", BaseOf(o->name).c_str(), frame->line);
  SetWindowTextA(w, title);
}

// The pointer alone is not enough: the thread must still be in the list before its frames are
// read.
bool ThreadUsable() { return g_cur_thread && IsThreadListed(g_cur_thread); }

void AppendWatchValue(std::string* out, const char* name) {
  std::string full = name;
  // The search starts after the first character because a leading '@' belongs to the name and is
  // no scope mark. "@HP" becomes "@HP@GLOBAL", while a name with a later '@' is looked up as
  // written. The name must not be empty, which WatchUpdate ensures.
  if (strchr(name + 1, '@') == nullptr) full += "@GLOBAL";
  const TValue* v = FindGlobalVariable(Crc32String(full.c_str()));
  char buf[64];
  if (!v) {
    *out += "??? ";
    return;
  }
  switch (v->type) {
    case kTypeInt:
      snprintf(buf, sizeof buf, "%d ", v->i);
      *out += buf;
      break;
    case kTypeFloat:
      snprintf(buf, sizeof buf, "%e ", static_cast<double>(v->f));
      *out += buf;
      break;
    case kTypeString:
      *out += '"';
      *out += StringText(v->s);
      *out += "\" ";
      break;
    // Types without a one-line form, such as arrays, show the same mark as an unknown variable.
    default: *out += "??? "; break;
  }
}

void InvalidateStrip() {
  HWND w = MainWindow();
  if (!w) return;
  RECT client;
  if (!GetClientRect(w, &client)) return;
  // Only the bottom kStatusBarHeight rows of the client area are marked for repainting, without
  // erasing the background first.
  const RECT strip{client.left, client.bottom - kStatusBarHeight, client.right, client.bottom};
  InvalidateRect(w, &strip, 0);
}

// The strip: a light face with the text in black, one line from its left.
void DrawStrip(int32_t width) {
  constexpr uint32_t kFace = 0x00F0F0F0, kInk = 0x00000000;
  g_bar.pixels.assign(static_cast<size_t>(width) * kStatusBarHeight, kFace);
  for (int32_t x = 0; x < width; ++x) g_bar.pixels[x] = 0x00A0A0A0;  // the line above it
  if (g_bar.text.empty()) return;
  TTextState st = TextStateDefault();
  // The 7-pixel width also sets how much text is worth measuring: a strip 800 pixels wide takes at
  // most 800 / 7 + 2 = 116 bytes, cut so that no double-byte character is split.
  st.size = 14;
  st.width = 7;
  st.edge = -1;
  // No more characters than the strip can show (and never more than the
  // width table holds).
  std::string shown = g_bar.text.substr(0, SjisCutLength(g_bar.text.c_str(), static_cast<size_t>(width / 7 + 2)));
  shown.resize(SjisCutLength(shown.c_str(), kTextWidthTableSize - 1));
  SelectGlyphFont(&st, 1);
  int32_t tw = 0, th = 0;
  MeasureText(&st, shown.c_str(), 1, &tw, &th);
  if (tw <= 0 || th <= 0) return;
  TPage* work = PrepareTextWorkPage(tw, th);
  if (!work) return;
  RenderTextLine(0, 0, shown.c_str(), &st, work);
  // Centres the text in the strip, one pixel lower to allow for the line in row 0.
  const int32_t top = (kStatusBarHeight - th) / 2 + 1, left = 4;
  for (int32_t y = 0; y < th && y < work->height; ++y) {
    const int32_t oy = top + y;
    // Row 0 is spared to keep the dividing line, and rows outside the strip are skipped so that
    // tall text cannot write beyond the pixel buffer.
    if (oy < 1 || oy >= kStatusBarHeight) continue;
    const uint8_t* row = PageRow(work, y);
    for (int32_t x = 0; x < tw && x < work->width; ++x) {
      const int32_t ox = left + x;
      if (ox >= width) break;
      // The work page has one byte per pixel with dark text on light; everything below 128 becomes
      // full ink, so the edges are not blended.
      if (row[x] < 128) g_bar.pixels[static_cast<size_t>(oy) * width + ox] = kInk;
    }
  }
}

}  // namespace

void SetDevAidLinks(const TDevAidLinks& links) { g_links = links; }

// Works on the text of the path alone and does not test that the file exists. The source is
// expected one folder above the object: "/game/obj/START.ovo" with "txt" gives "/game/START.txt".
// When there is no folder above, as in "obj/START.ovo", the object's own folder is used.
std::string SourcePathForObject(const std::string& object_path, const char* extension) {
  const std::string folder = FolderOf(object_path);
  std::string file = object_path.substr(folder.size());
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos) file.resize(dot);
  std::string parent;
  if (!folder.empty()) {
    const std::string inner = folder.substr(0, folder.size() - 1);
    const size_t slash = inner.rfind('/');
    parent = slash == std::string::npos ? folder : inner.substr(0, slash + 1);
  }
  return parent + file + "." + extension;
}

// The source is found by way of its object, so without a locatable .ovo the result is empty.
std::string SourcePathByName(const char* base, const char* extension) {
  std::string object;
  if (!LocateOs(std::string(base) + ".ovo", &object)) return std::string();
  return SourcePathForObject(object, extension);
}

void LoadObject(const char* name) {
  if (Release() || !name) return;
  const std::string base = BaseOf(name);
  std::string object;
  // Repeats until the object or a source for it is located. The remount after each error lets a
  // file supplied in the meantime be found on the next pass.
  while (!LocateOs(base + ".ovo", &object)) {
    std::string source;
    if (LocateOs(base + ".txt", &source) || LocateOs(base + ".ovs", &source)) {
      CompileSource(source);
      // The new object lies in a folder that was read before it existed.
      RemountScenarioAndUpdate();
      return;
    }
    ScriptError("LoadObject : ファイル[%s.ovo]が存在しません。", base.c_str());
    RemountScenarioAndUpdate();
  }
  // An object inside an archive is what the game ships: it is never rebuilt.
  const int fd = OpenPackFileHandle((base + ".ovo").c_str());
  // The handle serves only as a test and is closed at once; a negative one leaves the object as it
  // is.
  if (fd < 0) return;
  close(fd);
  std::string source = SourcePathForObject(object, "txt");
  if (!CanOpen(source)) source = SourcePathForObject(object, "ovs");
  // Without a source there is nothing to build it from: the object is kept
  // and used as it is.
  if (!CanOpen(source)) return;
  const uint64_t object_time = GetPackFileTime((base + ".ovo").c_str());
  const uint64_t source_time = OsPathFileTime(source);
  // With an object time of 1000, a source time of 1040 still counts as up to date and 1041 brings
  // a rebuild. An object time of 0 always leads to the rebuild.
  if (object_time != 0 && object_time + kTimeSlack >= source_time) return;
  RecompileObject(object, source);
}

std::vector<std::string> CompilerCommand(const std::string& source) {
  char setting[kPathArea] = "";
  ProgramRegReadString("Compiler", "", setting, sizeof setting);
  std::string program;
  // An empty setting, or one that cannot be converted to a path, falls back to a compiler lying
  // beside the source.
  if (setting[0] == '\0' || !SjisToOsPath(setting, &program)) program = FolderOf(source) + "OvraniCompile.exe";
  return {program, "/f", "/t", "/d", "/txt", "/s" + source};
}

// Blocks until the compiler ends or is given up, pumping messages so that the window stays alive.
// Returns 0 only when the compiler could not be started; success or failure of the compile itself
// is told by the posted message alone.
int CompileSource(const std::string& source) {
  const int pid = ProcessStart(CompilerCommand(source), WorkingFolderOf(FolderOf(source)), false);
  // A compiler that never started will never report: nothing to wait for.
  if (pid < 0) return 0;
  uint64_t deadline = RealClockMs() + kCompileWaitMs;
  for (;;) {
    RealSleep(10);
    int code = 0;
    if (ProcessPoll(pid, &code) != 0) {
      PostCompileResult(code == 0);
      // Lets the message just posted be handled before the caller goes on.
      Pump();
      break;
    }
    Pump();
    if (RealClockMs() < deadline) continue;
    HWND w = MainWindow();
    char title[260] = "";
    if (w) GetWindowTextA(w, title, sizeof title);
    if (PlatformMessageBox(w, "コンパイラが応答していません。もう１０秒待ちますか？", title,
                           MB_YESNO | MB_ICONERROR) == IDYES) {
      // The new wait counts from the answer, not from the old deadline, so time spent in the
      // message box is not charged to the compiler.
      deadline = RealClockMs() + kCompileWaitMs;
      continue;
    }
    ProcessKill(pid);
    PostCompileResult(false);
    Pump();
    break;
  }
  RealSleep(kCompileSettleMs);
  return 1;
}

int CompileDroppedFile() {
  if (Release() || g_dropped[0] == '\0') return 0;
  std::string source;
  if (!SjisToOsPath(g_dropped, &source)) return 0;
  const int pid = ProcessStart(CompilerCommand(source), WorkingFolderOf(FolderOf(source)), false);
  if (pid < 0) return 0;
  // DevAidsPoll has to be called afterwards, or the result of this compile is never reported.
  g_pending_compiles.push_back(pid);
  return 1;
}

void DevAidsPoll() {
  // The index moves on only past a process still running; erasing an ended one brings the next
  // into the same slot.
  for (size_t i = 0; i < g_pending_compiles.size();) {
    int code = 0;
    const int r = ProcessPoll(g_pending_compiles[i], &code);
    if (r == 0) {
      ++i;
      continue;
    }
    // Any nonzero poll result takes the process off the list, but only 1 is reported to the
    // window.
    if (r == 1) PostCompileResult(code == 0);
    g_pending_compiles.erase(g_pending_compiles.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void SetDroppedFile(const char* path) { SjisCopyCut(g_dropped, sizeof g_dropped, path); }
const char* GetDroppedFile() { return g_dropped; }
void ClearDroppedFile() { g_dropped[0] = '\0'; }

void SetSourceFolder(const char* path) {
  const char* file = path;
  const char* dot = nullptr;
  SplitFileName(path ? path : "", &file, &dot);
  // A null path gives an empty folder, which clears the stored one.
  std::string folder(path ? path : "", path ? static_cast<size_t>(file - path) : 0);
  // Removes repeated separators as well, so "src//" becomes "src" and a lone "/" becomes empty.
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
    // A trailing separator goes, unless it is a trail byte of the character
    // before it.
    if (SjisCutLength(folder.c_str(), folder.size() - 1) != folder.size() - 1) break;
    folder.pop_back();
  }
  SjisCopyCut(g_source_folder, sizeof g_source_folder, folder.c_str());
}
const char* GetSourceFolder() { return g_source_folder; }

std::vector<std::string> EditorCommand(const char* editor_template, const std::string& source, int line) {
  std::vector<std::string> args;
  if (!editor_template) return args;
  // The template is split before the placeholders are filled, so a source path with blanks stays
  // one argument.
  for (const std::string& part : SplitTemplate(editor_template)) args.push_back(SjisToUtf8(part));
  const std::string text = editor_template;
  if (text.find("%fn%") != std::string::npos) ReplaceFirst(&args, "%fn%", source);
  if (text.find("%line%") != std::string::npos) ReplaceFirst(&args, "%line%", std::to_string(line));
  size_t total = 0;
  // Each argument is counted with one separator: "ed" and "a.txt" count 9 for a command of 8
  // characters. That surplus is why the limit below is kCommandMax + 1. An oversized command is
  // emptied, which keeps the caller from starting anything.
  for (const std::string& a : args) total += a.size() + 1;
  if (args.empty() || args[0].empty() || total > kCommandMax + 1) args.clear();
  return args;
}

void OpenEditorAtLine(const char* object_name, int line) {
  const char* editor = GetRegEditor();
  if (Release() || !editor || editor[0] == '\0') return;
  RunPopupHook();
  std::string source;
  // A source is needed only when the template names one; an editor template without %fn% is
  // started regardless.
  if (strstr(editor, "%fn%") != nullptr) {
    source = SourceOfObject(object_name ? object_name : "");
    // Nothing to open: the editor is not started on a name that is not there.
    if (source.empty()) return;
  }
  const std::vector<std::string> command = EditorCommand(editor, source, line);
  if (!command.empty()) ProcessStartDetached(command, "", true);
}

void TitleShowFrameLine() {
  if (Release() || !ThreadUsable()) return;
  const TThread* t = g_cur_thread;
  for (int i = t->depth; i >= 1; --i) {
    if (t->frames[i].read_mark_state == kReadMarkFound) {
      ShowFrameTitle(&t->frames[i]);
      return;
    }
  }
  ShowFrameTitle(&t->frames[0]);
}

// Unlike TitleShowFrameLine, takes the innermost frame whether or not its object keeps read marks.
void TitleShowCurrentLine() {
  if (Release() || !ThreadUsable()) return;
  ShowFrameTitle(&g_cur_thread->frames[g_cur_thread->depth]);
}

const char* GetTitleObject() { return g_title_object; }
int GetTitleLine() { return g_title_line; }

// Discards the previous trace and heads the new one with the place last stored for the title, as
// "START.ovs(12)". One of the title functions must have run before for that place to be current.
void TraceBegin() {
  if (Release()) return;
  char head[200];
  snprintf(head, sizeof head, "%s.ovs(%d)\n", BaseOf(g_title_object).c_str(), g_title_line);
  g_trace = head;
}

void TraceAppend(const char* text) {
  if (Release() || !text) return;
  // At 8000 bytes there is room for 191 more. The inner minimum keeps the unsigned subtraction
  // from wrapping; text beyond the room is dropped.
  const size_t room = kTraceSize - 1 - std::min(g_trace.size(), kTraceSize - 1);
  g_trace.append(text, std::min(strlen(text), room));
}

void TraceCopyToClipboard() {
  if (Release()) return;
  // The blank lines become part of the stored trace, so text appended later follows after them.
  TraceAppend("\r\n\r\n");
  ClipboardSetText(g_trace.c_str());
}

const char* GetTraceText() { return g_trace.c_str(); }

void WatchUpdate() {
  if (Release() || !g_bar.exists || g_watch_list[0] == '\0') return;
  const uint32_t now = timeGetTime();
  // Refreshes at most once every 10 ms. The flag lets the first call through whatever the clock
  // reads, since a last time of 0 would not tell "never" apart.
  if (g_watch_ever && ClockDiff(now, g_last_watch) <= 9) return;
  g_watch_ever = true;
  g_last_watch = now;
  std::string out;
  std::string list = g_watch_list;
  size_t at = 0;
  // The last name ends at the end of the list, which puts the position one past it and ends the
  // loop: "@HP #X" is read at 0 and 4, then 7 exceeds 6. Repeated blanks give empty names, which
  // are skipped.
  while (at <= list.size()) {
    size_t end = list.find(' ', at);
    if (end == std::string::npos) end = list.size();
    const std::string name = list.substr(at, end - at);
    if (!name.empty() && (name[0] == '@' || name[0] == '#')) AppendWatchValue(&out, name.c_str());
    at = end + 1;
  }
  out.resize(SjisCutLength(out.c_str(), kWatchOutputMax));
  StatusBarSetText(out.c_str());
}

void SetWatchList(const char* text) {
  SjisCopyCut(g_watch_list, sizeof g_watch_list, text);
  // Stores the text as cut to the buffer, so what is saved equals what is watched now.
  ProgramRegWriteString("WatchList", g_watch_list);
}

const char* GetWatchList() { return g_watch_list; }

void StatusBarCreate() {
  if (g_bar.exists) return;
  // A fresh bar starts dirty, which makes the first StatusBarImage call draw it.
  g_bar = TStatusBar();
  g_bar.exists = true;
  // Replaces any list held in memory with the stored setting.
  SjisCopyCut(g_watch_list, sizeof g_watch_list, GetRegWatchList());
  InvalidateStrip();
}

void StatusBarShow(int on) {
  if (!on) {
    // Has the area painted again without the strip; hiding works in every mode, while showing is
    // refused in release or forced distribution mode.
    if (g_bar.exists) InvalidateStrip();
    g_bar = TStatusBar();
    return;
  }
  if (g_bar.exists || GetEnvForceDistribute() != 0 || Release()) return;
  StatusBarCreate();
}

int GetStatusBar() { return g_bar.exists ? 1 : 0; }

void StatusBarSetText(const char* text) {
  if (!g_bar.exists) return;
  const std::string t = text ? text : "";
  // WatchUpdate arrives here many times a second, so unchanged text must not cause a redraw.
  if (t == g_bar.text) return;
  g_bar.text = t;
  g_bar.dirty = true;
  InvalidateStrip();
}

const char* GetStatusBarText() { return g_bar.text.c_str(); }

void ResetDevAidsForTests() {
  g_links = TDevAidLinks();
  g_dropped[0] = g_source_folder[0] = '\0';
  // Compilers still running are only forgotten, not ended.
  g_pending_compiles.clear();
  g_title_object[0] = '\0';
  g_title_line = 0;
  g_trace.clear();
  g_watch_list[0] = '\0';
  g_last_watch = 0;
  g_watch_ever = false;
  g_bar = TStatusBar();
}

// Draws only when the text or the width has changed since the last call. On false the output is
// left untouched.
bool StatusBarImage(int32_t client_width, TPresentImage* out) {
  if (!g_bar.exists || client_width <= 0) return false;
  if (g_bar.dirty || g_bar.width != client_width) {
    g_bar.width = client_width;
    g_bar.dirty = false;
    DrawStrip(client_width);
  }
  // Points into the bar's own buffer, without a copy: the image is valid only until the strip is
  // redrawn, created anew or hidden.
  out->pixels = reinterpret_cast<const uint8_t*>(g_bar.pixels.data());
  out->width = g_bar.width;
  out->height = kStatusBarHeight;
  out->stride = g_bar.width * 4;
  return true;
}
