// The development aids: in development mode (the packs are folders) a script
// object whose source is newer is recompiled by the game's script compiler
// before it loads, a script error opens the failing line in the author's
// editor, the window title follows the scenario line of the message shown, a
// text trace of the messages can be copied to the clipboard, and a status bar
// strip at the bottom of the window shows watched variables. In release mode
// every routine here does nothing.
//
// The compiler and the editor are started with an argument vector, never
// through a shell (platform/process.h). Their command lines come from the
// settings the author keeps (`Editor`, `Compiler`), which scripts cannot
// write (RegValueRunsAProgram, files/registry.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/presenter.h"
#include "platform/win32.h"

// What the aids need from the window layer; start-up fills it.
struct TDevAidLinks {
  HWND (*main_window)() = nullptr;
  int (*pump_messages)() = nullptr;
};
void SetDevAidLinks(const TDevAidLinks& links);

// --- sources and objects -----------------------------------------------------
// The source of an object lies one folder above the object's folder: the
// parent of that folder, the base name, a dot and the extension
// (/game/scenario/start.ovo and "txt" give /game/start.txt). When the
// object's folder has no parent part, the object's folder itself is used.
// OS paths.
std::string SourcePathForObject(const std::string& object_path, const char* extension);
// The same for an object found in the packs by its base name (+ ".ovo");
// "" when it is not found.
std::string SourcePathByName(const char* base, const char* extension);

// Makes sure the compiled object of a script file is present and not older
// than its source, compiling it when it is not; it does not load the object.
// A missing object and source are reported (the report's Retry looks again
// after the scenario and update packs were read again). An object found
// inside an archive, or whose source cannot be opened, is used as it is.
void LoadObject(const char* name);

// The compiler's command: `Compiler` when set, else "OvraniCompile.exe" in
// the source's folder, with "/f", "/t", "/d", "/txt" and "/s" + the source.
std::vector<std::string> CompilerCommand(const std::string& source);
// Starts the compiler on the source in the source's folder and waits for it
// to end, the window alive meanwhile; its exit status tells success (the
// main window hears 0x9002) from failure (0x9003). A compiler that runs 10
// seconds of real time brings the question "コンパイラが応答していません。
// もう１０秒待ちますか？" (No: it is ended, as a failure). Nonzero when the
// process started; no wait when it did not.
int CompileSource(const std::string& source);
// Starts the compiler on the dropped file without waiting; its end is
// reported to the main window as above when DevAidsPoll sees it.
int CompileDroppedFile();
// Looks whether compilers started without waiting have ended (each frame).
void DevAidsPoll();

// The dropped source file (engine text, at most 259 bytes) and its folder.
void SetDroppedFile(const char* path);
const char* GetDroppedFile();
void ClearDroppedFile();
// Keeps the folder of a path, without its trailing separator.
void SetSourceFolder(const char* path);
const char* GetSourceFolder();

// --- the editor ----------------------------------------------------------------
// The editor command for a template: split into arguments at blanks outside
// double quotes (a quote opens and closes a group and is dropped; two quotes
// inside a group are one quote), then the first "%fn%" is replaced by the
// source path and the first "%line%" by the line, inside the argument that
// holds it, so a path with blanks or quotes stays one whole argument. Empty
// when the template holds nothing to run or the command would pass 2,047
// bytes.
std::vector<std::string> EditorCommand(const char* editor_template, const std::string& source, int line);
// Opens the source of the object (its name as START.OVO) at the line in the
// editor of the `Editor` setting (after the popup hook left full screen).
void OpenEditorAtLine(const char* object_name, int line);

// --- the title location and the trace -------------------------------------------
// The object and line of the innermost frame of the current thread whose
// object keeps read marks (frame 0 when none does) become the title
// location, and the title shows "%s(%d)" of its base name and line unless
// everything is skipped.
void TitleShowFrameLine();
// The same with the current frame.
void TitleShowCurrentLine();
// The title location: the object's name (START.OVO) and line ("" and 0 before
// the first).
const char* GetTitleObject();
int GetTitleLine();

// The text trace (8,192 bytes): TraceBegin restarts it with
// "%s.ovs(%d)\n" of the title location; TraceAppend adds text; both stop at
// the buffer's end. TraceCopyToClipboard adds "\r\n\r\n" and puts the whole
// trace on the clipboard.
void TraceBegin();
void TraceAppend(const char* text);
void TraceCopyToClipboard();
const char* GetTraceText();

// --- the watch and the status bar -------------------------------------------------
// Shows the values of the watched variables in the status bar, at most every
// 10 ms: names beginning with "@" or "#" ("@GLOBAL" added when the name has
// no group), each "%d ", "%e " or "\"%s\" " by type, "??? " for a missing
// variable or an array.
void WatchUpdate();
// Sets the watch list (names separated by blanks, at most 259 bytes) and
// stores it in the setting `WatchList`.
void SetWatchList(const char* text);
const char* GetWatchList();

// The status bar: a strip at the bottom of the main window's client area
// with one text.
constexpr int32_t kStatusBarHeight = 20;
// Makes the status bar (once) with its list from `WatchList`.
void StatusBarCreate();
// Off removes it; on makes it unless FORCEDISTRIBUTE is set or in release
// mode.
void StatusBarShow(int on);
// Nonzero while the status bar exists.
int GetStatusBar();
void StatusBarSetText(const char* text);
const char* GetStatusBarText();
// The strip's picture for a client area of that width (redrawn when the
// text or the width changed); false without a status bar. The screen's
// painter draws it at the bottom of the client area.
bool StatusBarImage(int32_t client_width, TPresentImage* out);

// Back to the state of a new process (tests).
void ResetDevAidsForTests();
