#include "system/text_file.h"

#include <cstring>
#include <map>
#include <memory>

#include "files/env.h"
#include "files/msgbox.h"
#include "files/pack.h"
#include "files/save_folder.h"
#include "files/script_path.h"
#include "files/sjis.h"
#include "platform/exit.h"
#include "platform/file_dialog.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "system/system_hooks.h"
#include "vm/dispatch.h"
#include "vm/script_error.h"
#include "vm/value.h"

namespace {

std::map<int32_t, std::unique_ptr<TTextFile>> g_files;
int32_t g_next_handle = 1;
bool g_exit_hook = false;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

void TrimEnds(char* line) {
  size_t n = strlen(line);
  while (n > 0 && IsBlank(line[n - 1])) --n;
  line[n] = '\0';
  size_t start = 0;
  while (line[start] != '\0' && IsBlank(line[start])) ++start;
  if (start > 0) memmove(line, line + start, n - start + 1);
}

// Cuts the text at the first place the comment mark stands, found by
// characters (so a trail byte that looks like ";" or "/" is no mark).
void CutAt(char* line, const char* mark) {
  char* p = mark[1] == '\0' ? SjisStrChr(line, static_cast<unsigned char>(mark[0])) : SjisStrStr(line, mark);
  if (p) *p = '\0';
}

// Copies at most a line buffer's worth, cut between characters.
void SetLine(char (&out)[kTextLineSize], const char* text) { SjisCopyCut(out, sizeof out, text); }

void CloseAllAtExit() { TextFileCloseAll(); }

}  // namespace

int TrimDataLine(char* line) {
  CutAt(line, "//");
  CutAt(line, ";");
  TrimEnds(line);
  return line[0] == '\0' ? -1 : 0;
}

int IsCommentLine(char* line) {
  CutAt(line, ";");
  if (line[0] == '\0') return 1;
  CutAt(line, "//");
  if (line[0] == '\0') return 1;
  TrimEnds(line);
  return 0;
}

bool TextFileReadLine(FILE* stream, char (&line)[kTextLineSize]) {
  size_t n = 0;
  int c = 0;
  while (n < kTextLineSize - 1 && (c = getc(stream)) != EOF) {
    line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[n] = '\0';
  if (n == 0) return false;
  if (n == kTextLineSize - 1 && line[n - 1] != '\n') {
    // The buffer is full: a lead byte whose trail did not fit goes back to
    // the stream and starts the next line, so no character is split.
    size_t i = 0;
    while (i < n) {
      const bool lead = IsSjisLeadByte(static_cast<unsigned char>(line[i])) != 0;
      if (lead && i + 1 == n) {
        ungetc(static_cast<unsigned char>(line[i]), stream);
        line[i] = '\0';
        break;
      }
      i += lead ? 2 : 1;
    }
  }
  return true;
}

TTextFile* TextFileFromHandle(int32_t handle) {
  auto it = g_files.find(handle);
  return it == g_files.end() ? nullptr : it->second.get();
}

int32_t TextFileAdopt(FILE* stream, bool writing) {
  if (static_cast<int>(g_files.size()) >= kTextFileMax) {
    if (stream) fclose(stream);
    return 0;
  }
  if (!g_exit_hook) {
    // Whatever a script wrote reaches the disk even when it never closes
    // its file.
    AddExitHook(&CloseAllAtExit);
    g_exit_hook = true;
  }
  // The next id that is positive and not taken (the counter may wrap in a
  // very long run).
  while (g_next_handle <= 0 || g_files.count(g_next_handle)) {
    g_next_handle = g_next_handle <= 0 ? 1 : g_next_handle + 1;
  }
  const int32_t handle = g_next_handle++;
  auto file = std::make_unique<TTextFile>();
  file->stream = stream;
  file->writing = writing;
  g_files.emplace(handle, std::move(file));
  return handle;
}

bool TextFileClose(int32_t handle) {
  auto it = g_files.find(handle);
  if (it == g_files.end()) return false;
  if (it->second->stream) fclose(it->second->stream);
  g_files.erase(it);
  return true;
}

int TextFileOpenCount() { return static_cast<int>(g_files.size()); }

void TextFileCloseAll() {
  for (auto& [handle, file] : g_files) {
    if (file->stream) fclose(file->stream);
  }
  g_files.clear();
}

std::string TextFileReadField(TTextFile* file) {
  char field[kTextLineSize] = {};
  // A file being written has nothing to read.
  if (file->writing) return "";
  for (;;) {
    if (file->pushback[0] == '\0') {
      if (!file->stream || !TextFileReadLine(file->stream, file->pushback)) return "";
      TrimDataLine(file->pushback);
      continue;  // a line that became empty is skipped
    }
    char* comma = SjisStrChr(file->pushback, ',');
    if (comma) {
      *comma = '\0';
      SetLine(field, file->pushback);
      // A comma that ends the line leaves one blank: an empty last field
      // follows.
      char rest[kTextLineSize];
      SetLine(rest, comma[1] != '\0' ? comma + 1 : " ");
      SetLine(file->pushback, rest);
    } else {
      SetLine(field, file->pushback);
      file->pushback[0] = '\0';
    }
    TrimDataLine(field);
    return field;
  }
}

int32_t TextFileReadInt(TTextFile* file) {
  const std::string field = TextFileReadField(file);
  return DecimalToInt(field.empty() ? "0" : field.c_str());
}

std::string TextFileReadString(TTextFile* file) {
  std::string field = TextFileReadField(file);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
  return field;
}

std::string TextFileReadDataLine(TTextFile* file, bool skipEmpty) {
  if (file->writing) return "";
  char line[kTextLineSize];
  for (;;) {
    if (file->pushback[0] != '\0') {
      SetLine(line, file->pushback);
      file->pushback[0] = '\0';
    } else if (!file->stream || !TextFileReadLine(file->stream, line)) {
      return "";
    }
    if (IsCommentLine(line) == 1) continue;
    if (TrimDataLine(line) != 0 && skipEmpty) continue;
    return line;
  }
}

bool TextFileWriteLine(TTextFile* file, const char* text) {
  if (!file->writing) return false;
  if (!file->stream) return true;
  // Text mode: every line end is CR LF in the file.
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  out += "\r\n";
  return fwrite(out.data(), 1, out.size(), file->stream) == out.size();
}

bool TextSaveDialog(const char* name, std::string* path) {
  // Only the name is proposed: a folder part from the script never decides
  // where the file goes.
  const char* base = name ? name : "";
  const char* dot = nullptr;
  SplitFileName(base, &base, &dot);
  if (base[0] == '\0' || strcmp(base, ".") == 0 || strcmp(base, "..") == 0) return false;
  char folder[260] = {};
  if (!GetSpecialFolder(GetMainWindow(), kCsidlDesktopDirectory, folder)) {
    SjisCopyCut(folder, sizeof folder, ScriptGameFolderText().c_str());
  }
  TFileDialog dialog;
  dialog.owner = GetMainWindow();
  dialog.filterName = "TXT Files (*.TXT)";
  dialog.filterPattern = "*.txt";
  dialog.defaultExtension = "txt";
  dialog.title = "テキストの保存";
  dialog.flags = kFileDialogOverwritePrompt | kFileDialogHideReadOnly;
  dialog.folder = folder;
  dialog.file = base;
  dialog.roots = WritableRoots();
  if (g_system_hooks.enable_ime_input) g_system_hooks.enable_ime_input();
  std::string chosen;
  const TFileDialogAnswer answer = PlatformSaveFileDialog(dialog, &chosen);
  if (g_system_hooks.disable_ime_input) g_system_hooks.disable_ime_input();
  bool placed = answer == TFileDialogAnswer::Chosen;
  if (answer == TFileDialogAnswer::Failed) MsgBoxError("エラーです");
  if (placed && chosen.size() >= 192) {
    MsgBoxError("ファイル名が長すぎます");
    // A path the 260-byte buffer would have cut names another file than
    // the one the player chose: nothing is written then.
    if (chosen.size() >= 260) placed = false;
  }
  if (g_system_hooks.reset_input) g_system_hooks.reset_input();
  if (placed) *path = chosen;
  return placed;
}

// --- the built-ins ------------------------------------------------------------

namespace {

// The record of the call's first argument; an unknown handle is reported
// under the built-in's own name.
TTextFile* FileOf(const TArgs& a, const char* builtin) {
  TTextFile* f = TextFileFromHandle(a.Int(1));
  if (!f) ScriptError("%s : テキストファイルのハンドルが不正です", builtin);
  return f;
}

int32_t AdoptOrReport(FILE* stream, bool writing, const char* builtin) {
  const int32_t handle = TextFileAdopt(stream, writing);
  if (handle == 0) ScriptError("%s : 開いているテキストファイルが多すぎます", builtin);
  return handle;
}

int BiTextFileOpen(TArgs& a) {
  // Through the packs, by bare name; a missing file asks Retry or Cancel.
  FILE* stream = Ffopen(a.Str(1), "rt");
  return AdoptOrReport(stream, false, "textfile_open");
}

int BiTextFileCreate(TArgs& a) {
  std::string path;
  FILE* stream = nullptr;
  if (TextSaveDialog(a.Str(1), &path)) {
    std::string os;
    if (SjisToOsPath(path, &os)) stream = OpenOsFileStream(ResolveCaseFree(os), "wb");
    if (!stream) MsgBoxError("エラーです");
  }
  // A file the player did not place still gets a handle: the script writes
  // and closes it as usual, and nothing reaches the disk.
  return AdoptOrReport(stream, true, "textfile_create");
}

int BiTextFileClose(TArgs& a) {
  if (!TextFileClose(a.Int(1))) ScriptError("textfile_close : テキストファイルのハンドルが不正です");
  return 0;
}

int BiTextFileWriteLine(TArgs& a) {
  if (TTextFile* f = FileOf(a, "textfile_write_line")) TextFileWriteLine(f, a.Str(2));
  return a.Int(1);
}

int BiTextFileReadInt(TArgs& a) {
  TTextFile* f = FileOf(a, "textfile_read_int");
  return f ? TextFileReadInt(f) : 0;
}

int ReadText(TArgs& a, const char* builtin, std::string (*read)(TTextFile*)) {
  TTextFile* f = FileOf(a, builtin);
  PushString(f ? read(f).c_str() : "");
  return 0;
}

int BiTextFileReadString(TArgs& a) { return ReadText(a, "textfile_read_string", TextFileReadString); }
int BiTextFileReadLine(TArgs& a) {
  return ReadText(a, "textfile_read_line", [](TTextFile* f) { return TextFileReadDataLine(f, false); });
}
int BiTextFileReadTextLine(TArgs& a) {
  return ReadText(a, "textfile_read_text_line", [](TTextFile* f) { return TextFileReadDataLine(f, true); });
}

constexpr TBuiltinKind I = TBuiltinKind::Int;
constexpr TBuiltinKind S = TBuiltinKind::Standard;

const TBuiltinDef kTextFileRows[] = {
    {"textfile_open", 0xE4E3B40D, I, BiTextFileOpen},
    {"textfile_create", 0xD1921ED9, I, BiTextFileCreate},
    {"textfile_close", 0xD6333B3C, I, BiTextFileClose},
    {"textfile_write_line", 0x63B8CB23, I, BiTextFileWriteLine},
    {"textfile_read_int", 0x2539D212, I, BiTextFileReadInt},
    {"textfile_read_string", 0x55232561, S, BiTextFileReadString},
    {"textfile_read_line", 0xE8A6A59F, S, BiTextFileReadLine},
    {"textfile_read_text_line", 0x6008BEBB, S, BiTextFileReadTextLine},
};

}  // namespace

extern const TBuiltinTable kTextFileBuiltins = {"textfile", kTextFileRows,
                                                sizeof kTextFileRows / sizeof kTextFileRows[0]};
